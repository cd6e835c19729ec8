// zvtool replay: runs the processing of a dynamic measurement on a capture
// file (one reading a line) and prints the result as one JSON object.
#include "cli.h"
#include "commands.h"
#include "journal/core/capturearchive.h"
#include "store/core/database.h"
#include "store/core/dberror.h"
#include <QDir>
#include <QSqlDatabase>

#include "base/boundedread.h"
#include "base/inifile.h"
#include "base/settingsfile.h"
#include "scale/core/autoweighing.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/weighttelegram.h"

#include <QFile>
#include <QTextStream>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using namespace zv::scale;
using zvtool::Options;
using zvtool::UsageError;
using zvtool::WorkError;

namespace {

// The largest capture file read: far more than a measurement of
// MaxCaptureLines readings with the idle readings before it.
constexpr qint64 MaxReplayBytes = 16 * 1024 * 1024;

// code 2 means a command-line error, which becomes UsageError. Code 1 means a problem with a
// file's content, which becomes WorkError.
struct Failure {
    QString text;
    int code = 2;
};

// Parses the trimmed text as a long long and accepts it inside [min, max], bounds included. Every
// caller passes a max that fits in int, so the cast keeps the value.
int intOption(const Options &p, const QString &name, long long min, long long max)
{
    bool ok = false;
    const long long v = p.value(name).trimmed().toLongLong(&ok);
    if (!ok || v < min || v > max)
        throw Failure{QStringLiteral("--%1: \"%2\" не является целым числом от %3 до %4")
                          .arg(name, p.value(name))
                          .arg(min)
                          .arg(max)};
    return int(v);
}

// Produces the shortest text that reads back as the same double; for example, 0.1 becomes "0.1".
// NaN and infinity become null, because JSON has no such numbers.
std::string number(double v)
{
    if (!std::isfinite(v))
        return "null";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Escapes the UTF-8 bytes one by one. Bytes of 0x80 and above pass unchanged, so multibyte
// characters stay intact.
std::string quoted(const QString &text)
{
    std::string out = "\"";
    for (const char c : text.toUtf8().toStdString()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

const char *boolean(bool b) { return b ? "true" : "false"; }

// Starts from the default settings and overlays the --settings file when one is given. The
// explicit options are applied after that, so an option always wins over the file. File problems
// are reported with code 1, and bad option values with code 2.
ProcessingSettings settingsFrom(const Options &p)
{
    zv::SettingsValues applied = zv::defaultSettings();
    zv::SettingsPageState page;
    if (p.isSet(QStringLiteral("settings"))) {
        zv::IniFile ini(p.value(QStringLiteral("settings")));
        QString why;
        // Existence is checked before load, so a missing file gets its own message.
        if (!QFile::exists(ini.path()))
            throw Failure{QStringLiteral("--settings: нет файла \"%1\"").arg(ini.path()), 1};
        if (!ini.load(&why))
            throw Failure{QStringLiteral("--settings: %1").arg(why), 1};
        try {
            zv::readSettings(ini, applied, page);
        } catch (const zv::SettingsError &e) {
            throw Failure{e.message(), 1};
        }
    }
    // The values as the workstation applies them from the file, mapped as it
    // maps them for a measurement.
    ProcessingSettings s = processingSettingsOf(applied, 0);

    if (p.isSet(QStringLiteral("limit-weight")))
        s.LimitWeight = intOption(p, QStringLiteral("limit-weight"), 0, 1000000000);
    if (p.isSet(QStringLiteral("decimal-point"))) {
        s.DecimalPoint = intOption(p, QStringLiteral("decimal-point"), 0, 2);
        // The range 0..2 is parsed first, then 1 is refused, so only 0 and 2 remain.
        if (s.DecimalPoint == 1)
            throw Failure{QStringLiteral("--decimal-point: задайте 0 или 2")};
    }
    if (p.isSet(QStringLiteral("platform-width")))
        s.PlatformScalesWidth = intOption(p, QStringLiteral("platform-width"), 1, 100000);
    if (p.isSet(QStringLiteral("integral"))) {
        const QString v = p.value(QStringLiteral("integral")).trimmed();
        // "off" and "-1" both switch integration off.
        if (v == QLatin1String("off") || v == QLatin1String("-1"))
            s.NumberPointIntegral = -1;
        else if (v == QLatin1String("5") || v == QLatin1String("7") || v == QLatin1String("9"))
            s.NumberPointIntegral = v.toInt();
        else
            throw Failure{QStringLiteral("--integral: \"%1\" не является одним из 5, 7, 9, off").arg(v)};
    }
    if (p.isSet(QStringLiteral("coefficient")))
        s.KoffFactor = coefficientFactor(intOption(p, QStringLiteral("coefficient"), 0, 10));
    if (p.isSet(QStringLiteral("limit-load")))
        s.LimitLoad = intOption(p, QStringLiteral("limit-load"), 0, 1000000000);
    // --axles turns automatic mode off and fixes the number of axles to look for. runReplay
    // refuses --axles together with --auto.
    if (p.isSet(QStringLiteral("axles"))) {
        s.AutoMode = false;
        s.AxleCountToFind = intOption(p, QStringLiteral("axles"), 1, MaxCaptureLines);
    }
    if (p.isSet(QStringLiteral("auto")))
        s.AutoMode = true;
    // When automatic weighing is off in the file or defaults, processing needs an axle count from
    // --axles, unless --auto turns detection back on.
    if (!s.AutoMode && !p.isSet(QStringLiteral("axles")))
        throw Failure{
            QStringLiteral("автоматическое взвешивание в настройках выключено: задайте --axles K или --auto")};
    return s;
}

// --list: the archive, one measurement a line.
int listArchive(const Options &p)
{
    // An absent --from or --to stretches the period to the widest calendar range.
    const QDate from = p.date(QStringLiteral("from")).value_or(QDate(1, 1, 1));
    const QDate to = p.date(QStringLiteral("to")).value_or(QDate(9999, 12, 31));
    if (from > to)
        throw UsageError{QStringLiteral("--from позже --to: период пуст")};
    p.expectNoPositional();
    zvtool::useDatabaseOption(p);
    QList<zv::journal::CaptureEntry> list;
    try {
        list = zv::journal::listCaptures(zv::store::Database::connection(), from, to,
                                         p.isSet(QStringLiteral("unrecorded")));
    } catch (const zv::store::DbError &e) {
        throw WorkError{zv::store::Database::filePath() + QStringLiteral(": ") + e.message()};
    }
    QTextStream out(stdout);
    for (const auto &e : list)
        out << e.id << '\t' << e.date.toString(QStringLiteral("yyyy-MM-dd")) << '\t' << e.time << '\t' << e.outcome
            << '\t' << e.eventId << '\t' << e.lineCount << '\n';
    return 0;
}

} // namespace

// Takes one of three paths. --list prints the archive. --event or --capture reprocess a stored
// measurement with its stored settings. A file argument is processed with file settings and
// options, optionally through live automatic detection first. The result is printed as one JSON
// object.
int zvtool::runReplay(const QStringList &args)
{
    QStringList valued;
    for (const char *name : {"axles", "settings", "limit-weight", "decimal-point", "platform-width", "integral",
                             "coefficient", "limit-load", "event", "capture", "from", "to", "db"})
        valued << QString::fromLatin1(name);
    const Options p(args, valued, {QStringLiteral("auto"), QStringLiteral("list"), QStringLiteral("unrecorded")});

    if (p.isSet(QStringLiteral("list")))
        return listArchive(p);
    const bool byCapture = p.isSet(QStringLiteral("capture"));
    const bool fromEvent = p.isSet(QStringLiteral("event")) || byCapture;
    if (p.isSet(QStringLiteral("event")) && byCapture)
        throw UsageError{QStringLiteral("задайте либо --event НОМЕР, либо --capture НОМЕР")};
    // A stored measurement and a file argument exclude each other.
    if (fromEvent && !p.positionalArguments().isEmpty())
        throw UsageError{QStringLiteral("задайте либо файл записи, либо --event НОМЕР")};
    if (!fromEvent)
        p.expectPositional({QStringLiteral("ФАЙЛ")});
    if (p.isSet(QStringLiteral("axles")) && p.isSet(QStringLiteral("auto")))
        throw UsageError{QStringLiteral("задайте либо --axles K, либо --auto")};

    ProcessingSettings settings;
    QStringList fileLines;
    QList<qint64> times; // the arrival of each line, when the archive kept it
    if (fromEvent) {
        // A stored measurement: its lines are the capture itself and its
        // settings hold the axles it looked for.
        const QString option = byCapture ? QStringLiteral("capture") : QStringLiteral("event");
        // The integer check bounds the key to 1 and above. Whether --event or --capture is meant
        // follows from byCapture.
        const int key = *p.integer(option, 1, std::numeric_limits<int>::max());
        zvtool::useDatabaseOption(p);
        QString error;
        std::optional<zv::journal::ArchivedCapture> stored;
        try {
            const QSqlDatabase db = zv::store::Database::connection();
            stored = byCapture ? zv::journal::readCapture(db, key, &error)
                               : zv::journal::readCaptureOfEvent(db, key, &error);
        } catch (const zv::store::DbError &e) {
            error = zv::store::Database::filePath() + QStringLiteral(": ") + e.message();
        }
        if (!stored)
            throw WorkError{error};
        settings = stored->settings;
        // Automatic mode is switched off because the stored lines are already the cut capture and
        // the stored axle count applies.
        settings.AutoMode = false;
        // Settings stored by a damaged or foreign row are not used as they
        // stand: the same ranges as the options.
        const struct {
            const char *name;
            int value;
            int min, max;
        } ranges[] = {{"ширина платформы", settings.PlatformScalesWidth, 1, 100000},
                      {"порог", settings.LimitWeight, 0, 1000000000},
                      {"предельная нагрузка на ось", settings.LimitLoad, 0, 1000000000},
                      {"знаков после точки", settings.DecimalPoint, 0, 2}};
        // The first setting outside its range rejects the whole measurement.
        for (const auto &r : ranges)
            if (r.value < r.min || r.value > r.max)
                throw WorkError{QStringLiteral("измерение %1 %2 сохранено с настройкой \"%3\" = %4 вне %5..%6; "
                                               "заново не обрабатывается")
                                    .arg(byCapture ? QStringLiteral("номер") : QStringLiteral("события"))
                                    .arg(key)
                                    .arg(QString::fromUtf8(r.name))
                                    .arg(r.value)
                                    .arg(r.min)
                                    .arg(r.max)};
        // --axles overrides the stored axle count, and a bad value is reported as a command-line
        // error.
        if (p.isSet(QStringLiteral("axles"))) {
            try {
                settings.AxleCountToFind = intOption(p, QStringLiteral("axles"), 1, MaxCaptureLines);
            } catch (const Failure &f) {
                throw UsageError{f.text};
            }
        }
        fileLines = stored->lines;
        times = stored->times;
    } else {
        try {
            settings = settingsFrom(p);
        } catch (const Failure &f) {
            if (f.code == 2)
                throw UsageError{f.text};
            throw WorkError{f.text};
        }
        QFile file(p.positionalArguments().first());
        if (!file.open(QIODevice::ReadOnly))
            throw WorkError{QStringLiteral("файл \"%1\" не читается: %2").arg(file.fileName(), file.errorString())};
        // Read in pieces up to a stated limit: a capture is one measurement
        // (at most MaxCaptureLines readings are processed), never the
        // endless output of a device or a file of another kind.
        const std::optional<QByteArray> read = zv::readAtMost(file, MaxReplayBytes);
        // readAtMost yields nothing when the file is larger than MaxReplayBytes.
        if (!read)
            throw WorkError{QStringLiteral("файл \"%1\" больше %2 МБ: запись содержит одно измерение (обрабатывается "
                                           "не больше %3 показаний); не принят")
                                .arg(file.fileName())
                                .arg(MaxReplayBytes / (1024 * 1024))
                                .arg(MaxCaptureLines)};
        const QByteArray &bytes = *read;
        // The file's error state is checked after the read, so a read that stops early on an I/O
        // error is still reported.
        if (file.error() != QFileDevice::NoError)
            throw WorkError{QStringLiteral("файл \"%1\" не читается: %2").arg(file.fileName(), file.errorString())};
        fileLines = splitCaptureLines(bytes);
    }

    // Automatic weighing: every line passes the live detection as a received
    // block; the capture holds the lines after the one that started it.
    AutoWeighing live;
    QStringList capture;
    if (settings.AutoMode) {
        live.setSettings(settings.LimitWeight, settings.DecimalPoint);
        live.setUpperLimit(upperLimitOf(settings));
        live.switchAutomatic(true);
        for (const QString &line : fileLines) {
            // Once capture is on, a line is appended even when no weight can be extracted from it;
            // only lines with a weight reach onReading.
            if (live.captureOn())
                capture.append(line);
            const QString w = extractWeight(line.toLatin1(), settings.DecimalPoint != 0);
            if (!w.isEmpty())
                live.onReading(w);
        }
        // The axle count that live detection settles on becomes the count that processing looks
        // for.
        settings.AxleCountToFind = live.endMeasurement();
    } else {
        capture = fileLines;
    }

    // Automatic mode here comes only from a file, because the stored path forces it off.
    if (settings.AutoMode)
        times.clear(); // a file has none
    const ProcessingResult r = DataProcessing(capture, settings, times);
    // Both outcomes count as weighed; only then is the total printed, and any other outcome gives
    // null.
    const bool weighed = r.outcome == ProcessingOutcome::Recorded || r.outcome == ProcessingOutcome::SpeedQuestion;

    std::string out = "{";
    out += "\"lines\": " + std::to_string(r.lines);
    out += ", \"capture_cut\": " + std::string(boolean(r.captureCut));
    out += ", \"readings\": " + std::to_string(r.readingCount());
    out += ", \"axles_to_find\": " + std::to_string(r.axlesToFind);
    out += ", \"axles_found\": " + std::to_string(r.axlesFound);
    out += ", \"outcome\": " + quoted(outcomeName(r.outcome));
    out += ", \"timed\": " + std::string(boolean(r.timed));
    out += ", \"empty_level\": " + number(r.emptyLevel);
    const QString stop = r.stopText();
    out += ", \"message\": " + (stop.isEmpty() ? std::string("null") : quoted(stop));
    out += ", \"axles\": [";
    for (size_t i = 0; i < r.axles.size(); ++i) {
        const AxleResult &a = r.axles[i];
        out += i ? ", {" : "{";
        out += "\"number\": " + std::to_string(a.number);
        out += ", \"weight\": " + number(a.weight);
        out += ", \"peak\": " + std::to_string(a.peak);
        out += ", \"end\": " + std::to_string(a.end);
        // An axle without a measured speed gets null.
        out += ", \"speed_kmh\": " + (a.speedKmh ? number(*a.speedKmh) : std::string("null"));
        out += ", \"too_fast\": " + std::string(boolean(a.tooFast));
        out += ", \"over_limit\": " + std::string(boolean(a.overLimit));
        out += "}";
    }
    out += "]";
    out += ", \"total\": " + (weighed ? number(r.total) : std::string("null"));
    // The live detection results appear only when automatic mode ran.
    if (settings.AutoMode) {
        out += ", \"live_axles\": " + std::to_string(live.AutoAxleCount());
        out += ", \"live_rows\": [";
        const auto &rows = live.rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            out += i ? ", {" : "{";
            // The row texts are inserted as they stand, without quotes.
            out += "\"number\": " + rows[i].number.toStdString();
            out += ", \"weight\": " + rows[i].weight.toStdString();
            out += "}";
        }
        out += "]";
    }
    out += "}\n";
    // The whole object is written in one call and flushed, so a reader of the pipe gets it
    // complete.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}
