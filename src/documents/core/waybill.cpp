#include "documents/core/waybill.h"

#include "base/atomicfile.h"

#include <QFile>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

#include "base/camerasettings.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/dberror.h"
#include "store/core/framesrepository.h"

namespace zv::documents {

using zv::store::Dataset;
using zv::store::TBVDMod1;

namespace {

const char *const FontFamily = "DejaVu Sans";

// One element of a band: a fixed text, a data text, a rectangle outline or
// a filled line. Positions in millimetres from the band's top-left corner.
// A text is drawn inside its rectangle: when it does not fit at its size the
// type shrinks (down to MinPoints) and the words wrap; a word longer than the
// width at the smallest size is broken. Nothing is ever cut.
enum class Kind { Text, Box, Line };
enum Align { Left, Centre };

constexpr double MinPoints = 4.5;

struct Element {
    double top, left, width, height;
    Kind kind;
    QString text;
    double points = 8;
    bool bold = false;
    Align align = Left;
    bool wrap = false;
    bool italic = false;
};

class Painter {
public:
    Painter(QPainter &p, double dotsPerMm) : m_p(p), m_mm(dotsPerMm) {}

    QRectF rect(double bandTop, const Element &e) const
    {
        return QRectF(e.left * m_mm, (bandTop + e.top) * m_mm, e.width * m_mm, e.height * m_mm);
    }

    // The size and flags at which the text fits the width (and the height,
    // unless growing): the element's own size when it fits, else smaller.
    struct Fit {
        double points;
        int flags;
        double height; // mm the text takes
    };

    Fit fit(const Element &e, bool grow)
    {
        const int base = Qt::AlignTop | (e.align == Centre ? Qt::AlignHCenter : Qt::AlignLeft);
        const double w = e.width * m_mm, h = e.height * m_mm;
        Fit last{MinPoints, base | Qt::TextWrapAnywhere, 0};
        for (const int wrapFlag : {int(Qt::TextWordWrap), int(Qt::TextWrapAnywhere)}) {
            for (double pt = e.points; pt >= MinPoints - 1e-9; pt -= 0.5) {
                setFont(e, pt);
                const QRectF b = m_p.boundingRect(QRectF(0, 0, w, 1e9), base | wrapFlag, e.text);
                last = {pt, base | wrapFlag, b.height() / m_mm};
                // A growing field keeps its size while a line holds each word.
                if (b.width() <= w + 0.01 * m_mm && (grow ? true : b.height() <= h + 0.01 * m_mm))
                    return last;
            }
        }
        return last;
    }

    // Height in mm a growing text takes in its width.
    double neededHeight(const Element &e) { return e.text.isEmpty() ? 0.0 : fit(e, true).height; }

    void draw(double bandTop, const Element &e, bool grow = false)
    {
        QRectF r = rect(bandTop, e);
        switch (e.kind) {
        case Kind::Box:
            m_p.setBrush(Qt::NoBrush);
            m_p.drawRect(r);
            return;
        case Kind::Line:
            m_p.fillRect(r, Qt::black);
            return;
        case Kind::Text:
            break;
        }
        if (e.text.isEmpty())
            return;
        const Fit f = fit(e, grow);
        setFont(e, f.points);
        if (grow)
            r.setHeight(std::max(r.height(), f.height * m_mm + 1));
        m_p.drawText(r, f.flags, e.text);
    }

    // Whether the text fits on one line of the element's width at its size.
    bool fitsOneLine(const Element &e)
    {
        setFont(e, e.points);
        return m_p.boundingRect(QRectF(0, 0, 1e9, 1e9), Qt::AlignLeft | Qt::AlignTop, e.text).width() <= e.width * m_mm;
    }

private:
    void setFont(const Element &e, double points)
    {
        QFont f(QString::fromLatin1(FontFamily));
        f.setPointSizeF(points);
        f.setBold(e.bold);
        f.setItalic(e.italic);
        m_p.setFont(f);
    }

