/*
 * Ties the weighing page's panels (measurement strip, journal of the day, axle table,
 * identification fields, vehicle history, day documents) to the static weighing core, the dynamic
 * measurement core and the event recorder. The cores reach back into the page only through
 * WeighingPageUi, which forwards their steps to page members and windows. In the static mode a
 * press of the measurement button passes through decideTyped or decideFix, possibly after a wait
 * for a stable reading, to weighAxle, which saves each axle and records the weighing after the
 * last one. In the dynamic mode the button starts and ends a capture, and the core asks the page
 * to record and then to apply the result. Every recording goes through insertWeighing, which marks
 * the page busy so that journal changes made elsewhere are followed only afterwards. The Curr*ID
 * fields hold the ids found by the look-ups, and weighingInput packs them with the fields' texts
 * for the recorder.
 */
#include "journal/ui/weighingpage.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "base/clock.h"
#include "base/messages.h"
#include "base/runvalues.h"
#include "base/settingsfile.h"
#include "base/settingsvalues.h"
#include "journal/core/daysjournal.h"
#include "journal/core/dynamicmeasurement.h"
#include "journal/core/eventrecorder.h"
#include "journal/core/journalmaintenance.h"
#include "journal/core/staticweighing.h"
#include "journal/ui/axleweightsform.h"
#include "journal/ui/crossingplotform.h"
#include "journal/ui/daydocumentspanel.h"
#include "journal/ui/dayjournalpanel.h"
#include "journal/ui/identificationpanel.h"
#include "journal/ui/measurementstrip.h"
#include "journal/ui/netweightform.h"
#include "journal/ui/reweighingchoiceform.h"
#include "journal/ui/vehiclehistorypanel.h"
#include "journal/ui/weighingpagequestions.h"
#include "scale/core/crossingplot.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/instrument.h"
#include "scale/core/receivesession.h"
#include "scale/core/weighttelegram.h"
#include "store/core/datamodule.h"
#include "store/core/dberror.h"
#include "store/core/dberrorbox.h"
#include "store/core/journalnotices.h"
#include "store/core/weightfixation.h"
#include "widgets/filedialogs.h"

using zv::store::DbError;
using zv::store::DbErrorKind;
namespace DisplayName = zv::store::DisplayName;

namespace zv::journal {

// The cores' interactive steps, answered by the page and its windows.
class WeighingPageUi : public RecorderUi, public DynamicMeasurementUi {
public:
    // The page is not owned here: the page itself owns this object through m_ui, so the pointer
    // stays valid for the object's whole life.
    explicit WeighingPageUi(TWeighingPage *page) : m_page(page) {}

    // --- recording
    void showNetWeight(const NetWeightInfo &info) override
    {
        // The net-weight window is modal, so the recording does not go on until the operator
        // closes it.
        TBVWNettoForm::showModal(m_page, info.vehicleFound, info.stateNumber, info.netText, info.cargoName);
    }
    void tareIntervalDefaulted(int minutes) override { emit m_page->tareIntervalDefaulted(minutes); }

