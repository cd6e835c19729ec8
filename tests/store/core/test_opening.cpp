// Opening the store: a file that is not a ZV database is refused and left
// as it is; a damaged database is opened read-only, said once, and not a
// byte of it changes.
#include "storefixture.h"

#include "support/files.h"
#include <QFile>

using namespace zv::store;

using zvtest::writeFile;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The directory's file names (a check must not leave journal files behind).
QStringList filesIn(const QString &dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

// An SQLite file of another program: a valid database without the journal.
QByteArray foreignSqliteFile(const QString &tmpDir)
{
    const QString path = tmpDir + QStringLiteral("/foreign.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE TABLE USERS (ID INTEGER, NAME TEXT)")));
        EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO USERS VALUES (1, 'x')")));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    return bytesOf(path);
}

} // namespace

class OpeningTest : public StoreTest {
protected:
    QString dbPath() const { return dir + QStringLiteral("/zv.db"); }
};

TEST_F(OpeningTest, FileThatIsNotAZvDatabaseIsRefusedAndLeftAsItIs)
{
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"text file", QByteArray("[zv]\r\nPATH=db\r\n")},
        {"SQLite header over zeros", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')},
        {"another program's SQLite file", foreignSqliteFile(tmp.path())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Database::close();
        QFile::remove(dbPath());
        writeFile(dbPath(), c.bytes);
        const QStringList files = filesIn(dir);
        zv::Messages::clear();

        try {
            Database::connection();
            ADD_FAILURE() << "opened";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("не является базой данных ZV")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("zvtool db init"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(dbPath()))) << e.message().toStdString();
        }
        // The login's table says the same, and a second try changes nothing either.
        try {
            dm().BVQUser.open();
            ADD_FAILURE() << "opened";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("не является базой данных ZV")))
                << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("no such table"))) << e.message().toStdString();
        }
        EXPECT_THROW(Database::openFile(dbPath(), QStringLiteral("tool"), false), DbError);
        EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("tool")));
        EXPECT_FALSE(Database::isOpen());
        EXPECT_EQ(bytesOf(dbPath()), c.bytes);
        EXPECT_EQ(filesIn(dir), files);
    }
}

TEST_F(OpeningTest, DamagedDatabaseIsOpenedReadOnlyAndSaidOnce)
{
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                       "INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, WCARGO) SELECT i, '2024-01-01', '1000' FROM n"));
    const int pageSize = scalar(QStringLiteral("PRAGMA page_size")).toInt();
    const int root = scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE upper(name) = 'EVENJRN'")).toInt();
    ASSERT_GT(root, 1);
    dm().closeAll();
    Database::close(); // the last connection folds the write-ahead journal into the file

    // A page of the journal with an impossible page type: the engine's
    // "database disk image is malformed".
    {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(root - 1) * pageSize));
        f.write(QByteArray(1, '\x07'));
    }
    const QByteArray before = bytesOf(dbPath());

    zv::Messages::clear();
    ASSERT_NO_THROW(Database::connection());
    ASSERT_EQ(zv::Messages::shown().size(), 1);
    const zv::ShownMessage m = zv::Messages::shown().first();
    EXPECT_EQ(m.kind, zv::ShownMessage::Error);
    EXPECT_TRUE(m.text.contains(QDir::toNativeSeparators(dbPath()))) << m.text.toStdString();
    EXPECT_TRUE(m.text.contains(QStringLiteral("повреждена"))) << m.text.toStdString();
    EXPECT_TRUE(m.text.contains(QStringLiteral("резервной копии"))) << m.text.toStdString();
    EXPECT_TRUE(Database::isReadOnly());

    // What is intact can be read; nothing can be written.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM USERS")).toInt(), 1);
    EXPECT_THROW(sql(QStringLiteral("INSERT INTO CARGO (ID_CARGO, NAMECARGO) VALUES (1, 'Песок')")), DbError);
    EXPECT_THROW(sql(QStringLiteral("DELETE FROM MEMD")), DbError);
    auto &cargo = dm().BVTCargo;
    cargo.open();
    cargo.append();
    cargo.fieldByName(QStringLiteral("ID_CARGO")).setInteger(1);
    EXPECT_THROW(cargo.post(), DbError);
    cargo.cancel();

    // Reopened in the same run: no second message.
    dm().closeAll();
    Database::close();
    zv::Messages::clear();
    ASSERT_NO_THROW(Database::connection());
    EXPECT_TRUE(zv::Messages::shown().isEmpty()) << zv::Messages::shownTexts().join(QLatin1Char(10)).toStdString();

    // The tools refuse to write into it.
    try {
        Database::openFile(dbPath(), QStringLiteral("tool"), false);
        ADD_FAILURE() << "opened";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("повреждена"))) << e.message().toStdString();
    }
    EXPECT_THROW(addDemoData(dir), DbError);

    dm().closeAll();
    Database::close();
    EXPECT_EQ(bytesOf(dbPath()), before);
}

TEST_F(OpeningTest, SoundDatabaseOpensForWriting)
{
    EXPECT_NO_THROW(sql(QStringLiteral("INSERT INTO CARGO (ID_CARGO, NAMECARGO) VALUES (1, 'Песок')")));
    EXPECT_FALSE(Database::isReadOnly());
    EXPECT_TRUE(zv::Messages::shown().isEmpty());
}

// A database made before the list index gets it when it is opened for
// writing, and the cargo list in name order then comes from the index alone.
TEST_F(OpeningTest, OlderDatabaseGetsTheListIndexAtOpening)
{
    sql(QStringLiteral("DROP INDEX CARGO_LIST"));
    dm().closeAll();
    Database::close();

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'CARGO_LIST'")).toInt(), 1);
    QSqlQuery plan(Database::connection());
    ASSERT_TRUE(plan.exec(
        QStringLiteral("EXPLAIN QUERY PLAN SELECT ID_CARGO, NAMECARGO, CODCARGO FROM CARGO ORDER BY NAMECARGO")));
    QStringList steps;
    while (plan.next())
        steps << plan.value(3).toString();
    EXPECT_TRUE(steps.join(u'|').contains(QStringLiteral("COVERING INDEX CARGO_LIST")))
        << steps.join(u'|').toStdString();
    EXPECT_FALSE(steps.join(u'|').contains(QStringLiteral("TEMP B-TREE"))) << steps.join(u'|').toStdString();
}
