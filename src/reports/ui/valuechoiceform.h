#pragma once
// "Выбор ввода значения": the value of a condition row chosen from a list
// of the reference table, from date boxes or typed into number boxes; an
// interval shows "от" and "до".
#include <QDialog>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zv::reports {

class TBVSelValueForm : public QDialog {
    Q_OBJECT
public:
    explicit TBVSelValueForm(QWidget *parent = nullptr);

    // What the dialog offers (call one before exec).
    void showList(const QStringList &entries);
    void showDates(bool interval);
    void showValues(bool interval);

    // The values written by "Ввод значения"; the second is empty unless an interval.
    QString value1() const { return m_value1; }
    QString value2() const { return m_value2; }

private slots:
    void BtIntClick();

private:
    QComboBox *DBCB;
    QDateEdit *DEdit1, *DEdit2;
    QLineEdit *EditConst1, *EditConst2;
    QLabel *LbFrom, *LbTo;
    QPushButton *BtInt, *BtExit;
    QString m_value1, m_value2;
};

} // namespace zv::reports
