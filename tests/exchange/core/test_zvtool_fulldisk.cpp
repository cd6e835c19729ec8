// Files written by zvtool onto a disk that is full, or that fills midway:
// every command says why with a non-zero exit, leaves the file of that name
// as it was (a good old one stays, no new one appears), leaves no temporary
// file, and uses up no number of the day.
//
// Two ways to a failing write: a small file system of its own, full before
// the command starts (where the machine lets a test mount one), and a file
// size limit of the process (anywhere), which fails the writes of anything
// longer than the limit midway.
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include "base/cp1251.h"
#include "exchangefixture.h"
#include "support/process.h"

using zvtest::TempDatabase;

namespace {

struct Case {
    const char *name;
    QString target; // the file the command writes, in the full folder
    QByteArray old; // what stands under that name before; empty: nothing
    QStringList args;
    const char *says;   // part of the message
    bool small = false; // shorter than any file size limit: only the full file system fails it
};

class FullDiskTest : public zvtest::ExchangeFixture {
protected:
    void SetUp() override
    {
        ExchangeFixture::SetUp();
        addEvent(1, QDate(2026, 3, 5), QStringLiteral("09:05:00"), 1, 1, 2, QStringLiteral("19620"),
                 QStringLiteral("12320"));
        // Enough journal for a report and a workbook far larger than the
        // size limit below.
        TempDatabase::exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
            "INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, MODE_EN_DP, ID_TRANSP, ID_DRIVER, "
            "ID_OPERAT, ID_CARGO, ID_CARGOTY, PROPCARGO, COMMENT, WCARGO, RESFIELD_1, RESFIELD_2, AT_OP_AUTO) "
            "SELECT i, '2026-03-05', '10:00:00', 126, 0, 1 + i % 2, 1, 1, 1 + i % 2, 105, '', 'взвешивание ' || i, "
            "20000 + i, 10000 + i, 1, 0 FROM n"));
        TempDatabase::exec(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC, NUMBER_NAK, "
                                          "NAME_PRODU, KOLVO, WCARGO) VALUES (7, '2026-03-05', '09:05:00', '000123', "
                                          "'Песок', 3, '12320')"));
        zv::store::TBVDMod1::instance().closeAll();
        zv::store::Database::close();
        full = db.root() + QStringLiteral("/full");
        ASSERT_TRUE(QDir().mkpath(full));
        other = db.root() + QStringLiteral("/other");
        ASSERT_TRUE(QDir().mkpath(other));
    }

    QList<Case> cases() const
    {
        const QString ini = full + QStringLiteral("/belvor.ini");
        QByteArray bigIni = "[Set 1C]\r\nPath1C=C:\\old\r\n";
        for (int i = 0; bigIni.size() < 200000; ++i)
            bigIni += QStringLiteral("[Note %1]\r\nText=a line of an old settings file\r\n").arg(i).toLatin1();
        const QStringList dbArgs{QStringLiteral("--db"), db.path()};
        return {
            {"export-1c",
             QString(),
             {},
             QStringList{"export-1c", "--event", "1", "--dir", full} + dbArgs,
             "на диске нет места",
             true},
            {"waybill", full + QStringLiteral("/waybill.pdf"), "%PDF-1.4 a good old waybill",
             QStringList{"waybill", "--document", "7", "--pdf", full + QStringLiteral("/waybill.pdf")} + dbArgs,
             "waybill.pdf", true},
            {"demo-1c (the settings file)", ini, bigIni, {"demo-1c", ini, other}, "belvor.ini"},
            {"report", full + QStringLiteral("/report.pdf"), "%PDF-1.4 a good old report",
             QStringList{"report", "--pdf", full + QStringLiteral("/report.pdf")} + dbArgs, "report.pdf"},
            {"export-xlsx", full + QStringLiteral("/journal.xlsx"), "PK a good old workbook",
             QStringList{"export-xlsx", "--from", "01.03.2026", "--to", "31.03.2026", "--out",
                         full + QStringLiteral("/journal.xlsx")}
                 + dbArgs,
             "journal.xlsx"},
        };
    }

    // Runs the command with `setup` before it in a shell; prints the exit
    // code, the folder's files and the target's bytes in hex afterwards.
    static QString script(const QString &setup)
    {
        return QStringLiteral("%1\n"
                              "\"$@\" 2>\"$FULL.err\"; rc=$?\n"
                              "rm -f \"$FULL/filler\"\n"
                              "echo \"rc=$rc\"\n"
                              "echo \"files: $(ls -A \"$FULL\" | tr '\\n' ' ')\"\n"
                              "if [ -n \"$TARGET\" ] && [ -e \"$TARGET\" ]; then echo \"target: $(sha1sum < "
                              "\"$TARGET\" | cut -c1-40)\"; else echo \"target: none\"; fi\n")
            .arg(setup);
    }

    void check(const Case &c, const QString &out, const QString &err)
    {
        SCOPED_TRACE(out.toStdString() + err.toStdString());
        EXPECT_FALSE(out.contains(QStringLiteral("rc=0\n"))) << "reported success";
        EXPECT_TRUE(out.contains(QStringLiteral("rc=1\n")));
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << "the message does not name it";
        const QString name = QFileInfo(c.target).fileName();
        EXPECT_TRUE(out.contains(QStringLiteral("files: %1\n").arg(c.old.isEmpty() ? QString() : name + ' ')))
            << "a file beside the old one (or a temporary one) was left";
        const QByteArray oldHash = QCryptographicHash::hash(c.old, QCryptographicHash::Sha1).toHex();
        EXPECT_TRUE(out.contains(QStringLiteral("target: %1\n")
                                     .arg(c.old.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(oldHash))))
            << "the file under the name changed";
        // No number of the day was used up.
        EXPECT_EQ(TempDatabase::scalar(QStringLiteral("SELECT COUNT(*) FROM NUMBERW")), QStringLiteral("0"));
    }

    QString full, other;
};

