// Import of an installation's dBase tables, with fixtures written here.
#include "storefixture.h"

#include "dbfwriter.h"
#include "store/core/dbfimport.h"
#include "store/core/passwordhash.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSqlRecord>

using namespace zv::store;

namespace {

// A dBase field for a catalogue column.
DbfSpec specFor(const ColumnDef &c)
{
    // Maps each catalogue column type to a dBase field. Integers become 'N' of width 10 with no
    // decimals and floats 'N' of width 12 with 3 decimals. Dates take the eight-character 'D'
    // field, and times an eight-character text such as "09:05:00". Blobs get a 'B' field whose ten
    // characters hold a block reference into the memo file.
    switch (c.type) {
    case FieldType::Integer:
        return {c.name, 'N', 10, 0};
    case FieldType::Float:
        return {c.name, 'N', 12, 3};
    case FieldType::Date:
        return {c.name, 'D', 8};
    case FieldType::Time:
        return {c.name, 'C', 8};
    case FieldType::Blob:
        return {c.name, 'B', 10};
    default:
        // Every other type becomes text of the catalogue width. A column whose size is 0 or less
        // still gets a one-character field, so the writer is not handed a zero width.
        return {c.name, 'C', std::max(c.size, 1)};
    }
}

// Encodes a 4 by 3 green image as BMP bytes in memory. This gives the picture columns a small
// binary value that is not text.
QByteArray bitmap()
{
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "BMP");
    return bytes;
}

const QByteArray &picture()
{
    // Built on the first call only. Every later call returns the same array, so a picture read
    // back after an import can be compared byte for byte.
    static const QByteArray p = bitmap();
    return p;
}

