/*
 * The settings page: a tab widget with its tab column on the left, each tab filled by one build
 * method into a content widget capped in width. The widgets show and edit the shared settings()
 * object. Handlers write into it when the operator clicks "Применить" or toggles a box, and emit
 * signals so other pages follow the mode, the automatic start and the RFID switch.
 * readSettingsFile loads the ini file from the program directory into settings() and hands the
 * page state to showState. state() and writeSettingsFile take the values back out for saving. The
 * default ports come from the port lists, so setPortNames fills them first.
 */
#include "app/ui/settingspage.h"

#include <algorithm>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/inifile.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/runvalues.h"
#include "base/settingsvalues.h"
#include "scale/core/instrument.h"
#include "widgets/accessible.h"
#include "widgets/filedialogs.h"
#include "widgets/operatortoggle.h"
#include "widgets/radiogroup.h"

using zv::settings;

namespace zv::app {

namespace {

// Order matters: buildPortLists picks the default by index (8 is "19200"), and applyPortLists
// stores indices, not texts.
const QStringList kBaudRates = {"110",   "300",   "600",   "1200",   "2400",   "4800",   "9600",   "14400",  "19200",
                                "38400", "56000", "57600", "115200", "128000", "230400", "256000", "460800", "921600"};
// Index 3, "8", is the default chosen by buildPortLists.
const QStringList kDataBits = {"5", "6", "7", "8"};
// Index 0, no parity, is the default both in buildPortLists and in selectDefaults.
const QStringList kParities = {QStringLiteral("Нет"), QStringLiteral("Нечет"), QStringLiteral("Чет"),
                               QStringLiteral("Маркер(1)"), QStringLiteral("Пробел(0)")};
// Index 0, one stop bit, is the default.
const QStringList kStopBits = {"1", "1.5", "2"};
// Index 2, no flow control, is the default in buildPortLists and selectDefaults.
const QStringList kFlowControls = {QStringLiteral("Xon/Xoff"), QStringLiteral("Аппаратное"), QStringLiteral("Нет")};
// Item 0 of CBMode; CBModeClick treats every other item as dynamic.
const QString kStatic = QStringLiteral("Статический режим");
const QString kDynamic = QStringLiteral("Динамический режим");

// Editable but NoInsert: the operator may type a value that is in no item, and it is not added, so
// currentText can differ from the item at currentIndex.
QComboBox *listBox(const QString &name, const QStringList &items, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    return c;
}

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The buttons of a box side by side, in their order.
QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    for (QPushButton *b : buttons)
        row->addWidget(b);
    return row;
}

// A box's number field on one line: its caption, the field and the hint
// that follows it.
void captionedNumber(QGridLayout *grid, const QString &caption, QLineEdit *field, const QString &hint, QWidget *parent)
{
    // Row 0 holds the caption tied to the field, the field and the hint in columns 0 to 2; callers
    // put their button row on row 1.
    grid->addWidget(zv::caption(new QLabel(caption, parent), field), 0, 0);
    grid->addWidget(field, 0, 1);
    grid->addWidget(new QLabel(hint, parent), 0, 2);
}

QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// "'x' не является целым числом" — the conversion error of a typed value.
[[noreturn]] void throwNotInteger(const QString &text)
{
    throw zv::SettingsError(QStringLiteral("\"%1\" не является целым числом").arg(zv::quotedExcerpt(text)));
}

// Returns what zv::toInteger yields, or throws SettingsError; the callers cxButton7Click and
// cxButton17Click catch it and show the message.
int integerOf(const QString &text)
{
    if (auto v = zv::toInteger(text))
        return *v;
    throwNotInteger(text);
}

// Accepts only ASCII 0 to 9, so "-5" or " 5" fail. An empty text passes because the loop never
// runs, so callers also need toInteger to reject it.
bool onlyDigits(const QString &text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Borrowed pointers to the six lists of one port, in the order port, baud, data, parity, stop,
// flow; the widgets belong to their Qt parents.
struct PortLists {
    QComboBox *port, *baud, *data, *parity, *stop, *flow;
};

// The six lists of a port with their captions, in reading order.
PortLists buildPortLists(QGridLayout *grid, const QString &prefix, QWidget *parent)
{
    // Zero-initialised so that the table below can take the addresses of members that are not yet
    // set.
    PortLists l{};
    const struct {
        QComboBox **box;
        const char *name;
        const char *caption;
        const QStringList *items;
        int defaultItem; // 19200 baud, 8 data bits, no parity, 1 stop bit, no flow control
    } rows[] = {{&l.port, "ComPort", "Выбор Com порта", nullptr, -1},
                {&l.baud, "BaudRate", "Скорость (бит/сек)", &kBaudRates, 8},
                {&l.data, "DataBit", "Биты данных", &kDataBits, 3},
                {&l.parity, "Parity", "Четность", &kParities, 0},
                {&l.stop, "StopBit", "Стоповые биты", &kStopBits, 0},
                {&l.flow, "ControlStream", "Управление потоком", &kFlowControls, 2}};
    // Rows 0 to 5 hold the lists, so buildRfidTab puts its buttons on row 6.
    int r = 0;
    for (const auto &row : rows) {
        *row.box = listBox(prefix + QLatin1String(row.name), row.items ? *row.items : QStringList(), parent);
        (*row.box)->setCurrentIndex(row.defaultItem);
        // The captions are UTF-8 char literals in the table, hence fromUtf8.
        auto *caption = new QLabel(QString::fromUtf8(row.caption), parent);
        zv::caption(caption, *row.box);
        grid->addWidget(caption, r, 0);
        grid->addWidget(*row.box, r, 1);
        ++r;
    }
    return l;
}

// Writes into the in-memory values only. Apart from the port, only indices are stored, so a typed
// baud that matches no item is kept as the index last chosen, or -1.
void applyPortLists(const PortLists &l, zv::PortValues &v)
{
    v.port = l.port->currentText();
    v.comPortIndex = l.port->currentIndex();
    v.baudRateIndex = l.baud->currentIndex();
    v.dataBitIndex = l.data->currentIndex();
    v.parityIndex = l.parity->currentIndex();
    v.stopBitIndex = l.stop->currentIndex();
    v.controlStreamIndex = l.flow->currentIndex();
}

// Shows a text read from the file. A list whose item carries that text has
// the item chosen, so that "Применить" applies what the operator sees (an
// edit field showing "9600" over a chosen "19200" would open the port at
// 19200); any other text only goes into the edit field.
void showListText(QComboBox *box, const QString &text)
{
    // Exact match: "19200" finds item 8 and chooses it, while "9601" finds nothing and leaves the
    // chosen item as it was.
    const int item = box->findText(text);
    if (item >= 0)
        box->setCurrentIndex(item);
    // Comes after setCurrentIndex, which would otherwise replace the text shown with the item's
    // text.
    box->setEditText(text);
}

void showPortTexts(const PortLists &l, const zv::PortTexts &t)
{
    showListText(l.port, t.port);
    showListText(l.baud, t.baudRate);
    showListText(l.data, t.dataBit);
    showListText(l.parity, t.parity);
    showListText(l.stop, t.stopBit);
    showListText(l.flow, t.controlStream);
}

zv::PortTexts portTexts(const PortLists &l)
{
    // What is shown, typed text included, in the same list order showPortTexts uses.
    return {l.port->currentText(),   l.baud->currentText(), l.data->currentText(),
            l.parity->currentText(), l.stop->currentText(), l.flow->currentText()};
}

// A portItem beyond the list, such as item 1 with a single port, gives -1 and no port. A baud
// missing from the list also gives -1. Data is chosen by the text "8"; parity 0, stop 0 and flow 2
// are "Нет", "1" and "Нет".
void selectDefaults(const PortLists &l, int portItem, const QString &baud)
{
    l.port->setCurrentIndex(portItem < l.port->count() ? portItem : -1);
    l.baud->setCurrentIndex(l.baud->findText(baud));
    l.data->setCurrentIndex(l.data->findText(QStringLiteral("8")));
    l.parity->setCurrentIndex(0);
    l.stop->setCurrentIndex(0);
    l.flow->setCurrentIndex(2);
}

// Tab column down the left side with the captions written across, so they
// read like the rest of the page.
class AcrossTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

    // Swapping the width and height of the base hint for a west tab makes the tab as wide as a
    // caption written across.
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        size.transpose();
        return size;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Draws each tab's shape as the style would, then its label with the painter turned a
        // quarter back around the tab centre, which cancels the turn a west label gets, so the
        // text reads horizontally.
        QStylePainter painter(this);
        QStyleOptionTab opt;
        for (int i = 0; i < count(); ++i) {
            initStyleOption(&opt, i);
            painter.drawControl(QStyle::CE_TabBarTabShape, opt);
            // save/restore keeps one tab's rotation from carrying over to the next.
            painter.save();
            // The label rect is transposed and recentred on the tab, so that once rotated it
            // covers the tab again.
            QSize size = opt.rect.size();
            size.transpose();
            QRect r(QPoint(), size);
            r.moveCenter(opt.rect.center());
            opt.rect = r;
            const QPoint centre = tabRect(i).center();
            painter.translate(centre);
            painter.rotate(90);
            painter.translate(-centre);
            painter.drawControl(QStyle::CE_TabBarTabLabel, opt);
            painter.restore();
        }
    }
};

