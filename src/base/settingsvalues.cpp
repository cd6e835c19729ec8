/*
 * Gives the applied settings one shared instance, created on first call.
 */
#include "base/settingsvalues.h"

namespace zv {

SettingsValues &settings()
{
    static SettingsValues values;
    return values;
}

} // namespace zv
