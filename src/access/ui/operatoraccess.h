#pragma once
// The access subsystem as the workstation meets it: the answers to the
// operator checks (login, forced password change, journal password), the
// change of operator and the password changes of the menu, and the rights
// guard over the main window's actions. The wiring makes one, hands it the
// main window's actions and gives it, as the checks, to the windows that
// need them.
#include <QHash>
#include <QObject>

#include "widgets/operatorchecks.h"

class QAction;
class QWidget;

namespace zv::access {

class RightsGuard;

class OperatorAccess : public QObject, public zv::OperatorChecks {
    Q_OBJECT
public:
    explicit OperatorAccess(QObject *parent = nullptr);

    // The actions the group rights switch: the main window's, by name.
    void guardActions(const QHash<QString, QAction *> &actions);
    // The guard of those actions; nullptr before guardActions.
    RightsGuard *rights() const { return m_rights; }

    // The login dialog; on OK the group's actions are taken away.
    bool login(QWidget *parent) override;
    bool forcedPasswordChange(QWidget *parent) override;
    bool journalPassword(QWidget *parent) override;

    // "Смена оператора": true when another user took over (his rights follow).
    bool changeOperator(QWidget *parent);
    // The actions "Пароль пользователя" and "Пароль для журнала событий".
    void changeUserPassword(QWidget *parent);
    void changeJournalPassword(QWidget *parent);

signals:
    // A user logged in or took over: his short name, for "Оператор".
    void operatorChanged(const QString &shortName);

private:
    RightsGuard *m_rights = nullptr;
};

} // namespace zv::access
