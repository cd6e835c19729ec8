/*
 * Writes the weighing journal of a period to an xlsx workbook with libxlsxwriter, then reads the
 * written package back before it takes its final name. exportJournalWorkbook checks the period and
 * the target folder, runs the shared journal query, and sends each event that has a net weight
 * through SheetWriter into the AtomicFile's temporary path. Events without a net weight are
 * counted as skipped, and some of them are described for workbookSummary. After
 * SheetWriter::finish(), workbookProblem walks the ZIP directory and sheetProblem inflates the
 * sheet part; only a workbook with no problem is committed. An optional progress callback, called
 * every 512 events, can cancel the export.
 */
#include "exchange/core/journalworkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>
#include <zlib.h>

#include "base/atomicfile.h"
#include "exchange/core/exchangeerror.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/dberror.h"
#include "store/core/weightfixation.h"

namespace zv::exchange {

namespace {

using zv::store::Database;
using zv::store::DbError;

// Day.month.year, used for the default file name and in messages.
const QString DateForm = QStringLiteral("dd.MM.yyyy");

// The longest text a cell holds, in characters.
constexpr int MaxCellText = 32767;

// Seconds of a time text "h:mm:ss" or "hh:mm"; -1 when it is not one.
int secondsOfDay(const QString &text)
{
    // Takes two or three colon-separated fields, e.g. "7:05" gives 7*3600+5*60 = 25500 and
    // "7:05:30" gives 25530.
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return -1;
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        // An empty field such as the one in "7:" and a negative field are both refused.
        if (!ok || parts[i].isEmpty() || v[i] < 0)
            return -1;
    }
    // Hours 0 to 23, minutes and seconds 0 to 59; anything beyond is not a time of day.
    if (v[0] > 23 || v[1] > 59 || v[2] > 59)
        return -1;
    return v[0] * 3600 + v[1] * 60 + v[2];
}

// The workbook being written; closes (and with it writes) only on finish().
class SheetWriter {
public:
    // `path` is written; `shownPath` names the file in messages.
    SheetWriter(const QString &path, const QString &shownPath, int decimals) : m_shown(shownPath)
    {
        // Zero-initialised, so every option not set here keeps the library's default.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as they are written
        // The library spools the rows into temporary files without checking
        // their writes: they go into the target's folder (not a shared
        // temporary folder that may be full), and the finished workbook is
        // checked before it takes its name.
        QByteArray tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
        options.tmpdir = tmpdir.data();
        m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_book)
            throw ExchangeError(
                QStringLiteral("Не удалось создать файл \"%1\"").arg(QDir::toNativeSeparators(shownPath)));
        // The single worksheet; workbookProblem looks for its part as xl/worksheets/sheet1.xml.
        m_sheet = workbook_add_worksheet(m_book, JournalSheetName.toUtf8().constData());
        m_title = workbook_add_format(m_book);
        format_set_bold(m_title);
        format_set_font_color(m_title, LXW_COLOR_BLUE);
        format_set_font_size(m_title, 14);
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, "dd.mm.yyyy");
        m_time = workbook_add_format(m_book);
        format_set_num_format(m_time, "hh:mm:ss");
        m_weight = workbook_add_format(m_book);
        // A weight format with the given number of decimals, e.g. 3 gives "0.000"; 0 or fewer
        // gives whole numbers "0".
        format_set_num_format(m_weight, decimals > 0 ? ("0." + QByteArray(decimals, '0')).constData() : "0");

