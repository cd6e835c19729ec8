#include "journal/ui/weighingpage.h"

#include "journal/core/journalmaintenance.h"
#include "journal/ui/bvseleventform.h"
#include "widgets/filedialogs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/clock.h"
#include "base/messages.h"
#include "base/runstate.h"
#include "base/settingsfile.h"
#include "journal/core/daysjournal.h"
#include "journal/core/eventrecorder.h"
#include "journal/core/staticweighing.h"
#include "journal/ui/bvviewwtelform.h"
#include "journal/ui/bvwnettoform.h"
#include "journal/ui/crossingplotform.h"
#include "reference/core/namesrepository.h"
#include "reference/core/vehiclesrepository.h"
#include "scale/core/autoweighing.h"
#include "scale/core/crossingplot.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/receivesession.h"
#include "scale/core/weighttelegram.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/datasetmodel.h"
#include "store/core/dberror.h"
#include "store/core/dberrorbox.h"
#include "store/core/weightfixation.h"
#include "widgets/accessible.h"
#include "widgets/operatortoggle.h"
#include "widgets/radiogroup.h"

using zv::store::Dataset;
using zv::store::DbError;
using zv::store::DbErrorKind;
namespace DisplayName = zv::store::DisplayName;

namespace zv::journal {

// The recorder's interactive steps, answered by the page's windows.
class WeighingPageUi : public RecorderUi {
public:
    explicit WeighingPageUi(TWeighingPage *page) : m_page(page) {}
    void showNetWeight(const NetWeightInfo &info) override
    {
        TBVWNettoForm::showModal(m_page, info.vehicleFound, info.stateNumber, info.netText, info.cargoName);
    }
    void tareIntervalDefaulted(int minutes) override { emit m_page->tareIntervalDefaulted(minutes); }

private:
    TWeighingPage *m_page;
};

namespace {

const char *const kRequiredHint = "Поля с желтым оттенком - обязательны для заполнения";
constexpr Qt::Alignment kCentre = Qt::AlignCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr int kPictureColumn = 12;  // "Кадр"
constexpr int kFixationColumn = 13; // "Автомат. фиксация веса"

// Drawing of a lorry, loaded or empty, for an installation whose pictures
// cannot be decoded (JPEG plugin missing).
QPixmap lorryPicture(bool loaded)
{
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
        p.drawChord(QRect(50, 0, 100, 44), 0, 180 * 16);
    }
    p.setBrush(Qt::black);
    for (int x : {26, 90, 128})
        p.drawEllipse(QPoint(x, 70), 11, 11);
    return pm;
}

// The JPEG pictures kept with the page.
QPixmap vehiclePicture(bool loaded)
{
    QPixmap pm(loaded ? QStringLiteral(":/journal/pictures/loaded.jpg")
                      : QStringLiteral(":/journal/pictures/empty.jpg"));
    return pm.isNull() ? lorryPicture(loaded) : pm;
}

QToolButton *ellipsisButton(const char *name, const QString &hint, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QStringLiteral("..."));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    return b;
}

// The axle window, in every mode, is first shown over the right end of the
// journal of the day, clear of the fields the operator still fills; later
// where he left it.
void placeBesideJournal(QWidget *axleWindow, QTableView *journal, bool &placed)
{
    if (placed || !journal->isVisible())
        return;
    axleWindow->move(journal->mapToGlobal(QPoint(qMax(0, journal->width() - axleWindow->width()), 0)));
    placed = true;
}

// Widens each column that is narrower than the longest text it shows (the
// first rows of a long listing only); never narrows a column.
void widenColumnsToValues(QTableView *v)
{
    const QAbstractItemModel *m = v->model();
    if (!m)
        return;
    const QFontMetrics cells(v->font());
    const int cellMargin = 2 * (v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1) + 8;
    const int rows = std::min(m->rowCount(), 2000);
    for (int c = 0; c < m->columnCount(); ++c) {
        int width = 0;
        for (int r = 0; r < rows; ++r)
            width = std::max(width, cells.horizontalAdvance(m->index(r, c).data(Qt::DisplayRole).toString()));
        if (width > 0 && width + cellMargin > v->columnWidth(c))
            v->setColumnWidth(c, width + cellMargin);
    }
}

QTableView *grid(const char *name, QAbstractItemModel *model, QWidget *parent)
{
    auto *v = new QTableView(parent);
    v->setObjectName(QLatin1String(name));
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->hide();
    // Columns as wide as their titles: sideways by pixels, not by whole columns.
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // ... and as wide as their longest value of the rows shown (a weight of
    // 19620 is never cut to "1962").
    const auto widen = [v] { widenColumnsToValues(v); };
    QObject::connect(model, &QAbstractItemModel::modelReset, v, widen);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, v, widen);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, v, widen);
    return v;
}

// The vehicle and document grids take the height of the fields beside
// them and leave the rest of a low screen to the journal of the day.
void shareHeight(QTableView *v)
{
    v->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    v->setMinimumHeight(v->horizontalHeader()->sizeHint().height() + 3 * v->verticalHeader()->defaultSectionSize() + 4);
}

// Standard widths of a grid's columns: the title's own room in the header
// (text, margins and the style's frame), and for columns of dates and times
// the room of such a value (samples by column), whichever is wider.
void fitColumnsToTitles(QTableView *v, const QStringList &samples)
{
    QHeaderView *h = v->horizontalHeader();
    const QFontMetrics cells(v->font());
    const int cellMargin = 2 * (v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1) + 8;
    for (int c = 0; c < h->count(); ++c) {
        int width = h->sectionSizeHint(c);
        if (c < samples.size() && !samples[c].isEmpty())
            width = qMax(width, cells.horizontalAdvance(samples[c]) + cellMargin);
        v->setColumnWidth(c, width);
    }
    widenColumnsToValues(v);
}

// A list whose drop-down is as wide as its longest item: names and cargo
// are read whole even where the field itself is narrow.
class FittingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override
    {
        QAbstractItemView *v = view();
        v->setTextElideMode(Qt::ElideNone);
        const int scrollBar = v->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, v);
        v->setMinimumWidth(qMax(width(), v->sizeHintForColumn(modelColumn()) + scrollBar + 2 * v->frameWidth() + 8));
        QComboBox::showPopup();
    }
};

QComboBox *combo(const char *name, QWidget *parent)
{
    auto *c = new FittingComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    // Suggestions in a popup: inline completion would change what the
    // operator typed, and the state number is looked up exactly as typed.
    c->completer()->setCompletionMode(QCompleter::PopupCompletion);
    return c;
}

QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QLabel *label(const QString &text, QWidget *parent, const char *name = nullptr)
{
    auto *l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

// Cells of the journal grid are drawn by the page (red rows); the "Кадр"
// cell carries a small "..." button that opens the snapshot of the event.
// The journal of the day: how each weight was fixed is shown by its meaning.
class JournalModel : public zv::store::DatasetModel {
public:
    using DatasetModel::DatasetModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == kFixationColumn)
            return zv::store::fixationText(DatasetModel::data(index, role).toInt());
        return DatasetModel::data(index, role);
    }
};

class JournalCellDelegate : public QStyledItemDelegate {
public:
    JournalCellDelegate(TWeighingPage *page, QObject *parent) : QStyledItemDelegate(parent), m_page(page) {}

    static QRect buttonRect(const QRect &cell)
    {
        const int w = qMin(cell.width(), 22);
        return QRect(cell.right() - w + 1, cell.top() + 1, w - 1, cell.height() - 2);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!m_page->DBGrid1DrawColumnCell(painter, option, index))
            QStyledItemDelegate::paint(painter, option, index);
        if (index.column() == kPictureColumn) {
            QStyleOptionButton button;
            button.rect = buttonRect(option.rect);
            button.text = QStringLiteral("...");
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            const QWidget *w = option.widget;
            QStyle *style = w ? w->style() : QApplication::style();
            style->drawControl(QStyle::CE_PushButton, &button, painter, w);
        }
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (index.column() == kPictureColumn && event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton && buttonRect(option.rect).contains(me->position().toPoint())) {
                m_page->setJournalRow(index.row());
                m_page->DBGrid1EditButtonClick();
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    TWeighingPage *m_page;
};

} // namespace

