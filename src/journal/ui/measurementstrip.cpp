/*
 * Builds the strip along the top of the weighing page and keeps its widgets in step with the
 * indicator link, keyboard entry and the measurement. The constructor creates and lays out the
 * widgets, then forwards the boxes and buttons to the strip's signals. The show… methods set the
 * boxes through setCheckedByProgram, so a program change is not taken as the operator's. Three
 * flags are shared between methods: m_settingShiftDate separates the page's own date writes from
 * the operator's, m_weightTyped records typed weight, and m_waitingForStable keeps the wait's word
 * over showWeightState. showWeightState stores every state it is given in m_weightState, so the
 * label can be restored when a wait or keyboard entry ends.
 */
#include "journal/ui/measurementstrip.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/clock.h"
#include "journal/ui/pagewidgets.h"
#include "widgets/accessible.h"
#include "widgets/operatortoggle.h"
#include "widgets/radiogroup.h"

namespace zv::journal {

using namespace pagewidgets;

namespace {

// Drawing of a lorry, loaded or empty, for an installation whose pictures
// cannot be decoded (JPEG plugin missing).
QPixmap lorryPicture(bool loaded)
{
    // Drawn at 160x90; the labels scale it to their fixed 120x68, so only the proportions matter.
    QPixmap pm(160, 90);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(70, 110, 190));
    p.drawRect(8, 30, 36, 34); // cab
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(48, 20, 104, 44); // body
    if (loaded) {
        p.setBrush(QColor(150, 100, 50));
        // Qt angles are in sixteenths of a degree: 0 to 180*16 draws the upper half of the ellipse
        // in the 100x44 rect, a heap whose flat edge lies at y 22, just inside the body's top at y
        // 20.
        p.drawChord(QRect(50, 0, 100, 44), 0, 180 * 16);
    }
    p.setBrush(Qt::black);
    // The wheels are centred at y 70 with radius 11, so they reach from y 59 to 81 and overlap the
    // bottom edges of the cab and body at y 64; x 26 lies under the cab, the other two under the
    // body.
    for (int x : {26, 90, 128})
        p.drawEllipse(QPoint(x, 70), 11, 11);
    return pm;
}

// The JPEG pictures kept with the page.
QPixmap vehiclePicture(bool loaded)
{
    // A missing resource or an undecodable file leaves the pixmap null, and the drawn lorry is
    // used instead.
    QPixmap pm(loaded ? QStringLiteral(":/journal/pictures/loaded.jpg")
                      : QStringLiteral(":/journal/pictures/empty.jpg"));
    return pm.isNull() ? lorryPicture(loaded) : pm;
}

} // namespace

