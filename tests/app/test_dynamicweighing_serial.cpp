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
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>
#include <functional>

#include "app/ui/mainform.h"
#include "app/ui/settingspage.h"
#include "app/wiring/workstation.h"
#include "base/paths.h"
#include "journal/core/capturearchive.h"
#include "journal/core/measurementstate.h"
#include "journal/ui/axleweightsform.h"
#include "journal/ui/crossingplotform.h"
#include "journal/ui/pagefixture.h"
#include "scale/core/autoweighing.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/pseudoterminal.h"
#include "scale/core/simulator.h"
#include "scale/core/weighttelegram.h"
#include "support/pdfwords.h"
#include "widgets/filedialogs.h"
#include "widgets/radiogroup.h"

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
        QByteArray t = makeTelegram(r.kg, r.stable, TelegramForm{});
        while (t.endsWith('\n') || t.endsWith('\r'))
            t.chop(1);
        lines << QString::fromLatin1(t);
    }
    return lines;
}

class DynamicWeighingOnPty : public zvtest::CleanStateTest {
protected:
    void SetUp() override
    {
        zv::Paths::setProgramDir(db.root());
        addReferenceRows();
        zv::Clock::setFixed(QDateTime(kDay, QTime(10, 0, 0)));

        QString error;
        ASSERT_TRUE(pty.open(&error)) << error.toStdString();
        window = std::make_unique<TMainForm>();
        zv::wireWorkstation(*window);
        window->setOperatorChecks(nullptr); // no login window: the test is the operator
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
        // The indicator's pace: a block arrives when its last reading was
        // sent, 20 ms after the one before it (see send()).
        window->session()->setMsClock([this] { return indicatorMs; });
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
            for (int j = i; j < qMin(int(lines.size()), i + perBlock); ++j) {
                block += lines[j].toLatin1() + "\r\n";
                indicatorMs += 20;
            }
            if (wallStart.isValid())
                zv::Clock::setFixed(wallStart.addMSecs(indicatorMs));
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
    qint64 indicatorMs = 1000;
    QDateTime wallStart; // when valid, the clock goes on with the indicator's pace from it
    TempDatabase db{QStringLiteral("db")};
    PseudoTerminal pty;
    std::unique_ptr<TMainForm> window;
    TWeighingPage *p = nullptr;
};

TEST_F(DynamicWeighingOnPty, AutomaticModeCountsAxlesLiveAndThePressRecordsTheTotal)
{
    const VehicleCrossing v = lorry();
    const QStringList lines = crossingTelegrams(v);
    auto *button = zvtest::child<QPushButton>(p, "BtSaveW");
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionStartMeasurement);
    EXPECT_FALSE(zvtest::child<QWidget>(p, "RGAxis")->isEnabled());

    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
    typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Иванов Иван Иванович"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Песок строительный"));

    const QStringList counts = send(lines, 10);
    EXPECT_EQ(counts, (QStringList{"0", "1", "2", "3"}));
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionEndAutomaticMeasurement);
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
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionStartMeasurement);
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
    // Read from the indicator during a crossing that started by itself.
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT AT_OP_AUTO FROM EVENJRN")).toInt(), 3);
    // The rows of the live count, one per axle, now show the processed axle
    // weights (not the readings that ended each fall).
    QStringList processedRows;
    for (size_t k = 0; k < 3; ++k)
        processedRows << QString::number(k + 1) + QLatin1Char('/') + core.axles[k].weightText;
    EXPECT_EQ(memdRows(), processedRows);
    EXPECT_EQ(p->axleWindow()->rowCount(), 3);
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
    stored.start(QStringLiteral(ZVTOOL_PATH), {QStringLiteral("replay"), QStringLiteral("--event"),
                                               QString::number(eventId), QStringLiteral("--db"), db.path()});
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
    // Named by its event, vehicle, date and time.
    EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("ТС А123ВС71, 17.03.2026 10:00:00")))
        << form->windowTitle().toStdString();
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
    EXPECT_TRUE(pages[0].join(QLatin1Char(' ')).contains(core.axles[0].weightText + QStringLiteral(" кг,")))
        << pages[0].join(' ').toStdString();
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
    EXPECT_EQ(Messages::shownTexts(), QStringList{QStringLiteral("Вы не выбрали количество осей для ТС")});
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionStartMeasurement);

    QRadioButton *three = zvtest::child<zv::RadioGroup>(p, "RGAxis")->item(1);
    QTest::mouseClick(three, Qt::LeftButton, {}, QPoint(5, three->height() / 2));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionEndMeasurement);
    send(crossingTelegrams(fast), 25);
    Messages::clear();
    Messages::queueAnswer(zv::Button::No);
    QTest::mouseClick(button, Qt::LeftButton);
    const QStringList shown = Messages::shownTexts();
    ASSERT_EQ(shown.size(), 2) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("При взвешивании ТС № А123ВС71 скорость прохождения ос")));
    EXPECT_EQ(shown[1], QStringLiteral("Данные о взвешивании не записаны, ТС должен быть перевзвешен"));
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 0);
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionStartMeasurement);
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
    // The event is marked where the day's journal shows how its weight was fixed.
    auto *grid = zvtest::child<QTableView>(p, "DBGrid1");
    int fixation = -1;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Автомат. фиксация веса"))
            fixation = c;
    ASSERT_GE(fixation, 0);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->index(0, fixation).data().toString(),
              QStringLiteral("Индикатор (динамика), скорость вне допуска"));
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
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionRetryRecording)
        << Messages::shownTexts().join('\n').toStdString();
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
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionStartMeasurement)
        << Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT WCARGO FROM EVENJRN")).toDouble(), total);
    // Read from the indicator during a crossing the operator started, kept over the retry.
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT AT_OP_AUTO FROM EVENJRN")).toInt(), 2);
    const int eventId = sqlValue(QStringLiteral("SELECT ID_RECORD FROM EVENJRN")).toInt();
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM DYNCAPT WHERE ID_RECORD = %1").arg(eventId)).toInt(), 1);
    EXPECT_TRUE(zvtest::child<QComboBox>(p, "CBStateNum")->currentText().isEmpty());
}

} // namespace