TWeighingPage::TWeighingPage(QWidget *parent)
    : QWidget(parent), m_dm(zv::store::TBVDMod1::instance()),
      m_static(std::make_unique<zv::journal::StaticWeighing>(m_dm)),
      m_recorderUi(std::make_unique<zv::journal::WeighingPageUi>(this)),
      m_recorder(std::make_unique<zv::journal::EventRecorder>(m_dm, *m_recorderUi)),
      m_auto(std::make_unique<zv::scale::AutoWeighing>())
{
    setObjectName(QStringLiteral("WeighingPage"));
    // The controls live on a content widget inside a scroll area: on a screen
    // narrower or lower than the page's minimum nothing becomes unreachable.
    // Widgets created below with the page as parent move onto the content
    // widget when they are added to its layouts.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("WeighingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("WeighingContent"));
    scroll->setWidget(content);
    auto *root = new QVBoxLayout(content);
    root->setContentsMargins(4, 4, 4, 4);

    // Widgets are created in reading order: the focus chain follows it.

    // ---------------- top panel
    auto *top = new QHBoxLayout;
    root->addLayout(top);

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
    ImLoad->setFixedSize(120, 68);
    ImEmpty = new QLabel(GrBoxKind);
    ImEmpty->setObjectName(QStringLiteral("ImEmpty"));
    ImEmpty->setPixmap(vehiclePicture(false));
    ImEmpty->setScaledContents(true);
    ImEmpty->setFixedSize(120, 68);
    ImEmpty->hide();
    // The picture stands under the check boxes: the group stays narrow.
    kind->addWidget(ChBEmpty, 0, 0);
    kind->addWidget(ChBRetry, 1, 0);
    kind->addWidget(ImLoad, 2, 0, Qt::AlignHCenter);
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
    EditWeight->setReadOnly(true);
    // Only the operator's typing emits textEdited; a reading sets the text.
    connect(EditWeight, &QLineEdit::textEdited, this, [this] { m_weightTextTyped = true; });
    EditWeight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    {
        QFont f = EditWeight->font();
        f.setPointSize(36);
        f.setBold(true);
        EditWeight->setFont(f);
    }
    weightBox->addWidget(zv::caption(label(QStringLiteral(" Текущий вес"), this), EditWeight));
    weightBox->addWidget(EditWeight);
    ChBOnInd = new QCheckBox(QStringLiteral("Вкл.   опрос весового индикатора "), this);
    ChBOnInd->setObjectName(QStringLiteral("ChBOnInd"));
    ChBOffInd = new QCheckBox(QStringLiteral("Выкл. опрос весового индикатора "), this);
    ChBOffInd->setObjectName(QStringLiteral("ChBOffInd"));
    ChBOffInd->setEnabled(false);
    ChBKeyB = new QCheckBox(QStringLiteral("Ввод веса ТС с клавиатуры"), this);
    ChBKeyB->setObjectName(QStringLiteral("ChBKeyB"));
    weightBox->addWidget(ChBOnInd);
    weightBox->addWidget(ChBOffInd);
    weightBox->addWidget(ChBKeyB);

    auto *measure = new QVBoxLayout;
    top->addLayout(measure);
    BtSaveW = new QPushButton(QStringLiteral("Начать измерения"), this);
    BtSaveW->setObjectName(QStringLiteral("BtSaveW"));
    measure->addWidget(BtSaveW);
    // F2 presses the measurement button from anywhere on the page (once per
    // axle in the static mode). A shortcut of its own: the button's caption
    // changes with the state and would take a shortcut of the button away.
    BtSaveW->setToolTip(QStringLiteral("Клавиша F2"));
    auto *measureKey = new QShortcut(QKeySequence(Qt::Key_F2), this);
    measureKey->setObjectName(QStringLiteral("MeasureKey"));
    measureKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(measureKey, &QShortcut::activated, this, [this] {
        if (BtSaveW->isEnabled() && BtSaveW->isVisible())
            BtSaveW->click();
    });
    // The plot of the last dynamic measurement, beside the axle weights.
    BtPlot = new QPushButton(QStringLiteral("График проезда"), this);
    BtPlot->setObjectName(QStringLiteral("BtPlot"));
    BtPlot->setEnabled(false);
    BtPlot->hide();
    measure->addWidget(BtPlot);
    connect(BtPlot, &QPushButton::clicked, this, &TWeighingPage::BtPlotClick);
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

    // ---------------- journal of the day
    auto *nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("DBNav"));
    auto *navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char *name, *text, *hint;
    } navButtons[] = {{"DBNavFirst", "|<", "Первая запись"},
                      {"DBNavPrior", "<", "Предыдущая запись"},
                      {"DBNavNext", ">", "Следующая запись"},
                      {"DBNavLast", ">|", "Последняя запись"}};
    for (const auto &nb : navButtons) {
        auto *b = new QToolButton(nav);
        b->setObjectName(QLatin1String(nb.name));
        b->setText(QLatin1String(nb.text));
        b->setToolTip(QString::fromUtf8(nb.hint));
        b->setAccessibleName(QString::fromUtf8(nb.hint));
        navRow->addWidget(b);
    }
    navRow->addStretch(1);
    DBNav = nav;
    root->addWidget(nav);

    m_journalModel = new JournalModel(&m_dm.BVQWrEvJrn, this);
    m_journalModel->setColumns({
        {QStringLiteral("DATE_EVEN"), QStringLiteral("Дата"), kCentre},
        {QStringLiteral("TIME_EVEN"), QStringLiteral("Время"), kCentre},
        {QStringLiteral("NameEven"), QStringLiteral("Наименование события"), kLeft},
        {QStringLiteral("StateNumb"), QStringLiteral("Гос. номер ТС"), kCentre},
        {QStringLiteral("IDRF"), QStringLiteral("RFID"), kCentre},
        {QStringLiteral("NameCargo"), QStringLiteral("Груз"), kLeft},
        {QStringLiteral("WCARGO"), QStringLiteral("Вес"), kLeft},
        {QStringLiteral("RESFIELD_1"), QStringLiteral("Вес груза"), kRight},
        {QStringLiteral("ShortN_Us"), QStringLiteral("Ф.И.О оператора"), kLeft},
        {QStringLiteral("FIO_D"), QStringLiteral("Ф.И.О. Водителя"), kLeft},
        {QStringLiteral("NameCargoT"), QStringLiteral("Тип груза"), kLeft},
        {QStringLiteral("PROPCARGO"), QStringLiteral("Свойства груза"), kLeft},
        {QStringLiteral("PICTURECAR"), QStringLiteral("Кадр"), kLeft},
        {QStringLiteral("AT_OP_AUTO"), QStringLiteral("Автомат. фиксация веса"), kCentre},
        {QStringLiteral("MODE_EN_DP"), QStringLiteral("Режим"), kCentre},
        {QStringLiteral("COMMENT"), QStringLiteral("Комментарий"), kLeft},
    });
    DBGrid1 = grid("DBGrid1", m_journalModel, this);
    DBGrid1->setAccessibleName(QStringLiteral("Журнал событий"));
    DBGrid1->setItemDelegate(new JournalCellDelegate(this, DBGrid1));
    // The context menu of the journal: the crossing plot of a dynamic weighing.
    auto *plotAction = new QAction(QStringLiteral("График проезда"), DBGrid1);
    plotAction->setObjectName(QStringLiteral("ActPlot"));
    DBGrid1->addAction(plotAction);
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(plotAction, &QAction::triggered, this, &TWeighingPage::plotOfJournalEvent);
    root->addWidget(DBGrid1, 1);

    // ---------------- identification, cargo, vehicle, documents
    auto *middle = new QHBoxLayout;
    root->addLayout(middle);
    auto *ident = new QGridLayout;
    middle->addLayout(ident, 3);
    ident->setColumnStretch(1, 1);
    int row = 0;

    CBStateNum = combo("CBStateNum", this);
    ident->addWidget(zv::caption(label(QStringLiteral("Гос. номер ТС"), this), CBStateNum), row, 0);
    ident->addWidget(CBStateNum, row, 1);
    BtFindStNum = ellipsisButton("BtFindStNum", QStringLiteral("Поиск по гос. номеру"), this);
    BtTS = ellipsisButton("BtTS", QStringLiteral("Справочник ТС"), this);
    ident->addWidget(BtFindStNum, row, 2);
    ident->addWidget(BtTS, row, 3);
    ++row;

    CBRFID = combo("CBRFID", this);
    lbRFID = label(QStringLiteral("Метка RFID"), this, "lbRFID");
    zv::caption(lbRFID, CBRFID);
    ident->addWidget(lbRFID, row, 0);
    ident->addWidget(CBRFID, row, 1);
    BtFindRFID = ellipsisButton("BtFindRFID", QStringLiteral("Поиск по метке RFID"), this);
    ident->addWidget(BtFindRFID, row, 2);
    LbRFIDdef = label(QStringLiteral("Радиочастотная метка определена "), this, "LbRFIDdef");
    LbRFIDdef->hide();
    ident->addWidget(LbRFIDdef, row, 3, 1, 2);
    ++row;

    EditStNumTr = edit("EditStNumTr", this);
    LbTr = label(QStringLiteral("Гос. номер прицепа"), this, "LbTr");
    zv::caption(LbTr, EditStNumTr);
    ident->addWidget(LbTr, row, 0);
    ident->addWidget(EditStNumTr, row, 1);
    LbTr->hide();
    EditStNumTr->hide();
    ++row;

    EditComment = edit("EditComment", this);
    ident->addWidget(zv::caption(label(QStringLiteral("Комментарий"), this), EditComment), row, 0);
    ident->addWidget(EditComment, row, 1);
    ++row;

    CBCargo = combo("CBCargo", this);
    ident->addWidget(zv::caption(label(QStringLiteral("Наименование груза"), this), CBCargo), row, 0);
    ident->addWidget(CBCargo, row, 1);
    BtFindCargo = ellipsisButton("BtFindCargo", QStringLiteral("Поиск наименования груза"), this);
    BtRefCargo = ellipsisButton("BtRefCargo", QStringLiteral("Справочник \"Виды груза\""), this);
    ident->addWidget(BtFindCargo, row, 2);
    ident->addWidget(BtRefCargo, row, 3);
    ++row;

    CBCargoTypes = combo("CBCargoTypes", this);
    ident->addWidget(zv::caption(label(QStringLiteral("Тип груза"), this), CBCargoTypes), row, 0);
    ident->addWidget(CBCargoTypes, row, 1);
    BtFindCargoTypes = ellipsisButton("BtFindCargoTypes", QStringLiteral("Поиск типа груза"), this);
    BtCargoTp = ellipsisButton("BtCargoTp", QStringLiteral("Справочник \"Типы груза\""), this);
    ident->addWidget(BtFindCargoTypes, row, 2);
    ident->addWidget(BtCargoTp, row, 3);
    ++row;

    CBDriver = combo("CBDriver", this);
    ident->addWidget(zv::caption(label(QStringLiteral("Водитель"), this), CBDriver), row, 0);
    ident->addWidget(CBDriver, row, 1);
    cxButton13 = ellipsisButton("cxButton13", QStringLiteral("Поиск водителя"), this);
    BtDriver = ellipsisButton("BtDriver", QStringLiteral("Справочник \"Водители\""), this);
    ident->addWidget(cxButton13, row, 2);
    ident->addWidget(BtDriver, row, 3);
    ++row;

    EditCargoProp = edit("EditCargoProp", this);
    ident->addWidget(zv::caption(label(QStringLiteral("Свойства груза"), this), EditCargoProp), row, 0);
    ident->addWidget(EditCargoProp, row, 1);
    ++row;

    // Kind of event; emptied at start-up, not shown on the page.
    CBEven = combo("CBEven", this);
    CBEven->setAccessibleName(QStringLiteral("Вид события"));
    CBEven->hide();

    for (QWidget *w : {static_cast<QWidget *>(CBStateNum), static_cast<QWidget *>(EditStNumTr),
                       static_cast<QWidget *>(CBCargo), static_cast<QWidget *>(CBDriver)})
        markRequired(w, true);

    auto *vehicle = new QGroupBox(QStringLiteral("Транспортное средство"), this);
    vehicle->setObjectName(QStringLiteral("GrBoxTs"));
    auto *vehicleLayout = new QVBoxLayout(vehicle);
    m_vehicleModel = new zv::store::DatasetModel(&m_dm.BVQTsEv, this);
    m_vehicleModel->setColumns({
        {QStringLiteral("NAMETRANSP"), QStringLiteral("Наимен. ТС"), kLeft},
        {QStringLiteral("STATENUMB"), QStringLiteral("Гос. № ТС"), kLeft},
        {QStringLiteral("IDRF"), QStringLiteral("RFID"), kLeft},
        {QStringLiteral("NameModel"), QStringLiteral("Модель ТС"), kLeft},
        {QStringLiteral("W_EMPTYCAR"), QStringLiteral("Вес пустого ТС"), kLeft},
    });
    DBGrid2 = grid("DBGrid2", m_vehicleModel, vehicle);
    DBGrid2->setAccessibleName(vehicle->title());
    shareHeight(DBGrid2);
    vehicleLayout->addWidget(DBGrid2);
    BtAddTs = new QPushButton(QStringLiteral("Справочник ТС"), vehicle);
    BtAddTs->setObjectName(QStringLiteral("BtAddTs"));
    vehicleLayout->addWidget(BtAddTs);
    middle->addWidget(vehicle, 2);

    auto *docs = new QGroupBox(QStringLiteral("Документ на груз"), this);
    docs->setObjectName(QStringLiteral("GrBoxDoc"));
    auto *docsLayout = new QVBoxLayout(docs);
    m_documentModel = new zv::store::DatasetModel(&m_dm.BVQDoc, this);
    m_documentModel->setColumns({
        {QStringLiteral("DATE_DOC"), QStringLiteral("Дата"), kLeft},
        {QStringLiteral("TIME_DOC"), QStringLiteral("Время"), kLeft},
        {QStringLiteral("NAMEDOC"), QStringLiteral("Наименование документа"), kLeft},
        {QStringLiteral("NUMBER_NAK"), QStringLiteral("№ накл."), kRight},
        {QStringLiteral("NUMBER_DOC"), QStringLiteral("№ докум."), kRight},
    });
    DBGrid3 = grid("DBGrid3", m_documentModel, docs);
    DBGrid3->setAccessibleName(docs->title());
    shareHeight(DBGrid3);
    docsLayout->addWidget(DBGrid3);
    auto *docButtons = new QHBoxLayout;
    docsLayout->addLayout(docButtons);
    BtWriteDoc = new QPushButton(QStringLiteral("Заполнить документ"), docs);
    BtWriteDoc->setObjectName(QStringLiteral("BtWriteDoc"));
    BtUpDoc = new QPushButton(QStringLiteral("Изменить документ"), docs);
    BtUpDoc->setObjectName(QStringLiteral("BtUpDoc"));
    docButtons->addWidget(BtWriteDoc);
    docButtons->addWidget(BtUpDoc);
    middle->addWidget(docs, 2);

    // ---------------- bottom row
    auto *bottom = new QHBoxLayout;
    root->addLayout(bottom);
    auto *jrn = new QGroupBox(QStringLiteral("Работа с журналом"), this);
    jrn->setObjectName(QStringLiteral("GrBoxJrn"));
    auto *jrnLayout = new QHBoxLayout(jrn);
    BtDel = new QPushButton(QStringLiteral("Удалить"), jrn);
    BtDel->setObjectName(QStringLiteral("BtDel"));
    BtKadr = new QPushButton(QStringLiteral("Загрузка в БД снимка"), jrn);
    BtKadr->setObjectName(QStringLiteral("BtKadr"));
    jrnLayout->addWidget(BtDel);
    jrnLayout->addWidget(BtKadr);
    bottom->addWidget(jrn);
    BtChangeOper = new QPushButton(QStringLiteral("Смена оператора"), this);
    BtChangeOper->setObjectName(QStringLiteral("BtChangeOper"));
    BtExp1C = new QPushButton(QStringLiteral("Запись файла для \"1С\""), this);
    BtExp1C->setObjectName(QStringLiteral("BtExp1C"));
    cxButton6 = new QPushButton(QStringLiteral("Выход"), this);
    cxButton6->setObjectName(QStringLiteral("cxButton6"));
    bottom->addWidget(BtChangeOper);
    bottom->addWidget(BtExp1C);
    connect(BtExp1C, &QPushButton::clicked, this, [this] { emit exportTo1CRequested(currentJournalEventId()); });
    bottom->addStretch(1);
    bottom->addWidget(cxButton6);

    // A date chosen by the operator stays; the page's own settings of the
    // date do not count as a choice.
    connect(DateEditEv, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        if (!m_settingShiftDate)
            m_shiftDateByHand = date != zv::Clock::today();
    });
    // Midnight is noticed within a second, on the workstation's clock; the
    // watch starts with the shift (start-up preparation).
    auto *dayWatch = new QTimer(this);
    dayWatch->setObjectName(QStringLiteral("DayWatch"));
    dayWatch->setInterval(1000);
    connect(dayWatch, &QTimer::timeout, this, &TWeighingPage::followCalendar);

    resetGridColumns();

    // The boxes' operations run on the operator's change of their state by
    // any means; the states the program sets start nothing.
    zv::onOperatorToggle(ChBRFID1, this, [this] { ChBRFID1Click(); });
    zv::onOperatorToggle(ChBOnInd, this, [this] { emit pollingOnClicked(); });
    zv::onOperatorToggle(ChBOffInd, this, [this] { emit pollingOffClicked(); });
    zv::onOperatorToggle(ChBKeyB, this, [this] { emit keyboardEntryClicked(); });
    connect(BtChangeOper, &QPushButton::clicked, this, &TWeighingPage::changeOperatorRequested);
    connect(cxButton6, &QPushButton::clicked, this, &TWeighingPage::cxButton6Click);
    connectHandlers();
}