class LeftTabWidget : public QTabWidget {
public:
    explicit LeftTabWidget(QWidget *parent) : QTabWidget(parent)
    {
        // The bar is replaced in the constructor, before any tab exists.
        setTabBar(new AcrossTabBar(this));
        setTabPosition(QTabWidget::West);
    }
};

} // namespace

TSettingsPage::TSettingsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsPage"));
    auto *root = new QVBoxLayout(this);
    cxPageControl1 = new LeftTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    root->addWidget(cxPageControl1);

    // One row per tab: its object name, caption, the member that builds its content, and the width
    // cap of that content.
    const struct {
        const char *name;
        const char *caption;
        void (TSettingsPage::*build)(QWidget *);
        int maxWidth; // the boxes keep a readable width on a wide screen
    } tabs[] = {{"TabSComPort", "Com - порт", &TSettingsPage::buildPortTab, 640},
                {"cxTabSRFInd", "IDRF", &TSettingsPage::buildRfidTab, 640},
                {"cxTabSheet2", "Режим взвешивания", &TSettingsPage::buildModeTab, 1100},
                {"cxTabSheet3", "Весовой индикатор", &TSettingsPage::buildIndicatorTab, 640},
                {"cxTabSheet4", "Связь с 1С", &TSettingsPage::build1CTab, 640},
                {"cxTabSheet5", "Актуальность тары", &TSettingsPage::buildTareTab, 760},
                {"cxTabSheet6", "Нагрузка на ось", &TSettingsPage::buildLoadTab, 480}};
    for (const auto &t : tabs) {
        auto *tab = new QWidget(cxPageControl1);
        tab->setObjectName(QLatin1String(t.name));
        auto *row = new QHBoxLayout(tab);
        // Content has stretch 1 and a trailing stretch 0 follows it, so once the content reaches
        // maxWidth the extra space goes to the right.
        auto *content = new QWidget(tab);
        content->setMaximumWidth(t.maxWidth);
        (this->*t.build)(content);
        row->addWidget(content, 1);
        row->addStretch(0);
        cxPageControl1->addTab(tab, QString::fromUtf8(t.caption));
    }

    // Must stay after the tab loop: each build method sets one of these eight pointers. The exit
    // buttons that the tabs disable stay disabled.
    for (QPushButton *exit : {cxButton2, cxButton5, cxButton8, cxButton3, cxButton11, cxButton10, cxButton14, BtExit})
        connect(exit, &QPushButton::clicked, this, &TSettingsPage::exitRequested);
}