namespace {

// ---------------------------------------------------------------- vehicles back to back

// What the processing makes of one vehicle's own readings in automatic mode:
// the live count over them, the capture after the reading that started it.
struct OwnReplay {
    QStringList capture;
    double total = 0;
};
OwnReplay replayOwn(const QStringList &lines)
{
    AutoWeighing live;
    live.setSettings(100, 0);
    live.switchAutomatic(true);
    OwnReplay r;
    for (const QString &line : lines) {
        if (live.captureOn())
            r.capture.append(line);
        const QString w = extractWeight(line.toLatin1(), false);
        if (!w.isEmpty())
            live.onReading(w);
    }
    ProcessingSettings ps;
    ps.AutoMode = true;
    ps.AxleCountToFind = live.endMeasurement();
    const ProcessingResult res = DataProcessing(r.capture, ps);
    EXPECT_EQ(res.outcome, ProcessingOutcome::Recorded);
    r.total = res.total;
    return r;
}

VehicleCrossing crossing(std::vector<double> axlesKg, std::vector<double> spacingMm, unsigned seed)
{
    VehicleCrossing v;
    v.axlesKg = std::move(axlesKg);
    v.spacingMm = std::move(spacingMm);
    v.speedKmh = 4;
    v.noiseKg = 10;
    v.seed = seed;
    return v;
}

// While a box of the recording is open, the test acts as the next vehicle.
std::function<void(const zv::ShownMessage &)> &whileBoxOpen()
{
    static std::function<void(const zv::ShownMessage &)> f;
    return f;
}
void boxObserver(const zv::ShownMessage &m)
{
    if (whileBoxOpen())
        whileBoxOpen()(m);
}

// Four vehicles in automatic mode, each arriving at a bad moment for the one
// before: while its check message is open, while it waits for the retry,
// while the net-weight window of a pair is open. Every vehicle is recorded
// once, with the weight of its own readings, and its archived capture holds
// exactly those readings.
TEST_F(DynamicWeighingOnPty, VehiclesBackToBackKeepTheirOwnReadings)
{
    auto *button = zvtest::child<QPushButton>(p, "BtSaveW");
    auto *number = zvtest::child<QComboBox>(p, "CBStateNum");
    auto *driver = zvtest::child<QComboBox>(p, "CBDriver");
    auto *cargo = zvtest::child<QComboBox>(p, "CBCargo");
    const QStringList a = crossingTelegrams(crossing({6000, 8000, 8000}, {3200, 1300}, 7));
    const QStringList b = crossingTelegrams(crossing({5000, 7000}, {3600}, 11));
    const QStringList c = crossingTelegrams(crossing({3000, 3500, 3500}, {3200, 1300}, 13)); // a, empty
    const QStringList d = crossingTelegrams(crossing({4000, 9000, 9000}, {3400, 1300}, 17));
    auto identify = [&](const QString &plate, bool withCargo) {
        typeInto(number, plate);
        typeInto(driver, QStringLiteral("Иванов Иван Иванович"));
        if (withCargo)
            typeInto(cargo, QStringLiteral("Песок строительный"));
    };
    zv::Messages::setObserver(boxObserver);
    struct Reset {
        ~Reset()
        {
            zv::Messages::setObserver(nullptr);
            whileBoxOpen() = nullptr;
            NetWindows::setObserver(nullptr);
        }
    } reset;

    // A crosses; its driver is missing, and while the check message is open
    // B crosses the platform.
    typeInto(number, QStringLiteral("А123ВС71"));
    typeInto(cargo, QStringLiteral("Песок строительный"));
    send(a, 10);
    bool bSent = false;
    whileBoxOpen() = [&](const zv::ShownMessage &) {
        if (bSent)
            return;
        bSent = true;
        send(b, 10);
    };
    QTest::mouseClick(button, Qt::LeftButton);
    whileBoxOpen() = nullptr;
    ASSERT_TRUE(bSent);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 0);
    // B's capture runs: the button ends it.
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionEndAutomaticMeasurement);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(p->waitingMeasurements(), 1);
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionRetryRecording);

    // A waits for its data; C arrives meanwhile and is captured on its own.
    send(c, 10);
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionEndAutomaticMeasurement);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(p->waitingMeasurements(), 2);
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionRetryRecording);

    // A's data entered: A is recorded, then B is processed and waits for its
    // own data.
    identify(QStringLiteral("А123ВС71"), true);
    zv::Messages::clear();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 1);
    EXPECT_EQ(p->waitingMeasurements(), 1);
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionRetryRecording);
    identify(QStringLiteral("М456ОР71"), true);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 2);
    EXPECT_EQ(p->waitingMeasurements(), 0);
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionRetryRecording); // C waits for its data now

    // C is A's vehicle empty: the pair's net-weight window opens, and D
    // crosses while it is open.
    identify(QStringLiteral("А123ВС71"), false);
    zvtest::child<QCheckBox>(p, "ChBEmpty")->setChecked(true);
    bool dSent = false;
    NetWindows::clearShown();
    NetWindows::setObserver([&](TBVWNettoForm &) {
        dSent = true;
        send(d, 10);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    NetWindows::setObserver(nullptr);
    ASSERT_TRUE(dSent);
    EXPECT_EQ(NetWindows::shown().size(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 3);
    // D is capturing: the caption says so after the window closed.
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionEndAutomaticMeasurement);
    identify(QStringLiteral("К789ЕН50"), true);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionStartMeasurement)
        << zv::Messages::shownTexts().join('\n').toStdString();

    // Every vehicle recorded once, with the weight of its own readings.
    struct Expect {
        const char *plate;
        const QStringList *lines;
    } expected[] = {
        {"А123ВС71", &a},
        {"М456ОР71", &b},
        {"А123ВС71", &c},
        {"К789ЕН50", &d},
    };
    QSqlQuery q(zv::store::Database::connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT EJ.ID_RECORD, T.STATENUMB, EJ.WCARGO, DC.LINES FROM EVENJRN EJ "
                                      "LEFT JOIN TRANSPORT T ON T.ID_TRANSP = EJ.ID_TRANSP "
                                      "LEFT JOIN DYNCAPT DC ON DC.ID_RECORD = EJ.ID_RECORD ORDER BY EJ.ID_RECORD")));
    int i = 0;
    while (q.next()) {
        ASSERT_LT(i, 4);
        const OwnReplay own = replayOwn(*expected[i].lines);
        EXPECT_EQ(q.value(1).toString(), QString::fromUtf8(expected[i].plate)) << "vehicle " << i + 1;
        EXPECT_EQ(q.value(2).toDouble(), own.total) << "vehicle " << i + 1;
        EXPECT_EQ(splitCaptureLines(q.value(3).toString().toLatin1()), own.capture) << "vehicle " << i + 1;
        ++i;
    }
    EXPECT_EQ(i, 4);
}

