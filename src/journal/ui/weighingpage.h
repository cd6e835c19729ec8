#pragma once
// The weighing page "Взвешивание": the operator's workplace during a shift.
// The controls keep their design names as objectNames (tests find them so)
// and are the page's own: other windows ask for what they need through the
// methods below.
#include <QPointer>
#include <QWidget>

#include <QDate>
#include <QDateTime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "documents/core/documentrepository.h"

#include "journal/core/capturearchive.h"
#include "journal/core/measurementstate.h"

class QCheckBox;
class QComboBox;
class QDate;
class QDateEdit;
class QGroupBox;
class QLabel;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
namespace zv::journal {
class TBVViewWTelForm;
}

namespace zv {
class RadioGroup;
}
namespace zv::store {
class Dataset;
class DatasetModel;
class TBVDMod1;
} // namespace zv::store
namespace zv::reference {
class NamesRepository;
struct NameListDef;
} // namespace zv::reference
namespace zv::scale {
class AutoWeighing;
class ReceiveSession;
struct ProcessingResult;
} // namespace zv::scale
namespace zv::journal {
class EventRecorder;
class StaticWeighing;
struct RecordResult;
struct WeighingInput;
class WeighingPageUi;
} // namespace zv::journal

namespace zv::journal {

class TWeighingPage : public QWidget {
    Q_OBJECT
public:
    explicit TWeighingPage(QWidget *parent = nullptr);
    ~TWeighingPage() override;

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
    int waitingMeasurements() const { return int(m_waiting.size()); }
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

    // Shows or hides the RFID field, its label and its search button.
    void showRfidControls(bool on);

    // The yellow tint of required fields.
    static void markRequired(QWidget *field, bool required);

    // --- windows and actions of other subsystems, plugged in by the main
    // window. A button whose action is not plugged in does nothing.
    std::function<void()> RefTsExecute;         // vehicles reference
    std::function<void()> RefCargoExecute;      // cargo reference
    std::function<void()> RefCargoTypesExecute; // cargo types reference
    std::function<void()> RefDriverExecute;     // drivers reference
    std::function<void()> findVehicle;          // TBVFindTsForm, FindTsMode "MAIN"
    std::function<void()> findCargo;            // cargo search, FindMode "JRN"
    std::function<void()> findCargoType;        // cargo type search, FindMode "JRN"
    std::function<void()> findDriver;           // driver search, FindMode "JRN"
    std::function<void()> snapshotWindow;       // TBVPictureTsForm for the current journal row
    // The cargo document window for the document chosen in the documents
    // grid ("Заполнить документ" / "Изменить документ").
    std::function<void(const zv::documents::DocumentOpening &)> documentWindow;
    // The journal password dialog; deletion goes on only when it returns
    // true. Without it nothing is deleted.
    std::function<bool(QWidget *parent)> journalPasswordCheck;
    // The measurement button in the dynamic mode (start / end of the capture).
    // When plugged in it replaces the page's own dynamic measurement.
    std::function<void()> dynamicMeasurementButton;
    // The text of the threshold box of the settings ("Минимальный вес"),
    // checked before a dynamic measurement is processed.
    std::function<QString()> thresholdText;

    // --- dynamic and automatic weighing
    // The receive side: its capture holds the lines of a dynamic measurement,
    // its readings feed the live axle count of the automatic weighing.
    void attachSession(zv::scale::ReceiveSession *session);
    // Axles counted by the automatic weighing in the running measurement.
    int AutoAxleCount() const;
    // The result of the last processed dynamic measurement; nullptr before one.
    const zv::scale::ProcessingResult *lastProcessing() const { return m_lastProcessing.get(); }
    // The captured lines the last processing read.
    const QStringList &lastCapture() const { return m_lastCapture; }

    // What the search dialogs put back into the page.
    void setChosenVehicle(const QString &stateNumb, const QString &idrf, int transpId);
    void setChosenCargo(const QString &name, int cargoId);
    void setChosenCargoType(const QString &name, int cargoTypeId);
    void setChosenDriver(const QString &fio, int driverId);

    // The axle weights window; the page creates one when none was given.
    void setAxleWindow(TBVViewWTelForm *window);
    TBVViewWTelForm *axleWindow();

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

