// Passwords at rest: what is stored is a salted hash, nothing of the typed
// text is left in the database file, the login still works, and a database
// that kept its passwords as typed is converted when it is first opened.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "access/core/accessrules.h"
#include "access/core/usersdb.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/passwordhash.h"
#include "support/testdatabase.h"

using zv::store::Database;
using zv::store::PasswordHash;

namespace {

// Every byte the engine keeps for the database: the file, its write-ahead
// log and its rollback journal. Read only with no connection open.
QByteArray rawBytes(const QString &dir)
{
    QByteArray all;
    for (const char *suffix : {"", "-wal", "-journal"}) {
        QFile f(QDir(dir).filePath(QStringLiteral("zv.db") + QLatin1String(suffix)));
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

// The texts (as typed and in upper case) found in the bytes.
QStringList readable(const QByteArray &bytes, const QStringList &texts)
{
    QStringList found;
    for (const QString &t : texts)
        for (const QString &form : {t, t.toUpper()})
            if (bytes.contains(form.toUtf8()) && !found.contains(form))
                found << form;
    return found;
}

void closeEverything()
{
    zv::store::TBVDMod1::instance().closeAll();
    Database::close();
}

class PasswordStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        PasswordHash::setWorkFactor(PasswordHash::WorkFactor::Minimal);
        closeEverything();
    }
    void TearDown() override
    {
        closeEverything();
        Database::setDirectory(QString());
    }

    // A database as the program made it before passwords were hashed: the
    // narrow columns, and the passwords as typed.
    void makeOldDatabase(const QStringList &users, const QString &journal, const QString &service)
    {
        zv::store::createDatabase(dir.path());
        const QString conn = QStringLiteral("old-maker");
        {
            QSqlDatabase db = Database::openFile(QDir(dir.path()).filePath("zv.db"), conn, false);
            QSqlQuery q(db);
            const QStringList sql = {
                "DROP TABLE USERS",
                "CREATE TABLE USERS (ID_USER INTEGER, LONGN_USER VARCHAR(100) NOT NULL ON CONFLICT REPLACE DEFAULT '', "
                "SHORTN_US VARCHAR(50) NOT NULL ON CONFLICT REPLACE DEFAULT '', NAME_USER VARCHAR(30) NOT NULL ON "
                "CONFLICT REPLACE DEFAULT '', PASSW_USER VARCHAR(30) NOT NULL ON CONFLICT REPLACE DEFAULT '', "
                "LEVEL_USER VARCHAR(20) NOT NULL ON CONFLICT REPLACE DEFAULT '', CHANGE_P INTEGER)",
                "CREATE INDEX USERS_ID_USER ON USERS (ID_USER)",
                "DROP TABLE PASSJRN",
                "CREATE TABLE PASSJRN (PASSUSR VARCHAR(30) NOT NULL ON CONFLICT REPLACE DEFAULT '', PASSADM "
                "VARCHAR(30) NOT NULL ON CONFLICT REPLACE DEFAULT '')",
            };
            for (const QString &s : sql)
                ASSERT_TRUE(q.exec(s)) << s.toStdString();
            // Row numbers with a gap, as a database where users were deleted has.
            int id = 1;
            for (const QString &password : users) {
                q.prepare("INSERT INTO USERS (_rowid_, ID_USER, LONGN_USER, SHORTN_US, NAME_USER, PASSW_USER, "
                          "LEVEL_USER, CHANGE_P) VALUES (?, ?, ?, ?, ?, ?, 'Operator', 0)");
                q.addBindValue(id * 10);
                q.addBindValue(id);
                q.addBindValue(QStringLiteral("Пользователь %1").arg(id));
                q.addBindValue(QStringLiteral("П. %1").arg(id));
                q.addBindValue(QStringLiteral("user%1").arg(id));
                q.addBindValue(password);
                ASSERT_TRUE(q.exec());
                ++id;
            }
            q.prepare("INSERT INTO PASSJRN (PASSUSR, PASSADM) VALUES (?, ?)");
            q.addBindValue(journal);
            q.addBindValue(service);
            ASSERT_TRUE(q.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }

    static int declaredWidth(const QString &table, const QString &column)
    {
        QSqlQuery q(Database::connection());
        q.exec(QStringLiteral("SELECT type FROM pragma_table_info('%1') WHERE name = '%2'").arg(table, column));
        return q.next() ? q.value(0).toString().section('(', 1).section(')', 0, 0).toInt() : -1;
    }

    QTemporaryDir dir;
};

TEST(PasswordHashTest, MatchesByTheLoginsRule)
{
    PasswordHash::setWorkFactor(PasswordHash::WorkFactor::Minimal);
    const QString stored = PasswordHash::hash(QStringLiteral("Пароль-7x"));
    ASSERT_TRUE(PasswordHash::isHash(stored));
    EXPECT_LE(stored.size(), PasswordHash::ColumnWidth);
    EXPECT_NE(stored, PasswordHash::hash(QStringLiteral("Пароль-7x"))); // salted: never the same twice
    const struct {
        const char *typed;
        bool match;
    } cases[] = {{"Пароль-7x", true}, {"ПАРОЛЬ-7X", true},   {"пароль-7x", true},
                 {"Пароль-7", false}, {"Пароль-7xx", false}, {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(PasswordHash::matches(QString::fromUtf8(c.typed), stored), c.match) << c.typed;

    // A value not yet converted is compared as typed; an empty one accepts
    // only an empty typed password (and stays empty: nothing to hide).
    EXPECT_TRUE(PasswordHash::matches(QStringLiteral("SECRET"), QStringLiteral("secret")));
    EXPECT_FALSE(PasswordHash::matches(QStringLiteral("secre"), QStringLiteral("secret")));
    EXPECT_TRUE(PasswordHash::hash(QString()).isEmpty());
    EXPECT_TRUE(PasswordHash::matches(QString(), QString()));
    // The program's own cost verifies the same way.
    PasswordHash::setWorkFactor(PasswordHash::WorkFactor::Interactive);
    const QString slow = PasswordHash::hash(QStringLiteral("abc"));
    PasswordHash::setWorkFactor(PasswordHash::WorkFactor::Minimal);
    EXPECT_TRUE(slow.contains(QLatin1String("m=65536")));
    EXPECT_TRUE(PasswordHash::matches(QStringLiteral("ABC"), slow));
}

TEST_F(PasswordStorageTest, ANewDatabaseKeepsNoPasswordReadable)
{
    const QString service = zv::store::createDatabase(dir.path());
    zv::store::addDemoData(dir.path());
    // (The demo users' passwords are their login names, which are stored.)
    EXPECT_EQ(readable(rawBytes(dir.path()), {zv::store::InitialJournalPassword, service}), QStringList{});

    // The login and the journal password work from the hashes.
    Database::setDirectory(dir.path());
    for (const auto &u : zv::store::demoUsers()) {
        const auto user = zv::access::findUserByName(u.login);
        ASSERT_TRUE(user.has_value());
        EXPECT_TRUE(zv::access::passwordsMatch(u.password.toUpper(), user->password)) << u.login.toStdString();
        EXPECT_FALSE(zv::access::passwordsMatch(u.password + 'x', user->password));
    }
    const auto journal = zv::access::journalPasswords();
    EXPECT_TRUE(zv::access::passwordsMatch(zv::store::InitialJournalPassword, journal.first));
    EXPECT_TRUE(zv::access::passwordsMatch(service, journal.second));

    // A changed password is stored as a hash as well.
    zv::access::storeUserPassword(1, QStringLiteral("Новый-Пароль-1"));
    zv::access::storeJournalPassword(QStringLiteral("jrn-Fresh-2"));
    closeEverything();
    EXPECT_EQ(readable(rawBytes(dir.path()), {QStringLiteral("Новый-Пароль-1"), QStringLiteral("jrn-Fresh-2")}),
              QStringList{});
    EXPECT_TRUE(zv::access::passwordsMatch(QStringLiteral("новый-пароль-1"), zv::access::findUserById(1)->password));
}

TEST_F(PasswordStorageTest, AnOldDatabaseIsConvertedAtItsFirstOpening)
{
    const QStringList old{QStringLiteral("Oldpass-4242"), QStringLiteral("Старый-Пароль"), QString()};
    const QString journal = QStringLiteral("jrn-Old-7777"), service = QStringLiteral("svc-Old-8888");
    makeOldDatabase(old, journal, service);
    const QStringList secrets{old[0], old[1], journal, service};
    // The file as it was: the passwords can be read in it.
    ASSERT_EQ(readable(rawBytes(dir.path()), secrets).size(), 4);

    // Another workstation has the database open meanwhile.
    const QString other = QStringLiteral("other-workstation");
    {
        QSqlDatabase db = Database::openFile(QDir(dir.path()).filePath("zv.db"), other, false);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM USERS") && q.next());
    }

    Database::setDirectory(dir.path());
    EXPECT_EQ(declaredWidth("USERS", "PASSW_USER"), PasswordHash::ColumnWidth);
    EXPECT_EQ(declaredWidth("PASSJRN", "PASSUSR"), PasswordHash::ColumnWidth);
    EXPECT_EQ(declaredWidth("PASSJRN", "PASSADM"), PasswordHash::ColumnWidth);
    EXPECT_EQ(declaredWidth("USERS", "NAME_USER"), 30); // other columns as they were
    EXPECT_EQ(zvtest::TempDatabase::column("SELECT name FROM sqlite_master WHERE tbl_name = 'USERS'"),
              (QStringList{"USERS", "USERS_ID_USER"}));
    EXPECT_EQ(zvtest::TempDatabase::column("SELECT _rowid_ || ':' || NAME_USER FROM USERS ORDER BY _rowid_"),
              (QStringList{"10:user1", "20:user2", "30:user3"}));

    // Every user logs in with the password as before, letter case ignored;
    // the empty one stays empty.
    for (int i = 0; i < old.size(); ++i) {
        const auto user = zv::access::findUserByName(QStringLiteral("USER%1").arg(i + 1));
        ASSERT_TRUE(user.has_value());
        EXPECT_EQ(PasswordHash::isHash(user->password), !old[i].isEmpty()) << user->password.toStdString();
        EXPECT_TRUE(zv::access::passwordsMatch(old[i].toLower(), user->password)) << i;
        EXPECT_FALSE(zv::access::passwordsMatch(old[i] + QStringLiteral("1"), user->password)) << i;
    }
    const auto j = zv::access::journalPasswords();
    EXPECT_TRUE(PasswordHash::isHash(j.first) && zv::access::passwordsMatch(journal, j.first));
    EXPECT_TRUE(PasswordHash::isHash(j.second) && zv::access::passwordsMatch(service, j.second));
    // A hash fits the widened column through the store's own checks.
    zv::access::storeUserPassword(2, QStringLiteral("neu-1"));
    EXPECT_TRUE(zv::access::passwordsMatch(QStringLiteral("NEU-1"), zv::access::findUserById(2)->password));
    // Nothing is left to convert.
    EXPECT_EQ(PasswordHash::convertStored(Database::connection().connectionName()), 0);

    closeEverything();
    QSqlDatabase::database(other, false).close();
    QSqlDatabase::removeDatabase(other);
    EXPECT_EQ(readable(rawBytes(dir.path()), secrets), QStringList{});
}

// A password written as text by hand (a forgotten administrator password
// reset with the engine's shell) logs in and is hashed at the next opening.
TEST_F(PasswordStorageTest, APasswordSetAsTextIsHashedAtTheNextOpening)
{
    zv::store::createDatabase(dir.path());
    Database::setDirectory(dir.path());
    zvtest::TempDatabase::exec("UPDATE USERS SET PASSW_USER = 'Reset-5150' WHERE ID_USER = 1");
    EXPECT_TRUE(zv::access::passwordsMatch(QStringLiteral("reset-5150"), zv::access::findUserById(1)->password));
    closeEverything();
    const auto user = zv::access::findUserById(1);
    EXPECT_TRUE(PasswordHash::isHash(user->password));
    EXPECT_TRUE(zv::access::passwordsMatch(QStringLiteral("RESET-5150"), user->password));
    closeEverything();
    EXPECT_EQ(readable(rawBytes(dir.path()), {QStringLiteral("Reset-5150")}), QStringList{});
}

} // namespace