    // --- dynamic measurement
    void stateChanged(MeasurementState state) override
    {
        // In the static mode the page sets the measurement state itself, so the dynamic core's
        // state changes are not shown on the strip there.
        if (zv::settings().modeIndex != 0)
            m_page->setMeasurementState(state);
    }
    bool thresholdReadable() override
    {
        // With no questions object there is no threshold text to check, and the threshold counts
        // as readable.
        return !m_page->m_questions || zv::ControlLim(m_page->m_questions->thresholdText());
    }
    QString stateNumber() const override { return m_page->m_ident->stateNumber(); }
    void processed(const zv::scale::ProcessingResult &) override
    {
        // The plot's title names the crossing: vehicle, date and time (and
        // the event once it is recorded).
        const QString vehicle = m_page->m_ident->stateNumber().trimmed();
        // The title reads "Проезд <date and time>, ТС <state number>", with "не указано" for a
        // blank number; the measurementProcessed handler in the constructor later puts the event's
        // number in front.
        m_page->m_lastPlotTitle = QStringLiteral("Проезд %1, ТС %2")
                                      .arg(zv::Clock::now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                                           vehicle.isEmpty() ? QStringLiteral("не указано") : vehicle);
        m_page->m_strip->enablePlot();
    }
    void measured(const zv::scale::ProcessingResult &r) override
    {
        // The dynamic total is kept where highlightText formats it for marking journal rows and
        // where weighingInput hands it to the recorder.
        m_page->WeightTotal = r.total;
        m_page->m_lastMeasuredText = r.totalText;
    }
    void axleCounted(int count) override { m_page->m_strip->countLive(QString::number(count)); }
    void axleRowsWritten() override { m_page->showAxleRows(); }
    void automaticEnded() override
    {
        // When an automatic measurement ends, the axle table and the live axle count are hidden
        // before the page's own signal goes out.
        m_page->m_axleWindow->hide();
        m_page->m_strip->hideLiveCount();
        emit m_page->automaticMeasurementEnded();
    }
    // Recording and applying its result are two separate calls here: the core calls recorded
    // afterwards, and only then does applyRecordResult update the page.
    RecordResult record() override { return m_page->insertWeighing(); }
    void recorded(const RecordResult &r) override { m_page->applyRecordResult(r); }
    void clearForNextVehicle(bool uncheckEmpty) override { m_page->afterRecording(uncheckEmpty); }

private:
    TWeighingPage *m_page;
};

namespace {

// The mode is read from the settings on each call, so every check below sees a changed mode at
// once.
bool staticMode() { return zv::settings().modeIndex == 0; }

} // namespace

// m_recorder and m_dynamic are handed *m_ui and *m_static by reference, so those two members must
// be declared, and therefore constructed, before them.
TWeighingPage::TWeighingPage(QWidget *parent)
    : QWidget(parent), m_dm(zv::store::TBVDMod1::instance()),
      m_static(std::make_unique<zv::journal::StaticWeighing>(m_dm)),
      m_ui(std::make_unique<zv::journal::WeighingPageUi>(this)),
      m_recorder(std::make_unique<zv::journal::EventRecorder>(m_dm, *m_ui)),
      m_dynamic(std::make_unique<zv::journal::DynamicMeasurement>(*m_static, *m_ui))
{
    setObjectName(QStringLiteral("WeighingPage"));
    // The controls live on a content widget inside a scroll area: on a screen
    // narrower or lower than the page's minimum nothing becomes unreachable.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("WeighingScroll"));
    // A resizable content widget fills the scroll area when the page is larger than its minimum
    // and scrolls only when it is smaller.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("WeighingContent"));
    scroll->setWidget(content);
    auto *root = new QVBoxLayout(content);
    root->setContentsMargins(4, 4, 4, 4);

    // Panels are created in reading order: the focus chain follows it.
    m_strip = new MeasurementStrip(content);
    root->addWidget(m_strip);
    // The axle table stands at the right of the journal of the day while a
    // vehicle is weighed: part of the page, it covers none of its grids,
    // counters or fields.
    auto *journalRow = new QHBoxLayout;
    root->addLayout(journalRow, 1);
    m_journal = new DayJournalPanel(m_dm, *this, content);
    journalRow->addWidget(m_journal, 1);
    // The axle table starts hidden; showAxleWindow shows it when axles are chosen or an automatic
    // capture starts.
    m_axleWindow = new TBVViewWTelForm(content);
    m_axleWindow->hide();
    journalRow->addWidget(m_axleWindow);
    connect(m_axleWindow, &TBVViewWTelForm::closedByOperator, this, &TWeighingPage::axleWindowClosedByOperator);
    // The stable-weight wait is single-shot with no fixed interval: each press that has to wait
    // starts it with the limit taken from the settings.
    m_stableWait = new QTimer(this);
    m_stableWait->setSingleShot(true);
    connect(m_stableWait, &QTimer::timeout, this, &TWeighingPage::stableWaitEnded);
    // Changes made elsewhere are merged: the handler below starts this single-shot timer only when
    // it is idle, so a burst of notices within 100 ms leads to a single re-read of the journal.
    m_elsewhere = new QTimer(this);
    m_elsewhere->setSingleShot(true);
    m_elsewhere->setInterval(100);
    connect(m_elsewhere, &QTimer::timeout, this, &TWeighingPage::followJournalElsewhere);
    connect(&zv::store::JournalNotices::instance(), &zv::store::JournalNotices::changedElsewhere, m_elsewhere, [this] {
        if (!m_elsewhere->isActive())
            m_elsewhere->start();
    });
    auto *middle = new QHBoxLayout;
    root->addLayout(middle);
    m_ident = new IdentificationPanel(content);
    // The stretch factors 3, 2 and 4 split the middle row between the fields, the history and the
    // documents.
    middle->addWidget(m_ident, 3);
    // The chosen vehicle's last weighings and tare, beside its fields.
    m_history = new VehicleHistoryPanel(content);
    middle->addWidget(m_history, 2);
    m_documents = new DayDocumentsPanel(m_dm, content);
    middle->addWidget(m_documents, 4);

    // ---------------- bottom row
    auto *bottom = new QHBoxLayout;
    root->addLayout(bottom);
    auto *jrn = new QGroupBox(QStringLiteral("Работа с журналом"), content);
    jrn->setObjectName(QStringLiteral("GrBoxJrn"));
    auto *jrnLayout = new QHBoxLayout(jrn);
    auto *BtDel = new QPushButton(QStringLiteral("&Удалить"), jrn);
    BtDel->setObjectName(QStringLiteral("BtDel"));
    auto *BtKadr = new QPushButton(QStringLiteral("Загрузка в &БД снимка"), jrn);
    BtKadr->setObjectName(QStringLiteral("BtKadr"));
    jrnLayout->addWidget(BtDel);
    jrnLayout->addWidget(BtKadr);
    bottom->addWidget(jrn);
    auto *BtChangeOper = new QPushButton(QStringLiteral("Смена &оператора"), content);
    BtChangeOper->setObjectName(QStringLiteral("BtChangeOper"));
    auto *BtExp1C = new QPushButton(QStringLiteral("Запись &файла для \"1С\""), content);
    BtExp1C->setObjectName(QStringLiteral("BtExp1C"));
    auto *cxButton6 = new QPushButton(QStringLiteral("&Выход"), content);
    cxButton6->setObjectName(QStringLiteral("cxButton6"));
    bottom->addWidget(BtChangeOper);
    bottom->addWidget(BtExp1C);
    bottom->addStretch(1);
    bottom->addWidget(cxButton6);

    // F2 presses the measurement button from anywhere on the page (once per
    // axle in the static mode). A shortcut of its own: the button's caption
    // changes with the state and would take a shortcut of the button away.
    auto *measureKey = new QShortcut(QKeySequence(Qt::Key_F2), this);
    measureKey->setObjectName(QStringLiteral("MeasureKey"));
    // With this context F2 works while the focus is anywhere inside the page, and not in other
    // windows of the program.
    measureKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(measureKey, &QShortcut::activated, m_strip, &MeasurementStrip::pressMeasurementButton);

    // Midnight is noticed within a second, on the workstation's clock; the
    // watch starts with the shift (start-up preparation).
    auto *dayWatch = new QTimer(this);
    // The object name is how prepareAtStartup finds this timer to start it; it is not started
    // here, so midnight is not watched before the shift begins.
    dayWatch->setObjectName(QStringLiteral("DayWatch"));
    dayWatch->setInterval(1000);
    connect(dayWatch, &QTimer::timeout, this, &TWeighingPage::followCalendar);

    // The grids get their standard column widths once, before any data is shown.
    resetGridColumns();

    // The measurement strip.
    connect(m_strip, &MeasurementStrip::emptyToggled, this, &TWeighingPage::ChBEmptyPropertiesChange);
    connect(m_strip, &MeasurementStrip::retryClickedByOperator, this, &TWeighingPage::ChBRetryPropertiesChange);
    connect(m_strip, &MeasurementStrip::rfidClickedByOperator, this, &TWeighingPage::ChBRFID1Click);
    connect(m_strip, &MeasurementStrip::pollingOnClicked, this, &TWeighingPage::pollingOnClicked);
    connect(m_strip, &MeasurementStrip::pollingOffClicked, this, &TWeighingPage::pollingOffClicked);
    connect(m_strip, &MeasurementStrip::keyboardEntryClicked, this, &TWeighingPage::keyboardEntryClicked);
    connect(m_strip, &MeasurementStrip::measurementButtonPressed, this, &TWeighingPage::BtSaveWClick);
    connect(m_strip, &MeasurementStrip::plotRequested, this, &TWeighingPage::BtPlotClick);
    connect(m_strip, &MeasurementStrip::axlesChosen, this, &TWeighingPage::RGAxis1Click);

    // The journal of the day.
    connect(m_journal, &DayJournalPanel::snapshotRequested, this, &TWeighingPage::DBGrid1EditButtonClick);
    connect(m_journal, &DayJournalPanel::plotRequested, this, &TWeighingPage::plotOfJournalEvent);

    // The identification fields: what their look-ups find, and the windows
    // of other subsystems their buttons ask for.
    connect(m_ident, &IdentificationPanel::vehicleLookedUp, this, &TWeighingPage::setCurrentVehicle);
    // The look-ups of cargo, cargo type and driver only store the ids they found; a vehicle also
    // moves the history panel, so it goes through setCurrentVehicle.
    connect(m_ident, &IdentificationPanel::cargoLookedUp, this, [this](int id) { CurrCargoID = id; });
    connect(m_ident, &IdentificationPanel::cargoTypeLookedUp, this, [this](int id) { CurrCargoTypeID = id; });
    connect(m_ident, &IdentificationPanel::driverLookedUp, this, [this](int id) { CurrDriverID = id; });
    connect(m_ident, &IdentificationPanel::vehicleSearchRequested, this, &TWeighingPage::vehicleSearchRequested);
    connect(m_ident, &IdentificationPanel::cargoSearchRequested, this, &TWeighingPage::cargoSearchRequested);
    connect(m_ident, &IdentificationPanel::cargoTypeSearchRequested, this, &TWeighingPage::cargoTypeSearchRequested);
    connect(m_ident, &IdentificationPanel::driverSearchRequested, this, &TWeighingPage::driverSearchRequested);
    connect(m_ident, &IdentificationPanel::vehiclesReferenceRequested, this,
            &TWeighingPage::vehiclesReferenceRequested);
    connect(m_ident, &IdentificationPanel::cargoReferenceRequested, this, &TWeighingPage::cargoReferenceRequested);
    connect(m_ident, &IdentificationPanel::cargoTypesReferenceRequested, this,
            &TWeighingPage::cargoTypesReferenceRequested);
    connect(m_ident, &IdentificationPanel::driversReferenceRequested, this, &TWeighingPage::driversReferenceRequested);

    // The vehicle and the documents of the day.
    connect(m_documents, &DayDocumentsPanel::vehiclesReferenceRequested, m_ident,
            &IdentificationPanel::openVehiclesReference);
    connect(m_documents, &DayDocumentsPanel::fillRequested, this, &TWeighingPage::BtWriteDocClick);
    connect(m_documents, &DayDocumentsPanel::changeRequested, this, &TWeighingPage::BtUpDocClick);

    // The bottom row.
    connect(BtDel, &QPushButton::clicked, this, &TWeighingPage::BtDelClick);
    connect(BtKadr, &QPushButton::clicked, this, &TWeighingPage::BtKadrClick);
    connect(BtChangeOper, &QPushButton::clicked, this, &TWeighingPage::changeOperatorRequested);
    // The export takes the journal's current event at the moment of the click.
    connect(BtExp1C, &QPushButton::clicked, this, [this] { emit exportTo1CRequested(currentJournalEventId()); });
    connect(cxButton6, &QPushButton::clicked, this, &TWeighingPage::cxButton6Click);

    // The dynamic measurement: the plot names the recorded event.
    connect(m_dynamic.get(), &DynamicMeasurement::measurementProcessed, this, [this](int eventId) {
        // Only a recorded event, id above 0, is named: for event 57 the title becomes "Событие 57,
        // " followed by the title set in processed.
        if (eventId > 0)
            m_lastPlotTitle = QStringLiteral("Событие %1, ").arg(eventId) + m_lastPlotTitle;
        emit dynamicMeasurementProcessed(eventId);
    });
}

TWeighingPage::~TWeighingPage() = default;

void TWeighingPage::focusStateNumber() { m_ident->focusField(CheckField::StateNumber); }

void TWeighingPage::markRequired(QWidget *field, bool required) { IdentificationPanel::markRequired(field, required); }

void TWeighingPage::showRfidControls(bool on) { m_ident->showRfidControls(on); }

void TWeighingPage::setRfidEnabledInSettings(bool on)
{
    // Once this holds a value, every later prepare applies the setting to the field, the check box
    // and the required mark.
    m_rfidInSettings = on;
    m_ident->markRfidRequired(on);
}

void TWeighingPage::ChBRFID1Click()
{
    // Unchecking only hides the RFID field; its required mark is left as it was.
    if (m_strip->rfidChecked()) {
        m_ident->showRfidControls(true);
        m_ident->markRfidRequired(true);
    } else {
        m_ident->showRfidControls(false);
    }
}

void TWeighingPage::applyWeighingMode(int modeIndex)
{
    const bool isStatic = modeIndex == 0;
    // Leaving the dynamic mode discards the measurements the dynamic core still holds and warns
    // the operator with this reason.
    if (isStatic)
        discardDynamicMeasurements(QStringLiteral("Выбран статический режим взвешивания"));
    // The state is reset to Idle first; in the dynamic mode refreshDynamicState then replaces it
    // with the core's own state.
    m_measurement = zv::journal::MeasurementState::Idle;
    m_strip->showMeasurementState(m_measurement, isStatic);
    if (!isStatic)
        refreshDynamicState();
    m_strip->applyWeighingMode(isStatic);
}

void TWeighingPage::followCalendar()
{
    const QDate today = zv::Clock::today();
    // A shift date set by hand is left alone, and so is a date that is already today, so this runs
    // its reopening at most once per new day.
    if (m_strip->shiftDateByHand() || m_strip->shiftDate() == today)
        return;
    m_strip->setShiftDate(today);
    // Both grids show the new day; their own error boxes tell of a failure.
    openDayJournal();
    openDayDocuments();
}

void TWeighingPage::resetGridColumns()
{
    m_journal->fitColumns();
    m_documents->fitColumns();
}

void TWeighingPage::prepareAtStartup()
{
    m_strip->startShift(zv::Clock::today());
    // The timer is looked up among direct children by the name set in the constructor; a second
    // call restarts it, as QTimer::start does.
    if (auto *dayWatch = findChild<QTimer *>(QStringLiteral("DayWatch"), Qt::FindDirectChildrenOnly))
        dayWatch->start();
    m_strip->uncheckEmpty();
    m_strip->uncheckRetry();
    m_strip->showEmptyPicture(false);
    applyWeighingMode(zv::settings().modeIndex);
    m_strip->showWeightUnit(zv::scale::instrumentOf(zv::settings()).unitText());
    m_ident->clearQuietly();
}

bool TWeighingPage::openDayJournal()
{
    // The journal wrapper is temporary and opens the query inside the guard; the grid follows the
    // query only when opening succeeded.
    const bool ok = zv::store::guardDb(DbErrorKind::Open, DisplayName::EvenJrn,
                                       [this] { DaysJournal(m_dm).open(zv::Clock::today()); });
    if (ok)
        m_journal->followQuery();
    return ok;
}

bool TWeighingPage::openDayDocuments() { return m_documents->openDay(zv::Clock::today()); }

bool TWeighingPage::prepare()
{
    m_strip->resetPolling();

    // Vehicle 0 also points the history panel at no vehicle, which leaves it empty.
    setCurrentVehicle(0);
    CurrDriverID = 0;
    CurrCargoID = 0;
    CurrCargoTypeID = 0;
    CurrDocumentID = 0;
    MarkedRecordID = 0;

    // A checked RFID box with the field hidden would demand a tag the
    // operator cannot type: the box follows the settings both ways.
    if (m_rfidInSettings) {
        const bool on = *m_rfidInSettings;
        m_ident->showRfidControls(on);
        m_strip->setRfidChecked(on);
        m_ident->markRfidRequired(on);
    }

    // When the journal cannot be reopened, prepare stops here and the lists are not refilled.
    if (!zv::store::guardDb(DbErrorKind::Open, DisplayName::EvenJrn, [this] { DaysJournal(m_dm).reopen(); }))
        return false;
    m_journal->followQuery();
    // The page is ready only if the identification lists could be filled; their result is
    // prepare's result.
    return m_ident->refillLists();
}

void TWeighingPage::ChBEmptyPropertiesChange(bool checked)
{
    // An empty vehicle carries no cargo: the cargo fields are disabled and the cargo id dropped;
    // unchecking does not bring the id back, so the cargo has to be looked up again.
    m_ident->setCargoAllowed(!checked);
    if (checked)
        CurrCargoID = 0;
    // Any change of the empty box clears the chosen axle count, which must then be chosen again.
    m_strip->clearAxleChoice();
}

// ---------------------------------------------------------------- search dialogs

void TWeighingPage::setChosenVehicle(const QString &stateNumb, const QString &idrf, int transpId)
{
    m_ident->showChosenVehicle(stateNumb, idrf);
    // The fields are filled first, then the id is set together with the vehicle's history.
    setCurrentVehicle(transpId);
}

void TWeighingPage::setChosenCargo(const QString &name, int cargoId)
{
    m_ident->showChosenCargo(name);
    CurrCargoID = cargoId;
}

void TWeighingPage::setChosenCargoType(const QString &name, int cargoTypeId)
{
    m_ident->showChosenCargoType(name);
    CurrCargoTypeID = cargoTypeId;
}

void TWeighingPage::setChosenDriver(const QString &fio, int driverId)
{
    m_ident->showChosenDriver(fio);
    CurrDriverID = driverId;
}

void TWeighingPage::DBGrid1EditButtonClick() { emit snapshotRequested(); }

bool TWeighingPage::measurementUnderway() const
{
    // Any measurement state other than Idle counts as a measurement under way.
    if (m_measurement != zv::journal::MeasurementState::Idle)
        return true;
    // A static weighing counts as under way once some axles are weighed but not all: with 3 axles
    // chosen, a next axle of 2 or 3 is under way, 1 means none weighed yet, and 4 means all were
    // weighed.
    return m_static && m_static->AxleCountChosen() > 0 && m_static->NextAxleNo() > 1
           && m_static->NextAxleNo() <= m_static->AxleCountChosen();
}

bool TWeighingPage::confirmAbandonMeasurement() const
{
    if (!measurementUnderway())
        return true;
    return zv::Messages::question(QStringLiteral("Идет измерение. Его данные будут потеряны. Выйти?"),
                                  zv::Button::Yes | zv::Button::No)
           == zv::Button::Yes;
}

void TWeighingPage::cxButton6Click()
{
    // When the operator declines, the page stays as it is and nothing is cleared.
    if (!confirmAbandonMeasurement())
        return;
    m_strip->clearAxleChoice();
    m_ident->clearForNextVehicle();
    emit exitRequested();
}

// ---------------------------------------------------------------- journal grid

QString TWeighingPage::highlightText() const
{
    // The static mode compares rows with the text of the last recorded total; the dynamic mode
    // formats the current total with the configured decimal point.
    if (staticMode())
        return m_lastMeasuredText;
    return zv::scale::ConvWeightStr(zv::settings().DecimalPoint, WeightTotal);
}

bool TWeighingPage::journalRowMarked(int row) const
{
    const QString reference = highlightText();
    // With no reference text, for example before any measurement, no row is marked.
    if (reference.isEmpty() || row < 0)
        return false;
    // The match is on text: a row is marked only when its gross weight reads exactly as the
    // reference, so both must use the same format.
    return DaysJournal(m_dm).grossWeightAt(row) == reference;
}

int TWeighingPage::currentJournalEventId() const { return DaysJournal(m_dm).currentEventId(); }

void TWeighingPage::setJournalRow(int row) { m_journal->setRow(row); }

// ---------------------------------------------------------------- static weighing

void TWeighingPage::axleWindowClosedByOperator()
{
    // Closing the axle table by hand abandons the static weighing: the counters, the empty and
    // retry boxes and the axle choice are all reset, and then the core is told.
    m_strip->showCounters(QString(), QString());
    m_strip->uncheckEmpty();
    m_strip->uncheckRetry();
    m_strip->clearAxleChoice();
    m_static->axleWindowClosed();
}

void TWeighingPage::showAxleWindow()
{
    // The sum text is cleared only when the table is shown anew, so a running sum stays in place
    // during a weighing.
    if (m_axleWindow->isHidden()) {
        m_axleWindow->show();
        m_axleWindow->setSumText(QString());
    }
    showAxleRows();
}

void TWeighingPage::showAxleRows()
{
    QString error;
    // A failed reload is shown as an error box, and the table keeps whatever it showed before.
    if (!axleWindow()->reload(&error))
        zv::Messages::error(error);
}

void TWeighingPage::syncCountersFromCore()
{
    m_strip->showCounters(m_static->weighedText(), m_static->remainingText());
}

void TWeighingPage::RGAxis1Click(int itemIndex)
{
    const bool isStatic = staticMode();
    // A choice refused by the core is cleared on the strip, so no axle count stays selected.
    if (!m_static->chooseAxles(itemIndex, isStatic)) {
        m_strip->clearAxleChoice();
        return;
    }
    showAxleWindow();
    if (isStatic) {
        // A new axle choice starts a new static weighing: the total is reset and the weighing
        // counts as measured until an axle is typed.
        WeightTotal = 0;
        m_staticTyped = false;
        syncCountersFromCore();
    }
}

void TWeighingPage::BtSaveWClick()
{
    using zv::journal::StaticWeighing;
    if (!staticMode()) {
        dynamicBtSaveWClick();
        return;
    }

    // A measurement that waits for its data is recorded as soon as the entered fields pass the
    // check; no weight is read again.
    if (m_measurement == zv::journal::MeasurementState::RetryPending) {
        // The measurement is kept; the operator has entered what was missing.
        if (!zv::journal::EventRecorder::CheckData(weighingInput()).ok)
            return;
        setMeasurementState(zv::journal::MeasurementState::Idle);
        recordWeighing();
        afterRecording(false);
        return;
    }

    // A second press while the first one waits is ignored, so one wait can never take two axles.
    if (m_stableWait->isActive())
        return; // the press already waits for the weight to settle

    // Keyboard entry: only what the operator typed is a weight.
    const bool keyboard = m_strip->keyboardEntryChecked();
    // In keyboard entry only a weight that the operator has actually typed counts; the text is
    // read before keyboard entry is left.
    const bool typed = keyboard && m_strip->weightTyped();
    const QString typedText = m_strip->weightText();
    m_strip->leaveKeyboardEntry();
    const zv::scale::Instrument instrument = zv::scale::instrumentOf(zv::settings());
    if (keyboard) {
        if (!typed || typedText.trimmed().isEmpty()) {
            zv::Messages::information(StaticWeighing::noWeightMessage());
            return;
        }
        // Typed text goes through decideTyped against the same instrument; anything other than
        // Take is reported and no axle is saved.
        const zv::scale::FixDecision d = zv::scale::decideTyped(typedText, instrument);
        if (d.kind != zv::scale::FixDecision::Kind::Take) {
            zv::Messages::warning(d.message);
            return;
        }
        weighAxle(d.text, true);
        return;
    }

    // Without keyboard entry the decision is made on the current reading: take it, refuse it with
    // a message, or wait for it to settle.
    const zv::scale::FixDecision d = zv::scale::decideFix(currentReading(), instrument);
    switch (d.kind) {
    case zv::scale::FixDecision::Kind::Take:
        weighAxle(d.text, false);
        return;
    case zv::scale::FixDecision::Kind::Refuse:
        zv::Messages::warning(d.message);
        return;
    case zv::scale::FixDecision::Kind::Wait:
        // The weight moves: the first stable reading within the limit is
        // taken (showReading), else nothing is recorded.
        m_strip->showWaitingForStable(true);
        // A negative setting is clamped to 0, so the timer then fires at the next pass of the
        // event loop and stableWaitEnded decides at once.
        m_stableWait->start(std::max(0, zv::settings().instrument.stableWaitMs));
        return;
    }
}

zv::scale::Reading TWeighingPage::currentReading() const
{
    // With a session attached its reading is used; otherwise the last reading the page was shown.
    return m_session ? m_session->currentReading() : m_lastReading;
}

void TWeighingPage::showReading(const zv::scale::Reading &reading)
{
    // The reading is kept so that currentReading has something to return while no session is
    // attached.
    m_lastReading = reading;
    m_strip->showWeightState(reading.state);
    m_strip->showWeightUnit(zv::scale::instrumentOf(zv::settings()).unitText());
    // With no press waiting, a reading only updates the display.
    if (!m_stableWait->isActive())
        return;
    // A press is waiting: a stable reading settles it; a moving one goes on waiting.
    const zv::scale::FixDecision d = zv::scale::decideFix(currentReading(), zv::scale::instrumentOf(zv::settings()));
    if (d.kind == zv::scale::FixDecision::Kind::Wait)
        return;
    m_stableWait->stop();
    m_strip->showWaitingForStable(false);
    if (d.kind == zv::scale::FixDecision::Kind::Refuse)
        zv::Messages::warning(d.message);
    else
        weighAxle(d.text, false);
}

void TWeighingPage::stableWaitEnded()
{
    m_strip->showWaitingForStable(false);
    // The last word at the limit: stable now, or refused with its reason.
    const zv::scale::FixDecision d = zv::scale::decideFix(currentReading(), zv::scale::instrumentOf(zv::settings()));
    switch (d.kind) {
    case zv::scale::FixDecision::Kind::Take:
        weighAxle(d.text, false);
        return;
    case zv::scale::FixDecision::Kind::Wait:
        zv::Messages::warning(zv::scale::notSettledMessage());
        return;
    case zv::scale::FixDecision::Kind::Refuse:
        zv::Messages::warning(d.message);
        return;
    }
}

void TWeighingPage::weighAxle(const QString &weightText, bool typed)
{
    using zv::journal::StaticWeighing;
    // This check covers the case where the mode changed, or a retry became pending, while a press
    // waited for a stable reading.
    if (!staticMode() || m_measurement == zv::journal::MeasurementState::RetryPending)
        return; // the mode or the measurement changed while the press waited
    // The core is told whether an axle count is chosen on the strip and whether choosing one is
    // enabled at all.
    const StaticWeighing::Press press =
        m_static->save(weightText, m_strip->chosenAxleItem() >= 0, m_strip->axleChoiceEnabled());
    // The core's last weight text is kept only when not empty, so a refused press leaves the
    // previous text in place.
    if (!m_static->LastWeightText().isEmpty())
        LastWeightText = m_static->LastWeightText();
    // A refused or unwritten press changes neither the counters nor the typed flag.
    if (press == StaticWeighing::Press::Refused || press == StaticWeighing::Press::WriteFailed)
        return;
    // One axle taken from typed text makes the whole weighing a typed one.
    if (typed)
        m_staticTyped = true;

    syncCountersFromCore();
    WeightTotal = m_static->WeightTotal();
    showAxleRows();
    axleWindow()->setSumText(m_static->weightTotalText());
    // While axles remain, the press ends here; any other press completed the weighing and goes on
    // to record it.
    if (press == StaticWeighing::Press::AxleWeighed)
        return;

    // The recorded total's text is set before recording, so the new journal row is marked as soon
    // as the grid is redrawn.
    m_lastMeasuredText = zv::scale::ConvWeightStr(zv::settings().DecimalPoint, WeightTotal);
    recordWeighing();
    // A completed static weighing also unchecks the empty box for the next vehicle.
    afterRecording(true);
}

// ---------------------------------------------------------------- dynamic weighing

void TWeighingPage::attachSession(zv::scale::ReceiveSession *session)
{
    // A null session is allowed: currentReading then falls back to the last reading shown.
    m_session = session;
    m_dynamic->attachSession(session);
}

int TWeighingPage::AutoAxleCount() const { return m_dynamic->liveAxleCount(); }

const zv::scale::ProcessingResult *TWeighingPage::lastProcessing() const { return m_dynamic->lastProcessing(); }

const QStringList &TWeighingPage::lastCapture() const { return m_dynamic->lastCapture(); }

int TWeighingPage::waitingMeasurements() const { return m_dynamic->waiting(); }

// The measurement button in the dynamic mode: the start and the end of a
// capture, or the retry of the measurement awaiting its data.
void TWeighingPage::dynamicBtSaveWClick()
{
    // A measurement awaiting its data is recorded once the fields pass the check; no new capture
    // starts.
    if (m_dynamic->retryDue()) {
        // Recorded with what the operator has entered meanwhile.
        if (!zv::journal::EventRecorder::CheckData(weighingInput()).ok)
            return;
        m_dynamic->retry();
        return;
    }
    m_strip->leaveKeyboardEntry();
    // A press with no weight shown is refused before any capture state changes.
    if (m_strip->weightText().isEmpty()) {
        zv::Messages::warning(zv::journal::StaticWeighing::noWeightMessage());
        return;
    }
    LastWeightText = m_strip->weightText();
    // An automatic start counts the axles itself.
    if (m_dynamic->capturing() != DynamicMeasurement::Capturing::Automatically && m_strip->chosenAxleItem() < 0
        && m_strip->axleChoiceEnabled()) {
        zv::Messages::warning(zv::journal::StaticWeighing::noAxleCountMessage());
        return;
    }
    // The button toggles the capture: with none running it starts one, otherwise it ends the
    // running one.
    if (m_dynamic->capturing() == DynamicMeasurement::Capturing::None)
        m_dynamic->start();
    else
        m_dynamic->end();
}

void TWeighingPage::refreshDynamicState()
{
    if (!staticMode())
        setMeasurementState(m_dynamic->state());
}

void TWeighingPage::measurementModeApplied()
{
    if (staticMode())
        setMeasurementState(zv::journal::MeasurementState::Idle);
    else
        refreshDynamicState();
}

// The dynamic measurements held are given up (the weighing mode changed):
// each is kept in the archive, and the operator is told.
void TWeighingPage::discardDynamicMeasurements(const QString &why)
{
    // The core reports how many measurements it dropped; with none dropped the operator is not
    // told anything.
    const int dropped = m_dynamic->discard();
    if (dropped > 0)
        zv::Messages::warning(QStringLiteral("%1: измерения проезда не записаны в журнал (%2), они сохранены в архиве "
                                             "измерений; ТС должны быть перевзвешены")
                                  .arg(why)
                                  .arg(dropped));
}

void TWeighingPage::BtPlotClick()
{
    // Without a processed crossing there is nothing to plot, and the press does nothing.
    if (!m_dynamic->lastProcessing())
        return;
    const auto &cfg = zv::settings();
    zv::journal::TCrossingPlotForm::openFor(*m_dynamic->lastProcessing(),
                                            zv::scale::thresholdOf(cfg.LimitWeight, cfg.DecimalPoint), m_lastPlotTitle,
                                            this, zv::scale::readingUnit(cfg.DecimalPoint));
}

void TWeighingPage::plotOfJournalEvent()
{
    // The vehicle of the chosen event names the plot with its event and time.
    const DaysJournal journal(m_dm);
    // The journal's current event and its state number are read at the moment of the request.
    zv::journal::TCrossingPlotForm::openForEvent(journal.currentEventId(), this, journal.currentStateNumber());
}

void TWeighingPage::setCurrentVehicle(int transpId)
{
    // The id and the history panel are always set together, so the panel shows the vehicle the
    // recording will use.
    CurrTranspID = transpId;
    m_history->showVehicle(transpId);
}

void TWeighingPage::afterRecording(bool uncheckEmpty)
{
    m_strip->clearAxleChoice();
    // The fields are emptied for the next vehicle; the history goes on
    // showing the one just weighed, with this weighing, until another
    // vehicle is named.
    const int weighed = CurrTranspID;
    m_ident->clearForNextVehicle();
    m_history->showVehicle(weighed);
    // showVehicle skips an unchanged id, so this refresh is what re-reads the history with the new
    // weighing in it.
    m_history->refresh();
    if (uncheckEmpty && m_strip->emptyChecked())
        m_strip->uncheckEmpty();
}

zv::journal::WeighingInput TWeighingPage::weighingInput() const
{
    zv::journal::WeighingInput in;
    in.CurrTranspID = CurrTranspID;
    in.CurrDriverID = CurrDriverID;
    in.CurrCargoID = CurrCargoID;
    in.CurrCargoTypeID = CurrCargoTypeID;
    in.MarkedRecordID = MarkedRecordID;
    in.stateNumber = m_ident->stateNumber();
    in.rfid = m_ident->rfid();
    in.rfidUsed = m_strip->rfidChecked();
    in.driver = m_ident->driver();
    in.cargo = m_ident->cargo();
    in.cargoType = m_ident->cargoType();
    in.comment = m_ident->comment();
    in.cargoProperties = m_ident->cargoProperties();
    in.empty = m_strip->emptyChecked();
    in.retry = m_strip->retryChecked();
    in.shiftDate = m_strip->shiftDate();
    in.staticMode = staticMode();
    in.WeightTotal = WeightTotal;
    if (in.staticMode) {
        in.measuredFrom = m_static->measuredFrom();
        in.measuredTo = m_static->measuredTo();
        // One typed axle is enough to make the whole static weighing a typed one.
        in.fixation = m_staticTyped ? zv::store::FixedTyped : zv::store::FixedStatic;
        in.axles = m_static->AxleCountChosen();
    } else if (const auto &pending = m_dynamic->pending()) {
        in.fixation = pending->fixation;
        in.capture = pending->capture;
        in.axles = pending->capture.settings.AxleCountToFind;
    }
    return in;
}

void TWeighingPage::followJournalElsewhere()
{
    // While a recording runs or a modal window is open, the re-read is put off and tried again
    // after 300 ms.
    if (m_recordingNow || QApplication::activeModalWidget()) {
        m_elsewhere->start(300);
        return;
    }
    DaysJournal journal(m_dm);
    // Both the current event and its row are taken before reopening: the grid returns to the same
    // event, or, if that event is gone, to the row nearest its old place.
    const int standing = journal.currentEventId();
    const int row = journal.currentRow();
    if (!zv::store::guardDb(DbErrorKind::Work, QString(), [&] {
            journal.reopen();
            if (standing == 0 || !journal.standOn(standing))
                journal.standNear(row);
        }))
        return;
    m_journal->followQuery();
    m_journal->redraw();
    // A weighing or a deletion by another program shows in the history too.
    m_history->refresh();
}

zv::journal::RecordResult TWeighingPage::insertWeighing()
{
    // The guard object clears the busy flag on every way out of this method, an exception
    // included.
    m_recordingNow = true;
    const struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_recordingNow};
    // A weighing finished after midnight belongs to the new day even when
    // the day watch has not ticked yet.
    followCalendar();
    const zv::journal::RecordResult r = m_recorder->InsertRecordEven(weighingInput());
    // The typed flag survives only a recording left pending for retry, so the retried recording
    // still counts as typed.
    if (r.measurementAfter != zv::journal::MeasurementState::RetryPending)
        m_staticTyped = false;
    return r;
}

