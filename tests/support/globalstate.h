#pragma once
// Puts everything global back to what a test starts with, so that no test
// sees what an earlier one left behind: the messages shown, the queued
// answers, the observer and the scripting of the boxes (scripted, as every
// test main sets it), settings (the first-start defaults), the user of the
// run, the clock, the program directory, the directory of the server's
// backup tools; in tests that link the widgets the file-dialog answer not
// yet taken. The database is the fixture's own (TempDatabase) and is left
// alone here.
#include "base/clock.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/runvalues.h"
#include "base/settingsfile.h"
#ifdef ZVTEST_WIDGETS
#include "widgets/filedialogs.h"
#endif
#include "base/settingsvalues.h"
#include "store/core/database.h"
#include "store/core/serverbackup.h"

namespace zvtest {

inline void resetGlobalState()
{
    zv::Messages::clear(); // the texts shown and the queued answers
    zv::Messages::setObserver(nullptr);
    zv::Messages::setScripted(true);
    zv::settings() = zv::defaultSettings();
    zv::run() = zv::RunValues{};
    zv::Clock::reset();
    zv::Paths::setProgramDir(QString());
    zv::store::serverbackup::setToolDirectory(QString());
#ifdef ZVTEST_WIDGETS
    zv::FileDialogs::clearNext();
#endif
}

} // namespace zvtest