MeasurementStrip::MeasurementStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MeasurementStrip"));
    // Widgets are created in reading order: the focus chain follows it.
    auto *top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);

    GrBoxKind = new QGroupBox(QStringLiteral("Вид взвешивания"), this);
    GrBoxKind->setObjectName(QStringLiteral("GrBoxKind"));
    auto *kind = new QGridLayout(GrBoxKind);
    ChBEmpty = new QCheckBox(QStringLiteral("Пустой"), GrBoxKind);
    ChBEmpty->setObjectName(QStringLiteral("ChBEmpty"));
    ChBRetry = new QCheckBox(QStringLiteral("Перевзвешивание"), GrBoxKind);
    ChBRetry->setObjectName(QStringLiteral("ChBRetry"));
    ImLoad = new QLabel(GrBoxKind);
    ImLoad->setObjectName(QStringLiteral("ImLoad"));
    ImLoad->setPixmap(vehiclePicture(true));
    ImLoad->setScaledContents(true);
    // A fixed size with scaled contents gives both pictures the same frame whichever source they
    // came from; 120x68 keeps close to the 160x90 proportions of the drawing.
    ImLoad->setFixedSize(120, 68);
    ImEmpty = new QLabel(GrBoxKind);
    ImEmpty->setObjectName(QStringLiteral("ImEmpty"));
    ImEmpty->setPixmap(vehiclePicture(false));
    ImEmpty->setScaledContents(true);
    ImEmpty->setFixedSize(120, 68);
    // "Пустой" starts unchecked, so only the loaded picture is shown; showEmptyPicture swaps the
    // two.
    ImEmpty->hide();
    // The picture stands under the check boxes: the group stays narrow.
    kind->addWidget(ChBEmpty, 0, 0);
    kind->addWidget(ChBRetry, 1, 0);
    kind->addWidget(ImLoad, 2, 0, Qt::AlignHCenter);
    // Both pictures share cell (2, 0); only one is visible at a time, so the cell never holds two.
    kind->addWidget(ImEmpty, 2, 0, Qt::AlignHCenter);
    top->addWidget(GrBoxKind);

    auto *dateOper = new QGridLayout;
    top->addLayout(dateOper);
    DateEditEv = new QDateEdit(this);
    DateEditEv->setObjectName(QStringLiteral("DateEditEv"));
    DateEditEv->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dateOper->addWidget(zv::caption(label(QStringLiteral("Дата: "), this), DateEditEv), 0, 0);
    dateOper->addWidget(DateEditEv, 0, 1);
    EditOper = edit("EditOper", this);
    EditOper->setReadOnly(true);
    dateOper->addWidget(zv::caption(label(QStringLiteral("Оператор"), this), EditOper), 1, 0);
    dateOper->addWidget(EditOper, 1, 1);
    ChBRFID1 = new QCheckBox(QStringLiteral("При работе используется RFID "), this);
    ChBRFID1->setObjectName(QStringLiteral("ChBRFID1"));
    dateOper->addWidget(ChBRFID1, 2, 0, 1, 2);

    auto *weightBox = new QVBoxLayout;
    top->addLayout(weightBox, 1);
    EditWeight = edit("EditWeight", this);
    // Read-only from the start: only showKeyboardEntry makes the weight box writable.
    EditWeight->setReadOnly(true);
    // Only the operator's typing emits textEdited; a reading sets the text.
    connect(EditWeight, &QLineEdit::textEdited, this, [this] { m_weightTyped = true; });
    EditWeight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    {
        QFont f = EditWeight->font();
        f.setPointSize(36);
        f.setBold(true);
        EditWeight->setFont(f);
    }
    weightBox->addWidget(zv::caption(label(QStringLiteral(" Текущий вес"), this), EditWeight));
    {
        auto *row = new QHBoxLayout;
        row->addWidget(EditWeight, 1);
        LbWeightUnit = new QLabel(QStringLiteral("кг"), this);
        LbWeightUnit->setObjectName(QStringLiteral("LbWeightUnit"));
        QFont f = LbWeightUnit->font();
        f.setPointSize(20);
        f.setBold(true);
        LbWeightUnit->setFont(f);
        row->addWidget(LbWeightUnit);
        weightBox->addLayout(row);
        LbWeightState = new QLabel(this);
        LbWeightState->setObjectName(QStringLiteral("LbWeightState"));
        LbWeightState->setAlignment(Qt::AlignCenter);
        // Without auto-fill the Window colour that setStateLabel puts in the palette would not
        // paint the label's background.
        LbWeightState->setAutoFillBackground(true);
        // Reuses the unit label's bold font at 11 points instead of 20.
        f.setPointSize(11);
        LbWeightState->setFont(f);
        weightBox->addWidget(LbWeightState);
    }
    ChBOnInd = new QCheckBox(QStringLiteral("Вкл.   опрос весового индикатора "), this);
    ChBOnInd->setObjectName(QStringLiteral("ChBOnInd"));
    ChBOffInd = new QCheckBox(QStringLiteral("Выкл. опрос весового индикатора "), this);
    ChBOffInd->setObjectName(QStringLiteral("ChBOffInd"));
    // Only one of the two polling boxes is enabled at a time; passSwitch moves the enabled state
    // between them.
    ChBOffInd->setEnabled(false);
    ChBKeyB = new QCheckBox(QStringLiteral("Ввод веса ТС с клавиатуры"), this);
    ChBKeyB->setObjectName(QStringLiteral("ChBKeyB"));
    weightBox->addWidget(ChBOnInd);
    weightBox->addWidget(ChBOffInd);
    weightBox->addWidget(ChBKeyB);
    // Traced at construction: no wait, keyboard entry unchecked, "Вкл." unchecked and enabled, so
    // the label reads "опрос выключен".
    showWeightState(zv::scale::WeightState::NoData);

    auto *measure = new QVBoxLayout;
    top->addLayout(measure);
    BtSaveW = new QPushButton(QStringLiteral("&Начать измерения"), this);
    BtSaveW->setObjectName(QStringLiteral("BtSaveW"));
    measure->addWidget(BtSaveW);
    BtSaveW->setToolTip(QStringLiteral("Клавиша F2"));
    // The plot of the last dynamic measurement, beside the axle weights.
    BtPlot = new QPushButton(QStringLiteral("&График проезда"), this);
    BtPlot->setObjectName(QStringLiteral("BtPlot"));
    // Hidden and disabled until applyWeighingMode(false) shows it and enablePlot enables it.
    BtPlot->setEnabled(false);
    BtPlot->hide();
    measure->addWidget(BtPlot);
    // Item i stands for i + 2 axles: item 3 is "5 (Пять)".
    RGAxis = new zv::RadioGroup(QStringLiteral("Количество осей ТС"),
                                {QStringLiteral("2 (Две)"), QStringLiteral("3 (Три)"), QStringLiteral("4 (Четыре)"),
                                 QStringLiteral("5 (Пять)"), QStringLiteral("6 (Шесть)"), QStringLiteral("7 (Семь)"),
                                 QStringLiteral("8 (Восемь)"), QStringLiteral("9 (Девять)"),
                                 QStringLiteral("10 (Десять)"), QStringLiteral("11 (Одинадцать)")},
                                3, this);
    RGAxis->setObjectName(QStringLiteral("RGAxis"));
    measure->addWidget(RGAxis);
    auto *axles = new QHBoxLayout;
    measure->addLayout(axles);
    LbAx1 = label(QStringLiteral("Взвешенно осей"), this, "LbAx1");
    EditWg = edit("EditWg", this);
    EditWg->setReadOnly(true);
    zv::caption(LbAx1, EditWg);
    LbAx2 = label(QStringLiteral("осталось взвесить"), this, "LbAx2");
    EditOst = edit("EditOst", this);
    EditOst->setReadOnly(true);
    zv::caption(LbAx2, EditOst);
    // The axle counters stand out in red while the operator weighs.
    for (QLabel *l : {LbAx1, LbAx2})
        l->setStyleSheet(QStringLiteral("color: #ff0000;"));
    // The counters hold one or two digits.
    for (QLineEdit *e : {EditWg, EditOst})
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    axles->addWidget(LbAx1);
    axles->addWidget(EditWg);
    axles->addWidget(LbAx2);
    axles->addWidget(EditOst);
    axles->addStretch(1);

    // A date chosen by the operator stays; the page's own settings of the
    // date do not count as a choice.
    connect(DateEditEv, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        // dateChanged fires for setDate as well as for the operator's choice, so the page's own
        // writes are filtered out; choosing today's date again clears the flag.
        if (!m_settingShiftDate)
            m_shiftDateByHand = date != zv::Clock::today();
    });
    // toggled fires whether the program or the operator changes the box, so uncheckEmpty also
    // swaps the pictures and emits emptyToggled.
    connect(ChBEmpty, &QCheckBox::toggled, this, [this](bool checked) {
        showEmptyPicture(checked);
        emit emptyToggled(checked);
    });
    // The boxes' operations run on the operator's change of their state by
    // any means; the states the program sets start nothing.
    zv::onOperatorToggle(ChBRetry, this, [this] { emit retryClickedByOperator(ChBRetry->isChecked()); });
    zv::onOperatorToggle(ChBRFID1, this, [this] { emit rfidClickedByOperator(); });
    zv::onOperatorToggle(ChBOnInd, this, [this] { emit pollingOnClicked(); });
    zv::onOperatorToggle(ChBOffInd, this, [this] { emit pollingOffClicked(); });
    zv::onOperatorToggle(ChBKeyB, this, [this] { emit keyboardEntryClicked(); });
    connect(BtSaveW, &QPushButton::clicked, this, &MeasurementStrip::measurementButtonPressed);
    connect(BtPlot, &QPushButton::clicked, this, &MeasurementStrip::plotRequested);
    connect(RGAxis, &zv::RadioGroup::itemClicked, this, &MeasurementStrip::axlesChosen);
}