zv::journal::RecordResult TWeighingPage::recordWeighing()
{
    const zv::journal::RecordResult r = insertWeighing();
    applyRecordResult(r);
    return r;
}

void TWeighingPage::applyRecordResult(const zv::journal::RecordResult &r)
{
    // The recorder's marked record replaces the page's own, so a re-weighing mark is used at most
    // once.
    MarkedRecordID = r.MarkedRecordID;
    // A dynamic measurement's caption follows what the page holds: another
    // vehicle's capture may have started while the recording's boxes were open.
    if (r.measurementAfter) {
        if (staticMode())
            setMeasurementState(*r.measurementAfter);
        else
            refreshDynamicState();
    }
    if (r.hideAxleWindow)
        m_axleWindow->hide();
    if (r.clearCargo)
        m_ident->clearCargo();
    // A failed check puts the focus on the field concerned and leaves the grids and history
    // unchanged, since nothing was written.
    if (r.outcome == zv::journal::RecordResult::Outcome::CheckFailed) {
        m_ident->focusField(r.focus);
        return;
    }
    // The recording left the journal on its newest row.
    m_journal->followQuery();
    m_journal->redraw();
    m_history->refresh();
}

// ---------------------------------------------------------------- what other windows ask

void TWeighingPage::showOperatorName(const QString &shortName) { m_strip->showOperatorName(shortName); }