TWeighingPage::~TWeighingPage() = default;

void TWeighingPage::connectHandlers()
{
    connect(ChBEmpty, &QCheckBox::toggled, this, &TWeighingPage::ChBEmptyPropertiesChange);
    // The change handlers run on every change of the text; a lookup writing
    // the other field or a list being refilled keeps them quiet.
    connect(CBStateNum, &QComboBox::editTextChanged, this, [this] {
        if (!m_quietFields)
            CBStateNumPropertiesChange();
    });
    connect(CBRFID, &QComboBox::editTextChanged, this, [this] {
        if (!m_quietFields)
            CBRFIDPropertiesChange();
    });
    connect(CBCargo, &QComboBox::editTextChanged, this, [this] {
        if (!m_quietFields)
            CBCargoPropertiesChange();
    });
    connect(CBCargoTypes, &QComboBox::editTextChanged, this, [this] {
        if (!m_quietFields)
            CBCargoTypesPropertiesChange();
    });
    connect(CBDriver, &QComboBox::editTextChanged, this, [this] {
        if (!m_quietFields)
            CBDriverPropertiesChange();
    });

    connect(BtFindStNum, &QToolButton::clicked, this, &TWeighingPage::BtFindStNumClick);
    connect(BtFindRFID, &QToolButton::clicked, this, &TWeighingPage::BtFindStNumClick);
    connect(BtTS, &QToolButton::clicked, this, &TWeighingPage::BtTSClick);
    connect(BtAddTs, &QPushButton::clicked, this, &TWeighingPage::BtAddTsClick);
    connect(BtFindCargo, &QToolButton::clicked, this, &TWeighingPage::BtFindCargoClick);
    connect(BtRefCargo, &QToolButton::clicked, this, &TWeighingPage::BtRefCargoClick);
    connect(BtFindCargoTypes, &QToolButton::clicked, this, &TWeighingPage::BtFindCargoTypesClick);
    connect(BtCargoTp, &QToolButton::clicked, this, &TWeighingPage::BtCargoTpClick);
    connect(cxButton13, &QToolButton::clicked, this, &TWeighingPage::cxButton13Click);
    connect(BtDriver, &QToolButton::clicked, this, &TWeighingPage::BtDriverClick);

    connect(RGAxis, &zv::RadioGroup::itemClicked, this, &TWeighingPage::RGAxis1Click);
    connect(BtSaveW, &QPushButton::clicked, this, &TWeighingPage::BtSaveWClick);
    connect(BtWriteDoc, &QPushButton::clicked, this, &TWeighingPage::BtWriteDocClick);
    connect(BtUpDoc, &QPushButton::clicked, this, &TWeighingPage::BtUpDocClick);
    connect(BtDel, &QPushButton::clicked, this, &TWeighingPage::BtDelClick);
    connect(BtKadr, &QPushButton::clicked, this, &TWeighingPage::BtKadrClick);
    // Only the operator's check offers the choice; the program's clearing does not.
    zv::onOperatorToggle(ChBRetry, this, [this] { ChBRetryPropertiesChange(ChBRetry->isChecked()); });

    // Navigator and journal grid move together with the journal query.
    const struct {
        const char *name;
        void (Dataset::*move)();
    } nav[] = {{"DBNavFirst", &Dataset::first},
               {"DBNavPrior", &Dataset::prior},
               {"DBNavNext", &Dataset::next},
               {"DBNavLast", &Dataset::last}};
    for (const auto &n : nav) {
        if (auto *b = DBNav->findChild<QToolButton *>(QLatin1String(n.name))) {
            auto move = n.move;
            connect(b, &QToolButton::clicked, this, [this, move] {
                Dataset &q = m_dm.BVQWrEvJrn;
                if (!q.active() || q.isEmpty())
                    return;
                try {
                    (q.*move)();
                } catch (const DbError &e) {
                    zv::store::showDbError(DbErrorKind::Work, DisplayName::EvenJrn, e);
                }
                setJournalRow(q.recNo());
            });
        }
    }
    connect(&m_dm.BVQWrEvJrn, &Dataset::cursorMoved, this, [this] { journalCursorMoved(m_dm.BVQWrEvJrn.recNo()); });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { journalGridRowChanged(current.row()); });
}

