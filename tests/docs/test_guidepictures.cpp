// The pictures of the operator's guide, made from the real windows on the
// operator's screen of 1366x768 with the demo's reference data: the weighing
// page, the journal browser with a filter, the waybill (its PDF page) and the
// crossing plot.
//
// ZV_UPDATE_PICTURES=1 writes them into docs/pictures. Otherwise they are
// rendered into a temporary folder and each committed picture must exist, be
// shown by the guide and have the size of the fresh one: a window whose
// layout changed fails here until its picture is made again. Pixels are not
// compared (fonts and the clock differ from one machine to the next).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/wiring/workstation.h"
#include "base/clock.h"
#include "base/messages.h"
#include "documents/core/waybill.h"
#include "journal/ui/crossingplotform.h"
#include "reports/ui/journalbrowser.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/simulator.h"
#include "store/core/catalogue.h"
#include "support/gui.h"
#include "support/journalseed.h"
#include "support/mainwindow.h"
#include "support/workstation.h"
#include "widgets/radiogroup.h"
#include "widgets/titlefitting.h"

namespace {

using zvtest::child;

const QString GuideFile = QStringLiteral(ZV_SOURCE_DIR "/docs/operator.md");
const QString PicturesDir = QStringLiteral(ZV_SOURCE_DIR "/docs/pictures");

// A picture as the guide keeps it: a palette of 256 colours, which the
// windows' flat colours survive and which keeps the files small.
bool savePicture(const QImage &image, const QString &file)
{
    const QImage small = image.convertToFormat(QImage::Format_RGB32)
                             .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    return small.save(file, "PNG", 0);
}

class GuidePictures : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        const QByteArray update = qgetenv("ZV_UPDATE_PICTURES");
        updating = update == "1";
        outDir = updating ? PicturesDir : scratch.path();
        QDir().mkpath(outDir);
        // The demo's morning: its reference data and two weighings of the
        // demo lorry, loaded and empty, paired.
        zv::Clock::setFixed(QDateTime(QDate(2026, 3, 17), QTime(10, 42, 0)));
        zv::store::addDemoData(db.path());
        const int lorry =
            zvtest::TempDatabase::value(QStringLiteral("SELECT ID_TRANSP FROM TRANSPORT WHERE STATENUMB = "
                                                       "'А123ВС71'"))
                .toInt();
        const int sand = zvtest::TempDatabase::value(QStringLiteral("SELECT ID_CARGO FROM CARGO WHERE NAMECARGO = "
                                                                    "'Песок строительный'"))
                             .toInt();
        ASSERT_GT(lorry, 0);
        ASSERT_GT(sand, 0);
        const QDate day(2026, 3, 17);
        const int loaded = zvtest::seedEvent(day, QStringLiteral("09:12:40"), lorry, 0, QStringLiteral("19620"), 0,
                                             QStringLiteral("12320"), sand);
        const int empty = zvtest::seedEvent(day, QStringLiteral("10:05:13"), lorry, 1, QStringLiteral("7300"), loaded);
        zvtest::TempDatabase::exec(
            QStringLiteral("UPDATE EVENJRN SET RESFIELD_2 = %1 WHERE ID_RECORD = %2").arg(empty).arg(loaded));
        const int other =
            zvtest::seedEvent(day, QStringLiteral("10:31:02"), lorry, 0, QStringLiteral("18940"), 0, QString(), sand);
        ASSERT_GT(other, 0);
    }

    // Writes one picture and keeps its name and size for the comparison.
    void keep(const QString &name, const QImage &image)
    {
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        ASSERT_TRUE(savePicture(image, QDir(outDir).filePath(name))) << name.toStdString();
        made.append({name, image.size()});
    }

    // The main window as the operator sees it after the login.
    TMainForm *startWorkstation() { return zvtest::startAdministratorsWorkstation(window, checks); }

    QTemporaryDir scratch;
    QString outDir;
    bool updating = false;
    struct Made {
        QString name;
        QSize size;
    };
    QList<Made> made;
};