// A measurement waiting for its data when the weighing mode is switched to
// static is not dropped silently: it goes to the archive, and the operator
// is told.
TEST_F(DynamicWeighingOnPty, MeasurementsGivenUpAreArchivedAndReported)
{
    auto *button = zvtest::child<QPushButton>(p, "BtSaveW");
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
    send(crossingTelegrams(lorry()), 10);
    QTest::mouseClick(button, Qt::LeftButton); // no driver, no cargo: waits for them
    ASSERT_EQ(zvtest::caption(button), zv::journal::CaptionRetryRecording);
    zv::Messages::clear();
    p->applyWeighingMode(0);
    const QStringList shown = zv::Messages::shownTexts();
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("сохранены в архиве"))) << shown[0].toStdString();
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 0);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT OUTCOME || '/' || ID_RECORD FROM DYNCAPT")).toString(),
              QStringLiteral("discarded/0"));

#ifdef ZVTOOL_PATH
    // Listed among the crossings that recorded nothing, and replayable.
    const QString id = sqlValue(QStringLiteral("SELECT ID_CAPT FROM DYNCAPT")).toString();
    QProcess list;
    list.start(QStringLiteral(ZVTOOL_PATH), {QStringLiteral("replay"), QStringLiteral("--list"),
                                             QStringLiteral("--unrecorded"), QStringLiteral("--db"), db.path()});
    ASSERT_TRUE(list.waitForFinished(30000));
    const QStringList rows = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 1) << list.readAllStandardError().toStdString();
    EXPECT_TRUE(rows[0].startsWith(id + QStringLiteral("\t2026-03-17\t"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].contains(QStringLiteral("\tdiscarded\t0\t"))) << rows[0].toStdString();
    QProcess replay;
    replay.start(QStringLiteral(ZVTOOL_PATH),
                 {QStringLiteral("replay"), QStringLiteral("--capture"), id, QStringLiteral("--db"), db.path()});
    ASSERT_TRUE(replay.waitForFinished(30000));
    ASSERT_EQ(replay.exitCode(), 0) << replay.readAllStandardError().toStdString();
    const QJsonObject o = QJsonDocument::fromJson(replay.readAllStandardOutput()).object();
    EXPECT_EQ(o.value("outcome").toString(), QStringLiteral("recorded"));
    EXPECT_EQ(o.value("axles").toArray().size(), 3);
#endif
}

} // namespace