void TWeighingPage::showWeight(const QString &text) { m_strip->showWeight(text); }

QString TWeighingPage::weightText() const { return m_strip->weightText(); }

void TWeighingPage::showPollingOn() { m_strip->showPollingOn(); }

void TWeighingPage::showPollingOff() { m_strip->showPollingOff(); }

void TWeighingPage::showIndicatorSilent() { m_strip->showIndicatorSilent(); }

void TWeighingPage::showPollingRunning() { m_strip->showPollingRunning(); }

void TWeighingPage::showPollingClosed() { m_strip->showPollingClosed(); }

void TWeighingPage::showKeyboardEntry() { m_strip->showKeyboardEntry(); }

void TWeighingPage::refuseKeyboardEntry() { m_strip->refuseKeyboardEntry(); }

bool TWeighingPage::pollingOnChecked() const { return m_strip->pollingOnChecked(); }

bool TWeighingPage::keyboardEntryChecked() const { return m_strip->keyboardEntryChecked(); }

void TWeighingPage::setMeasurementState(zv::journal::MeasurementState state)
{
    m_measurement = state;
    // The stored state and the strip's caption are always changed together.
    m_strip->showMeasurementState(state, staticMode());
}

void TWeighingPage::showAutomaticMeasurementStarted()
{
    // A new measurement with a capture of its own; one awaiting its data
    // stays as it is and is recorded first.
    m_dynamic->startedAutomatically();
    if (staticMode())
        setMeasurementState(zv::journal::MeasurementState::CapturingAutomatically);
    else
        refreshDynamicState();
    m_strip->showLiveCount(QStringLiteral("0"));
    // When the axle rows cannot be cleared, the axle table is not shown for this capture.
    if (!m_static->clearAxleRows())
        return;
    showAxleWindow();
}