void TSettingsPage::buildPortTab(QWidget *tab)
{
    auto *v = new QVBoxLayout(tab);
    auto *group = new QGroupBox(QStringLiteral("Параметры порта для опроса весового индикатора"), tab);
    group->setObjectName(QStringLiteral("GrBComPort"));
    auto *grid = new QGridLayout(group);
    // The "CB" prefix gives object names such as "CBComPort".
    const PortLists l = buildPortLists(grid, QStringLiteral("CB"), group);
    CBComPort = l.port;
    CBBaudRate = l.baud;
    CBDataBit = l.data;
    CBParity = l.parity;
    CBStopBit = l.stop;
    CBControlStream = l.flow;
    v->addWidget(group);
    BtSetDefault = button("BtSetDefault", QStringLiteral("Установить значения по умолчанию"), tab);
    BtApply = button("BtApply", QStringLiteral("Применить"), tab);
    cxButton2 = button("cxButton2", QStringLiteral("Выход"), tab);
    v->addLayout(buttonRow({BtSetDefault, BtApply, cxButton2}));
    v->addStretch(1);
    connect(BtSetDefault, &QPushButton::clicked, this, &TSettingsPage::BtSetDefaultClick);
    connect(BtApply, &QPushButton::clicked, this, &TSettingsPage::BtApplyClick);
}

void TSettingsPage::buildRfidTab(QWidget *tab)
{
    auto *v = new QVBoxLayout(tab);
    ChBRFID = new QCheckBox(QStringLiteral("Включить радиочастотную идентификацию"), tab);
    ChBRFID->setObjectName(QStringLiteral("ChBRFID"));
    v->addWidget(ChBRFID);
    GrBRFID = new QGroupBox(QStringLiteral("Параметры порта для работы с RFID"), tab);
    GrBRFID->setObjectName(QStringLiteral("GrBRFID"));
    auto *grid = new QGridLayout(GrBRFID);
    const PortLists l = buildPortLists(grid, QStringLiteral("CBRF"), GrBRFID);
    CBRFComPort = l.port;
    CBRFBaudRate = l.baud;
    CBRFDataBit = l.data;
    CBRFParity = l.parity;
    CBRFStopBit = l.stop;
    CBRFControlStream = l.flow;
    BtRFSetDefault = button("BtRFSetDefault", QStringLiteral("Установить значения по умолчанию"), GrBRFID);
    cxButton1 = button("cxButton1", QStringLiteral("Применить"), GrBRFID);
    cxButton5 = button("cxButton5", QStringLiteral("Выход"), GrBRFID);
    // Row 6 lies below the six list rows and spans both columns.
    grid->addLayout(buttonRow({BtRFSetDefault, cxButton1, cxButton5}), 6, 0, 1, 2);
    v->addWidget(GrBRFID);
    v->addStretch(1);
    // The RFID port is configured and kept but never used by this program:
    // its lists and buttons stay disabled, only the switch works.
    for (QWidget *w : std::initializer_list<QWidget *>{CBRFComPort, CBRFBaudRate, CBRFDataBit, CBRFParity, CBRFStopBit,
                                                       CBRFControlStream, BtRFSetDefault, cxButton1, cxButton5})
        w->setEnabled(false);
    // ChBRFIDClick enables GrBRFID, but the widgets disabled one by one above stay disabled inside
    // it.
    zv::onOperatorToggle(ChBRFID, this, [this] { ChBRFIDClick(); });
    connect(BtRFSetDefault, &QPushButton::clicked, this, &TSettingsPage::BtRFSetDefaultClick);
    connect(cxButton1, &QPushButton::clicked, this, &TSettingsPage::cxButton1Click);
}

