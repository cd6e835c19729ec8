/*
 * The modal report generator over the event journal. The operator builds condition rows in a
 * ConditionRowsModel through the grid and three lookup boxes. The boxes mirror the current row,
 * and every choice is written back through writeCondition. m_loadingRow is raised whenever the
 * code itself sets the boxes, so those changes are not written back. "Установить фильтр" builds a
 * Condition from the rows and the loaded vocabulary, shows its words, opens the JournalResultModel
 * with it, and fills in the count and net sum. The result last opened is kept in a function-local
 * static, and the next opening of the window in the same run shows it again.
 */
#include "reports/ui/journalbrowser.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/messages.h"
#include "reports/core/conditionrowsmodel.h"
#include "reports/core/filterrepository.h"
#include "reports/core/journalquery.h"
#include "reports/core/journalresultmodel.h"
#include "reports/ui/columnchoiceform.h"
#include "reports/ui/journalreportform.h"
#include "reports/ui/passesbrowser.h"
#include "reports/ui/valuechoiceform.h"
#include "store/core/datamodule.h"
#include "store/core/dberrorbox.h"
#include "store/core/textorder.h"
#include "widgets/accessible.h"
#include "widgets/keyboardmanners.h"

namespace zv::reports {

using store::DbError;
using store::DbErrorKind;
using store::TBVDMod1;

namespace {

// What the result grid showed when the window was last left: it shows the
// same when the window opens again (nothing on the first opening of a run).
struct LastResult {
    bool open = false;
    std::optional<Condition> condition;
};
LastResult &lastResult()
{
    // A function-local static, built on first use and shared by every TBVEvenJrnForm in the
    // process. It therefore outlives each modal window.
    static LastResult r;
    return r;
}

QToolButton *navButton(QWidget *parent, const char *name, QStyle::StandardPixmap icon, const char *hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(QString::fromUtf8(hint));
    b->setAccessibleName(QString::fromUtf8(hint));
    b->setFocusPolicy(Qt::StrongFocus); // a click ends the editing of a grid cell first
    b->setAutoRaise(true);
    return b;
}

// The cell "Значение 1" while edited: the value typed, and "..." for the
// value dialog (the typed text is stored first).
class ValueCellDelegate : public QStyledItemDelegate {
public:
    ValueCellDelegate(QObject *parent, std::function<void(int row)> ellipsis)
        : QStyledItemDelegate(parent), m_ellipsis(std::move(ellipsis))
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *box = new QWidget(parent);
        box->setAutoFillBackground(true);
        auto *edit = new QLineEdit(box);
        edit->setObjectName(QStringLiteral("ValueCellEdit"));
        edit->setFrame(false);
        edit->setAccessibleName(QStringLiteral("Значение 1"));
        auto *button = new QToolButton(box);
        button->setObjectName(QStringLiteral("BtCellValue"));
        button->setText(QStringLiteral("..."));
        button->setAccessibleName(QStringLiteral("Выбор ввода значения"));
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(edit, 1);
        layout->addWidget(button);
        box->setFocusProxy(edit);
        // createEditor is const, but emitting the delegate's signals needs a non-const object.
        auto *self = const_cast<ValueCellDelegate *>(this);
        const int row = index.row();
        // The typed text is committed and the editor closed first, so the row holds the value
        // before the dialog reads the row. The dialog then starts from the event loop once the
        // view has finished closing the editor, not from inside the click of a button whose box is
        // being closed.
        connect(button, &QToolButton::clicked, box, [self, box, row] {
            emit self->commitData(box);
            emit self->closeEditor(box);
            QTimer::singleShot(0, self, [self, row] { self->m_ellipsis(row); });
        });
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *edit = editor->findChild<QLineEdit *>())
            edit->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *edit = editor->findChild<QLineEdit *>();
        // An unchanged text makes no setData call, so just leaving a cell does not write to the
        // row.
        if (edit && edit->text() != index.data(Qt::EditRole).toString())
            model->setData(index, edit->text());
    }

private:
    std::function<void(int row)> m_ellipsis;
};

} // namespace

