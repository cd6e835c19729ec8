#pragma once
// The rights of the session on the main window: which of its actions the
// current group may not use. The window's actions are handed to the guard by
// name when the workstation is wired. Disabled actions stay disabled: if
// anything enables one of them again, the guard turns it back off, so only a
// change of operator can widen the rights of a running session.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QAction;

namespace zv::access {

struct UserRecord;

class RightsGuard : public QObject {
    Q_OBJECT
public:
    // Guards `actions` (the main window's actions by their names).
    explicit RightsGuard(const QHash<QString, QAction *> &actions, QObject *parent = nullptr);

    // Disables every action the group loses (on top of what is already forbidden).
    void applyGroup(const QString &group);
    // Change of operator: the four administrator actions off for an
    // operator, on for an administrator.
    void switchOperatorActions(const QString &group);
    QSet<QString> forbidden() const { return m_forbidden; }

private:
    void forbid(const QString &actionName);
    void allow(const QString &actionName);

    QHash<QString, QPointer<QAction>> m_actions;
    QSet<QString> m_forbidden;
    QSet<QObject *> m_watched;
};

// Values of the run for the user who logged in or took over: CurrUserID and
// CurrUserGroup.
void setCurrentUser(const UserRecord &user);

} // namespace zv::access
