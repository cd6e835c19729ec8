/*
 * Shows the MEMD axle rows in a read-only two-column table backed by a QStandardItemModel. reload
 * reads MEMD through the data module's instance into text pairs and hands them to setRows, which
 * replaces every row and scrolls to the newest one. Callers fill the sum box through setSumText,
 * but the box stays hidden. Closing by the button or the border emits closedByOperator once the
 * close is accepted. Inside a page the widget gets a fixed width from its headings and title;
 * without a parent it is sized as a window.
 */
#include "journal/ui/axleweightsform.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "store/core/datamodule.h"
#include "widgets/accessible.h"
#include "widgets/keyboardmanners.h"

namespace zv::journal {

TBVViewWTelForm::TBVViewWTelForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BVViewWTelForm"));
    setWindowTitle(QStringLiteral("Таблица весов по осям"));

    // The title stands over the table on the page, where no title bar shows it.
    LbTitle = new QLabel(windowTitle(), this);
    LbTitle->setObjectName(QStringLiteral("LbTitle"));
    QFont bold = LbTitle->font();
    bold.setBold(true);
    LbTitle->setFont(bold);

    // Two columns, matching F1 (the axle number) and F2 (the weight text) of MEMD.
    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Номер  оси ТС п/п "), QStringLiteral("Измеренный вес")});

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(windowTitle());
    DBGrid1->setModel(m_model);
    // The model is only a copy that reload replaces, so edits made in the grid would never reach
    // MEMD.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    zv::letTabLeave(DBGrid1);

    LbSum = new QLabel(QStringLiteral("Суммарный вес"), this);
    LbSum->setObjectName(QStringLiteral("LbSum"));
    EditSum = new QLineEdit(this);
    EditSum->setObjectName(QStringLiteral("EditSum"));
    EditSum->setReadOnly(true);
    zv::caption(LbSum, EditSum);
    // The sum is kept for the weighing but not shown: the operator sees the
    // total in the journal once it is recorded.
    LbSum->hide();
    EditSum->hide();

    // The operator ends the weighing of this vehicle by closing the table.
    BtClose = new QPushButton(QStringLiteral("Закр&ыть"), this);
    BtClose->setObjectName(QStringLiteral("BtClose"));
    // Without auto-default, Enter pressed elsewhere in an enclosing dialog does not close the
    // table.
    BtClose->setAutoDefault(false);
    // QWidget::close goes through closeEvent, so this button also leads to closedByOperator.
    connect(BtClose, &QPushButton::clicked, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(LbTitle);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(LbSum);
    layout->addWidget(EditSum);
    layout->addWidget(BtClose, 0, Qt::AlignRight);
    // As wide as its two headings (the columns share the width evenly, a
    // scroll bar may take its part), no wider: the journal keeps the rest.
    const QFontMetrics fm(DBGrid1->horizontalHeader()->font());
    const int heading = std::max(fm.horizontalAdvance(m_model->headerData(0, Qt::Horizontal).toString()),
                                 fm.horizontalAdvance(m_model->headerData(1, Qt::Horizontal).toString()));
    const int scrollBar = DBGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, DBGrid1);
    // Each column gets the wider heading plus 16. The sum doubles that and adds both frames, the
    // scroll bar and 4. The title plus 8 is the floor. With a heading of 150, a frame of 1 and a
    // scroll bar of 16: 2 × 166 + 2 + 16 + 4 = 354.
    const int width = std::max(2 * (heading + 16) + 2 * DBGrid1->frameWidth() + scrollBar + 4,
                               QFontMetrics(bold).horizontalAdvance(windowTitle()) + 8);
    // Inside a page the fixed width stops the layout from widening the table at the journal's
    // cost; alone it opens at that width and 260 high and stays resizable.
    if (parent)
        setFixedWidth(width);
    else
        resize(width, 260);
}

void TBVViewWTelForm::setRows(const QList<QPair<QString, QString>> &rows)
{
    // All rows go first, so a call replaces the table rather than adding to it; an empty list
    // leaves the table empty.
    m_model->removeRows(0, m_model->rowCount());
    for (const auto &r : rows) {
        auto *axle = new QStandardItem(r.first);
        auto *weight = new QStandardItem(r.second);
        axle->setTextAlignment(Qt::AlignCenter);
        weight->setTextAlignment(Qt::AlignCenter);
        m_model->appendRow({axle, weight});
    }
    // Only rows that exist can be scrolled to; the last appended row is the newest axle.
    if (m_model->rowCount() > 0)
        DBGrid1->scrollToBottom();
}

bool TBVViewWTelForm::reload(QString *error)
{
    using zv::store::Dataset;
    Dataset &memd = zv::store::TBVDMod1::instance().BVTMemD;
    QList<QPair<QString, QString>> rows;
    try {
        zv::store::TBVDMod1::OpenIfClosed(memd);
        // A refresh picks up rows appended since the dataset was opened.
        memd.refresh();
        if (!memd.isEmpty()) {
            for (memd.first(); !memd.eof(); memd.next())
                rows.append({memd.fieldByName(QStringLiteral("F1")).asString(),
                             memd.fieldByName(QStringLiteral("F2")).asString()});
        }
    } catch (const zv::store::DbError &e) {
        // The shown rows stay as they were, because setRows is reached only after the whole read
        // succeeds.
        if (error)
            *error = e.message();
        return false;
    }
    setRows(rows);
    return true;
}

int TBVViewWTelForm::rowCount() const { return m_model->rowCount(); }

// The row must lie in 0 to rowCount() - 1: QStandardItemModel::item returns null outside that
// range, and text() would then dereference it.
QString TBVViewWTelForm::axleText(int row) const { return m_model->item(row, 0)->text(); }

QString TBVViewWTelForm::weightText(int row) const { return m_model->item(row, 1)->text(); }

void TBVViewWTelForm::setSumText(const QString &text) { EditSum->setText(text); }

QString TBVViewWTelForm::sumText() const { return EditSum->text(); }

void TBVViewWTelForm::closeEvent(QCloseEvent *event)
{
    // The signal follows only an accepted close event; hide() sends no close event, so hiding from
    // code never emits it.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closedByOperator();
}

} // namespace zv::journal
