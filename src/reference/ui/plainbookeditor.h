#pragma once
// The plain record editor of the reference books: one, two or three labelled
// boxes (names, codes, the weights of vehicle and trailer models).
#include <QDialog>

#include "reference/core/referencebooks.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zv::reference {

class TBVRefBookChangeForm : public QDialog {
    Q_OBJECT
public:
    // Adds a record (insertMode) or changes the record `recordId` of the reference.
    TBVRefBookChangeForm(const ReferenceDef &def, bool insertMode, int recordId, QWidget *parent = nullptr);

private slots:
    void BtSaveClick();
    void BtCancelClick();

private:
    void FormShow();
    void SetFieldIns14(int kind);

    const ReferenceDef &m_def;
    ReferenceRepository m_repo;
    bool m_insert;
    int m_id;

    QLabel *lb5 = nullptr;
    QLabel *lb[4] = {};
    QLineEdit *Edit[4] = {};
    QPushButton *BtSave = nullptr;
    QPushButton *BtCancel = nullptr;
};

// Reads a weight box of a model: an empty box is no value; *ok false (with the
// message in *message) for a text that is not a number.
QVariant weightValue(const RefEditField &field, const QString &text, bool *ok, QString *message);

} // namespace zv::reference