    // Draws one cell of the journal grid: a marked row is filled pure red
    // with its text in white. False when the cell is drawn the normal way.
    bool DBGrid1DrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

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

    // Selection fields (run on every change of their text, typed or set by
    // the program; a lookup's own write into the other identification field
    // does not start that field's lookup).
    void CBStateNumPropertiesChange();
    void CBRFIDPropertiesChange();
    void CBCargoPropertiesChange();
    void CBCargoTypesPropertiesChange();
    void CBDriverPropertiesChange();
    void ChBEmptyPropertiesChange();

    // Buttons.
    void BtFindStNumClick();
    void BtTSClick();
    void BtAddTsClick();
    void BtFindCargoClick();
    void BtRefCargoClick();
    void BtFindCargoTypesClick();
    void BtCargoTpClick();
    void cxButton13Click();
    void BtDriverClick();
    void cxButton6Click();
    void DBGrid1EditButtonClick();

    // Static weighing.
    void RGAxis1Click(int itemIndex);
    void BtSaveWClick();

private:
    friend class zv::journal::WeighingPageUi;

    // --- top panel: kind of weighing, date, operator, weight, measurement
    QGroupBox *GrBoxKind = nullptr; // "Вид взвешивания"
    QCheckBox *ChBEmpty = nullptr;
    QCheckBox *ChBRetry = nullptr;
    QLabel *ImLoad = nullptr;
    QLabel *ImEmpty = nullptr;
    QDateEdit *DateEditEv = nullptr;
    QLineEdit *EditOper = nullptr;
    QLineEdit *EditWeight = nullptr;
    QCheckBox *ChBOnInd = nullptr;
    QCheckBox *ChBOffInd = nullptr;
    QCheckBox *ChBKeyB = nullptr;
    QPushButton *BtSaveW = nullptr;
    QPushButton *BtPlot = nullptr; // "График проезда" of the last dynamic measurement
    zv::RadioGroup *RGAxis = nullptr;
    QLabel *LbAx1 = nullptr;
    QLineEdit *EditWg = nullptr;
    QLabel *LbAx2 = nullptr;
    QLineEdit *EditOst = nullptr;
    QCheckBox *ChBRFID1 = nullptr;

    // --- journal of the day
    QWidget *DBNav = nullptr;
    QTableView *DBGrid1 = nullptr;

    // --- identification and cargo
    QComboBox *CBStateNum = nullptr;
    QToolButton *BtFindStNum = nullptr;
    QToolButton *BtTS = nullptr;
    QLabel *lbRFID = nullptr;
    QComboBox *CBRFID = nullptr;
    QToolButton *BtFindRFID = nullptr;
    QLabel *LbRFIDdef = nullptr;
    QLabel *LbTr = nullptr;
    QLineEdit *EditStNumTr = nullptr;
    QLineEdit *EditComment = nullptr;
    QComboBox *CBCargo = nullptr;
    QToolButton *BtFindCargo = nullptr;
    QToolButton *BtRefCargo = nullptr;
    QComboBox *CBCargoTypes = nullptr;
    QToolButton *BtFindCargoTypes = nullptr;
    QToolButton *BtCargoTp = nullptr;
    QComboBox *CBDriver = nullptr;
    QToolButton *cxButton13 = nullptr;
    QToolButton *BtDriver = nullptr;
    QLineEdit *EditCargoProp = nullptr;
    QComboBox *CBEven = nullptr;

    // --- vehicle and documents
    QTableView *DBGrid2 = nullptr;
    QPushButton *BtAddTs = nullptr;
    QTableView *DBGrid3 = nullptr;
    QPushButton *BtWriteDoc = nullptr;
    QPushButton *BtUpDoc = nullptr;

    // --- bottom row
    QPushButton *BtDel = nullptr;
    QPushButton *BtKadr = nullptr;
    QPushButton *BtChangeOper = nullptr;
    QPushButton *BtExp1C = nullptr;
    QPushButton *cxButton6 = nullptr; // "Выход"

