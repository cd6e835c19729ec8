// Maintenance of the day's journal: the withdrawal for re-weighing, the
// deletion with its audit row (and an engine error that must leave both
// tables as they were), and snapshots of every accepted format, a broken
// file and a picture too large.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "journal/core/capturearchive.h"
#include "journal/core/journalmaintenance.h"
#include "journaltestdb.h"
#include "support/fixtures.h"
#include "support/globalstate.h"

using zv::journal::JournalMaintenance;
using zvtest::JournalDatabase;

namespace {

// The fixed date appears in every seeded event and in the expected audit row, where DATE_EVEN and
// DEL_DATE both read 2026-03-02.
const QDate Day(2026, 3, 2);

class Maintenance : public zvtest::CleanStateTest {
protected:
    void SetUp() override
    {
        // The clock is frozen so a deletion's stamp is known in advance: the audit row expects
        // DEL_TIME 11:15:00 on this day.
        zv::Clock::setFixed(QDateTime(Day, QTime(11, 15, 0)));
        // Two events are seeded on the same day, the empty one at 08:00 and the loaded one at
        // 08:30; each call returns the new row's ID_RECORD.
        empty = zvtest::seedEvent(Day, "08:00:00", 1, 1, "7700", 1, QString());
        loaded = zvtest::seedEvent(Day, "08:30:00", 1, 0, "20020", 1, "12320");
        // The journal query is closed before its parameter changes and reopened after, so it holds
        // exactly this day's rows; selectLatestEvent and locate read from it.
        auto &q = dm.BVQWrEvJrn;
        q.close();
        q.setParam("IN_DATE", Day);
        q.open();
    }

    // Members are built in declaration order, so dm is bound before jm receives it in its braces;
    // moving jm above dm would hand it an unbound reference.
    zv::store::TBVDMod1 &dm = zv::store::TBVDMod1::instance();
    JournalDatabase db;
    JournalMaintenance jm{dm};
    // Both ids stay zero until SetUp seeds the events.
    int empty = 0, loaded = 0;
};

TEST_F(Maintenance, WithdrawalForReweighing)
{
    // The 08:30 event is newer than the 08:00 one, so it is the one picked, and the selection
    // query is left positioned on it.
    EXPECT_EQ(jm.selectLatestEvent(), loaded);
    EXPECT_EQ(dm.BVQSelEven.fieldByName("ID_RECORD").asInt(), loaded);
    EXPECT_TRUE(jm.withdraw(loaded));
    // Only the loaded event can be withdrawn; an id with no row, such as 999, is refused as well.
    EXPECT_FALSE(jm.withdraw(empty)) << "an empty event is not withdrawn";
    EXPECT_FALSE(jm.withdraw(999));
    const auto rows = JournalDatabase::journal();
    // The withdrawn event is marked with link -1 and net "0", while its empty partner keeps link 1
    // and an empty net.
    EXPECT_EQ(rows[1].link, -1);
    EXPECT_EQ(rows[1].net, "0");
    EXPECT_EQ(rows[0].link, 1);
    EXPECT_EQ(rows[0].net, "");
}

TEST_F(Maintenance, NoEventOnTheDay)
{
    auto &q = dm.BVQWrEvJrn;
    q.close();
    // The following day has no events, so there is nothing to select and 0 comes back.
    q.setParam("IN_DATE", Day.addDays(1));
    q.open();
    EXPECT_EQ(jm.selectLatestEvent(), 0);
    EXPECT_TRUE(dm.BVQSelEven.isEmpty());
}

TEST_F(Maintenance, DeletionKeepsTheRowInTheAuditAndThePartner)
{
    // A comment is set first so the audit row can show that COMMENT is copied along with the
    // weights.
    JournalDatabase::exec("UPDATE EVENJRN SET COMMENT = 'первый' WHERE ID_RECORD = " + QString::number(loaded));
    ASSERT_TRUE(jm.deleteEvent(loaded, 2, "Петров П.П."));
    const auto rows = JournalDatabase::journal();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, empty);
    EXPECT_EQ(rows[0].link, 1) << "the partner keeps its pairing";
    // Joining the columns with '|' compares every copied field in one value: the event's own data,
    // then the frozen 11:15:00 stamp, the user id 2 and the name passed in.
    EXPECT_EQ(
        JournalDatabase::scalar("SELECT ID_RECORD || '|' || WCARGO || '|' || RESFIELD_1 || '|' || COMMENT || '|' || "
                                "DATE_EVEN || '|' || DEL_DATE || '|' || DEL_TIME || '|' || DEL_USER || '|' || "
                                "DEL_USERN FROM JRNDELETED"),
        QStringLiteral("%1|20020|12320|первый|2026-03-02|2026-03-02|11:15:00|2|Петров П.П.").arg(loaded));
    // The journal query was re-read without the event.
    EXPECT_FALSE(dm.BVQWrEvJrn.locate("ID_RECORD", loaded));
    // A second deletion of the same id fails and adds no second audit row, so the count stays 1.
    EXPECT_FALSE(jm.deleteEvent(loaded, 2, "Петров П.П."));
    EXPECT_EQ(JournalDatabase::scalar("SELECT COUNT(*) FROM JRNDELETED"), "1");
}