// Writes the 27 tables of an installation into dir. Most are empty; a few
// carry rows in the different formats and code pages the importer meets.
void writeInstallation(const QString &dir)
{
    // Creates dir and any missing parents. Calling this again on the same directory rewrites each
    // table's file, which later tests use to restore an installation they broke.
    QDir().mkpath(dir);
    // One table file is written per catalogue entry. Five tables get hand-built fields or rows;
    // the rest are written empty with the catalogue's fields.
    for (const TableDef &t : catalogue()) {
        if (t.name == QLatin1String("EVENJRN")) {
            // dBase IV with memo, upper-case file name, a picture and a memo text.
            DbfWriter w(0x8B, 0xC9, 1251);
            // Fields follow the catalogue order, with two exceptions whatever specFor would
            // choose: COMMENT becomes a memo and ID_DOCUMEN a ten-digit number. The journal's memo
            // values land in a separate .dbt file beside the table, which one of the broken cases
            // removes.
            for (const ColumnDef &c : t.columns) {
                if (c.name == QLatin1String("COMMENT"))
                    w.addField(c.name, 'M', 10);
                else if (c.name == QLatin1String("ID_DOCUMEN"))
                    w.addField(c.name, 'N', 10);
                else {
                    const DbfSpec s = specFor(c);
                    w.addField(s.name, s.type, s.length, s.decimals);
                }
            }
            // Added after every catalogue field, so the importer has to drop a column it does not
            // know instead of refusing the file.
            w.addField(QStringLiteral("EXTRA"), 'C', 5); // not in the catalogue: ignored
            // Builds one record in catalogue column order, so each value lands in the field added
            // above for that column. Unlisted columns stay empty, and deleted marks the record as
            // deleted in the file.
            const auto row = [&](int id, QDate date, const char *time, const char *weight, const QVariant &comment,
                                 const QVariant &pic, int doc, bool deleted = false) {
                QList<QVariant> v;
                for (const ColumnDef &c : t.columns) {
                    const QString n = c.name;
                    if (n == QLatin1String("ID_RECORD"))
                        v << id;
                    else if (n == QLatin1String("DATE_EVEN"))
                        v << date;
                    else if (n == QLatin1String("TIME_EVEN"))
                        v << QString::fromLatin1(time);
                    else if (n == QLatin1String("WCARGO"))
                        v << QString::fromLatin1(weight);
                    else if (n == QLatin1String("COMMENT"))
                        v << comment;
                    else if (n == QLatin1String("PICTURECAR"))
                        v << pic;
                    else if (n == QLatin1String("ID_DOCUMEN"))
                        v << doc;
                    else if (n == QLatin1String("MODE_EN_DP"))
                        v << 0;
                    else if (n == QLatin1String("ID_TRANSP"))
                        v << 1;
                    else if (n == QLatin1String("ID_DRIVER"))
                        v << 1;
                    else if (n == QLatin1String("RESFIELD_2"))
                        v << 0;
                    else
                        v << QVariant();
                }
                // The value for EXTRA, the one field that follows the catalogue columns.
                v << QStringLiteral("x");
                w.addRecord(v, deleted);
            };
            // The time lacks its leading zero and the weight is passed as text. The round-trip
            // test expects them back as "09:05:00" and "12500.5", and the comment and picture both
            // go to the memo file.
            row(1, QDate(2009, 12, 31), "9:05:00", "12500.5", QStringLiteral("Перевес на второй оси"), picture(), 1);
            // A deleted record with no memo values. The import must skip it, leaving 2 rows, while
            // the dry run counts it under deleted.
            row(2, QDate(2010, 1, 1), "23:59:59", "0", QVariant(), QVariant(), 2, true);
            // A second comment, so the journal carries three memo values in all: two comments and
            // one picture.
            row(3, QDate(2010, 1, 2), "07:00:00", "8000", QStringLiteral("ёлка"), QVariant(), 3);
            // The upper-case file name checks that tables are found whatever the letter case of
            // their names.
            w.write(dir + QStringLiteral("/EVENJRN.DBF"));
        } else if (t.name == QLatin1String("DRIVER")) {
            // DOS code page, lower-case field names.
            DbfWriter w(0x03, 0x65, 866);
            // Field names are written in lower case, so the importer must match them to catalogue
            // columns without regard to case.
            for (const ColumnDef &c : t.columns) {
                const DbfSpec s = specFor(c);
                w.addField(s.name.toLower(), s.type, s.length, s.decimals);
            }
            // Values follow the catalogue column order. The second driver has no third name, and
            // the query checked later yields his entry as "Ахмедов Рустам ", with a trailing
            // space.
            w.addRecord({1, QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Ильич")});
            w.addRecord({2, QStringLiteral("Ахмедов"), QStringLiteral("Рустам"), QVariant()});
            w.write(dir + QStringLiteral("/Driver.dbf"));
        } else if (t.name == QLatin1String("DOCUMENT")) {
            // Level 7: auto-increment, binary double and timestamp fields.
            DbfWriter w(0x04, 0x00, 1251);
            // Four columns use level 7 binary types: an auto-increment '+', a binary double 'O', a
            // timestamp '@' and a four-byte integer 'I'. The others come from specFor.
            for (const ColumnDef &c : t.columns) {
                if (c.name == QLatin1String("ID_DOCUMEN"))
                    w.addField(c.name, '+', 4);
                else if (c.name == QLatin1String("PRICE"))
                    w.addField(c.name, 'O', 8);
                else if (c.name == QLatin1String("DATE_DOC"))
                    w.addField(c.name, '@', 8);
                else if (c.name == QLatin1String("KOLVO"))
                    w.addField(c.name, 'I', 4);
                else {
                    const DbfSpec s = specFor(c);
                    w.addField(s.name, s.type, s.length, s.decimals);
                }
            }
            // One document numbered 3. Its negative price has a fraction that is exact in binary,
            // so EXPECT_DOUBLE_EQ can compare it, and its time lacks the leading zero.
            QList<QVariant> v;
            for (const ColumnDef &c : t.columns) {
                const QString n = c.name;
                if (n == QLatin1String("ID_DOCUMEN"))
                    v << 3;
                else if (n == QLatin1String("PRICE"))
                    v << -1234.25;
                else if (n == QLatin1String("DATE_DOC"))
                    v << QDate(2010, 1, 2);
                else if (n == QLatin1String("KOLVO"))
                    v << 40;
                else if (n == QLatin1String("NAME_PRODU"))
                    v << QStringLiteral("Щебень");
                else if (n == QLatin1String("TIME_DOC"))
                    v << QStringLiteral("7:00:00");
                else
                    v << QVariant();
            }
            w.addRecord(v);
            // Mixed-case file name; the importer still pairs it with DOCUMENT.
            w.write(dir + QStringLiteral("/Document.dbf"));
        } else if (t.name == QLatin1String("CARGO")) {
            // A name wider than the catalogue's width keeps its full length.
            DbfWriter w(0x03, 0xC9, 1251);
            // Fields are declared by hand rather than from the catalogue, with NAMECARGO 254
            // characters wide.
            w.addField(QStringLiteral("ID_CARGO"), 'N', 10);
            w.addField(QStringLiteral("NAMECARGO"), 'C', 254);
            w.addField(QStringLiteral("CODCARGO"), 'C', 30);
            // A 200-letter name, wider than the catalogue column, which must come back
            // unshortened.
            w.addRecord({7, QString(200, QChar(u'Щ')), QStringLiteral("00-07")});
            w.write(dir + QStringLiteral("/cargo.DBF"));
        } else if (t.name == QLatin1String("MODEL")) {
            // The generic ANSI driver of a Russian installation.
            DbfWriter w(0x03, 0x57, 1251);
            for (const ColumnDef &c : t.columns) {
                const DbfSpec s = specFor(c);
                w.addField(s.name, s.type, s.length, s.decimals);
            }
            // Values in catalogue order. The last one is empty and must stay NULL after import
            // rather than become 0.
            w.addRecord({1, QStringLiteral("КАМАЗ"), 10300.5, QVariant()});
            w.write(dir + QStringLiteral("/Model.dbf"));
        } else {
            // Each remaining table is written empty, with its catalogue fields, under its fileStem
            // plus a lower-case ".dbf".
            DbfWriter w(0x03, 0xC9, 1251);
            for (const ColumnDef &c : t.columns) {
                const DbfSpec s = specFor(c);
                w.addField(s.name, s.type, s.length, s.decimals);
            }
            w.write(dir + QLatin1Char('/') + t.fileStem + QStringLiteral(".dbf"));
        }
    }
}

// Lists every file below dir, subdirectories included, as full paths. Tests compare such lists
// before and after an import to show that it wrote nothing, or only what was expected.
QStringList filesIn(const QString &dir)
{
    QStringList names;
    for (QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        names << it.next();
    return names;
}

// Finds a file of dir by name without regard to letter case, since the fixture writes names such
// as "Driver.dbf" and "cargo.DBF". Returns an empty string when no entry matches.
QString fileIn(const QString &dir, const QString &name)
{
    for (const QString &e : QDir(dir).entryList(QDir::Files))
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir + QLatin1Char('/') + e;
    return {};
}

} // namespace

class ImportTest : public ::testing::Test {
protected:
    // Runs before tmp is destroyed. Closing every dataset of the shared instance and clearing the
    // database directory release the imported database, so the temporary directory can go and the
    // next test starts with no open connection.
    void TearDown() override
    {
        TBVDMod1::instance().closeAll();
        Database::setDirectory(QString());
    }
    // A fresh temporary directory for each test, removed along with the fixture.
    QTemporaryDir tmp;
};

TEST_F(ImportTest, RoundTripKeepsValuesAndCountsRows)
{
    // The source installation and the import target are siblings inside tmp, and the target does
    // not exist yet.
    const QString src = tmp.path() + QStringLiteral("/dbf");
    const QString target = tmp.path() + QStringLiteral("/db");
    writeInstallation(src);
    const ImportResult r = importDbfDirectory(src, target);

    // One count per catalogue table, empty tables included.
    ASSERT_EQ(r.counts.size(), catalogue().size());
    QHash<QString, int> counts;
    for (const auto &c : r.counts)
        counts.insert(c.first, c.second);
    EXPECT_EQ(counts.value(QStringLiteral("EVENJRN")), 2); // the deleted record is skipped
    EXPECT_EQ(counts.value(QStringLiteral("DRIVER")), 2);
    EXPECT_EQ(counts.value(QStringLiteral("DOCUMENT")), 1);
    // writeInstallation leaves USERS empty.
    EXPECT_EQ(counts.value(QStringLiteral("USERS")), 0);

    // Points the datasets at the imported directory before any of them is opened.
    Database::setDirectory(target);
    auto &m = TBVDMod1::instance();
    Dataset &ev = m.BVTEvenJrn;
    ev.open();
    ASSERT_TRUE(ev.locate(QStringLiteral("ID_RECORD"), 1));
    EXPECT_EQ(ev.fieldByName(QStringLiteral("DATE_EVEN")).asDate(), QDate(2009, 12, 31));
    EXPECT_EQ(ev.fieldByName(QStringLiteral("TIME_EVEN")).asString(), QStringLiteral("09:05:00"));
    EXPECT_EQ(ev.fieldByName(QStringLiteral("WCARGO")).asString(), QStringLiteral("12500.5"));
    EXPECT_EQ(ev.fieldByName(QStringLiteral("COMMENT")).asString(), QStringLiteral("Перевес на второй оси"));
    EXPECT_EQ(ev.fieldByName(QStringLiteral("PICTURECAR")).asBytes(), picture());
    EXPECT_EQ(ev.fieldByName(QStringLiteral("ID_DOCUMEN")).asInteger(), 1);
    // ID_CARGO was left empty in the source row, and asInteger reads it back as 0.
    EXPECT_EQ(ev.fieldByName(QStringLiteral("ID_CARGO")).asInteger(), 0);
    // Record 2 was deleted in the source file, so it must not exist here.
    EXPECT_FALSE(ev.locate(QStringLiteral("ID_RECORD"), 2));
    ASSERT_TRUE(ev.locate(QStringLiteral("ID_RECORD"), 3));
    EXPECT_EQ(ev.fieldByName(QStringLiteral("COMMENT")).asString(), QStringLiteral("ёлка"));
    EXPECT_TRUE(ev.fieldByName(QStringLiteral("PICTURECAR")).isNull());

    // New journal rows get document numbers above the imported ones.
    ev.append();
    // Only ID_RECORD is set before posting. post fills ID_DOCUMEN with 4, one above the highest
    // imported number, 3.
    ev.fieldByName(QStringLiteral("ID_RECORD")).setInteger(4);
    ev.post();
    EXPECT_EQ(ev.fieldByName(QStringLiteral("ID_DOCUMEN")).asInteger(), 4);

    m.BVQDriver.open();
    QStringList names;
    // Walks the driver query to its end. The expected list puts Ахмедов before Иванов and joins
    // each driver's names with single spaces.
    for (; !m.BVQDriver.eof(); m.BVQDriver.next())
        names << m.BVQDriver.fieldByName(QStringLiteral("FIO_D")).asString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ахмедов Рустам "), QStringLiteral("Иванов Пётр Ильич")}));

    // Selects the document numbered 3 by the auto-increment field of Document.dbf.
    m.BVQDocEv.setParam(QStringLiteral("IN_ID_DOCUMENT"), 3);
    m.BVQDocEv.open();
    EXPECT_EQ(m.BVQDocEv.fieldByName(QStringLiteral("NAME_PRODU")).asString(), QStringLiteral("Щебень"));
    EXPECT_DOUBLE_EQ(m.BVQDocEv.fieldByName(QStringLiteral("PRICE")).asFloat(), -1234.25);
    EXPECT_EQ(m.BVQDocEv.fieldByName(QStringLiteral("DATE_DOC")).asDate(), QDate(2010, 1, 2));
    EXPECT_EQ(m.BVQDocEv.fieldByName(QStringLiteral("TIME_DOC")).asString(), QStringLiteral("07:00:00"));
    EXPECT_EQ(m.BVQDocEv.fieldByName(QStringLiteral("KOLVO")).asInteger(), 40);

    m.BVTCargo.open();
    // All 200 letters arrive, although the catalogue width is smaller.
    EXPECT_EQ(m.BVTCargo.fieldByName(QStringLiteral("NAMECARGO")).asString(), QString(200, QChar(u'Щ')));
    m.BVTModel.open();
    EXPECT_EQ(m.BVTModel.fieldByName(QStringLiteral("NAMEMODEL")).asString(), QStringLiteral("КАМАЗ"));
    EXPECT_DOUBLE_EQ(m.BVTModel.fieldByName(QStringLiteral("W_EMPTYMOD")).asFloat(), 10300.5);
    // The empty source value stays NULL instead of being read as zero.
    EXPECT_TRUE(m.BVTModel.fieldByName(QStringLiteral("MAXW_MODEL")).isNull());
}

// The installation's passwords, kept as typed in its tables, arrive hashed:
// the new file holds nothing of their text, and they still open the login
// and the journal.
TEST_F(ImportTest, PasswordsArriveHashed)
{
    const QString src = tmp.path() + QStringLiteral("/dbf");
    const QString target = tmp.path() + QStringLiteral("/db");
    writeInstallation(src);
    // The lowest work factor keeps the hashing in this test fast.
    PasswordHash::setWorkFactor(PasswordHash::WorkFactor::Minimal);
    {
        // USERS is rewritten with PASSW_USER widened to 30 characters, so the whole password text
        // fits in it.
        DbfWriter w(0x03, 0xC9, 1251);
        for (const ColumnDef &c : findTable(QStringLiteral("USERS"))->columns) {
            DbfSpec s = specFor(c);
            w.addField(s.name, s.type, c.name == QLatin1String("PASSW_USER") ? 30 : s.length, s.decimals);
        }
        w.addRecord({1, QStringLiteral("Иванов"), QStringLiteral("Иванов"), QStringLiteral("ivanov"),
                     QStringLiteral("Kp-Pass-2009"), QStringLiteral("Operator"), 0});
        w.write(src + QStringLiteral("/Users.dbf"));
        // A password table holding a user password and an administrator password.
        DbfWriter j(0x03, 0xC9, 1251);
        j.addField(QStringLiteral("PASSUSR"), 'C', 30);
        j.addField(QStringLiteral("PASSADM"), 'C', 30);
        j.addRecord({QStringLiteral("Jrn-Pass-2009"), QStringLiteral("Adm-Pass-2009")});
        j.write(src + QStringLiteral("/PassJrn.dbf"));
    }
    // The result is not inspected, but a refusal would throw and fail the test.
    importDbfDirectory(src, target);

    QByteArray bytes;
    // Reads the database file and any write-ahead or rollback journal beside it, so password text
    // still held in a side file would also be found.
    for (const char *suffix : {"", "-wal", "-journal"}) {
        QFile f(target + QStringLiteral("/zv.db") + QLatin1String(suffix));
        if (f.open(QIODevice::ReadOnly))
            bytes += f.readAll();
    }
    // Keeps the check below from passing merely because no bytes were read.
    ASSERT_FALSE(bytes.isEmpty());
    // Neither any password as typed nor the upper-case form of the login password may appear
    // anywhere in those bytes.
    for (const char *secret : {"Kp-Pass-2009", "Jrn-Pass-2009", "Adm-Pass-2009", "KP-PASS-2009"})
        EXPECT_FALSE(bytes.contains(secret)) << secret;

    Database::setDirectory(target);
    QSqlQuery q(Database::connection());
    // A single row: the subquery supplies USERS' only password, next to the two columns of
    // PASSJRN.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT (SELECT PASSW_USER FROM USERS), PASSUSR, PASSADM FROM PASSJRN")));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(PasswordHash::isHash(q.value(0).toString()));
    // The login password matches when given in lower case. The two journal passwords below are
    // matched exactly as typed.
    EXPECT_TRUE(PasswordHash::matches(QStringLiteral("kp-pass-2009"), q.value(0).toString()));
    EXPECT_TRUE(PasswordHash::matches(QStringLiteral("Jrn-Pass-2009"), q.value(1).toString()));
    EXPECT_TRUE(PasswordHash::matches(QStringLiteral("Adm-Pass-2009"), q.value(2).toString()));
}

// A missing or malformed file is refused with its name and the fault, and
// the target directory gets no database.
TEST_F(ImportTest, BrokenFilesAreRefusedAndLeaveTargetUntouched)
{
    // One way of breaking a complete installation, with the file the refusal message must name and
    // a fragment it must contain.
    struct Case {
        const char *name;
        const char *file; // file the message must name
        std::function<void(const QString &src)> breakIt;
        const char *fault; // part of the message
    };
    // Rewrites a file through change. An ASSERT that fails inside this lambda returns only from
    // the lambda, and the case then fails on its later expectations.
    const auto patch = [](const QString &path, const std::function<void(QByteArray &)> &change) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray b = f.readAll();
        f.close();
        change(b);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    };
    // Each case breaks one file. Truncation chops 40 bytes off the journal and the version byte
    // becomes 0x02. One file is replaced by five bytes of text. An identifier holding letters must
    // refuse the whole import, unlike the value faults of the dry-run test, which are only
    // reported.
    const Case cases[] = {
        {"missing file", "Cargo.dbf", [](const QString &s) { QFile::remove(fileIn(s, QStringLiteral("cargo.dbf"))); },
         "не найден"},
        {"truncated records", "EVENJRN.DBF",
         [&](const QString &s) { patch(fileIn(s, QStringLiteral("evenjrn.dbf")), [](QByteArray &b) { b.chop(40); }); },
         "обрезан"},
        {"unknown version", "Model.dbf",
         [&](const QString &s) { patch(fileIn(s, QStringLiteral("model.dbf")), [](QByteArray &b) { b[0] = 0x02; }); },
         "0x02"},
        {"not a dBase file", "Users.dbf",
         [&](const QString &s) { patch(fileIn(s, QStringLiteral("users.dbf")), [](QByteArray &b) { b = "hello"; }); },
         "заголов"},
        {"missing memo file", "EVENJRN.DBF",
         [](const QString &s) { QFile::remove(fileIn(s, QStringLiteral("evenjrn.dbt"))); }, ".dbt"},
        {"letters in an identifier", "Driver.dbf",
         [&](const QString &s) {
             // Replaces Driver.dbf with a one-field table whose ID_DRIVER holds "12a".
             DbfWriter w(0x03, 0xC9, 1251);
             w.addField(QStringLiteral("ID_DRIVER"), 'N', 10);
             w.addRecord({QStringLiteral("12a")});
             w.write(fileIn(s, QStringLiteral("driver.dbf")));
         },
         "12a"},
        {"record length disagrees with fields", "Post.dbf",
         [&](const QString &s) {
             // Byte 10 lies in the dBase header's record length. Adding 1 to it makes that length
             // disagree with the sum of the field widths.
             patch(fileIn(s, QStringLiteral("post.dbf")), [](QByteArray &b) { b[10] = char(uchar(b[10]) + 1); });
         },
         "длина записи"},
    };
    for (const Case &c : cases) {
        // A fresh directory per case, so no case sees the files another case broke.
        QTemporaryDir run;
        const QString src = run.path() + QStringLiteral("/dbf");
        const QString target = run.path() + QStringLiteral("/db");
        writeInstallation(src);
        // The target is made in advance and given note.txt. The check at the end then shows the
        // import neither deleted what was there nor left a database behind.
        QDir().mkpath(target);
        QFile keep(target + QStringLiteral("/note.txt"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("kept");
        keep.close();
        c.breakIt(src);
        try {
            importDbfDirectory(src, target);
            // Reached only when the import did not throw.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const DbError &e) {
            // Compared without regard to case, so "Cargo.dbf" matches the file written as
            // "cargo.DBF".
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.file), Qt::CaseInsensitive))
                << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.fault))) << c.name << ": " << e.what();
        }
        // After the refusal, note.txt must be the only file anywhere in the target.
        EXPECT_EQ(filesIn(target), QStringList{target + QStringLiteral("/note.txt")}) << c.name;
    }
}

