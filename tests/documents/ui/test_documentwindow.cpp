// The cargo document window driven through the weighing page's buttons:
// which document opens with which presets, the refusal of a filled
// document, saving through the window, the waybill's preview without a
// printer and its PDF.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>

#include "documents/core/documentcore.h"
#include "documents/ui/cargodocumentform.h"
#include "journal/ui/pagefixture.h"
#include "widgets/filedialogs.h"

using zv::documents::TBVEditDocForm;
using zvtest::child;
using zvtest::kDay;
using zvtest::sql;
using zvtest::sqlValue;

namespace {

class DocumentWindow : public zvtest::PageDb {
protected:
    void SetUp() override
    {
        PageDb::SetUp();
        // Consignor 1 is the id the saved document is expected to carry after its name is typed in
        // lower case in the first test.
        sql(QStringLiteral("INSERT INTO GR_OTPR (ID_GR_OTPR, NAME_GR_OT) VALUES (1, 'АО Карьер')"));
        sql(QStringLiteral("INSERT INTO GR_POL (ID_GR_POL, NAME_GR_PL) VALUES (4, 'СтройБетон')"));
        // A loaded event and its empty partner: the loaded one carries the
        // net weight and owns the document of the pair.
        empty = zvtest::seedEvent(kDay, QStringLiteral("08:00:00"), 1, 1, QStringLiteral("7700"), 0, QString());
        // The gross weight 20020 minus the empty event's 7700 gives the net weight 12320 stored
        // with this event, and it is the value the window later presets.
        loaded = zvtest::seedEvent(kDay, QStringLiteral("08:30:00"), 1, 0, QStringLiteral("20020"), 0,
                                   QStringLiteral("12320"));
        // Only the loaded event gets a cargo, so only its document opens with the cargo name and
        // code that the tests expect.
        sql(QStringLiteral("UPDATE EVENJRN SET ID_CARGO = 1 WHERE ID_RECORD = %1").arg(loaded));
        // The document ids are read back from the seeded events rather than assumed, and
        // `CreateDocument` below makes each event's DOCUMENT row at that event's date and time.
        loadedDoc = sqlValue(QStringLiteral("SELECT ID_DOCUMEN FROM EVENJRN WHERE ID_RECORD = %1").arg(loaded)).toInt();
        emptyDoc = sqlValue(QStringLiteral("SELECT ID_DOCUMEN FROM EVENJRN WHERE ID_RECORD = %1").arg(empty)).toInt();
        auto &dm = zv::store::TBVDMod1::instance();
        zv::documents::CreateDocument(dm, emptyDoc, kDay, QStringLiteral("08:00:00"));
        zv::documents::CreateDocument(dm, loadedDoc, kDay, QStringLiteral("08:30:00"));
        // The page only emits `documentRequested`. This connection turns the page's button clicks
        // into `TBVEditDocForm::open`, with the page as parent, so the tests reach the window the
        // way the application does.
        openPage();
        QObject::connect(page.get(), &TWeighingPage::documentRequested, page.get(),
                         [this](const zv::documents::DocumentOpening &o) {
                             TBVEditDocForm::open(zv::store::TBVDMod1::instance(), o, page.get());
                         });
    }

    // Puts the grids on the rows: the documents grid on row `docRow`, the
    // journal on the event `eventId`.
    void choose(int docRow, int eventId)
    {
        // Documents grid row 0 holds the empty event's document and row 1 the loaded one's, as the
        // tests' choices show.
        auto *grid = child<QTableView>(page, "DBGrid3");
        grid->setCurrentIndex(grid->model()->index(docRow, 0));
        auto &j = zv::store::TBVDMod1::instance().BVQWrEvJrn;
        // An `ASSERT` here returns only from this helper, so a failed locate is reported but the
        // calling test goes on.
        ASSERT_TRUE(j.locate("ID_RECORD", eventId));
    }

