/*
 * Shows one reference book in a modal browser. RefExecute picks the book definition by table name,
 * reads its rows and opens the window, whose grid shows them through ReferenceRowsModel with the
 * identifier column hidden. The navigation buttons, the search box and the keyboard shortcuts move
 * the current row. Add and change set the shared RefInsertMode and RefRecordID before openEditor
 * picks the transport, organisation or plain editor by the book's kind, and delete sets
 * RefRecordID. After each editor or deletion the rows are read again from the repository, and the
 * buttons and the search box follow the new row count.
 */
#include "reference/ui/referencebrowser.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/messages.h"
#include "reference/ui/organisationeditor.h"
#include "reference/ui/plainbookeditor.h"
#include "reference/ui/referencerowsmodel.h"
#include "reference/ui/vehicleeditor.h"
#include "store/core/dberrorbox.h"
#include "widgets/accessible.h"
#include "widgets/keyboardmanners.h"

namespace zv::reference {

using zv::store::DbError;
using zv::store::DbErrorKind;

namespace {
// Lists longer than this get the search box.
constexpr int SearchFrom = 14;

// These tool buttons take no focus, so a click leaves the focus in the grid or the search box and
// Tab skips them. The hint doubles as the accessible name because texts such as "|<" are symbols.
QToolButton *navButton(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

TBVReferenceBookForm::TBVReferenceBookForm(const ReferenceDef &def, ReferenceRows rows, QWidget *parent)
    : QDialog(parent), m_def(def), m_repo(def)
{
    // Kind 21 gets the transport window name and the widest window; organisation books come next
    // at 900.
    setObjectName(def.kind == 21 ? QStringLiteral("BVRefTransportForm") : QStringLiteral("BVReferenceBookForm"));
    setWindowTitle(QStringLiteral("Справочник - ") + def.caption);
    resize(def.kind == 21 ? 1100 : def.organisation() ? 900 : 560, 480);

    auto *top = new QHBoxLayout;
    QToolButton *navFirst = navButton(this, "NavFirst", QStringLiteral("|<"), QStringLiteral("Первая запись"));
    QToolButton *navPrior = navButton(this, "NavPrior", QStringLiteral("<"), QStringLiteral("Предыдущая запись"));
    QToolButton *navNext = navButton(this, "NavNext", QStringLiteral(">"), QStringLiteral("Следующая запись"));
    QToolButton *navLast = navButton(this, "NavLast", QStringLiteral(">|"), QStringLiteral("Последняя запись"));
    for (QToolButton *b : {navFirst, navPrior, navNext, navLast})
        top->addWidget(b);
    top->addSpacing(16);
    lbFind = new QLabel(QStringLiteral("Поиск"), this);
    lbFind->setObjectName(QStringLiteral("lbFind"));
    EditFind = new QLineEdit(this);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    caption(lbFind, EditFind);
    top->addWidget(lbFind);
    top->addWidget(EditFind, 1);

    auto *bar = new QToolBar(this);
    TBDel = navButton(this, "TBDel", QStringLiteral("Удалить"), QStringLiteral("Удалить запись"));
    TBUp = navButton(this, "TBUp", QStringLiteral("Изменить"), QStringLiteral("Редактировать запись"));
    TBAdd = navButton(this, "TBAdd", QStringLiteral("Добавить"), QStringLiteral("Добавить запись"));
    bar->addWidget(TBDel);
    bar->addWidget(TBUp);
    bar->addWidget(TBAdd);

    m_model = new ReferenceRowsModel(this);
    // The first title is empty, standing for the identifier in column 0 of the rows.
    QStringList titles{QString()};
    for (const RefColumn &c : def.columns)
        titles << c.title;
    m_model->setRows(std::move(rows), titles);
    DBGrid = new QTableView(this);
    zv::letTabLeave(DBGrid);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setAccessibleName(def.caption);
    DBGrid->setModel(m_model);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Column 0 holds the record identifier, which currentId reads but the user does not see.
    DBGrid->setColumnHidden(0, true);
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    DBGrid->verticalHeader()->setDefaultSectionSize(22);
    const int columnWidth = def.kind == 21 ? 120 : def.organisation() || def.kind == 3 ? 200 : 240;
    for (int c = 1; c < m_model->columnCount(); ++c)
        DBGrid->setColumnWidth(c, columnWidth);
    // Wide enough for every column of the book (the drivers' three names
    // side by side), within the screen.
    if (def.kind != 21) {
        // Example: four model columns at 240 want 80 + 240 * 3 = 800 pixels, capped at the screen
        // width less 40. The window never becomes narrower than the width resize gave it.
        int wanted = 80 + columnWidth * (m_model->columnCount() - 1);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            wanted = std::min(wanted, screen->availableGeometry().width() - 40);
        resize(std::max(width(), wanted), height());
    }

    lbMode = new QLabel(QStringLiteral("Режим - только для чтения"), this);
    lbMode->setObjectName(QStringLiteral("lbMode"));
    lbMode->setStyleSheet(QStringLiteral("color: grey"));

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    cxBtDel = button("cxBtDel", QStringLiteral("Удалить"));
    cxBtUp = button("cxBtUp", QStringLiteral("Изменить"));
    cxBtAdd = button("cxBtAdd", QStringLiteral("Добавить"));
    buttons->addStretch(1);
    cxBtExit = button("cxBtExit", QStringLiteral("Выход"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(bar);
    layout->addWidget(DBGrid, 1);
    layout->addWidget(lbMode);
    layout->addLayout(buttons);

    // Reading order for the keyboard: search box, grid, buttons.
    setTabOrder(EditFind, DBGrid);
    setTabOrder(DBGrid, cxBtDel);
    setTabOrder(cxBtDel, cxBtUp);
    setTabOrder(cxBtUp, cxBtAdd);
    setTabOrder(cxBtAdd, cxBtExit);

    // Navigation clamps to the first and last rows. On an empty list every target is out of range,
    // and setCurrentRow ignores it.
    connect(navFirst, &QToolButton::clicked, this, [this] { setCurrentRow(0); });
    connect(navPrior, &QToolButton::clicked, this, [this] { setCurrentRow(std::max(0, currentRow() - 1)); });
    connect(navNext, &QToolButton::clicked, this,
            [this] { setCurrentRow(std::min(rowCount() - 1, currentRow() + 1)); });
    connect(navLast, &QToolButton::clicked, this, [this] { setCurrentRow(rowCount() - 1); });
    connect(EditFind, &QLineEdit::textChanged, this, &TBVReferenceBookForm::EditFindChange);
    connect(TBAdd, &QToolButton::clicked, this, &TBVReferenceBookForm::cxBtAddClick);
    connect(TBUp, &QToolButton::clicked, this, &TBVReferenceBookForm::cxBtUpClick);
    connect(TBDel, &QToolButton::clicked, this, &TBVReferenceBookForm::cxBtDelClick);
    connect(cxBtAdd, &QPushButton::clicked, this, &TBVReferenceBookForm::cxBtAddClick);
    connect(cxBtUp, &QPushButton::clicked, this, &TBVReferenceBookForm::cxBtUpClick);
    connect(cxBtDel, &QPushButton::clicked, this, &TBVReferenceBookForm::cxBtDelClick);
    connect(cxBtExit, &QPushButton::clicked, this, &TBVReferenceBookForm::cxBtExitClick);
    // A double click changes the record only while the change button is enabled, that is, while
    // the list has rows.
    connect(DBGrid, &QTableView::doubleClicked, this, [this] {
        if (cxBtUp->isEnabled())
            cxBtUpClick();
    });

    // Keyboard: Enter changes the current record (from the grid or the search
    // box), Ins adds, Del deletes (in the grid, where Del edits no text).
    for (QWidget *w : {static_cast<QWidget *>(DBGrid), static_cast<QWidget *>(EditFind)}) {
        for (const QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
            // WidgetShortcut makes each key act only while its own widget has the focus. Enter and
            // Ins therefore work only in the grid and the search box, and Delete, bound to the
            // grid alone, still deletes text in the search box.
            auto *s = new QShortcut(key, w, nullptr, nullptr, Qt::WidgetShortcut);
            connect(s, &QShortcut::activated, this, [this] {
                if (cxBtUp->isEnabled())
                    cxBtUpClick();
            });
        }
        auto *ins = new QShortcut(QKeySequence(Qt::Key_Insert), w, nullptr, nullptr, Qt::WidgetShortcut);
        connect(ins, &QShortcut::activated, this, &TBVReferenceBookForm::cxBtAddClick);
    }
    auto *delKey = new QShortcut(QKeySequence(Qt::Key_Delete), DBGrid, nullptr, nullptr, Qt::WidgetShortcut);
    connect(delKey, &QShortcut::activated, this, [this] {
        if (cxBtDel->isEnabled())
            cxBtDelClick();
    });

    FormShow();
}

bool TBVReferenceBookForm::RefExecute(const QString &table, QWidget *parent)
{
    // TRANSPORT is matched without regard to case and uses the transport book. Any other name goes
    // through findReference, and an unknown one returns false without a message.
    const ReferenceDef *def =
        table.compare(QLatin1String("TRANSPORT"), Qt::CaseInsensitive) == 0 ? &transportBook() : findReference(table);
    if (!def)
        return false;
    ReferenceRows rows;
    try {
        rows = ReferenceRepository(*def).list();
    } catch (const DbError &e) {
        zv::store::showDbError(DbErrorKind::Open, def->openError, e);
        return false;
    }
    TBVReferenceBookForm form(*def, std::move(rows), parent);
    form.exec();
    return true;
}

void TBVReferenceBookForm::FormShow()
{
    updateButtons();
    // At opening, the search box threshold comes from the book's searchFromAtOpen; after adding or
    // deleting, the fixed SearchFrom of 14 is used instead. A visible search box gets the focus,
    // so typing searches at once.
    const bool search = rowCount() > m_def.searchFromAtOpen;
    lbFind->setVisible(search);
    EditFind->setVisible(search);
    setCurrentRow(0);
    if (search)
        EditFind->setFocus();
    else
        DBGrid->setFocus();
}

int TBVReferenceBookForm::rowCount() const { return m_model->rowCount(); }

int TBVReferenceBookForm::currentRow() const
{
    const QModelIndex i = DBGrid->currentIndex();
    // Without a current index the first row counts as current, so commands act on row 0; the
    // result is -1 only for an empty list.
    return i.isValid() ? i.row() : (rowCount() > 0 ? 0 : -1);
}

void TBVReferenceBookForm::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // Column 1 is chosen because column 0 is hidden.
    const QModelIndex index = m_model->index(row, 1);
    DBGrid->setCurrentIndex(index);
    DBGrid->scrollTo(index);
}

int TBVReferenceBookForm::currentId() const
{
    const int row = currentRow();
    // An empty list gives id 0.
    return row < 0 ? 0 : m_model->rows().rows[row].value(0).toInt();
}

void TBVReferenceBookForm::updateButtons()
{
    // Adding is always possible. Change and delete, on both the buttons and the tool bar, need at
    // least one row.
    const bool any = rowCount() > 0;
    cxBtAdd->setEnabled(true);
    TBAdd->setEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(cxBtDel), static_cast<QWidget *>(cxBtUp), static_cast<QWidget *>(TBDel),
                       static_cast<QWidget *>(TBUp)})
        w->setEnabled(any);
}

bool TBVReferenceBookForm::reread()
{
    QStringList titles{QString()};
    for (const RefColumn &c : m_def.columns)
        titles << c.title;
    try {
        // setRows resets the model; column 0 is then hidden again and the first row is made
        // current, so the position held before the edit is not kept. If list throws, the model
        // keeps its old rows.
        m_model->setRows(m_repo.list(), titles);
    } catch (const DbError &e) {
        zv::store::showDbError(DbErrorKind::WorkReread, QString(), e);
        return false;
    }
    DBGrid->setColumnHidden(0, true);
    setCurrentRow(0);
    return true;
}

void TBVReferenceBookForm::EditFindChange(const QString &text)
{
    // The row comes from locatePrefix over the book's search columns. A negative result leaves the
    // current row where it was.
    const int row = m_model->rows().locatePrefix(m_def.findColumns, text);
    if (row >= 0)
        setCurrentRow(row);
}

void TBVReferenceBookForm::openEditor()
{
    // The editors take the mode and id from RefInsertMode and RefRecordID, which the callers set
    // first. Each editor runs modally, and this method returns when it closes.
    if (m_def.kind == 21) {
        TBVRefEditTransportForm editor(RefInsertMode, RefRecordID, this);
        editor.exec();
    } else if (m_def.organisation()) {
        TBVRefBookChange1Form editor(m_def, RefInsertMode, RefRecordID, this);
        editor.exec();
    } else {
        TBVRefBookChangeForm editor(m_def, RefInsertMode, RefRecordID, this);
        editor.exec();
    }
}

void TBVReferenceBookForm::cxBtAddClick()
{
    RefInsertMode = true;
    openEditor();
    // If the reread fails, its error has already been shown and the buttons stay as they were. The
    // search box appears once the list has more than 14 rows, but it is never hidden here.
    if (!reread())
        return;
    updateButtons();
    if (rowCount() > SearchFrom) {
        lbFind->setVisible(true);
        EditFind->setVisible(true);
    }
}

void TBVReferenceBookForm::cxBtUpClick()
{
    if (rowCount() == 0)
        return;
    RefInsertMode = false;
    RefRecordID = currentId();
    openEditor();
    // The reread result is not checked; on failure the grid keeps the rows it had.
    reread();
}

void TBVReferenceBookForm::cxBtDelClick()
{
    if (rowCount() == 0)
        return;
    // The confirmation comes first; a built-in event type then returns without deleting and
    // without any further message.
    if (!Messages::confirm(QStringLiteral("Сейчас данные будут удалены. Продолжить ?")))
        return;
    RefRecordID = currentId();
    // The event types the weighing records itself stay.
    if (m_def.table == QLatin1String("EVENTYPES") && isBuiltInEventType(RefRecordID))
        return;
    try {
        // A record that events, documents or vehicles still name: the user
        // decides with the count in front of him, since they would lose the name.
        const QString question = m_repo.usageQuestion(RefRecordID);
        // An empty question skips the second confirmation. A DbError from the question or from the
        // deletion shows the book's delete message followed by the error text and leaves the list
        // as it was.
        if (!question.isEmpty() && !Messages::confirm(question))
            return;
        m_repo.remove(RefRecordID);
    } catch (const DbError &e) {
        Messages::error(m_def.deleteMessage + e.message());
        return;
    }
    if (!reread())
        return;
    updateButtons();
    // Example: deleting down to 13 rows hides the search box. At exactly 14 rows it keeps its
    // state, since adding shows it only above 14.
    if (rowCount() < SearchFrom) {
        lbFind->setVisible(false);
        EditFind->setVisible(false);
    }
}

// close() ends the modal loop started in RefExecute.
void TBVReferenceBookForm::cxBtExitClick() { close(); }

} // namespace zv::reference
