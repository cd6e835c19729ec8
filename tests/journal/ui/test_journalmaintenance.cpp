// Journal maintenance from the weighing page: the re-weighing choice and its
// cancel, deletion under the real journal password dialog (right, wrong,
// and an engine error), the audit row, and snapshots loaded and shown.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "access/ui/journalpasswordform.h"
#include "journal/ui/reweighingchoiceform.h"
#include "journal/ui/snapshotform.h"
#include "journal/ui/weighingpagequestions.h"
#include "pagefixture.h"
#include "store/core/framesrepository.h"
#include "support/pictures.h"
#include "widgets/filedialogs.h"

using zv::journal::TBVPictureTsForm;
using zv::journal::TBVSelEvenForm;
using zvtest::child;
using zvtest::kDay;
using zvtest::sql;
using zvtest::sqlValue;

namespace {

// The journal password of the access subsystem, as the workstation asks it.
class AccessQuestions : public zv::journal::WeighingPageQuestions {
public:
    // The password question goes to the access subsystem's own dialog. Deleting therefore opens
    // the real BVPassJrnForm, which deleteWith drives through onNextModal, and the page only
    // receives its yes or no.
    bool journalPasswordGiven(QWidget *parent) override { return zv::access::journalPassword(parent); }
    QString thresholdText() const override { return QStringLiteral("100"); }
};

// Each test starts from two events of vehicle 1 on the test day and the page opened over them. The
// page's questions and its snapshot signal are wired as the workstation wires them.
class JournalMaintenancePage : public zvtest::PageDb {
protected:
    void SetUp() override
    {
        PageDb::SetUp();
        // The empty weighing at 08:00 (7700 kg). The history label shows it as "пустой", and row()
        // reads it as "1|1|": paired, with no net.
        empty = zvtest::seedEvent(kDay, QStringLiteral("08:00:00"), 1, 1, QStringLiteral("7700"), 1, QString());
        // The loaded weighing at 08:30. Its net is 20020 - 7700 = 12320, which row() reads back as
        // "1|1|12320".
        loaded = zvtest::seedEvent(kDay, QStringLiteral("08:30:00"), 1, 0, QStringLiteral("20020"), 1,
                                   QStringLiteral("12320"));
        // openPage creates the page, so the questions can be set only after it.
        openPage();
        // questions is a member of the fixture, so the object the page is given lives through the
        // whole test.
        page->setQuestions(&questions);
        // Stands in for the main window. A snapshot request opens the real snapshot form on the
        // data module's current event. The tests catch that form through onNextModal to read its
        // picture.
        QObject::connect(page.get(), &TWeighingPage::snapshotRequested, page.get(),
                         [this] { TBVPictureTsForm::showFor(zv::store::TBVDMod1::instance(), page.get()); });
    }

    static QString row(int id)
    {
        // One string per event: count, RESFIELD_2 and RESFIELD_1, joined with "|". COALESCE turns
        // the NULL of MAX over no rows into an empty text, so a deleted event reads "0||" rather
        // than failing.
        return sqlValue(QStringLiteral("SELECT COUNT(*) || '|' || COALESCE(MAX(RESFIELD_2), '') || '|' || "
                                       "COALESCE(MAX(RESFIELD_1), '') FROM EVENJRN WHERE ID_RECORD = %1")
                            .arg(id))
            .toString();
    }

    // Chooses the event in the journal query (the grid follows).
    void standOn(int id) { ASSERT_TRUE(zv::store::TBVDMod1::instance().BVQWrEvJrn.locate("ID_RECORD", id)); }

