#pragma once
// The vehicle editor: vehicle type, state numbers, model, owner and trailer
// (chosen from their references, which its "..." buttons open), RFID tag,
// region code and empty weights.
#include <QDialog>

#include "reference/core/referencebooks.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zv::reference {

// Values of the running program while the vehicle editor is open: the
// identifiers of the chosen model, owner and trailer.
inline int TsModelID = 0;
inline int TsOwnerID = 0;
inline int TsTrailerID = 0;

class TBVRefEditTransportForm : public QDialog {
    Q_OBJECT
public:
    TBVRefEditTransportForm(bool insertMode, int recordId, QWidget *parent = nullptr);

private slots:
    void BtSaveClick();
    void cxBtExitClick();

private:
    struct Lookup {
        const char *table; // MODEL, OWNER, TRAILER, TSTYPES
        QComboBox *box;
        int *id; // TsModelID ...; nullptr: the text itself is stored
        ReferenceRows rows;
    };
    void FormShow();
    bool SetComboBox();
    bool fill(Lookup &l);
    void select(Lookup &l);
    void openReference(Lookup &l);

    bool m_insert;
    int m_id;
    Lookup m_lookups[4];

    QLabel *lbMessage = nullptr;
    QComboBox *CBTsTypes = nullptr;
    QComboBox *CBModel = nullptr;
    QComboBox *CBOwner = nullptr;
    QComboBox *CBTrailer = nullptr;
    QLineEdit *EditStNum = nullptr;
    QLineEdit *EditRFID = nullptr;
    QLineEdit *EditCodRg = nullptr;
    QLineEdit *EditWeight = nullptr;
    QLineEdit *EditStNumTr = nullptr;
    QLineEdit *EditWeightTr = nullptr;
    QCheckBox *ChBDriver = nullptr;
    QPushButton *BtSave = nullptr;
    QPushButton *cxBtExit = nullptr;
};

} // namespace zv::reference