bool MeasurementStrip::emptyChecked() const { return ChBEmpty->isChecked(); }

bool MeasurementStrip::retryChecked() const { return ChBRetry->isChecked(); }

void MeasurementStrip::uncheckEmpty() { ChBEmpty->setChecked(false); }

void MeasurementStrip::uncheckRetry() { ChBRetry->setChecked(false); }

void MeasurementStrip::showEmptyPicture(bool empty)
{
    ImLoad->setVisible(!empty);
    ImEmpty->setVisible(empty);
}

QDate MeasurementStrip::shiftDate() const { return DateEditEv->date(); }

void MeasurementStrip::setShiftDate(const QDate &date)
{
    // dateChanged is delivered synchronously inside setDate, so the handler runs while the flag is
    // set and leaves m_shiftDateByHand as it was.
    m_settingShiftDate = true;
    DateEditEv->setDate(date);
    m_settingShiftDate = false;
}

void MeasurementStrip::startShift(const QDate &today)
{
    // Cleared before the date is set, so a date chosen on a previous shift does not carry over;
    // the read-only edit then refuses typed changes.
    m_shiftDateByHand = false;
    setShiftDate(today);
    DateEditEv->setReadOnly(true);
}

void MeasurementStrip::showOperatorName(const QString &shortName) { EditOper->setText(shortName); }

