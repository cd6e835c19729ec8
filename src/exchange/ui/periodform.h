#pragma once
// The period dialog "Установка периода для журнала": a first and a last date.
// A box left empty keeps the date the period had; a date that is not one, or
// a first date after the last, is refused with a message and the dialog stays.
#include <QDate>
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zv::exchange {

class TBVSetPeriodForm : public QDialog {
    Q_OBJECT
public:
    // `beg` and `end`: the period now in force, kept for an empty box.
    TBVSetPeriodForm(QWidget *parent, const QDate &beg, const QDate &end);

    QDate periodBegin() const { return m_beg; }
    QDate periodEnd() const { return m_end; }

private:
    void BtOkClick();

    QLineEdit *DateEditBeg = nullptr;
    QLineEdit *DateEditEnd = nullptr;
    QPushButton *BtOk = nullptr;
    QPushButton *BtCancel = nullptr;
    QDate m_beg, m_end;
};

// A date typed as dd.mm.yyyy (one-digit day and month allowed); invalid when it is not one.
QDate parseTypedDate(const QString &text);

} // namespace zv::exchange
