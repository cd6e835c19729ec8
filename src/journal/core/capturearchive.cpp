/*
 * Converts archived dynamic measurements to and from rows of the archive table and back: the
 * settings become compact JSON, the arrival times are folded into that JSON as differences between
 * neighbouring lines, and the lines are joined with CR LF. writeCapture throws DbError, while
 * archiveCapture runs it on the program's connection and turns a refusal into a warning and false.
 * Single rows are read through readOne, which takes the newest row matching one key and reports
 * its reason through *error; listCaptures gives a date range with a line count worked out in SQL.
 */
#include "journal/core/capturearchive.h"

#include "store/core/identifiers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "base/messages.h"
#include "store/core/database.h"
#include "store/core/dberror.h"

namespace zv::journal {

// Each field is written under its own name, the same keys settingsFromText reads back.
QString settingsText(const zv::scale::ProcessingSettings &s)
{
    QJsonObject o;
    o.insert(QStringLiteral("LimitWeight"), s.LimitWeight);
    o.insert(QStringLiteral("LimitLoad"), s.LimitLoad);
    o.insert(QStringLiteral("DecimalPoint"), s.DecimalPoint);
    o.insert(QStringLiteral("PlatformScalesWidth"), s.PlatformScalesWidth);
    o.insert(QStringLiteral("NumberPointIntegral"), s.NumberPointIntegral);
    o.insert(QStringLiteral("KoffFactor"), s.KoffFactor);
    o.insert(QStringLiteral("AxleCountToFind"), s.AxleCountToFind);
    o.insert(QStringLiteral("AutoMode"), s.AutoMode);
    o.insert(QStringLiteral("MaxKg"), s.MaxKg);
    o.insert(QStringLiteral("MinKg"), s.MinKg);
    o.insert(QStringLiteral("IntervalKg"), s.IntervalKg);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

zv::scale::ProcessingSettings settingsFromText(const QString &text)
{
    zv::scale::ProcessingSettings s;
    // Text that is not a JSON object gives an empty object, so every field keeps its default.
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    // toInt gives the fallback when the key is missing or its value is not a whole number.
    auto integer = [&o](const char *key, int fallback) { return o.value(QLatin1String(key)).toInt(fallback); };
    s.LimitWeight = integer("LimitWeight", s.LimitWeight);
    s.LimitLoad = integer("LimitLoad", s.LimitLoad);
    s.DecimalPoint = integer("DecimalPoint", s.DecimalPoint);
    s.PlatformScalesWidth = integer("PlatformScalesWidth", s.PlatformScalesWidth);
    s.NumberPointIntegral = integer("NumberPointIntegral", s.NumberPointIntegral);
    s.KoffFactor = o.value(QStringLiteral("KoffFactor")).toDouble(s.KoffFactor);
    s.AxleCountToFind = integer("AxleCountToFind", s.AxleCountToFind);
    s.AutoMode = o.value(QStringLiteral("AutoMode")).toBool(s.AutoMode);
    s.MaxKg = o.value(QStringLiteral("MaxKg")).toDouble(s.MaxKg);
    s.MinKg = o.value(QStringLiteral("MinKg")).toDouble(s.MinKg);
    s.IntervalKg = o.value(QStringLiteral("IntervalKg")).toDouble(s.IntervalKg);
    return s;
}

namespace {

// The arrival times go with the settings, as the differences between
// neighbouring lines ("0,20,20,21,…"): rows without them stay readable,
// and older programs read the settings they know.
const QString TimesKey = QStringLiteral("TimesMs");

// Example: times 0, 20, 40, 61 become "0,20,20,21"; previous starts at 0, so the first entry is
// the first time itself.
QString timesText(const QList<qint64> &times)
{
    QString text;
    text.reserve(times.size() * 3);
    qint64 previous = 0;
    for (qsizetype i = 0; i < times.size(); ++i) {
        if (i)
            text += QLatin1Char(',');
        text += QString::number(times[i] - previous);
        previous = times[i];
    }
    return text;
}

// Times that do not fit the lines (damaged, too few, going backwards) are
// not used: the lines replay at the assumed interval.
QList<qint64> timesFromText(const QString &text, qsizetype lines)
{
    // Rows archived without times give empty text and an empty list.
    QList<qint64> times;
    if (text.isEmpty())
        return times;
    qint64 at = 0;
    for (const QStringView part : QStringView(text).split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 step = part.toLongLong(&ok);
        // One bad part discards the whole list: a step must be a number from zero to one day in
        // milliseconds.
        if (!ok || step < 0 || step > 24LL * 3600 * 1000)
            return {};
        // The running sum restores the times: "0,20,20,21" gives 0, 20, 40, 61.
        at += step;
        times.append(at);
    }
    // The count must match the lines, so each line keeps exactly one time.
    if (times.size() != lines)
        return {};
    return times;
}

QString storedSettingsText(const ArchivedCapture &c)
{
    // Times are stored only when there is one per line; otherwise the plain settings text is
    // stored.
    if (c.times.isEmpty() || c.times.size() != c.lines.size())
        return settingsText(c.settings);
    // The settings text is parsed back so the times key can be added to the same object.
    QJsonObject o = QJsonDocument::fromJson(settingsText(c.settings).toUtf8()).object();
    o.insert(TimesKey, timesText(c.times));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

void writeCapture(const QSqlDatabase &db, const ArchivedCapture &c)
{
    // Never the number of a removed crossing.
    const int id = zv::store::nextIdentifier(db, CaptureArchiveTable, QStringLiteral("ID_CAPT"));
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (ID_CAPT, ID_RECORD, DATE_CAPT, TIME_CAPT, OUTCOME, SETTINGS, LINES) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)")
                       .arg(CaptureArchiveTable)))
        throw zv::store::DbError(q.lastError().text());
    q.addBindValue(id);
    q.addBindValue(c.eventId);
    // The yyyy-MM-dd text sorts like the dates themselves, so listCaptures can compare DATE_CAPT
    // as text.
    q.addBindValue(c.date.toString(QStringLiteral("yyyy-MM-dd")));
    q.addBindValue(c.time);
    q.addBindValue(c.outcome);
    q.addBindValue(storedSettingsText(c));
    // Line ends as the indicator's own: CR LF after every line.
    q.addBindValue(c.lines.isEmpty() ? QString() : c.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (!q.exec())
        throw zv::store::DbError(q.lastError().text());
}

bool archiveCapture(const ArchivedCapture &capture)
{
    try {
        writeCapture(zv::store::Database::connection(), capture);
        // True only when the row was written; the caller's weighing stands either way.
        return true;
    } catch (const zv::store::DbError &e) {
        zv::Messages::warning(QStringLiteral("Измерение проезда не сохранено в архиве: %1").arg(e.message()));
        return false;
    }
}

namespace {

// The columns every listing of the archive begins with.
template<typename Entry>
void readHead(const QSqlQuery &q, Entry &e)
{
    // The columns are taken by position, so every SELECT read through here must begin with these
    // five columns in this order; a date that does not parse gives an invalid QDate.
    e.id = q.value(0).toInt();
    e.eventId = q.value(1).toInt();
    e.date = QDate::fromString(q.value(2).toString(), QStringLiteral("yyyy-MM-dd"));
    e.time = q.value(3).toString();
    e.outcome = q.value(4).toString();
}

// where is put into the SQL text and key is bound to its single placeholder; error must point
// somewhere, since every failure writes to it.
std::optional<ArchivedCapture> readOne(const QSqlDatabase &db, const QString &where, int key, const QString &none,
                                       QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT ID_CAPT, ID_RECORD, DATE_CAPT, TIME_CAPT, OUTCOME, SETTINGS, LINES FROM %1 "
                                  "WHERE %2 ORDER BY ID_CAPT DESC LIMIT 1")
                       .arg(CaptureArchiveTable, where))) {
        *error = QStringLiteral("Архив измерений не читается: %1").arg(q.lastError().text());
        return std::nullopt;
    }
    q.addBindValue(key);
    if (!q.exec()) {
        *error = QStringLiteral("Архив измерений не читается: %1").arg(q.lastError().text());
        return std::nullopt;
    }
    if (!q.next()) {
        *error = none;
        return std::nullopt;
    }
    ArchivedCapture c;
    readHead(q, c);
    const QString settings = q.value(5).toString();
    c.settings = settingsFromText(settings);
    // Lines are split from the column's Latin-1 text.
    c.lines = zv::scale::splitCaptureLines(q.value(6).toString().toLatin1());
    // The times come from the same SETTINGS JSON; settingsFromText ignores that key, and times
    // that do not fit the lines give an empty list.
    c.times = timesFromText(QJsonDocument::fromJson(settings.toUtf8()).object().value(TimesKey).toString(),
                            c.lines.size());
    return c;
}

} // namespace