void TSettingsPage::buildModeTab(QWidget *tab)
{
    // Settings column on the left with stretch 2; the capture text Memo1 takes stretch 1 on the
    // right.
    auto *h = new QHBoxLayout(tab);
    auto *left = new QVBoxLayout;
    h->addLayout(left, 2);

    auto *heading = new QLabel(QStringLiteral("Режим взвешивания ТС "), tab);
    CBMode = new QComboBox(tab);
    CBMode->setObjectName(QStringLiteral("CBMode"));
    CBMode->addItems({kStatic, kDynamic});
    zv::caption(heading, CBMode);
    left->addWidget(heading);
    left->addWidget(CBMode);

    ChBAutomatic = new QCheckBox(QStringLiteral("Автоматический режим взвешивания ТС"), tab);
    ChBAutomatic->setObjectName(QStringLiteral("ChBAutomatic"));
    left->addWidget(ChBAutomatic);

    lbLimit = new QLabel(
        QStringLiteral("Пороговое значение веса ТС. В расчет веса берутся данные, превышающие это значение."), tab);
    lbLimit->setObjectName(QStringLiteral("lbLimit"));
    lbLimit->setWordWrap(true);
    EditLimit = edit("EditLimit", tab);
    EditLimit->setText(QStringLiteral("100"));
    zv::caption(lbLimit, EditLimit);
    LbDim = new QLabel(QStringLiteral("КГ"), tab);
    LbDim->setObjectName(QStringLiteral("LbDim"));
    left->addWidget(lbLimit);
    auto *limitRow = new QHBoxLayout;
    limitRow->addWidget(EditLimit);
    limitRow->addWidget(LbDim);
    left->addLayout(limitRow);

    LbPlatformWidth = new QLabel(QStringLiteral("Ширина весовой платформы"), tab);
    LbPlatformWidth->setObjectName(QStringLiteral("LbPlatformWidth"));
    EditPlatformWidth = edit("EditPlatformWidth", tab);
    EditPlatformWidth->setText(QStringLiteral("600"));
    zv::caption(LbPlatformWidth, EditPlatformWidth);
    auto *widthRow = new QHBoxLayout;
    widthRow->addWidget(LbPlatformWidth);
    widthRow->addWidget(EditPlatformWidth);
    widthRow->addWidget(new QLabel(QStringLiteral("ММ"), tab));
    left->addLayout(widthRow);

    ChBKoff = new QCheckBox(QStringLiteral("Использовать коэффициент в расчетах"), tab);
    ChBKoff->setObjectName(QStringLiteral("ChBKoff"));
    left->addWidget(ChBKoff);

    GrBoxKoff = new QGroupBox(QStringLiteral("Дополнительный коэффициент  "), tab);
    GrBoxKoff->setObjectName(QStringLiteral("GrBoxKoff"));
    auto *koff = new QGridLayout(GrBoxKoff);
    TrBarKoff = new QSlider(Qt::Horizontal, GrBoxKoff);
    TrBarKoff->setObjectName(QStringLiteral("TrBarKoff"));
    // Eleven positions, 0 to 10, moved one step at a time; koffText and koffFactorFor turn a
    // position into text and factor.
    TrBarKoff->setRange(0, 10);
    TrBarKoff->setPageStep(1);
    TrBarKoff->setTickPosition(QSlider::TicksBelow);
    TrBarKoff->setTickInterval(1);
    TrBarKoff->setAccessibleName(QStringLiteral("Дополнительный коэффициент"));
    EditKoff = edit("EditKoff", GrBoxKoff);
    EditKoff->setReadOnly(true);
    EditKoff->setAccessibleName(QStringLiteral("Дополнительный коэффициент"));
    Edit095 = edit("Edit095", GrBoxKoff);
    Edit100 = edit("Edit100", GrBoxKoff);
    Edit105 = edit("Edit105", GrBoxKoff);
    // Read-only marks shown under the slider.
    const QString marks[] = {QStringLiteral("0.95"), QStringLiteral("1.00"), QStringLiteral("1.05")};
    int col = 0;
    for (QLineEdit *mark : {Edit095, Edit100, Edit105}) {
        mark->setText(marks[col]);
        mark->setReadOnly(true);
        // A bare number says nothing to a screen-reader user: the group's caption goes first.
        mark->setAccessibleName(GrBoxKoff->title() + QLatin1Char(' ') + marks[col]);
        mark->setAlignment(Qt::AlignCenter);
        // Fixed wide enough for "0.000" plus 12 pixels, so the three marks keep one width.
        mark->setFixedWidth(mark->fontMetrics().horizontalAdvance(QStringLiteral("0.000")) + 12);
        // Marks go on row 1, columns 0, 2 and 4, aligned left, centre and right. Stretch columns 1
        // and 3 push them under the ends and middle of the slider, which spans columns 0 to 4.
        // EditKoff sits in column 5.
        koff->addWidget(mark, 1, col * 2, 1, 1,
                        col == 0   ? Qt::AlignLeft
                        : col == 1 ? Qt::AlignHCenter
                                   : Qt::AlignRight);
        ++col;
    }
    koff->setColumnStretch(1, 1);
    koff->setColumnStretch(3, 1);
    koff->addWidget(TrBarKoff, 0, 0, 1, 5);
    koff->addWidget(EditKoff, 0, 5);
    left->addWidget(GrBoxKoff);

    GrBoxMax = new QGroupBox(QStringLiteral("Дополнительная обработка сигнала"), tab);
    GrBoxMax->setObjectName(QStringLiteral("GrBoxMax"));
    auto *maxBox = new QVBoxLayout(GrBoxMax);
    ChBIntegral = new QCheckBox(QStringLiteral("Интегрирование области максисмума"), GrBoxMax);
    ChBIntegral->setObjectName(QStringLiteral("ChBIntegral"));
    maxBox->addWidget(ChBIntegral);
    // Item i stands for 5 + 2i points: 0 is 5, 1 is 7, 2 is 9.
    RGPointIntegral = new zv::RadioGroup(
        QStringLiteral("Количество точек для обработки"),
        {QStringLiteral("5(Пять)"), QStringLiteral("7(Семь)"), QStringLiteral("9(Девять)")}, 3, GrBoxMax);
    RGPointIntegral->setObjectName(QStringLiteral("RGPointIntegral"));
    maxBox->addWidget(RGPointIntegral);
    left->addWidget(GrBoxMax);

    cxButton7 = button("cxButton7", QStringLiteral("Применить"), tab);
    cxButton8 = button("cxButton8", QStringLiteral("Выход"), tab);
    left->addLayout(buttonRow({cxButton7, cxButton8}));
    left->addStretch(1);

    // Capture of a dynamic measurement: the blocks as received.
    Memo1 = new QPlainTextEdit(tab);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setAccessibleName(QStringLiteral("Данные измерения"));
    h->addWidget(Memo1, 1);

    // Set before the valueChanged connect below, so TrBarKoffChange does not run and
    // settings().Coefficient is left alone.
    TrBarKoff->setValue(2);
    EditKoff->setText(zv::koffText(2));

    // activated fires on the operator's choice only, not on setCurrentIndex, so showState does not
    // run CBModeClick.
    connect(CBMode, &QComboBox::activated, this, &TSettingsPage::CBModeClick);
    zv::onOperatorToggle(ChBAutomatic, this, [this] { ChBAutomaticClick(); });
    zv::onOperatorToggle(ChBKoff, this, [this] { ChBKoffClick(); });
    connect(TrBarKoff, &QSlider::valueChanged, this, &TSettingsPage::TrBarKoffChange);
    zv::onOperatorToggle(ChBIntegral, this, [this] { ChBIntegralClick(); });
    connect(RGPointIntegral, &zv::RadioGroup::itemClicked, this, &TSettingsPage::RGPointIntegralClick);
    connect(cxButton7, &QPushButton::clicked, this, &TSettingsPage::cxButton7Click);
}