        const auto &cols = journalSheetColumns();
        for (int c = 0; c < cols.size(); ++c)
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), cols[c].width, nullptr);
        // Row 0 gets the title format and row 1 the bold format; the headings are written into row
        // 1, and data rows start at row 2.
        worksheet_set_row(m_sheet, 0, LXW_DEF_ROW_HEIGHT, m_title);
        worksheet_set_row(m_sheet, 1, LXW_DEF_ROW_HEIGHT, m_bold);
        for (int c = 0; c < cols.size(); ++c)
            text(1, c, cols[c].heading, m_bold);
    }
    ~SheetWriter()
    {
        // Reached only when finish() was not called, e.g. after an exception or a cancel.
        if (m_book)
            workbook_close(m_book); // a workbook left unfinished is removed by the caller
    }

    void text(lxw_row_t row, int col, const QString &value, lxw_format *format = nullptr)
    {
        // An empty value leaves the cell blank instead of writing an empty string.
        if (value.isEmpty())
            return;
        // The limit is compared with the QString length in UTF-16 units; a longer text stops the
        // whole export, and the message names the 1-based row and the column heading.
        if (value.size() > MaxCellText)
            throw ExchangeError(QStringLiteral("Строка %1 книги, столбец \"%2\": текст длиннее %3 знаков, которые "
                                               "вмещает ячейка (%4 знаков)")
                                    .arg(row + 1)
                                    .arg(journalSheetColumns().value(col).heading)
                                    .arg(MaxCellText)
                                    .arg(value.size()));
        check(worksheet_write_string(m_sheet, row, lxw_col_t(col), value.toUtf8().constData(), format));
    }
    void date(lxw_row_t row, int col, const QDate &d)
    {
        if (!d.isValid())
            return;
        // Only the date part is set, so the cell holds midnight of that day in the date format.
        lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0.0};
        check(worksheet_write_datetime(m_sheet, row, lxw_col_t(col), &dt, m_date));
    }
    void time(lxw_row_t row, int col, const QString &value)
    {
        const int s = secondsOfDay(value);
        // A time that secondsOfDay refuses is kept as it stands, as text.
        if (s < 0)
            return text(row, col, value);
        // Spreadsheet times are fractions of a day: 25530 seconds becomes 25530/86400, about
        // 0.2955, shown as 07:05:30.
        check(worksheet_write_number(m_sheet, row, lxw_col_t(col), s / 86400.0, m_time));
    }
    void weight(lxw_row_t row, int col, const QString &value)
    {
        bool ok = false;
        // A value such as "12,5" fails this conversion and is written as text instead of a number.
        const double w = value.trimmed().toDouble(&ok);
        // "inf" and "nan" stay texts: a reader refuses such number cells.
        if (!ok || !std::isfinite(w))
            return text(row, col, value);
        check(worksheet_write_number(m_sheet, row, lxw_col_t(col), w, m_weight));
    }

    void finish()
    {
        // The handle is cleared before closing, so the destructor never closes it a second time,
        // even when this throws.
        lxw_workbook *book = m_book;
        m_book = nullptr;
        // errno is reset so that a stale value is not reported; when the library leaves it at 0,
        // EIO is used.
        errno = 0;
        const lxw_error e = workbook_close(book);
        if (e != LXW_NO_ERROR)
            throw ExchangeError(QStringLiteral("Файл \"%1\" не записан: %2 (%3)")
                                    .arg(QDir::toNativeSeparators(m_shown), fileErrorReason(errno ? errno : EIO),
                                         QString::fromUtf8(lxw_strerror(e))));
    }

private:
    void check(lxw_error e)
    {
        // Turns any library error from a cell write into an ExchangeError, which ends the export.
        if (e != LXW_NO_ERROR)
            throw ExchangeError(QStringLiteral("Ошибка записи книги: ") + QString::fromUtf8(lxw_strerror(e)));
    }

    QString m_shown;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_title = nullptr, *m_bold = nullptr, *m_date = nullptr, *m_time = nullptr, *m_weight = nullptr;
};

