/*
 * Builds the re-weighing choice dialog over the data module's BVQSelEven query: a fixed message, a
 * read-only grid of seven mapped columns, and two buttons. The grid shows whatever row the caller
 * has placed the query on; the dialog neither opens nor moves the query. "Повторить взвешивание"
 * is wired to accept and "Отмена" to reject, so the caller learns the operator's choice from the
 * result of exec().
 */
#include "journal/ui/reweighingchoiceform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "store/core/datamodule.h"
#include "store/core/datasetmodel.h"
#include "widgets/keyboardmanners.h"

namespace zv::journal {

TBVSelEvenForm::TBVSelEvenForm(zv::store::TBVDMod1 &dm, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BVSelEvenForm"));
    zv::store::Dataset &q = dm.BVQSelEven;
    // The event name is read only from an active, non-empty query; on a closed or empty one the
    // field is not asked for and the title ends with the bare prefix.
    const QString name = q.active() && !q.isEmpty() ? q.fieldByName(QStringLiteral("NAMEEVEN")).asString() : QString();
    setWindowTitle(QStringLiteral("Перевзвешивание события: ") + name);
    auto *layout = new QVBoxLayout(this);
    lbMes =
        new QLabel(QStringLiteral("Для перевзвешивания данного события, нажмите кнопку <Повторить взвешивание>"), this);
    lbMes->setObjectName(QStringLiteral("lbMes"));
    layout->addWidget(lbMes);
    // The model is parented to the dialog and given a pointer to the data module's query, so that
    // query has to stay alive for as long as the dialog is open.
    auto *model = new zv::store::DatasetModel(&q, this);
    model->setColumns({
        {QStringLiteral("DATE_EVEN"), QStringLiteral("Дата")},
        {QStringLiteral("TIME_EVEN"), QStringLiteral("Время")},
        {QStringLiteral("NAMEEVEN"), QStringLiteral("Наименование события")},
        {QStringLiteral("MODE_EN_DP"), QStringLiteral("Режим")},
        {QStringLiteral("NAMECARGO"), QStringLiteral("Груз")},
        {QStringLiteral("STATENUMB"), QStringLiteral("Гос.№ ТС")},
        {QStringLiteral("STATENUM_T"), QStringLiteral("Гос.№ прицепа")},
    });
    DBGrid1 = new QTableView(this);
    zv::letTabLeave(DBGrid1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(model);
    // The accessible name copies the title as it stands now, event name included; it does not
    // follow later changes of the title.
    DBGrid1->setAccessibleName(windowTitle());
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each column takes the width of its content, and the 720 by 90 minimum keeps the seven
    // columns and one row readable.
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    DBGrid1->setMinimumSize(720, 90);
    layout->addWidget(DBGrid1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtRepit = new QPushButton(QStringLiteral("Повторить взвешивание"), this);
    BtRepit->setObjectName(QStringLiteral("BtRepit"));
    BtCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    buttons->addWidget(BtRepit);
    buttons->addWidget(BtCancel);
    layout->addLayout(buttons);
    connect(BtRepit, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace zv::journal
