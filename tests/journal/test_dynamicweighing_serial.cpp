// A vehicle crossing the platform without stopping, weighed in the dynamic
// mode in the workstation's main window from indicator readings on a
// pseudo-terminal: the automatic start, the live axle count, the operator's
// press that records the total, the axle rows; and the same weights from the
// processing core and from zvtool replay for the same crossing.
#include "support/gui.h"
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

#include "app/core/paths.h"
#include "app/ui/hooks.h"
#include "app/ui/mainform.h"
#include "app/ui/settingspage.h"
#include "app/widgets/filedialogs.h"
#include "app/widgets/radiogroup.h"
#include "app/wiring/workstation.h"
#include "journal/core/measurementstate.h"
#include "journal/ui/crossingplotform.h"
#include "pagefixture.h"
#include "reports/pdftext.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/pseudoterminal.h"
#include "scale/core/simulator.h"
#include "scale/core/weighttelegram.h"

using zv::app::TMainForm;
using zv::journal::TWeighingPage;
using namespace zvtest;
using namespace zv::scale;

namespace {

VehicleCrossing lorry()
{
    VehicleCrossing v;
    v.axlesKg = {6000, 8000, 8000};
    v.spacingMm = {3200, 1300};
    v.speedKmh = 4;
    v.noiseKg = 10;
    v.seed = 7;
    return v;
}

// The lines the indicator sends for a crossing (without their line ends).
QStringList crossingTelegrams(const VehicleCrossing &v)
{
    QStringList lines;
    for (const SimReading &r : vehicleScenario(v).readings) {
        QByteArray t = makeTelegram(r.kg, r.stable, TelegramForm {});
        while (t.endsWith('\n') || t.endsWith('\r'))
            t.chop(1);
        lines << QString::fromLatin1(t);
    }
    return lines;
}

class DynamicWeighingOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::resetGlobalState();
        zv::Paths::setProgramDir(db.root());
        zv::hooks() = zv::Hooks {};
        addReferenceRows();
        zv::Clock::setFixed(QDateTime(kDay, QTime(10, 0, 0)));

        QString error;
        ASSERT_TRUE(pty.open(&error)) << error.toStdString();
        window = std::make_unique<TMainForm>();
        zv::wireWorkstation(*window);
        zv::hooks() = zv::Hooks {}; // no login window: the test is the operator
        window->show();
        QCoreApplication::processEvents();
        window->setFixedSize(1600, 1000);
        QCoreApplication::processEvents();
        auto &s = zv::settings();
        s.indicatorPort.port = pty.slavePath();
        s.indicatorPort.baudRateIndex = 12;
        s.modeIndex = 1;
        s.DecimalPoint = 0;
        s.LimitWeight = 100;
        s.LimitLoad = 10000;
        s.PlatformScalesWidth = 600;
        s.NumberPointIntegral = -1;
        s.KoffFactor = 1.0;
        s.IntervalActualTare = 60;

        // Automatic weighing switched on by the operator on the settings page.
        switchAutomatic(true);
        ASSERT_TRUE(s.AutoMode);