    // Presses "Удалить"; the journal password dialog gets `typed` (and, when
    // it is refused, "Отмена"), the confirmation gets `confirm`.
    void deleteWith(const QString &typed, zv::Button confirm)
    {
        // The confirmation's answer is queued before the click, because the whole deletion runs
        // inside the click. The confirmation is asked after the password dialog has closed.
        zv::Messages::queueAnswer(confirm);
        // The handler runs when the next modal window opens inside the click below. It may capture
        // `typed` by reference because the click does not return before the dialog ends.
        zvtest::onNextModal([&](QWidget *w) {
            // A failed ASSERT here only leaves the handler; the click still ends when the dialog
            // closes.
            ASSERT_EQ(w->objectName(), "BVPassJrnForm");
            zvtest::typeText(child<QLineEdit>(w, "Password"), typed);
            QTest::mouseClick(child<QPushButton>(w, "OKBtn"), Qt::LeftButton);
            // A wrong password leaves the dialog open with its message. Cancel then closes it, or
            // the click below would never return.
            if (w->isVisible())
                QTest::mouseClick(child<QPushButton>(w, "CancelBtn"), Qt::LeftButton);
        });
        // Blocks until the password dialog, and with the right password the confirmation and the
        // deletion, are over.
        QTest::mouseClick(child<QPushButton>(page, "BtDel"), Qt::LeftButton);
    }

    AccessQuestions questions;
    // Record ids returned by seedEvent, filled in SetUp.
    int empty = 0, loaded = 0;
};

TEST_F(JournalMaintenancePage, ReweighingChoiceAndCancel)
{
    // One press on the retry box, answered with one of the choice window's two buttons.
    struct Case {
        const char *what;
        bool repeat;
        // row(loaded) expected afterwards.
        const char *loadedRow;
    } cases[] = {
        {"cancel", false, "1|1|12320"},
        {"repeat", true, "1|-1|0"},
    };
    // The re-weighing choice is opened by checking this box.
    auto *retry = child<QCheckBox>(page, "ChBRetry");
    for (const Case &c : cases) {
        // Unchecked first, so the click below checks it and opens the choice in each case.
        retry->setChecked(false);
        standOn(empty); // the choice takes the latest event whatever the grid shows
        QString caption;
        // The choice window is caught as it opens: its caption is kept, then the case's button is
        // pressed.
        zvtest::onNextModal([&](QWidget *w) {
            caption = w->windowTitle();
            QTest::mouseClick(child<QPushButton>(w, c.repeat ? "BtRepit" : "BtCancel"), Qt::LeftButton);
        });
        QTest::mouseClick(retry, Qt::LeftButton);
        // The caption names the event after the fixed prefix. The second check makes sure
        // something follows the prefix.
        EXPECT_TRUE(caption.startsWith(QStringLiteral("Перевзвешивание события: "))) << c.what;
        EXPECT_GT(caption.size(), QStringLiteral("Перевзвешивание события: ").size()) << c.what;
        // The box stays checked whether the choice was cancelled or taken.
        EXPECT_TRUE(retry->isChecked()) << c.what;
        // The marked event is the 08:30 loaded one even though the query stood on the 08:00 one.
        EXPECT_EQ(page->MarkedRecordID, loaded) << c.what;
        // Cancel leaves the loaded event as seeded. "Repeat" rewrites it to RESFIELD_2 = -1 with
        // net 0.
        EXPECT_EQ(row(loaded), c.loadedRow) << c.what;
        // In both cases the empty partner keeps its row untouched.
        EXPECT_EQ(row(empty), "1|1|") << c.what;
    }
}

TEST_F(JournalMaintenancePage, DeletionUnderTheJournalPassword)
{
    // The vehicle's history beside the fields: the deleted weighing leaves it.
    zvtest::typeInto(child<QComboBox>(page, "CBStateNum"), QStringLiteral("А123ВС71"));
    // The label lists the vehicle's weighings, newest first. The loaded one shows "—", having no
    // cargo set.
    auto *history = child<QLabel>(page, "LbVehicleWeighings");
    EXPECT_EQ(history->text(), QStringLiteral("17.03.26 08:30  20020 кг  —\n17.03.26 08:00  7700 кг  пустой"));
    standOn(loaded);
    // A wrong password: the dialog says so, and deleteWith then cancels it.
    deleteWith(QStringLiteral("неверный"), zv::Button::Yes);
    EXPECT_TRUE(zv::Messages::shownTexts().contains(QStringLiteral("Неверный пароль, попробуйте еще раз.")));
    // Nothing was deleted, and the event is still paired with net 12320.
    EXPECT_EQ(row(loaded), "1|1|12320");
    // Cleared so the next step's checks see only their own messages.
    zv::Messages::clear();

    standOn(loaded);
    // The right password, but "No" at the confirmation.
    deleteWith(QStringLiteral("zvjrn"), zv::Button::No);
    EXPECT_EQ(row(loaded), "1|1|12320") << "No at the confirmation deletes nothing";
    zv::Messages::clear();

    standOn(loaded);
    // The right password and "Yes": the deletion goes through.
    deleteWith(QStringLiteral("zvjrn"), zv::Button::Yes);
    // The password dialog is a widget, not a message, so the confirmation is the only text
    // recorded.
    EXPECT_EQ(zv::Messages::shownTexts(), QStringList{QStringLiteral("Сейчас данные будут удалены. Продолжить ?")});
    // The loaded event's row is gone: the count is 0 and both MAX values are NULL.
    EXPECT_EQ(row(loaded), "0||");
    EXPECT_EQ(row(empty), "1|1|") << "the partner stays paired";
    // The audit row keeps the id, the gross weight 20020, the user 1 set in PageDb::SetUp and the
    // date of the fixed clock.
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT ID_RECORD || '|' || WCARGO || '|' || DEL_USER || '|' || DEL_DATE FROM "
                                      "JRNDELETED"))
                  .toString(),
              QStringLiteral("%1|20020|1|2026-03-17").arg(loaded));
    // The history label is refreshed after the deletion and loses the 08:30 line.
    EXPECT_EQ(history->text(), QStringLiteral("17.03.26 08:00  7700 кг  пустой"));
}

