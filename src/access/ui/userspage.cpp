/*
 * Builds the users page: entry boxes for one user's required and extra data, five buttons, and a
 * read-only grid over the shared user query with four navigation buttons. The page switches
 * between browsing, where add, change and delete are on, and entering, where only save is. m_mode
 * tells save whether to add a user or update m_selectedUserId. Every database step runs inside
 * store::guardDb, and a false result from it ends the click. A stored change re-reads the list
 * through reopenUsers, and the resulting model reset moves the grid to its first row.
 */
#include "access/ui/userspage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/core/accessrules.h"
#include "access/core/usersdb.h"
#include "base/messages.h"
#include "store/core/datamodule.h"
#include "store/core/datasetmodel.h"
#include "store/core/dberrorbox.h"
#include "widgets/accessible.h"
#include "widgets/keyboardmanners.h"

namespace zv::access {

using store::DbErrorKind;

namespace {
// A light yellow background marks the boxes that BtSaveUClick checks before storing.
const char *RequiredStyle = "background-color: #ffffc0;";

// Makes a named line edit and adds it as a form row. The row's label comes from zv::caption given
// the new label and the edit. An empty hint leaves the edit without a tooltip.
QLineEdit *addEdit(QFormLayout *form, const QString &caption, const QString &objectName, QWidget *parent,
                   const QString &hint = QString())
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    if (!hint.isEmpty())
        edit->setToolTip(hint);
    form->addRow(zv::caption(new QLabel(caption, parent), edit), edit);
    return edit;
}
} // namespace

