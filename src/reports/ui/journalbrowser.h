#pragma once
// "Генератор отчетов": the journal browser. The operator assembles condition
// rows (field, operation, values, joining word) in the window's own grid,
// applies them as a filter on the journal, sees the matching events with
// their count and net sum, chooses the shown columns and prints the report
// of the rows shown.
#include <QDialog>

#include "reports/core/conditionbuilder.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace zv::reports {

class ConditionRowsModel;
class JournalResultModel;

class TBVEvenJrnForm : public QDialog {
    Q_OBJECT
public:
    explicit TBVEvenJrnForm(QWidget *parent = nullptr);
    ~TBVEvenJrnForm() override;

    // The action ReportJrn: creates the window, shows it modally, destroys it.
    static void ReportJrnExecute(QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // Esc and the title bar leave as "Выход" does

private slots:
    void FormShow();
    void BtFilOnClick();
    void BtFilOffClick();
    void BtDelTClick();
    void BtListFClick();
    void DBGrid1EditButtonClick();
    void cxButton1Click();
    void cxButton2Click();
    void LCBField1Change();
    void LCBField2Change();
    void LCBField5Change();
    void NavInsertClick();
    void NavDeleteClick();
    void conditionRowChanged();

private:
    int currentConditionRow() const;
    void selectConditionRow(int row);
    bool writeCondition(const QList<int> &columns, const QStringList &values);
    void showRowInLookups();
    void openResult(const std::optional<Condition> &condition);

    QComboBox *LCBField1 = nullptr, *LCBField2 = nullptr, *LCBField5 = nullptr;
    QTableView *DBGrid1 = nullptr, *DBGrid2 = nullptr;
    QPlainTextEdit *MemoSQL = nullptr;
    QLineEdit *EditCountRec = nullptr, *EditSumW = nullptr;
    QPushButton *BtListF = nullptr, *BtFilOn = nullptr, *BtFilOff = nullptr, *BtDelT = nullptr;
    QPushButton *cxButton1 = nullptr, *cxButton2 = nullptr;
    QToolButton *BtValue = nullptr;
    ConditionRowsModel *m_conditions = nullptr;
    JournalResultModel *m_result = nullptr;
    FilterVocabulary m_vocabulary;
    bool m_shown = false;
    bool m_loadingRow = false;
    bool m_closing = false;
};

} // namespace zv::reports