TEST_F(ImportTest, ExistingDatabaseIsNotOverwritten)
{
    const QString src = tmp.path() + QStringLiteral("/dbf");
    const QString target = tmp.path() + QStringLiteral("/db");
    writeInstallation(src);
    // A database already exists in the target before the import runs.
    createDatabase(target);
    QFile f(target + QStringLiteral("/zv.db"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // The import must throw instead of replacing the existing database, and that file's bytes must
    // stay the same.
    EXPECT_THROW(importDbfDirectory(src, target), DbError);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

namespace {

// Rows of one statement against an imported database, each row's columns
// joined with '|' (NULL shown as "NULL").
QStringList rowsOf(const QString &dir, const QString &sql)
{
    // Rows are collected inside a block so the query and database handle are gone before
    // removeDatabase runs.
    QStringList out;
    {
        // Uses its own connection name, so it does not disturb the default connection used by the
        // datasets.
        QSqlDatabase db = Database::openFile(dir + QStringLiteral("/zv.db"), QStringLiteral("import-test"), false);
        QSqlQuery q(db);
        // A failing statement is recorded as a failure but does not stop the test, and out then
        // stays empty.
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << cols.join(QLatin1Char('|'));
        }
    }
    // Called after the block so no handle of "import-test" is still alive when the connection is
    // removed.
    QSqlDatabase::removeDatabase(QStringLiteral("import-test"));
    return out;
}

// Replaces the installation's journal (table and memo file) by w's.
void replaceJournal(const QString &src, const DbfWriter &w)
{
    // Removes every file whose name starts with "evenjrn." in any letter case, the memo file
    // included, so no old memo gets paired with the new table.
    for (const QString &e : QDir(src).entryList(QDir::Files))
        if (e.startsWith(QLatin1String("evenjrn."), Qt::CaseInsensitive))
            QFile::remove(src + QLatin1Char('/') + e);
    w.write(src + QStringLiteral("/EVENJRN.DBF"));
}

// Deterministic pseudo-random bytes from a linear congruential step, keeping the top 8 bits of the
// state. With seed 7, the first state is 3429651764 and the first byte 204. The same seed always
// gives the same bytes.
QByteArray randomBytes(int n, quint32 seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = char(seed >> 24);
    }
    return b;
}

// A journal of four events with a picture each, in the given memo format:
// the value faults of an installation are planted in records 2 to 4.
DbfWriter journalWithFaults(unsigned char version)
{
    // The fields have widths 10, 8, 10 and 10, so a raw record is 39 bytes, the leading space
    // being the not-deleted flag. A blank picture field means no picture.
    DbfWriter w(version, 0xC9, 1251);
    w.addField(QStringLiteral("ID_RECORD"), 'N', 10);
    w.addField(QStringLiteral("DATE_EVEN"), 'D', 8);
    w.addField(QStringLiteral("ID_DRIVER"), 'N', 10);
    w.addField(QStringLiteral("PICTURECAR"), 'B', 10);
    // Record 1 is well formed and holds the only real picture.
    w.addRecord({1, QDate(2010, 1, 2), 5, picture()});
    // Record 2's date has month 13.
    w.addRawRecord(QByteArray(" ") + "         2" + "20101399" + "         5" + "          ");
    // Record 3's ID_DRIVER "1x" is not a number.
    w.addRawRecord(QByteArray(" ") + "         3" + "20100103" + "        1x" + "          ");
    // Record 4's picture points at block 99999, beyond the end of the memo file.
    w.addRawRecord(QByteArray(" ") + "         4" + "20100104" + "         5" + "     99999");
    return w;
}

} // namespace

// Values that cannot be converted are reported with table, record and field,
// by the dry run (which writes nothing) and by the import (which takes them
// as empty values and keeps their rows).
TEST_F(ImportTest, DryRunAndImportNameEveryValueThatCannotBeConverted)
{
    const QString src = tmp.path() + QStringLiteral("/dbf");
    writeInstallation(src);
    // The journal uses the 0x8B memo format.
    replaceJournal(src, journalWithFaults(0x8B));
    // A date in a number column of another table.
    DbfWriter model(0x03, 0xC9, 1251);
    // MODEL is rewritten so that W_EMPTYMOD is a date field holding "20241341", with month 13 and
    // day 41, where the catalogue expects a number.
    model.addField(QStringLiteral("ID_MODEL"), 'N', 10);
    model.addField(QStringLiteral("W_EMPTYMOD"), 'D', 8);
    model.addRawRecord(QByteArray(" ") + QByteArray("         1") + QByteArray("20241341"));
    model.write(fileIn(src, QStringLiteral("model.dbf")));
    // A snapshot of every file under tmp, used to prove that the dry run writes nothing, not even
    // in src.
    const QStringList before = filesIn(tmp.path());

    QStringList reported;
    ImportOptions options;
    // Called once per value that cannot be converted, giving its table, record number and field.
    options.finding = [&](const ImportFinding &f) {
        reported << QStringLiteral("%1 %2 %3").arg(f.table).arg(f.record).arg(f.field);
    };
    const ImportResult check = checkDbfDirectory(src, options);
    EXPECT_EQ(filesIn(tmp.path()), before);
    // Value faults are reported without marking the import as one that would be refused.
    EXPECT_FALSE(check.refused);
    const QStringList expected{QStringLiteral("EVENJRN 2 DATE_EVEN"), QStringLiteral("EVENJRN 3 ID_DRIVER"),
                               QStringLiteral("EVENJRN 4 PICTURECAR"), QStringLiteral("MODEL 1 W_EMPTYMOD")};
    // Findings come in table order, then record order, so the journal's three come before MODEL's.
    EXPECT_EQ(reported, expected);
    ASSERT_EQ(check.findings.size(), 4);
    EXPECT_TRUE(check.findings[0].problem.contains(QStringLiteral("20101399")));
    EXPECT_TRUE(check.findings[1].problem.contains(QStringLiteral("1x")));
    EXPECT_TRUE(check.findings[2].problem.contains(QStringLiteral("99999")));
    EXPECT_TRUE(check.findings[3].problem.contains(QStringLiteral("20241341")));
    EXPECT_TRUE(check.findings[0].text().contains(QStringLiteral("EVENJRN, запись 2, поле DATE_EVEN")));
    // tables[0] is the journal. Its row count of 4 includes the records that hold faults.
    EXPECT_EQ(check.tables[0].rows, 4u);
    EXPECT_EQ(check.tables[0].codePage, QStringLiteral("windows-1251"));

    reported.clear();
    const QString target = tmp.path() + QStringLiteral("/db");
    // Same options and callback as the dry run, so the same four findings must be reported again.
    const ImportResult r = importDbfDirectory(src, target, options);
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(r.findingCount, 4u);
    // Each faulty value arrives as NULL and its row is kept. Records 2 to 4 have no picture,
    // including record 4 with its dangling block reference.
    EXPECT_EQ(rowsOf(target, QStringLiteral("SELECT ID_RECORD, DATE_EVEN, ID_DRIVER, PICTURECAR IS NULL FROM EVENJRN "
                                            "ORDER BY ID_RECORD")),
              (QStringList{QStringLiteral("1|2010-01-02|5|0"), QStringLiteral("2|NULL|5|1"),
                           QStringLiteral("3|2010-01-03|NULL|1"), QStringLiteral("4|2010-01-04|5|1")}));
    EXPECT_EQ(rowsOf(target, QStringLiteral("SELECT ID_MODEL, W_EMPTYMOD FROM MODEL")),
              QStringList{QStringLiteral("1|NULL")});
}

// A memo cut by the end of its file is a damaged value, in both memo formats.
TEST_F(ImportTest, MemoCutByTheEndOfItsFileIsReported)
{
    // The loop covers both memo formats the test names.
    for (const unsigned char version : {0x83, 0x8B}) {
        QTemporaryDir run;
        const QString src = run.path() + QStringLiteral("/dbf");
        writeInstallation(src);
        DbfWriter w(version, 0xC9, 1251);
        w.addField(QStringLiteral("ID_RECORD"), 'N', 10);
        w.addField(QStringLiteral("PICTURECAR"), 'B', 10);
        w.addField(QStringLiteral("COMMENT"), 'M', 10);
        // A 0x1A byte ends a memo in the older memo format. Replacing it keeps the random picture
        // whole in both formats, so only the cut below can damage it.
        const QByteArray big = randomBytes(3000, 7).replace('\x1A', 'x');
        // Record 2's picture is the last value written to the memo file, after record 1's picture
        // and comment.
        w.addRecord({1, big, QStringLiteral("целое")});
        w.addRecord({2, big, QVariant()});
        replaceJournal(src, w);
        // Cut in the middle of the last picture.
        QFile dbt(fileIn(src, QStringLiteral("evenjrn.dbt")));
        // Dropping the last 2500 bytes leaves only part of record 2's 3000-byte picture in the
        // file.
        ASSERT_TRUE(dbt.resize(dbt.size() - 2500));

        QVector<ImportFinding> found;
        ImportOptions options;
        options.finding = [&](const ImportFinding &f) { found << f; };
        const QString target = run.path() + QStringLiteral("/db");
        importDbfDirectory(src, target, options);
        // Only record 2's picture is damaged. Record 1's values must not be reported.
        ASSERT_EQ(found.size(), 1) << int(version);
        EXPECT_EQ(found[0].record, 2u);
        EXPECT_EQ(found[0].field, QStringLiteral("PICTURECAR"));
        EXPECT_TRUE(found[0].problem.contains(QStringLiteral("обрывается"))) << found[0].problem.toStdString();
        // Record 1 keeps all 3000 bytes and its comment. Record 2's picture is NULL, and its
        // comment, never given, arrives as empty text rather than NULL.
        EXPECT_EQ(
            rowsOf(target, QStringLiteral("SELECT ID_RECORD, length(PICTURECAR), COMMENT FROM EVENJRN ORDER BY 1")),
            (QStringList{QStringLiteral("1|3000|целое"), QStringLiteral("2|NULL|")}))
            << int(version);
    }
}

// Snapshots arrive byte for byte however large; one above the sanity limit is
// reported with its record and skipped, and the import goes on.
TEST_F(ImportTest, LargeSnapshotsRoundTripAndOversizedOnesAreSkipped)
{
    const QString src = tmp.path() + QStringLiteral("/dbf");
    writeInstallation(src);
    // large is 6 MiB plus 123 bytes, below the limit set below; oversized is 9 MiB, above it.
    const QByteArray large = randomBytes(6 * 1024 * 1024 + 123, 1);
    const QByteArray oversized = randomBytes(9 * 1024 * 1024, 2);
    DbfWriter w(0x8B, 0xC9, 1251);
    w.addField(QStringLiteral("ID_RECORD"), 'N', 10);
    w.addField(QStringLiteral("PICTURECAR"), 'B', 10);
    w.addRecord({1, large});
    w.addRecord({2, oversized});
    w.addRecord({3, picture()});
    replaceJournal(src, w);

    QVector<ImportFinding> found;
    ImportOptions options;
    // Sets the sanity limit to 8 MiB for this import.
    options.maxMemoBytes = 8 * 1024 * 1024;
    options.finding = [&](const ImportFinding &f) { found << f; };
    const QString target = tmp.path() + QStringLiteral("/db");
    const ImportResult r = importDbfDirectory(src, target, options);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].record, 2u);
    EXPECT_TRUE(found[0].problem.contains(QStringLiteral("предел")));
    // Only the pictures of records 1 and 3 are counted as imported memos.
    EXPECT_EQ(r.tables[0].memos, 2u);

    Database::setDirectory(target);
    Dataset &ev = TBVDMod1::instance().BVTEvenJrn;
    ev.open();
    ASSERT_TRUE(ev.locate(QStringLiteral("ID_RECORD"), 1));
    // Compared as a plain boolean, so a failure does not print two multi-megabyte arrays.
    EXPECT_TRUE(ev.fieldByName(QStringLiteral("PICTURECAR")).asBytes() == large);
    ASSERT_TRUE(ev.locate(QStringLiteral("ID_RECORD"), 2));
    // The skipped picture is NULL, but its row is still present.
    EXPECT_TRUE(ev.fieldByName(QStringLiteral("PICTURECAR")).isNull());
    ASSERT_TRUE(ev.locate(QStringLiteral("ID_RECORD"), 3));
    EXPECT_EQ(ev.fieldByName(QStringLiteral("PICTURECAR")).asBytes(), picture());
}

