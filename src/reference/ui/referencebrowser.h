#pragma once
// The reference book browser: one window for every reference of the table of
// reference descriptions. It lists the records, searches as the user types,
// and adds, changes and deletes through the record editors.
#include <QDialog>

#include "reference/core/referencebooks.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace zv::reference {

class ReferenceRowsModel;

class TBVReferenceBookForm : public QDialog {
    Q_OBJECT
public:
    TBVReferenceBookForm(const ReferenceDef &def, ReferenceRows rows, QWidget *parent = nullptr);

    // Opens the reference of the table (CARGO, DRIVER, ...) and shows its
    // browser modally; returns when it is closed. False when the table could
    // not be opened (the open-error message was shown, no window appeared).
    static bool RefExecute(const QString &table, QWidget *parent = nullptr);

    int currentRow() const;
    int rowCount() const;

private slots:
    void EditFindChange(const QString &text);
    void cxBtAddClick();
    void cxBtUpClick();
    void cxBtDelClick();
    void cxBtExitClick();

private:
    void FormShow();
    bool reread();
    void setCurrentRow(int row);
    int currentId() const;
    void updateButtons();
    void openEditor();

    const ReferenceDef &m_def;
    ReferenceRepository m_repo;
    ReferenceRowsModel *m_model = nullptr;

    QLabel *lbFind = nullptr;
    QLineEdit *EditFind = nullptr;
    QToolButton *TBDel = nullptr;
    QToolButton *TBUp = nullptr;
    QToolButton *TBAdd = nullptr;
    QTableView *DBGrid = nullptr;
    QLabel *lbMode = nullptr;
    QPushButton *cxBtDel = nullptr;
    QPushButton *cxBtUp = nullptr;
    QPushButton *cxBtAdd = nullptr;
    QPushButton *cxBtExit = nullptr;
};

} // namespace zv::reference
