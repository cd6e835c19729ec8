#include "app/ui/hooks.h"

namespace zv {
Hooks &hooks()
{
    static Hooks h;
    return h;
}
} // namespace zv
