/*
 * Builds the store's error-box texts from an error kind, a table's display name and the engine's
 * message, and shows them through the general message box. Errors of the lost-server kind are
 * skipped because they were shown once already. `guardDb` wraps an operation so that a DbError
 * becomes a box and a false result.
 */
#include "store/core/dberrorbox.h"

#include "base/messages.h"
#include "store/core/dataset.h"

namespace zv::store {

QString dbErrorText(DbErrorKind kind, const QString &displayName, const QString &engineMessage)
{
    const QChar q(u'"');
    // Open and Delete put the display name in double quotes; Work and WorkReread differ only by
    // the space before the colon.
    switch (kind) {
    case DbErrorKind::Open:
        return QStringLiteral("Ошибка при открытии таблицы ") + q + displayName + q + QStringLiteral(" :")
               + engineMessage;
    case DbErrorKind::Work:
        return QStringLiteral("Ошибка при работе с БД:") + engineMessage;
    case DbErrorKind::WorkReread:
        return QStringLiteral("Ошибка при работе с БД :") + engineMessage;
    case DbErrorKind::Delete:
        return QStringLiteral("Ошибка при удалении из таб. ") + q + displayName + q + QStringLiteral(":")
               + engineMessage;
    case DbErrorKind::Lookup:
        return QStringLiteral("Ошибка: ") + engineMessage;
    }
    // Reached only for a value outside the enumerators; the engine message is then shown bare.
    return engineMessage;
}

// Lost-server errors are told apart by their subclass.
bool saidAlready(const DbError &error) { return dynamic_cast<const ServerLostError *>(&error) != nullptr; }

void showDbError(DbErrorKind kind, const QString &displayName, const DbError &error)
{
    if (saidAlready(error))
        return;
    zv::Messages::error(dbErrorText(kind, displayName, error.message()));
}

void showDbError(DbErrorKind kind, const Dataset &ds, const DbError &error)
{
    showDbError(kind, ds.displayName(), error);
}

bool guardDb(DbErrorKind kind, const QString &displayName, const std::function<void()> &operation)
{
    try {
        // Only DbError and its subclasses are caught here.
        operation();
        return true;
    } catch (const DbError &e) {
        showDbError(kind, displayName, e);
        return false;
    }
}

} // namespace zv::store
