/*
 * Keeps main-window actions off for the current group. forbid records the name, turns the action
 * off, and connects once to its enabledChanged signal so that a forbidden action switched back on
 * is turned off at once. allow removes the name and turns the action on. applyGroup only adds
 * names to the forbidden set. switchOperatorActions adds or removes the operator-switched names. A
 * group that is neither operator nor administrator leaves them as they are.
 */
#include "access/ui/rightsguard.h"

#include <QAction>

#include "access/core/accessrules.h"
#include "access/core/usersdb.h"
#include "base/runvalues.h"

namespace zv::access {

RightsGuard::RightsGuard(const QHash<QString, QAction *> &actions, QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("RightsGuard"));
    for (auto it = actions.begin(); it != actions.end(); ++it)
        m_actions.insert(it.key(), it.value());
}

void RightsGuard::applyGroup(const QString &group)
{
    for (const QString &name : actionsDisabledForGroup(group))
        forbid(name);
}

void RightsGuard::switchOperatorActions(const QString &group)
{
    const QStringList four = operatorSwitchedActions();
    if (group == GroupOperator) {
        for (const QString &name : four)
            forbid(name);
    } else if (group == GroupAdministrator) {
        for (const QString &name : four)
            allow(name);
    }
}

void RightsGuard::forbid(const QString &actionName)
{
    QAction *action = m_actions.value(actionName);
    if (!action)
        return;
    m_forbidden.insert(actionName);
    if (!m_watched.contains(action)) {
        m_watched.insert(action);
        // m_watched makes each action get one handler however often it is forbidden. The handler
        // checks m_forbidden when the signal fires, so after allow the action may stay enabled.
        connect(action, &QAction::enabledChanged, this, [this, action, actionName](bool enabled) {
            if (enabled && m_forbidden.contains(actionName))
                action->setEnabled(false);
        });
    }
    action->setEnabled(false);
}

void RightsGuard::allow(const QString &actionName)
{
    m_forbidden.remove(actionName);
    if (QAction *action = m_actions.value(actionName))
        action->setEnabled(true);
}

void setCurrentUser(const UserRecord &user)
{
    run().CurrUserGroup = user.level;
    run().CurrUserID = user.id;
}

} // namespace zv::access