        window->action(QStringLiteral("Weighter"))->trigger();
        p = window->weighingPage();
        p->applyWeighingMode(1);
        Messages::clear();
        QTest::mouseClick(zvtest::child<QCheckBox>(p, "ChBOnInd"), Qt::LeftButton, {},
            QPoint(5, zvtest::child<QCheckBox>(p, "ChBOnInd")->height() / 2));
        ASSERT_TRUE(window->session()->isOpen()) << Messages::shownTexts().join('\n').toStdString();
    }

    // The operator switches "Автоматический режим взвешивания ТС" (a switch
    // already in that state is switched off and on again).
    void switchAutomatic(bool on)
    {
        auto *automatic = zvtest::child<QCheckBox>(window->settingsPage(), "ChBAutomatic");
        if (automatic->isChecked() == on)
            automatic->setChecked(!on);
        automatic->setChecked(on);
    }

    void TearDown() override
    {
        if (window) {
            window->SkipSettingsSave = true;
            window->N6Click();
            window.reset();
        }
        pty.close();
        zv::hooks() = zv::Hooks {};
        zvtest::resetGlobalState();
    }

    // Sends the lines in blocks of `perBlock` readings and waits until the
    // workstation has read each block; returns what "Взвешенно осей" showed
    // after each block.
    QStringList send(const QStringList &lines, int perBlock)
    {
        QStringList counts;
        auto *wg = zvtest::child<QLineEdit>(p, "EditWg");
        for (int i = 0; i < lines.size(); i += perBlock) {
            QByteArray block;
            for (int j = i; j < qMin(int(lines.size()), i + perBlock); ++j)
                block += lines[j].toLatin1() + "\r\n";
            pty.write(block);
            const QString last = lines[qMin(int(lines.size()), i + perBlock) - 1];
            EXPECT_TRUE(waitFor([&] {
                QCoreApplication::processEvents();
                return window->session()->rxBlock().endsWith(last.toLatin1() + "\r\n");
            })) << "block at line "
                << i << " never arrived";
            if (wg->isVisible() && (counts.isEmpty() || counts.last() != wg->text()))
                counts << wg->text();
        }
        return counts;
    }

    QStringList memdRows()
    {
        QStringList rows;
        QSqlQuery q(zv::store::Database::connection());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT F1, F2 FROM MEMD")));
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('/') + q.value(1).toString();
        return rows;
    }

    using Messages = zv::Messages;
    TempDatabase db {QStringLiteral("db")};
    PseudoTerminal pty;
    std::unique_ptr<TMainForm> window;
    TWeighingPage *p = nullptr;
};

TEST_F(DynamicWeighingOnPty, AutomaticModeCountsAxlesLiveAndThePressRecordsTheTotal)
{
    const VehicleCrossing v = lorry();
    const QStringList lines = crossingTelegrams(v);
    auto *button = zvtest::child<QPushButton>(p, "BtSaveW");
    EXPECT_EQ(button->text(), zv::journal::CaptionStartMeasurement);
    EXPECT_FALSE(zvtest::child<QWidget>(p, "RGAxis")->isEnabled());

    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
    typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Иванов Иван Иванович"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Песок строительный"));

    const QStringList counts = send(lines, 10);
    EXPECT_EQ(counts, (QStringList {"0", "1", "2", "3"}));
    EXPECT_EQ(button->text(), zv::journal::CaptionEndAutomaticMeasurement);
    EXPECT_TRUE(zvtest::child<QLabel>(window.get(), "lbMessage")->isVisible());
    EXPECT_TRUE(zvtest::child<QLabel>(window.get(), "LbAuto")->isVisible());
    // One row per counted axle while the vehicle was crossing.
    const QStringList liveRows = memdRows();
    ASSERT_EQ(liveRows.size(), 3);
    EXPECT_TRUE(liveRows[0].startsWith("1/"));
    EXPECT_TRUE(liveRows[2].startsWith("3/"));

    // The capture begins with the reading after the one that started it.
    int start = 0;
    while (start < lines.size() && readingOfLine(lines[start], 0) < 100)
        ++start;
    const QStringList captured = lines.mid(start + 1);
    EXPECT_EQ(window->session()->captureLines(), captured);

    Messages::clear();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(Messages::shownTexts().isEmpty()) << Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(button->text(), zv::journal::CaptionStartMeasurement);
    EXPECT_FALSE(zvtest::child<QLabel>(window.get(), "lbMessage")->isVisible());
    EXPECT_FALSE(zvtest::child<QLineEdit>(p, "EditWg")->isVisible());
    EXPECT_TRUE(window->session()->captureLines().isEmpty());
    EXPECT_TRUE(window->session()->autoStartArmed());

    // The core on the crossing's own lines gives the recorded total.
    ProcessingSettings ps;
    ps.AxleCountToFind = 3;
    ps.AutoMode = true;
    const ProcessingResult core = DataProcessing(captured, ps);
    ASSERT_EQ(core.outcome, ProcessingOutcome::Recorded);
    ASSERT_NE(p->lastProcessing(), nullptr);
    ASSERT_EQ(p->lastProcessing()->axles.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(p->lastProcessing()->axles[k].weight, core.axles[k].weight) << "axle " << k + 1;
        EXPECT_NEAR(core.axles[k].weight, v.axlesKg[k], v.axlesKg[k] * 0.025) << "axle " << k + 1;
    }
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT ID_TRANSP FROM EVENJRN")).toInt(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT WCARGO FROM EVENJRN")).toDouble(), core.total);
    // The rows of the live count stay; the processed weights are not added.
    EXPECT_EQ(memdRows(), liveRows);
    // The fields are emptied for the next vehicle.
    EXPECT_TRUE(zvtest::child<QComboBox>(p, "CBStateNum")->currentText().isEmpty());

