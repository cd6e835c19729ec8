/*
 * A modal dialog that lets the operator pick which of the sixteen result columns to show. It holds
 * two check lists in the same order: the visible one has the captions and the hidden one has the
 * internal names. Ticking a box on the left copies the left list's check states onto the right.
 * "Отметить все" ticks both lists. After the dialog is accepted, the caller reads one flag per
 * left item from chosen().
 */
#include "reports/ui/columnchoiceform.h"
#include "widgets/keyboardmanners.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv::reports {

namespace {

// ShownNames[i] and InternalNames[i] describe the same column, and both follow the result grid's
// column order. The static_assert in the constructor keeps the two counts equal.
const char *const ShownNames[] = {"Наименование события",
                                  "Дата события",
                                  "Время события",
                                  "Наименование груза",
                                  "Тип груза",
                                  "Код груза (товара)",
                                  "Вес груза",
                                  "Вес нетто",
                                  "Гос. № тран. средства",
                                  "Радиочаст. индификатор",
                                  "Ф,И,О, оператора",
                                  "Ф.И.О. водителя",
                                  "Грузоотправитель",
                                  "Грузополучатель",
                                  "Покупатель",
                                  "Поставщик"};
const char *const InternalNames[] = {"NameEven",       "Date_Even", "Time_Even",     "NameCargo",
                                     "NameCargoTypes", "CodCargo",  "WeightCargo",   "ReservedField_1",
                                     "StateNumber",    "IDRF",      "LongName_User", "FIO_D",
                                     "Gr_Otpr",        "Gr_Pol",    "Pokup",         "Post"};

// The items are created with the list as their parent, so the list owns them. Each item is
// checkable and starts unchecked, so accepting without ticking anything reports every column as
// hidden.
void fill(QListWidget *list, const char *const *names, int count)
{
    for (int i = 0; i < count; ++i) {
        auto *item = new QListWidgetItem(QString::fromUtf8(names[i]), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

} // namespace

TBVSelFieldsForm::TBVSelFieldsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BVSelFieldsForm"));
    setWindowTitle(QStringLiteral("Выбор полей"));
    setModal(true);

    auto *label = new QLabel(QStringLiteral("Поля, отмеченные \"галочкой\",  войдут в запрос"), this);
    BtSel = new QPushButton(QStringLiteral("Отметить все"), this);
    BtSel->setObjectName(QStringLiteral("BtSel"));
    ChLBN = new QListWidget(this);
    zv::letTabLeave(ChLBN);
    ChLBN->setObjectName(QStringLiteral("ChLBN"));
    ChLBN->setAccessibleName(QStringLiteral("Поля"));
    ChLBF = new QListWidget(this);
    zv::letTabLeave(ChLBF);
    ChLBF->setObjectName(QStringLiteral("ChLBF"));
    ChLBF->setAccessibleName(QStringLiteral("Имена полей"));
    static_assert(std::size(ShownNames) == std::size(InternalNames));
    fill(ChLBN, ShownNames, int(std::size(ShownNames)));
    fill(ChLBF, InternalNames, int(std::size(InternalNames)));
    // The operator chooses by caption; the list of the query's own names
    // follows it unseen.
    ChLBF->hide();
    BtOk = new QPushButton(QStringLiteral("Выбор"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setDefault(true);
    BtCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));

    auto *top = new QHBoxLayout;
    top->addWidget(label, 1);
    top->addWidget(BtSel);
    auto *lists = new QHBoxLayout;
    lists->addWidget(ChLBN);
    lists->addWidget(ChLBF);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtOk);
    buttons->addWidget(BtCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lists);
    layout->addLayout(buttons);
    // The hidden right list is left out of the tab chain, so the keyboard passes from the left
    // list straight to "Выбор".
    setTabOrder(BtSel, ChLBN);
    setTabOrder(ChLBN, BtOk);
    setTabOrder(BtOk, BtCancel);

    connect(BtSel, &QPushButton::clicked, this, &TBVSelFieldsForm::BtSelClick);
    // Only the left list's itemChanged is connected. syncRight's own writes to the right list
    // therefore raise no signal that comes back here, and there is no loop.
    connect(ChLBN, &QListWidget::itemChanged, this, &TBVSelFieldsForm::syncRight);
    connect(ChLBN, &QListWidget::itemClicked, this, &TBVSelFieldsForm::syncRight);
    // A click on the right list copies the left states again, so the right list can never keep a
    // state the left one lacks.
    connect(ChLBF, &QListWidget::itemClicked, this, &TBVSelFieldsForm::syncRight);
    connect(BtOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The right-hand item at the left list's current position takes the check
// state of the left-hand item; a box ticked without moving the current
// position carries its own row along, so the right list follows the left.
void TBVSelFieldsForm::syncRight()
{
    // The loop copies every row, not only the current one, and it stops at the shorter of the two
    // lists.
    for (int i = 0; i < ChLBN->count() && i < ChLBF->count(); ++i)
        ChLBF->item(i)->setCheckState(ChLBN->item(i)->checkState());
}

void TBVSelFieldsForm::BtSelClick()
{
    // Each setCheckState on the left list fires itemChanged, so syncRight runs once per left item.
    // Both lists end fully ticked either way.
    for (QListWidget *l : {ChLBN, ChLBF})
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setCheckState(Qt::Checked);
}

// Only the left list counts. Entry i is true exactly when left item i is checked, and it maps to
// result column i.
QList<bool> TBVSelFieldsForm::chosen() const
{
    QList<bool> out;
    for (int i = 0; i < ChLBN->count(); ++i)
        out << (ChLBN->item(i)->checkState() == Qt::Checked);
    return out;
}

} // namespace zv::reports