    QPainter &m_p;
    double m_mm;
};

Element text(double top, double left, double width, double height, const QString &t, double points = 8)
{
    return {top, left, width, height, Kind::Text, t, points};
}

Element box(double top, double left, double width, double height)
{
    return {top, left, width, height, Kind::Box, QString()};
}

Element line(double top, double left, double width, double height = 0.3)
{
    return {top, left, width, height, Kind::Line, QString()};
}

Element centred(double top, double left, double width, double height, const QString &t)
{
    Element e = text(top, left, width, height, t);
    e.align = Centre;
    e.wrap = true;
    return e;
}

const QString Caption = QStringLiteral("полное наименование предприятия, адрес, номер телефона");

// One row of a party (consignor, consignee, payer): its data fields at
// their own places while each fits its place on one line; otherwise the
// texts run together, separated by commas, through the whole row, in
// smaller type when they must.
struct PartyRow {
    QList<Element> fields;           // each with its place: left and width up to the next one
    double left, right, top, bottom; // the row, when its texts run together
};

QList<Element> layOut(Painter &painter, const PartyRow &row)
{
    bool ownPlaces = true;
    QStringList texts;
    for (const Element &f : row.fields) {
        if (!f.text.isEmpty())
            texts << f.text.simplified();
        ownPlaces = ownPlaces && (f.text.isEmpty() || painter.fitsOneLine(f));
    }
    if (ownPlaces)
        return row.fields;
    return {text(row.top, row.left, row.right - row.left, row.bottom - row.top, texts.join(QStringLiteral(", ")))};
}

QList<Element> titleBand(Painter &painter, const WaybillData &d)
{
    QList<Element> e = {
        text(5.3, 205.3, 52.4, 4.8, QStringLiteral("Типовая межотраслевая форма № 1-Т")),
        text(10.1, 205.3, 69.1, 3.7, QStringLiteral("Утверждена постановлением Госкомстата России")),
        text(13.8, 205.8, 22.0, 3.7, QStringLiteral("от 28.11.97 №78")),
        box(16.4, 240.2, 33.1, 5.3),
        text(17.2, 254.0, 5.3, 3.7, QStringLiteral("Код")),
        box(21.4, 240.2, 33.1, 5.3),
        text(23.8, 215.6, 23.3, 3.7, QStringLiteral("Форма по ОКУД")),
        // The series on the heading's underline, over "серия" (empty: the
        // document has none; the number is in the "№" box).
        text(24.3, 156.6, 58.0, 4.9, d.series),
        box(26.5, 240.2, 33.1, 7.9),
        // The number in the "№" box, within the box.
        text(28.6, 245.0, 27.6, 5.5, d.numberNak),
        text(29.4, 235.5, 3.2, 3.7, QStringLiteral("№")),
        text(29.6, 163.0, 5.6, 3.7, QStringLiteral("серия"), 6),
        box(34.1, 240.2, 33.1, 7.9),
        text(36.5, 214.3, 25.1, 3.7, QStringLiteral("Дата составления")),
        text(36.5, 246.6, 26.2, 5.2, d.dateDoc),
        box(41.8, 240.2, 33.1, 7.9),
        text(42.9, 4.8, 24.9, 3.7, QStringLiteral("Грузоотправитель")),
        text(43.9, 225.2, 12.4, 3.7, QStringLiteral("по ОКПО")),
        text(43.9, 246.6, 26.2, 5.2, d.consignorOkpo),
        line(46.8, 31.8, 190.2),
        text(47.6, 101.6, 56.6, 3.7, Caption, 6),
        box(49.5, 240.2, 33.1, 7.9),
        text(51.1, 4.8, 23.0, 3.7, QStringLiteral("Грузополучатель")),
        text(51.1, 225.7, 12.4, 3.7, QStringLiteral("по ОКПО")),
        text(51.3, 246.6, 26.2, 5.2, d.consigneeOkpo),
        line(54.0, 31.2, 191.3),
        text(54.8, 101.9, 56.6, 3.7, Caption, 6),
        box(56.9, 240.2, 33.1, 7.9),
        text(57.7, 187.1, 4.8, 3.7, QStringLiteral("р/с")),
        // The settlement account up to "по ОКПО".
        text(57.7, 193.9, 31.3, 4.0, d.consigneeAccount),
        text(59.0, 4.8, 17.2, 3.7, QStringLiteral("Плательщик")),
        text(59.0, 245.5, 27.3, 5.2, d.consigneeOkpo),
        text(59.3, 226.2, 12.4, 3.7, QStringLiteral("по ОКПО")),
        line(61.9, 31.2, 192.9),
        text(63.0, 102.1, 64.3, 3.7, QStringLiteral("полное наименование предприятия, адрес и банкуовские реквизиты"),
             6),
    };
    // The parties: each row between its label and the rule under it, below
    // the caption of the rule above.
    e << layOut(painter, {{text(40.2, 33.6, 37.1, 6.3, d.consignor), text(41.3, 71.7, 150.3, 5.2, d.consignorAddress)},
                          33.6,
                          222.0,
                          40.2,
                          46.6});
    e << layOut(painter, {{text(49.7, 33.6, 36.8, 4.1, d.consignee), text(50.0, 71.4, 150.6, 3.8, d.consigneeAddress)},
                          33.6,
                          222.4,
                          50.0,
                          53.8});
    e << layOut(painter, {{text(57.4, 33.6, 36.8, 4.3, d.consignee), text(57.4, 71.4, 75.8, 4.3, d.consigneeBank),
                           text(57.4, 148.2, 37.9, 4.3, d.consigneeBik)},
                          33.6,
                          186.1,
                          57.4,
                          61.7});
    Element heading =
        text(23.8, 47.1, 161.4, 5.6, QStringLiteral("ТОВАРНО_ТРАНСПОРТНАЯ НАКЛАДНАЯ _________________________"), 12);
    heading.bold = true;
    // The heading first: the number is printed on its underline.
    e.prepend(heading);

    // Header of the goods table: the outer box divided into twelve cells by
    // single vertical rules, the headings fitted into their cells, and the
    // numbering row under them.
    static const double edges[] = {4.0, 26.5, 48.9, 67.7, 83.6, 100.5, 152.7, 170.4, 185.5, 199.5, 213.5, 230.5};
    static const char *const headings[] = {
        "Код продукции (наменкл. №)",
        "Номер перйскуранта и дополнение к нему",
        "Артикул или № по прейскуранту",
        "Кол-во",
        "Цена (руб.  коп.)",
        "Наименование продукции, товара (груза), ТУ, марка, размер, сорт",
        "Единица измерения",
        "Вид упаковки",
        "Кол-во мест",
        "Масса,    т ",
        "Сумма руб. коп.",
        "Порядковый номер записи по складской карточке (грузоотправителю, грузополучателю)",
    };
    const double right = 4.0 + 268.6;
    e << box(82.7, 4.0, 268.6, 26.1);
    e << box(108.7, 4.0, 268.6, 7.7);
    for (int i = 1; i < 12; ++i)
        e << line(82.7, edges[i] - 0.1, 0.2, 26.1 + 7.7);
    for (int i = 0; i < 12; ++i) {
        const double colRight = i + 1 < 12 ? edges[i + 1] : right;
        const double pad = 0.6;
        e << centred(83.6, edges[i] + pad, colRight - edges[i] - 2 * pad, 108.7 - 83.6 - pad,
                     QString::fromUtf8(headings[i]));
        e << centred(110.8, edges[i], colRight - edges[i], 3.7, QString::number(i + 1));
    }
    return e;
}

// The goods line: each value within its column, wrapping and in smaller
// type when a word is wider than the column; the line grows to its tallest
// value.
QList<Element> detailBand(const WaybillData &d)
{
    return {
        centred(0.3, 4.3, 22.0, 6.3, d.productCode), centred(0.0, 67.9, 15.5, 5.6, d.quantity),
        centred(0.0, 84.4, 15.7, 5.6, d.price),      centred(0.3, 100.9, 51.4, 5.6, d.product),
        centred(0.0, 153.7, 16.3, 5.6, d.unit),      centred(0.0, 170.8, 14.3, 5.6, d.packing),
        centred(0.0, 185.9, 13.2, 3.6, d.places),    centred(0.0, 199.9, 13.2, 3.6, waybillTonnes(d.netWeight)),
        centred(0.0, 213.9, 16.2, 3.6, d.sum),       centred(0.0, 230.9, 41.3, 3.6, d.stockCard),
    };
}

// The totals, printed as a summary band after the detail band: the
// continuation lines, the counts, the net and gross weight in tonnes in a
// box, each followed by a bold "Т", and the sum to pay.
QList<Element> totalsBand(const WaybillData &d)
{
    QList<Element> e = {
        text(3.0, 4.8, 160.0, 3.7,
             QStringLiteral("Товарная накладная имеет продолжение на ___________________  листах, на бланках № "
                            "_________________")),
        text(8.0, 4.8, 160.0, 3.7,
             QStringLiteral("и содержит _______________________________________________ порядковых номеров записи")),
        text(13.0, 4.8, 215.0, 3.7,
             QStringLiteral("Всего наименований ________________________________________Масса груза (нетто) "
                            "______________________________________________")),
        text(18.0, 4.8, 215.0, 3.7,
             QStringLiteral("Всего мест ________________________________________________ Масса грузза "
                            "(брутто)____________________________ ")),
        text(24.0, 4.8, 25.0, 3.7, QStringLiteral("Всего к оплате")),
        box(12.0, 225.0, 47.6, 10.5),
        text(13.0, 227.0, 34.0, 3.7, waybillTonnes(d.netWeight)),
        text(18.0, 227.0, 34.0, 3.7, waybillTonnes(d.grossWeight)),
    };
    Element t = text(13.0, 262.0, 5.0, 3.7, QStringLiteral("Т"));
    t.bold = true;
    e << t;
    t.top = 18.0;
    e << t;
    Element sum = text(23.8, 33.6, 80.0, 4.0, d.sum, 9);
    sum.bold = true;
    sum.italic = true;
    e << sum;
    // The signature lines of the goods section: the release on the left,
    // the handing over on the right.
    const QString slot = QStringLiteral(" ________________ / ____________________ /");
    e << text(GoodsSignaturesTop, 4.8, 130.0, 3.7, QStringLiteral("Отпуск разрешил") + slot);
    e << text(GoodsSignaturesTop + 6.0, 4.8, 130.0, 3.7, QStringLiteral("Отпуск груза произвел") + slot);
    e << text(GoodsSignaturesTop, 140.0, 132.0, 3.7, QStringLiteral("Груз к перевозке принял (водитель)") + slot);
    e << text(GoodsSignaturesTop + 6.0, 140.0, 132.0, 3.7, QStringLiteral("Груз получил грузополучатель") + slot);
    return e;
}

// The masses in kilograms: the document's when it keeps them, else those of
// its weighing; the tare is the gross less the net when both are numbers.
struct Masses {
    QString gross, net, tare;
};

Masses massesOf(const WaybillData &d)
{
    Masses m{d.grossWeight.trimmed(), d.netWeight.trimmed(), QString()};
    if (m.gross.isEmpty() && m.net.isEmpty()) {
        m.gross = d.weighedGross.trimmed();
        m.net = d.weighedNet.trimmed();
    }
    bool okG = false, okN = false;
    const double g = m.gross.toDouble(&okG), n = m.net.toDouble(&okN);
    if (okG && okN)
        m.tare = QString::number(g - n, 'f', 3);
    return m;
}

// The transport section on its own page: the vehicle, its trailer, owner
// and driver, the route as the document holds it (the consignor's address
// is the point of loading, the consignee's that of unloading), the masses,
// and the signature lines.
QList<Element> transportPage(const WaybillData &d)
{
    const Masses masses = massesOf(d);
    QList<Element> e;
    Element heading = text(1.0, 4.8, 268.0, 6.0, QStringLiteral("ТРАНСПОРТНЫЙ РАЗДЕЛ"), 12);
    heading.bold = true;
    heading.align = Centre;
    e << heading;
    e << centred(7.5, 4.8, 268.0, 4.0,
                 QStringLiteral("к товарно-транспортной накладной № %1 от %2").arg(d.numberNak, d.dateDoc));
    const struct {
        QString label, value;
    } rows[] = {
        {QStringLiteral("Автомобиль (марка, модель)"), d.vehicleModel},
        {QStringLiteral("Государственный номерной знак"), d.stateNumber},
        {QStringLiteral("Прицеп"), d.trailer},
        {QStringLiteral("Государственный номерной знак прицепа"), d.trailerNumber},
        {QStringLiteral("Владелец автотранспорта"), d.carrier},
        {QStringLiteral("Водитель"), d.driver},
        {QStringLiteral("Пункт погрузки"), d.consignorAddress},
        {QStringLiteral("Пункт разгрузки"), d.consigneeAddress},
        {QStringLiteral("Масса брутто, т"), waybillTonnes(masses.gross)},
        {QStringLiteral("Масса тары, т"), waybillTonnes(masses.tare)},
        {QStringLiteral("Масса нетто, т"), waybillTonnes(masses.net)},
    };
    double top = TransportRowsTop;
    int i = 0;
    for (const auto &r : rows) {
        if (i++ == 8)
            top = MassesTop;
        e << text(top, 4.8, 70.0, 4.0, r.label);
        // A long value shrinks and wraps within the row.
        e << text(top, TransportValueLeft, 272.0 - TransportValueLeft, TransportRowStep - 1.0, r.value);
        e << line(top + 4.6, TransportValueLeft, 272.0 - TransportValueLeft, 0.2);
        top += TransportRowStep;
    }
    // Signature lines: the signature and its decoding, with the name where
    // the program knows who it is.
    const struct {
        QString label, name;
    } signatures[] = {
        {QStringLiteral("Сдал грузоотправитель"), QString()},
        {QStringLiteral("Груз к перевозке принял (водитель)"), d.driver},
        {QStringLiteral("Груз получил грузополучатель"), QString()},
        {QStringLiteral("Взвешивание произвел (весовщик)"), d.weigher},
    };
    top = TransportSignaturesTop;
    for (const auto &s : signatures) {
        e << text(top, 4.8, 80.0, 4.0, s.label);
        e << line(top + 4.6, SignatureLeft, 60.0, 0.2);
        e << text(top + 5.2, SignatureLeft, 60.0, 3.0, QStringLiteral("подпись"), 6);
        e << text(top, NameLeft, 272.0 - NameLeft, 5.0, s.name);
        e << line(top + 4.6, NameLeft, 272.0 - NameLeft, 0.2);
        e << text(top + 5.2, NameLeft, 80.0, 3.0, QStringLiteral("расшифровка подписи"), 6);
        top += SignatureStep;
    }
    return e;
}

QString text(Dataset &q, const QString &name)
{
    const int i = q.fieldIndex(name);
    return i < 0 ? QString() : q.field(i).asString();
}

// The transport section's values from the latest weighing of the document
// (a loaded and an empty weighing carry the same vehicle and driver); left
// empty when no weighing names the document.
void readTransport(int documentId, WaybillData &d)
{
    QSqlQuery q(zv::store::Database::connection());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
            "SELECT T.STATENUMB, T.NAMETRANSP, M.NAMEMODEL, TR.NAMETR, T.STATENUM_T, O.NAME_OWNER, "
            "D.LASTN_DRIV, D.FIRSN_DRIV, D.PATR_DRIV, U.LONGN_USER, EJ.WCARGO, EJ.RESFIELD_1 FROM EVENJRN EJ "
            "LEFT JOIN TRANSPORT T ON T.ID_TRANSP = EJ.ID_TRANSP LEFT JOIN MODEL M ON M.ID_MODEL = T.ID_MODEL "
            "LEFT JOIN TRAILER TR ON TR.ID_TRAILER = T.ID_TRAILER LEFT JOIN OWNER O ON O.ID_OWNER = T.ID_OWNER "
            "LEFT JOIN DRIVER D ON D.ID_DRIVER = EJ.ID_DRIVER LEFT JOIN USERS U ON U.ID_USER = EJ.ID_OPERAT "
            "WHERE EJ.ID_DOCUMEN = ? ORDER BY EJ.ID_RECORD DESC")))
        throw zv::store::DbError(q.lastError().text());
    q.addBindValue(documentId);
    if (!q.exec())
        throw zv::store::DbError(q.lastError().text());
    if (!q.next())
        return;
    const auto v = [&](int i) { return q.value(i).toString().trimmed(); };
    d.stateNumber = v(0);
    d.vehicleModel = v(2).isEmpty() ? v(1) : v(2);
    d.trailer = v(3);
    d.trailerNumber = v(4);
    d.carrier = v(5);
    d.driver = QStringList{v(6), v(7), v(8)}.join(QLatin1Char(' ')).simplified();
    d.weigher = v(9);
    if (!v(11).isEmpty()) {
        d.weighedGross = v(10);
        d.weighedNet = v(11);
    }
}

} // namespace