namespace {

// ---------------------------------------------------------------- settings switched off

// The coefficient and the integration switched on, off and on again with
// "Применить", a weighing after each: every recorded weight is what the
// processing gives with the settings shown at that moment, and the archive
// keeps the settings actually used.
TEST_F(DynamicWeighingOnPty, SettingsSwitchOffAsTheySwitchOn)
{
    QWidget *s = window->settingsPage();
    auto *mode = zvtest::child<QComboBox>(s, "CBMode");
    window->action(QStringLiteral("ConfigSystem"))->trigger();
    mode->setCurrentIndex(1);
    emit mode->activated(1); // the operator's choice of "Динамический режим"
    switchAutomatic(true);
    auto *koff = zvtest::child<QCheckBox>(s, "ChBKoff");
    auto *integral = zvtest::child<QCheckBox>(s, "ChBIntegral");
    auto *apply = zvtest::child<QPushButton>(s, "cxButton7");
    auto *button = zvtest::child<QPushButton>(p, "BtSaveW");
    auto switchProcessing = [&](bool on) {
        window->action(QStringLiteral("ConfigSystem"))->trigger();
        if (koff->isChecked() != on)
            koff->click();
        if (on)
            zvtest::child<QSlider>(s, "TrBarKoff")->setValue(10); // 1.05
        if (integral->isChecked() != on)
            integral->click();
        if (on)
            zvtest::child<zv::RadioGroup>(s, "RGPointIntegral")->item(1)->click(); // 7 points
        apply->click();
        ASSERT_EQ(koff->isChecked(), on);
        ASSERT_EQ(integral->isChecked(), on);
        window->action(QStringLiteral("Weighter"))->trigger();
    };
    const QStringList lines = crossingTelegrams(lorry());
    auto weigh = [&]() -> double {
        typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
        typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Иванов Иван Иванович"));
        typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Песок строительный"));
        send(lines, 10);
        zv::Messages::clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionStartMeasurement)
            << zv::Messages::shownTexts().join('\n').toStdString();
        return sqlValue(QStringLiteral("SELECT WCARGO FROM EVENJRN ORDER BY ID_RECORD DESC LIMIT 1")).toDouble();
    };
    auto expected = [&](bool on) {
        const OwnReplay own = replayOwn(lines);
        ProcessingSettings ps;
        ps.AutoMode = true;
        ps.AxleCountToFind = 3;
        if (on) {
            ps.KoffFactor = 1.05;
            ps.NumberPointIntegral = 7;
        }
        return DataProcessing(own.capture, ps).total;
    };