// Little-endian readers for the ZIP header fields.
quint32 le32(const uchar *p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 le16(const uchar *p) { return quint16(p[0] | p[1] << 8); }

// Reads the sheet's part (deflated or stored) through to its end: its
// inflated size must be the one the directory gives, the row `lastRow`
// (1-based) must be there and the part must end its XML. The library copies
// the rows from a spool file whose writes it does not check: a spool cut by
// a full disk gives a sheet that is well packed but lacks its last rows.
QString sheetProblem(QFile &f, quint32 local, quint32 packed, quint32 unpacked, int method, qint64 lastRow)
{
    // The local header is 30 fixed bytes; the lengths at offsets 26 and 28 (name and extra field)
    // are skipped to reach the data.
    if (!f.seek(local))
        return f.errorString();
    const QByteArray head = f.read(30);
    if (head.size() != 30)
        return QStringLiteral("лист пакета обрезан");
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    if (!f.seek(qint64(local) + 30 + le16(h + 26) + le16(h + 28)))
        return f.errorString();

    // The closing quote keeps row 5 from matching "<row r=\"50\"": the search for `<row r="5"`
    // cannot hit row 50.
    const QByteArray wanted = QStringLiteral("<row r=\"%1\"").arg(lastRow).toLatin1();
    QByteArray carry; // the end of what was inflated so far
    bool rowFound = false;
    quint64 total = 0;
    // Each chunk is searched together with the tail of the one before it, so a match split across
    // two chunks is still found. The kept tail of at least 64 bytes also serves the final check
    // for "</worksheet>".
    const auto take = [&](const char *data, qsizetype n) {
        total += quint64(n);
        QByteArray window = carry + QByteArray::fromRawData(data, n);
        if (!rowFound && window.contains(wanted))
            rowFound = true;
        carry = window.right(std::max<qsizetype>(wanted.size(), 64));
    };
    quint32 remaining = packed;
    // Method 0 is stored data, taken as it is.
    if (method == 0) {
        while (remaining > 0) {
            const QByteArray in = f.read(std::min<quint32>(remaining, 1 << 16));
            if (in.isEmpty())
                return QStringLiteral("лист пакета обрезан");
            remaining -= quint32(in.size());
            take(in.constData(), in.size());
        }
    } else if (method == 8) {
        z_stream zs{};
        // Negative window bits select raw deflate, because ZIP entries carry no zlib header.
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            return QStringLiteral("лист пакета не читается");
        QByteArray out(1 << 18, Qt::Uninitialized);
        int rc = Z_OK;
        while (rc != Z_STREAM_END && remaining > 0) {
            const QByteArray in = f.read(std::min<quint32>(remaining, 1 << 16));
            if (in.isEmpty())
                break;
            remaining -= quint32(in.size());
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
            zs.avail_in = uInt(in.size());
            // Inflates until the 256 KiB buffer is no longer filled, so all output of this input
            // chunk is taken; Z_BUF_ERROR only means no progress was possible and is not treated
            // as damage.
            do {
                zs.next_out = reinterpret_cast<Bytef *>(out.data());
                zs.avail_out = uInt(out.size());
                rc = inflate(&zs, Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                    inflateEnd(&zs);
                    return QStringLiteral("лист пакета повреждён");
                }
                take(out.constData(), out.size() - qsizetype(zs.avail_out));
            } while (zs.avail_out == 0 && rc != Z_STREAM_END);
        }
        inflateEnd(&zs);
        // Input ran out before the deflate stream ended.
        if (rc != Z_STREAM_END)
            return QStringLiteral("лист пакета обрезан");
    } else {
        return {}; // another packing: not looked into
    }
    // The inflated byte count must equal the directory's unpacked size, and the text must end with
    // the closing worksheet tag.
    if (total != unpacked || !carry.trimmed().endsWith("</worksheet>"))
        return QStringLiteral("лист пакета обрезан");
    if (!rowFound)
        return QStringLiteral("в листе нет строки %1").arg(lastRow);
    return {};
}

// What is wrong with a written workbook, empty when nothing: the package's
// directory is read, every part must have a local header inside the file
// and contents (a part the library could not spool comes out empty), and
// the sheet must hold its rows up to `lastRow`.
QString workbookProblem(const QString &path, qint64 lastRow)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    const qint64 size = f.size();
    // The end-of-directory record is 22 bytes, plus a comment of up to 65535, so it lies within
    // the last 65557 bytes.
    const qint64 tailSize = std::min<qint64>(size, 65535 + 22);
    if (!f.seek(size - tailSize))
        return f.errorString();
    const QByteArray tail = f.read(tailSize);
    // The last signature is taken, since the record stands at the end of the file.
    const qsizetype eocd = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0 || eocd + 22 > tail.size())
        return QStringLiteral("нет каталога пакета");
    const auto *e = reinterpret_cast<const uchar *>(tail.constData() + eocd);
    // The record's fields give the entry count at offset 10, the directory size at 12 and the
    // directory offset at 16.
    const quint16 entries = le16(e + 10);
    const quint32 dirSize = le32(e + 12), dirOffset = le32(e + 16);
    // 0xFFFFFFFF in the offset means the real value is in a ZIP64 record, which is not read; the
    // package is accepted as it is.
    if (dirOffset == 0xFFFFFFFFu)
        return {}; // a ZIP64 package of a huge journal: its directory is elsewhere
    if (qint64(dirOffset) + dirSize > size || !f.seek(dirOffset))
        return QStringLiteral("каталог пакета вне файла");
    const QByteArray dir = f.read(dirSize);
    qsizetype pos = 0;
    bool sheet = false;
    // Each directory entry has 46 fixed bytes: method at 10, packed and unpacked sizes at 20 and
    // 24, name/extra/comment lengths at 28/30/32, local header offset at 42.
    for (int i = 0; i < entries; ++i) {
        if (pos + 46 > dir.size() || !dir.mid(pos, 4).startsWith(QByteArray("PK\x01\x02", 4)))
            return QStringLiteral("каталог пакета повреждён");
        const auto *c = reinterpret_cast<const uchar *>(dir.constData() + pos);
        const int method = le16(c + 10);
        const quint32 packed = le32(c + 20), unpacked = le32(c + 24), local = le32(c + 42);
        const int nameLen = le16(c + 28), extraLen = le16(c + 30), commentLen = le16(c + 32);
        const QByteArray name = dir.mid(pos + 46, nameLen);
        // A part with a zero size in either field counts as empty and fails the whole workbook.
        if (unpacked == 0 || packed == 0)
            return QStringLiteral("часть \"%1\" пакета пуста").arg(QString::fromUtf8(name));
        QByteArray sig(4, '\0');
        // The part's local header and packed data must fit inside the file, and the header must
        // begin with its signature.
        if (qint64(local) + 30 + packed > size || !f.seek(local) || f.read(sig.data(), 4) != 4
            || sig != QByteArray("PK\x03\x04", 4))
            return QStringLiteral("часть \"%1\" пакета не записана").arg(QString::fromUtf8(name));
        if (name == "xl/worksheets/sheet1.xml") {
            sheet = true;
            if (const QString p = sheetProblem(f, local, packed, unpacked, method, lastRow); !p.isEmpty())
                return p;
        }
        pos += 46 + nameLen + extraLen + commentLen;
    }
    if (!sheet)
        return QStringLiteral("в пакете нет листа");
    return {};
}

