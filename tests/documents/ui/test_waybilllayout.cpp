// The waybill's layout read back from its PDF and its rendering: with short
// values and with the longest value each field takes, nothing overlaps,
// nothing crosses the margins, nothing is cut, the rules are single.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "documents/core/waybill.h"
#include "support/pdfwords.h"

namespace {

// The form with short values and with the longest value each field takes:
// every word inside the printable area, no word over another (the
// underscores of the fill-in lines are written on by design), the headings of
// the goods table within their cells, the goods line above the totals.
class WaybillLayout : public ::testing::Test {
protected:
    static zv::documents::WaybillData shortValues()
    {
        zv::documents::WaybillData d;
        d.numberNak = QStringLiteral("000123");
        d.dateDoc = QStringLiteral("02.03.2026");
        d.consignor = QStringLiteral("АО Карьер");
        d.consignorAddress = QStringLiteral("Каменка");
        d.consignorOkpo = QStringLiteral("23456789");
        d.consignee = QStringLiteral("СтройБетон");
        d.consigneeAddress = QStringLiteral("Тула");
        d.consigneeOkpo = QStringLiteral("34567890");
        d.consigneeBank = QStringLiteral("ВТБ");
        d.consigneeBik = QStringLiteral("044525187");
        d.consigneeAccount = QStringLiteral("40702810500000011111");
        d.productCode = QStringLiteral("0042");
        d.quantity = QStringLiteral("3");
        d.price = QStringLiteral("450.5");
        d.product = QStringLiteral("Песок");
        d.unit = QStringLiteral("кг");
        d.packing = QStringLiteral("навал");
        d.places = QStringLiteral("2");
        d.netWeight = QStringLiteral("12320");
        d.grossWeight = QStringLiteral("19620");
        d.sum = QStringLiteral("5550.16");
        d.stockCard = QStringLiteral("17");
        return d;
    }

    // Words of the given length cut from a Russian text: names, addresses.
    static QString words(int length)
    {
        const QString source = QStringLiteral(
            "Общество с ограниченной ответственностью Северо-Западная горнодобывающая и строительная "
            "компания имени первооткрывателей месторождения гранитного щебня промышленная площадка номер ");
        QString s;
        while (s.size() < length)
            s += source;
        return s.left(length).trimmed();
    }

    static zv::documents::WaybillData longestValues()
    {
        zv::documents::WaybillData d;
        d.numberNak = QString(30, QLatin1Char('7'));
        d.dateDoc = QStringLiteral("28.12.2026");
        d.consignor = words(150);
        d.consignorAddress = words(200);
        d.consignorOkpo = QStringLiteral("99999999");
        d.consignee = words(150);
        d.consigneeAddress = words(200);
        d.consigneeOkpo = QStringLiteral("88888888");
        d.consigneeBank = words(150);
        d.consigneeBik = QStringLiteral("044525187");
        d.consigneeAccount = QString(20, QLatin1Char('4'));
        d.productCode = QStringLiteral("КОД") + QString(27, QLatin1Char('1'));
        d.quantity = QStringLiteral("-2147483648");
        d.price = QStringLiteral("999999999999.99");
        d.product = words(150);
        d.unit = QStringLiteral("кубических метров в плотном т");
        d.packing = QStringLiteral("Мягкие контейнеры разового использования с вкладыше");
        d.places = QStringLiteral("-2147483648");
        d.netWeight = QStringLiteral("999999999");
        d.grossWeight = QStringLiteral("9999999999.99");
        d.sum = QStringLiteral("999999999999.99");
        d.stockCard = QStringLiteral("-2147483648");
        d.vehicleModel = words(100);
        d.stateNumber = QString(15, QLatin1Char('8'));
        d.trailer = words(100);
        d.trailerNumber = QString(15, QLatin1Char('6'));
        d.carrier = words(150);
        d.driver = words(152);
        d.weigher = words(100);
        return d;
    }

    QList<zvtest::PdfPage> print(const zv::documents::WaybillData &d, const char *name)
    {
        const QString pdf = dir.filePath(QString::fromLatin1(name));
        QString error;
        EXPECT_TRUE(zv::documents::writeWaybillPdf(pdf, d, &error)) << error.toStdString();
        return zvtest::pdfPages(pdf);
    }