// FIELD's columns 2 and 6 and OPERATION's column 1 are read by position,
// whatever the file calls them.
TEST_F(ImportTest, FilterVocabularyColumnsAreReadByPosition)
{
    const QString src = tmp.path() + QStringLiteral("/dbf");
    writeInstallation(src);
    // FIELD gets six columns whose names differ from the target's. The second, NAMEF, and the
    // sixth, TABLEF, must arrive as NAMEFIELD and NAMETABLE purely by position.
    DbfWriter field(0x03, 0xC9, 1251);
    const DbfSpec fieldColumns[] = {{QStringLiteral("ID_FIELD"), 'N', 10}, {QStringLiteral("NAMEF"), 'C', 10},
                                    {QStringLiteral("NFIELD"), 'C', 40},   {QStringLiteral("TYPEFIELD"), 'C', 1},
                                    {QStringLiteral("LENFIELD"), 'N', 5},  {QStringLiteral("TABLEF"), 'C', 10}};
    for (const DbfSpec &f : fieldColumns)
        field.addField(f.name, f.type, f.length);
    field.addRecord({1, QStringLiteral("DATE_EVEN"), QStringLiteral("Дата события"), QStringLiteral("D"), 8,
                     QStringLiteral("EVENJRN")});
    field.write(fileIn(src, QStringLiteral("field.dbf")));
    // OPERATION's first column is called SQLOP in the file but arrives as OPER. The other two keep
    // their names.
    DbfWriter op(0x03, 0xC9, 1251);
    op.addField(QStringLiteral("SQLOP"), 'C', 10);
    op.addField(QStringLiteral("ID_OPER"), 'N', 5);
    op.addField(QStringLiteral("DESCRIPT"), 'C', 40);
    op.addRecord({QStringLiteral(">="), 4, QStringLiteral("больше или равно")});
    op.write(fileIn(src, QStringLiteral("operation.dbf")));

    const QString target = tmp.path() + QStringLiteral("/db");
    importDbfDirectory(src, target);
    EXPECT_EQ(rowsOf(target, QStringLiteral("SELECT NAMEFIELD, NFIELD, NAMETABLE FROM FIELD")),
              QStringList{QStringLiteral("DATE_EVEN|Дата события|EVENJRN")});
    EXPECT_EQ(rowsOf(target, QStringLiteral("SELECT OPER, ID_OPER, DESCRIPT FROM OPERATION")),
              QStringList{QStringLiteral(">=|4|больше или равно")});
}

