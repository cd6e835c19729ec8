#include "documents/core/waybill.h"

#include "app/core/atomicfile.h"

#include <QFile>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <memory>

#include "store/core/datamodule.h"

namespace zv::documents {

using zv::store::Dataset;
using zv::store::TBVDMod1;

namespace {

const char *const FontFamily = "DejaVu Sans";

// One element of a band: a fixed text, a data text, a rectangle outline or
// a filled line. Positions in millimetres from the band's top-left corner.
enum class Kind { Text, Box, Line };
enum Align { Left, Centre };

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
    Painter(QPainter &p, double dotsPerMm) : m_p(p), m_mm(dotsPerMm) { }

    QRectF rect(double bandTop, const Element &e) const
    {
        return QRectF(e.left * m_mm, (bandTop + e.top) * m_mm, e.width * m_mm, e.height * m_mm);
    }

    void draw(double bandTop, const Element &e)
    {
        const QRectF r = rect(bandTop, e);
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
        QFont f(QString::fromLatin1(FontFamily));
        f.setPointSizeF(e.points);
        f.setBold(e.bold);
        f.setItalic(e.italic);
        m_p.setFont(f);
        int flags = Qt::AlignTop | (e.align == Centre ? Qt::AlignHCenter : Qt::AlignLeft);
        if (e.wrap) {
            flags |= Qt::TextWordWrap;
            m_p.drawText(r, flags, e.text);
        } else {
            // A data field grows to the width of its text.
            m_p.drawText(
                QRectF(r.left(), r.top(), std::max(r.width(), 1e6), r.height()), flags | Qt::TextDontClip, e.text);
        }
    }

private:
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

QList<Element> titleBand(const WaybillData &d)
{
    QList<Element> e = {
        text(5.3, 205.3, 52.4, 4.8, QStringLiteral("Типовая межотраслевая форма № 1-Т")),
        text(10.1, 205.3, 69.1, 3.7, QStringLiteral("Утверждена постановлением Госкомстата России")),
        text(13.8, 205.8, 22.0, 3.7, QStringLiteral("от 28.11.97 №78")),
        box(16.4, 240.2, 33.1, 5.3),
        text(17.2, 254.0, 5.3, 3.7, QStringLiteral("Код")),
        box(21.4, 240.2, 33.1, 5.3),
        text(23.8, 215.6, 23.3, 3.7, QStringLiteral("Форма по ОКУД")),
        text(24.3, 156.6, 20.1, 3.7, d.numberNak),
        box(26.5, 240.2, 33.1, 7.9),
        text(28.6, 245.0, 21.7, 3.7, d.numberNak),
        text(29.4, 235.5, 3.2, 3.7, QStringLiteral("№")),
        text(29.6, 163.0, 5.6, 3.7, QStringLiteral("серия"), 6),
        box(34.1, 240.2, 33.1, 7.9),
        text(36.5, 214.3, 25.1, 3.7, QStringLiteral("Дата составления")),
        text(36.5, 246.6, 15.6, 3.7, d.dateDoc),
        text(40.2, 33.6, 19.8, 5.3, d.consignor),
        text(41.3, 71.7, 19.8, 3.7, d.consignorAddress),
        box(41.8, 240.2, 33.1, 7.9),
        text(42.9, 4.8, 24.9, 3.7, QStringLiteral("Грузоотправитель")),
        text(43.9, 225.2, 12.4, 3.7, QStringLiteral("по ОКПО")),
        text(43.9, 246.6, 8.2, 3.7, d.consignorOkpo),
        line(46.8, 31.8, 190.2),
        text(47.6, 101.6, 56.6, 3.7, Caption, 6),
        text(49.2, 71.4, 19.3, 3.7, d.consigneeAddress),
        box(49.5, 240.2, 33.1, 7.9),
        text(49.7, 33.6, 19.3, 3.7, d.consignee),
        text(51.1, 4.8, 23.0, 3.7, QStringLiteral("Грузополучатель")),
        text(51.1, 225.7, 12.4, 3.7, QStringLiteral("по ОКПО")),
        text(51.3, 246.6, 9.8, 3.7, d.consigneeOkpo),
        line(54.0, 31.2, 191.3),
        text(54.8, 101.9, 56.6, 3.7, Caption, 6),
        text(56.6, 71.4, 11.1, 3.7, d.consigneeBank),
        box(56.9, 240.2, 33.1, 7.9),
        text(57.1, 33.6, 19.3, 3.7, d.consignee),
        text(57.1, 148.2, 9.5, 3.7, d.consigneeBik),
        text(57.7, 187.1, 4.8, 3.7, QStringLiteral("р/с")),
        text(57.7, 193.9, 9.0, 3.7, d.consigneeAccount),
        text(59.0, 4.8, 17.2, 3.7, QStringLiteral("Плательщик")),
        text(59.0, 245.5, 9.8, 3.7, d.consigneeOkpo),
        text(59.3, 226.2, 12.4, 3.7, QStringLiteral("по ОКПО")),
        line(61.9, 31.2, 192.9),
        text(63.0, 102.1, 64.3, 3.7, QStringLiteral("полное наименование предприятия, адрес и банкуовские реквизиты"),
            6),
    };
    Element heading
        = text(23.8, 47.1, 161.4, 5.6, QStringLiteral("ТОВАРНО_ТРАНСПОРТНАЯ НАКЛАДНАЯ _________________________"), 12);
    heading.bold = true;
    // The heading first: the number is printed on its underline.
    e.prepend(heading);

    // Header of the goods table: the outer box, the cells, their headings and
    // the numbering row under them.
    static const double edges[] = {4.0, 26.5, 48.9, 67.7, 83.6, 100.5, 152.7, 170.4, 185.5, 199.5, 213.5, 230.5};
    static const double cellWidths[] = {22.8, 19.1, 16.4, 17.2, 52.4, 18.0, 15.3, 14.3, 14.3, 17.2};
    struct Heading {
        const char *text;
        double left, width, height;
    };
    static const Heading headings[] = {
        {"Код продукции (наменкл. №)", 5.3, 20.6, 13.0},
        {"Номер перйскуранта и дополнение к нему", 28.3, 19.1, 18.0},
        {"Артикул или № по прейскуранту", 50.0, 16.4, 18.0},
        {"Кол-во", 68.8, 14.6, 3.7},
        {"Цена (руб.  коп.)", 85.7, 13.8, 13.0},
        {"Наименование продукции, товара (груза), ТУ, марка, размер, сорт", 102.9, 48.2, 20.9},
        {"Единица измерения", 154.0, 15.1, 18.3},
        {"Вид упаковки", 171.7, 13.0, 15.6},
        {"Кол-во мест", 186.8, 12.4, 10.3},
        {"Масса,    т ", 201.1, 11.9, 13.5},
        {"Сумма руб. коп.", 215.1, 14.6, 10.3},
        {"Порядковый номер записи по складской карточке (грузоотправителю, грузополучателю)", 232.3, 38.4, 19.3},
    };
    const double right = 4.0 + 268.6;
    e << box(82.7, 4.0, 268.6, 26.1);
    for (int i = 1; i <= 10; ++i)
        e << box(82.8, edges[i], cellWidths[i - 1], 26.2);
    e << box(108.7, 4.0, 268.6, 7.7);
    for (int i = 1; i < 12; ++i) {
        const double top = edges[i] == 100.5 ? 109.0 : 108.7;
        e << line(top, edges[i], 0.2, i == 1 ? 7.1 : 7.7 - (top - 108.7));
    }
    for (int i = 0; i < 12; ++i) {
        const Heading &h = headings[i];
        e << centred(83.6, h.left, h.width, h.height, QString::fromUtf8(h.text));
        const double colRight = i + 1 < 12 ? edges[i + 1] : right;
        e << centred(110.8, edges[i], colRight - edges[i], 3.7, QString::number(i + 1));
    }
    return e;
}

QList<Element> detailBand(const WaybillData &d)
{
    return {
        centred(0.3, 4.0, 22.8, 6.3, d.productCode),
        centred(0.0, 67.7, 16.4, 5.6, d.quantity),
        centred(0.0, 84.7, 15.1, 5.6, d.price),
        centred(0.3, 100.9, 51.6, 5.6, d.product),
        centred(0.0, 153.7, 16.7, 5.6, d.unit),
        centred(0.0, 171.7, 13.0, 5.6, d.packing),
        centred(0.0, 186.2, 12.9, 3.6, d.places),
        centred(0.0, 200.1, 13.2, 3.6, d.netWeight),
        centred(0.0, 214.3, 15.9, 3.6, d.sum),
        centred(0.0, 231.2, 40.7, 3.6, d.stockCard),
    };
}

// The totals, printed as a summary band after the detail band: the
// continuation lines, the counts, the net and gross weight in a box, each
// followed by a bold "Т", and the sum to pay.
QList<Element> totalsBand(const WaybillData &d)
{
    QList<Element> e = {
        text(3.0, 4.8, 160.0, 3.7,
            QStringLiteral("Товарная накладная имеет продолжение на ___________________  листах, на бланках № "
                           "_________________")),
        text(8.0, 4.8, 160.0, 3.7,
            QStringLiteral("и содержит _______________________________________________ порядковых номеров записи")),
        text(13.0, 4.8, 200.0, 3.7,
            QStringLiteral("Всего наименований ________________________________________Масса груза (нетто) "
                           "______________________________________________")),
        text(18.0, 4.8, 200.0, 3.7,
            QStringLiteral("Всего мест ________________________________________________ Масса грузза "
                           "(брутто)____________________________ ")),
        text(24.0, 4.8, 25.0, 3.7, QStringLiteral("Всего к оплате")),
        box(12.0, 225.0, 47.6, 10.5),
        text(13.0, 227.0, 30.0, 3.7, d.netWeight),
        text(18.0, 227.0, 30.0, 3.7, d.grossWeight),
    };
    Element t = text(13.0, 262.0, 5.0, 3.7, QStringLiteral("Т"));
    t.bold = true;
    e << t;
    t.top = 18.0;
    e << t;
    Element sum = text(23.8, 33.6, 40.0, 4.0, d.sum, 9);
    sum.bold = true;
    sum.italic = true;
    e << sum;
    return e;
}

QString text(Dataset &q, const QString &name)
{
    const int i = q.fieldIndex(name);
    return i < 0 ? QString() : q.field(i).asString();
}

} // namespace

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
    return !q.isEmpty();
}

void drawWaybill(QPagedPaintDevice &device, const WaybillData &data)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
        QMarginsF(PageMargin, PageMargin, PageMargin, PageMargin), QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&device))
        return;
    const double mm = device.logicalDpiY() / 25.4;
    QPen pen(Qt::black);
    pen.setWidthF(0.2 * mm);
    p.setPen(pen);
    Painter painter(p, mm);
    for (const Element &e : titleBand(data))
        painter.draw(0.0, e);
    for (const Element &e : detailBand(data))
        painter.draw(TitleBandHeight, e);
    for (const Element &e : totalsBand(data))
        painter.draw(TotalsTop, e);
    p.end();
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
