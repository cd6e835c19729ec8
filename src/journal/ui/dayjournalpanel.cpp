/*
 * Builds the day's event journal: a row of four navigator buttons and a grid over the shared
 * BVQWrEvJrn query, kept on the same row in both directions. Cursor moves of the query reach the
 * grid through cursorMoved, and row changes of the grid reach the query through gridRowChanged.
 * m_syncing stops each direction from echoing back into the other. JournalModel shows the fixation
 * column with a speed mark fetched per record and cached. JournalCellDelegate lets the page paint
 * rows red and draws a "..." button in the picture column that emits snapshotRequested.
 */
#include "journal/ui/dayjournalpanel.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "journal/ui/pagewidgets.h"
#include "journal/ui/weighingpage.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/datasetmodel.h"
#include "store/core/dberror.h"
#include "store/core/dberrorbox.h"
#include "store/core/speedmarks.h"
#include "store/core/weightfixation.h"

namespace zv::journal {

using namespace pagewidgets;
using zv::store::Dataset;
using zv::store::DbError;
using zv::store::DbErrorKind;

namespace {

// These indexes must match positions in the setColumns list below: PICTURECAR is entry 12 and
// AT_OP_AUTO entry 13, counting from DATE_EVEN as 0. Reordering that list moves the button and the
// mark onto other cells.
constexpr int kPictureColumn = 12;  // "Кадр"
constexpr int kFixationColumn = 13; // "Автомат. фиксация веса"

// The journal of the day: how each weight was fixed is shown by its meaning,
// with the mark of a dynamic weighing recorded outside the permitted speed.
class JournalModel : public zv::store::DatasetModel {
public:
    // The dataset pointer is kept alongside the base so marked() can read a row's ID_RECORD
    // directly.
    JournalModel(Dataset *dataset, QObject *parent) : DatasetModel(dataset, parent), m_dataset(dataset)
    {
        // Marks are looked up again once the rows change.
        connect(this, &QAbstractItemModel::modelReset, this, [this] { m_marks.clear(); });
        connect(this, &QAbstractItemModel::layoutChanged, this, [this] { m_marks.clear(); });
        connect(this, &QAbstractItemModel::rowsInserted, this, [this] { m_marks.clear(); });
        // dataChanged also empties the whole cache, so an edit of a single cell makes every row
        // re-query its mark on the next paint.
        connect(this, &QAbstractItemModel::dataChanged, this, [this] { m_marks.clear(); });
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the display text of the fixation column is rewritten; every other role and column
        // passes straight through.
        if (role == Qt::DisplayRole && index.column() == kFixationColumn) {
            const int fixation = DatasetModel::data(index, role).toInt();
            // Only dynamic or automatic fixations ask for a mark, so rows fixed any other way
            // never query the database here.
            const bool dynamic = fixation == zv::store::FixedDynamic || fixation == zv::store::FixedAutomatic;
            // A FixedDynamic row whose record is speed-marked gets the text with the mark; a
            // FixedAutomatic row that is not marked gets the plain text.
            return zv::store::fixationTextWithMark(fixation, dynamic && marked(index.row()));
        }
        return DatasetModel::data(index, role);
    }

private:
    // On a cache hit the stored answer is returned at once; on a miss speedMarked is asked once on
    // the shared connection and the answer is stored. The cache is mutable because data() is
    // const.
    bool marked(int row) const
    {
        try {
            // The cache is keyed by record id, not by row, so a hit stays correct even when rows
            // are reordered before the next clear.
            const int id = m_dataset->rowValue(row, m_dataset->fieldIndex(QStringLiteral("ID_RECORD"))).toInt();
            const auto known = m_marks.constFind(id);
            if (known != m_marks.constEnd())
                return *known;
            const bool mark = zv::store::speedMarked(zv::store::Database::connection(), id);
            m_marks.insert(id, mark);
            return mark;
        } catch (const DbError &) {
            return false; // the cell shows how the weight was fixed; the mark is looked for again later
        }
    }

    Dataset *m_dataset;
    mutable QHash<int, bool> m_marks;
};

// Cells of the journal grid are drawn by the panel (red rows); the "Кадр"
// cell carries a small "..." button that opens the snapshot of the event.
class JournalCellDelegate : public QStyledItemDelegate {
public:
    JournalCellDelegate(DayJournalPanel *panel, QObject *parent) : QStyledItemDelegate(parent), m_panel(panel) {}

