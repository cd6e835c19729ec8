#pragma once
// The search dialog over one reference list (vehicles, cargo, cargo types,
// drivers, consignors, consignees, buyers, suppliers, document types): typing
// moves the grid to the first row that begins with the text, "Выбор" returns
// the chosen row and the calling window applies it.
#include <QDialog>
#include <QStringList>

#include <optional>

#include "reference/core/searchlists.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace zv::reference {

class ReferenceRowsModel;

// The row chosen: its identifier (0 on an empty list) and the values of the
// grid's columns (empty texts on an empty list).
struct FindChoice {
    int id = 0;
    QStringList values;
};

class TBVFindForm : public QDialog {
    Q_OBJECT
public:
    TBVFindForm(const SearchListDef &def, ReferenceRows rows, int currentRow, QWidget *parent = nullptr);

    // Shows the dialog of the list modally; the choice on "Выбор", nothing on
    // "Отмена" (or when the list could not be read: the engine's message was shown).
    static std::optional<FindChoice> Find(const SearchListDef &def, QWidget *parent = nullptr);

    std::optional<FindChoice> choice() const { return m_choice; }
    int currentRow() const;

private slots:
    void EditFindChange(const QString &text);
    void BtSelectClick();
    void BtCancelClick();
    void RbStNumClick();
    void RbRFIDClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setCurrentRow(int row);
    int searchColumn() const;

    const SearchListDef &m_def;
    ReferenceRowsModel *m_model = nullptr;
    std::optional<FindChoice> m_choice;

    QLineEdit *EditFind = nullptr;
    QRadioButton *RbStNum = nullptr;
    QRadioButton *RbRFID = nullptr;
    QTableView *DBGrid = nullptr;
    QPushButton *BtSelect = nullptr;
    QPushButton *BtCancel = nullptr;
};

} // namespace zv::reference