void TWeighingPage::markRequired(QWidget *field, bool required)
{
    if (required) {
        field->setStyleSheet(QStringLiteral("background-color: #ffffa0;"));
        field->setToolTip(QString::fromUtf8(kRequiredHint));
    } else {
        field->setStyleSheet(QString());
        field->setToolTip(QString());
    }
}

void TWeighingPage::showRfidControls(bool on)
{
    CBRFID->setVisible(on);
    lbRFID->setVisible(on);
    BtFindRFID->setVisible(on);
}

void TWeighingPage::setRfidEnabledInSettings(bool on)
{
    m_rfidInSettings = on;
    markRequired(CBRFID, on);
}

void TWeighingPage::ChBRFID1Click()
{
    if (ChBRFID1->isChecked()) {
        showRfidControls(true);
        markRequired(CBRFID, true);
    } else {
        showRfidControls(false);
    }
}

void TWeighingPage::applyWeighingMode(int modeIndex)
{
    const bool isStatic = modeIndex == 0;
    if (isStatic)
        discardDynamicMeasurements(QStringLiteral("Выбран статический режим взвешивания"));
    m_measurement = zv::journal::MeasurementState::Idle;
    BtSaveW->setText(zv::journal::measurementCaption(m_measurement, isStatic));
    if (!isStatic)
        refreshDynamicState();
    for (QWidget *w : {static_cast<QWidget *>(LbAx1), static_cast<QWidget *>(LbAx2), static_cast<QWidget *>(EditWg),
                       static_cast<QWidget *>(EditOst)})
        w->setVisible(isStatic);
    BtPlot->setVisible(!isStatic);
}

void TWeighingPage::setShiftDate(const QDate &date)
{
    m_settingShiftDate = true;
    DateEditEv->setDate(date);
    m_settingShiftDate = false;
}

void TWeighingPage::followCalendar()
{
    const QDate today = zv::Clock::today();
    if (m_shiftDateByHand || DateEditEv->date() == today)
        return;
    setShiftDate(today);
    // Both grids show the new day; their own error boxes tell of a failure.
    openDayJournal();
    openDayDocuments();
}

void TWeighingPage::resetGridColumns()
{
    // Both grids begin with a date and a time of day.
    const QStringList dateAndTime{QStringLiteral("00.00.0000"), QStringLiteral("00:00:00")};
    fitColumnsToTitles(DBGrid1, dateAndTime);
    fitColumnsToTitles(DBGrid3, dateAndTime);
}

void TWeighingPage::prepareAtStartup()
{
    m_shiftDateByHand = false;
    setShiftDate(zv::Clock::today());
    if (auto *dayWatch = findChild<QTimer *>(QStringLiteral("DayWatch"), Qt::FindDirectChildrenOnly))
        dayWatch->start();
    DateEditEv->setReadOnly(true);
    ChBEmpty->setChecked(false);
    ChBRetry->setChecked(false);
    ImEmpty->hide();
    ImLoad->show();
    LbTr->hide();
    EditStNumTr->hide();
    applyWeighingMode(zv::settings().modeIndex);

    ++m_quietFields;
    for (QComboBox *c : {CBEven, CBStateNum, CBRFID, CBCargo, CBCargoTypes, CBDriver})
        c->clearEditText();
    --m_quietFields;
    EditComment->clear();
    EditCargoProp->clear();
}

bool TWeighingPage::openDayJournal()
{
    const bool ok = zv::store::guardDb(DbErrorKind::Open, DisplayName::EvenJrn, [this] {
        Dataset &q = m_dm.BVQWrEvJrn;
        q.close();
        q.setParam(QStringLiteral("IN_DATE"), zv::Clock::today());
        q.open();
        q.last();
    });
    if (ok)
        setJournalRow(m_dm.BVQWrEvJrn.recNo());
    return ok;
}

bool TWeighingPage::openDayDocuments()
{
    return zv::store::guardDb(DbErrorKind::Open, DisplayName::Document, [this] {
        Dataset &q = m_dm.BVQDoc;
        q.close();
        q.setParam(QStringLiteral("IN_DATE"), zv::Clock::today());
        q.open();
    });
}

bool TWeighingPage::prepare()
{
    // The indicator is not polled until the operator switches polling on.
    zv::setCheckedByProgram(ChBOnInd, false);
    zv::setCheckedByProgram(ChBOffInd, false);
    ChBOffInd->setEnabled(false);
    ChBOnInd->setEnabled(true);

    CurrTranspID = 0;
    CurrDriverID = 0;
    CurrCargoID = 0;
    CurrCargoTypeID = 0;
    CurrDocumentID = 0;
    MarkedRecordID = 0;

    // A checked RFID box with the field hidden would demand a tag the
    // operator cannot type: the box follows the settings both ways.
    if (m_rfidInSettings) {
        const bool on = *m_rfidInSettings;
        showRfidControls(on);
        zv::setCheckedByProgram(ChBRFID1, on);
        markRequired(CBRFID, on);
    }

    if (!zv::store::guardDb(DbErrorKind::Open, DisplayName::EvenJrn, [this] {
            m_dm.BVQWrEvJrn.close();
            m_dm.BVQWrEvJrn.open();
        }))
        return false;
    setJournalRow(m_dm.BVQWrEvJrn.recNo());

    zv::reference::VehiclesRepository vehicles(m_dm);
    if (!zv::store::guardDb(DbErrorKind::Open, DisplayName::TransportShort, [&vehicles] { vehicles.openList(); }))
        return false;
    if (!fillTransportLists(true))
        return false;
    // The texts stay in the fields while the values were reset: a value must
    // name what its field shows, or the next event would be recorded with
    // the cargo type, driver or cargo of nobody.
    if (!CBStateNum->currentText().isEmpty())
        CBStateNumPropertiesChange();

    const struct {
        const zv::reference::NameListDef &list;
        QComboBox *box;
        QString displayName;
        std::function<void()> handler;
    } lists[] = {
        {zv::reference::NameLists::drivers(), CBDriver, DisplayName::Driver, [this] { CBDriverPropertiesChange(); }},
        {zv::reference::NameLists::cargo(), CBCargo, DisplayName::CargoKinds, [this] { CBCargoPropertiesChange(); }},
        {zv::reference::NameLists::cargoTypes(), CBCargoTypes, DisplayName::CargoTypes,
         [this] { CBCargoTypesPropertiesChange(); }}};
    for (const auto &l : lists) {
        zv::reference::NamesRepository names(m_dm, l.list);
        if (!zv::store::guardDb(DbErrorKind::Open, l.displayName, [&names] { names.reopen(); }))
            return false;
        if (!fillList(l.box, names))
            return false;
        if (!l.box->currentText().isEmpty())
            l.handler();
    }
    return true;
}

bool TWeighingPage::fillList(QComboBox *box, zv::reference::NamesRepository &names)
{
    QStringList items;
    const bool ok = zv::store::guardDb(DbErrorKind::Work, QString(), [&] { items = names.names(); });
    // A refill changes the list only; the text in the field stays.
    ++m_quietFields;
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(text);
    --m_quietFields;
    return ok;
}

bool TWeighingPage::fillTransportLists(bool withRfid)
{
    zv::reference::VehicleIdentifiers listed;
    const bool ok = zv::store::guardDb(DbErrorKind::Work, QString(),
                                       [&] { listed = zv::reference::VehiclesRepository(m_dm).listedIdentifiers(); });
    ++m_quietFields;
    const QString number = CBStateNum->currentText();
    CBStateNum->clear();
    CBStateNum->addItems(listed.stateNumbers);
    CBStateNum->setCurrentIndex(-1);
    CBStateNum->setEditText(number);
    if (withRfid) {
        const QString tag = CBRFID->currentText();
        CBRFID->clear();
        CBRFID->addItems(listed.tags);
        CBRFID->setCurrentIndex(-1);
        CBRFID->setEditText(tag);
    }
    --m_quietFields;
    return ok;
}

// ---------------------------------------------------------------- lookups

void TWeighingPage::vehicleLookup(bool byNumber)
{
    zv::reference::VehiclesRepository vehicles(m_dm);
    std::optional<zv::reference::VehicleRecord> found;
    try {
        found = byNumber ? vehicles.findByStateNumber(CBStateNum->currentText())
                         : vehicles.findByRfid(CBRFID->currentText());
    } catch (const DbError &e) {
        zv::Messages::error(QStringLiteral("Ошибка выбора данных из таблицы \"ТС\" :") + e.message());
        return;
    }
    const zv::reference::VehicleRecord v = found.value_or(zv::reference::VehicleRecord{});

    ++m_quietFields;
    if (byNumber) {
        CBRFID->setEditText(v.rfid);
        EditStNumTr->setText(v.trailerNumber);
        LbTr->setVisible(!v.trailerNumber.isEmpty());
        EditStNumTr->setVisible(!v.trailerNumber.isEmpty());
    } else {
        CBStateNum->setEditText(v.stateNumber);
    }
    --m_quietFields;
    CurrTranspID = v.id;
}

void TWeighingPage::CBStateNumPropertiesChange() { vehicleLookup(true); }

void TWeighingPage::CBRFIDPropertiesChange() { vehicleLookup(false); }