void TWeighingPage::setAxleChoiceEnabled(bool enabled) { m_strip->setAxleChoiceEnabled(enabled); }

// The setting is also stored for prepare, and the RFID field, its found mark and the check box are
// all made to follow it at once.
void TWeighingPage::showRfidSetting(bool on)
{
    setRfidEnabledInSettings(on);
    m_ident->showRfidControls(on);
    m_ident->hideRfidFound();
    m_strip->setRfidChecked(on);
}

void TWeighingPage::clearFields() { m_ident->clearAll(); }

// ---------------------------------------------------------------- documents

void TWeighingPage::BtWriteDocClick()
{
    zv::documents::DocumentOpening opening;
    opening.fill = true;
    zv::documents::DocumentRepository documents(m_dm);
    bool filled = false;
    // A row with no document leaves the opening's id as default-constructed, and no window blocks
    // the request.
    if (!zv::store::guardDb(DbErrorKind::Open, DisplayName::Document, [&] {
            if (const auto d = documents.dayDocument(m_documents->currentDocumentRow())) {
                opening.documentId = d->id;
                filled = d->filled;
            }
        }))
        return;
    CurrDocumentID = opening.documentId;
    // A filled document opens only through "Изменить"; this press stops here after the message.
    if (filled) {
        zv::Messages::information(QStringLiteral("Этот документ уже заполнен, воспользуйтесь кнопкой \"Изменить\""));
        return;
    }
    // Presets from the event the document was made for (the loaded event of
    // a pair, wherever the journal stands): date, time, cargo, net and gross
    // weight. A document of no known event takes the journal's current one.
    zv::store::guardDb(DbErrorKind::Work, QString(), [&] {
        if (const auto e = documents.fillPresets(opening.documentId)) {
            opening.date = e->date;
            opening.time = e->time;
            opening.cargoId = e->cargoId;
            opening.cargo = e->cargo;
            opening.cargoCode = e->cargoCode;
            opening.net = e->net;
            opening.gross = e->gross;
        }
    });
    // A preset cargo becomes the page's current cargo too; without one the current cargo id stays.
    if (opening.cargoId > 0)
        CurrCargoID = opening.cargoId;
    emit documentRequested(opening);
    // The day's documents are re-read once the signal has been emitted, so the grid shows a
    // document filled or changed by it.
    openDayDocuments();
}

