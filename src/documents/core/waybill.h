#pragma once
// The commodity-transport waybill (form No. 1-T) of one cargo document: the
// values it prints and one layout function that paints it on any paged
// device, so that the preview, the printer and a PDF file are the same
// drawing.
#include <QImage>
#include <QList>
#include <QString>

class QPagedPaintDevice;

namespace zv::store {
class TBVDMod1;
}

namespace zv::documents {

// What the waybill prints, as display texts. The consignee's repeated
// columns (OKPO, BANK, BIK, R_S) come from the second party block of the
// document query.
struct WaybillData {
    QString numberNak; // NUMBER_NAK
    QString dateDoc;   // DATE_DOC as dd.MM.yyyy
    QString consignor; // NAME_GR_OT
    QString consignorAddress;
    QString consignorOkpo;
    QString consignee; // NAME_GR_PL, also the payer
    QString consigneeAddress;
    QString consigneeOkpo;
    QString consigneeBank;
    QString consigneeBik;
    QString consigneeAccount; // R_S
    QString productCode;      // COD_PRODUC
    QString quantity;         // KOLVO
    QString price;            // PRICE
    QString product;          // NAME_PRODU
    QString unit;             // EDIZM
    QString packing;          // UPAKOV
    QString places;           // KOLVO_MEST
    QString netWeight;        // WCARGO as stored
    QString grossWeight;      // DOC_FIELD1 as stored
    QString sum;              // SUMMA
    QString stockCard;        // NUM_SKLAD
    // The series of the form: the document has none, so the slot stays
    // empty; the number has its own place, the "№" box.
    QString series;
    // The transport section (second page), from the weighing the document
    // belongs to (EVENJRN.ID_DOCUMEN) and the vehicle's reference book.
    QString vehicleModel;  // MODEL.NAMEMODEL, else TRANSPORT.NAMETRANSP
    QString stateNumber;   // TRANSPORT.STATENUMB
    QString trailer;       // TRAILER.NAMETR
    QString trailerNumber; // TRANSPORT.STATENUM_T
    QString carrier;       // OWNER.NAME_OWNER, the vehicle's owner
    QString driver;        // DRIVER: surname, name, patronymic
    QString weigher;       // USERS.LONGN_USER of the operator who weighed
    // The weighing's own gross and net (EVENJRN.WCARGO, RESFIELD_1) in
    // kilograms, when it has a net weight (the loaded half of a pair): the
    // transport section prints them where the document keeps no weights.
    QString weighedGross, weighedNet;
    // Masses by axle are not kept by the store per weighing (a dynamic
    // crossing keeps only its captured lines): none are printed.
    // The camera frames of the document's event, printed under the form
    // when the site asks for them ([Set Camera] PrintOnWaybill=1).
    QList<QImage> frames;
};

// The caption printed over the frames.
inline QString waybillFramesCaption() { return QStringLiteral("Кадры камер при взвешивании"); }

// A weight the scale delivers in kilograms (as stored) written in tonnes
// with three decimals and the point, as the form's "Масса, т" asks; a text
// that is not a number is returned as it stands.
QString waybillTonnes(const QString &kilograms);

// Places the shared query BVQDocEv on the document and reads its first row.
// Returns false (data left empty) when no document has that key; engine
// errors are thrown as zv::store::DbError.
bool readWaybill(zv::store::TBVDMod1 &dm, int documentId, WaybillData &data);

// Reads the values of the row BVQDocEv stands on (empty data on an empty query).
WaybillData waybillFromQuery(zv::store::TBVDMod1 &dm);

// Paints the waybill on landscape A4 pages of the device (the page layout
// is set here: A4 landscape, 10 mm margins): the goods section with its
// signature lines on the first page (the camera frames under it, or on a
// page of their own), the transport section with its signature lines on the
// last page.
void drawWaybill(QPagedPaintDevice &device, const WaybillData &data);

// The file name proposed for the waybill's PDF: "ТТН_<number>_<date>.pdf"
// ("ТТН_<date>.pdf" without a number).
QString waybillFileName(const WaybillData &data);

// Writes the waybill as a PDF file. Returns false with a message when the
// file cannot be written.
bool writeWaybillPdf(const QString &fileName, const WaybillData &data, QString *error);

// Positions of the form, in millimetres from the top-left corner of the
// page's printable area (the title band starts there; the detail band at
// TitleBandHeight, the totals at TotalsTop when the goods line takes one
// line, lower when it grows).
constexpr double TitleBandHeight = 116.7;
constexpr double DetailBandHeight = 5.0;
constexpr double TotalsTop = TitleBandHeight + DetailBandHeight;
constexpr double PageMargin = 10.0;
// The goods section's signature lines, below the totals.
constexpr double GoodsSignaturesTop = 32.0; // mm under the totals' top
// The transport section's page: its rows from TransportRowsTop, one every
// TransportRowStep, the masses from MassesTop, the signature lines from
// TransportSignaturesTop, one every SignatureStep.
constexpr double TransportRowsTop = 14.0;
constexpr double TransportRowStep = 9.0;
constexpr double TransportValueLeft = 80.0; // the values, on their rules
constexpr double MassesTop = TransportRowsTop + 8 * TransportRowStep + 4.0;
constexpr double TransportSignaturesTop = MassesTop + 3 * TransportRowStep + 10.0;
constexpr double SignatureStep = 11.0;
constexpr double SignatureLeft = 90.0; // the signature's rule
constexpr double NameLeft = 160.0;     // the decoding's rule (the name)

} // namespace zv::documents