bool TWeighingPage::nameLookup(const zv::reference::NameListDef &list, const QString &text, const QString &displayName,
                               int *id)
{
    *id = -1;
    return zv::store::guardDb(DbErrorKind::Open, displayName, [&] {
        if (const std::optional<int> found = zv::reference::NamesRepository(m_dm, list).idOfName(text))
            *id = *found;
    });
}

void TWeighingPage::CBCargoPropertiesChange()
{
    int id = -1;
    if (nameLookup(zv::reference::NameLists::cargo(), CBCargo->currentText(), DisplayName::CargoKind, &id))
        CurrCargoID = id >= 0 ? id : 0;
}

void TWeighingPage::CBCargoTypesPropertiesChange()
{
    int id = -1;
    if (nameLookup(zv::reference::NameLists::cargoTypes(), CBCargoTypes->currentText(), DisplayName::CargoType, &id)
        && id >= 0)
        CurrCargoTypeID = id;
}

void TWeighingPage::CBDriverPropertiesChange()
{
    int id = -1;
    if (nameLookup(zv::reference::NameLists::drivers(), CBDriver->currentText(), DisplayName::Driver, &id) && id >= 0)
        CurrDriverID = id;
}
void TWeighingPage::ChBEmptyPropertiesChange()
{
    if (ChBEmpty->isChecked()) {
        ImLoad->hide();
        ImEmpty->show();
        CBCargo->clearEditText();
        CurrCargoID = 0;
        CBCargo->setEnabled(false);
    } else {
        ImEmpty->hide();
        ImLoad->show();
        CBCargo->setEnabled(true);
    }
    RGAxis->setItemIndex(-1);
}

// ---------------------------------------------------------------- search dialogs

void TWeighingPage::setChosenVehicle(const QString &stateNumb, const QString &idrf, int transpId)
{
    CBStateNum->setEditText(stateNumb); // runs the lookup: trailer and vehicle grid follow
    ++m_quietFields;
    CBRFID->setEditText(idrf);
    --m_quietFields;
    CurrTranspID = transpId;
}

void TWeighingPage::setChosenCargo(const QString &name, int cargoId)
{
    CBCargo->setEditText(name);
    CurrCargoID = cargoId;
}

void TWeighingPage::setChosenCargoType(const QString &name, int cargoTypeId)
{
    CBCargoTypes->setEditText(name);
    CurrCargoTypeID = cargoTypeId;
}

void TWeighingPage::setChosenDriver(const QString &fio, int driverId)
{
    CBDriver->setEditText(fio);
    CurrDriverID = driverId;
}

void TWeighingPage::BtFindStNumClick()
{
    if (findVehicle)
        findVehicle();
}

void TWeighingPage::BtFindCargoClick()
{
    if (findCargo)
        findCargo();
}

void TWeighingPage::BtFindCargoTypesClick()
{
    if (findCargoType)
        findCargoType();
}

void TWeighingPage::cxButton13Click()
{
    if (findDriver)
        findDriver();
}

// ---------------------------------------------------------------- reference books

void TWeighingPage::BtTSClick()
{
    if (!RefTsExecute)
        return;
    RefTsExecute();
    // Only the state numbers follow the reference; the tags are re-read when
    // the page is opened again.
    zv::reference::VehiclesRepository vehicles(m_dm);
    if (zv::store::guardDb(DbErrorKind::Open, DisplayName::Transport, [&vehicles] { vehicles.reopenList(); }))
        fillTransportLists(false);
}

void TWeighingPage::BtAddTsClick() { BtTSClick(); }

// After a reference book was used its list is re-read and the field's list
// refilled; the text in the field stays.
void TWeighingPage::refillAfterReference(const std::function<void()> &reference, QComboBox *box,
                                         const zv::reference::NameListDef &list, const QString &displayName)
{
    if (!reference)
        return;
    reference();
    zv::reference::NamesRepository names(m_dm, list);
    if (zv::store::guardDb(DbErrorKind::Open, displayName, [&names] { names.reopen(); }))
        fillList(box, names);
}

void TWeighingPage::BtRefCargoClick()
{
    refillAfterReference(RefCargoExecute, CBCargo, zv::reference::NameLists::cargo(), DisplayName::CargoKinds);
}

void TWeighingPage::BtCargoTpClick()
{
    refillAfterReference(RefCargoTypesExecute, CBCargoTypes, zv::reference::NameLists::cargoTypes(),
                         DisplayName::CargoTypes);
}

void TWeighingPage::BtDriverClick()
{
    refillAfterReference(RefDriverExecute, CBDriver, zv::reference::NameLists::drivers(), DisplayName::Driver);
}
void TWeighingPage::DBGrid1EditButtonClick()
{
    if (snapshotWindow)
        snapshotWindow();
}

bool TWeighingPage::measurementUnderway() const
{
    if (m_measurement != zv::journal::MeasurementState::Idle)
        return true;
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
    if (!confirmAbandonMeasurement())
        return;
    RGAxis->setItemIndex(-1);
    CBStateNum->clearEditText();
    CBDriver->clearEditText();
    CBCargo->clearEditText();
    emit exitRequested();
}

// ---------------------------------------------------------------- journal grid

QString TWeighingPage::highlightText() const
{
    if (zv::settings().modeIndex == 0)
        return m_lastMeasuredText;
    return zv::scale::ConvWeightStr(zv::settings().DecimalPoint, WeightTotal);
}

bool TWeighingPage::journalRowMarked(int row) const
{
    Dataset &q = m_dm.BVQWrEvJrn;
    const QString reference = highlightText();
    if (reference.isEmpty() || !q.active() || row < 0)
        return false;
    const int column = q.fieldIndex(QStringLiteral("WCARGO"));
    if (column < 0)
        return false;
    return q.rowValue(row, column).toString() == reference;
}

bool TWeighingPage::DBGrid1DrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    if (!journalRowMarked(index.row()))
        return false;
    painter->save();
    painter->fillRect(option.rect, QColor(255, 0, 0));
    painter->setPen(Qt::white);
    painter->setFont(option.font);
    const QRect textRect = option.rect.adjusted(2, 2, 0, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
    return true;
}

int TWeighingPage::currentJournalEventId() const { return zv::journal::currentDayEventId(m_dm); }

void TWeighingPage::setJournalRow(int row)
{
    if (row < 0 || row >= m_journalModel->rowCount())
        return;
    m_syncingJournal = true;
    DBGrid1->selectRow(row);
    DBGrid1->setCurrentIndex(m_journalModel->index(row, 0));
    DBGrid1->scrollTo(m_journalModel->index(row, 0));
    m_syncingJournal = false;
}

void TWeighingPage::journalCursorMoved(int recNo)
{
    if (!m_syncingJournal)
        setJournalRow(recNo);
}

void TWeighingPage::journalGridRowChanged(int row)
{
    if (m_syncingJournal || row < 0)
        return;
    Dataset &q = m_dm.BVQWrEvJrn;
    if (!q.active())
        return;
    m_syncingJournal = true;
    zv::store::guardDb(DbErrorKind::Work, QString(), [&] { q.setRecNo(row); });
    m_syncingJournal = false;
}

// ---------------------------------------------------------------- static weighing

void TWeighingPage::setAxleWindow(TBVViewWTelForm *window)
{
    m_axleWindow = window;
    if (window)
        connect(window, &TBVViewWTelForm::closedByOperator, this, &TWeighingPage::axleWindowClosedByOperator,
                Qt::UniqueConnection);
}

TBVViewWTelForm *TWeighingPage::axleWindow()
{
    if (!m_axleWindow)
        setAxleWindow(new TBVViewWTelForm(window()));
    return m_axleWindow;
}

void TWeighingPage::axleWindowClosedByOperator()
{
    EditWg->clear();
    EditOst->clear();
    ChBEmpty->setChecked(false);
    ChBRetry->setChecked(false);
    RGAxis->setItemIndex(-1);
    m_static->axleWindowClosed();
}

void TWeighingPage::showAxleRows()
{
    QString error;
    if (!axleWindow()->reload(&error))
        zv::Messages::error(error);
}

void TWeighingPage::syncCountersFromCore()
{
    EditWg->setText(m_static->EditWg());
    EditOst->setText(m_static->EditOst());
}

void TWeighingPage::RGAxis1Click(int itemIndex)
{
    const bool isStatic = zv::settings().modeIndex == 0;
    if (!m_static->RGAxis1Click(itemIndex, isStatic)) {
        RGAxis->setItemIndex(-1);
        return;
    }
    TBVViewWTelForm *w = axleWindow();
    if (!w->isActiveWindow()) {
        placeBesideJournal(w, DBGrid1, m_axleWindowPlaced);
        w->show();
        w->setSumText(QString());
    }
    showAxleRows();
    if (isStatic) {
        WeightTotal = 0;
        m_staticTyped = false;
        syncCountersFromCore();
    }
}

void TWeighingPage::BtSaveWClick()
{
    using zv::journal::StaticWeighing;
    if (zv::settings().modeIndex != 0) {
        if (dynamicMeasurementButton)
            dynamicMeasurementButton();
        else
            dynamicBtSaveWClick();
        return;
    }

    if (m_measurement == zv::journal::MeasurementState::RetryPending) {
        // The measurement is kept; the operator has entered what was missing.
        if (!zv::journal::EventRecorder::CheckData(weighingInput()).ok)
            return;
        setMeasurementState(zv::journal::MeasurementState::Idle);
        recordWeighing();
        afterStaticRecording(false);
        return;
    }

    if (ChBKeyB->isChecked()) {
        zv::setCheckedByProgram(ChBKeyB, false);
        EditWeight->setReadOnly(true);
    }
    const bool typed = m_weightTextTyped;
    const StaticWeighing::Press press =
        m_static->BtSaveWClick(EditWeight->text(), RGAxis->itemIndex() >= 0, RGAxis->isEnabled());
    if (!m_static->LastWeightText().isEmpty())
        LastWeightText = m_static->LastWeightText();
    if (press == StaticWeighing::Press::Refused || press == StaticWeighing::Press::WriteFailed)
        return;
    // One axle taken from typed text makes the whole weighing a typed one.
    if (typed)
        m_staticTyped = true;

    syncCountersFromCore();
    WeightTotal = m_static->WeightTotal();
    showAxleRows();
    axleWindow()->setSumText(m_static->weightTotalText());
    if (press == StaticWeighing::Press::AxleWeighed)
        return;

    m_lastMeasuredText = zv::scale::ConvWeightStr(zv::settings().DecimalPoint, WeightTotal);
    recordWeighing();
    afterStaticRecording(true);
}

