#pragma once
// The questions a window puts to the operator before it goes on: the login
// of the run, the password change his record asks for, and the journal
// password. The access subsystem answers them with its dialogs; a window
// that needs one is given the checks when it is built (the wiring does it)
// and never knows the dialogs behind them.
class QWidget;

namespace zv {

class OperatorChecks {
public:
    virtual ~OperatorChecks() = default;

    // The login of the run over `parent`; true when it ended with OK: the
    // run's user and group are set and the group's rights applied.
    virtual bool login(QWidget *parent) = 0;
    // The password change the logged-in user's record asks for (nothing to
    // do otherwise); false when storing failed.
    virtual bool forcedPasswordChange(QWidget *parent) = 0;
    // The journal password before a guarded step; true on OK.
    virtual bool journalPassword(QWidget *parent) = 0;
};

} // namespace zv