void TSettingsPage::buildIndicatorTab(QWidget *tab)
{
    auto *v = new QVBoxLayout(tab);
    RGDecimalPoint = new zv::RadioGroup(
        QStringLiteral("Наличие децимальной точки"),
        {QStringLiteral("Децимальной точки нет"), QStringLiteral("Децимальная точка имеется")}, 1, tab);
    RGDecimalPoint->setObjectName(QStringLiteral("RGDecimalPoint"));
    v->addWidget(RGDecimalPoint);
    cxButton16 = button("cxButton16", QStringLiteral("Применить"), tab);
    cxButton3 = button("cxButton3", QStringLiteral("Выход"), tab);
    v->addLayout(buttonRow({cxButton16, cxButton3}));
    v->addStretch(1);
    // The decimal-point form is changed in the file only.
    for (QWidget *w : std::initializer_list<QWidget *>{RGDecimalPoint, cxButton16, cxButton3})
        w->setEnabled(false);
    // Connected although disabled, so enabling the group is enough to make it work.
    connect(RGDecimalPoint, &zv::RadioGroup::itemClicked, this, &TSettingsPage::RGDecimalPointClick);
    connect(cxButton16, &QPushButton::clicked, this, &TSettingsPage::cxButton16Click);
}

void TSettingsPage::build1CTab(QWidget *tab)
{
    auto *v = new QVBoxLayout(tab);
    auto *group = new QGroupBox(QStringLiteral("Установка пути для экспорта файлов из приложения"), tab);
    group->setObjectName(QStringLiteral("GrB1C"));
    auto *grid = new QGridLayout(group);
    EditDev = edit("EditDev", group);
    auto *devLabel = new QLabel(QStringLiteral("Устройство (компьютер в локальной сети или сетевой диск)"), group);
    zv::caption(devLabel, EditDev);
    grid->addWidget(devLabel, 0, 0, 1, 2);
    grid->addWidget(EditDev, 1, 0, 1, 2);
    EditPath1C = edit("EditPath1C", group);
    auto *pathLabel = new QLabel(QStringLiteral("Путь к каталогу с выгружаемыми файлами для \"1С\""), group);
    zv::caption(pathLabel, EditPath1C);
    grid->addWidget(pathLabel, 2, 0, 1, 2);
    grid->addWidget(EditPath1C, 3, 0);
    BtBrowse = button("BtBrowse", QStringLiteral("Обзор"), group);
    grid->addWidget(BtBrowse, 3, 1);
    cxButton15 = button("cxButton15", QStringLiteral("Применить"), group);
    cxButton11 = button("cxButton11", QStringLiteral("Выход"), group);
    grid->addWidget(cxButton15, 4, 0);
    grid->addWidget(cxButton11, 4, 1);
    v->addWidget(group);
    v->addStretch(1);
    // The export folder is changed in the file only.
    for (QWidget *w : std::initializer_list<QWidget *>{EditDev, EditPath1C, BtBrowse, cxButton15, cxButton11})
        w->setEnabled(false);
    connect(cxButton15, &QPushButton::clicked, this, &TSettingsPage::cxButton15Click);
    connect(BtBrowse, &QPushButton::clicked, this, &TSettingsPage::BtBrowseClick);
}

void TSettingsPage::buildTareTab(QWidget *tab)
{
    auto *v = new QVBoxLayout(tab);
    auto *group = new QGroupBox(QStringLiteral("Временной интервал актуальности веса пустого ТС"), tab);
    group->setObjectName(QStringLiteral("GrBoxActualTare"));
    auto *grid = new QGridLayout(group);
    EditActualTare = edit("EditActualTare", group);
    captionedNumber(grid, QStringLiteral("Значение интервала актуальности тары"), EditActualTare,
                    QStringLiteral("(в минутах, по умалчвнию 60, кратное 10)"), group);
    BtSetDefaultInterval = button("BtSetDefaultInterval", QStringLiteral("Значение по умалчанию"), group);
    BtApplayInerval = button("BtApplayInerval", QStringLiteral("Применить"), group);
    cxButton10 = button("cxButton10", QStringLiteral("Выход"), group);
    grid->addLayout(buttonRow({BtSetDefaultInterval, BtApplayInerval, cxButton10}), 1, 0, 1, 3);
    v->addWidget(group);

    GrBoxDayView = new QGroupBox(QStringLiteral("Количество просматриваемых дней от текущего"), tab);
    GrBoxDayView->setObjectName(QStringLiteral("GrBoxDayView"));
    auto *days = new QGridLayout(GrBoxDayView);
    EditDayView = edit("EditDayView", GrBoxDayView);
    captionedNumber(days, QStringLiteral("Количество дней"), EditDayView, QStringLiteral("(в днях 1, 2, 3 ...)"),
                    GrBoxDayView);
    cxButton9 = button("cxButton9", QStringLiteral("Значение по умалчанию"), GrBoxDayView);
    cxButton12 = button("cxButton12", QStringLiteral("Применить"), GrBoxDayView);
    cxButton14 = button("cxButton14", QStringLiteral("Выход"), GrBoxDayView);
    days->addLayout(buttonRow({cxButton9, cxButton12, cxButton14}), 1, 0, 1, 3);
    v->addWidget(GrBoxDayView);
    // The day box is hidden, but its buttons stay connected.
    GrBoxDayView->hide();
    v->addStretch(1);

    connect(BtSetDefaultInterval, &QPushButton::clicked, this, &TSettingsPage::BtSetDefaultIntervalClick);
    connect(BtApplayInerval, &QPushButton::clicked, this, &TSettingsPage::BtApplayInervalClick);
    connect(cxButton9, &QPushButton::clicked, this, &TSettingsPage::cxButton9Click);
    connect(cxButton12, &QPushButton::clicked, this, &TSettingsPage::cxButton12Click);
}