// ---------------------------------------------------------------- dynamic weighing

void TWeighingPage::attachSession(zv::scale::ReceiveSession *session)
{
    m_session = session;
    connect(session, &zv::scale::ReceiveSession::automaticReading, this, &TWeighingPage::liveReading);
}

int TWeighingPage::AutoAxleCount() const { return m_auto->AutoAxleCount(); }

// The measurement button in the dynamic mode. A measurement owns the lines
// captured from its start to its end: the next vehicle's crossing, started
// automatically while boxes of this one are open or while it awaits its
// missing data, is captured as a measurement of its own and processed after
// it, never mixed into it.
void TWeighingPage::dynamicBtSaveWClick()
{
    if (m_capturing == Capturing::None && m_pendingCapture) {
        retryDynamicRecording();
        return;
    }
    if (ChBKeyB->isChecked()) {
        zv::setCheckedByProgram(ChBKeyB, false);
        EditWeight->setReadOnly(true);
    }
    if (EditWeight->text().isEmpty()) {
        zv::Messages::warning(zv::journal::StaticWeighing::noWeightMessage());
        return;
    }
    LastWeightText = EditWeight->text();
    // An automatic start counts the axles itself.
    if (m_capturing != Capturing::Automatically && RGAxis->itemIndex() < 0 && RGAxis->isEnabled()) {
        zv::Messages::warning(zv::journal::StaticWeighing::noAxleCountMessage());
        return;
    }
    if (m_capturing == Capturing::None) {
        m_capturing = Capturing::ByOperator;
        if (m_session)
            m_session->startCapture();
        refreshDynamicState();
        return;
    }
    endDynamicMeasurement();
}

void TWeighingPage::endDynamicMeasurement()
{
    EndedMeasurement m;
    if (m_session) {
        zv::scale::ReceiveSession::Capture c = m_session->takeCapture();
        m.lines = std::move(c.lines);
        m.cut = c.cut;
        m.started = c.started;
        m.ended = c.ended;
    }
    m.automatic = m_capturing == Capturing::Automatically;
    m_capturing = Capturing::None;
    if (zv::settings().AutoMode)
        endAutomaticMeasurement(true);
    else
        m_axleCountToFind = m_static->AxleCountChosen();
    m.axleCount = m_axleCountToFind;
    const QDateTime now = zv::Clock::now();
    m.date = now.date();
    m.time = now.time().toString(QStringLiteral("HH:mm:ss"));
    if (m_pendingCapture || m_processing) {
        // The earlier vehicle still waits for its data: this one waits its turn.
        m_waiting.push_back(std::move(m));
        refreshDynamicState();
        zv::Messages::information(
            QStringLiteral("Измерение следующего ТС сохранено и будет обработано после записи предыдущего "
                           "взвешивания (ожидают обработки: %1)")
                .arg(m_waiting.size()));
        return;
    }
    refreshDynamicState();
    DataProcessing(m);
    processWaitingMeasurements();
}

// "Повторить запись в БД": the measurement awaiting its data is recorded
// with what the operator has entered meanwhile.
void TWeighingPage::retryDynamicRecording()
{
    if (!zv::journal::EventRecorder::CheckData(weighingInput()).ok)
        return;
    RGAxis->setItemIndex(-1);
    if (zv::settings().AutoMode)
        endAutomaticMeasurement(false);
    m_processing = true;
    recordWeighing();
    m_processing = false;
    CBStateNum->clearEditText();
    CBDriver->clearEditText();
    CBCargo->clearEditText();
    refreshDynamicState();
    processWaitingMeasurements();
}

void TWeighingPage::processWaitingMeasurements()
{
    while (!m_pendingCapture && !m_processing && !m_waiting.empty()) {
        const EndedMeasurement m = std::move(m_waiting.front());
        m_waiting.pop_front();
        DataProcessing(m);
    }
    refreshDynamicState();
}

void TWeighingPage::refreshDynamicState()
{
    using zv::journal::MeasurementState;
    if (zv::settings().modeIndex == 0)
        return;
    MeasurementState s = MeasurementState::Idle;
    if (m_capturing == Capturing::Automatically)
        s = MeasurementState::CapturingAutomatically;
    else if (m_capturing == Capturing::ByOperator)
        s = MeasurementState::Capturing;
    else if (m_pendingCapture)
        s = MeasurementState::RetryPending;
    setMeasurementState(s);
}

void TWeighingPage::measurementModeApplied()
{
    if (zv::settings().modeIndex == 0)
        setMeasurementState(zv::journal::MeasurementState::Idle);
    else
        refreshDynamicState();
}

void TWeighingPage::archiveUnrecorded(zv::journal::ArchivedCapture archived, const QString &outcome)
{
    if (archived.lines.isEmpty())
        return;
    archived.eventId = 0;
    archived.outcome = outcome;
    try {
        zv::journal::writeCapture(zv::store::Database::connection(), archived);
    } catch (const zv::store::DbError &e) {
        zv::Messages::warning(QStringLiteral("Измерение проезда не сохранено в архиве: %1").arg(e.message()));
    }
}

// The dynamic measurements held are given up (the weighing mode changed):
// each is kept in the archive, and the operator is told.
void TWeighingPage::discardDynamicMeasurements(const QString &why)
{
    int dropped = 0;
    if (m_pendingCapture) {
        archiveUnrecorded(*m_pendingCapture, QStringLiteral("discarded"));
        m_pendingCapture.reset();
        ++dropped;
    }
    const auto &cfg = zv::settings();
    for (const EndedMeasurement &m : m_waiting) {
        zv::journal::ArchivedCapture a;
        a.date = m.date;
        a.time = m.time;
        a.settings = zv::scale::processingSettingsOf(cfg, m.axleCount);
        a.lines = m.lines;
        archiveUnrecorded(a, QStringLiteral("discarded"));
        ++dropped;
    }
    m_waiting.clear();
    if (m_capturing != Capturing::None) {
        if (m_session) {
            zv::journal::ArchivedCapture a;
            a.date = zv::Clock::today();
            a.time = zv::Clock::now().time().toString(QStringLiteral("HH:mm:ss"));
            a.settings = zv::scale::processingSettingsOf(cfg, m_auto->AutoAxleCount());
            a.lines = m_session->takeCapture().lines;
            archiveUnrecorded(a, QStringLiteral("discarded"));
        }
        m_capturing = Capturing::None;
        ++dropped;
    }
    if (dropped > 0)
        zv::Messages::warning(QStringLiteral("%1: измерения проезда не записаны в журнал (%2), они сохранены в архиве "
                                             "измерений; ТС должны быть перевзвешены")
                                  .arg(why)
                                  .arg(dropped));
}

// The end of an automatic measurement: the counter and the message go, the
// next start is armed; with takeCount the live count is what the processing
// looks for.
void TWeighingPage::endAutomaticMeasurement(bool takeCount)
{
    if (m_axleWindow && m_axleWindow->isActiveWindow())
        m_axleWindow->hide();
    LbAx1->hide();
    EditWg->hide();
    emit automaticMeasurementEnded();
    if (m_session)
        m_session->armAutomaticStart();
    const int counted = m_auto->endMeasurement();
    if (takeCount)
        m_axleCountToFind = counted;
}