// The old document numbers arrive as they are: an empty or zero number is not
// replaced by the numbering of new journal rows, which still works afterwards.
TEST_F(ImportTest, DocumentNumbersArriveAsTheyAre)
{
    const QString src = tmp.path() + QStringLiteral("/dbf");
    writeInstallation(src);
    DbfWriter w(0x03, 0xC9, 1251);
    w.addField(QStringLiteral("ID_RECORD"), 'N', 10);
    w.addField(QStringLiteral("ID_DOCUMEN"), 'N', 10);
    // The three numbers are 7, empty and 0.
    w.addRecord({1, 7});
    w.addRecord({2, QVariant()});
    w.addRecord({3, 0});
    replaceJournal(src, w);
    const QString target = tmp.path() + QStringLiteral("/db");
    importDbfDirectory(src, target);
    // The empty number stays NULL and the zero stays 0, both unrenumbered.
    EXPECT_EQ(rowsOf(target, QStringLiteral("SELECT ID_RECORD, ID_DOCUMEN FROM EVENJRN ORDER BY 1")),
              (QStringList{QStringLiteral("1|7"), QStringLiteral("2|NULL"), QStringLiteral("3|0")}));

    Database::setDirectory(target);
    Dataset &ev = TBVDMod1::instance().BVTEvenJrn;
    ev.open();
    ev.append();
    // After append, only ID_RECORD is set.
    ev.fieldByName(QStringLiteral("ID_RECORD")).setInteger(4);
    ev.post();
    // The new row gets 8, one above the highest imported number, 7. The NULL and the 0 do not
    // disturb this numbering.
    EXPECT_EQ(ev.fieldByName(QStringLiteral("ID_DOCUMEN")).asInteger(), 8);
}