bool MeasurementStrip::rfidChecked() const { return ChBRFID1->isChecked(); }

void MeasurementStrip::setRfidChecked(bool on) { zv::setCheckedByProgram(ChBRFID1, on); }

void MeasurementStrip::showWeight(const QString &text)
{
    // Brings the box back from the greyed "нет данных" state before the text goes in.
    showWeightCurrent();
    EditWeight->setText(text);
    // setText emits no textEdited, so the flag is cleared by hand: a reading replaces whatever the
    // operator typed.
    m_weightTyped = false;
}

// The weight box shows what the indicator sends (not the greyed "нет данных"
// of a silent indicator).
void MeasurementStrip::showWeightCurrent()
{
    // Called for every reading: only a change is made.
    if (!EditWeight->isEnabled())
        EditWeight->setEnabled(true);
    // The placeholder is only ever set by showIndicatorSilent.
    if (!EditWeight->placeholderText().isEmpty())
        EditWeight->setPlaceholderText(QString());
}

QString MeasurementStrip::weightText() const { return EditWeight->text(); }

void MeasurementStrip::setStateLabel(const QString &word, const QString &name, const QColor &back, const QColor &fore)
{
    // Compared by word alone: the colours and accessible texts change only when the word changes,
    // so repeated calls for every reading are cheap.
    if (LbWeightState->text() == word)
        return;
    LbWeightState->setText(word);
    LbWeightState->setAccessibleName(name);
    QPalette pal = LbWeightState->palette();
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, fore);
    LbWeightState->setPalette(pal);
    EditWeight->setAccessibleDescription(name);
}

void MeasurementStrip::showWeightState(zv::scale::WeightState state)
{
    using zv::scale::WeightState;
    // Stored even during a wait, so showWaitingForStable(false) restores the latest state, not the
    // one from before the wait.
    m_weightState = state;
    if (m_waitingForStable)
        return; // the wait's word stays until the wait ends
    // Keyboard entry hides the indicator's state whatever it is.
    if (ChBKeyB->isChecked()) {
        setStateLabel(QStringLiteral("ввод с клавиатуры"), QStringLiteral("Вес: ввод с клавиатуры"),
                      QColor(0xff, 0xf2, 0xcc), Qt::black);
        return;
    }
    // NoData with "Вкл." unchecked but enabled means polling is switched off; after
    // showIndicatorSilent "Вкл." is disabled, so the grey NoData word of the switch below is shown
    // instead.
    if (state == WeightState::NoData && !ChBOnInd->isChecked() && ChBOnInd->isEnabled()) {
        setStateLabel(QStringLiteral("опрос выключен"), QStringLiteral("Вес: опрос индикатора выключен"),
                      QColor(0xd9, 0xd9, 0xd9), Qt::black);
        return;
    }
    const QString word = zv::scale::stateWord(state);
    const QString name = QStringLiteral("Вес: ") + word;
    // Green for stable, amber for moving or unknown, red for overload or underload, grey for no
    // data.
    switch (state) {
    case WeightState::Stable:
        setStateLabel(word, name, QColor(0x1e, 0x7b, 0x34), Qt::white);
        break;
    case WeightState::Moving:
    case WeightState::Unknown:
        setStateLabel(word, name, QColor(0xff, 0xc1, 0x07), Qt::black);
        break;
    case WeightState::Overload:
    case WeightState::Underload:
        setStateLabel(word, name, QColor(0xc6, 0x28, 0x28), Qt::white);
        break;
    case WeightState::NoData:
        setStateLabel(word, name, QColor(0x75, 0x75, 0x75), Qt::white);
        break;
    }
}

