#pragma once
// The user who works at the workstation in this run: set by the login and
// by the change of operator, stored as the operator of every event.
#include <QString>

namespace zv {

// Groups of users.
inline const QString GroupAdministrator = QStringLiteral("Administrator");
inline const QString GroupOperator = QStringLiteral("Operator");
inline const QString GroupCreaterReport = QStringLiteral("CreaterReport");

struct RunValues {
    int CurrUserID = -1; // -1 until a login succeeds
    QString CurrUserGroup;
};

RunValues &run();

} // namespace zv