QString waybillTonnes(const QString &kilograms)
{
    const QString t = kilograms.trimmed();
    bool ok = false;
    const double kg = t.toDouble(&ok);
    if (t.isEmpty() || !ok)
        return t;
    // Whole kilograms, then the point three places from the right: no binary
    // rounding of the division shows in the figure.
    const qint64 whole = qRound64(kg);
    const qint64 magnitude = whole < 0 ? -whole : whole;
    return QStringLiteral("%1%2.%3")
        .arg(whole < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 1000)
        .arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
}

WaybillData waybillFromQuery(TBVDMod1 &dm)
{
    Dataset &q = dm.BVQDocEv;
    WaybillData d;
    if (!q.active() || q.isEmpty())
        return d;
    d.numberNak = text(q, QStringLiteral("NUMBER_NAK"));
    d.dateDoc = text(q, QStringLiteral("DATE_DOC"));
    d.consignor = text(q, QStringLiteral("NAME_GR_OT"));
    d.consignorAddress = text(q, QStringLiteral("ADDR_GR_OT"));
    d.consignorOkpo = text(q, QStringLiteral("OKPO"));
    d.consignee = text(q, QStringLiteral("NAME_GR_PL"));
    d.consigneeAddress = text(q, QStringLiteral("ADDR_GR_PL"));
    // The consignee's party block follows the consignor's: the store names
    // its repeated columns with the suffix _1.
    d.consigneeOkpo = text(q, QStringLiteral("OKPO_1"));
    d.consigneeBank = text(q, QStringLiteral("BANK_1"));
    d.consigneeBik = text(q, QStringLiteral("BIK_1"));
    d.consigneeAccount = text(q, QStringLiteral("R_S_1"));
    d.productCode = text(q, QStringLiteral("COD_PRODUC"));
    d.quantity = text(q, QStringLiteral("KOLVO"));
    d.price = text(q, QStringLiteral("PRICE"));
    d.product = text(q, QStringLiteral("NAME_PRODU"));
    d.unit = text(q, QStringLiteral("EDIZM"));
    d.packing = text(q, QStringLiteral("UPAKOV"));
    d.places = text(q, QStringLiteral("KOLVO_MEST"));
    d.netWeight = text(q, QStringLiteral("WCARGO"));
    d.grossWeight = text(q, QStringLiteral("DOC_FIELD1"));
    d.sum = text(q, QStringLiteral("SUMMA"));
    d.stockCard = text(q, QStringLiteral("NUM_SKLAD"));
    return d;
}