void TWeighingPage::DataProcessing(const EndedMeasurement &m)
{
    using zv::scale::ProcessingOutcome;
    const auto &cfg = zv::settings();
    // The settings applied now, whatever they were at the last start.
    zv::scale::ProcessingSettings ps = zv::scale::processingSettingsOf(cfg, m.axleCount);
    m_axleCountToFind = m.axleCount;

    // What the archive keeps of this measurement, whatever becomes of it.
    zv::journal::ArchivedCapture archived;
    archived.date = m.date.isValid() ? m.date : zv::Clock::today();
    archived.time = m.time.isEmpty() ? zv::Clock::now().time().toString(QStringLiteral("HH:mm:ss")) : m.time;
    archived.settings = ps;
    archived.lines = m.lines.mid(0, zv::scale::MaxCaptureLines);
    archived.started = m.started;
    archived.ended = m.ended;

    if (thresholdText && !zv::ControlLim(thresholdText())) {
        // The threshold cannot be read: nothing is processed; the crossing
        // stays in the archive.
        archiveUnrecorded(archived, QStringLiteral("not-processed"));
        return;
    }

    m_processing = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_processing};

    m_lastCapture = m.lines;
    auto result = std::make_unique<zv::scale::ProcessingResult>(zv::scale::DataProcessing(m_lastCapture, ps));
    if (m.cut)
        result->captureCut = true;
    m_lastProcessing = std::move(result);
    // The plot's title names the crossing: vehicle, date and time (and the
    // event once it is recorded).
    {
        const QString vehicle = CBStateNum->currentText().trimmed();
        m_lastPlotTitle = QStringLiteral("Проезд %1, ТС %2")
                              .arg(zv::Clock::now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                                   vehicle.isEmpty() ? QStringLiteral("не указано") : vehicle);
    }
    BtPlot->setEnabled(true);
    const zv::scale::ProcessingResult &r = *m_lastProcessing;
    archived.outcome = zv::scale::outcomeName(r.outcome);
    m_pendingCapture.reset();

    const QString number = CBStateNum->currentText();
    switch (r.outcome) {
    case ProcessingOutcome::BelowThreshold:
    case ProcessingOutcome::NoAxleCount:
    case ProcessingOutcome::AxleNotFound:
        refreshDynamicState();
        zv::Messages::warning(r.stopText());
        archiveUnrecorded(archived, archived.outcome);
        emit dynamicMeasurementProcessed(0);
        return;
    case ProcessingOutcome::SpeedQuestion:
        if (zv::Messages::question(r.speedQuestionText(number), zv::Button::Yes | zv::Button::No) != zv::Button::Yes) {
            zv::Messages::information(zv::scale::ProcessingResult::speedRefusedText());
            archiveUnrecorded(archived, QStringLiteral("refused"));
            emit dynamicMeasurementProcessed(0);
            return;
        }
        zv::Messages::information(zv::scale::ProcessingResult::speedConfirmedText(number));
        break;
    case ProcessingOutcome::Recorded:
        break;
    }
    if (r.captureCut)
        zv::Messages::warning(r.captureCutText());

    WeightTotal = r.total;
    m_lastMeasuredText = r.totalText;
    m_pendingCapture = archived;
    m_pendingFixation = m.automatic ? zv::store::FixedAutomatic : zv::store::FixedDynamic;
    // The axle rows. In automatic mode the live detection wrote one per axle
    // as it counted, holding the reading that ended the axle's fall; now that
    // the processing has the axles' weights, the table shows those instead
    // (unless the next vehicle's live count already fills it).
    if (r.rows.empty() && !r.axles.empty() && m_capturing == Capturing::None) {
        if (!m_static->clearAxleRows())
            return;
        for (const zv::scale::AxleResult &axle : r.axles)
            if (!m_static->WriteJrnWAxis(axle.number, axle.weightText))
                return;
    }
    for (const zv::scale::AxleRow &row : r.rows)
        if (!m_static->WriteJrnWAxis(row.number.toInt(), row.weight))
            return;
    if (!r.rows.empty() || (!r.axles.empty() && m_capturing == Capturing::None))
        showAxleRows();
    const QString overLimit = r.overLimitText(number);
    if (!overLimit.isEmpty())
        zv::Messages::information(overLimit);

    const zv::journal::RecordResult rec = recordWeighing();
    if (rec.outcome == zv::journal::RecordResult::Outcome::Recorded)
        m_lastPlotTitle = QStringLiteral("Событие %1, ").arg(rec.recordId) + m_lastPlotTitle;
    emit dynamicMeasurementProcessed(rec.outcome == zv::journal::RecordResult::Outcome::Recorded ? rec.recordId : 0);
    RGAxis->setItemIndex(-1);
    CBStateNum->clearEditText();
    CBDriver->clearEditText();
    CBCargo->clearEditText();
    if (ChBEmpty->isChecked())
        ChBEmpty->setChecked(false);
}

void TWeighingPage::BtPlotClick()
{
    if (!m_lastProcessing)
        return;
    const auto &cfg = zv::settings();
    zv::journal::TCrossingPlotForm::openFor(*m_lastProcessing,
                                            zv::scale::thresholdOf(cfg.LimitWeight, cfg.DecimalPoint), m_lastPlotTitle,
                                            this, zv::scale::readingUnit(cfg.DecimalPoint));
}

void TWeighingPage::plotOfJournalEvent()
{
    // The vehicle of the chosen event names the plot with its event and time.
    QString vehicle;
    zv::store::Dataset &q = m_dm.BVQWrEvJrn;
    if (q.active() && !q.isEmpty()) {
        const int i = q.fieldIndex(QStringLiteral("StateNumb"));
        if (i >= 0)
            vehicle = q.field(i).asString().trimmed();
    }
    zv::journal::TCrossingPlotForm::openForEvent(currentJournalEventId(), this, vehicle);
}

// One reading while automatic weighing is on: the live axle count.
void TWeighingPage::liveReading(const QString &weightText)
{
    // Axles are counted only from the automatic start of a measurement on.
    if (!m_auto->armed() && !m_auto->captureOn())
        return;
    const auto &cfg = zv::settings();
    m_auto->setSettings(cfg.LimitWeight, cfg.DecimalPoint);
    m_auto->setAutoMode(true);
    const zv::scale::LiveStep step = m_auto->onReading(weightText);
    if (!step.axleCounted)
        return;
    EditWg->setText(QString::number(m_auto->AutoAxleCount()));
    if (step.row && m_static->WriteJrnWAxis(step.row->number.toInt(), step.row->weight))
        showAxleRows();
}

void TWeighingPage::afterStaticRecording(bool uncheckEmpty)
{
    RGAxis->setItemIndex(-1);
    CBStateNum->clearEditText();
    CBDriver->clearEditText();
    CBCargo->clearEditText();
    if (uncheckEmpty && ChBEmpty->isChecked())
        ChBEmpty->setChecked(false);
}

zv::journal::WeighingInput TWeighingPage::weighingInput() const
{
    zv::journal::WeighingInput in;
    in.CurrTranspID = CurrTranspID;
    in.CurrDriverID = CurrDriverID;
    in.CurrCargoID = CurrCargoID;
    in.CurrCargoTypeID = CurrCargoTypeID;
    in.MarkedRecordID = MarkedRecordID;
    in.stateNumber = CBStateNum->currentText();
    in.rfid = CBRFID->currentText();
    in.rfidUsed = ChBRFID1->isChecked();
    in.driver = CBDriver->currentText();
    in.cargo = CBCargo->currentText();
    in.cargoType = CBCargoTypes->currentText();
    in.comment = EditComment->text();
    in.cargoProperties = EditCargoProp->text();
    in.empty = ChBEmpty->isChecked();
    in.retry = ChBRetry->isChecked();
    in.shiftDate = DateEditEv->date();
    in.staticMode = zv::settings().modeIndex == 0;
    in.WeightTotal = WeightTotal;
    if (in.staticMode) {
        in.measuredFrom = m_static->measuredFrom();
        in.measuredTo = m_static->measuredTo();
    }
    if (in.staticMode)
        in.fixation = m_staticTyped ? zv::store::FixedTyped : zv::store::FixedStatic;
    else
        in.fixation = m_pendingFixation;
    if (!in.staticMode)
        in.capture = m_pendingCapture;
    return in;
}

zv::journal::RecordResult TWeighingPage::recordWeighing()
{
    // A weighing finished after midnight belongs to the new day even when
    // the day watch has not ticked yet.
    followCalendar();
    const zv::journal::RecordResult r = m_recorder->InsertRecordEven(weighingInput());
    if (r.measurementAfter != zv::journal::MeasurementState::RetryPending)
        m_staticTyped = false;
    if (r.outcome == zv::journal::RecordResult::Outcome::Recorded) {
        m_pendingCapture.reset();
    } else if (m_pendingCapture && r.measurementAfter != zv::journal::MeasurementState::RetryPending) {
        // Not recorded and not kept for a retry (the operator declined): the
        // crossing stays in the archive.
        archiveUnrecorded(*m_pendingCapture, QStringLiteral("declined"));
        m_pendingCapture.reset();
    }
    applyRecordResult(r);
    return r;
}

void TWeighingPage::applyRecordResult(const zv::journal::RecordResult &r)
{
    using zv::journal::CheckField;
    MarkedRecordID = r.MarkedRecordID;
    // A dynamic measurement's caption follows what the page holds: another
    // vehicle's capture may have started while the recording's boxes were open.
    if (r.measurementAfter) {
        if (zv::settings().modeIndex == 0)
            setMeasurementState(*r.measurementAfter);
        else
            refreshDynamicState();
    }
    if (r.hideAxleWindow && m_axleWindow)
        m_axleWindow->hide();
    if (r.clearCargo)
        CBCargo->clearEditText();
    if (r.outcome == zv::journal::RecordResult::Outcome::CheckFailed) {
        QWidget *focus = nullptr;
        switch (r.focus) {
        case CheckField::Cargo:
            focus = CBCargo;
            break;
        case CheckField::StateNumber:
            focus = CBStateNum;
            break;
        case CheckField::Rfid:
            focus = CBRFID;
            break;
        case CheckField::Driver:
            focus = CBDriver;
            break;
        case CheckField::None:
            break;
        }
        if (focus)
            focus->setFocus();
        return;
    }
    // The recording left the journal on its newest row.
    if (m_dm.BVQWrEvJrn.active())
        setJournalRow(m_dm.BVQWrEvJrn.recNo());
    DBGrid1->viewport()->update();
}

// ---------------------------------------------------------------- what other windows ask

void TWeighingPage::showOperatorName(const QString &shortName) { EditOper->setText(shortName); }

void TWeighingPage::showWeight(const QString &text)
{
    showWeightCurrent();
    EditWeight->setText(text);
    m_weightTextTyped = false;
}

// The weight box shows what the indicator sends (not the greyed "нет данных"
// of a silent indicator).
void TWeighingPage::showWeightCurrent()
{
    EditWeight->setEnabled(true);
    EditWeight->setPlaceholderText(QString());
}

QString TWeighingPage::weightText() const { return EditWeight->text(); }

void TWeighingPage::showPollingOn()
{
    showWeightCurrent();
    ChBOnInd->setEnabled(false);
    ChBOffInd->setEnabled(true);
    zv::setCheckedByProgram(ChBOffInd, false);
    zv::setCheckedByProgram(ChBKeyB, false);
    EditWeight->clear();
    EditWeight->setReadOnly(true);
}

void TWeighingPage::showPollingOff()
{
    showWeightCurrent();
    zv::setCheckedByProgram(ChBOnInd, false);
    ChBOnInd->setEnabled(true);
    ChBOffInd->setEnabled(false);
    EditWeight->clear();
    EditWeight->setReadOnly(true);
}

void TWeighingPage::showIndicatorSilent()
{
    // "Вкл." stays disabled until the operator switches polling off.
    zv::setCheckedByProgram(ChBOnInd, false);
    zv::setCheckedByProgram(ChBOffInd, true);
    // No weight rather than a "0" that reads as an empty platform: the last
    // reading is older than the silence limit and is not shown as current.
    EditWeight->clear();
    EditWeight->setPlaceholderText(QStringLiteral("нет данных"));
    EditWeight->setEnabled(false);
}

