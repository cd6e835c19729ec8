/*
 * Runs the period dialog: two text boxes take dates typed as dd.mm.yyyy, parsed by
 * parseTypedDate(). On "Ввод" each filled box is parsed, an empty one keeps the date passed to the
 * constructor, and the pair is accepted only when the begin is not after the end; periodBegin()
 * and periodEnd() then give the dates chosen.
 */
#include "exchange/ui/periodform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "base/messages.h"
#include "widgets/accessible.h"

namespace zv::exchange {

// The whole trimmed text must be day, dot, month, dot, four-digit year: "1.3.2026" gives 1 March
// 2026, and "31.02.2026" matches but gives an invalid QDate, as does any text that does not match.
QDate parseTypedDate(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

// The boxes start empty and do not show the dates passed in; those are used only for a box left
// empty.
TBVSetPeriodForm::TBVSetPeriodForm(QWidget *parent, const QDate &beg, const QDate &end)
    : QDialog(parent), m_beg(beg), m_end(end)
{
    setObjectName(QStringLiteral("BVSetPeriodForm"));
    setWindowTitle(QStringLiteral("Установка периода для журнала"));
    setModal(true);

    DateEditBeg = new QLineEdit(this);
    DateEditBeg->setObjectName(QStringLiteral("DateEditBeg"));
    DateEditEnd = new QLineEdit(this);
    DateEditEnd->setObjectName(QStringLiteral("DateEditEnd"));
    for (QLineEdit *e : {DateEditBeg, DateEditEnd}) {
        e->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
        // Ten characters is exactly dd.mm.yyyy.
        e->setMaxLength(10);
    }
    auto *form = new QFormLayout;
    form->addRow(caption(new QLabel(QStringLiteral("Начало периода"), this), DateEditBeg), DateEditBeg);
    form->addRow(caption(new QLabel(QStringLiteral("Окончание периода"), this), DateEditEnd), DateEditEnd);

    BtOk = new QPushButton(QStringLiteral("Ввод"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    // Enter in either box presses "Ввод".
    BtOk->setDefault(true);
    BtCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtOk);
    buttons->addWidget(BtCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    setTabOrder(DateEditBeg, DateEditEnd);
    setTabOrder(DateEditEnd, BtOk);
    setTabOrder(BtOk, BtCancel);
    connect(BtOk, &QPushButton::clicked, this, &TBVSetPeriodForm::BtOkClick);
    // Cancel leaves m_beg and m_end as they came in.
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TBVSetPeriodForm::BtOkClick()
{
    // Working copies: the members change only after both boxes and their order are accepted, so a
    // refused entry leaves the period as it was.
    QDate dates[2] = {m_beg, m_end};
    QLineEdit *boxes[2] = {DateEditBeg, DateEditEnd};
    const QString names[2] = {QStringLiteral("Начало периода"), QStringLiteral("Окончание периода")};
    for (int i = 0; i < 2; ++i) {
        const QString text = boxes[i]->text().trimmed();
        if (text.isEmpty())
            continue; // an empty box keeps the date in force
        const QDate d = parseTypedDate(text);
        // The first box that is not a date is named in the message and gets the focus; the other
        // box is not checked.
        if (!d.isValid()) {
            Messages::warning(
                QStringLiteral("Значение \"%1\" в поле \"%2\" не является датой (дд.мм.гггг)").arg(text, names[i]));
            boxes[i]->setFocus();
            return;
        }
        dates[i] = d;
    }
    // The order is checked after empty boxes are filled in: with the begin box empty and a period
    // from 10.03.2026, an end of "05.03.2026" is refused here.
    if (dates[0] > dates[1]) {
        Messages::warning(
            QStringLiteral("Начало периода (%1) позже его окончания (%2)")
                .arg(dates[0].toString(QStringLiteral("dd.MM.yyyy")), dates[1].toString(QStringLiteral("dd.MM.yyyy"))));
        DateEditBeg->setFocus();
        return;
    }
    m_beg = dates[0];
    m_end = dates[1];
    accept();
}

} // namespace zv::exchange