    switchProcessing(true);
    const double on1 = weigh();
    switchProcessing(false);
    const double off = weigh();
    switchProcessing(true);
    const double on2 = weigh();
    EXPECT_EQ(on1, expected(true));
    EXPECT_EQ(off, expected(false));
    EXPECT_EQ(on2, on1);
    EXPECT_GT(on1, off * 1.03); // the coefficient is seen in the weight

    // The archive: the settings each weighing was processed with.
    QSqlQuery q(zv::store::Database::connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT SETTINGS FROM DYNCAPT ORDER BY ID_CAPT")));
    QList<zv::scale::ProcessingSettings> used;
    while (q.next())
        used << zv::journal::settingsFromText(q.value(0).toString());
    ASSERT_EQ(used.size(), 3);
    EXPECT_DOUBLE_EQ(used[0].KoffFactor, 1.05);
    EXPECT_EQ(used[0].NumberPointIntegral, 7);
    EXPECT_DOUBLE_EQ(used[1].KoffFactor, 1.0);
    EXPECT_EQ(used[1].NumberPointIntegral, -1);
    EXPECT_DOUBLE_EQ(used[2].KoffFactor, 1.05);
}

} // namespace

namespace {

// Every crossing the indicator shows is a pass: one that nobody measured
// stays a pass without a weighing, the measured one is linked to its event,
// and zvtool lists the first as unrecorded.
TEST_F(DynamicWeighingOnPty, EveryCrossingIsAPassAndTheRecordedOneIsLinked)
{
    switchAutomatic(false);
    auto *button = zvtest::child<QPushButton>(p, "BtSaveW");
    // The readings in blocks of ten, the clock moving on as the indicator
    // sends them (0.02 s apart), then the empty platform for a few seconds.
    const auto cross = [&](const QStringList &lines) {
        for (int i = 0; i < lines.size(); i += 10) {
            zv::Clock::setFixed(zv::Clock::now().addMSecs(200));
            send(lines.mid(i, 10), 10);
        }
        for (int i = 0; i < 5; ++i) {
            zv::Clock::setFixed(zv::Clock::now().addSecs(1));
            send({QStringLiteral("0000000")}, 1);
        }
    };
    const QStringList lines = crossingTelegrams(lorry());
    cross(lines);
    ASSERT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM PASSES")).toInt(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT ID_RECORD || '/' || ENDING FROM PASSES")).toString(),
              QStringLiteral("0/fall"));

    zv::Clock::setFixed(zv::Clock::now().addSecs(60));
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
    typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Иванов Иван Иванович"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Песок строительный"));
    QRadioButton *three = zvtest::child<zv::RadioGroup>(p, "RGAxis")->item(1);
    QTest::mouseClick(three, Qt::LeftButton, {}, QPoint(5, three->height() / 2));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(zvtest::caption(button), zv::journal::CaptionEndMeasurement);
    for (int i = 0; i < lines.size(); i += 10) {
        zv::Clock::setFixed(zv::Clock::now().addMSecs(200));
        send(lines.mid(i, 10), 10);
    }
    Messages::clear();
    QTest::mouseClick(button, Qt::LeftButton);
    const int event = sqlValue(QStringLiteral("SELECT MAX(ID_RECORD) FROM EVENJRN")).toInt();
    ASSERT_GT(event, 0) << Messages::shownTexts().join('\n').toStdString();
    cross({});

    QSqlQuery q(zv::store::Database::connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT ID_PASS, ID_RECORD, ENDING FROM PASSES ORDER BY ID_PASS")));
    QStringList rows;
    int unrecordedId = 0;
    while (q.next()) {
        rows << q.value(1).toString() + QLatin1Char('/') + q.value(2).toString();
        if (q.value(1).toInt() == 0)
            unrecordedId = q.value(0).toInt();
    }
    EXPECT_EQ(rows, (QStringList{QStringLiteral("0/fall"), QStringLiteral("%1/fall").arg(event)}));

    QProcess tool;
    tool.start(QStringLiteral(ZVTOOL_PATH),
               {QStringLiteral("passes"), QStringLiteral("--from"), kDay.toString(Qt::ISODate), QStringLiteral("--to"),
                kDay.toString(QStringLiteral("dd.MM.yyyy")), QStringLiteral("--unrecorded"), QStringLiteral("--db"),
                db.path()});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QStringList out = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 1) << out.join('\n').toStdString();
    EXPECT_TRUE(out[0].startsWith(QString::number(unrecordedId) + QLatin1Char('\t')));
    EXPECT_TRUE(out[0].contains(QStringLiteral("без взвешивания")));
}

} // namespace