TEST_F(JournalMaintenancePage, EngineErrorOnDeletionIsShownAndNothingChanges)
{
    // A trigger makes the engine abort every delete from EVENJRN with the text 'заблокировано'.
    // The page's delete then fails inside the engine.
    sql(QStringLiteral("CREATE TRIGGER NO_DELETE BEFORE DELETE ON EVENJRN BEGIN SELECT RAISE(ABORT, 'заблокировано'); "
                       "END"));
    standOn(empty);
    deleteWith(QStringLiteral("zvjrn"), zv::Button::Yes);
    // The message is the page's fixed text followed by the engine's own text after the colon.
    EXPECT_TRUE(zv::Messages::shownTexts().contains(
        QStringLiteral("Ошибка при удалении из таб. \"Журнал событий\":заблокировано")))
        << zv::Messages::shownTexts().join('\n').toStdString();
    // The empty event is still there, still paired.
    EXPECT_EQ(row(empty), "1|1|");
    // No audit row remains for a deletion that failed.
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM JRNDELETED")).toInt(), 0);
}

TEST_F(JournalMaintenancePage, SnapshotLoadedShownAndABrokenFileRefused)
{
    QTemporaryDir dir;
    // A 40x30 picture saved as a JPEG; its size is checked against what the snapshot form shows
    // later.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString jpg = dir.filePath(QStringLiteral("car.jpg"));
    ASSERT_TRUE(picture.save(jpg));
    standOn(empty);
    // The next file dialog returns this path instead of asking.
    zv::FileDialogs::setNextFileName(jpg);
    // "BtKadr" loads the chosen file as the snapshot of the event the journal stands on.
    QTest::mouseClick(child<QPushButton>(page, "BtKadr"), Qt::LeftButton);
    EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join('\n').toStdString();
    // After storing the picture, the journal query is back on the same event.
    EXPECT_EQ(zv::store::TBVDMod1::instance().BVQWrEvJrn.fieldByName("ID_RECORD").asInt(), empty)
        << "the journal stands on the same event again";

    QImage shown;
    // The snapshot form is caught as it opens: its picture is copied, then the window is closed so
    // the click returns.
    zvtest::onNextModal([&](QWidget *w) {
        if (auto *form = qobject_cast<TBVPictureTsForm *>(w))
            shown = form->picture();
        w->close();
    });
    // Opens the snapshot of the current event, as the "..." of the "Кадр" cell does.
    page->DBGrid1EditButtonClick();
    EXPECT_EQ(shown.size(), picture.size());

    // The stored bytes are kept to show that the refused file below changes nothing.
    const QByteArray stored =
        sqlValue(QStringLiteral("SELECT PICTURECAR FROM EVENJRN WHERE ID_RECORD = %1").arg(empty)).toByteArray();
    QFile broken(dir.filePath(QStringLiteral("broken.bmp")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A file with a bitmap's first two letters but no image after them.
    broken.write("BM but nothing else");
    broken.close();
    zv::FileDialogs::setNextFileName(broken.fileName());
    QTest::mouseClick(child<QPushButton>(page, "BtKadr"), Qt::LeftButton);
    // The one message names the refused file.
    ASSERT_EQ(zv::Messages::shownTexts().size(), 1);
    EXPECT_TRUE(zv::Messages::shownTexts()[0].contains(QStringLiteral("broken.bmp")));
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT PICTURECAR FROM EVENJRN WHERE ID_RECORD = %1").arg(empty)).toByteArray(),
              stored);

    // A cancelled file dialog stores nothing either.
    zv::FileDialogs::setNextFileName(QString());
    // An empty name, as a cancelled dialog returns.
    QTest::mouseClick(child<QPushButton>(page, "BtKadr"), Qt::LeftButton);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT PICTURECAR FROM EVENJRN WHERE ID_RECORD = %1").arg(empty)).toByteArray(),
              stored);
}

} // namespace

