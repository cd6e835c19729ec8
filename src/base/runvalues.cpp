/*
 * Gives the run values one shared instance, created on first call.
 */
#include "base/runvalues.h"

namespace zv {

RunValues &run()
{
    static RunValues values;
    return values;
}

} // namespace zv
