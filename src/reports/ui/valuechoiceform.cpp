#include "reports/ui/valuechoiceform.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/clock.h"
#include "base/messages.h"
#include "widgets/datebox.h"

namespace zv::reports {

TBVSelValueForm::TBVSelValueForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BVSelValueForm"));
    setWindowTitle(QStringLiteral("Выбор ввода значения"));
    setModal(true);

    DBCB = new QComboBox(this);
    DBCB->setObjectName(QStringLiteral("DBCB"));
    DBCB->setEditable(true);
    DBCB->setInsertPolicy(QComboBox::NoInsert);
    DBCB->setMinimumWidth(320);
    DBCB->setAccessibleName(QStringLiteral("Значение"));
    LbFrom = new QLabel(QStringLiteral("от"), this);
    LbTo = new QLabel(QStringLiteral("до"), this);
    DEdit1 = new DateBox(this);
    DEdit1->setObjectName(QStringLiteral("DEdit1"));
    DEdit2 = new DateBox(this);
    DEdit2->setObjectName(QStringLiteral("DEdit2"));
    for (QDateEdit *d : {DEdit1, DEdit2}) {
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
    }
    EditConst1 = new QLineEdit(this);
    EditConst1->setObjectName(QStringLiteral("EditConst1"));
    EditConst2 = new QLineEdit(this);
    EditConst2->setObjectName(QStringLiteral("EditConst2"));
    BtInt = new QPushButton(QStringLiteral("Ввод значения"), this);
    BtInt->setObjectName(QStringLiteral("BtInt"));
    BtInt->setDefault(true);
    BtExit = new QPushButton(QStringLiteral("Отмена"), this);
    BtExit->setObjectName(QStringLiteral("BtExit"));

    auto *grid = new QGridLayout;
    grid->addWidget(DBCB, 0, 0, 1, 4);
    grid->addWidget(LbFrom, 1, 0);
    grid->addWidget(DEdit1, 1, 1);
    grid->addWidget(EditConst1, 1, 1);
    grid->addWidget(LbTo, 1, 2);
    grid->addWidget(DEdit2, 1, 3);
    grid->addWidget(EditConst2, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtInt);
    buttons->addWidget(BtExit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    for (QWidget *w : std::initializer_list<QWidget *>{DBCB, LbFrom, LbTo, DEdit1, DEdit2, EditConst1, EditConst2})
        w->hide();

    setTabOrder(DBCB, DEdit1);
    setTabOrder(DEdit1, EditConst1);
    setTabOrder(EditConst1, DEdit2);
    setTabOrder(DEdit2, EditConst2);
    setTabOrder(EditConst2, BtInt);
    setTabOrder(BtInt, BtExit);

    connect(BtInt, &QPushButton::clicked, this, &TBVSelValueForm::BtIntClick);
    connect(BtExit, &QPushButton::clicked, this, &QDialog::reject);
}

void TBVSelValueForm::showList(const QStringList &entries)
{
    DBCB->clear();
    DBCB->addItems(entries);
    DBCB->show();
}

void TBVSelValueForm::showDates(bool interval)
{
    const QDate today = Clock::today();
    DEdit1->setDate(today);
    DEdit2->setDate(today);
    DEdit1->show();
    DEdit1->setAccessibleName(interval ? QStringLiteral("от") : QStringLiteral("Значение"));
    if (interval) {
        LbFrom->show();
        LbTo->show();
        DEdit2->show();
        DEdit2->setAccessibleName(QStringLiteral("до"));
    }
}

void TBVSelValueForm::showValues(bool interval)
{
    EditConst1->show();
    EditConst1->setAccessibleName(interval ? QStringLiteral("от") : QStringLiteral("Значение"));
    if (interval) {
        LbFrom->show();
        LbTo->show();
        EditConst2->show();
        EditConst2->setAccessibleName(QStringLiteral("до"));
    }
}

void TBVSelValueForm::BtIntClick()
{
    const QString both = QStringLiteral("Значение \"от\" и \"до\" должны быть заполнены");
    const QString one = QStringLiteral("Значение должно быть заполнено");
    if (!DBCB->isHidden()) {
        m_value1 = DBCB->currentText();
    } else if (!DEdit2->isHidden()) {
        if (DEdit1->text().trimmed().isEmpty() || DEdit2->text().trimmed().isEmpty()) {
            Messages::warning(both);
            return;
        }
        m_value1 = DEdit1->text();
        m_value2 = DEdit2->text();
    } else if (!DEdit1->isHidden()) {
        if (DEdit1->text().trimmed().isEmpty()) {
            Messages::warning(one);
            return;
        }
        m_value1 = DEdit1->text();
    } else if (!EditConst2->isHidden()) {
        if (EditConst1->text().trimmed().isEmpty() || EditConst2->text().trimmed().isEmpty()) {
            Messages::warning(both);
            return;
        }
        m_value1 = EditConst1->text().trimmed();
        m_value2 = EditConst2->text().trimmed();
    } else if (!EditConst1->isHidden()) {
        if (EditConst1->text().trimmed().isEmpty()) {
            Messages::warning(one);
            return;
        }
        m_value1 = EditConst1->text().trimmed();
    }
    accept();
}

} // namespace zv::reports
