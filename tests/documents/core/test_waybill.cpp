// The waybill of a cargo document as PDF through zvtool, read back with
// pdftotext: every printed word where the form puts it, on one landscape A4
// page, with Cyrillic text a reader can extract.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

#include "base/paths.h"
#include "documents/core/waybill.h"
#include "store/core/framesrepository.h"
#include "support/fixtures.h"
#include "support/globalstate.h"
#include "support/pdfwords.h"
#include "support/pictures.h"
#include "support/testdatabase.h"

namespace {

constexpr double Tolerance = 0.5; // mm

struct ToolRun {
    int code;
    QString out, err;
};

ToolRun zvtool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(ZVTOOL_PATH), QStringList{QStringLiteral("waybill")} + args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Where a word must be: its left edge (or, for centred fields, the centre of
// its cell) and its top, in mm of the band, and the band's top on the page.
struct Expected {
    const char *word;
    double bandTop;
    double top, left;
    double width = 0; // > 0: centred in a cell of this width starting at left
};

class WaybillPdf : public zvtest::CleanStateTest {
protected:
    void SetUp() override
    {
        using zvtest::TempDatabase;
        TempDatabase::exec(
            QStringLiteral("INSERT INTO GR_OTPR (ID_GR_OTPR, NAME_GR_OT, ADDR_GR_OT, BANK, R_S, BIK, OKPO) VALUES "
                           "(1, 'АО Карьер', 'Каменка', 'Сбербанк', '40702810866000004321', '047003608', '23456789')"));
        TempDatabase::exec(
            QStringLiteral("INSERT INTO GR_POL (ID_GR_POL, NAME_GR_PL, ADDR_GR_PL, BANK, R_S, BIK, OKPO) VALUES "
                           "(1, 'СтройБетон', 'Тула', 'ВТБ', '40702810500000011111', '044525187', '34567890')"));
        TempDatabase::exec(QStringLiteral(
            "INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC, NUMBER_NAK, ID_GR_OTPR, ID_GR_POL, NAME_PRODU, "
            "COD_PRODUC, EDIZM, UPAKOV, KOLVO, KOLVO_MEST, WCARGO, DOC_FIELD1, PRICE, SUMMA, NUM_SKLAD) VALUES "
            "(7, '2026-03-02', '08:30:00', '000123', 1, 1, 'Песок', '0042', 'кг', 'навал', 3, 2, '12320', '19620', "
            "450.5, 5550.16, 17)"));
        TempDatabase::exec(QStringLiteral(
            "INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC) VALUES (8, '2026-03-03', '09:00:00')"));
        // The weighing of document 7: its vehicle with model, trailer and
        // owner, its driver and operator; an older weighing with another
        // vehicle that the latest one supersedes.
        TempDatabase::exec(QStringLiteral("INSERT INTO MODEL (ID_MODEL, NAMEMODEL) VALUES (1, 'КАМАЗ-65115')"));
        TempDatabase::exec(QStringLiteral("INSERT INTO TRAILER (ID_TRAILER, NAMETR) VALUES (1, 'НЕФАЗ-8560')"));
        TempDatabase::exec(QStringLiteral("INSERT INTO OWNER (ID_OWNER, NAME_OWNER) VALUES (1, 'Автобаза')"));
        TempDatabase::exec(QStringLiteral(
            "INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, STATENUM_T, ID_MODEL, ID_OWNER, ID_TRAILER) "
            "VALUES (1, 'Самосвал', 'А123ВС77', 'АВ1234', 1, 1, 1), (2, 'Другой', 'Х999ХХ99', '', 0, 0, 0)"));
        TempDatabase::exec(QStringLiteral(
            "INSERT INTO DRIVER (ID_DRIVER, LASTN_DRIV, FIRSN_DRIV, PATR_DRIV) VALUES (1, 'Петров', 'Пётр', 'Ильич')"));
        TempDatabase::exec(QStringLiteral(
            "INSERT INTO USERS (ID_USER, LONGN_USER, SHORTN_US, NAME_USER) VALUES (77, 'Весовщица', 'В.', 'w77')"));
        TempDatabase::exec(QStringLiteral(
            "INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO, ID_DOCUMEN, ID_TRANSP, ID_DRIVER, "
            "ID_OPERAT) VALUES (30, '2026-03-02', '08:00:00', '7300', 7, 2, 0, 0), "
            "(31, '2026-03-02', '08:30:00', '19620', 7, 1, 1, 77)"));
        zv::store::TBVDMod1::instance().closeAll();
    }

    QList<zvtest::PdfPage> waybill(int document)
    {
        const QString pdf = dir.filePath(QStringLiteral("w%1.pdf").arg(document));
        const ToolRun r = zvtool({"--document", QString::number(document), "--pdf", pdf, "--db", db.path()});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return zvtest::pdfPages(pdf);
    }

    // Every word of the page equal to `word` near the expected place.
    static bool printedAt(const zvtest::PdfPage &page, const Expected &e, QString *seen)
    {
        using zv::documents::PageMargin;
        const double top = PageMargin + e.bandTop + e.top;
        const double x = PageMargin + e.left + e.width / 2;
        for (const auto &w : page.words) {
            if (w.text != QString::fromUtf8(e.word))
                continue;
            const double wx = e.width > 0 ? w.centreX() : w.left;
            *seen += QStringLiteral(" (%1, %2)").arg(wx, 0, 'f', 2).arg(w.top, 0, 'f', 2);
            if (std::abs(wx - (e.width > 0 ? x : PageMargin + e.left)) <= Tolerance
                && std::abs(w.top - top) <= Tolerance)
                return true;
        }
        return false;
    }

    zvtest::TempDatabase db;
    QTemporaryDir dir;
};

TEST_F(WaybillPdf, EveryPartOfTheFormAtItsPlace)
{
    using namespace zv::documents;
    const QList<zvtest::PdfPage> pages = waybill(7);
    ASSERT_EQ(pages.size(), 2);
    const zvtest::PdfPage &page = pages.first();
    EXPECT_NEAR(page.width, 297.0, 0.5);
    EXPECT_NEAR(page.height, 210.0, 0.5);

    const Expected cases[] = {
        // the heading and the form's labels
        {"Типовая", 0, 5.3, 205.3},
        {"ТОВАРНО_ТРАНСПОРТНАЯ", 0, 23.8, 47.1},
        {"000123", 0, 28.6, 245.0}, // in the "№" box, and only there
        {"Дата", 0, 36.5, 214.3},
        {"02.03.2026", 0, 36.5, 246.6},
        // the parties
        {"Грузоотправитель", 0, 42.9, 4.8},
        {"АО", 0, 40.2, 33.6},
        {"Каменка", 0, 41.3, 71.7},
        {"23456789", 0, 43.9, 246.6},
        {"Грузополучатель", 0, 51.1, 4.8},
        {"СтройБетон", 0, 49.7, 33.6},
        {"Тула", 0, 50.0, 71.4},
        {"34567890", 0, 51.3, 246.6},
        {"Плательщик", 0, 59.0, 4.8},
        {"СтройБетон", 0, 57.4, 33.6},
        {"ВТБ", 0, 57.4, 71.4},
        {"044525187", 0, 57.4, 148.2},
        {"40702810500000011111", 0, 57.7, 193.9},
        {"34567890", 0, 59.0, 245.5},
        // the header of the goods table: centred headings and numbers
        {"Кол-во", 0, 83.6, 67.7, 15.9},
        {"12", 0, 110.8, 230.5, 42.1},
        // the goods line, centred in its cells
        {"0042", TitleBandHeight, 0.3, 4.0, 22.8},
        {"3", TitleBandHeight, 0.0, 67.7, 16.4},
        {"450.5", TitleBandHeight, 0.0, 84.7, 15.1},
        {"Песок", TitleBandHeight, 0.3, 100.9, 51.6},
        {"кг", TitleBandHeight, 0.0, 153.7, 16.7},
        {"навал", TitleBandHeight, 0.0, 171.7, 13.0},
        {"2", TitleBandHeight, 0.0, 186.2, 12.9},
        {"12.320", TitleBandHeight, 0.0, 199.5, 14.0}, // kilograms stored, tonnes printed
        {"5550.16", TitleBandHeight, 0.0, 214.3, 15.9},
        {"17", TitleBandHeight, 0.0, 231.2, 40.7},
        // the totals after the goods line
        {"Товарная", TotalsTop, 3.0, 4.8},
        {"Всего", TotalsTop, 24.0, 4.8},
        {"12.320", TotalsTop, 13.0, 227.0},
        {"19.620", TotalsTop, 18.0, 227.0},
        {"5550.16", TotalsTop, 23.8, 33.6},
        // the goods section's signature lines
        {"Отпуск", TotalsTop, GoodsSignaturesTop, 4.8},
        {"Груз", TotalsTop, GoodsSignaturesTop, 140.0},
        {"Груз", TotalsTop, GoodsSignaturesTop + 6.0, 140.0},
    };
    for (const Expected &e : cases) {
        QString seen;
        EXPECT_TRUE(printedAt(page, e, &seen)) << e.word << " expected at top " << e.bandTop + e.top << " left "
                                               << e.left << " of the area; seen at" << seen.toStdString();
    }
    // The number is not in the series' slot: the document has no series,
    // so nothing is printed on the heading's underline.
    QStringList firstPage;
    for (const auto &w : page.words) {
        firstPage << w.text;
        const bool seriesSlot = w.top > PageMargin + 22.0 && w.top < PageMargin + 28.0 && w.left > PageMargin + 150.0
                                && w.left < PageMargin + 214.0;
        EXPECT_FALSE(seriesSlot && w.text != QStringLiteral("серия")) << w.text.toStdString();
    }
    EXPECT_EQ(firstPage.count(QStringLiteral("000123")), 1);
    EXPECT_TRUE(firstPage.join(' ').contains(QStringLiteral("Груз получил грузополучатель")));

    // The transport section: every value on its row, from the latest
    // weighing of the document; the masses in tonnes; the signature lines
    // with the driver's and the weigher's names in their decodings.
    const zvtest::PdfPage &transport = pages[1];
    const double rowTop = TransportRowsTop, step = TransportRowStep;
    const Expected second[] = {
        {"Автомобиль", 0, rowTop, 4.8},
        {"КАМАЗ-65115", 0, rowTop, TransportValueLeft},
        {"А123ВС77", 0, rowTop + step, TransportValueLeft},
        {"НЕФАЗ-8560", 0, rowTop + 2 * step, TransportValueLeft},
        {"АВ1234", 0, rowTop + 3 * step, TransportValueLeft},
        {"Автобаза", 0, rowTop + 4 * step, TransportValueLeft},
        {"Петров", 0, rowTop + 5 * step, TransportValueLeft},
        {"Каменка", 0, rowTop + 6 * step, TransportValueLeft}, // loading: the consignor's address
        {"Тула", 0, rowTop + 7 * step, TransportValueLeft},    // unloading: the consignee's
        {"19.620", 0, MassesTop, TransportValueLeft},
        {"7.300", 0, MassesTop + step, TransportValueLeft},
        {"12.320", 0, MassesTop + 2 * step, TransportValueLeft},
        {"Сдал", 0, TransportSignaturesTop, 4.8},
        {"подпись", 0, TransportSignaturesTop + 5.2, SignatureLeft},
        {"Петров", 0, TransportSignaturesTop + SignatureStep, NameLeft},
        {"Груз", 0, TransportSignaturesTop + 2 * SignatureStep, 4.8},
        {"Весовщица", 0, TransportSignaturesTop + 3 * SignatureStep, NameLeft},
        {"расшифровка", 0, TransportSignaturesTop + 3 * SignatureStep + 5.2, NameLeft},
    };
    for (const Expected &e : second) {
        QString seen;
        EXPECT_TRUE(printedAt(transport, e, &seen)) << e.word << " expected at top " << e.top << " left " << e.left
                                                    << " of page 2; seen at" << seen.toStdString();
    }
    QStringList words;
    for (const auto &w : transport.words)
        words << w.text;
    const QString text = words.join(' ');
    for (const char *phrase : {"ТРАНСПОРТНЫЙ РАЗДЕЛ", "к товарно-транспортной накладной № 000123 от 02.03.2026",
                               "Петров Пётр Ильич", "Взвешивание произвел (весовщик)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase << " in " << text.toStdString();
    // The superseded weighing's vehicle is not printed.
    EXPECT_FALSE(words.contains(QStringLiteral("Х999ХХ99")));
}

// Kilograms as stored become tonnes with three decimals; a text that is not
// a number is printed as it stands.
TEST(WaybillTonnes, KilogramsToTonnes)
{
    const struct {
        const char *kg, *t;
    } cases[] = {{"12320", "12.320"},     {"12320.00", "12.320"}, {"7", "0.007"},
                 {" 19625.5 ", "19.626"}, {"-40", "-0.040"},      {"", ""},
                 {"abc", "abc"},          {"0", "0.000"}};
    for (const auto &c : cases)
        EXPECT_EQ(zv::documents::waybillTonnes(QString::fromUtf8(c.kg)), QString::fromUtf8(c.t)) << c.kg;
}

TEST_F(WaybillPdf, EmptyDocumentPrintsTheBareForm)
{
    const QList<zvtest::PdfPage> pages = waybill(8);
    ASSERT_EQ(pages.size(), 2);
    const zvtest::PdfPage &page = pages.first();
    QStringList words;
    for (const auto &w : page.words)
        words << w.text;
    EXPECT_TRUE(words.contains(QStringLiteral("ТОВАРНО_ТРАНСПОРТНАЯ")));
    EXPECT_TRUE(words.contains(QStringLiteral("Грузополучатель")));
    EXPECT_TRUE(words.contains(QStringLiteral("03.03.2026")));
    // No party, no number, no goods: nothing printed in the parties' and the
    // goods line's places.
    for (const auto &w : page.words) {
        const bool partyPlace = w.left > 40 && w.left < 100 && w.top > 49 && w.top < 72;
        const bool goodsPlace = w.top > 126 && w.top < 131;
        EXPECT_FALSE(partyPlace || goodsPlace) << w.text.toStdString();
    }
    EXPECT_EQ(words.count(QStringLiteral("000123")), 0);
    // Without a weighing the transport section keeps its labels and rules,
    // with no values.
    QStringList transport;
    for (const auto &w : pages[1].words)
        transport << w.text;
    EXPECT_TRUE(transport.contains(QStringLiteral("Водитель")));
    EXPECT_FALSE(transport.contains(QStringLiteral("Петров")));
    EXPECT_FALSE(transport.contains(QStringLiteral("КАМАЗ-65115")));
}

// A document that keeps no weights (one made for a pair) prints the
// masses of its weighing when that has a net weight; the empty half of a
// pair, which has none, prints no masses rather than a guessed tare.
TEST_F(WaybillPdf, TransportMassesFromTheWeighingWhenTheDocumentKeepsNone)
{
    using namespace zv::documents;
    zvtest::TempDatabase::exec(QStringLiteral(
        "INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC, NUMBER_NAK) VALUES (9, '2026-03-04', '10:00:00', "
        "'9'), (10, '2026-03-04', '10:30:00', '10')"));
    zvtest::TempDatabase::exec(QStringLiteral(
        "INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO, RESFIELD_1, ID_DOCUMEN, ID_TRANSP) VALUES "
        "(50, '2026-03-04', '10:00:00', '25000', '17000', 9, 1), (51, '2026-03-04', '10:30:00', '8000', '', 10, 1)"));
    const QList<zvtest::PdfPage> loaded = waybill(9);
    ASSERT_EQ(loaded.size(), 2);
    const Expected masses[] = {
        {"25.000", 0, MassesTop, TransportValueLeft},
        {"8.000", 0, MassesTop + TransportRowStep, TransportValueLeft},
        {"17.000", 0, MassesTop + 2 * TransportRowStep, TransportValueLeft},
    };
    for (const Expected &e : masses) {
        QString seen;
        EXPECT_TRUE(printedAt(loaded[1], e, &seen)) << e.word << " seen at" << seen.toStdString();
    }
    const QList<zvtest::PdfPage> empty = waybill(10);
    ASSERT_EQ(empty.size(), 2);
    for (const auto &w : empty[1].words)
        EXPECT_FALSE(w.top > PageMargin + MassesTop - 1 && w.top < PageMargin + MassesTop + 3 * TransportRowStep
                     && w.left >= PageMargin + TransportValueLeft - 0.5)
            << w.text.toStdString();
}

TEST_F(WaybillPdf, Refusals)
{
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    struct Case {
        QStringList args;
        int code;
        const char *says;
    } cases[] = {
        {{"--pdf", pdf, "--db", db.path()}, 2, "не указан параметр --document"},
        {{"--document", "x7", "--pdf", pdf, "--db", db.path()}, 2, "--document: \"x7\""},
        {{"--document", "99", "--pdf", pdf, "--db", db.path()}, 1, "не найден"},
        {{"--document", "7", "--pdf", dir.filePath("no/dir/r.pdf"), "--db", db.path()}, 1, "не может быть записан"},
    };
    for (const Case &c : cases) {
        const ToolRun r = zvtool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace

namespace {

// The camera frames of the document's event are read for the printout when
// the site asks for them ([Set Camera] PrintOnWaybill=1), and not otherwise.
TEST_F(WaybillPdf, CameraFramesReadWhenTheSiteWantsThem)
{
    QTemporaryDir program;
    zv::Paths::setProgramDir(program.path());
    zvtest::TempDatabase::exec(QStringLiteral(
        "INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO, ID_DOCUMEN) VALUES (40, '2026-03-02', "
        "'08:31:00', '19620', 7)"));
    QList<zv::store::CameraFrameRow> frames;
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        zv::store::CameraFrameRow f;
        f.camera = int(frames.size()) + 1;
        f.at = QDateTime(QDate(2026, 3, 2), QTime(8, 30));
        f.jpeg = zvtest::jpegOf(colour, 160, 120);
        frames << f;
    }
    zv::store::FramesRepository::store(zv::store::Database::connection(), 40, frames, {});
    const auto framesRead = [&](const char *iniText) {
        QFile ini(program.filePath(QStringLiteral("belvor.ini")));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(iniText);
        ini.close();
        zv::documents::WaybillData data;
        EXPECT_TRUE(zv::documents::readWaybill(zv::store::TBVDMod1::instance(), 7, data));
        return data.frames;
    };
    const QList<QImage> read = framesRead("[Set Camera]\r\nPrintOnWaybill=1\r\n");
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].size(), QSize(160, 120));
    EXPECT_TRUE(framesRead("[Set Camera]\r\nPrintOnWaybill=0\r\n").isEmpty());
    // Another document's waybill has none.
    zv::documents::WaybillData other;
    zv::documents::readWaybill(zv::store::TBVDMod1::instance(), 8, other);
    EXPECT_TRUE(other.frames.isEmpty());
    zv::Paths::setProgramDir(QString());
}

} // namespace