QProcessEnvironment envFor(const QString &full, const Case &c)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FULL"), full);
    env.insert(QStringLiteral("TARGET"), c.target);
    // The old contents come from a file beside the folder (too long for the environment).
    QFile old(full + QStringLiteral(".old"));
    if (old.open(QIODevice::WriteOnly))
        old.write(c.old);
    old.close();
    env.insert(QStringLiteral("OLD"), old.fileName());
    return env;
}

QString readErr(const QString &full)
{
    QFile f(full + QStringLiteral(".err"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// A file system of its own, filled before the command runs.
TEST_F(FullDiskTest, AFullFileSystemLeavesTheNameAsItWas)
{
    const QString setup = QStringLiteral("mount -t tmpfs -o size=256k tmpfs \"$FULL\" 2>/dev/null || exit 77\n"
                                         "if [ -s \"$OLD\" ]; then cp \"$OLD\" \"$TARGET\"; fi\n"
                                         "dd if=/dev/zero of=\"$FULL/filler\" bs=1k 2>/dev/null\n");
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        QProcess p;
        p.setProcessEnvironment(envFor(full, c));
        p.start(QStringLiteral("unshare"),
                QStringList{QStringLiteral("-m"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script(setup),
                            QStringLiteral("sh"), QStringLiteral(ZVTOOL_PATH)}
                    + c.args);
        if (!p.waitForStarted())
            GTEST_SKIP() << "unshare is not available";
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        if (p.exitCode() == 77 || !out.contains(QStringLiteral("rc=")))
            GTEST_SKIP() << "no file system of its own can be mounted here: "
                         << QString::fromUtf8(p.readAllStandardError()).toStdString();
        check(c, out, readErr(full));
    }
}

// The writes fail midway: a file size limit (64 KB, room for the database's
// own shared-memory file) below the size of the file. The accounting
// export's line and the one-page waybill are shorter: they are left to the
// full file system above.
TEST_F(FullDiskTest, AWriteFailingMidwayLeavesTheNameAsItWas)
{
    const QString setup = QStringLiteral("if [ -s \"$OLD\" ]; then cp \"$OLD\" \"$TARGET\"; fi\n"
                                         "trap '' XFSZ\n"
                                         "ulimit -f 64\n");
    for (const Case &c : cases()) {
        if (c.small)
            continue;
        SCOPED_TRACE(c.name);
        QProcess p;
        p.setProcessEnvironment(envFor(full, c));
        p.start(QStringLiteral("/bin/bash"),
                QStringList{QStringLiteral("-c"), script(setup), QStringLiteral("sh"), QStringLiteral(ZVTOOL_PATH)}
                    + c.args);
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        check(c, out, readErr(full));
        for (const QString &f : QDir(full).entryList(QDir::Files | QDir::Hidden))
            if (f != QFileInfo(c.target).fileName())
                QFile::remove(full + QLatin1Char('/') + f);
        QFile::remove(c.target);
    }
}

// An unread export file is never replaced, whatever the counter says: the
// export takes the next free number of the folder.
TEST_F(FullDiskTest, AnExistingExportFileIsNeverReplaced)
{
    const QString day = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    QFile existing(full + QStringLiteral("/%1_1.xls").arg(day));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("an unread export of another weighing\r\n");
    existing.close();
    const zvtest::ToolRun r =
        zvtest::runTool(QStringLiteral(ZVTOOL_PATH), {"export-1c", "--event", "1", "--dir", full, "--db", db.path()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("%1_2.xls").arg(day))) << r.out.toStdString();
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("an unread export of another weighing\r\n"));
    EXPECT_EQ(TempDatabase::scalar(QStringLiteral("SELECT NUMBER_W FROM NUMBERW")), QStringLiteral("2"));
    // Files follow the process's umask, like every other file.
    EXPECT_EQ(QFileInfo(full + QStringLiteral("/%1_2.xls").arg(day)).permissions()
                  & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::ReadGroup | QFileDevice::ReadOther);
}
