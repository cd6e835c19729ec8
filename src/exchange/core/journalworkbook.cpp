#include "exchange/core/journalworkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QVector>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

#include "exchange/core/exchangeerror.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/dberror.h"
#include "store/core/weightfixation.h"

namespace zv::exchange {

namespace {

using zv::store::Database;
using zv::store::DbError;

const QString DateForm = QStringLiteral("dd.MM.yyyy");

// Seconds of a time text "h:mm:ss" or "hh:mm"; -1 when it is not one.
int secondsOfDay(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return -1;
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok || parts[i].isEmpty() || v[i] < 0)
            return -1;
    }
    if (v[0] > 23 || v[1] > 59 || v[2] > 59)
        return -1;
    return v[0] * 3600 + v[1] * 60 + v[2];
}

// The workbook being written; closes (and with it writes) only on finish().
class SheetWriter {
public:
    SheetWriter(const QString &path, int decimals)
    {
        lxw_workbook_options options {};
        options.constant_memory = LXW_TRUE; // rows go to disk as they are written
        m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_book)
            throw ExchangeError(QStringLiteral("Не удалось создать файл \"%1\"").arg(QDir::toNativeSeparators(path)));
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
        format_set_num_format(m_weight, decimals > 0 ? ("0." + QByteArray(decimals, '0')).constData() : "0");

        const auto &cols = journalSheetColumns();
        for (int c = 0; c < cols.size(); ++c)
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), cols[c].width, nullptr);
        worksheet_set_row(m_sheet, 0, LXW_DEF_ROW_HEIGHT, m_title);
        worksheet_set_row(m_sheet, 1, LXW_DEF_ROW_HEIGHT, m_bold);
        for (int c = 0; c < cols.size(); ++c)
            text(1, c, cols[c].heading, m_bold);
    }
    ~SheetWriter()
    {
        if (m_book)
            workbook_close(m_book); // a workbook left unfinished is removed by the caller
    }

    void text(lxw_row_t row, int col, const QString &value, lxw_format *format = nullptr)
    {
        if (value.isEmpty())
            return;
        check(worksheet_write_string(m_sheet, row, lxw_col_t(col), value.toUtf8().constData(), format));
    }
    void date(lxw_row_t row, int col, const QDate &d)
    {
        if (!d.isValid())
            return;
        lxw_datetime dt {d.year(), d.month(), d.day(), 0, 0, 0.0};
        check(worksheet_write_datetime(m_sheet, row, lxw_col_t(col), &dt, m_date));
    }
    void time(lxw_row_t row, int col, const QString &value)
    {
        const int s = secondsOfDay(value);
        if (s < 0)
            return text(row, col, value);
        check(worksheet_write_number(m_sheet, row, lxw_col_t(col), s / 86400.0, m_time));
    }
    void weight(lxw_row_t row, int col, const QString &value)
    {
        bool ok = false;
        const double w = value.trimmed().toDouble(&ok);
        if (!ok)
            return text(row, col, value);
        check(worksheet_write_number(m_sheet, row, lxw_col_t(col), w, m_weight));
    }

    void finish()
    {
        lxw_workbook *book = m_book;
        m_book = nullptr;
        const lxw_error e = workbook_close(book);
        if (e != LXW_NO_ERROR)
            throw ExchangeError(QString::fromUtf8(lxw_strerror(e)));
    }

private:
    void check(lxw_error e)
    {
        if (e != LXW_NO_ERROR)
            throw ExchangeError(QStringLiteral("Ошибка записи книги: ") + QString::fromUtf8(lxw_strerror(e)));
    }

    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_title = nullptr, *m_bold = nullptr, *m_date = nullptr, *m_time = nullptr, *m_weight = nullptr;
};

QSqlQuery periodQuery(const QString &sql, const QDate &from, const QDate &to)
{
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(q.lastError().text());
    q.bindValue(QStringLiteral(":IN_DATE_BEG"), from.toString(Qt::ISODate));
    q.bindValue(QStringLiteral(":IN_DATE_END"), to.toString(Qt::ISODate));
    if (!q.exec())
        throw DbError(q.lastError().text());
    return q;
}

} // namespace