    // Clicks the page's button and runs `act` inside the document window.
    void inWindow(const char *button, std::function<void(TBVEditDocForm &)> act)
    {
        bool shown = false;
        // Each shown window runs `act` and is then rejected, so the click below returns. The
        // `shown` flag catches a click that opened nothing.
        zvtest::EveryShown<TBVEditDocForm> every([&](TBVEditDocForm &w) {
            shown = true;
            act(w);
            w.reject();
        });
        QTest::mouseClick(child<QPushButton>(page, button), Qt::LeftButton);
        EXPECT_TRUE(shown) << button;
    }

    static QString text(TBVEditDocForm &w, const char *name) { return child<QLineEdit>(&w, name)->text(); }
    static QString combo(TBVEditDocForm &w, const char *name) { return child<QComboBox>(&w, name)->currentText(); }

    // Record and document ids, set in `SetUp` and zero before it.
    int empty = 0, loaded = 0, emptyDoc = 0, loadedDoc = 0;
    // Holds the PDF written by the preview test and is removed with the fixture.
    QTemporaryDir dir;
};

TEST_F(DocumentWindow, FillOpensTheChosenDocumentWithTheEventsPresets)
{
    choose(1, loaded);
    inWindow("BtWriteDoc", [&](TBVEditDocForm &w) {
        EXPECT_EQ(w.documentId(), loadedDoc);
        EXPECT_EQ(child<QLabel>(&w, "lbMode")->text(), "Заполнение документа для груза: Песок строительный");
        EXPECT_EQ(combo(w, "CBCargo"), "Песок строительный");
        EXPECT_EQ(text(w, "EditCodCargo"), "101");
        EXPECT_EQ(text(w, "EditWeight"), "12320");   // the net weight of the event
        EXPECT_EQ(text(w, "EditWeightBr"), "20020"); // its gross weight
        EXPECT_EQ(child<QDateEdit>(&w, "DEditDoc")->date(), kDay);
        // Saving through the window: a consignor typed in another letter case
        // is found; a quantity that is not a number is refused with its field.
        zvtest::typeInto(child<QComboBox>(&w, "CBGrOtpr"), QStringLiteral("ао карьер"));
        zvtest::typeText(child<QLineEdit>(&w, "EditNumNakl"), QStringLiteral("000123"));
        zvtest::typeText(child<QLineEdit>(&w, "EditKolvo"), QStringLiteral("пять"));
        // Messages are cleared before each click, so the checks count only what that click showed.
        zv::Messages::clear();
        QTest::mouseClick(child<QPushButton>(&w, "BtSave"), Qt::LeftButton);
        ASSERT_EQ(zv::Messages::shownTexts().size(), 1);
        EXPECT_TRUE(zv::Messages::shownTexts()[0].contains(QStringLiteral("Количество")));
        EXPECT_EQ(w.focusWidget(), child<QLineEdit>(&w, "EditKolvo"));
        // The refused save wrote nothing: the document still has no product name.
        EXPECT_EQ(
            sqlValue(QStringLiteral("SELECT NAME_PRODU FROM DOCUMENT WHERE ID_DOCUMEN = %1").arg(loadedDoc)).toString(),
            "");
        child<QLineEdit>(&w, "EditKolvo")->setText(QStringLiteral("5"));
        zv::Messages::clear();
        QTest::mouseClick(child<QPushButton>(&w, "BtSave"), Qt::LeftButton);
        EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join('\n').toStdString();
    });
    // The whole saved row is checked in one string. The lower-case consignor became id 1, the
    // weights came from the event, and the quantity is the corrected 5.
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT NAME_PRODU || '|' || WCARGO || '|' || DOC_FIELD1 || '|' || ID_GR_OTPR "
                                      "|| '|' || NUMBER_NAK || '|' || KOLVO FROM DOCUMENT WHERE ID_DOCUMEN = %1")
                           .arg(loadedDoc))
                  .toString(),
              "Песок строительный|12320|20020|1|000123|5");

    // A filled document is refused by "Заполнить документ" ...
    choose(1, loaded);
    zv::Messages::clear();
    bool opened = false;
    {
        zvtest::EveryShown<TBVEditDocForm> every([&](TBVEditDocForm &w) {
            opened = true;
            w.reject();
        });
        QTest::mouseClick(child<QPushButton>(page, "BtWriteDoc"), Qt::LeftButton);
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(zv::Messages::shownTexts(),
              QStringList{QStringLiteral("Этот документ уже заполнен, воспользуйтесь кнопкой \"Изменить\"")});
    // ... and "Изменить документ" shows what is stored.
    choose(1, empty);
    inWindow("BtUpDoc", [&](TBVEditDocForm &w) {
        EXPECT_EQ(w.documentId(), loadedDoc);
        EXPECT_EQ(child<QLabel>(&w, "lbMode")->text(), "Исправление документа для груза: Песок строительный");
        EXPECT_EQ(text(w, "EditWeightBr"), "20020");
        EXPECT_EQ(combo(w, "CBGrOtpr"), "АО Карьер");
        EXPECT_EQ(text(w, "EditKolvo"), "5");
        EXPECT_EQ(text(w, "EditCodCargo"), "101"); // every stored value is shown
    });
}