    QTemporaryDir dir;
};

TEST_F(WaybillLayout, NothingOverlapsOrCrossesTheMargins)
{
    using zv::documents::PageMargin;
    const struct {
        const char *name;
        zv::documents::WaybillData data;
    } cases[] = {{"short.pdf", shortValues()}, {"longest.pdf", longestValues()}};
    const double slack = 0.1; // mm: boxes of adjacent lines touch
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<zvtest::PdfPage> pages = print(c.data, c.name);
        // The goods section, then the transport section.
        ASSERT_EQ(pages.size(), 2);
        for (const zvtest::PdfPage &page : pages) {
            ASSERT_FALSE(page.words.isEmpty());
            for (const auto &w : page.words) {
                EXPECT_GE(w.left, PageMargin - slack) << w.text.toStdString();
                EXPECT_GE(w.top, PageMargin - slack) << w.text.toStdString();
                EXPECT_LE(w.right, page.width - PageMargin + slack) << w.text.toStdString();
                EXPECT_LE(w.bottom, page.height - PageMargin + slack) << w.text.toStdString();
            }
            static const QRegularExpression fillIn(QStringLiteral("^_+$"));
            for (int i = 0; i < page.words.size(); ++i) {
                const auto &a = page.words[i];
                if (fillIn.match(a.text).hasMatch())
                    continue;
                for (int j = i + 1; j < page.words.size(); ++j) {
                    const auto &b = page.words[j];
                    if (fillIn.match(b.text).hasMatch())
                        continue;
                    const bool overlap = a.left < b.right - slack && b.left < a.right - slack
                                         && a.top < b.bottom - slack && b.top < a.bottom - slack;
                    EXPECT_FALSE(overlap) << a.text.toStdString() << " (" << a.left << ", " << a.top << ") over "
                                          << b.text.toStdString() << " (" << b.left << ", " << b.top << ")";
                }
            }
        }
        const zvtest::PdfPage &page = pages.first();
        // Every value printed whole in its place (nothing cut away): the
        // words inside the place, line by line, give the value again.
        const double detail = PageMargin + zv::documents::TitleBandHeight;
        double totals = 1e9;
        for (const auto &w : page.words)
            if (w.text == QStringLiteral("Товарная"))
                totals = w.top;
        const struct {
            QString value;
            double left, right, top, bottom; // mm of the printable area, bottom on the page
        } places[] = {
            {c.data.numberNak, 240.2, 273.3, 26.5, PageMargin + 34.4},
            {c.data.consigneeAccount, 193.0, 226.0, 57.0, PageMargin + 61.9},
            {c.data.product, 100.5, 152.7, detail - PageMargin, totals},
            {c.data.packing, 170.4, 185.5, detail - PageMargin, totals},
            {c.data.unit, 152.7, 170.4, detail - PageMargin, totals},
            {c.data.productCode, 4.0, 26.5, detail - PageMargin, totals},
            {c.data.consignor + c.data.consignorAddress, 31.0, 223.0, 39.5, PageMargin + 46.8},
        };
        for (const auto &p : places) {
            QList<zvtest::PdfWord> inside;
            for (const auto &w : page.words)
                if (w.left >= PageMargin + p.left - slack && w.right <= PageMargin + p.right + slack
                    && w.top >= PageMargin + p.top - 0.5 && w.bottom <= p.bottom + slack)
                    inside << w;
            std::sort(inside.begin(), inside.end(), [](const auto &a, const auto &b) {
                return std::abs(a.top - b.top) > 0.5 ? a.top < b.top : a.left < b.left;
            });
            QString printed, expected = p.value;
            for (const auto &w : inside)
                printed += w.text;
            for (QString *t : {&printed, &expected}) {
                t->remove(QLatin1Char(' '));
                t->remove(QLatin1Char(','));
            }
            EXPECT_EQ(printed, expected);
        }
    }
}