void TWeighingPage::showPollingRunning()
{
    zv::setCheckedByProgram(ChBOnInd, true);
    ChBOnInd->setEnabled(false);
    zv::setCheckedByProgram(ChBOffInd, false);
    ChBOffInd->setEnabled(true);
}

void TWeighingPage::showPollingClosed() { zv::setCheckedByProgram(ChBOnInd, false); }

void TWeighingPage::showKeyboardEntry()
{
    showWeightCurrent();
    zv::setCheckedByProgram(ChBOnInd, false);
    zv::setCheckedByProgram(ChBOffInd, true);
    EditWeight->setReadOnly(false); // the text stays for the operator to change
}

void TWeighingPage::refuseKeyboardEntry() { zv::setCheckedByProgram(ChBKeyB, false); }

bool TWeighingPage::pollingOnChecked() const { return ChBOnInd->isChecked(); }

bool TWeighingPage::keyboardEntryChecked() const { return ChBKeyB->isChecked(); }

void TWeighingPage::setMeasurementState(zv::journal::MeasurementState state)
{
    m_measurement = state;
    BtSaveW->setText(zv::journal::measurementCaption(state, zv::settings().modeIndex == 0));
}

void TWeighingPage::showAutomaticMeasurementStarted()
{
    // A new measurement with a capture of its own; one awaiting its data
    // stays as it is and is recorded first.
    m_capturing = Capturing::Automatically;
    if (zv::settings().modeIndex == 0)
        setMeasurementState(zv::journal::MeasurementState::CapturingAutomatically);
    else
        refreshDynamicState();
    LbAx1->show();
    EditWg->show();
    EditWg->setText(QStringLiteral("0"));
    // The live detection starts with the reading that started the measurement.
    m_auto->setAutoMode(true);
    m_auto->arm();
    if (!m_static->clearAxleRows())
        return;
    TBVViewWTelForm *w = axleWindow();
    if (!w->isActiveWindow()) {
        placeBesideJournal(w, DBGrid1, m_axleWindowPlaced);
        w->show();
        w->setSumText(QString());
    }
    showAxleRows();
}

void TWeighingPage::setAxleChoiceEnabled(bool enabled) { RGAxis->setEnabled(enabled); }

void TWeighingPage::showRfidSetting(bool on)
{
    setRfidEnabledInSettings(on);
    showRfidControls(on);
    LbRFIDdef->hide();
    zv::setCheckedByProgram(ChBRFID1, on);
}

void TWeighingPage::clearFields()
{
    // Each emptied selection field runs its change operation, as any change does.
    for (QComboBox *c : {CBEven, CBStateNum, CBRFID, CBCargo, CBCargoTypes, CBDriver})
        c->setCurrentText(QString());
    EditComment->clear();
    EditCargoProp->clear();
}

} // namespace zv::journal

namespace zv::journal {

// The documents grid's current row as the cursor of BVQDoc; false when the
// query holds no document.
static bool onCurrentDocument(zv::store::TBVDMod1 &dm, QTableView *grid)
{
    Dataset &q = dm.BVQDoc;
    zv::store::TBVDMod1::OpenIfClosed(q);
    if (q.isEmpty())
        return false;
    const QModelIndex current = grid->currentIndex();
    if (current.isValid())
        q.setRecNo(current.row());
    return true;
}

void TWeighingPage::BtWriteDocClick()
{
    zv::documents::DocumentOpening opening;
    opening.fill = true;
    bool stop = false;
    if (!zv::store::guardDb(DbErrorKind::Open, DisplayName::Document, [&] {
            if (!onCurrentDocument(m_dm, DBGrid3))
                return;
            Dataset &d = m_dm.BVQDoc;
            opening.documentId = d.fieldByName(QStringLiteral("ID_DOCUMEN")).asInt();
            stop = !d.fieldByName(QStringLiteral("NAME_PRODU")).asString().isEmpty();
        }))
        return;
    CurrDocumentID = opening.documentId;
    if (stop) {
        zv::Messages::information(QStringLiteral("Этот документ уже заполнен, воспользуйтесь кнопкой \"Изменить\""));
        return;
    }
    // Presets from the event the document was made for (the loaded event of
    // a pair, wherever the journal stands): date, time, cargo, net and gross
    // weight. A document of no known event takes the journal's current one.
    zv::store::guardDb(DbErrorKind::Work, QString(), [&] {
        if (const auto e = zv::documents::DocumentRepository::eventOf(opening.documentId)) {
            opening.date = e->date;
            opening.time = e->time;
            opening.cargoId = e->cargoId;
            opening.cargo = e->cargo;
            opening.cargoCode = e->cargoCode;
            opening.net = e->net;
            opening.gross = e->gross;
            return;
        }
        Dataset &j = m_dm.BVQWrEvJrn;
        if (!j.active() || j.isEmpty())
            return;
        opening.date = j.fieldByName(QStringLiteral("DATE_EVEN")).asDate();
        opening.time = j.fieldByName(QStringLiteral("TIME_EVEN")).asString();
        opening.cargoId = j.fieldByName(QStringLiteral("ID_CARGO")).asInt();
        opening.cargo = j.fieldByName(QStringLiteral("NAMECARGO")).asString();
        opening.cargoCode = j.fieldByName(QStringLiteral("CODCARGO")).asString();
        opening.net = j.fieldByName(QStringLiteral("RESFIELD_1")).asString();
        opening.gross = j.fieldByName(QStringLiteral("WCARGO")).asString();
    });
    if (opening.cargoId > 0)
        CurrCargoID = opening.cargoId;
    if (documentWindow)
        documentWindow(opening);
    openDayDocuments();
}

void TWeighingPage::BtUpDocClick()
{
    zv::documents::DocumentOpening opening;
    opening.fill = false;
    if (!zv::store::guardDb(DbErrorKind::Open, DisplayName::Document, [&] {
            if (!onCurrentDocument(m_dm, DBGrid3))
                return;
            Dataset &d = m_dm.BVQDoc;
            opening.documentId = d.fieldByName(QStringLiteral("ID_DOCUMEN")).asInt();
            opening.date = d.fieldByName(QStringLiteral("DATE_DOC")).asDate();
            opening.time = d.fieldByName(QStringLiteral("TIME_DOC")).asString();
            opening.cargo = d.fieldByName(QStringLiteral("NAME_PRODU")).asString();
            opening.net = d.fieldByName(QStringLiteral("WCARGO")).asString();
            opening.gross = d.fieldByName(QStringLiteral("DOC_FIELD1")).asString();
        }))
        return;
    CurrDocumentID = opening.documentId;
    if (documentWindow)
        documentWindow(opening);
    openDayDocuments();
}

} // namespace zv::journal

namespace zv::journal {

void TWeighingPage::ChBRetryPropertiesChange(bool checked)
{
    if (!checked)
        return;
    JournalMaintenance jm(m_dm);
    if (!zv::store::guardDb(DbErrorKind::Open, QString(), [&] { MarkedRecordID = jm.selectLatestEvent(); })) {
        return;
    }
    setJournalRow(m_dm.BVQWrEvJrn.recNo());
    TBVSelEvenForm form(m_dm, this);
    if (form.exec() != QDialog::Accepted)
        return; // the check box stays checked: the next weighing is a re-weighing
    // The withdrawal has no message of its own: an engine error goes to the
    // general error display and the journal is not re-read.
    try {
        if (jm.withdraw(MarkedRecordID))
            setJournalRow(m_dm.BVQWrEvJrn.recNo());
    } catch (const DbError &e) {
        zv::Messages::error(e.message());
    }
    if (m_dm.BVQWrEvJrn.locate(QStringLiteral("ID_RECORD"), MarkedRecordID))
        setJournalRow(m_dm.BVQWrEvJrn.recNo());
}

void TWeighingPage::BtDelClick()
{
    if (!journalPasswordCheck || !journalPasswordCheck(this))
        return;
    if (!zv::Messages::confirm(QStringLiteral("Сейчас данные будут удалены. Продолжить ?")))
        return;
    MarkedRecordID = currentJournalEventId();
    if (MarkedRecordID <= 0)
        return;
    const int row = m_dm.BVQWrEvJrn.recNo();
    try {
        JournalMaintenance(m_dm).deleteEvent(MarkedRecordID, zv::run().CurrUserID, QString());
    } catch (const DbError &e) {
        zv::Messages::error(QStringLiteral("Ошибка при удалении из таб. \"Журнал событий\":") + e.message());
        return;
    }
    // The grid stays near the deleted row.
    Dataset &q = m_dm.BVQWrEvJrn;
    if (!q.isEmpty()) {
        q.setRecNo(std::min(row, q.recordCount() - 1));
        setJournalRow(q.recNo());
    }
}

void TWeighingPage::BtKadrClick()
{
    const int id = currentJournalEventId();
    if (id <= 0)
        return;
    const QString file =
        zv::FileDialogs::openFile(this, QStringLiteral("Загрузка в БД снимка"), QString(),
                                  QStringLiteral("Рисунки (*.bmp *.jpg *.jpeg *.png);;Точечные рисунки (*.bmp)"));
    if (!file.isEmpty()) {
        try {
            const SnapshotOutcome r = JournalMaintenance(m_dm).storeSnapshot(id, file);
            if (!r.stored)
                zv::Messages::warning(r.message);
        } catch (const DbError &e) {
            zv::Messages::error(QStringLiteral("Ошибка: ") + e.message());
        }
    }
    // Back to the journal of the day, on the same event.
    zv::store::guardDb(DbErrorKind::Work, QString(), [&] {
        m_dm.BVTEvenJrn.close();
        Dataset &q = m_dm.BVQWrEvJrn;
        q.close();
        q.open();
        q.locate(QStringLiteral("ID_RECORD"), id);
    });
    setJournalRow(m_dm.BVQWrEvJrn.recNo());
}

} // namespace zv::journal