    void connectHandlers();
    void showWeightCurrent();
    bool fillTransportLists(bool withRfid);
    bool fillList(QComboBox *box, zv::reference::NamesRepository &names);
    void refillAfterReference(const std::function<void()> &reference, QComboBox *box,
                              const zv::reference::NameListDef &list, const QString &displayName);
    void vehicleLookup(bool byNumber);
    // The row whose name equals the text, letter case ignored: *id its
    // identifier, -1 for none. False after an engine error (box shown).
    bool nameLookup(const zv::reference::NameListDef &list, const QString &text, const QString &displayName, int *id);
    void afterStaticRecording(bool uncheckEmpty);
    void dynamicBtSaveWClick();
    void BtPlotClick();
    void plotOfJournalEvent();
    void endAutomaticMeasurement(bool takeCount);
    // One ended dynamic measurement: its own lines and the axles to find.
    struct EndedMeasurement {
        QStringList lines;
        bool cut = false;
        int axleCount = 0;
        QDate date;
        QString time;
        bool automatic = false; // the crossing started the measurement by itself
        QDateTime started, ended;
    };
    void endDynamicMeasurement();
    void retryDynamicRecording();
    void DataProcessing(const EndedMeasurement &m);
    void processWaitingMeasurements();
    // The caption and state from what the dynamic measurement holds: a
    // capture running, else a measurement awaiting its data, else idle.
    void refreshDynamicState();
    // A measurement that will not be recorded goes to the archive with its
    // outcome (replayable later); the operator is told when it is dropped.
    void archiveUnrecorded(zv::journal::ArchivedCapture archived, const QString &outcome);
    void discardDynamicMeasurements(const QString &why);
    void liveReading(const QString &weightText);
    void applyRecordResult(const zv::journal::RecordResult &r);
    void axleWindowClosedByOperator();
    void showAxleRows();
    void syncCountersFromCore();
    void journalCursorMoved(int recNo);
    void journalGridRowChanged(int row);
    // The shift date follows the calendar of the workstation's clock at
    // midnight, and the day's journal and documents re-open on the new day,
    // unless the operator chose another date by hand.
    void followCalendar();
    void setShiftDate(const QDate &date);

    zv::store::TBVDMod1 &m_dm;
    std::unique_ptr<zv::journal::StaticWeighing> m_static;
    std::unique_ptr<zv::journal::WeighingPageUi> m_recorderUi;
    std::unique_ptr<zv::journal::EventRecorder> m_recorder;
    QPointer<TBVViewWTelForm> m_axleWindow;
    bool m_axleWindowPlaced = false; // the axle window got its first place

    zv::store::DatasetModel *m_journalModel = nullptr;
    zv::store::DatasetModel *m_vehicleModel = nullptr;
    zv::store::DatasetModel *m_documentModel = nullptr;

    std::optional<bool> m_rfidInSettings;
    // Set while a lookup writes the other identification field, or a list is
    // refilled: those writes start no lookup of their own.
    int m_quietFields = 0;
    bool m_syncingJournal = false;
    bool m_settingShiftDate = false; // the page itself sets DateEditEv
    bool m_shiftDateByHand = false;  // the operator chose a date other than today's
    // Total text of the last completed static measurement (red journal rows).
    QString m_lastMeasuredText;
    // Where the weight came from: EditWeight's text was typed by the operator
    // (not set by a reading); an axle of the static weighing in progress was
    // taken from typed text; how the dynamic measurement awaiting its
    // recording was fixed.
    bool m_weightTextTyped = false;
    bool m_staticTyped = false;
    int m_pendingFixation = 0;
    zv::journal::MeasurementState m_measurement = zv::journal::MeasurementState::Idle;

    zv::scale::ReceiveSession *m_session = nullptr;
    std::unique_ptr<zv::scale::AutoWeighing> m_auto;
    int m_axleCountToFind = 0; // AxleCountToFind of the measurement being ended
    std::unique_ptr<zv::scale::ProcessingResult> m_lastProcessing;
    QString m_lastPlotTitle; // event, vehicle, date and time of the last processed crossing
    QStringList m_lastCapture;
    // The capture of the dynamic measurement awaiting its recording (kept
    // for the retry); goes into the archive with the event.
    std::optional<zv::journal::ArchivedCapture> m_pendingCapture;
    // The dynamic measurement capturing now, and by whose start.
    enum class Capturing { None, ByOperator, Automatically };
    Capturing m_capturing = Capturing::None;
    // Measurements ended while another awaited its data, oldest first.
    std::deque<EndedMeasurement> m_waiting;
    bool m_processing = false; // a measurement is being processed (its boxes may be open)
};

} // namespace zv::journal