QSqlQuery periodQuery(const QString &sql, const QDate &from, const QDate &to)
{
    // Forward-only, since the rows are read once in order.
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(q.lastError().text());
    // Both bounds are bound as ISO date text under the names the journal queries use.
    q.bindValue(QStringLiteral(":IN_DATE_BEG"), from.toString(Qt::ISODate));
    q.bindValue(QStringLiteral(":IN_DATE_END"), to.toString(Qt::ISODate));
    if (!q.exec())
        throw DbError(q.lastError().text());
    return q;
}

} // namespace

// The order here is the column index used by exportJournalWorkbook (0 date through 9 weight
// fixation).
const QVector<SheetColumn> &journalSheetColumns()
{
    static const QVector<SheetColumn> cols{
        {QStringLiteral("Дата"), 15},
        {QStringLiteral("Время"), 10},
        {QStringLiteral("Гос. номер ТС"), 15},
        {QStringLiteral("Гос. номер прицепа"), 15},
        {QStringLiteral("Код груза"), 15},
        {QStringLiteral("Наименование груза"), 30},
        {QStringLiteral("Вес брутто"), 15},
        {QStringLiteral("Вес нетто"), 15},
        {QStringLiteral("Водитель"), 15},
        // A weight typed in keyboard entry, not read from the indicator, is marked here.
        {QStringLiteral("Фиксация веса"), 15},
    };
    return cols;
}