// Files are paired by their exact names first; names that differ only in
// letter case and leave the choice open are refused, naming every candidate.
TEST_F(ImportTest, FilesArePairedByExactNameAndAmbiguityIsRefused)
{
    // Builds a journal with one record holding the given picture.
    const auto journal = [](const QByteArray &pic) {
        DbfWriter w(0x8B, 0xC9, 1251);
        w.addField(QStringLiteral("ID_RECORD"), 'N', 10);
        w.addField(QStringLiteral("PICTURECAR"), 'B', 10);
        w.addRecord({1, pic});
        return w;
    };
    // Two distinct 700-byte pictures, one for the table under test and one for the rival memo.
    const QByteArray own = randomBytes(700, 3), other = randomBytes(700, 4);
    const auto writeFile = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    struct Case {
        const char *name;
        QStringList files;   // dbf, its memo, and rivals holding the other memo
        const char *refusal; // nullptr: imports the table's own memo
    };
    // With an exact memo name present, the table's own memo must be chosen. Without one, two memos
    // differing only in case must be refused, naming them. Two tables differing only in case must
    // also be refused.
    const Case cases[] = {
        {"exact memo name beside another", {"EvenJrn.dbf", "EvenJrn.dbt", "EVENJRN.DBT"}, nullptr},
        {"exact memo name, upper case", {"EVENJRN.DBF", "EVENJRN.DBT", "evenjrn.dbt"}, nullptr},
        {"no exact memo name", {"EvenJrn.dbf", "EVENJRN.DBT", "evenjrn.dbt"}, "EVENJRN.DBT"},
        {"two tables differing in case", {"EVENJRN.DBF", "EVENJRN.DBT", "evenjrn.dbf"}, "evenjrn.dbf"},
    };
    for (const Case &c : cases) {
        QTemporaryDir run;
        const QString src = run.path() + QStringLiteral("/dbf");
        writeInstallation(src);
        // Removes the fixture's journal files before the case writes its own.
        for (const QString &e : QDir(src).entryList(QDir::Files))
            if (e.startsWith(QLatin1String("evenjrn."), Qt::CaseInsensitive))
                QFile::remove(src + QLatin1Char('/') + e);
        const DbfWriter mine = journal(own), theirs = journal(other);
        writeFile(src + QLatin1Char('/') + c.files[0], mine.dbf());
        writeFile(src + QLatin1Char('/') + c.files[1], mine.dbt());
        // The rival is written as a table or as a memo according to its extension.
        writeFile(src + QLatin1Char('/') + c.files[2],
                  c.files[2].endsWith(QLatin1String(".dbf")) ? theirs.dbf() : theirs.dbt());
        const QString target = run.path() + QStringLiteral("/db");
        if (!c.refusal) {
            importDbfDirectory(src, target);
            // The stored picture must be the table's own, proving the memo with the exact name was
            // chosen.
            EXPECT_EQ(rowsOf(target, QStringLiteral("SELECT hex(PICTURECAR) FROM EVENJRN")),
                      QStringList{QString::fromLatin1(own.toHex().toUpper())})
                << c.name;
            continue;
        }
        try {
            importDbfDirectory(src, target);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const DbError &e) {
            // The message must name both the candidate given as the refusal and the rival file.
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.refusal))) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(c.files[2])) << c.name << ": " << e.what();
        }
        // A refused import leaves no target directory at all.
        EXPECT_FALSE(QFileInfo::exists(target)) << c.name;
    }
}