const QVector<SheetColumn> &journalSheetColumns()
{
    static const QVector<SheetColumn> cols {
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

WorkbookResult exportJournalWorkbook(
    const QString &path, const QDate &from, const QDate &to, int decimals, const WorkbookProgress &progress)
{
    checkPeriod(from, to);
    const QFileInfo target(path);
    if (!target.dir().exists())
        throw ExchangeError(
            QStringLiteral("Каталог \"%1\" не найден").arg(QDir::toNativeSeparators(target.absolutePath())));

    qint64 total = 0;
    if (progress) {
        QSqlQuery count = periodQuery(
            QStringLiteral("SELECT COUNT(*) FROM EVENJRN WHERE DATE_EVEN BETWEEN :IN_DATE_BEG AND :IN_DATE_END"), from,
            to);
        if (count.next())
            total = count.value(0).toLongLong();
    }
    QSqlQuery q = periodQuery(
        zv::store::TBVDMod1::sharedQueryText(QStringLiteral("BVQImpJrn")).join(QLatin1Char('\n')), from, to);
    const QSqlRecord rec = q.record();
    const auto col = [&](const char *name) {
        const int i = rec.indexOf(QLatin1String(name));
        if (i < 0)
            throw DbError(QStringLiteral("Field '%1' not found").arg(QLatin1String(name)));
        return i;
    };
    const int cDate = col("DATE_EVEN"), cTime = col("TIME_EVEN"), cNumb = col("STATENUMB"), cNumT = col("STATENUM_T"),
              cCode = col("CODCARGO"), cName = col("NAMECARGO"), cWeight = col("WCARGO"), cNet = col("RESFIELD_1"),
              cDriver = col("FIO_D"), cFixed = col("AT_OP_AUTO");

    // The workbook is made beside its final name and takes it only when complete.
    QTemporaryFile temp(target.dir().filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".XXXXXX")));
    if (!temp.open())
        throw ExchangeError(QStringLiteral("Файл \"%1\" не записан: %2")
                                .arg(QDir::toNativeSeparators(target.absoluteFilePath()), temp.errorString()));
    temp.close();

    WorkbookResult r;
    {
        SheetWriter sheet(temp.fileName(), decimals);
        lxw_row_t row = 2;
        qint64 done = 0;
        while (q.next()) {
            ++done;
            if (progress && done % 512 == 0 && !progress(done, total)) {
                r.cancelled = true;
                return r; // the temporary file goes with `temp`
            }
            const QString net = q.value(cNet).toString();
            if (net.trimmed().isEmpty()) {
                ++r.skipped;
                continue;
            }
            sheet.date(row, 0, QDate::fromString(q.value(cDate).toString().left(10), Qt::ISODate));
            sheet.time(row, 1, q.value(cTime).toString());
            sheet.text(row, 2, q.value(cNumb).toString());
            sheet.text(row, 3, q.value(cNumT).toString());
            sheet.text(row, 4, q.value(cCode).toString());
            sheet.text(row, 5, q.value(cName).toString());
            sheet.weight(row, 6, q.value(cWeight).toString());
            sheet.weight(row, 7, net);
            sheet.text(row, 8, q.value(cDriver).toString());
            if (q.value(cFixed).toInt() == zv::store::FixedTyped)
                sheet.text(row, 9, zv::store::typedWeightMark());
            ++row;
            ++r.written;
        }
        if (q.lastError().isValid())
            throw DbError(q.lastError().text());
        sheet.finish();
        if (progress)
            progress(done, std::max(done, total));
    }
    // Renamed over an existing file of that name in one step.
    if (std::rename(
            QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        throw ExchangeError(QStringLiteral("Файл \"%1\" не записан: %2")
                                .arg(QDir::toNativeSeparators(target.absoluteFilePath()),
                                    QString::fromLocal8Bit(std::strerror(errno))));
    temp.setAutoRemove(false);
    return r;
}

} // namespace zv::exchange