    // The button is at most 22 px wide, right-aligned and 1 px inside the cell vertically. For a
    // cell at x 0, width 100, height 20: right is 99, w is 22, so the button spans x 78, width 21,
    // height 18. A cell 10 px wide gives w 10 and a width of 9.
    static QRect buttonRect(const QRect &cell)
    {
        const int w = qMin(cell.width(), 22);
        return QRect(cell.right() - w + 1, cell.top() + 1, w - 1, cell.height() - 2);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The page gets the first chance to paint the cell; the normal painting runs only when it
        // declines. The button is then drawn on top in either case.
        if (!m_panel->DBGrid1DrawColumnCell(painter, option, index))
            QStyledItemDelegate::paint(painter, option, index);
        if (index.column() == kPictureColumn) {
            QStyleOptionButton button;
            button.rect = buttonRect(option.rect);
            button.text = QStringLiteral("...");
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            const QWidget *w = option.widget;
            // Without a widget in the option, the application style draws the button.
            QStyle *style = w ? w->style() : QApplication::style();
            style->drawControl(QStyle::CE_PushButton, &button, painter, w);
        }
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Only the release is handled; presses and other events pass on to the base delegate.
        if (index.column() == kPictureColumn && event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton && buttonRect(option.rect).contains(me->position().toPoint())) {
                // The grid is put on the clicked row before the signal, so a handler reading the
                // current row sees this event.
                m_panel->setRow(index.row());
                emit m_panel->snapshotRequested();
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    DayJournalPanel *m_panel;
};

} // namespace

// The page is held by reference and asked at every cell paint, so it must outlive the panel.
DayJournalPanel::DayJournalPanel(zv::store::TBVDMod1 &dm, const TWeighingPage &page, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_page(page)
{
    setObjectName(QStringLiteral("DayJournalPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("DBNav"));
    auto *navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(0, 0, 0, 0);
    // Navigator and journal grid move together with the journal query.
    const struct {
        const char *name, *text, *hint;
        void (Dataset::*move)();
    } navButtons[] = {{"DBNavFirst", "|<", "Первая запись", &Dataset::first},
                      {"DBNavPrior", "<", "Предыдущая запись", &Dataset::prior},
                      {"DBNavNext", ">", "Следующая запись", &Dataset::next},
                      {"DBNavLast", ">|", "Последняя запись", &Dataset::last}};
    for (const auto &nb : navButtons) {
        auto *b = new QToolButton(nav);
        b->setObjectName(QLatin1String(nb.name));
        b->setText(QLatin1String(nb.text));
        b->setToolTip(QString::fromUtf8(nb.hint));
        b->setAccessibleName(QString::fromUtf8(nb.hint));
        navRow->addWidget(b);
        // The member pointer is captured by value; the loop's array is gone once the constructor
        // returns.
        connect(b, &QToolButton::clicked, this, [this, move = nb.move] {
            Dataset &q = m_dm.BVQWrEvJrn;
            // Clicks on an inactive or empty query are ignored, so no move is attempted.
            if (!q.active() || q.isEmpty())
                return;
            try {
                (q.*move)();
            } catch (const DbError &e) {
                zv::store::showDbError(DbErrorKind::Work, zv::store::DisplayName::EvenJrn, e);
            }
            // This runs even after a failed move, so the grid follows whatever record the query
            // ended on. setRow drops out-of-range values.
            setRow(q.recNo());
        });
    }
    navRow->addStretch(1);
    DBNav = nav;
    layout->addWidget(nav);

    m_model = new JournalModel(&m_dm.BVQWrEvJrn, this);
    m_model->setColumns({
        {QStringLiteral("DATE_EVEN"), QStringLiteral("Дата"), Centre},
        {QStringLiteral("TIME_EVEN"), QStringLiteral("Время"), Centre},
        {QStringLiteral("NameEven"), QStringLiteral("Наименование события"), Left},
        {QStringLiteral("StateNumb"), QStringLiteral("Гос. номер ТС"), Centre},
        {QStringLiteral("IDRF"), QStringLiteral("RFID"), Centre},
        {QStringLiteral("NameCargo"), QStringLiteral("Груз"), Left},
        {QStringLiteral("WCARGO"), QStringLiteral("Вес"), Left},
        {QStringLiteral("RESFIELD_1"), QStringLiteral("Вес груза"), Right},
        {QStringLiteral("ShortN_Us"), QStringLiteral("Ф.И.О оператора"), Left},
        {QStringLiteral("FIO_D"), QStringLiteral("Ф.И.О. Водителя"), Left},
        {QStringLiteral("NameCargoT"), QStringLiteral("Тип груза"), Left},
        {QStringLiteral("PROPCARGO"), QStringLiteral("Свойства груза"), Left},
        {QStringLiteral("PICTURECAR"), QStringLiteral("Кадр"), Left},
        {QStringLiteral("AT_OP_AUTO"), QStringLiteral("Автомат. фиксация веса"), Centre},
        {QStringLiteral("MODE_EN_DP"), QStringLiteral("Режим"), Centre},
        {QStringLiteral("COMMENT"), QStringLiteral("Комментарий"), Left},
    });
    DBGrid1 = pagewidgets::grid("DBGrid1", m_model, this);
    DBGrid1->setAccessibleName(QStringLiteral("Журнал событий"));
    // The delegate is parented to the grid and keeps a back-pointer to this panel for painting and
    // for the button.
    DBGrid1->setItemDelegate(new JournalCellDelegate(this, DBGrid1));
    // The context menu of the journal: the crossing plot of a dynamic weighing.
    auto *plotAction = new QAction(QStringLiteral("График проезда"), DBGrid1);
    plotAction->setObjectName(QStringLiteral("ActPlot"));
    DBGrid1->addAction(plotAction);
    // With ActionsContextMenu, the grid's added actions form its right-click menu, here the single
    // plot entry.
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(plotAction, &QAction::triggered, this, &DayJournalPanel::plotRequested);
    layout->addWidget(DBGrid1, 1);

    // A query move not started by the grid lands on the grid row with the same number as recNo.
    connect(&m_dm.BVQWrEvJrn, &Dataset::cursorMoved, this, [this] { cursorMoved(m_dm.BVQWrEvJrn.recNo()); });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { gridRowChanged(current.row()); });
}

bool DayJournalPanel::DBGrid1DrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    // The page decides per row; false hands the cell back to the normal painting.
    if (!m_page.journalRowMarked(index.row()))
        return false;
    painter->save();
    // The whole cell is filled and its text drawn on one line at the top-left, inset by 2 px.
    // save/restore keeps the pen and font of the next cell unchanged.
    painter->fillRect(option.rect, QColor(255, 0, 0));
    painter->setPen(Qt::white);
    painter->setFont(option.font);
    const QRect textRect = option.rect.adjusted(2, 2, 0, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
    return true;
}

void DayJournalPanel::setRow(int row)
{
    // Rows outside the model, including -1, leave the grid untouched.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // While the flag is set, the currentRowChanged raised by the next calls reaches gridRowChanged
    // and returns there without touching the query.
    m_syncing = true;
    DBGrid1->selectRow(row);
    DBGrid1->setCurrentIndex(m_model->index(row, 0));
    DBGrid1->scrollTo(m_model->index(row, 0));
    m_syncing = false;
}

void DayJournalPanel::followQuery()
{
    // An inactive query leaves the grid where it is.
    if (m_dm.BVQWrEvJrn.active())
        setRow(m_dm.BVQWrEvJrn.recNo());
}

// Repainting the whole viewport asks journalRowMarked again for every visible cell.
void DayJournalPanel::redraw() { DBGrid1->viewport()->update(); }

void DayJournalPanel::fitColumns()
{
    // The grid begins with a date and a time of day.
    fitColumnsToTitles(DBGrid1, {QStringLiteral("00.00.0000"), QStringLiteral("00:00:00")});
}

void DayJournalPanel::cursorMoved(int recNo)
{
    // Moves the query makes because gridRowChanged set its position are ignored here, so the two
    // do not bounce.
    if (!m_syncing)
        setRow(recNo);
}

void DayJournalPanel::gridRowChanged(int row)
{
    // A row of -1 comes from the current index being cleared and is ignored.
    if (m_syncing || row < 0)
        return;
    Dataset &q = m_dm.BVQWrEvJrn;
    if (!q.active())
        return;
    m_syncing = true;
    // The error box gets no display name, and the result is ignored: the grid stays on the chosen
    // row even if the query did not move.
    zv::store::guardDb(DbErrorKind::Work, QString(), [&] { q.setRecNo(row); });
    m_syncing = false;
}

} // namespace zv::journal