// The weighing page in the middle of a static weighing: the state number
// typed, three axles chosen, the axle table open beside the day's journal.
void weighingPage(TMainForm *w)
{
    w->action(QStringLiteral("Weighter"))->trigger();
    QCoreApplication::processEvents();
    zvtest::typeInto(child<QComboBox>(w, "CBStateNum"), QStringLiteral("А123ВС71"));
    auto *axles = child<zv::RadioGroup>(w, "RGAxis");
    axles->item(0)->setFocus();
    QTest::keyClick(axles->item(0), Qt::Key_3);
    QCoreApplication::processEvents();
}

// The journal browser with a filter of two rows: the week's events of the
// lorry with a net weight over 10000.
void journalFilter(QWidget *form)
{
    const auto choose = [form](const char *box, const QString &text) {
        auto *b = child<QComboBox>(form, box);
        const int i = b->findText(text);
        ASSERT_GE(i, 0) << box << " lacks " << text.toStdString();
        b->setCurrentIndex(i);
    };
    const auto valueDialog = [form](const std::function<void(QWidget *)> &fill) {
        zvtest::onNextModal([fill](QWidget *dlg) {
            fill(dlg);
            child<QPushButton>(dlg, "BtInt")->click();
        });
        child<QToolButton>(form, "BtValue")->click();
    };
    child<QToolButton>(form, "NavInsert")->click();
    choose("LCBField1", QStringLiteral("Дата события"));
    choose("LCBField2", QStringLiteral("значение в интевале (от и до)"));
    valueDialog([](QWidget *dlg) {
        child<QDateEdit>(dlg, "DEdit1")->setDate(QDate(2026, 3, 10));
        child<QDateEdit>(dlg, "DEdit2")->setDate(QDate(2026, 3, 17));
    });
    choose("LCBField5", QStringLiteral("AND"));
    child<QToolButton>(form, "NavInsert")->click();
    choose("LCBField1", QStringLiteral("Вес нетто"));
    choose("LCBField2", QStringLiteral("больше"));
    valueDialog([](QWidget *dlg) { zvtest::typeText(child<QLineEdit>(dlg, "EditConst1"), QStringLiteral("10000")); });
    child<QPushButton>(form, "BtFilOn")->click();
    QCoreApplication::processEvents();
}

// The waybill of the demo pair as its PDF page, rendered at 100 dots an inch.
QImage waybillPage(const QString &folder)
{
    zv::documents::WaybillData d;
    d.numberNak = QStringLiteral("17");
    d.dateDoc = QStringLiteral("17.03.2026");
    d.consignor = QStringLiteral("АО \"Тульский карьер\"");
    d.consignorAddress = QStringLiteral("301720, Тульская обл., г. Кимовск, ул. Карьерная, 1");
    d.consignee = QStringLiteral("ООО \"СтройБетон\"");
    d.consigneeAddress = QStringLiteral("300041, г. Тула, ул. Заводская, 12");
    d.consigneeBank = QStringLiteral("Тульское отделение № 8604");
    d.consigneeBik = QStringLiteral("047003608");
    d.consigneeAccount = QStringLiteral("40702810266000012345");
    d.product = QStringLiteral("Песок строительный");
    d.productCode = QStringLiteral("00-000012");
    d.unit = QStringLiteral("т");
    d.quantity = QStringLiteral("12.32");
    d.price = QStringLiteral("650");
    d.sum = QStringLiteral("8008");
    d.netWeight = QStringLiteral("12320");
    d.grossWeight = QStringLiteral("19620");
    const QString pdf = QDir(folder).filePath(QStringLiteral("waybill.pdf"));
    QString error;
    EXPECT_TRUE(zv::documents::writeWaybillPdf(pdf, d, &error)) << error.toStdString();
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-singlefile"), pdf,
             QDir(folder).filePath(QStringLiteral("waybill"))});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QImage(QDir(folder).filePath(QStringLiteral("waybill.png")));
}