TBVEvenJrnForm::TBVEvenJrnForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BVEvenJrnForm"));
    setWindowTitle(QStringLiteral("Генератор отчетов"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    // Strip of the condition rows.
    auto *caption = new QLabel(QStringLiteral(" Выбор условий для фильтра"), this);
    QFont f = caption->font();
    f.setBold(true);
    caption->setFont(f);
    auto *navFirst = navButton(this, "NavFirst", QStyle::SP_MediaSkipBackward, "Первая запись");
    auto *navPrior = navButton(this, "NavPrior", QStyle::SP_MediaSeekBackward, "Предыдущая запись");
    auto *navNext = navButton(this, "NavNext", QStyle::SP_MediaSeekForward, "Следующая запись");
    auto *navLast = navButton(this, "NavLast", QStyle::SP_MediaSkipForward, "Последняя запись");
    auto *navInsert = navButton(this, "NavInsert", QStyle::SP_FileDialogNewFolder, "Добавить запись");
    auto *navDelete = navButton(this, "NavDelete", QStyle::SP_TrashIcon, "Удалить запись");
    auto *navPost = navButton(this, "NavPost", QStyle::SP_DialogSaveButton, "Сохранить запись");
    BtListF = new QPushButton(QStringLiteral("Список полей"), this);
    BtListF->setObjectName(QStringLiteral("BtListF"));
    BtFilOn = new QPushButton(QStringLiteral("Установить фильтр"), this);
    BtFilOn->setObjectName(QStringLiteral("BtFilOn"));
    BtFilOff = new QPushButton(QStringLiteral("Отменить фильтр"), this);
    BtFilOff->setObjectName(QStringLiteral("BtFilOff"));
    BtDelT = new QPushButton(QStringLiteral("Почистить"), this);
    BtDelT->setObjectName(QStringLiteral("BtDelT"));
    auto *strip = new QHBoxLayout;
    strip->addWidget(caption);
    // The condition navigator buttons sit on the left of the strip and the filter buttons on the
    // right, with a stretch between them.
    for (QWidget *w :
         std::initializer_list<QWidget *>{navFirst, navPrior, navNext, navLast, navInsert, navDelete, navPost})
        strip->addWidget(w);
    strip->addStretch();
    for (QWidget *w : std::initializer_list<QWidget *>{BtListF, BtFilOn, BtFilOff, BtDelT})
        strip->addWidget(w);

    // Lookup boxes of the current condition row, above their grid columns.
    LCBField1 = new QComboBox(this);
    LCBField1->setObjectName(QStringLiteral("LCBField1"));
    LCBField2 = new QComboBox(this);
    LCBField2->setObjectName(QStringLiteral("LCBField2"));
    LCBField2->setEditable(true);
    LCBField2->setInsertPolicy(QComboBox::NoInsert);
    LCBField5 = new QComboBox(this);
    LCBField5->setObjectName(QStringLiteral("LCBField5"));
    BtValue = new QToolButton(this);
    BtValue->setObjectName(QStringLiteral("BtValue"));
    BtValue->setText(QStringLiteral("..."));
    BtValue->setToolTip(QStringLiteral("Выбор ввода значения"));
    BtValue->setAccessibleName(QStringLiteral("Выбор ввода значения"));
    BtValue->setFocusPolicy(Qt::StrongFocus);
    auto *lbField = new QLabel(QStringLiteral("Поле"), this);
    auto *lbOper = new QLabel(QStringLiteral("Оператор"), this);
    auto *lbValue = new QLabel(QStringLiteral("Значение 1"), this);
    auto *lbJoin = new QLabel(QStringLiteral("Союз"), this);
    zv::caption(lbField, LCBField1);
    zv::caption(lbOper, LCBField2);
    zv::caption(lbJoin, LCBField5);
    auto *lookups = new QHBoxLayout;
    lookups->addWidget(lbField);
    lookups->addWidget(LCBField1, 3);
    lookups->addWidget(lbOper);
    lookups->addWidget(LCBField2, 3);
    lookups->addWidget(lbValue);
    lookups->addWidget(BtValue);
    lookups->addStretch(2);
    lookups->addWidget(lbJoin);
    lookups->addWidget(LCBField5, 1);

    // The condition grid over the window's own condition rows.
    DBGrid1 = new QTableView(this);
    zv::letTabLeave(DBGrid1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Условия фильтра"));
    m_conditions = new ConditionRowsModel(this);
    DBGrid1->setModel(m_conditions);
    // Column 2 is the "Значение 1" cell. The row is selected before the dialog runs because
    // DBGrid1EditButtonClick reads the field and operation from the lookup boxes, and
    // selectConditionRow loads those boxes from that row.
    DBGrid1->setItemDelegateForColumn(2, new ValueCellDelegate(this, [this](int row) {
                                          selectConditionRow(row);
                                          DBGrid1EditButtonClick();
                                      }));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DBGrid1->setMinimumHeight(110);

    // The condition being built: shown, never run.
    MemoSQL = new QPlainTextEdit(this);
    MemoSQL->setObjectName(QStringLiteral("MemoSQL"));
    MemoSQL->setReadOnly(true);
    MemoSQL->setAccessibleName(QStringLiteral("Условие фильтра"));

    // The result grid.
    DBGrid2 = new QTableView(this);
    zv::letTabLeave(DBGrid2);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setAccessibleName(QStringLiteral("Журнал событий"));
    m_result = new JournalResultModel(this);
    DBGrid2->setModel(m_result);
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are one font line plus 6 pixels tall, which keeps a screenful of journal rows compact.
    DBGrid2->verticalHeader()->setDefaultSectionSize(DBGrid2->fontMetrics().height() + 6);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->addWidget(MemoSQL);
    split->addWidget(DBGrid2);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 5);

    // Bottom strip.
    auto *resFirst = navButton(this, "ResFirst", QStyle::SP_MediaSkipBackward, "Первая запись");
    auto *resPrior = navButton(this, "ResPrior", QStyle::SP_MediaSeekBackward, "Предыдущая запись");
    auto *resNext = navButton(this, "ResNext", QStyle::SP_MediaSeekForward, "Следующая запись");
    auto *resLast = navButton(this, "ResLast", QStyle::SP_MediaSkipForward, "Последняя запись");
    cxButton1 = new QPushButton(QStringLiteral("Просмотр"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton2 = new QPushButton(QStringLiteral("Выход"), this);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    // The crossings of the platform without a weighing, in a window of their own.
    BtPasses = new QPushButton(QStringLiteral("Проезды без взвешивания"), this);
    BtPasses->setObjectName(QStringLiteral("BtPasses"));
    EditCountRec = new QLineEdit(this);
    EditCountRec->setObjectName(QStringLiteral("EditCountRec"));
    EditCountRec->setReadOnly(true);
    EditSumW = new QLineEdit(this);
    EditSumW->setObjectName(QStringLiteral("EditSumW"));
    EditSumW->setReadOnly(true);
    auto *lbCount = new QLabel(QStringLiteral("Кол-во записей"), this);
    auto *lbSum = new QLabel(QStringLiteral("Сумма (вес нетто)"), this);
    zv::caption(lbCount, EditCountRec);
    zv::caption(lbSum, EditSumW);
    auto *bottom = new QHBoxLayout;
    for (QWidget *w :
         std::initializer_list<QWidget *>{resFirst, resPrior, resNext, resLast, cxButton1, cxButton2, BtPasses})
        bottom->addWidget(w);
    bottom->addStretch();
    bottom->addWidget(lbCount);
    bottom->addWidget(EditCountRec);
    bottom->addWidget(lbSum);
    bottom->addWidget(EditSumW);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(strip);
    layout->addLayout(lookups);
    layout->addWidget(DBGrid1);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    // Reading order for the keyboard.
    QList<QWidget *> order = {navFirst,  navPrior,  navNext,   navLast,  navInsert,    navDelete, navPost,
                              BtListF,   BtFilOn,   BtFilOff,  BtDelT,   LCBField1,    LCBField2, BtValue,
                              LCBField5, DBGrid1,   MemoSQL,   DBGrid2,  resFirst,     resPrior,  resNext,
                              resLast,   cxButton1, cxButton2, BtPasses, EditCountRec, EditSumW};
    // The list is chained pairwise: 27 widgets give 26 setTabOrder calls.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(navFirst, &QToolButton::clicked, this, [this] { selectConditionRow(0); });
    // With no current row, currentConditionRow() is -1, and max(0, -2) selects row 0.
    connect(navPrior, &QToolButton::clicked, this,
            [this] { selectConditionRow(std::max(0, currentConditionRow() - 1)); });
    // On an empty model, min(-1, 0) gives -1, and selectConditionRow ignores it.
    connect(navNext, &QToolButton::clicked, this,
            [this] { selectConditionRow(std::min(m_conditions->rowCount() - 1, currentConditionRow() + 1)); });
    connect(navLast, &QToolButton::clicked, this, [this] { selectConditionRow(m_conditions->rowCount() - 1); });
    connect(navInsert, &QToolButton::clicked, this, &TBVEvenJrnForm::NavInsertClick);
    connect(navDelete, &QToolButton::clicked, this, &TBVEvenJrnForm::NavDeleteClick);
    // Rows are stored as soon as they change: "Сохранить запись" only ends
    // the editing of a cell, which taking the focus has done.
    connect(navPost, &QToolButton::clicked, this, [this] { selectConditionRow(currentConditionRow()); });
    connect(BtListF, &QPushButton::clicked, this, &TBVEvenJrnForm::BtListFClick);
    connect(BtFilOn, &QPushButton::clicked, this, &TBVEvenJrnForm::BtFilOnClick);
    connect(BtFilOff, &QPushButton::clicked, this, &TBVEvenJrnForm::BtFilOffClick);
    connect(BtDelT, &QPushButton::clicked, this, &TBVEvenJrnForm::BtDelTClick);
    connect(BtValue, &QToolButton::clicked, this, &TBVEvenJrnForm::DBGrid1EditButtonClick);
    connect(cxButton1, &QPushButton::clicked, this, &TBVEvenJrnForm::cxButton1Click);
    connect(cxButton2, &QPushButton::clicked, this, &TBVEvenJrnForm::cxButton2Click);
    connect(BtPasses, &QPushButton::clicked, this, [this] { TBVPassesForm::PassesExecute(this); });
    connect(LCBField1, &QComboBox::currentTextChanged, this, &TBVEvenJrnForm::LCBField1Change);
    connect(LCBField2, &QComboBox::currentTextChanged, this, &TBVEvenJrnForm::LCBField2Change);
    connect(LCBField5, &QComboBox::currentTextChanged, this, &TBVEvenJrnForm::LCBField5Change);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TBVEvenJrnForm::conditionRowChanged);
    connect(m_conditions, &QAbstractItemModel::modelReset, this, &TBVEvenJrnForm::showRowInLookups);
    // A negative row or an empty result does nothing. A row past the rows read so far is clamped
    // to the last row read.
    auto resultRow = [this](int row) {
        if (row < 0 || m_result->rowCount() == 0)
            return;
        DBGrid2->selectRow(std::min(row, m_result->rowCount() - 1));
    };
    connect(resFirst, &QToolButton::clicked, this, [resultRow] { resultRow(0); });
    connect(resPrior, &QToolButton::clicked, this,
            [this, resultRow] { resultRow(std::max(0, DBGrid2->currentIndex().row() - 1)); });
    // Past the loaded rows, one more page is read first. For example, with 200 rows read and row
    // 199 current, row 200 triggers fetchMore; if the next page holds fewer rows than expected,
    // resultRow clamps the selection.
    connect(resNext, &QToolButton::clicked, this, [this, resultRow] {
        const int row = DBGrid2->currentIndex().row() + 1;
        if (row >= m_result->rowCount() && m_result->canFetchMore({}))
            m_result->fetchMore({});
        resultRow(row);
    });
    // Reading to the end runs fetchMore until canFetchMore is false, one page at a time, and the
    // wait cursor covers the whole read.
    connect(resLast, &QToolButton::clicked, this, [this, resultRow] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        while (m_result->canFetchMore({}))
            m_result->fetchMore({});
        QApplication::restoreOverrideCursor();
        resultRow(m_result->rowCount() - 1);
    });

    // Enter in "Оператор" or another box of the conditions chooses there and
    // presses no button: the window's buttons are pressed by their own keys.
    zv::noAutoDefault(this);
    // The starting size in pixels. The user can maximise or resize the window afterwards.
    resize(1100, 720);
}

TBVEvenJrnForm::~TBVEvenJrnForm() = default;

void TBVEvenJrnForm::ReportJrnExecute(QWidget *parent)
{
    // The form lives on the stack: exec blocks until it closes, and the form is destroyed on
    // return.
    TBVEvenJrnForm form(parent);
    form.exec();
}

void TBVEvenJrnForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown ensures FormShow runs on the first show only. Showing the window again after hiding
    // it keeps its conditions and boxes.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TBVEvenJrnForm::FormShow()
{
    // While the boxes are cleared and filled, m_loadingRow is set so their change signals write
    // nothing into the condition rows.
    m_loadingRow = true;
    LCBField1->clear();
    LCBField2->clear();
    LCBField5->clear();
    m_loadingRow = false;
    try {
        // If the vocabulary cannot be loaded, the error is shown and m_vocabulary keeps its
        // previous value. The window still opens, with whatever lists that value gives.
        m_vocabulary = FilterRepository::loadVocabulary();
    } catch (const DbError &e) {
        store::showDbError(DbErrorKind::Open, QStringLiteral("Поля фильтра"), e);
    }
    QStringList fields, operations;
    for (const FilterField &f : m_vocabulary.fields)
        fields << f.shown;
    for (const FilterOperation &o : m_vocabulary.operations)
        operations << o.description;
    // In the alphabet's order, as every list.
    std::sort(fields.begin(), fields.end(), store::TextLess());
    std::sort(operations.begin(), operations.end(), store::TextLess());
    m_loadingRow = true;
    LCBField1->addItems(fields);
    LCBField2->addItems(operations);
    // The blank first item is what findText matches for a row with an empty joiner.
    LCBField5->addItem(QString()); // no joining word (the last row)
    LCBField5->addItems(m_vocabulary.joiners);
    // No field or operation is preselected. LCBField2 is editable, so its edit text has to be
    // cleared as well.
    LCBField1->setCurrentIndex(-1);
    LCBField2->setCurrentIndex(-1);
    LCBField2->setEditText(QString());
    LCBField5->setCurrentIndex(-1);
    m_loadingRow = false;

    // A fresh set of conditions each time the window opens.
    m_conditions->clear();
    showRowInLookups();

    // The journal is reopened only if a result was open when the window was last left. After a
    // first opening, or a failed reopen, the grid stays empty.
    if (lastResult().open) {
        try {
            m_result->open(lastResult().condition);
        } catch (const DbError &e) {
            store::showDbError(DbErrorKind::Open, store::DisplayName::EvenJrn, e);
        }
    }
    // Starting column widths in pixels, one per column in grid order. The loop stops at the
    // shorter of the widths array and the model's column count.
    const int widths[] = {180, 80, 70, 180, 110, 90, 70, 80, 90, 110, 180, 180, 180, 180, 160, 160};
    for (int i = 0; i < m_result->columnCount() && i < int(std::size(widths)); ++i)
        DBGrid2->setColumnWidth(i, widths[i]);
    // The event's name whole: the longest kind of event sets the width.
    try {
        // The event column gets the widest event name plus 16 pixels, and never less than its
        // usual width. eventNames reads the database and may throw DbError.
        int event = widths[0];
        const QFontMetrics metrics(DBGrid2->font());
        for (const QString &name : JournalResultModel::eventNames())
            event = std::max(event, metrics.horizontalAdvance(name) + 16);
        DBGrid2->setColumnWidth(0, event);
    } catch (const DbError &) {
        // A database without the kinds of events: the usual width.
    }
}

int TBVEvenJrnForm::currentConditionRow() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TBVEvenJrnForm::selectConditionRow(int row)
{
    if (row < 0 || row >= m_conditions->rowCount())
        return;
    // The current column is kept, so moving between rows does not jump to another cell. When there
    // is no current index, column -1 becomes 0.
    DBGrid1->setCurrentIndex(m_conditions->index(row, std::max(0, DBGrid1->currentIndex().column())));
    DBGrid1->selectRow(row);
    showRowInLookups();
}

void TBVEvenJrnForm::conditionRowChanged() { showRowInLookups(); }

// The lookup boxes show the current condition row.
void TBVEvenJrnForm::showRowInLookups()
{
    const int row = currentConditionRow();
    // With no current row, every text is empty, so every box is cleared.
    auto text = [this, row](int column) {
        return row < 0 ? QString() : m_conditions->data(m_conditions->index(row, column)).toString();
    };
    m_loadingRow = true;
    LCBField1->setCurrentIndex(LCBField1->findText(text(0)));
    const int op = LCBField2->findText(text(1));
    LCBField2->setCurrentIndex(op);
    // LCBField2 is editable, so an operation that is not in its list is still shown as typed text.
    if (op < 0)
        LCBField2->setEditText(text(1));
    // With no row, the joiner box is cleared. Otherwise an empty joiner matches the blank item
    // added in FormShow.
    LCBField5->setCurrentIndex(row < 0 ? -1 : LCBField5->findText(text(4)));
    m_loadingRow = false;
}

// Writes fields of the current condition row.
bool TBVEvenJrnForm::writeCondition(const QList<int> &columns, const QStringList &values)
{
    // columns and values are parallel lists, and values must hold at least as many entries as
    // columns. It always returns true.
    int row = currentConditionRow();
    // A choice without a condition row starts the first one.
    if (row < 0)
        row = m_conditions->appendRow();
    for (int i = 0; i < columns.size(); ++i)
        m_conditions->setValue(row, ConditionRowsModel::Column(columns[i]), values[i]);
    selectConditionRow(row);
    return true;
}

void TBVEvenJrnForm::LCBField1Change()
{
    if (m_loadingRow)
        return;
    // A new field: the operation chosen for the old one no longer applies.
    if (writeCondition({ConditionRowsModel::Field, ConditionRowsModel::Operation},
                       {LCBField1->currentText(), QString()})) {
        m_loadingRow = true;
        LCBField2->setCurrentIndex(-1);
        LCBField2->setEditText(QString());
        m_loadingRow = false;
    }
}

void TBVEvenJrnForm::LCBField2Change()
{
    if (!m_loadingRow)
        writeCondition({ConditionRowsModel::Operation}, {LCBField2->currentText()});
}

void TBVEvenJrnForm::LCBField5Change()
{
    if (!m_loadingRow)
        writeCondition({ConditionRowsModel::Joiner}, {LCBField5->currentText()});
}

void TBVEvenJrnForm::NavInsertClick()
{
    // appendRow returns the new row's index. The new row becomes current, and its empty fields
    // clear the boxes.
    selectConditionRow(m_conditions->appendRow());
    LCBField1->setFocus();
}

void TBVEvenJrnForm::NavDeleteClick()
{
    const int row = currentConditionRow();
    if (row < 0)
        return;
    m_conditions->removeConditionRow(row);
    // After deleting the last row, the row above becomes current. When no rows remain, min gives
    // -1 and nothing is selected.
    selectConditionRow(std::min(row, m_conditions->rowCount() - 1));
}

void TBVEvenJrnForm::DBGrid1EditButtonClick()
{
    // The boxes mirror the current row, so this checks that the row has both a field and an
    // operation.
    if (LCBField1->currentText().isEmpty() || LCBField2->currentText().isEmpty()) {
        Messages::warning(QStringLiteral("Значение \"Поле\" и \"Оператор\" должны быть установлены"));
        return;
    }
    const FilterField *field = m_vocabulary.findField(LCBField1->currentText());
    // An unknown field or a missing row returns without a message.
    if (!field || currentConditionRow() < 0)
        return;
    // A two-value dialog is used either when the operation's shown text is IntervalOperation or
    // when its operator, trimmed and uppercased, is BETWEEN.
    const bool interval = LCBField2->currentText() == IntervalOperation
                          || (m_vocabulary.findOperation(LCBField2->currentText())
                              && m_vocabulary.findOperation(LCBField2->currentText())->op.trimmed().toUpper()
                                     == QLatin1String("BETWEEN"));
    TBVSelValueForm dlg(this);
    // Fields whose table is not EVENJRN (compared case-insensitively) get a pick list from
    // FilterRepository::valueList. A failed read shows the error and writes nothing.
    if (field->table.compare(QLatin1String("EVENJRN"), Qt::CaseInsensitive) != 0) {
        QStringList entries;
        try {
            entries = FilterRepository::valueList(*field);
        } catch (const DbError &e) {
            store::showDbError(DbErrorKind::Lookup, QString(), e);
            return;
        }
        dlg.showList(entries);
    } else if (valueKind(*field) == ValueKind::Date) {
        dlg.showDates(interval);
    } else {
        // Weights and the other journal fields are typed into boxes.
        dlg.showValues(interval);
    }
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Both values are written together, so a dialog that returns no second value also replaces any
    // old Value2.
    writeCondition({ConditionRowsModel::Value1, ConditionRowsModel::Value2}, {dlg.value1(), dlg.value2()});
}

void TBVEvenJrnForm::openResult(const std::optional<Condition> &condition)
{
    // If open throws, the two lastResult fields below are left unset, so the remembered result
    // stays the last one that actually opened.
    m_result->open(condition);
    lastResult().open = true;
    lastResult().condition = condition;
}

void TBVEvenJrnForm::BtFilOnClick()
{
    // The memo shows only a condition that was built completely, in the
    // operator's words.
    MemoSQL->clear();
    Condition condition;
    try {
        // buildCondition reports a bad or incomplete set of rows by throwing ConditionError. The
        // warning is shown and the result grid keeps what it had.
        condition = buildCondition(m_conditions->rows(), m_vocabulary);
    } catch (const ConditionError &e) {
        Messages::warning(e.message());
        return;
    }
    // The four beeps sound only after a condition has been built successfully.
    for (int i = 0; i < 4; ++i)
        QApplication::beep();
    MemoSQL->setPlainText(condition.words.join(QLatin1Char('\n')));
    JournalTotals totals;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        openResult(condition);
        // On a server the rows' opening has counted them already.
        totals = m_result->totals() ? *m_result->totals() : JournalQuery::totals(condition);
        // The cursor is restored on both the success and the DbError path.
        QApplication::restoreOverrideCursor();
    } catch (const DbError &e) {
        QApplication::restoreOverrideCursor();
        store::showDbError(DbErrorKind::Open, store::DisplayName::EvenJrn, e);
        return;
    }
    EditCountRec->setText(QString::number(totals.count));
    EditSumW->setText(formatWeightSum(totals.netSum));
    // The button stays disabled until "Отменить фильтр" enables it again, and a failed opening
    // leaves it enabled.
    BtFilOn->setEnabled(false);
}

