#include "journal/ui/pagewidgets.h"
#include "widgets/keyboardmanners.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace zv::journal::pagewidgets {

namespace {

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

} // namespace

QTableView *grid(const char *name, QAbstractItemModel *model, QWidget *parent)
{
    auto *v = new QTableView(parent);
    v->setObjectName(QLatin1String(name));
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->hide();
    zv::letTabLeave(v);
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

void shareHeight(QTableView *v)
{
    v->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    v->setMinimumHeight(v->horizontalHeader()->sizeHint().height() + 3 * v->verticalHeader()->defaultSectionSize() + 4);
}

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

QComboBox *combo(const char *name, QWidget *parent)
{
    auto *c = new FittingComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    // Suggestions in a popup: inline completion would change what the
    // operator typed, and the state number is looked up exactly as typed.
    c->completer()->setCompletionMode(QCompleter::PopupCompletion);
    zv::enterTakesFirstSuggestion(c);
    return c;
}

QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QLabel *label(const QString &text, QWidget *parent, const char *name)
{
    auto *l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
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

} // namespace zv::journal::pagewidgets