std::optional<ArchivedCapture> readCaptureOfEvent(const QSqlDatabase &db, int eventId, QString *error)
{
    return readOne(db, QStringLiteral("ID_RECORD = ?"), eventId,
                   QStringLiteral("Для события %1 нет записанного измерения проезда").arg(eventId), error);
}

std::optional<ArchivedCapture> readCapture(const QSqlDatabase &db, int captureId, QString *error)
{
    return readOne(db, QStringLiteral("ID_CAPT = ?"), captureId,
                   QStringLiteral("В архиве нет измерения проезда номер %1").arg(captureId), error);
}

QList<CaptureEntry> listCaptures(const QSqlDatabase &db, const QDate &from, const QDate &to, bool unrecordedOnly)
{
    QSqlQuery q(db);
    // The rows are read once in order, so the query need not keep them for going back.
    q.setForwardOnly(true);
    // Lines are counted by their ends (CR LF after every line).
    if (!q.prepare(QStringLiteral("SELECT ID_CAPT, ID_RECORD, DATE_CAPT, TIME_CAPT, OUTCOME, "
                                  "(LENGTH(COALESCE(LINES, '')) - LENGTH(REPLACE(COALESCE(LINES, ''), ?, ''))) "
                                  "FROM %1 WHERE DATE_CAPT BETWEEN ? AND ?%2 ORDER BY DATE_CAPT, TIME_CAPT, ID_CAPT")
                       .arg(CaptureArchiveTable,
                            unrecordedOnly ? QStringLiteral(" AND COALESCE(ID_RECORD, 0) = 0") : QString())))
        throw zv::store::DbError(q.lastError().text());
    // The count is the length minus the length without LF: "a\r\nb\r\n" gives 6 - 4 = 2 lines;
    // empty or missing LINES gives 0.
    q.addBindValue(QStringLiteral("\n"));
    q.addBindValue(from.toString(QStringLiteral("yyyy-MM-dd")));
    // BETWEEN on this text includes both ends of the period.
    q.addBindValue(to.toString(QStringLiteral("yyyy-MM-dd")));
    if (!q.exec())
        throw zv::store::DbError(q.lastError().text());
    QList<CaptureEntry> list;
    while (q.next()) {
        CaptureEntry e;
        readHead(q, e);
        e.lineCount = q.value(5).toInt();
        list.append(e);
    }
    return list;
}

} // namespace zv::journal