#ifdef ZVTOOL_PATH
    // zvtool replay of the same stream of readings gives the same weights.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crossing.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    f.close();
    QProcess tool;
    tool.start(QStringLiteral(ZVTOOL_PATH), {QStringLiteral("replay"), path, QStringLiteral("--auto")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QJsonObject o = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    EXPECT_EQ(o.value("live_axles").toInt(), 3);
    const QJsonArray axles = o.value("axles").toArray();
    ASSERT_EQ(axles.size(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(axles[k].toObject().value("weight").toDouble(), core.axles[size_t(k)].weight) << "axle " << k + 1;
    EXPECT_EQ(o.value("total").toDouble(), core.total);

    // The capture is archived with the event, and replaying the stored
    // capture gives the stored weights.
    const int eventId = sqlValue(QStringLiteral("SELECT ID_RECORD FROM EVENJRN")).toInt();
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM DYNCAPT WHERE ID_RECORD = %1").arg(eventId)).toInt(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT OUTCOME FROM DYNCAPT")).toString(), QStringLiteral("recorded"));
    QProcess stored;
    stored.start(QStringLiteral(ZVTOOL_PATH),
        {QStringLiteral("replay"), QStringLiteral("--event"), QString::number(eventId), QStringLiteral("--db"),
            db.path()});
    ASSERT_TRUE(stored.waitForFinished(30000));
    ASSERT_EQ(stored.exitCode(), 0) << stored.readAllStandardError().toStdString();
    const QJsonObject so = QJsonDocument::fromJson(stored.readAllStandardOutput()).object();
    EXPECT_EQ(so.value("lines").toInt(), captured.size());
    EXPECT_EQ(so.value("total").toDouble(), core.total);
    const QJsonArray storedAxles = so.value("axles").toArray();
    ASSERT_EQ(storedAxles.size(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(storedAxles[k].toObject().value("weight").toDouble(), core.axles[size_t(k)].weight);
#endif

    // "График проезда" of the journal's context menu opens on that event,
    // processed again from the archive; "Сохранить в PDF" writes the drawing.
    auto *grid = zvtest::child<QTableView>(p, "DBGrid1");
    QAction *plot = grid->findChild<QAction *>(QStringLiteral("ActPlot"));
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->text(), QStringLiteral("График проезда"));
    plot->trigger();
    auto *form = p->findChild<zv::journal::TCrossingPlotForm *>(QStringLiteral("CrossingPlotForm"));
    ASSERT_NE(form, nullptr) << Messages::shownTexts().join('\n').toStdString();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(form->result().axles.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(form->result().axles[k].weight, core.axles[k].weight);
    QTemporaryDir pdfDir;
    const QString pdf = pdfDir.filePath(QStringLiteral("crossing.pdf"));
    zv::FileDialogs::setNextFileName(pdf);
    QTest::mouseClick(zvtest::child<QPushButton>(form, "BtSavePdf"), Qt::LeftButton);
    const QList<QStringList> pages = pdfWordsPerPage(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Ось"))) << pages[0].join(' ').toStdString();
    EXPECT_TRUE(pages[0].contains(core.axles[0].weightText + QLatin1Char(','))) << pages[0].join(' ').toStdString();
    form->close();
}

// The operator's own measurement: the number of axles chosen, the press that
// starts and the press that ends the capture; a crossing too fast for the
// platform asks whether to record, and No records nothing.
TEST_F(DynamicWeighingOnPty, ManualMeasurementAsksAboutTooFastAxles)
{
    switchAutomatic(false);
    ASSERT_FALSE(zv::settings().AutoMode);
    auto *button = zvtest::child<QPushButton>(p, "BtSaveW");

    VehicleCrossing fast = lorry();
    fast.speedKmh = 12;
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
    typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Иванов Иван Иванович"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Песок строительный"));
    send({QStringLiteral("0000000")}, 1);

    // Without the number of axles the press is refused.
    Messages::clear();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Messages::shownTexts(), QStringList {QStringLiteral("Вы не выбрали количество осей для ТС")});
    EXPECT_EQ(button->text(), zv::journal::CaptionStartMeasurement);

    QRadioButton *three = zvtest::child<zv::RadioGroup>(p, "RGAxis")->item(1);
    QTest::mouseClick(three, Qt::LeftButton, {}, QPoint(5, three->height() / 2));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), zv::journal::CaptionEndMeasurement);
    send(crossingTelegrams(fast), 25);
    Messages::clear();
    Messages::queueAnswer(zv::Button::No);
    QTest::mouseClick(button, Qt::LeftButton);
    const QStringList shown = Messages::shownTexts();
    ASSERT_EQ(shown.size(), 2) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("При взвешивании ТС № А123ВС71 скорость прохождения ос")));
    EXPECT_EQ(shown[1], QStringLiteral("Данные о взвешивании не записаны, ТС должен быть перевзвешен"));
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 0);
    EXPECT_EQ(button->text(), zv::journal::CaptionStartMeasurement);
    // The refused crossing stays in the archive, with no event.
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT ID_RECORD || '/' || OUTCOME FROM DYNCAPT")).toString(),
        QStringLiteral("0/refused"));

    // The same crossing again, answered Yes: recorded with the axle rows of
    // the processing.
    QTest::mouseClick(three, Qt::LeftButton, {}, QPoint(5, three->height() / 2));
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
    QTest::mouseClick(button, Qt::LeftButton);
    send(crossingTelegrams(fast), 25);
    Messages::clear();
    Messages::queueAnswer(zv::Button::Yes);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Messages::shownTexts().value(1), QStringLiteral("Значение веса ТС №А123ВС71будет записано в БД"));
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 1);
    EXPECT_EQ(memdRows().size(), 3);
}

} // namespace