bool readWaybill(TBVDMod1 &dm, int documentId, WaybillData &data)
{
    Dataset &q = dm.BVQDocEv;
    q.close();
    q.setParam(QStringLiteral("IN_ID_DOCUMENT"), documentId);
    q.open();
    data = waybillFromQuery(dm);
    if (!q.isEmpty())
        readTransport(documentId, data);
    if (!q.isEmpty() && zv::programCameraSettings().printOnWaybill) {
        try {
            data.frames =
                zv::store::FramesRepository::picturesOfDocument(zv::store::Database::connection(), documentId);
        } catch (const zv::store::DbError &) {
            // A database without frames: the form alone.
        }
    }
    return !q.isEmpty();
}

void drawWaybill(QPagedPaintDevice &device, const WaybillData &data)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(PageMargin, PageMargin, PageMargin, PageMargin),
                                     QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&device))
        return;
    const double mm = device.logicalDpiY() / 25.4;
    QPen pen(Qt::black);
    pen.setWidthF(0.2 * mm);
    p.setPen(pen);
    Painter painter(p, mm);
    for (const Element &e : titleBand(painter, data))
        painter.draw(0.0, e);
    // The goods line grows to its tallest value; the totals follow it.
    const QList<Element> detail = detailBand(data);
    double detailHeight = DetailBandHeight;
    for (const Element &e : detail) {
        painter.draw(TitleBandHeight, e, true);
        detailHeight = std::max(detailHeight, e.top + painter.neededHeight(e) + 0.8);
    }
    for (const Element &e : totalsBand(data))
        painter.draw(TitleBandHeight + detailHeight, e);
    if (!data.frames.isEmpty()) {
        // The frames under the signature lines when they leave room enough,
        // else on a page of their own; side by side, their proportions kept.
        const double pageHeight = device.pageLayout().paintRect(QPageLayout::Millimeter).height();
        double top = TitleBandHeight + detailHeight + GoodsSignaturesTop + 13.0;
        if (pageHeight - top < 30.0) {
            device.newPage();
            top = 0;
        }
        const Element caption = text(0.0, 4.8, 120.0, 4.0, waybillFramesCaption());
        painter.draw(top, caption);
        top += 5.0;
        const double boxHeight = std::min(pageHeight - top, 120.0);
        const double boxWidth = std::min(130.0, 268.0 / data.frames.size() - 4.0);
        double left = 4.8;
        for (const QImage &frame : data.frames) {
            QSizeF size(frame.width(), frame.height());
            size.scale(boxWidth, boxHeight, Qt::KeepAspectRatio);
            p.drawImage(QRectF(left * mm, top * mm, size.width() * mm, size.height() * mm), frame);
            left += boxWidth + 4.0;
        }
    }
    device.newPage();
    for (const Element &e : transportPage(data))
        painter.draw(0.0, e);
    p.end();
}

QString waybillFileName(const WaybillData &data)
{
    QStringList parts{QStringLiteral("ТТН")};
    for (const QString &p : {data.numberNak.simplified(), data.dateDoc.simplified()})
        if (!p.isEmpty())
            parts << p;
    return parts.join(QLatin1Char('_')) + QStringLiteral(".pdf");
}

bool writeWaybillPdf(const QString &fileName, const WaybillData &data, QString *error)
{
    // Whole or not at all under the name (see AtomicFile).
    AtomicFile file(fileName);
    const auto failed = [&] {
        if (error)
            *error = QStringLiteral("Файл \"%1\" не может быть записан: %2").arg(fileName, file.errorString());
        return false;
    };
    if (!file.open())
        return failed();
    {
        QPdfWriter pdf(file.device());
        pdf.setResolution(1200);
        pdf.setTitle(QStringLiteral("Товарно-транспортная накладная %1").arg(data.numberNak));
        pdf.setCreator(QStringLiteral("ZV"));
        drawWaybill(pdf, data);
    }
    if (!file.commit())
        return failed();
    return true;
}

} // namespace zv::documents