TUsersPage::TUsersPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UsersPage"));

    GroupBoxInput = new QGroupBox(QStringLiteral("Ввод информации о пользователях"), this);
    GroupBoxInput->setObjectName(QStringLiteral("GroupBoxInput"));

    GroupBoxRequired = new QGroupBox(QStringLiteral("Обязательные данные"), GroupBoxInput);
    GroupBoxRequired->setObjectName(QStringLiteral("GroupBoxRequired"));
    auto *required = new QFormLayout(GroupBoxRequired);
    EditUser =
        addEdit(required, QStringLiteral("Пользователь"), QStringLiteral("EditUser"), GroupBoxRequired,
                QStringLiteral("Введите пользователя, используя латин. буквы и символ \"-\", напрмер: Velmar-KD "));
    EditPass = addEdit(required, QStringLiteral("Пароль"), QStringLiteral("EditPass"), GroupBoxRequired,
                       QStringLiteral("Введите пароль, используя латин. буквы и цифры, не более 14 символов."));
    EditPass->setEchoMode(QLineEdit::Password);
    EditPassConf = addEdit(required, QStringLiteral("Подтверждение"), QStringLiteral("EditPassConf"), GroupBoxRequired,
                           QStringLiteral("Повторите пароль"));
    EditPassConf->setEchoMode(QLineEdit::Password);
    CBGroup = new QComboBox(GroupBoxRequired);
    CBGroup->setObjectName(QStringLiteral("CBGroup"));
    CBGroup->setEditable(true);
    // The group can be typed, but typed text is never added to the list. Save reads currentText
    // and maps it through groupForCaption.
    CBGroup->setInsertPolicy(QComboBox::NoInsert);
    CBGroup->addItems(groupCaptions());
    // No group is selected at first, so save reports "Не выбрана группа" until one is chosen.
    CBGroup->setCurrentIndex(-1);
    CBGroup->setToolTip(QStringLiteral("Выбрать группу из списка"));
    CBGroup->setAccessibleName(QStringLiteral("Группа"));
    auto *lbGroup = new QLabel(QStringLiteral("Группа"), GroupBoxRequired);
    lbGroup->setBuddy(CBGroup);
    required->addRow(lbGroup, CBGroup);
    ChBChangePass = new QCheckBox(QStringLiteral("Сменить пароль при первом входе"), GroupBoxRequired);
    ChBChangePass->setObjectName(QStringLiteral("ChBChangePass"));
    required->addRow(ChBChangePass);

    GroupBoxExtra = new QGroupBox(QStringLiteral("Дополнительные данные"), GroupBoxInput);
    GroupBoxExtra->setObjectName(QStringLiteral("GroupBoxExtra"));
    auto *extra = new QFormLayout(GroupBoxExtra);
    EditLastN = addEdit(extra, QStringLiteral("Фамилия"), QStringLiteral("EditLastN"), GroupBoxExtra,
                        QStringLiteral("Введите данные, используя кирилицу"));
    EditFirstN = addEdit(extra, QStringLiteral("Имя"), QStringLiteral("EditFirstN"), GroupBoxExtra);
    EditPatr = addEdit(extra, QStringLiteral("Отчество"), QStringLiteral("EditPatr"), GroupBoxExtra);

    // The fields the save checks are drawn in yellow.
    for (QWidget *w : std::initializer_list<QWidget *>{EditUser, EditPass, EditPassConf, CBGroup, EditLastN})
        w->setStyleSheet(QString::fromLatin1(RequiredStyle));

    auto makeButton = [this](const QString &caption, const QString &name) {
        auto *b = new QPushButton(caption, GroupBoxInput);
        b->setObjectName(name);
        return b;
    };
    BtAddU = makeButton(QStringLiteral("Добавить"), QStringLiteral("BtAddU"));
    BtUpU = makeButton(QStringLiteral("Изменить"), QStringLiteral("BtUpU"));
    BtDelU = makeButton(QStringLiteral("Удалить"), QStringLiteral("BtDelU"));
    BtSaveU = makeButton(QStringLiteral("Сохранить"), QStringLiteral("BtSaveU"));
    BtExitU = makeButton(QStringLiteral("Отмена"), QStringLiteral("BtExitU"));

    auto *boxes = new QHBoxLayout;
    boxes->addWidget(GroupBoxRequired);
    boxes->addWidget(GroupBoxExtra);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BtAddU, BtUpU, BtDelU, BtSaveU, BtExitU})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *inputLayout = new QVBoxLayout(GroupBoxInput);
    inputLayout->addLayout(boxes);
    inputLayout->addLayout(buttons);

    DBGrid4 = new QTableView(this);
    zv::letTabLeave(DBGrid4);
    DBGrid4->setObjectName(QStringLiteral("DBGrid4"));
    DBGrid4->setAccessibleName(QStringLiteral("Пользователи"));
    DBGrid4->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid4->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid4->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid4->verticalHeader()->hide();
    DBGrid4->horizontalHeader()->setStretchLastSection(true);
    DBGrid4->horizontalHeader()->setMinimumSectionSize(140);
    // The grid shows only three columns of the data module's BVQUser query, under Russian headers.
    m_model = new store::DatasetModel(&store::TBVDMod1::instance().BVQUser, this);
    m_model->setColumns({{QStringLiteral("NAME_USER"), QStringLiteral("Пользователь (lat)")},
                         {QStringLiteral("LEVEL_USER"), QStringLiteral("Группа")},
                         {QStringLiteral("SHORTN_US"), QStringLiteral("Ф.И.О. пользователя")}});
    DBGrid4->setModel(m_model);
    // A re-read list starts on its first row, as the shared query does.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_model->rowCount() > 0)
            DBGrid4->setCurrentIndex(m_model->index(0, 0));
    });

    auto *navigator = new QWidget(this);
    navigator->setObjectName(QStringLiteral("DBNavigator4"));
    auto *navLayout = new QHBoxLayout(navigator);
    navLayout->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char *name;
        const char *text;
        const char *caption;
    } navButtons[] = {{"NavFirst", "|◀", "Первая запись"},
                      {"NavPrior", "◀", "Предыдущая запись"},
                      {"NavNext", "▶", "Следующая запись"},
                      {"NavLast", "▶|", "Последняя запись"}};
    QList<QToolButton *> navList;
    // The loop index becomes navigate's argument: 0 first, 1 prior, 2 next, 3 last.
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(navigator);
        b->setObjectName(QString::fromLatin1(navButtons[i].name));
        b->setText(QString::fromUtf8(navButtons[i].text));
        b->setToolTip(QString::fromUtf8(navButtons[i].caption));
        b->setAccessibleName(QString::fromUtf8(navButtons[i].caption));
        connect(b, &QToolButton::clicked, this, [this, i] { navigate(i); });
        navLayout->addWidget(b);
        navList << b;
    }
    navLayout->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBoxInput);
    layout->addWidget(navigator);
    layout->addWidget(DBGrid4, 1);

    // Tab goes through the boxes in form order, then the buttons, the navigator and finally the
    // grid, which zv::letTabLeave lets focus leave again.
    QWidget *order[] = {EditUser,   EditPass,   EditPassConf, CBGroup,    ChBChangePass, EditLastN,
                        EditFirstN, EditPatr,   BtAddU,       BtUpU,      BtDelU,        BtSaveU,
                        BtExitU,    navList[0], navList[1],   navList[2], navList[3],    DBGrid4};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    connect(BtAddU, &QPushButton::clicked, this, &TUsersPage::BtAddUClick);
    connect(BtUpU, &QPushButton::clicked, this, &TUsersPage::BtUpUClick);
    connect(BtDelU, &QPushButton::clicked, this, &TUsersPage::BtDelUClick);
    connect(BtSaveU, &QPushButton::clicked, this, &TUsersPage::BtSaveUClick);
    connect(BtExitU, &QPushButton::clicked, this, &TUsersPage::BtExitUClick);

    // Entry boxes stay off until add or change calls setEntering.
    GroupBoxRequired->setEnabled(false);
    GroupBoxExtra->setEnabled(false);
    setBrowsing();
}

