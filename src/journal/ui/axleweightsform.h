#pragma once
// "Таблица весов по осям": the axle rows of the weighing in progress (scratch
// table MEMD). A part of the weighing page, beside the journal of the day,
// under its title; the weighing shows and hides it. Without a parent it is a
// plain window of its own.
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace zv::journal {

class TBVViewWTelForm : public QWidget {
    Q_OBJECT
public:
    explicit TBVViewWTelForm(QWidget *parent = nullptr);

    // Re-reads the axle rows from MEMD (F1 axle number, F2 weight text).
    // Returns false with the engine's message in *error when MEMD cannot be read.
    bool reload(QString *error = nullptr);
    // Rows as shown, for callers that already hold them.
    void setRows(const QList<QPair<QString, QString>> &rows);
    int rowCount() const;
    QString axleText(int row) const;
    QString weightText(int row) const;

    // The hidden sum box "Суммарный вес".
    void setSumText(const QString &text);
    QString sumText() const;

    QTableView *grid() const { return DBGrid1; }

signals:
    // The operator closed the table ("Закрыть" or the window's border);
    // hiding it from code does not emit this.
    void closedByOperator();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QTableView *DBGrid1;
    QStandardItemModel *m_model;
    QLabel *LbTitle;
    QLabel *LbSum;
    QLineEdit *EditSum;
    QPushButton *BtClose;
};

} // namespace zv::journal