namespace {

// A required field missing at the end of the measurement keeps the processed
// total: the retry records it once the field is filled.
TEST_F(DynamicWeighingOnPty, RetryRecordsTheProcessedTotal)
{
    switchAutomatic(false);
    auto *button = zvtest::child<QPushButton>(p, "BtSaveW");
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Песок строительный"));
    send({QStringLiteral("0000000")}, 1);
    QRadioButton *three = zvtest::child<zv::RadioGroup>(p, "RGAxis")->item(1);
    QTest::mouseClick(three, Qt::LeftButton, {}, QPoint(5, three->height() / 2));
    QTest::mouseClick(button, Qt::LeftButton);
    send(crossingTelegrams(lorry()), 25);
    Messages::clear();
    QTest::mouseClick(button, Qt::LeftButton); // no driver
    EXPECT_EQ(button->text(), zv::journal::CaptionRetryRecording) << Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 0);
    ASSERT_NE(p->lastProcessing(), nullptr);
    const double total = p->lastProcessing()->total;

    // The processing empties the fields after the recording, recorded or not:
    // the operator enters them again.
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Песок строительный"));
    typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Иванов Иван Иванович"));
    Messages::clear();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), zv::journal::CaptionStartMeasurement) << Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT WCARGO FROM EVENJRN")).toDouble(), total);
    const int eventId = sqlValue(QStringLiteral("SELECT ID_RECORD FROM EVENJRN")).toInt();
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM DYNCAPT WHERE ID_RECORD = %1").arg(eventId)).toInt(), 1);
    EXPECT_TRUE(zvtest::child<QComboBox>(p, "CBStateNum")->currentText().isEmpty());
}

} // namespace