// Automatic weighing left alone while vehicles cross 8 s apart: each capture
// ends by itself once the platform stood empty, each vehicle is an event of
// its own with the total its own crossing gives, and each crossing of the
// platform is linked to its own event. The operator only gives each vehicle
// its data when its measurement asks for them.
TEST_F(DynamicWeighingOnPty, VehiclesCrossingInTurnAreWeighedEachOnItsOwnUnattended)
{
    auto *button = zvtest::child<QPushButton>(p, "BtSaveW");
    const std::vector<VehicleCrossing> vehicles{crossing({6000, 8000, 8000}, {3200, 1300}, 7),
                                                crossing({5000, 7000}, {3600}, 11),
                                                crossing({4000, 9000, 9000}, {3400, 1300}, 17)};
    const QStringList plates{QStringLiteral("А123ВС71"), QStringLiteral("К789ЕН50"), QStringLiteral("Т321УХ71")};
    auto identify = [&](const QString &plate) {
        typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), plate);
        typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Иванов Иван Иванович"));
        typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Песок строительный"));
    };
    // What each vehicle gives alone: its capture starts after the reading
    // that started it, the live count finds its axles.
    QList<double> alone;
    for (const VehicleCrossing &v : vehicles) {
        const QStringList lines = crossingTelegrams(v);
        AutoWeighing live;
        live.setSettings(100, 0);
        live.switchAutomatic(true);
        QStringList capture;
        for (const QString &line : lines) {
            if (live.captureOn())
                capture << line;
            live.onReading(extractWeight(line.toLatin1(), false));
        }
        ProcessingSettings ps;
        ps.AxleCountToFind = live.endMeasurement();
        ps.AutoMode = true;
        const ProcessingResult r = DataProcessing(capture, ps);
        ASSERT_EQ(r.outcome, ProcessingOutcome::Recorded);
        alone << r.total;
    }

    // The crossings of the platform are timed by the clock: it goes on.
    wallStart = zv::Clock::now();
    for (const int count : {2, 3}) {
        SCOPED_TRACE(testing::Message() << count << " vehicles");
        sql(QStringLiteral("DELETE FROM EVENJRN"));
        sql(QStringLiteral("DELETE FROM PASSES"));
        QStringList stream;
        const QStringList gap(8 * 50, QStringLiteral("0000000"));
        for (int i = 0; i < count; ++i)
            stream << (i ? gap : QStringList()) << crossingTelegrams(vehicles[size_t(i)]);
        stream << QStringList(5 * 50, QStringLiteral("0000000"));

        identify(plates[0]);
        Messages::clear();
        send(stream, 10);
        // Nobody pressed the button: every capture ended by itself.
        EXPECT_NE(zvtest::caption(button), zv::journal::CaptionEndAutomaticMeasurement);
        EXPECT_TRUE(window->session()->autoStartArmed());
        for (int i = 1; i < count; ++i) {
            ASSERT_EQ(zvtest::caption(button), zv::journal::CaptionRetryRecording)
                << Messages::shownTexts().join('\n').toStdString();
            identify(plates[i]);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_EQ(zvtest::caption(button), zv::journal::CaptionStartMeasurement);

        QList<double> totals;
        QSqlQuery q(zv::store::Database::connection());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT WCARGO FROM EVENJRN ORDER BY ID_RECORD")));
        while (q.next())
            totals << q.value(0).toDouble();
        EXPECT_EQ(totals, alone.mid(0, count));
        EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(*) FROM PASSES")).toInt(), count);
        EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(DISTINCT ID_RECORD) FROM PASSES WHERE ID_RECORD > 0")).toInt(),
                  count);
        EXPECT_EQ(sqlValue(QStringLiteral("SELECT COUNT(DISTINCT ID_TRANSP) FROM EVENJRN")).toInt(), count);
    }
}
