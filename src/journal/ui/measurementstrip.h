#pragma once
// The strip along the top of the weighing page: the kind of weighing, the
// shift date and the operator, the current weight with the boxes of the
// indicator link, the measurement button, the plot of the last crossing,
// the number of axles and the axle counters.
#include <QWidget>

#include "journal/core/measurementstate.h"
#include "scale/core/reading.h"

class QCheckBox;
class QDate;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zv {
class RadioGroup;
}

namespace zv::journal {

class MeasurementStrip : public QWidget {
    Q_OBJECT
public:
    explicit MeasurementStrip(QWidget *parent = nullptr);

    // --- kind of weighing ("Пустой", "Перевзвешивание")
    bool emptyChecked() const;
    bool retryChecked() const;
    // Unchecks the boxes (each unchecking runs its change as the operator's would).
    void uncheckEmpty();
    void uncheckRetry();
    // The picture of a loaded or an empty vehicle.
    void showEmptyPicture(bool empty);

    // --- shift date and operator
    QDate shiftDate() const;
    // The page's own setting of the date (not a choice of the operator).
    void setShiftDate(const QDate &date);
    // The operator chose a date other than today's.
    bool shiftDateByHand() const { return m_shiftDateByHand; }
    // Start of the shift: today's date, not the operator's choice.
    void startShift(const QDate &today);
    void showOperatorName(const QString &shortName);
    bool rfidChecked() const;
    void setRfidChecked(bool on); // by the program: starts nothing

    // --- current weight and the indicator link
    void showWeight(const QString &text);
    // The state of the weight beside it, by colour and by word: stable,
    // moving, no data, overload ... and the unit ("кг", "т").
    void showWeightState(zv::scale::WeightState state);
    void showWaitingForStable(bool waiting);
    void showWeightUnit(const QString &unit);
    QString weightStateText() const;
    QString weightText() const;
    // The weight text was typed by the operator (not set by a reading).
    bool weightTyped() const { return m_weightTyped; }
    void showPollingOn();
    void showPollingOff();
    void showIndicatorSilent();
    void showPollingRunning();
    void showPollingClosed();
    void showKeyboardEntry();
    void refuseKeyboardEntry();
    // Before a measurement: keyboard entry ends, the weight box is read-only again.
    void leaveKeyboardEntry();
    // Start of the work on the page: polling off, "Вкл." enabled.
    void resetPolling();
    bool pollingOnChecked() const;
    bool keyboardEntryChecked() const;

    // --- measurement
    void showMeasurementState(MeasurementState state, bool staticMode);
    // Presses the measurement button when it can be pressed (the F2 key).
    void pressMeasurementButton();
    // Counters and the plot button for the weighing mode.
    void applyWeighingMode(bool staticMode);
    void enablePlot();
    int chosenAxleItem() const;
    bool axleChoiceEnabled() const;
    void setAxleChoiceEnabled(bool enabled);
    void clearAxleChoice();
    // "Взвешенно осей" / "осталось взвесить".
    void showCounters(const QString &weighed, const QString &remaining);
    // The live count of an automatic measurement: shown from its start,
    // counted on, hidden at its end.
    void showLiveCount(const QString &count);
    void countLive(const QString &count);
    void hideLiveCount();

signals:
    // "Пустой" changed (by any means).
    void emptyToggled(bool checked);
    // The operator checked or unchecked "Перевзвешивание" / "При работе используется RFID".
    void retryClickedByOperator(bool checked);
    void rfidClickedByOperator();
    // The operator changed a box of the indicator link (by any means).
    void pollingOnClicked();
    void pollingOffClicked();
    void keyboardEntryClicked();
    void measurementButtonPressed();
    void plotRequested();
    // The operator chose a number of axles (item 0 = "2 (Две)").
    void axlesChosen(int itemIndex);

private:
    // Polling switched on or off: the switch just used gives way to the other one.
    void passSwitch(QWidget *from, QWidget *to);
    void showWeightCurrent();
    // The state label: its word, its colours, and the weight box's
    // description for the accessibility bus.
    void setStateLabel(const QString &word, const QString &name, const QColor &back, const QColor &fore);

    zv::scale::WeightState m_weightState = zv::scale::WeightState::NoData;
    bool m_waitingForStable = false;

    QGroupBox *GrBoxKind = nullptr; // "Вид взвешивания"
    QCheckBox *ChBEmpty = nullptr;
    QCheckBox *ChBRetry = nullptr;
    QLabel *ImLoad = nullptr;
    QLabel *ImEmpty = nullptr;
    QDateEdit *DateEditEv = nullptr;
    QLineEdit *EditOper = nullptr;
    QCheckBox *ChBRFID1 = nullptr;
    QLineEdit *EditWeight = nullptr;
    QCheckBox *ChBOnInd = nullptr;
    QCheckBox *ChBOffInd = nullptr;
    QCheckBox *ChBKeyB = nullptr;
    QLabel *LbWeightUnit = nullptr;  // "кг" / "т"
    QLabel *LbWeightState = nullptr; // "стабильно", "в движении" ...
    QPushButton *BtSaveW = nullptr;
    QPushButton *BtPlot = nullptr; // "График проезда" of the last dynamic measurement
    zv::RadioGroup *RGAxis = nullptr;
    QLabel *LbAx1 = nullptr;
    QLineEdit *EditWg = nullptr;
    QLabel *LbAx2 = nullptr;
    QLineEdit *EditOst = nullptr;

    bool m_settingShiftDate = false; // the page itself sets DateEditEv
    bool m_shiftDateByHand = false;
    bool m_weightTyped = false;
};

} // namespace zv::journal