void TSettingsPage::buildLoadTab(QWidget *tab)
{
    auto *v = new QVBoxLayout(tab);
    auto *group = new QGroupBox(QStringLiteral("Предельная нагрузка на ось"), tab);
    group->setObjectName(QStringLiteral("GrBoxLimitLoad"));
    auto *grid = new QGridLayout(group);
    EditLimitLoad = edit("EditLimitLoad", group);
    // The field has no caption label, so the group title serves as its accessible name.
    EditLimitLoad->setAccessibleName(group->title());
    grid->addWidget(EditLimitLoad, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("кг"), group), 0, 1);
    cxButton17 = button("cxButton17", QStringLiteral("Применить"), group);
    BtExit = button("BtExit", QStringLiteral("Выход"), group);
    grid->addWidget(cxButton17, 1, 0);
    grid->addWidget(BtExit, 1, 1);
    v->addWidget(group);
    // Legally relevant: changed in belvor.ini by the administrator, shown here.
    auto *instrument = new QGroupBox(QStringLiteral("Весы (раздел [Set Instrument] файла belvor.ini)"), tab);
    instrument->setObjectName(QStringLiteral("GrBoxInstrument"));
    auto *iv = new QVBoxLayout(instrument);
    LbInstrument = new QLabel(instrument);
    LbInstrument->setObjectName(QStringLiteral("LbInstrument"));
    LbInstrument->setWordWrap(true);
    LbInstrument->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LbInstrument->setFocusPolicy(Qt::StrongFocus);
    iv->addWidget(LbInstrument);
    v->addWidget(instrument);
    v->addStretch(1);
    // Shows settings() as it stands at build time; showState shows it again after the file is
    // read.
    showInstrument();
    connect(cxButton17, &QPushButton::clicked, this, &TSettingsPage::cxButton17Click);
}

// ---------------------------------------------------------------- file

void TSettingsPage::setPortNames(const QStringList &ports)
{
    // clear() drops the current choice in both lists; the indicator and RFID lists get the same
    // ports.
    for (QComboBox *c : {CBComPort, CBRFComPort}) {
        c->clear();
        c->addItems(ports);
    }
}

void TSettingsPage::readSettingsFile()
{
    zv::IniFile ini(zv::Paths::inProgramDir(zv::SettingsFileName));
    QString error;
    std::optional<zv::SettingsFileUnreadable> unreadable;
    // On a load failure the error is kept and thrown only at the end, after the page shows
    // defaults.
    if (!ini.load(&error)) {
        // Nothing of the file is used: the program goes on with the values
        // of a first start (the file itself is left as it is).
        unreadable = zv::SettingsFileUnreadable(QStringLiteral("Файл %1 не прочитан: %2").arg(ini.path(), error));
        // An empty file makes every key missing, so readSettings falls back to defaults for all of
        // them.
        ini = zv::IniFile();
    }
    // Keys missing from the file (a first start has no file at all) take
    // the defaults; the choices of the two radio groups and the trackbar
    // stay as the page shows them.
    zv::SettingsPageState page;
    // These two are carried in, so that when the file lacks them readSettings keeps what the page
    // shows.
    page.pointIntegralItem = RGPointIntegral->itemIndex();
    page.trackbarPosition = TrBarKoff->value();
    // A port missing from the file is the list's first port.
    page.indicator.port = CBComPort->count() > 0 ? CBComPort->itemText(0) : QString();
    // With ports COM1 and COM3, the indicator gets COM1 and RFID gets COM3. With COM1 alone both
    // get COM1; with no ports both stay empty.
    page.rfid.port = CBRFComPort->count() > 1 ? CBRFComPort->itemText(1) : page.indicator.port;
    page.portCount = CBComPort->count();
    // Starts from the defaults, so keys missing from the file keep their default values.
    zv::SettingsValues applied = zv::defaultSettings();
    try {
        zv::readSettings(ini, applied, page);
    } catch (const zv::SettingsError &) {
        settings() = applied;
        showState(page);
        throw;
    }
    settings() = applied;
    showState(page);
    // Thrown only after the defaults are applied and shown, so the caller can report it while the
    // page stays usable.
    if (unreadable)
        throw *unreadable;
}

void TSettingsPage::showInstrument()
{
    const zv::InstrumentValues &in = settings().instrument;
    // stableBy is clamped to 0..2 before it indexes this table: 5 reads item 2, -1 reads item 0.
    static const char *const whose[] = {"по статусу индикатора, без статуса — по рабочему месту",
                                        "только по статусу индикатора", "только по рабочему месту"};
    // The two-argument arg fills %1 and %2, and each later arg fills the next marker, %3 to %5.
    const QString text =
        QStringLiteral("%1\nВес стабилен: %2 (в пределах e за %3 мс)\nОжидание успокоения при записи: %4 мс\n"
                       "Автоматическое измерение заканчивается после %5 мс пустой платформы")
            .arg(zv::scale::instrumentOf(settings()).declaration(),
                 QString::fromUtf8(whose[std::clamp(in.stableBy, 0, 2)]))
            .arg(in.stableMs)
            .arg(in.stableWaitMs)
            .arg(in.autoEndEmptyMs);
    LbInstrument->setText(text);
    // Prefixed so that a screen reader names the content.
    LbInstrument->setAccessibleName(QStringLiteral("Весы: ") + text);
}

void TSettingsPage::showState(const zv::SettingsPageState &s)
{
    showInstrument();
    showPortTexts({CBComPort, CBBaudRate, CBDataBit, CBParity, CBStopBit, CBControlStream}, s.indicator);
    CBMode->setCurrentText(s.mode);
    CBMode->setCurrentIndex(s.modeItem);
    EditLimit->setText(s.limitWeight);
    EditLimitLoad->setText(s.limitLoad);
    // The scope object lives to the end of showState and covers every setting below.
    zv::ProgramChange quiet; // the states read start no operation
    ChBAutomatic->setChecked(s.checkAutomatic);
    // The signal is sent only when the file turns the automatic mode on; reading it off sends
    // nothing.
    if (s.checkAutomatic)
        emit automaticStartArmed();
    EditPlatformWidth->setText(s.platformWidth);

    ChBIntegral->setChecked(s.checkIntegral);
    // The group's enabling follows the box here directly rather than through the toggle handler.
    RGPointIntegral->setEnabled(s.checkIntegral);
    RGPointIntegral->setItemIndex(s.pointIntegralItem);

    ChBKoff->setChecked(s.checkCoefficient);
    TrBarKoff->setEnabled(s.checkCoefficient);
    EditKoff->setEnabled(s.checkCoefficient);
    // setValue emits valueChanged only when the position changes, and then TrBarKoffChange stores
    // it in settings().Coefficient. The text is set next for the case where nothing changed.
    TrBarKoff->setValue(s.trackbarPosition);
    EditKoff->setText(zv::koffText(TrBarKoff->value()));

    ChBRFID->setChecked(s.checkRfid);
    GrBRFID->setEnabled(s.checkRfid);
    // With RFID off the RFID lists keep what they showed before.
    if (s.checkRfid)
        showPortTexts({CBRFComPort, CBRFBaudRate, CBRFDataBit, CBRFParity, CBRFStopBit, CBRFControlStream}, s.rfid);
    // Called directly so that rfidShown carries the state just read.
    ChBRFIDClick();
}