void TUsersPage::setBrowsing()
{
    BtAddU->setEnabled(true);
    BtUpU->setEnabled(true);
    BtDelU->setEnabled(true);
    BtSaveU->setEnabled(false);
}

// Add, change and delete are off, so nothing can switch the mode or the selected user until save
// succeeds or the page is left.
void TUsersPage::setEntering(Mode mode)
{
    GroupBoxRequired->setEnabled(true);
    GroupBoxExtra->setEnabled(true);
    BtAddU->setEnabled(false);
    BtDelU->setEnabled(false);
    BtUpU->setEnabled(false);
    BtSaveU->setEnabled(true);
    m_mode = mode;
    // A changed user keeps the password unless a new one is typed.
    const QString keep = mode == Mode::Changing ? QStringLiteral("прежний пароль сохраняется") : QString();
    EditPass->setPlaceholderText(keep);
    EditPassConf->setPlaceholderText(keep);
    EditUser->setFocus();
}

// Moves the grid's current row. With no current index it counts from row 0. Example with 5 rows
// and the current row 4: "next" gives min(4, 5) = 4, so the row stays. "Prior" from row 0 stays at
// 0.
void TUsersPage::navigate(int whereTo)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    int row = DBGrid4->currentIndex().isValid() ? DBGrid4->currentIndex().row() : 0;
    switch (whereTo) {
    case 0:
        row = 0;
        break;
    case 1:
        row = std::max(0, row - 1);
        break;
    case 2:
        row = std::min(rows - 1, row + 1);
        break;
    default:
        row = rows - 1;
        break;
    }
    DBGrid4->setCurrentIndex(m_model->index(row, 0));
}

// Takes the grid's current row number and reads that position from users(), so it relies on
// users() listing rows in the grid's order. A row past the end of that list gives nullopt.
std::optional<UserRecord> TUsersPage::currentRow() const
{
    const QModelIndex index = DBGrid4->currentIndex();
    if (!index.isValid())
        return std::nullopt;
    const QList<UserRecord> rows = users();
    if (index.row() >= rows.size())
        return std::nullopt;
    return rows.at(index.row());
}

// The entry boxes are turned off as well, because setBrowsing only sets the buttons.
void TUsersPage::UserGroupExecute()
{
    GroupBoxRequired->setEnabled(false);
    GroupBoxExtra->setEnabled(false);
    // Coming back to the page starts from browsing, whatever was left pending.
    setBrowsing();
    store::guardDb(DbErrorKind::Open, store::DisplayName::Users, [] { reopenUsers(); });
}

void TUsersPage::BtAddUClick() { setEntering(Mode::Adding); }

void TUsersPage::BtUpUClick()
{
    std::optional<UserRecord> row;
    // The row is read under guardDb, so a database failure is reported as an open error and the
    // click ends before any mode change.
    if (!store::guardDb(DbErrorKind::Open, store::DisplayName::Users, [&] { row = currentRow(); }))
        return;
    if (!row)
        return; // an empty list has nobody to change
    setEntering(Mode::Changing);
    // Set after setEntering; BtSaveUClick passes this id to updateUser.
    m_selectedUserId = row->id;

    std::optional<NameParts> names;
    if (!store::guardDb(DbErrorKind::Open, store::DisplayName::Operator,
                        [&] { names = operatorNames(m_selectedUserId); }))
        return;
    // The operator's own name parts are used when operatorNames finds them; otherwise the user's
    // long name is split into parts.
    const NameParts parts = names ? *names : splitLongName(row->longName);
    EditLastN->setText(parts.lastName);
    EditFirstN->setText(parts.firstName);
    EditPatr->setText(parts.patronymic);

    EditUser->setText(row->name);
    // The stored password is never shown back (it is kept only as a hash):
    // the boxes start empty and set a new password when filled in.
    EditPass->clear();
    EditPassConf->clear();
    // A level with no caption gives -1, and the combo keeps whatever it showed before.
    const int item = captionIndexForGroup(row->level);
    if (item >= 0)
        CBGroup->setCurrentIndex(item);
    ChBChangePass->setChecked(row->changeP == 1);
}

