// The workstation on a damaged database: the damage is said once, first,
// the program goes on reading what it can, and the file is not changed.
#include "support/mainwindow.h"

#include <QSqlQuery>

#include "store/core/datamodule.h"

using zv::Messages;

TEST_F(MainFormTest, DamagedDatabaseIsSaidOnceAndLeftUnchanged)
{
    const QString db = dir.filePath(QStringLiteral("db"));
    const QString file = db + QStringLiteral("/zv.db");
    int root = 0, pageSize = 0;
    {
        QSqlQuery q(zv::store::Database::connection());
        // Looks up the first page of the DOCUMENT table and the page size, so the damage can be
        // written at a known byte offset.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE upper(name) = 'DOCUMENT'")));
        ASSERT_TRUE(q.next());
        root = q.value(0).toInt();
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA page_size")));
        ASSERT_TRUE(q.next());
        pageSize = q.value(0).toInt();
    }
    // Everything is closed before the file is written, so no open connection holds or rewrites the
    // page.
    zv::store::TBVDMod1::instance().closeAll();
    zv::store::Database::close();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Pages count from 1, so page N starts at (N-1) × page size; root 3 with 4096-byte pages
        // gives offset 8192, where the page's type byte sits.
        ASSERT_TRUE(f.seek(qint64(root - 1) * pageSize));
        f.write(QByteArray(1, '\x07')); // an impossible page type
    }
    // The damaged bytes are kept so that any write by the program shows up in the last check.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    // Logs in as an administrator without a login window.
    checks.onLogin = [](QWidget *) {
        zv::run().CurrUserID = 1;
        zv::run().CurrUserGroup = zv::GroupAdministrator;
        return true;
    };
    start();
    ASSERT_FALSE(Messages::shown().isEmpty());
    const QString first = Messages::shown().first().text;
    EXPECT_TRUE(first.contains(QStringLiteral("повреждена")) && first.contains(QStringLiteral("резервной копии")))
        << first.toStdString();
    // Counts the messages that mention the backup copy; the damage must be reported exactly once.
    int reports = 0;
    for (const auto &m : Messages::shown())
        reports += m.text.contains(QStringLiteral("резервной копии")) ? 1 : 0;
    EXPECT_EQ(reports, 1) << Messages::shownTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(zv::store::Database::isReadOnly());

    // The program goes on: the weighing page opens and shows the journal.
    window->action(QStringLiteral("Weighter"))->trigger();
    EXPECT_EQ(window->activePage(), window->findChild<QWidget *>(QStringLiteral("TabSWeight")));
    closeWindow();

    // Closed first so the comparison reads the file after the program has let it go.
    zv::store::TBVDMod1::instance().closeAll();
    zv::store::Database::close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}
