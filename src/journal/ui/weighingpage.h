#pragma once
// The weighing page "Взвешивание": the operator's workplace during a shift.
// It is composed of panels (the measurement strip, the identification
// fields, the journal of the day, the vehicle and the documents of the day)
// and a bottom row of buttons; the dynamic measurement runs in the journal
// core (DynamicMeasurement). The controls keep their design names as
// objectNames (tests find them so) and are the page's own: other windows ask
// for what they need through the methods below and hear of the operator's
// requests through the signals.
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

#include "documents/core/documentrepository.h"
#include "journal/core/measurementstate.h"
#include "scale/core/reading.h"

class QDate;

namespace zv::store {
class TBVDMod1;
}
namespace zv::scale {
class ReceiveSession;
struct ProcessingResult;
} // namespace zv::scale

namespace zv::journal {

class DayDocumentsPanel;
class DayJournalPanel;
class DynamicMeasurement;
class EventRecorder;
class IdentificationPanel;
class VehicleHistoryPanel;
class MeasurementStrip;
class StaticWeighing;
class TBVViewWTelForm;
class WeighingPageQuestions;
class WeighingPageUi;
struct RecordResult;
struct WeighingInput;

class TWeighingPage : public QWidget {
    Q_OBJECT
public:
    explicit TWeighingPage(QWidget *parent = nullptr);
    ~TWeighingPage() override;

    // The questions the page puts to the workstation (the journal password,
    // the threshold text); not owned. Without them nothing is deleted and
    // the threshold is not checked.
    void setQuestions(WeighingPageQuestions *questions) { m_questions = questions; }

    // Start-up state of the page (preparation of the main window).
    void prepareAtStartup();
    // The journal of the day, on its last row, and the documents of the day
    // (start-up). False when the query could not be opened (box shown).
    bool openDayJournal();
    bool openDayDocuments();
    // Preparation when the page is opened by the action "Взвешивание"
    // (the page's share of WeighterExecute): check boxes of the link, page
    // values, RFID field, journal and the lists of the selection fields.
    // Returns false when a query could not be opened (its box was shown).
    bool prepare();

    // Whether RFID identification is switched on in the settings ("ChBRFID");
    // once told, prepare() shows the RFID field and checks "ChBRFID1" exactly
    // when it is on.
    void setRfidEnabledInSettings(bool on);

    // --- page values (0 = none)
    int CurrTranspID = 0;
    int CurrDriverID = 0;
    int CurrCargoID = 0;
    int CurrCargoTypeID = 0;
    int CurrDocumentID = 0;
    int MarkedRecordID = 0;

    // --- measurement values
    QString LastWeightText; // EditWeight at the last press of the measurement button
    double WeightTotal = 0; // the measured total of the weighing in progress

    // --- what the main window and the settings page ask of the page

    // The short name of the current operator ("Оператор").
    void showOperatorName(const QString &shortName);

    // The current weight box "Текущий вес".
    void showWeight(const QString &text);
    QString weightText() const;
    // Every reading of the indicator with its state (shown beside the
    // weight; a press waiting for a stable weight takes it from here).
    void showReading(const zv::scale::Reading &reading);
    // A press of the measurement button is waiting for the weight to settle.
    bool waitingForStableWeight() const { return m_stableWait->isActive(); }
    // Polling of the indicator as the link boxes show it: switched on (the
    // port opened), switched off, the indicator fell silent (the port was
    // closed for it), keyboard entry of the weight begun or refused.
    void showPollingOn();
    void showPollingOff();
    void showIndicatorSilent();
    void showPollingClosed(); // the port was closed by leaving the page or the program
    // The port is open and polled (the page shown again while polling runs).
    void showPollingRunning();
    void showKeyboardEntry();
    void refuseKeyboardEntry();
    bool pollingOnChecked() const;
    bool keyboardEntryChecked() const;

    // Where the measurement stands; the button caption follows the state and
    // the weighing mode of the settings.
    zv::journal::MeasurementState measurementState() const { return m_measurement; }
    // A weighing under way: a capture running, a measurement awaiting its
    // recording, or some but not all axles of a static weighing weighed.
    bool measurementUnderway() const;
    // Asks the operator before a weighing under way is abandoned; true when
    // nothing is under way or he agrees.
    bool confirmAbandonMeasurement() const;
    void setMeasurementState(zv::journal::MeasurementState state);
    // "Применить" of the measurement mode: the caption for the mode now
    // applied; a dynamic measurement under way is kept.
    void measurementModeApplied();
    // Dynamic measurements ended while an earlier one awaited its missing
    // data; each is processed, in turn, once that one is recorded.
    int waitingMeasurements() const;
    // A measurement started by the first reading above the threshold: the
    // axle counter is shown while the vehicle crosses.
    void showAutomaticMeasurementStarted();

