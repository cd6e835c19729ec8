/*
 * Provides the run's shared settings and run values, each a function-local static.
 */
#include "base/runstate.h"

namespace zv {

SettingsValues &settings()
{
    static SettingsValues values;
    return values;
}

RunValues &run()
{
    static RunValues values;
    return values;
}

} // namespace zv
