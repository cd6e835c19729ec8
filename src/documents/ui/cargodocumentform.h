#pragma once
// The cargo document window: fills in or changes one document of the day,
// and shows, prints or saves as PDF the waybill of what is stored.
#include <QDialog>

#include "documents/core/documentrepository.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QPrinter;

namespace zv::store {
class TBVDMod1;
}

namespace zv::documents {

class TBVEditDocForm : public QDialog {
    Q_OBJECT
public:
    TBVEditDocForm(zv::store::TBVDMod1 &dm, const DocumentOpening &opening, QWidget *parent = nullptr);

    // Opens the window modally for the document (the weighing page's
    // "Заполнить документ" and "Изменить документ").
    static void open(zv::store::TBVDMod1 &dm, const DocumentOpening &opening, QWidget *parent = nullptr);

    // What a search dialog chose: the name goes into the list's field (its
    // identifier follows by the name's look-up); for the cargo also its id.
    void setChosen(DocumentList list, const QString &name, int id = 0);
    // Refills one list from its query; the text in the field stays. False
    // after an engine error (shown).
    bool refillList(DocumentList list);

    int documentId() const { return m_opening.documentId; }
    int cargoId() const { return m_cargoId; }

    // The buttons' handlers.
    void BtSaveClick();
    void BtCancelClick();
    void BtReportClick();  // "Просмотр"
    void cxButton1Click(); // "Печать"
    void BtPdfClick();     // "Сохранить в PDF"

signals:
    // The "..." buttons of a list: its search dialog (whose choice comes
    // back through setChosen) and its reference book (the list is refilled
    // after it). The wiring opens those windows of the reference books; a
    // button nobody answers does nothing.
    void searchRequested(zv::documents::DocumentList list);
    void referenceBookRequested(zv::documents::DocumentList list);

private:
    void build();
    void FormShow();
    void SetComBox();
    void lookUpParty(Party party, QComboBox *box, int &id);
    QComboBox *box(DocumentList list) const;
    DocumentInput input() const;
    // Places the document query on the stored document; false (with the
    // message shown) when it cannot be read.
    bool readStored(struct WaybillData &data);

    zv::store::TBVDMod1 &m_dm;
    DocumentOpening m_opening;
    int m_cargoId = 0;
    int m_grOtprId = 0, m_grPolId = 0, m_pokupId = 0, m_postId = 0, m_docTypeId = 0;
    int m_quiet = 0;

    QDateEdit *DEditDoc = nullptr;
    QLineEdit *MEditTime = nullptr;
    QLabel *lbMode = nullptr;
    QComboBox *CBGrOtpr = nullptr, *CBGrPol = nullptr, *CBPokup = nullptr, *CBPost = nullptr;
    QComboBox *CBDocTypes = nullptr, *CBCargo = nullptr, *CBEdIzm = nullptr, *CBUpakov = nullptr;
    QLineEdit *EditNumDoc = nullptr, *EditNumNakl = nullptr, *EditNumDover = nullptr, *EditCodCargo = nullptr;
    QLineEdit *EditKolvo = nullptr, *EditKolMest = nullptr, *EditWeight = nullptr, *EditWeightBr = nullptr;
    QLineEdit *EditPrice = nullptr, *EditSumma = nullptr, *EditNumSklad = nullptr, *EditComm = nullptr;
    QPushButton *BtSave = nullptr, *BtCancel = nullptr, *BtReport = nullptr, *cxButton1 = nullptr, *BtPdf = nullptr;
};

} // namespace zv::documents
