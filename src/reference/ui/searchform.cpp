/*
 * Builds and runs a modal chooser over one reference list. The constructor lays out navigation
 * buttons, a search box, and state-number/RFID radio buttons for vehicle lists only. Below them
 * come a grid over ReferenceRowsModel and the Выбор/Отмена buttons. Typing calls locatePrefix on
 * the active search column and moves the grid's current cell there, while arrow and page keys
 * typed in the box are passed on to the grid. Find reads the rows, runs the dialog and returns
 * m_choice, which only BtSelectClick fills, so any other way of closing leaves it empty.
 */
#include "reference/ui/searchform.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/messages.h"
#include "reference/ui/referencerowsmodel.h"
#include "store/core/dberror.h"
#include "widgets/accessible.h"
#include "widgets/keyboardmanners.h"

namespace zv::reference {

TBVFindForm::TBVFindForm(const SearchListDef &def, ReferenceRows rows, int currentRow, QWidget *parent)
    : QDialog(parent), m_def(def)
{
    setObjectName(def.objectName);
    setWindowTitle(def.caption);
    // The dialog is wider when the list shows more than one column: 560 against 440 pixels, and
    // 460 high either way.
    resize(def.columns.size() > 1 ? 560 : 440, 460);

    auto *top = new QHBoxLayout;
    // Navigation buttons take no focus, so clicking one leaves focus in the search box, and the
    // tab order below need not list them.
    auto nav = [this, top](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        b->setFocusPolicy(Qt::NoFocus);
        top->addWidget(b);
        return b;
    };
    QToolButton *first = nav("NavFirst", QStringLiteral("|<"), QStringLiteral("Первая запись"));
    QToolButton *prior = nav("NavPrior", QStringLiteral("<"), QStringLiteral("Предыдущая запись"));
    QToolButton *next = nav("NavNext", QStringLiteral(">"), QStringLiteral("Следующая запись"));
    QToolButton *last = nav("NavLast", QStringLiteral(">|"), QStringLiteral("Последняя запись"));
    auto *lbFind = new QLabel(QStringLiteral("Поиск"), this);
    lbFind->setObjectName(QStringLiteral("lbFind"));
    EditFind = new QLineEdit(this);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    EditFind->setToolTip(QStringLiteral("Введите наименование продукции для поиска"));
    caption(lbFind, EditFind);
    top->addSpacing(12);
    top->addWidget(lbFind);
    top->addWidget(EditFind, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // The radio buttons exist only for vehicle lists; elsewhere RbStNum and RbRFID stay null,
    // which searchColumn and the tab order test for.
    if (def.vehicle) {
        auto *group = new QGroupBox(QStringLiteral("Поиск"), this);
        group->setObjectName(QStringLiteral("GroupFind"));
        auto *g = new QHBoxLayout(group);
        RbStNum = new QRadioButton(QStringLiteral("по гос. номеру"), group);
        RbStNum->setObjectName(QStringLiteral("RbStNum"));
        RbRFID = new QRadioButton(QStringLiteral("по RFID"), group);
        RbRFID->setObjectName(QStringLiteral("RbRFID"));
        RbStNum->setChecked(true);
        g->addWidget(RbStNum);
        g->addWidget(RbRFID);
        layout->addWidget(group);
        connect(RbStNum, &QRadioButton::clicked, this, &TBVFindForm::RbStNumClick);
        connect(RbRFID, &QRadioButton::clicked, this, &TBVFindForm::RbRFIDClick);
    }

    m_model = new ReferenceRowsModel(this);
    // Model column 0 is the record identifier under an empty title, hidden below; the definition's
    // columns follow from 1, so searchColumn's 1 and 2 are the first and second listed columns.
    QStringList titles{QString()};
    for (const SearchColumn &c : def.columns)
        titles << c.title;
    m_model->setRows(std::move(rows), titles);
    DBGrid = new QTableView(this);
    zv::letTabLeave(DBGrid);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setAccessibleName(def.caption.trimmed());
    DBGrid->setModel(m_model);
    DBGrid->setColumnHidden(0, true);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    DBGrid->verticalHeader()->setDefaultSectionSize(22);
    for (int c = 1; c < m_model->columnCount(); ++c)
        DBGrid->setColumnWidth(c, def.columns.size() > 1 ? 260 : 380);
    layout->addWidget(DBGrid, 1);

    auto *buttons = new QHBoxLayout;
    BtSelect = new QPushButton(QStringLiteral("Выбор"), this);
    BtSelect->setObjectName(QStringLiteral("BtSelect"));
    BtSelect->setDefault(true);
    BtCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    buttons->addStretch(1);
    buttons->addWidget(BtSelect);
    buttons->addWidget(BtCancel);
    layout->addLayout(buttons);

    // Reading order: search box, the radio buttons, grid, buttons.
    QList<QWidget *> order{EditFind};
    if (RbStNum)
        order << RbStNum << RbRFID;
    order << DBGrid << BtSelect << BtCancel;
    // Links neighbours pairwise: EditFind to the first radio button or the grid, and so on down to
    // Отмена.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(first, &QToolButton::clicked, this, [this] { setCurrentRow(0); });
    // With no current row, currentRow gives -1, so Previous lands on row 0.
    connect(prior, &QToolButton::clicked, this, [this] { setCurrentRow(std::max(0, this->currentRow() - 1)); });
    // From no current row, Next goes to row 0; on an empty list min gives -1, which setCurrentRow
    // ignores, as it does Last's -1.
    connect(next, &QToolButton::clicked, this,
            [this] { setCurrentRow(std::min(m_model->rowCount() - 1, this->currentRow() + 1)); });
    connect(last, &QToolButton::clicked, this, [this] { setCurrentRow(m_model->rowCount() - 1); });
    connect(EditFind, &QLineEdit::textChanged, this, &TBVFindForm::EditFindChange);
    connect(BtSelect, &QPushButton::clicked, this, &TBVFindForm::BtSelectClick);
    connect(BtCancel, &QPushButton::clicked, this, &TBVFindForm::BtCancelClick);
    connect(DBGrid, &QTableView::doubleClicked, this, &TBVFindForm::BtSelectClick);
    // Enter in the grid chooses as "Выбор" does (the default button covers the search box).
    for (const QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // WidgetShortcut fires only while the grid itself has focus, so Enter elsewhere still
        // reaches the default button.
        auto *s = new QShortcut(key, DBGrid, nullptr, nullptr, Qt::WidgetShortcut);
        connect(s, &QShortcut::activated, this, &TBVFindForm::BtSelectClick);
    }
    // The arrow and page keys in the search box move the grid.
    EditFind->installEventFilter(this);

    // A negative starting row falls back to the first row; on an empty list setCurrentRow does
    // nothing.
    setCurrentRow(currentRow >= 0 ? currentRow : 0);
    EditFind->setFocus();
}

std::optional<FindChoice> TBVFindForm::Find(const SearchListDef &def, QWidget *parent)
{
    ReferenceRows rows;
    int current = 0;
    try {
        // A DbError while reading the list is shown, and Find ends with no choice without opening
        // the dialog.
        rows = readSearchList(def, &current);
    } catch (const zv::store::DbError &e) {
        Messages::error(e.message());
        return std::nullopt;
    }
    TBVFindForm form(def, std::move(rows), current, parent);
    form.exec();
    // Empty unless Выбор, Enter in the grid or a double click set it; Escape or closing the window
    // leaves it empty as well.
    return form.choice();
}

bool TBVFindForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the search box are filtered; everything else, letters included, goes on
    // to QDialog's handling.
    if (watched == EditFind && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            // A fresh event without modifiers is sent, so any modifier held is dropped; returning
            // true keeps the key from the line edit itself.
            QKeyEvent copy(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(DBGrid, &copy);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int TBVFindForm::currentRow() const
{
    const QModelIndex i = DBGrid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TBVFindForm::setCurrentRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The current cell is placed in the search column, so with RFID chosen, column 2 is the one
    // highlighted.
    const QModelIndex index = m_model->index(row, searchColumn());
    DBGrid->setCurrentIndex(index);
    DBGrid->scrollTo(index);
}

// Returns 2 only when the RFID radio button exists and is checked; lists without radio buttons
// always search column 1.
int TBVFindForm::searchColumn() const { return (RbRFID && RbRFID->isChecked()) ? 2 : 1; }

void TBVFindForm::EditFindChange(const QString &text)
{
    // A negative answer from locatePrefix leaves the grid where it was, so text that matches
    // nothing keeps the last match shown.
    const int row = m_model->rows().locatePrefix(searchColumn(), text);
    if (row >= 0)
        setCurrentRow(row);
}

void TBVFindForm::RbStNumClick()
{
    // Clearing the box changes its text, which runs EditFindChange with an empty text against the
    // newly chosen column.
    EditFind->clear();
    EditFind->setFocus();
}

void TBVFindForm::RbRFIDClick()
{
    EditFind->clear();
    EditFind->setFocus();
}

void TBVFindForm::BtSelectClick()
{
    FindChoice c;
    const int row = currentRow();
    const ReferenceRows &rows = m_model->rows();
    // On an empty list the id is 0 and there is one empty value per field after the identifier, so
    // callers get as many values as from a real row.
    if (row >= 0 && row < rows.count()) {
        // Field 0 of a row is the identifier; fields 1 onward become the values in column order.
        c.id = rows.rows[row].value(0).toInt();
        for (int i = 1; i < rows.fields.size(); ++i)
            c.values << rows.rows[row].value(i).toString();
    } else {
        for (int i = 1; i < rows.fields.size(); ++i)
            c.values << QString();
    }
    m_choice = c;
    accept();
}

void TBVFindForm::BtCancelClick()
{
    m_choice.reset();
    reject();
}

} // namespace zv::reference
