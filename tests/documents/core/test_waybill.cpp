// The waybill of a cargo document as PDF through zvtool, read back with
// pdftotext: every printed word where the form puts it, on one landscape A4
// page, with Cyrillic text a reader can extract.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

#include "documents/core/waybill.h"
#include "support/fixtures.h"
#include "support/pdfwords.h"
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
    using zv::documents::TitleBandHeight;
    using zv::documents::TotalsTop;
    const QList<zvtest::PdfPage> pages = waybill(7);
    ASSERT_EQ(pages.size(), 1);
    const zvtest::PdfPage &page = pages.first();
    EXPECT_NEAR(page.width, 297.0, 0.5);
    EXPECT_NEAR(page.height, 210.0, 0.5);

    const Expected cases[] = {
        // the heading and the form's labels
        {"Типовая", 0, 5.3, 205.3},
        {"ТОВАРНО_ТРАНСПОРТНАЯ", 0, 23.8, 47.1},
        {"000123", 0, 24.3, 156.6}, // on the heading's underline
        {"000123", 0, 28.6, 245.0}, // in the "№" box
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
    };
    for (const Expected &e : cases) {
        QString seen;
        EXPECT_TRUE(printedAt(page, e, &seen)) << e.word << " expected at top " << e.bandTop + e.top << " left "
                                               << e.left << " of the area; seen at" << seen.toStdString();
    }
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
    ASSERT_EQ(pages.size(), 1);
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