TEST_F(WaybillLayout, HeadingsWithinTheirCellsAndTheGoodsLineAboveTheTotals)
{
    using zv::documents::PageMargin;
    using zv::documents::TitleBandHeight;
    const QList<zvtest::PdfPage> pages = print(longestValues(), "cells.pdf");
    ASSERT_EQ(pages.size(), 2);
    const zvtest::PdfPage &page = pages.first();
    static const double edges[] = {4.0, 26.5, 48.9, 67.7, 83.6, 100.5, 152.7, 170.4, 185.5, 199.5, 213.5, 230.5, 272.6};
    const double headTop = PageMargin + 82.7, headBottom = PageMargin + 108.7;
    int headingWords = 0;
    for (const auto &w : page.words) {
        if (w.top < headTop || w.bottom > headBottom + 1.0)
            continue;
        ++headingWords;
        // The cell the word starts in must hold it whole, inside the heading row.
        int cell = 0;
        while (cell < 12 && PageMargin + edges[cell + 1] <= w.left)
            ++cell;
        ASSERT_LT(cell, 12) << w.text.toStdString();
        EXPECT_LE(w.right, PageMargin + edges[cell + 1]) << w.text.toStdString() << " leaves cell " << cell + 1;
        EXPECT_LE(w.bottom, headBottom) << w.text.toStdString();
    }
    EXPECT_GE(headingWords, 40);
    QStringList printed;
    for (const auto &w : page.words)
        printed << w.text;
    for (const char *word : {"перйскуранта", "измерения", "упаковки", "(грузоотправителю,"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(word))) << word;

    // The goods line grew: the long name takes several lines, all of them
    // above the totals (its words in column 6 before "Товарная").
    double goodsBottom = 0, totalsTop = 1e9;
    for (const auto &w : page.words)
        if (w.text == QStringLiteral("Товарная"))
            totalsTop = w.top;
    for (const auto &w : page.words)
        if (w.top > PageMargin + TitleBandHeight - 0.5 && w.top < totalsTop && w.left > PageMargin + 100.5
            && w.right < PageMargin + 152.7)
            goodsBottom = std::max(goodsBottom, w.bottom);
    EXPECT_GT(goodsBottom, PageMargin + TitleBandHeight + 10) << "the long name wraps onto several lines";
    EXPECT_LT(goodsBottom, totalsTop);
    // The weights in tonnes in the goods line and the totals box.
    EXPECT_EQ(printed.count(QStringLiteral("999999.999")), 2);
    EXPECT_EQ(printed.count(QStringLiteral("10000000.000")), 1);
}

// The rules of the goods table's header are single: a scan across the
// rendered header meets one dark run per rule, the runs at least 2 mm apart.
TEST_F(WaybillLayout, HeaderRulesAreSingle)
{
    using zv::documents::PageMargin;
    const QString pdf = dir.filePath(QStringLiteral("rules.pdf"));
    ASSERT_TRUE(zv::documents::writeWaybillPdf(pdf, zv::documents::WaybillData(), nullptr));
    const int dpmm = 10;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpmm * 25.4),
                                         QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("rules"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QImage image(dir.filePath(QStringLiteral("rules.png")));
    ASSERT_FALSE(image.isNull());
    // Just above the numbering row, below every heading text.
    const int y = int((PageMargin + 107.5) * dpmm);
    QList<double> runs;
    bool dark = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool d = qGray(image.pixel(x, y)) < 128;
        if (d && !dark)
            runs << double(x) / dpmm;
        dark = d;
    }
    EXPECT_EQ(runs.size(), 13) << "outer left, eleven between the cells, outer right";
    for (int i = 1; i < runs.size(); ++i)
        EXPECT_GT(runs[i] - runs[i - 1], 2.0) << "rules at " << runs[i - 1] << " and " << runs[i] << " mm";
}

} // namespace

namespace {

// The frames of the event are printed under the form with their caption:
// one picture each in the PDF; without frames the form alone.
TEST_F(WaybillLayout, CameraFramesUnderTheForm)
{
    const auto images = [&](const zv::documents::WaybillData &data, const QString &name) {
        const QString pdf = dir.filePath(name);
        EXPECT_TRUE(zv::documents::writeWaybillPdf(pdf, data, nullptr));
        QProcess p;
        p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        p.waitForFinished(30000);
        // Two heading lines, then one line per picture.
        const int count = int(QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size()) - 2;
        QStringList words;
        // Under the form, or on a page of their own when the signature
        // lines leave too little room.
        for (const auto &page : zvtest::pdfPages(pdf))
            for (const auto &w : page.words)
                words << w.text;
        return std::pair{count, words.contains(QStringLiteral("Кадры"))};
    };
    zv::documents::WaybillData data;
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(colour);
        data.frames << image;
    }
    EXPECT_EQ(images(data, QStringLiteral("frames.pdf")), std::pair(2, true));
    EXPECT_EQ(images(zv::documents::WaybillData(), QStringLiteral("bare.pdf")), std::pair(0, false));
}

} // namespace