void TSettingsPage::fillAfterLogin()
{
    const auto &a = settings();
    // Maps the stored value to a radio item: 0 gives item 0, 2 gives item 1, the reverse of
    // RGDecimalPointClick. Note that 1 also gives item 0.
    RGDecimalPoint->setItemIndex(a.DecimalPoint == 0 ? 0 : a.DecimalPoint - 1);
    showInstrument();
    EditActualTare->setText(QString::number(a.IntervalActualTare));
    EditDayView->setText(QString::number(a.NumberDayView));
    EditPlatformWidth->setText(QString::number(a.PlatformScalesWidth));
    EditPath1C->setText(a.Path1C);
    // Only when integration is on: item 2 stores 9 points. With no item chosen (-1) the stored
    // count is left as it is.
    if (ChBIntegral->isChecked()) {
        const int item = RGPointIntegral->itemIndex();
        if (item >= 0)
            settings().NumberPointIntegral = 5 + 2 * item;
    }
}

// Snapshot of every widget value that writeSettingsFile saves next to settings().
zv::SettingsPageState TSettingsPage::state() const
{
    zv::SettingsPageState s;
    s.indicator = portTexts({CBComPort, CBBaudRate, CBDataBit, CBParity, CBStopBit, CBControlStream});
    s.rfid = portTexts({CBRFComPort, CBRFBaudRate, CBRFDataBit, CBRFParity, CBRFStopBit, CBRFControlStream});
    s.mode = CBMode->currentText();
    s.modeItem = CBMode->currentIndex();
    s.limitWeight = EditLimit->text();
    s.limitLoad = EditLimitLoad->text();
    s.platformWidth = EditPlatformWidth->text();
    s.checkIntegral = ChBIntegral->isChecked();
    s.pointIntegralItem = RGPointIntegral->itemIndex();
    s.checkAutomatic = ChBAutomatic->isChecked();
    s.checkCoefficient = ChBKoff->isChecked();
    s.trackbarPosition = TrBarKoff->value();
    s.checkRfid = ChBRFID->isChecked();
    return s;
}

bool TSettingsPage::writeSettingsFile(QString *error) const
{
    zv::IniFile ini(zv::Paths::inProgramDir(zv::SettingsFileName));
    // Loaded first so that keys this page does not write keep their values. If loading fails,
    // nothing is written and false is returned with the error.
    if (!ini.load(error))
        return false;
    zv::writeSettings(ini, settings(), state());
    zv::completeBackupSettings(ini);
    return ini.save(error);
}

// ---------------------------------------------------------------- handlers

void TSettingsPage::BtSetDefaultClick()
{
    // Indicator defaults: the first port and 19200 baud. They are only shown until BtApply is
    // clicked.
    selectDefaults({CBComPort, CBBaudRate, CBDataBit, CBParity, CBStopBit, CBControlStream}, 0,
                   QStringLiteral("19200"));
}

void TSettingsPage::BtApplyClick()
{
    // Changes settings().indicatorPort in memory; nothing is written to the file here.
    applyPortLists({CBComPort, CBBaudRate, CBDataBit, CBParity, CBStopBit, CBControlStream}, settings().indicatorPort);
}

void TSettingsPage::BtRFSetDefaultClick()
{
    // RFID defaults: the second port (none if there is only one) and 9600 baud.
    selectDefaults({CBRFComPort, CBRFBaudRate, CBRFDataBit, CBRFParity, CBRFStopBit, CBRFControlStream}, 1,
                   QStringLiteral("9600"));
}

void TSettingsPage::cxButton1Click()
{
    applyPortLists({CBRFComPort, CBRFBaudRate, CBRFDataBit, CBRFParity, CBRFStopBit, CBRFControlStream},
                   settings().rfidPort);
}

void TSettingsPage::ChBRFIDClick()
{
    const bool on = ChBRFID->isChecked();
    GrBRFID->setEnabled(on);
    emit rfidShown(on);
}

// Item 0 gives 0, anything else gives 1, -1 included.
void TSettingsPage::showModeOnWeighingPage(int modeItem) { emit weighingModeShown(modeItem == 0 ? 0 : 1); }

QString TSettingsPage::limitText() const { return EditLimit->text(); }

bool TSettingsPage::automaticChecked() const { return ChBAutomatic->isChecked(); }

bool TSettingsPage::rfidChecked() const { return ChBRFID->isChecked(); }

void TSettingsPage::showTareInterval(int minutes) { EditActualTare->setText(QString::number(minutes)); }

void TSettingsPage::appendCaptureLine(const QString &line) { Memo1->appendPlainText(line); }

void TSettingsPage::clearCapture() { Memo1->clear(); }

// Runs on the operator's choice through activated. The widgets switched below are the dynamic-mode
// controls.
void TSettingsPage::CBModeClick(int item)
{
    showModeOnWeighingPage(item);
    // The processing settings only matter in the dynamic mode.
    const bool dynamic = item != 0;
    for (QWidget *w : std::initializer_list<QWidget *>{lbLimit, EditLimit, LbDim, GrBoxMax, ChBIntegral,
                                                       RGPointIntegral, GrBoxKoff, ChBKoff, EditKoff, Edit095, Edit100,
                                                       Edit105, LbPlatformWidth, EditPlatformWidth, ChBAutomatic})
        w->setEnabled(dynamic);
    // Choosing the dynamic mode also sets settings().AutoMode, while ChBAutomatic keeps its tick
    // as it was.
    settings().modeIndex = dynamic ? 1 : 0;
    settings().AutoMode = dynamic;
}