// The crossing of the demo's dynamic lorry (6000 + 8000 + 8000 kg at
// 4 km/h), processed as the workstation does.
zv::scale::ProcessingResult demoCrossing(double *threshold)
{
    zv::scale::VehicleCrossing v;
    v.speedKmh = 4;
    v.noiseKg = 10;
    const zv::scale::SimScenario s = zv::scale::vehicleScenario(v);
    QStringList lines;
    QList<qint64> times;
    qint64 at = 0;
    for (const zv::scale::SimReading &r : s.readings) {
        lines << QString::fromLatin1(zv::scale::makeTelegram(r.kg, r.stable, zv::scale::TelegramForm{}).trimmed());
        times << (at += s.intervalMs);
    }
    zv::scale::ProcessingSettings settings;
    settings.AxleCountToFind = 3;
    *threshold = zv::scale::thresholdOf(settings.LimitWeight, settings.DecimalPoint);
    return zv::scale::DataProcessing(lines, settings, times);
}

TEST_F(GuidePictures, TheGuideShowsTheWindowsAsTheyAre)
{
    TMainForm *w = startWorkstation();
    ASSERT_TRUE(w->isVisible());
    weighingPage(w);
    keep(QStringLiteral("weighing-page.png"), w->grab().toImage());
    zv::Messages::clear();

    {
        zv::reports::TBVEvenJrnForm browser(w);
        browser.show();
        QCoreApplication::processEvents();
        journalFilter(&browser);
        EXPECT_EQ(child<QLineEdit>(&browser, "EditCountRec")->text(), QStringLiteral("1"))
            << zv::Messages::shownTexts().join(QLatin1Char('\n')).toStdString();
        keep(QStringLiteral("journal-filter.png"), browser.grab().toImage());
        browser.close();
    }
    zv::Messages::clear();

    keep(QStringLiteral("waybill.png"), waybillPage(scratch.path()));

    double threshold = 0;
    const zv::scale::ProcessingResult crossing = demoCrossing(&threshold);
    ASSERT_EQ(crossing.axles.size(), 3u);
    {
        zv::journal::TCrossingPlotForm plot(crossing, threshold,
                                            QStringLiteral("Событие 3, ТС А123ВС71, 17.03.2026 10:31:02"), w);
        plot.show();
        QCoreApplication::processEvents();
        keep(QStringLiteral("crossing-plot.png"), plot.grab().toImage());
        plot.close();
    }

    if (updating)
        return;
    QFile guideFile(GuideFile);
    ASSERT_TRUE(guideFile.open(QIODevice::ReadOnly));
    const QString guide = QString::fromUtf8(guideFile.readAll());
    QStringList rendered;
    for (const Made &m : made) {
        rendered << m.name;
        const QString file = QDir(PicturesDir).filePath(m.name);
        const QImage committed(file);
        EXPECT_FALSE(committed.isNull()) << file.toStdString() << " is missing: run the test with ZV_UPDATE_PICTURES=1";
        const auto text = [](QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()).toStdString(); };
        EXPECT_EQ(text(committed.size()), text(m.size))
            << m.name.toStdString()
            << ": the window's layout changed; make the pictures again with ZV_UPDATE_PICTURES=1";
        EXPECT_TRUE(guide.contains(QStringLiteral("](pictures/") + m.name + QLatin1Char(')')))
            << "the guide shows no " << m.name.toStdString();
    }
    // Every picture the guide shows, and every picture in the folder, is one
    // made here: none is left over from a window that is gone.
    static const QRegularExpression link(QStringLiteral("!\\[[^\\]]*\\]\\(pictures/([^)]+)\\)"));
    for (auto it = link.globalMatch(guide); it.hasNext();) {
        const QString name = it.next().captured(1);
        EXPECT_TRUE(rendered.contains(name)) << "the guide shows " << name.toStdString() << ", which no test makes";
    }
    for (const QString &name : QDir(PicturesDir).entryList({QStringLiteral("*.png")}, QDir::Files))
        EXPECT_TRUE(rendered.contains(name)) << "docs/pictures/" << name.toStdString() << " is made by no test";
}

} // namespace