void MeasurementStrip::showWaitingForStable(bool waiting)
{
    m_waitingForStable = waiting;
    // Both branches write the label: the wait's word on entry, the stored state's word on exit.
    if (waiting)
        setStateLabel(QStringLiteral("ожидание успокоения веса"), QStringLiteral("Вес: ожидание успокоения"),
                      QColor(0xff, 0xc1, 0x07), Qt::black);
    else
        showWeightState(m_weightState);
}

void MeasurementStrip::showWeightUnit(const QString &unit)
{
    // Skips a repeated unit, like the state label does.
    if (LbWeightUnit->text() == unit)
        return;
    LbWeightUnit->setText(unit);
    LbWeightUnit->setAccessibleName(QStringLiteral("Единица веса: ") + unit);
}

QString MeasurementStrip::weightStateText() const { return LbWeightState->text(); }

void MeasurementStrip::passSwitch(QWidget *from, QWidget *to)
{
    // The other switch is enabled first and takes the focus: a disabled box
    // with the focus would hand it to whatever comes next ("Ввод веса ТС с
    // клавиатуры").
    const bool hadFocus = from->hasFocus();
    to->setEnabled(true);
    if (hadFocus)
        to->setFocus(Qt::OtherFocusReason);
    from->setEnabled(false);
}

void MeasurementStrip::showPollingOn()
{
    // Polling on: "Вкл." gives way to "Выкл.", keyboard entry ends, and the box waits empty and
    // read-only for the first reading.
    showWeightCurrent();
    passSwitch(ChBOnInd, ChBOffInd);
    zv::setCheckedByProgram(ChBOffInd, false);
    zv::setCheckedByProgram(ChBKeyB, false);
    EditWeight->clear();
    EditWeight->setReadOnly(true);
    showWeightState(zv::scale::WeightState::NoData);
}

void MeasurementStrip::showPollingOff()
{
    showWeightCurrent();
    // "Вкл." is unchecked before it takes the enabled state back from "Выкл.".
    zv::setCheckedByProgram(ChBOnInd, false);
    passSwitch(ChBOffInd, ChBOnInd);
    EditWeight->clear();
    EditWeight->setReadOnly(true);
    showWeightState(zv::scale::WeightState::NoData);
}

void MeasurementStrip::showIndicatorSilent()
{
    // "Вкл." stays disabled until the operator switches polling off.
    zv::setCheckedByProgram(ChBOnInd, false);
    zv::setCheckedByProgram(ChBOffInd, true);
    // No weight rather than a "0" that reads as an empty platform: the last
    // reading is older than the silence limit and is not shown as current.
    EditWeight->clear();
    EditWeight->setPlaceholderText(QStringLiteral("нет данных"));
    // The disabled box shows the placeholder greyed; showWeightCurrent undoes both at the next
    // reading or mode change.
    EditWeight->setEnabled(false);
    showWeightState(zv::scale::WeightState::NoData);
}

void MeasurementStrip::showPollingRunning()
{
    // Both check states are set before the switch passes, so the enabled "Выкл." is shown
    // unchecked.
    zv::setCheckedByProgram(ChBOnInd, true);
    zv::setCheckedByProgram(ChBOffInd, false);
    passSwitch(ChBOnInd, ChBOffInd);
}