void TWeighingPage::BtUpDocClick()
{
    zv::documents::DocumentOpening opening;
    opening.fill = false;
    // The stored document replaces the opening only when found; otherwise an empty opening with
    // fill off is requested.
    if (!zv::store::guardDb(DbErrorKind::Open, DisplayName::Document, [&] {
            if (const auto stored =
                    zv::documents::DocumentRepository(m_dm).storedDayDocument(m_documents->currentDocumentRow()))
                opening = *stored;
        }))
        return;
    CurrDocumentID = opening.documentId;
    emit documentRequested(opening);
    openDayDocuments();
}

// ---------------------------------------------------------------- journal maintenance

void TWeighingPage::ChBRetryPropertiesChange(bool checked)
{
    // Only checking the box starts a re-weighing; unchecking it does nothing here.
    if (!checked)
        return;
    JournalMaintenance jm(m_dm);
    // The latest event becomes the marked record, and the choice window shows it through the query
    // this call placed.
    if (!zv::store::guardDb(DbErrorKind::Open, QString(), [&] { MarkedRecordID = jm.selectLatestEvent(); }))
        return;
    m_journal->followQuery();
    TBVSelEvenForm form(m_dm, this);
    // A rejected choice leaves the box checked, so the next weighing is still recorded as a
    // re-weighing.
    if (form.exec() != QDialog::Accepted)
        return; // the check box stays checked: the next weighing is a re-weighing
    // The withdrawal has no message of its own: an engine error goes to the
    // general error display and the journal is not re-read.
    try {
        // The journal is re-read only when the withdrawal reports success.
        if (jm.withdraw(MarkedRecordID))
            m_journal->followQuery();
    } catch (const DbError &e) {
        if (!zv::store::saidAlready(e))
            zv::Messages::error(e.message());
    }
    // Whatever happened above, the grid is moved to the marked event whenever it can still be
    // found.
    if (DaysJournal(m_dm).standOn(MarkedRecordID))
        m_journal->followQuery();
}

