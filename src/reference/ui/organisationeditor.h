#pragma once
// The organisation record editor of the reference books (vehicle owners,
// consignors, consignees, buyers, suppliers): name, addresses, comment and
// bank details, the numbered details taking digits only.
#include <QDialog>

#include "reference/core/referencebooks.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zv::reference {

class TBVRefBookChange1Form : public QDialog {
    Q_OBJECT
public:
    TBVRefBookChange1Form(const ReferenceDef &def, bool insertMode, int recordId, QWidget *parent = nullptr);

    // How many digits a numbered box takes (BIK 9, K_S 20, ..., INN 10 or 12).
    static int digitsOf(const QString &field, bool physicalPerson);

private slots:
    void BtSaveClick();
    void BtCancelClick();
    void ChBFizLClick(bool checked);

private:
    void FormShow();
    void SetFieldIns();
    void SetFieldUp();
    QLineEdit *digitsBox(const char *name, const QString &field);

    const ReferenceDef &m_def;
    ReferenceRepository m_repo;
    bool m_insert;
    int m_id;

    QLabel *lb14 = nullptr;
    QGroupBox *GroupName = nullptr;
    QGroupBox *GroupBank = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    QLineEdit *EditBank = nullptr, *MEditBIK = nullptr, *MEditKs = nullptr, *MEditRs = nullptr;
    QLineEdit *MEditOKPO = nullptr, *MEditKPP = nullptr, *MEditINN = nullptr;
    QCheckBox *ChBFizL = nullptr;
    QPushButton *BtSave = nullptr;
    QPushButton *BtCancel = nullptr;
};

} // namespace zv::reference