// A refused import leaves no directory it made; a FoxPro table is refused
// naming its format; a temporary file of an interrupted import is replaced.
TEST_F(ImportTest, RefusalsLeaveNothingAndLeftoversAreReplaced)
{
    const QString src = tmp.path() + QStringLiteral("/dbf");
    writeInstallation(src);
    // A table with version byte 0xF5, whose refusal message must name FoxPro.
    DbfWriter fox(0xF5, 0x03, 1251);
    fox.addField(QStringLiteral("ID_TRAILER"), 'N', 10);
    fox.addField(QStringLiteral("NAMETR"), 'M', 10);
    fox.write(fileIn(src, QStringLiteral("trailer.dbf")));
    const QString fpt = fileIn(src, QStringLiteral("trailer.dbt"));
    // The memo written beside the table is renamed to the .fpt extension.
    QFile::rename(fpt, fpt.left(fpt.size() - 4) + QStringLiteral(".fpt"));
    // Neither the target nor its parent exists yet. After the refusal, both must be gone again.
    const QString target = tmp.path() + QStringLiteral("/new/db");
    try {
        importDbfDirectory(src, target);
        ADD_FAILURE() << "FoxPro table accepted";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("FoxPro"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Trailer.dbf"))) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/new")));

    // Rewriting the installation restores a valid Trailer.dbf. The .fpt left by the rename still
    // has to be removed by hand.
    writeInstallation(src);
    QFile::remove(fileIn(src, QStringLiteral("trailer.fpt")));
    QDir().mkpath(target);
    // Journal files of no database (an earlier program's interrupted import)
    // would otherwise be taken as the new database's journal.
    for (const char *name : {"zv.db.importing", "zv.db.importing-journal", "zv.db-wal", "zv.db-shm"}) {
        QFile f(target + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half an import");
    }
    const ImportResult r = importDbfDirectory(src, target);
    // The result carries one note per replaced leftover.
    EXPECT_EQ(r.notes.size(), 4);
    // Only the finished database remains in the target.
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{QStringLiteral("zv.db")});
    EXPECT_EQ(rowsOf(target, QStringLiteral("SELECT count(*) FROM EVENJRN")), QStringList{QStringLiteral("2")});
    // The new database uses write-ahead logging.
    EXPECT_EQ(rowsOf(target, QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("wal")});
}