QString defaultWorkbookName(const QDate &from, const QDate &to)
{
    // A one-day period gives a single date; otherwise "from-to".
    QString period = from.toString(DateForm);
    if (to != from)
        period += QLatin1Char('-') + to.toString(DateForm);
    return QStringLiteral("Журнал ") + period + QStringLiteral(".xlsx");
}

void checkPeriod(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid())
        throw ExchangeError(QStringLiteral("Не задан период: нужны дата начала и дата окончания"));
    if (from > to)
        throw ExchangeError(QStringLiteral("Начало периода (%1) позже его окончания (%2)")
                                .arg(from.toString(DateForm), to.toString(DateForm)));
}

QString workbookSummary(const WorkbookResult &r)
{
    // The total is what was read in this export, not the COUNT taken for progress.
    const int total = r.written + r.skipped;
    QString text = QStringLiteral("Выгружено %1 из %2 событий").arg(r.written).arg(total);
    if (r.skipped == 0)
        return text + QLatin1Char('.');
    QString named = r.leftOut.join(QStringLiteral("; "));
    // With 12 skipped and 10 named, the list ends in "и еще 2".
    if (r.skipped > r.leftOut.size())
        named += QStringLiteral(" и еще %1").arg(r.skipped - r.leftOut.size());
    return text
           + QStringLiteral(": %1 не выгружены, потому что у них нет веса нетто: книга - одна строка на "
                            "завершенную пару взвешиваний (с грузом и без груза), и вес нетто пары записан у "
                            "одного из ее взвешиваний; второе взвешивание пары и взвешивание, которому пары еще "
                            "нет, в книгу не входят.")
                 .arg(named);
}