// Only the first failing check is shown. In changing mode both password boxes may be empty,
// because the match check passes for two empty texts. The empty password is then handed to
// updateUser, which the placeholder tells the user keeps the old one.
void TUsersPage::BtSaveUClick()
{
    QString problem;
    if (EditUser->text().isEmpty())
        problem = QStringLiteral("Поле \"Пользователь\" не заполнено");
    else if (EditPass->text().isEmpty() && m_mode == Mode::Adding)
        problem = QStringLiteral("Поле \"Пароль\" не заполнено");
    else if (EditPass->text() != EditPassConf->text())
        problem = QStringLiteral("Поле \"Пароль\" и \"Подтверждение\" не совпадают");
    else if (CBGroup->currentText().isEmpty())
        problem = QStringLiteral("Не выбрана группа");
    else if (EditLastN->text().isEmpty())
        problem = QStringLiteral("Поле \"Фамилия\" не заполнено");
    if (!problem.isEmpty()) {
        Messages::warning(problem);
        return;
    }

    const NameParts parts{EditLastN->text(), EditFirstN->text(), EditPatr->text()};
    UserChange change;
    change.name = EditUser->text();
    change.password = EditPass->text();
    // The caption typed or chosen is turned back into the stored group value.
    change.level = groupForCaption(CBGroup->currentText());
    change.changeP = ChBChangePass->isChecked() ? 1 : 0;
    change.longName = buildLongName(parts);
    change.shortName = buildShortName(parts);

    // Add or update runs as one guarded work step with no display name. If it fails, the page
    // stays in entering mode with its boxes filled, so the user can correct them and save again.
    const bool stored = store::guardDb(DbErrorKind::Work, QString(), [&] {
        if (m_mode == Mode::Adding)
            addUser(change);
        else
            updateUser(m_selectedUserId, change);
    });
    if (!stored)
        return;
    // The re-read result is not checked, so the page returns to browsing even if the list could
    // not be reopened.
    store::guardDb(DbErrorKind::Open, store::DisplayName::Users, [] { reopenUsers(); });

    setBrowsing();
    EditUser->clear();
    CBGroup->setCurrentIndex(-1);
    CBGroup->setEditText(QString());
    EditLastN->clear();
    EditFirstN->clear();
    EditPatr->clear();
}

// Deletes the selected user after a confirmation. The user row goes first, then the list is
// re-read. For the operator group the operator record with the same id is deleted next, and the
// user tables are closed last. Cancelling the confirmation changes nothing.
void TUsersPage::BtDelUClick()
{
    std::optional<UserRecord> row;
    if (!store::guardDb(DbErrorKind::Open, store::DisplayName::Users, [&] { row = currentRow(); }))
        return;
    if (!row)
        return;
    if (!Messages::confirm(QStringLiteral("Сейчас данные будут удалены. Продолжить ?")))
        return;
    m_selectedUserId = row->id;
    // The level is kept from the row read before deletion, because the operator step depends on
    // it.
    const QString level = row->level;

    if (!store::guardDb(DbErrorKind::Delete, store::DisplayName::Users, [&] { deleteUser(m_selectedUserId); }))
        return;
    store::guardDb(DbErrorKind::Open, store::DisplayName::Users, [] { reopenUsers(); });
    // upperKey makes the group comparison independent of letter case.
    if (upperKey(level) == QLatin1String("OPERATOR")) {
        if (!store::guardDb(DbErrorKind::Delete, store::DisplayName::Operator,
                            [&] { deleteOperator(m_selectedUserId); }))
            return;
    }
    // Runs only if every delete succeeded; the result of the re-read does not stop it.
    store::guardDb(DbErrorKind::Work, QString(), [] { closeUserTables(); });
}

// Leaves the entry boxes and their texts as they are; UserGroupExecute turns the boxes off when
// the page is opened again.
void TUsersPage::BtExitUClick()
{
    setBrowsing();
    emit leavePage();
}

} // namespace zv::access