// Right after the empty weighing completes a pair the journal stands on the
// empty event: filling the pair's document still takes the loaded event (its
// gross weight, date and time), and saving keeps the document's time.
TEST_F(DocumentWindow, FillAfterAPairTakesTheLoadedEventWhereverTheJournalStands)
{
    // Each pass puts the journal on a different event of the pair and expects the same
    // loaded-event presets.
    for (const int journalOn : {empty, loaded}) {
        // Each pass unfills the document and restores its time, so the second pass is not refused
        // as already filled.
        sql(QStringLiteral("UPDATE DOCUMENT SET NAME_PRODU = NULL, TIME_DOC = '08:30:00' WHERE ID_DOCUMEN = %1")
                .arg(loadedDoc));
        // The grid is reloaded so it shows the reset document.
        ASSERT_TRUE(page->openDayDocuments());
        choose(1, journalOn);
        inWindow("BtWriteDoc", [&](TBVEditDocForm &w) {
            EXPECT_EQ(w.documentId(), loadedDoc);
            EXPECT_EQ(text(w, "EditWeightBr"), "20020") << journalOn;
            EXPECT_EQ(text(w, "EditWeight"), "12320") << journalOn;
            EXPECT_EQ(text(w, "MEditTime"), "08:30:00") << journalOn;
            EXPECT_EQ(child<QDateEdit>(&w, "DEditDoc")->date(), kDay);
            EXPECT_EQ(combo(w, "CBCargo"), "Песок строительный");
            zv::Messages::clear();
            QTest::mouseClick(child<QPushButton>(&w, "BtSave"), Qt::LeftButton);
            EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join('\n').toStdString();
        });
        // The stored time stays the loaded event's 08:30:00 even when the journal stood on the
        // 08:00:00 empty event.
        EXPECT_EQ(sqlValue(QStringLiteral("SELECT TIME_DOC || '|' || DOC_FIELD1 || '|' || WCARGO FROM DOCUMENT "
                                          "WHERE ID_DOCUMEN = %1")
                               .arg(loadedDoc))
                      .toString(),
                  "08:30:00|20020|12320")
            << journalOn;
    }
}

TEST_F(DocumentWindow, EmptyEventLeavesTheNetWeightToTheOperator)
{
    // Row 0 is the empty event's document, whose event has no net weight.
    choose(0, empty);
    inWindow("BtWriteDoc", [&](TBVEditDocForm &w) {
        EXPECT_EQ(w.documentId(), emptyDoc);
        EXPECT_EQ(text(w, "EditWeight"), "");
        EXPECT_EQ(text(w, "EditWeightBr"), "7700");
        // With a cargo typed in, the net weight is the field the save refuses.
        child<QComboBox>(&w, "CBCargo")->setEditText(QStringLiteral("Щебень"));
        zv::Messages::clear();
        QTest::mouseClick(child<QPushButton>(&w, "BtSave"), Qt::LeftButton);
        EXPECT_EQ(zv::Messages::shownTexts(),
                  QStringList{QStringLiteral("Поле \"Вес груза (нетто)\" должно быть заполнено")});
        EXPECT_EQ(w.focusWidget(), child<QLineEdit>(&w, "EditWeight"));
    });
}