WorkbookResult exportJournalWorkbook(const QString &path, const QDate &from, const QDate &to, int decimals,
                                     const WorkbookProgress &progress)
{
    // Checked before anything touches the database or the disk.
    checkPeriod(from, to);
    const QFileInfo target(path);
    if (!target.dir().exists())
        throw ExchangeError(
            QStringLiteral("Каталог \"%1\" не найден").arg(QDir::toNativeSeparators(target.absolutePath())));

    qint64 total = 0;
    // The count runs only for progress; without a callback the total stays 0.
    if (progress) {
        QSqlQuery count = periodQuery(
            QStringLiteral("SELECT COUNT(*) FROM EVENJRN WHERE DATE_EVEN BETWEEN :IN_DATE_BEG AND :IN_DATE_END"), from,
            to);
        if (count.next())
            total = count.value(0).toLongLong();
    }
    // The journal query is the shared query "BVQImpJrn", its lines joined.
    QSqlQuery q = periodQuery(zv::store::TBVDMod1::sharedQueryText(QStringLiteral("BVQImpJrn")).join(QLatin1Char('\n')),
                              from, to);
    const QSqlRecord rec = q.record();
    // Every field is resolved once before the rows are read; a missing one throws DbError.
    const auto col = [&](const char *name) {
        const int i = rec.indexOf(QLatin1String(name));
        if (i < 0)
            throw DbError(QStringLiteral("Field '%1' not found").arg(QLatin1String(name)));
        return i;
    };
    const int cDate = col("DATE_EVEN"), cTime = col("TIME_EVEN"), cNumb = col("STATENUMB"), cNumT = col("STATENUM_T"),
              cCode = col("CODCARGO"), cName = col("NAMECARGO"), cWeight = col("WCARGO"), cNet = col("RESFIELD_1"),
              cDriver = col("FIO_D"), cFixed = col("AT_OP_AUTO"), cEvent = col("NAMEEVEN");

    // The workbook is made beside its final name and takes it only when
    // complete and checked (replacing a file of that name in one step).
    const QString finalPath = target.absoluteFilePath();
    const auto failure = [&](const QString &reason) {
        return ExchangeError(
            QStringLiteral("Файл \"%1\" не записан: %2").arg(QDir::toNativeSeparators(finalPath), reason));
    };
    // The workbook is written to the AtomicFile's temporary path, and the final name is given only
    // by commit().
    AtomicFile file(finalPath);
    if (!file.open())
        throw failure(file.errorString());

    WorkbookResult r;
    {
        SheetWriter sheet(file.tempPath(), finalPath, decimals);
        // Zero-based: rows 0 and 1 hold the title and the headings.
        lxw_row_t row = 2;
        qint64 done = 0;
        while (q.next()) {
            ++done;
            // Every 512th event asks the callback; a false answer returns early, and the temporary
            // workbook is closed and dropped without commit.
            if (progress && done % 512 == 0 && !progress(done, total)) {
                r.cancelled = true;
                return r; // the temporary file goes with `file`
            }
            const QString net = q.value(cNet).toString();
            // An event without a net weight is left out of the sheet; only the first
            // MaxNamedLeftOut are described by date, time, event name and plate number.
            if (net.trimmed().isEmpty()) {
                ++r.skipped;
                if (r.leftOut.size() < MaxNamedLeftOut)
                    r.leftOut << QStringList{QDate::fromString(q.value(cDate).toString().left(10), Qt::ISODate)
                                                 .toString(QStringLiteral("dd.MM.yyyy")),
                                             q.value(cTime).toString().trimmed(), q.value(cEvent).toString().trimmed(),
                                             q.value(cNumb).toString().trimmed()}
                                     .join(QLatin1Char(' '))
                                     .simplified();
                continue;
            }
            // Stops before the sheet runs out of rows; LXW_ROW_MAX - 2 counts the two rows above
            // the data.
            if (row > LXW_ROW_MAX - 1)
                throw ExchangeError(QStringLiteral("В периоде больше %1 взвешиваний: столько строк лист книги не "
                                                   "вмещает; выберите период короче")
                                        .arg(LXW_ROW_MAX - 2));
            sheet.date(row, 0, QDate::fromString(q.value(cDate).toString().left(10), Qt::ISODate));
            sheet.time(row, 1, q.value(cTime).toString());
            sheet.text(row, 2, q.value(cNumb).toString());
            sheet.text(row, 3, q.value(cNumT).toString());
            sheet.text(row, 4, q.value(cCode).toString());
            sheet.text(row, 5, q.value(cName).toString());
            sheet.weight(row, 6, q.value(cWeight).toString());
            sheet.weight(row, 7, net);
            sheet.text(row, 8, q.value(cDriver).toString());
            // Only weights fixed by typing get the mark; other values leave the column blank.
            if (q.value(cFixed).toInt() == zv::store::FixedTyped)
                sheet.text(row, 9, zv::store::typedWeightMark());
            ++row;
            ++r.written;
        }
        // A query error met while stepping through the rows would otherwise look like the end of
        // the data.
        if (q.lastError().isValid())
            throw DbError(q.lastError().text());
        // Closing writes the whole package; a write failure throws here, before the check.
        sheet.finish();
        if (progress)
            progress(done, std::max(done, total));
    }
    // The last row of the sheet: the headings are row 2, the weighings follow.
    if (const QString problem = workbookProblem(file.tempPath(), 2 + r.written); !problem.isEmpty())
        throw failure(QStringLiteral("книга записана не полностью (%1); проверьте место на диске").arg(problem));
    // The checked workbook takes its final name, replacing any file of that name.
    if (!file.commit())
        throw failure(file.errorString());
    return r;
}

} // namespace zv::exchange