// The dry run goes on past a table it cannot read: that table reports its
// fault and the import is marked as one that would be refused.
TEST_F(ImportTest, DryRunReportsAFaultyFileAndReadsTheOthers)
{
    const QString src = tmp.path() + QStringLiteral("/dbf");
    writeInstallation(src);
    QFile post(fileIn(src, QStringLiteral("post.dbf")));
    ASSERT_TRUE(post.open(QIODevice::ReadWrite));
    // Byte 10 lies in the header's record length.
    post.seek(10);
    post.write("\x7F", 1); // record length disagrees with the fields
    post.close();
    // USERS is missing altogether, a second fault in the same run.
    QFile::remove(fileIn(src, QStringLiteral("users.dbf")));

    // A dry run without options: no findings callback and no progress.
    const ImportResult r = checkDbfDirectory(src);
    EXPECT_TRUE(r.refused);
    // A report for every catalogue table, including the two that could not be read.
    ASSERT_EQ(r.tables.size(), catalogue().size());
    QHash<QString, TableReport> byName;
    for (const TableReport &t : r.tables)
        byName.insert(t.table, t);
    EXPECT_TRUE(byName[QStringLiteral("POST")].fault.contains(QStringLiteral("длина записи")));
    EXPECT_TRUE(byName[QStringLiteral("USERS")].fault.contains(QStringLiteral("не найден")));
    EXPECT_TRUE(byName[QStringLiteral("EVENJRN")].fault.isEmpty());
    // rows counts live records, and the deleted one is counted separately.
    EXPECT_EQ(byName[QStringLiteral("EVENJRN")].rows, 2u);
    EXPECT_EQ(byName[QStringLiteral("EVENJRN")].deleted, 1u);
    EXPECT_EQ(byName[QStringLiteral("EVENJRN")].memos, 3u); // two comments and a picture
    EXPECT_EQ(byName[QStringLiteral("DRIVER")].codePage, QStringLiteral("cp866"));
    // The dry run added no file anywhere under tmp.
    EXPECT_EQ(filesIn(tmp.path()).size(), filesIn(src).size());
}

// Progress is reported for every table from 0 to its record count, then for
// the index build and the check, in this order.
TEST_F(ImportTest, ProgressCoversEveryTableAndTheLaterStages)
{
    const QString src = tmp.path() + QStringLiteral("/dbf");
    writeInstallation(src);
    // A journal of 20000 records with only ID_RECORD filled, large enough to need many progress
    // reports.
    DbfWriter w(0x03, 0xC9, 1251);
    w.addField(QStringLiteral("ID_RECORD"), 'N', 10);
    for (int i = 1; i <= 20000; ++i)
        w.addRecord({i});
    replaceJournal(src, w);

    QStringList seen;
    ImportOptions options;
    // Keeps the stage markers and the table reports of EVENJRN, the first table, and NUMBERW, the
    // last.
    options.progress = [&](const ImportProgress &p) {
        if (p.stage == ImportProgress::Indexes)
            seen << QStringLiteral("indexes");
        else if (p.stage == ImportProgress::Check)
            seen << QStringLiteral("check");
        else if (p.table == QLatin1String("EVENJRN") || p.table == QLatin1String("NUMBERW"))
            seen << QStringLiteral("%1 %2/%3 %4/%5")
                        .arg(p.table)
                        .arg(p.done)
                        .arg(p.total)
                        .arg(p.tableIndex)
                        .arg(p.tableCount);
    };
    importDbfDirectory(src, tmp.path() + QStringLiteral("/db"), options);
    ASSERT_GE(seen.size(), 6);
    // The first report is EVENJRN at 0 of 20000 records, table 0 of 27.
    EXPECT_EQ(seen.first(), QStringLiteral("EVENJRN 0/20000 0/27"));
    // NUMBERW is empty, so its start and end reports both read 0/0 at table 26. The index stage
    // and the check follow it.
    EXPECT_EQ(seen.mid(seen.size() - 5),
              (QStringList{QStringLiteral("EVENJRN 20000/20000 0/27"), QStringLiteral("NUMBERW 0/0 26/27"),
                           QStringLiteral("NUMBERW 0/0 26/27"), QStringLiteral("indexes"), QStringLiteral("check")}));
    // In between, the journal's count rises in steps of at most a thousand records.
    int last = 0, steps = 0;
    // Skips the first report and the last five, leaving the journal's intermediate reports.
    for (const QString &s : seen.mid(1, seen.size() - 6)) {
        const int done = s.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('/'), 0, 0).toInt();
        EXPECT_GT(done, last) << s.toStdString();
        EXPECT_LE(done - last, 1000) << s.toStdString();
        last = done;
        ++steps;
    }
    // At least 20 intermediate reports, as 20000 records in steps of at most a thousand require.
    EXPECT_GE(steps, 20);
}