TEST_F(DocumentWindow, SavingADeletedDocumentIsReported)
{
    choose(1, loaded);
    inWindow("BtWriteDoc", [&](TBVEditDocForm &w) {
        // The row is deleted while the window is open, so the save finds nothing to update.
        sql(QStringLiteral("DELETE FROM DOCUMENT WHERE ID_DOCUMEN = %1").arg(loadedDoc));
        zv::Messages::clear();
        QTest::mouseClick(child<QPushButton>(&w, "BtSave"), Qt::LeftButton);
        ASSERT_EQ(zv::Messages::shownTexts().size(), 1);
        EXPECT_TRUE(zv::Messages::shownTexts()[0].contains(QStringLiteral("не найден")));
    });
    // The failed save does not recreate the deleted row.
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM DOCUMENT WHERE ID_DOCUMEN = %1").arg(loadedDoc)).toInt(),
              0);
}

TEST_F(DocumentWindow, PreviewWithoutAPrinterAndThePdf)
{
    // The stored number 000777 is expected later in the proposed PDF file name.
    sql(QStringLiteral("UPDATE DOCUMENT SET NAME_PRODU = 'Песок', NUMBER_NAK = '000777', WCARGO = '12320' "
                       "WHERE ID_DOCUMEN = %1")
            .arg(loadedDoc));
    choose(1, loaded);
    // The path is given without an extension; the check at the end expects `.pdf` to be appended.
    const QString pdf = dir.filePath(QStringLiteral("waybill"));
    inWindow("BtUpDoc", [&](TBVEditDocForm &w) {
        bool previewed = false;
        // The next modal dialog is inspected and closed, so the click on `BtReport` returns.
        zvtest::onNextModal(
            [&](QWidget *modal) {
                auto *preview = qobject_cast<QPrintPreviewDialog *>(modal);
                previewed = preview != nullptr;
                EXPECT_EQ(modal->objectName(), "BVTvTrNaklPreview");
                modal->close();
            },
            &w);
        QTest::mouseClick(child<QPushButton>(&w, "BtReport"), Qt::LeftButton);
        EXPECT_TRUE(previewed);

        // This answers the save dialog opened by `BtPdf` with the temporary path.
        zv::FileDialogs::setNextFileName(pdf);
        QTest::mouseClick(child<QPushButton>(&w, "BtPdf"), Qt::LeftButton);
        // The dialog proposed the document's number and date, in the
        // documents folder; the next time, in the folder chosen now.
        static const QRegularExpression byNumberAndDate(QStringLiteral(R"(^ТТН_000777_\d\d\.\d\d\.\d{4}\.pdf$)"));
        const QFileInfo proposed(zv::FileDialogs::lastProposed());
        EXPECT_TRUE(byNumberAndDate.match(proposed.fileName()).hasMatch()) << proposed.fileName().toStdString();
        EXPECT_EQ(proposed.absolutePath(),
                  QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absoluteFilePath());
        // An empty name answers the dialog as cancelled. This second proposal is then expected to
        // sit in the folder chosen the first time, with the same file name.
        zv::FileDialogs::setNextFileName(QString()); // cancelled
        QTest::mouseClick(child<QPushButton>(&w, "BtPdf"), Qt::LeftButton);
        EXPECT_EQ(QFileInfo(zv::FileDialogs::lastProposed()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        EXPECT_EQ(QFileInfo(zv::FileDialogs::lastProposed()).fileName(), proposed.fileName());

        // "Печать" without a default printer says so instead of printing nowhere.
        if (QPrinterInfo::defaultPrinter().isNull()) {
            zv::Messages::clear();
            QTest::mouseClick(child<QPushButton>(&w, "cxButton1"), Qt::LeftButton);
            ASSERT_EQ(zv::Messages::shownTexts().size(), 1);
            EXPECT_TRUE(zv::Messages::shownTexts()[0].startsWith(QStringLiteral("Принтер по умолчанию не установлен")));
        }
    });
    // The file gets its extension and holds the stored document.
    QFile f(pdf + QStringLiteral(".pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
}

} // namespace
