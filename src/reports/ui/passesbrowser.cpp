#include "reports/ui/passesbrowser.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "base/clock.h"
#include "base/messages.h"
#include "store/core/database.h"
#include "store/core/dberror.h"
#include "store/core/passesrepository.h"
#include "widgets/accessible.h"
#include "widgets/datebox.h"
#include "widgets/keyboardmanners.h"

namespace zv::reports {

const QStringList &TBVPassesForm::headings()
{
    static const QStringList h = {
        QStringLiteral("Дата"),           QStringLiteral("Время въезда"), QStringLiteral("Длительность, с"),
        QStringLiteral("Наибольший вес"), QStringLiteral("Событие"),      QStringLiteral("Проезд")};
    return h;
}

TBVPassesForm::TBVPassesForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BVPassesForm"));
    setWindowTitle(QStringLiteral("Проезды через весы"));
    setModal(true);

    DateEditFrom = new zv::DateBox(this);
    DateEditFrom->setDate(zv::Clock::today());
    DateEditFrom->setObjectName(QStringLiteral("DateEditFrom"));
    DateEditFrom->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateEditFrom->setCalendarPopup(true);
    DateEditTo = new zv::DateBox(this);
    DateEditTo->setDate(zv::Clock::today());
    DateEditTo->setObjectName(QStringLiteral("DateEditTo"));
    DateEditTo->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateEditTo->setCalendarPopup(true);
    ChBUnrecorded = new QCheckBox(QStringLiteral("Только без взвешивания"), this);
    ChBUnrecorded->setObjectName(QStringLiteral("ChBUnrecorded"));
    ChBUnrecorded->setAccessibleName(ChBUnrecorded->text());
    ChBUnrecorded->setChecked(true);
    BtShow = new QPushButton(QStringLiteral("Показать"), this);
    BtShow->setObjectName(QStringLiteral("BtShow"));
    auto *lbFrom = new QLabel(QStringLiteral("С"), this);
    auto *lbTo = new QLabel(QStringLiteral("по"), this);
    zv::caption(lbFrom, DateEditFrom);
    zv::caption(lbTo, DateEditTo);
    auto *top = new QHBoxLayout;
    top->addWidget(lbFrom);
    top->addWidget(DateEditFrom);
    top->addWidget(lbTo);
    top->addWidget(DateEditTo);
    top->addWidget(ChBUnrecorded);
    top->addWidget(BtShow);
    top->addStretch();

    m_rows = new QStandardItemModel(0, int(headings().size()), this);
    m_rows->setHorizontalHeaderLabels(headings());
    DBGridPasses = new QTableView(this);
    zv::letTabLeave(DBGridPasses);
    DBGridPasses->setObjectName(QStringLiteral("DBGridPasses"));
    DBGridPasses->setAccessibleName(windowTitle());
    DBGridPasses->setModel(m_rows);
    DBGridPasses->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridPasses->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridPasses->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    EditCountPasses = new QLineEdit(this);
    EditCountPasses->setObjectName(QStringLiteral("EditCountPasses"));
    EditCountPasses->setReadOnly(true);
    auto *lbCount = new QLabel(QStringLiteral("Кол-во проездов"), this);
    zv::caption(lbCount, EditCountPasses);
    BtClose = new QPushButton(QStringLiteral("Выход"), this);
    BtClose->setObjectName(QStringLiteral("BtClose"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(BtClose);
    bottom->addStretch();
    bottom->addWidget(lbCount);
    bottom->addWidget(EditCountPasses);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGridPasses, 1);
    layout->addLayout(bottom);

    const QList<QWidget *> order = {DateEditFrom, DateEditTo, ChBUnrecorded,  BtShow,
                                    DBGridPasses, BtClose,    EditCountPasses};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(BtShow, &QPushButton::clicked, this, &TBVPassesForm::BtShowClick);
    connect(BtClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(820, 480);
    BtShowClick();
}

void TBVPassesForm::PassesExecute(QWidget *parent)
{
    TBVPassesForm form(parent);
    form.exec();
}

void TBVPassesForm::BtShowClick()
{
    m_rows->removeRows(0, m_rows->rowCount());
    EditCountPasses->clear();
    if (DateEditFrom->date() > DateEditTo->date()) {
        zv::Messages::warning(QStringLiteral("Дата начала периода позже даты его конца"));
        return;
    }
    QList<zv::store::PassRow> rows;
    try {
        rows = zv::store::PassesRepository::list(zv::store::Database::connection(), DateEditFrom->date(),
                                                 DateEditTo->date(), ChBUnrecorded->isChecked());
    } catch (const zv::store::DbError &e) {
        zv::Messages::error(QStringLiteral("Ошибка при работе с БД:") + e.message());
        return;
    }
    for (const zv::store::PassRow &r : rows) {
        QString event;
        if (r.eventInJournal)
            event = QString::number(r.eventId);
        else if (r.eventId != 0)
            event = QStringLiteral("%1 (удалено)").arg(r.eventId);
        else
            event = QStringLiteral("без взвешивания");
        QList<QStandardItem *> cells;
        for (const QString &text :
             {r.begin.toString(QStringLiteral("dd.MM.yyyy")), r.begin.toString(QStringLiteral("HH:mm:ss")),
              r.end.isValid() ? QString::number(r.durationSeconds, 'f', 1) : QString(), r.peak, event,
              zv::store::PassesRepository::endingText(r.ending)})
            cells << new QStandardItem(text);
        m_rows->appendRow(cells);
    }
    EditCountPasses->setText(QString::number(rows.size()));
}

} // namespace zv::reports