    // The number of axles is chosen by the operator, or counted by the
    // automatic weighing (the choice is then disabled).
    void setAxleChoiceEnabled(bool enabled);
    // RFID identification as the settings page has it: field, label and
    // search button shown or hidden, "ChBRFID1" checked, the field's tint.
    void showRfidSetting(bool on);

    // Empties the identification and cargo fields, the comment and the
    // cargo properties (preparation after the login).
    void clearFields();
    // The first field of a vehicle, "Гос. номер ТС", takes the focus.
    void focusStateNumber();

    // Shows or hides the RFID field, its label and its search button.
    void showRfidControls(bool on);

    // The yellow tint of required fields.
    static void markRequired(QWidget *field, bool required);

    // --- dynamic and automatic weighing
    // The receive side: its capture holds the lines of a dynamic measurement,
    // its readings feed the live axle count of the automatic weighing.
    void attachSession(zv::scale::ReceiveSession *session);
    // Axles counted by the automatic weighing in the running measurement.
    int AutoAxleCount() const;
    // The result of the last processed dynamic measurement; nullptr before one.
    const zv::scale::ProcessingResult *lastProcessing() const;
    // The captured lines the last processing read.
    const QStringList &lastCapture() const;

    // What the search dialogs put back into the page.
    void setChosenVehicle(const QString &stateNumb, const QString &idrf, int transpId);
    void setChosenCargo(const QString &name, int cargoId);
    void setChosenCargoType(const QString &name, int cargoTypeId);
    void setChosenDriver(const QString &fio, int driverId);

    // The axle weights table, beside the journal of the day while a vehicle
    // is weighed.
    TBVViewWTelForm *axleWindow() const { return m_axleWindow; }

    // Records the measurement now in WeightTotal (the last axle of a static
    // weighing, or the end of a dynamic measurement) and applies the result
    // to the page. The selection fields are not cleared here; the caller does
    // that as its measurement requires.
    zv::journal::RecordResult recordWeighing();

    // The page's fields as the recording reads them.
    zv::journal::WeighingInput weighingInput() const;

    // Text the journal rows are compared with for the red marking.
    QString highlightText() const;
    // Whether a row of the journal grid is drawn red.
    bool journalRowMarked(int row) const;

    // Moves the journal grid (and BVQWrEvJrn) to a row.
    void setJournalRow(int row);

    // Caption of the measurement button and the axle counters for the
    // weighing mode of the settings (0 static, 1 dynamic).
    void applyWeighingMode(int modeIndex);

    // The standard column widths of the journal and documents grids: every
    // column as wide as its title (and as the dates and times it shows), so
    // no title is cut; the grids scroll sideways where the page is narrow.
    void resetGridColumns();

    // ID_RECORD of the event the journal grid stands on; 0 when none.
    int currentJournalEventId() const;

signals:
    // "Выход" of the page was pressed; the main window leaves the page area
    // with no active page and closes the indicator port.
    void exitRequested();
    // "Запись файла для "1С"": the accounting export of the current event
    // (the exchange subsystem writes it).
    void exportTo1CRequested(int eventId);
    // The recording set the tare actuality interval to its default; the
    // settings page shows the new value.
    void tareIntervalDefaulted(int minutes);
    // The operator changed a box of the indicator link (by any means).
    void pollingOnClicked();
    void pollingOffClicked();
    void keyboardEntryClicked();
    // "Смена оператора" was pressed.
    void changeOperatorRequested();
    // An automatic measurement ended: the main window hides its message.
    void automaticMeasurementEnded();
    // A dynamic measurement was processed (recorded or not); eventId is the
    // recorded event's ID_RECORD, 0 when nothing was recorded.
    void dynamicMeasurementProcessed(int eventId);