// Only "Вкл." is unchecked; which polling box is enabled is left as it is.
void MeasurementStrip::showPollingClosed() { zv::setCheckedByProgram(ChBOnInd, false); }

void MeasurementStrip::showKeyboardEntry()
{
    showWeightCurrent();
    // Keyboard entry shows "Выкл." checked and "Вкл." unchecked; their enabled states are not
    // touched here.
    zv::setCheckedByProgram(ChBOnInd, false);
    zv::setCheckedByProgram(ChBOffInd, true);
    zv::setCheckedByProgram(ChBKeyB, true);
    // An empty box: only what the operator types is a weight, never the
    // last reading left standing in it.
    EditWeight->clear();
    m_weightTyped = false;
    EditWeight->setReadOnly(false);
    showWeightState(zv::scale::WeightState::NoData);
}

// Only the box is unchecked; the weight box and the state label are left as they were.
void MeasurementStrip::refuseKeyboardEntry() { zv::setCheckedByProgram(ChBKeyB, false); }

void MeasurementStrip::leaveKeyboardEntry()
{
    // A no-op outside keyboard entry, so it can be called before every measurement without
    // touching the indicator's display.
    if (ChBKeyB->isChecked()) {
        zv::setCheckedByProgram(ChBKeyB, false);
        EditWeight->setReadOnly(true);
        // The label goes back to the indicator's last stored state.
        showWeightState(m_weightState);
    }
}

void MeasurementStrip::resetPolling()
{
    // The indicator is not polled until the operator switches polling on.
    zv::setCheckedByProgram(ChBOnInd, false);
    zv::setCheckedByProgram(ChBOffInd, false);
    passSwitch(ChBOffInd, ChBOnInd);
    showWeightState(zv::scale::WeightState::NoData);
}

bool MeasurementStrip::pollingOnChecked() const { return ChBOnInd->isChecked(); }

bool MeasurementStrip::keyboardEntryChecked() const { return ChBKeyB->isChecked(); }

void MeasurementStrip::showMeasurementState(MeasurementState state, bool staticMode)
{
    // Alt and the caption's first letter press it too (F2 in every state).
    BtSaveW->setText(QLatin1Char('&') + measurementCaption(state, staticMode));
}

void MeasurementStrip::pressMeasurementButton()
{
    // click() emits clicked and so measurementButtonPressed, as a mouse press would; a hidden or
    // disabled button ignores F2.
    if (BtSaveW->isEnabled() && BtSaveW->isVisible())
        BtSaveW->click();
}

void MeasurementStrip::applyWeighingMode(bool staticMode)
{
    // Static weighing shows the axle counters; dynamic weighing hides them and shows the plot
    // button.
    for (QWidget *w : {static_cast<QWidget *>(LbAx1), static_cast<QWidget *>(LbAx2), static_cast<QWidget *>(EditWg),
                       static_cast<QWidget *>(EditOst)})
        w->setVisible(staticMode);
    BtPlot->setVisible(!staticMode);
}

void MeasurementStrip::enablePlot() { BtPlot->setEnabled(true); }

int MeasurementStrip::chosenAxleItem() const { return RGAxis->itemIndex(); }

bool MeasurementStrip::axleChoiceEnabled() const { return RGAxis->isEnabled(); }

void MeasurementStrip::setAxleChoiceEnabled(bool enabled) { RGAxis->setEnabled(enabled); }

void MeasurementStrip::clearAxleChoice() { RGAxis->setItemIndex(-1); }

void MeasurementStrip::showCounters(const QString &weighed, const QString &remaining)
{
    EditWg->setText(weighed);
    EditOst->setText(remaining);
}

void MeasurementStrip::showLiveCount(const QString &count)
{
    // Only the weighed counter and its label are shown, even in dynamic mode where
    // applyWeighingMode hid them; hideLiveCount hides them again regardless of the mode.
    LbAx1->show();
    EditWg->show();
    EditWg->setText(count);
}

void MeasurementStrip::countLive(const QString &count) { EditWg->setText(count); }

void MeasurementStrip::hideLiveCount()
{
    LbAx1->hide();
    EditWg->hide();
}

} // namespace zv::journal
