// The workstation's automatic backup: one a day when the main window closes,
// at a start when the last one is more than a day old, in the folder and
// with the number kept that [Set Backup] of belvor.ini gives; on the file
// and (app_backup_test_server) on a database server.
#include "support/mainwindow.h"

#include <QCryptographicHash>
#include <QDir>

#include "base/clock.h"
#include "base/inifile.h"
#include "store/core/backup.h"
#include "store/core/database.h"
#include "support/files.h"
#include "support/outsideconnection.h"

using zv::Messages;
using zv::store::Backup;

using zvtest::fileHash;

namespace {

QDateTime at(int day, int hour) { return QDateTime(QDate(2026, 3, day), QTime(hour, 0)); }

} // namespace

class AutoBackupTest : public MainFormTest {
protected:
    void TearDown() override
    {
        MainFormTest::TearDown();
        zv::Clock::reset();
    }
    QString defaultFolder() const { return dir.filePath(QStringLiteral("backup")); }
    QStringList taken(const QString &folder) const
    {
        QStringList names;
        for (const auto &b : Backup::list(folder))
            names << b.taken.toString(QStringLiteral("d HH"));
        return names;
    }
    // Starts and waits for the start's backup, which runs beside the work.
    void startAt(const QDateTime &t)
    {
        zv::Clock::setFixed(t);
        start();
        if (window)
            window->finishStartBackup();
    }
    void closeAt(const QDateTime &t)
    {
        zv::Clock::setFixed(t);
        closeWindow();
    }
    void oldBackups(const QString &folder, int count)
    {
        QDir().mkpath(folder);
        for (int day = 1; day <= count; ++day) {
            QFile f(QDir(folder).filePath(Backup::fileNameFor(QDateTime(QDate(2020, 1, day), QTime(18, 0)))));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
};

TEST_F(AutoBackupTest, OneBackupADayAtCloseAndAtAStartAfterADayWithout)
{
    // First start ever: no backup yet, so one is made at once.
    startAt(at(2, 8));
    EXPECT_EQ(taken(defaultFolder()), QStringList{QStringLiteral("2 08")});
    closeAt(at(2, 17)); // the day has its backup
    EXPECT_EQ(taken(defaultFolder()), QStringList{QStringLiteral("2 08")});

    startAt(at(3, 7)); // 23 hours later: not yet due at the start
    closeAt(at(3, 18));
    EXPECT_EQ(taken(defaultFolder()), (QStringList{QStringLiteral("2 08"), QStringLiteral("3 18")}));
    startAt(at(3, 19)); // a second run of the same day: not twice
    closeAt(at(3, 20));
    EXPECT_EQ(taken(defaultFolder()).size(), 2);

    startAt(at(5, 9)); // the workstation was not closed on the 4th
    EXPECT_EQ(taken(defaultFolder()).last(), QStringLiteral("5 09"));
    closeAt(at(5, 17));
    EXPECT_EQ(taken(defaultFolder()).size(), 3);
    EXPECT_TRUE(Messages::shown().isEmpty()) << Messages::shownTexts().join('\n').toStdString();
    EXPECT_TRUE(Backup::verify(Backup::list(defaultFolder()).last().path).ok());
}

// Closing while the start's backup may still run: the close waits for it,
// the backup is whole, and the day does not get a second one.
TEST_F(AutoBackupTest, ClosingRightAfterTheStartWaitsForItsBackup)
{
    zv::Clock::setFixed(at(2, 8));
    start();
    closeAt(at(2, 17));
    EXPECT_EQ(taken(defaultFolder()), QStringList{QStringLiteral("2 08")});
    EXPECT_TRUE(Backup::verify(Backup::list(defaultFolder()).first().path).ok());
    EXPECT_TRUE(Messages::shown().isEmpty()) << Messages::shownTexts().join('\n').toStdString();
}

TEST_F(AutoBackupTest, CancelledLoginMakesNoBackup)
{
    checks.onLogin = [](QWidget *) { return false; };
    startAt(at(2, 8));
    window.reset();
    EXPECT_FALSE(QDir(defaultFolder()).exists());
}

TEST_F(AutoBackupTest, FolderAndNumberKeptComeFromTheSettingsFile)
{
    writeIni(QStringLiteral("[Set Backup]\r\nPath=копии\r\nKeep=2\r\n"));
    const QString folder = dir.filePath(QStringLiteral("копии"));
    oldBackups(folder, 3);
    startAt(at(2, 8));
    EXPECT_EQ(taken(folder), (QStringList{QStringLiteral("3 18"), QStringLiteral("2 08")}));
    closeAt(at(3, 18));
    EXPECT_EQ(taken(folder), (QStringList{QStringLiteral("2 08"), QStringLiteral("3 18")}));
    EXPECT_FALSE(QDir(defaultFolder()).exists());
    // The administrator's values stay as he wrote them.
    const QByteArray ini = iniBytes();
    EXPECT_TRUE(ini.contains(zv::toCp1251(QStringLiteral("Path=копии\r\nKeep=2\r\n")))) << ini.toStdString();
}

TEST_F(AutoBackupTest, SettingsFileGetsTheSectionWithItsDefaults)
{
    startAt(at(2, 8));
    closeAt(at(2, 17));
    EXPECT_TRUE(iniBytes().contains("[Set Backup]\r\nPath=\r\nKeep=14\r\n")) << iniBytes().toStdString();
}

// A mistyped number of backups: the backup is still made, the operator is
// told, and no old backup is deleted on a guess.
TEST_F(AutoBackupTest, BadKeepMakesTheBackupAndDeletesNothing)
{
    writeIni(QStringLiteral("[Set Backup]\r\nKeep=1O\r\n"));
    oldBackups(defaultFolder(), 16);
    startAt(at(2, 8));
    EXPECT_EQ(Backup::list(defaultFolder()).size(), 17);
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_TRUE(Messages::shown().first().text.contains(QStringLiteral("\"1O\" ключа \"Keep\" раздела [Set Backup]")))
        << Messages::shownTexts().join('\n').toStdString();
}

// A folder that cannot be made: one error box naming the folder and the
// reason at the start and at the close; the window closes all the same and
// the database is not touched.
TEST_F(AutoBackupTest, FolderThatCannotBeWrittenGivesOneMessageAndClosingGoesOn)
{
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    writeIni(QStringLiteral("[Set Backup]\r\nPath=plain/backup\r\n"));
    const QString folder = QDir::toNativeSeparators(dir.filePath(QStringLiteral("plain/backup")));

    startAt(at(2, 8));
    ASSERT_EQ(Messages::shown().size(), 1) << Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(Messages::shown().first().kind, zv::ShownMessage::Error);
    EXPECT_EQ(Messages::shown().first().text,
              QStringLiteral("Резервная копия базы данных не создана в папке \"%1\": папка не может быть создана: "
                             "часть пути не является папкой")
                  .arg(folder));
    Messages::clear();

    const QString db = zv::store::Database::filePath();
    const QByteArray before = fileHash(db), walBefore = fileHash(db + QStringLiteral("-wal"));
    closeAt(at(2, 17));
    EXPECT_EQ(window, nullptr);
    ASSERT_EQ(Messages::shown().size(), 1) << Messages::shownTexts().join('\n').toStdString();
    EXPECT_TRUE(Messages::shown().first().text.contains(folder));
    EXPECT_EQ(fileHash(db), before);
    EXPECT_EQ(fileHash(db + QStringLiteral("-wal")), walBefore);
}

TEST(BackupSettings, KeysOfTheSection)
{
    struct Case {
        const char *text;
        const char *path;
        int keep;
        bool valid;
    };
    const Case cases[] = {
        {"", "", 14, true},
        {"[Set Backup]\nPath=/mnt/копии\nKeep=7\n", "/mnt/копии", 7, true},
        {"[set backup]\npath = D:\\Backup \nkeep= 5 \n", "D:\\Backup", 5, true},
        {"[Set Backup]\nKeep=\n", "", 14, true},
        {"[Set Backup]\nKeep=0\n", "", 14, false},
        {"[Set Backup]\nKeep=-3\n", "", 14, false},
        {"[Set Backup]\nKeep=abc\n", "", 14, false},
    };
    for (const Case &c : cases) {
        zv::IniFile ini;
        ini.setText(QString::fromUtf8(c.text));
        const zv::BackupSettings s = zv::readBackupSettings(ini);
        EXPECT_EQ(s.path, QString::fromUtf8(c.path)) << c.text;
        EXPECT_EQ(s.keep, c.keep) << c.text;
        EXPECT_EQ(s.keepValid, c.valid) << c.text;
    }
}

// The audit runs on every backup: a clean journal says nothing and notes the
// chain's head it saw; a weight changed behind the program's back is shown
// with the backup, which is still made.
TEST_F(AutoBackupTest, AuditOfTheBackupShowsAChangeMadeBehindTheProgramsBack)
{
    // An event recorded through the program's connection.
    zvtest::TempDatabase::exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO) "
                                              "VALUES (5, '2026-03-02', '07:10:00', '20100')"));
    startAt(at(2, 8));
    closeAt(at(2, 9)); // the day has its backup already
    EXPECT_TRUE(Messages::shown().isEmpty()) << Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM JRNCHKPT")).toInt(), 1);
    {
        // The sqlite3 shell on the file, psql on a server.
        zvtest::OutsideConnection outside(db.path());
        outside.exec(QStringLiteral("UPDATE EVENJRN SET WCARGO = '30100' WHERE ID_RECORD = 5"));
    }

    startAt(at(3, 9));
    EXPECT_EQ(taken(defaultFolder()).size(), 2);
    ASSERT_EQ(Messages::shown().size(), 1) << Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(Messages::shown().first().kind, zv::ShownMessage::Warning);
    EXPECT_TRUE(Messages::shown().first().text.contains(QStringLiteral("EVENJRN 5: значения изменены")))
        << Messages::shown().first().text.toStdString();
    EXPECT_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM JRNCHKPT")).toInt(), 2);
}
