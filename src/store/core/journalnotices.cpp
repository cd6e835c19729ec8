/*
 * Subscribes the store's server connection to the journal channel and turns each notification
 * raised by another connection into the changedElsewhere signal of one shared object; other
 * engines get no subscription.
 */
#include "store/core/journalnotices.h"

#include "store/core/serverdialect.h"

#include <QSqlDatabase>
#include <QSqlDriver>

namespace zv::store {

JournalNotices &JournalNotices::instance()
{
    static JournalNotices notices;
    return notices;
}

void JournalNotices::listenOn(const QSqlDatabase &db)
{
    if (!isServerConnection(db) || !db.driver())
        return;
    QSqlDriver *driver = db.driver();
    const QString channel = QString::fromLatin1(Channel);
    if (!driver->subscribedToNotifications().contains(channel) && !driver->subscribeToNotification(channel))
        return; // the journal is still shown; it follows at the next reading
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString &name, QSqlDriver::NotificationSource source, const QVariant &) {
                // Notifications this connection raised itself are dropped, so only commits from
                // other connections are announced.
                if (name == QLatin1String(Channel) && source != QSqlDriver::SelfSource)
                    emit changedElsewhere();
            });
}

} // namespace zv::store
