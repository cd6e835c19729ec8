#pragma once
// Puts every value of the run back to what the program starts with, so that
// no test sees what an earlier one left behind: messages, settings (the
// first-start defaults), the user of the run, the clock, the program and
// database directories.
#include "base/clock.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/runvalues.h"
#include "base/settingsfile.h"
#include "base/settingsvalues.h"
#include "store/core/database.h"

namespace zvtest {

inline void resetGlobalState()
{
    zv::Messages::clear();
    zv::Messages::setObserver(nullptr);
    zv::settings() = zv::defaultSettings();
    zv::run() = zv::RunValues{};
    zv::Clock::reset();
    zv::Paths::setProgramDir(QString());
}

} // namespace zvtest