TEST_F(Maintenance, DeletionOnAnOlderDatabaseCreatesTheAuditTable)
{
    // Dropping the audit table mimics a database made before it existed; deleteEvent has to create
    // the table before writing to it.
    JournalDatabase::exec("DROP TABLE JRNDELETED");
    ASSERT_TRUE(jm.deleteEvent(empty, 1, "admin"));
    EXPECT_EQ(JournalDatabase::scalar("SELECT ID_RECORD FROM JRNDELETED"), QString::number(empty));
}

TEST_F(Maintenance, EngineErrorOnDeletionLeavesJournalAndAuditAsTheyWere)
{
    // A trigger that refuses deletes makes the engine fail mid-operation; the DbError must carry
    // the trigger's text, and neither table may change: the journal keeps 2 rows and the audit
    // table 0.
    JournalDatabase::refuse("NO_DELETE", "BEFORE DELETE ON EVENJRN", "удаление запрещено");
    try {
        jm.deleteEvent(loaded, 1, "admin");
        // Reached only if deleteEvent returned instead of throwing.
        ADD_FAILURE() << "the engine's refusal must reach the caller";
    } catch (const zv::store::DbError &e) {
        EXPECT_TRUE(e.message().contains("удаление запрещено")) << e.message().toStdString();
    }
    EXPECT_EQ(JournalDatabase::journal().size(), 2u);
    EXPECT_EQ(JournalDatabase::scalar("SELECT COUNT(*) FROM JRNDELETED"), "0");
}

TEST_F(Maintenance, SnapshotsOfEveryAcceptedFormatAndRefusals)
{
    QTemporaryDir dir;
    // The picture is uniform red apart from a blue run on row 10, so the pixel at (50, 30) lies
    // away from the run and should stay red; the tolerance of 8 absorbs JPEG loss.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    for (int x = 0; x < 32; ++x)
        picture.setPixelColor(x, 10, Qt::blue);
    // Each format overwrites the previous snapshot of the same event, so the last one stored is
    // the PNG.
    for (const char *format : {"bmp", "jpg", "png"}) {
        const QString file = dir.filePath(QStringLiteral("car.") + QLatin1String(format));
        ASSERT_TRUE(picture.save(file)) << format;
        const auto r = jm.storeSnapshot(loaded, file);
        ASSERT_TRUE(r.stored) << format << ": " << r.message.toStdString();
        bool found = false;
        const QImage back = jm.snapshot(loaded, &found);
        ASSERT_TRUE(found);
        EXPECT_EQ(back.size(), picture.size()) << format;
        // Stored as a bitmap, whatever the file was.
        EXPECT_TRUE(
            JournalDatabase::value(QStringLiteral("SELECT PICTURECAR FROM EVENJRN WHERE ID_RECORD = %1").arg(loaded))
                .toByteArray()
                .startsWith("BM"))
            << format;
        const QColor c = back.pixelColor(50, 30);
        EXPECT_NEAR(c.red(), 200, 8) << format;
        EXPECT_NEAR(c.blue(), 30, 8) << format;
    }
    // The bytes of the last successful store are kept to prove that refused files change nothing.
    const QByteArray stored =
        JournalDatabase::value(QStringLiteral("SELECT PICTURECAR FROM EVENJRN WHERE ID_RECORD = %1").arg(loaded))
            .toByteArray();

    QFile broken(dir.filePath(QStringLiteral("broken.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();
    // Pictures cut short: a decoder would fill the missing part with grey.
    QImage photo(640, 480, QImage::Format_RGB32);
    // The colour depends on every pixel's position, so each cut removes real picture data rather
    // than repeated filler.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 7 + y) & 255, (x * y) & 255, (y * 3) & 255));
    // The photo is encoded in memory and only the leading fraction of its bytes is written; 0.6 of
    // a JPEG keeps its first 60%, and 0.995 drops only the last half percent.
    auto cut = [&](const char *name, const char *format, double part) {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        EXPECT_TRUE(photo.save(&b, format));
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.left(qsizetype(bytes.size() * part)));
        return f.fileName();
    };
    // Each bad file is paired with a phrase its message must contain; none.bmp is never created,
    // so it tests the missing-file case.
    struct Case {
        QString file;
        const char *says;
    } cases[] = {
        {broken.fileName(), "не является рисунком"}, {dir.filePath(QStringLiteral("none.bmp")), "не найден"},
        {cut("cut.jpg", "JPEG", 0.6), "обрезан"},    {cut("cut-near-end.jpg", "JPEG", 0.995), "обрезан"},
        {cut("cut.png", "PNG", 0.9), "обрезан"},     {cut("cut.bmp", "BMP", 0.7), "обрезан"},
    };
    for (const Case &c : cases) {
        const auto r = jm.storeSnapshot(loaded, c.file);
        EXPECT_FALSE(r.stored) << c.file.toStdString();
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.says)))
            << c.file.toStdString() << ": " << r.message.toStdString();
    }
    EXPECT_EQ(JournalDatabase::value(QStringLiteral("SELECT PICTURECAR FROM EVENJRN WHERE ID_RECORD = %1").arg(loaded))
                  .toByteArray(),
              stored)
        << "a refused file leaves the row as it was";

    // Larger photos are scaled down to the limit, their proportions kept.
    const struct {
        const char *name;
        QSize size;
    } large[] = {{"huge.png", {2600, 2100}}, {"camera.jpg", {4000, 3000}}};
    for (const auto &l : large) {
        QImage big(l.size, QImage::Format_RGB32);
        big.fill(QColor(30, 160, 30));
        const QString file = dir.filePath(QString::fromLatin1(l.name));
        ASSERT_TRUE(big.save(file));
        const auto r = jm.storeSnapshot(loaded, file);
        ASSERT_TRUE(r.stored) << l.name << ": " << r.message.toStdString();
        const QImage back = jm.snapshot(loaded);
        EXPECT_LE(qint64(back.width()) * back.height(), JournalMaintenance::MaxSnapshotPixels) << l.name;
        EXPECT_GE(qint64(back.width()) * back.height(), JournalMaintenance::MaxSnapshotPixels * 99 / 100) << l.name;
        EXPECT_NEAR(double(back.width()) / back.height(), double(l.size.width()) / l.size.height(), 0.01) << l.name;
        // Checking the centre's green shows the picture's content survives the scaling, not just
        // its size.
        EXPECT_NEAR(back.pixelColor(back.width() / 2, back.height() / 2).green(), 160, 8) << l.name;
    }
    // The empty event has no snapshot, so a null image comes back.
    EXPECT_TRUE(jm.snapshot(empty).isNull());
    // found starts true so the test can see the call set it to false for an unknown id.
    bool found = true;
    jm.snapshot(999, &found);
    EXPECT_FALSE(found);
}

} // namespace