void TSettingsPage::ChBAutomaticClick()
{
    const bool on = ChBAutomatic->isChecked();
    settings().AutoMode = on;
    emit automaticShown(on);
    emit automaticSwitched(on);
}

// Unchecking moves the slider to 5. If that changes its position, TrBarKoffChange stores 5 in
// Coefficient, but KoffFactor changes only on "Применить".
void TSettingsPage::ChBKoffClick()
{
    const bool on = ChBKoff->isChecked();
    TrBarKoff->setEnabled(on);
    EditKoff->setEnabled(on);
    if (!on)
        TrBarKoff->setValue(5);
}

// Coefficient holds the slider position, 0 to 10, not the factor.
void TSettingsPage::TrBarKoffChange(int position)
{
    EditKoff->setText(zv::koffText(position));
    settings().Coefficient = position;
}

void TSettingsPage::ChBIntegralClick() { RGPointIntegral->setEnabled(ChBIntegral->isChecked()); }

// Outside 0..2, as with -1 when no item is chosen, the stored count is left unchanged.
void TSettingsPage::RGPointIntegralClick(int item)
{
    if (item >= 0 && item <= 2)
        settings().NumberPointIntegral = 5 + 2 * item;
}

// An integerOf failure is shown as an error. Fields stored before the bad one keep their new
// values: a bad width leaves the new mode and limit in place.
void TSettingsPage::cxButton7Click()
{
    try {
        applyModeTab();
    } catch (const zv::SettingsError &e) {
        zv::Messages::error(e.message());
    }
}

void TSettingsPage::applyModeTab()
{
    auto &a = settings();
    a.modeIndex = CBMode->currentIndex();
    a.modeText = CBMode->currentText();
    // If this throws, nothing after it changes and no signal is sent.
    a.LimitWeight = integerOf(EditLimit->text());
    a.PlatformScalesWidth = integerOf(EditPlatformWidth->text());
    // Sent only after both numbers have been accepted.
    emit measurementModeApplied();
    // Switched off as it is switched on: an unchecked box takes its
    // processing out of the next measurement, not only out of the file.
    if (ChBIntegral->isChecked())
        RGPointIntegralClick(RGPointIntegral->itemIndex());
    else
        a.NumberPointIntegral = -1;
    // AutoMode is taken from the box, which overrides what CBModeClick set.
    const bool automatic = ChBAutomatic->isChecked();
    a.AutoMode = automatic;
    emit automaticShown(automatic);
    if (automatic)
        emit automaticApplied();
    // Unchecked means a factor of 1.0 whatever the slider shows.
    if (ChBKoff->isChecked())
        a.KoffFactor = zv::koffFactorFor(TrBarKoff->value());
    else
        a.KoffFactor = 1.0;
}

// Item 1 stores 2; item 0 and -1 store 0.
void TSettingsPage::RGDecimalPointClick(int item) { settings().DecimalPoint = item == 1 ? 2 : 0; }

void TSettingsPage::cxButton16Click() { RGDecimalPointClick(RGDecimalPoint->itemIndex()); }

void TSettingsPage::cxButton15Click() { settings().Path1C = EditPath1C->text(); }

void TSettingsPage::BtBrowseClick()
{
    // The dialog starts from the text of EditDev; the folder returned goes into the field and into
    // settings().
    const QString folder = zv::FileDialogs::folder(this, QStringLiteral("Путь к 1С"), EditDev->text());
    EditPath1C->setText(folder);
    settings().Path1C = folder;
}

// 60 minutes, the default named in the hint.
void TSettingsPage::BtSetDefaultIntervalClick()
{
    EditActualTare->setText(QStringLiteral("60"));
    settings().IntervalActualTare = 60;
}

// "abc" gives a warning and stores nothing. "90" is stored. "5" is stored first, then rejected as
// out of range, the field cleared and 0 stored.
void TSettingsPage::BtApplayInervalClick()
{
    const QString text = EditActualTare->text();
    const auto value = zv::toInteger(text);
    // An empty box or a number too long for an integer is as wrong as a letter.
    if (!onlyDigits(text) || !value) {
        zv::Messages::warning(QStringLiteral("Ошибка при в вводе временного интервала"));
        return;
    }
    // Stored before the range check; an out-of-range value is replaced by 0 below.
    settings().IntervalActualTare = *value;
    if (*value >= 10 && *value <= 1380)
        return;
    zv::Messages::warning(QStringLiteral("Неверное значение интервала актуальности веса пустого ТС, оно должно быть "
                                         "целым числом в интервале от 10 до 1380"));
    EditActualTare->clear();
    settings().IntervalActualTare = 0;
    EditActualTare->setFocus();
}

void TSettingsPage::cxButton9Click()
{
    // Zero is the default for the day count.
    EditDayView->setText(QStringLiteral("0"));
    settings().NumberDayView = 0;
}

// Any integer passes, 0 included, with no range check.
void TSettingsPage::cxButton12Click()
{
    const QString text = EditDayView->text();
    const auto value = zv::toInteger(text);
    if (!onlyDigits(text) || !value) {
        zv::Messages::warning(QStringLiteral("Ошибка при в вводе количество дней"));
        return;
    }
    settings().NumberDayView = *value;
}

void TSettingsPage::cxButton17Click()
{
    try {
        // LimitLoad is assigned only if integerOf returns, so bad text leaves the old limit in
        // place.
        settings().LimitLoad = integerOf(EditLimitLoad->text());
    } catch (const zv::SettingsError &e) {
        zv::Messages::error(e.message());
    }
}

} // namespace zv::app