void TWeighingPage::BtDelClick()
{
    // Deletion needs the journal password first and then a confirmation; declining either leaves
    // the journal untouched.
    if (!m_questions || !m_questions->journalPasswordGiven(this))
        return;
    if (!zv::Messages::confirm(QStringLiteral("Сейчас данные будут удалены. Продолжить ?")))
        return;
    MarkedRecordID = currentJournalEventId();
    // With no current event nothing is deleted, although the marked record has already been
    // overwritten.
    if (MarkedRecordID <= 0)
        return;
    // The row is taken before the deletion, since afterwards the deleted event can no longer be
    // found.
    const int row = DaysJournal(m_dm).currentRow();
    try {
        // The deletion is recorded under the current user with an empty reason.
        JournalMaintenance(m_dm).deleteEvent(MarkedRecordID, zv::run().CurrUserID, QString());
    } catch (const DbError &e) {
        if (!zv::store::saidAlready(e))
            zv::Messages::error(QStringLiteral("Ошибка при удалении из таб. \"Журнал событий\":") + e.message());
        return;
    }
    // The grid stays near the deleted row.
    DaysJournal(m_dm).standNear(row);
    m_journal->followQuery();
    m_history->refresh();
}

void TWeighingPage::BtKadrClick()
{
    // Without a current event no file dialog opens.
    const int id = currentJournalEventId();
    if (id <= 0)
        return;
    const QString file =
        zv::FileDialogs::openFile(this, QStringLiteral("Загрузка в &БД снимка"), QString(),
                                  QStringLiteral("Рисунки (*.bmp *.jpg *.jpeg *.png);;Точечные рисунки (*.bmp)"));
    // A cancelled file dialog stores nothing, but the journal is still reloaded on the event
    // below.
    if (!file.isEmpty()) {
        try {
            const SnapshotOutcome r = JournalMaintenance(m_dm).storeSnapshot(id, file);
            if (!r.stored)
                zv::Messages::warning(r.message);
        } catch (const DbError &e) {
            if (!zv::store::saidAlready(e))
                zv::Messages::error(QStringLiteral("Ошибка: ") + e.message());
        }
    }
    // Back to the journal of the day, on the same event.
    zv::store::guardDb(DbErrorKind::Work, QString(), [&] { DaysJournal(m_dm).reloadOn(id); });
    m_journal->followQuery();
}

} // namespace zv::journal