void TBVEvenJrnForm::BtFilOffClick()
{
    MemoSQL->clear();
    EditCountRec->clear();
    EditSumW->clear();
    BtFilOn->setEnabled(true);
    try {
        // The whole journal is shown, and the next opening of the window will show the whole
        // journal too.
        openResult(std::nullopt);
    } catch (const DbError &e) {
        store::showDbError(DbErrorKind::Open, store::DisplayName::EvenJrn, e);
    }
}

void TBVEvenJrnForm::BtDelTClick()
{
    if (!Messages::confirm(QStringLiteral("Сейчас данные будут удалены. Продолжить ?")))
        return;
    // Only the conditions and the memo are cleared. The result grid and the remembered result keep
    // the filter that was applied.
    m_conditions->clear();
    MemoSQL->clear();
}

void TBVEvenJrnForm::BtListFClick()
{
    TBVSelFieldsForm dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QList<bool> shown = dlg.chosen();
    // The dialog starts with every box unchecked, so accepting it without ticking anything hides
    // all sixteen columns.
    for (int i = 0; i < shown.size() && i < m_result->columnCount(); ++i)
        DBGrid2->setColumnHidden(i, !shown[i]);
}

void TBVEvenJrnForm::cxButton1Click()
{
    // The report prints the rows the grid shows: the filtered result, or the
    // whole journal when no filter is on.
    std::optional<Condition> condition;
    // A closed model gives no condition, so the report covers the whole journal.
    if (m_result->isOpen())
        condition = m_result->condition();
    qint64 expected = 0;
    try {
        // The expected count always comes from its own totals query, even when the grid's opening
        // already counted the rows. A failure stops before any preview.
        expected = JournalQuery::totals(condition).count;
    } catch (const DbError &e) {
        store::showDbError(DbErrorKind::Open, store::DisplayName::EvenJrn, e);
        return;
    }
    TBVRepEJForm::preview(this, condition, expected);
}

void TBVEvenJrnForm::cxButton2Click()
{
    // m_closing makes a second call a no-op, so FilterRepository::closeTables runs once.
    if (m_closing)
        return;
    m_closing = true;
    FilterRepository::closeTables();
    // QDialog::reject is the base version, so calling it here does not come back through the
    // override below.
    QDialog::reject();
}

// Escape and closing the window both call reject, so they take the same path as "Выход" and close
// the filter tables.
void TBVEvenJrnForm::reject() { cxButton2Click(); }

} // namespace zv::reports