namespace {

// The snapshot window shows the camera frames kept beside the event's
// snapshot (the frame that is the snapshot itself only once).
TEST_F(JournalMaintenancePage, CameraFramesBesideTheSnapshot)
{
    // Three camera frames of growing width: camera 1 48x36, camera 2 64x36, camera 3 80x36.
    QList<zv::store::CameraFrameRow> frames;
    QImage first;
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::green)}) {
        zv::store::CameraFrameRow f;
        f.camera = int(frames.size()) + 1;
        f.at = QDateTime(kDay, QTime(8, 30));
        f.jpeg = zvtest::jpegOf(colour, 48 + 16 * int(frames.size()), 36);
        frames << f;
        // The first frame decoded, to be stored as the event's snapshot itself.
        if (first.isNull())
            first = QImage::fromData(f.jpeg, "JPEG");
    }
    // Camera 3 is turned into a failed capture: no JPEG, only its problem text.
    frames[2].jpeg.clear();
    frames[2].problem = QStringLiteral("камера не ответила за 3000 мс");
    QByteArray bitmap;
    QBuffer out(&bitmap);
    out.open(QIODevice::WriteOnly);
    // The snapshot is stored as a BMP of the first frame, the same picture as camera 1's JPEG.
    ASSERT_TRUE(first.save(&out, "BMP"));
    // Frames and snapshot are stored for the loaded event.
    zv::store::FramesRepository::store(zv::store::Database::connection(), loaded, frames, bitmap);

    standOn(loaded);
    QImage shown;
    QList<QImage> beside;
    zvtest::onNextModal([&](QWidget *w) {
        if (auto *form = qobject_cast<TBVPictureTsForm *>(w)) {
            shown = form->picture();
            beside = form->beside();
            EXPECT_NE(form->findChild<QLabel *>(QStringLiteral("ImageCamera1")), nullptr);
        }
        w->close();
    });
    page->DBGrid1EditButtonClick();
    // The main picture is camera 1's frame, the snapshot.
    EXPECT_EQ(shown.size(), QSize(48, 36));
    // Camera 1 is not shown again beside the snapshot, and camera 3 has no picture, so only camera
    // 2 remains.
    ASSERT_EQ(beside.size(), 1);
    EXPECT_EQ(beside[0].size(), QSize(64, 36));
}

} // namespace