    // Windows of other subsystems the page's buttons open; each is shown
    // (modal) before the signal returns. Unconnected, the button opens nothing.
    // The reference books ("..." beside the fields, "Справочник ТС"); the
    // field's list is refilled afterwards.
    void vehiclesReferenceRequested();
    void cargoReferenceRequested();
    void cargoTypesReferenceRequested();
    void driversReferenceRequested();
    // The search dialogs; their choice comes back through setChosen...().
    void vehicleSearchRequested();
    void cargoSearchRequested();
    void cargoTypeSearchRequested();
    void driverSearchRequested();
    // The snapshot window of the journal's current event.
    void snapshotRequested();
    // The cargo document window for the document chosen in the documents
    // grid ("Заполнить документ" / "Изменить документ").
    void documentRequested(const zv::documents::DocumentOpening &opening);

public slots:
    void ChBRFID1Click();

    // "Заполнить документ": the document of the grid's current row with the
    // presets of the journal's current event; a filled document is refused.
    void BtWriteDocClick();
    // "Изменить документ": the document of the grid's current row as stored.
    void BtUpDocClick();

    // "Перевзвешивание" checked: the latest event of the day is offered for
    // re-weighing and, when chosen and loaded, withdrawn.
    void ChBRetryPropertiesChange(bool checked);
    // "Удалить": the journal's current event, under the journal password.
    void BtDelClick();
    // "Загрузка в БД снимка": a picture file into the current event.
    void BtKadrClick();
    // "Пустой" changed: no cargo for an empty vehicle.
    void ChBEmptyPropertiesChange(bool checked);
    // The "..." of the journal's "Кадр" cell.
    void DBGrid1EditButtonClick();
    // "Выход".
    void cxButton6Click();

    // Static weighing.
    void RGAxis1Click(int itemIndex);
    void BtSaveWClick();

private:
    friend class zv::journal::WeighingPageUi;

    void dynamicBtSaveWClick();
    // The static press with a weight decided on (read or typed).
    void weighAxle(const QString &weightText, bool typed);
    // The reading a press may take: the session's while it is attached,
    // else the last one shown.
    zv::scale::Reading currentReading() const;
    void stableWaitEnded();
    void BtPlotClick();
    void plotOfJournalEvent();
    // The page value CurrTranspID and the history shown beside the fields.
    void setCurrentVehicle(int transpId);
    void afterRecording(bool uncheckEmpty);
    void refreshDynamicState();
    void discardDynamicMeasurements(const QString &why);
    void applyRecordResult(const zv::journal::RecordResult &r);
    zv::journal::RecordResult insertWeighing();
    void axleWindowClosedByOperator();
    void showAxleWindow();
    void showAxleRows();
    void syncCountersFromCore();
    // The shift date follows the calendar of the workstation's clock at
    // midnight, and the day's journal and documents re-open on the new day,
    // unless the operator chose another date by hand.
    void followCalendar();
    // The journal was changed at another workstation: the day's journal is
    // read again, standing on the event it stood on (not while this page
    // records or asks the operator something).
    void followJournalElsewhere();

    zv::store::TBVDMod1 &m_dm;
    WeighingPageQuestions *m_questions = nullptr;

    MeasurementStrip *m_strip = nullptr;
    DayJournalPanel *m_journal = nullptr;
    IdentificationPanel *m_ident = nullptr;
    DayDocumentsPanel *m_documents = nullptr;
    VehicleHistoryPanel *m_history = nullptr;

    std::unique_ptr<zv::journal::StaticWeighing> m_static;
    std::unique_ptr<zv::journal::WeighingPageUi> m_ui;
    std::unique_ptr<zv::journal::EventRecorder> m_recorder;
    std::unique_ptr<zv::journal::DynamicMeasurement> m_dynamic;
    TBVViewWTelForm *m_axleWindow = nullptr;

    std::optional<bool> m_rfidInSettings;
    // Total text of the last completed measurement (red journal rows).
    QString m_lastMeasuredText;
    // An axle of the static weighing in progress was taken from typed text.
    bool m_staticTyped = false;
    QTimer *m_elsewhere = nullptr; // gathers the notices of a moment into one reading
    zv::scale::ReceiveSession *m_session = nullptr;
    zv::scale::Reading m_lastReading;
    QTimer *m_stableWait = nullptr; // a press waits for a moving weight to settle
    bool m_recordingNow = false;
    zv::journal::MeasurementState m_measurement = zv::journal::MeasurementState::Idle;
    QString m_lastPlotTitle; // event, vehicle, date and time of the last processed crossing
};

} // namespace zv::journal