namespace {

// The newest event deleted and a new one recorded: the new event takes a
// number of its own, so it shows neither the deleted event's crossing nor
// its history; the deleted event's crossing stays in the archive under the
// old number, marked as of a deleted event.
TEST_F(Maintenance, NewEventAfterDeletingTheNewestOwnsOnlyItsOwnCrossing)
{
    // Writes a capture for the given event with a fixed time and the outcome "recorded"; only the
    // event id and lines vary.
    auto archive = [](int eventId, const QStringList &lines) {
        zv::journal::ArchivedCapture c;
        c.eventId = eventId;
        c.date = Day;
        c.time = QStringLiteral("08:30:00");
        c.outcome = QStringLiteral("recorded");
        c.lines = lines;
        zv::journal::writeCapture(zv::store::Database::connection(), c);
    };
    archive(loaded, {QStringLiteral("0012000"), QStringLiteral("0012010")});
    ASSERT_TRUE(jm.deleteEvent(loaded, 1, QStringLiteral("Администратор")));

    // The new event's id is above the deleted one, so no capture archived under the old id can
    // attach to it.
    const int next = zvtest::seedEvent(Day, "09:00:00", 2, 0, "15000");
    EXPECT_GT(next, loaded);
    QString error;
    EXPECT_FALSE(zv::journal::readCaptureOfEvent(zv::store::Database::connection(), next, &error).has_value())
        << "the new event shows an old crossing";
    archive(next, {QStringLiteral("0015000")});
    const auto own = zv::journal::readCaptureOfEvent(zv::store::Database::connection(), next, &error);
    ASSERT_TRUE(own.has_value()) << error.toStdString();
    EXPECT_EQ(own->lines, QStringList{QStringLiteral("0015000")});

    const auto old = zv::journal::readCaptureOfEvent(zv::store::Database::connection(), loaded, &error);
    ASSERT_TRUE(old.has_value()) << error.toStdString();
    // Deleting the event relabels its capture with the deleted-event outcome but keeps both of its
    // lines, and the two captures stay separate records.
    EXPECT_EQ(old->outcome, zv::journal::DeletedEventOutcome);
    EXPECT_EQ(old->lines.size(), 2);
    EXPECT_NE(old->id, own->id);
    // Both are listed, and the old one is not counted as an unrecorded crossing.
    const auto all = zv::journal::listCaptures(zv::store::Database::connection(), Day, Day, false);
    EXPECT_EQ(all.size(), 2);
    EXPECT_TRUE(zv::journal::listCaptures(zv::store::Database::connection(), Day, Day, true).isEmpty());
}

} // namespace
