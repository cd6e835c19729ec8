// zvtool replay: runs the processing of a dynamic measurement on a capture
// file (one reading a line) and prints the result as one JSON object.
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

#include <QCommandLineParser>
#include <QFile>
#include <QTextStream>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

using namespace zv::scale;

namespace {

const char kHelp[] = R"(usage: zvtool replay CAPTURE [options]
       zvtool replay --event ID [--db DIR]
       zvtool replay --capture ID [--db DIR]
       zvtool replay --list [--from DATE] [--to DATE] [--unrecorded] [--db DIR]

Processes a captured dynamic measurement (one reading a line, as the
indicator sends them; a file larger than 16 MB is refused) the way the
workstation does when the measurement ends, and prints the result as one JSON object:
  lines, capture_cut, readings (the readings at or above the threshold),
  axles_to_find, axles_found, outcome (recorded, speed-question,
  below-threshold, no-axle-count, axle-not-found), message (why nothing is
  recorded, or null), axles (number, weight, peak, end, speed_kmh or null,
  too_fast, over_limit), total (null when nothing is recorded); with --auto
  also live_axles and live_rows (the axle rows written while the vehicle
  crossed).

Axles:
  --axles K             look for K axles (the operator's choice)
  --auto                automatic weighing: the file is the stream of readings;
                        the first reading at or above the threshold starts the
                        capture, and the axles counted live tell how many to find
  Without either, the automatic setting of the settings decides (on at a first start).

Settings (defaults: those of a first start without belvor.ini):
  --settings FILE       read a belvor.ini
  --limit-weight N      threshold, in the indicator's whole units (default 100)
  --decimal-point 0|2   whole kilograms or tonnes with a point (default 0)
  --platform-width MM   platform width (default 600)
  --integral 5|7|9|off  mean over that many points around the peak (default off)
  --coefficient 0..10   trackbar position of the coefficient 0.95 .. 1.05 (default off)
  --limit-load N        axle load limit, kg (default 10000)
Options given override the file.

Stored measurements:
  --event ID            process again the capture archived with the journal
                        event ID, with the settings it was processed with
                        (the axles to find included); options given override them
  --capture ID          the same for the archived measurement number ID, also
                        one that recorded nothing (below the threshold, axles
                        not found, refused, declined, discarded, not processed)
  --list                list the archived measurements (number, date, time,
                        outcome, event or 0, lines), one a line, tab-separated;
                        --from/--to (yyyy-mm-dd, default: all) bound the dates,
                        --unrecorded keeps those that recorded no event
  --db DIR              the database directory (default: the alias zv)
)";

// The largest capture file read: far more than a measurement of
// MaxCaptureLines readings with the idle readings before it.
constexpr qint64 MaxReplayBytes = 16 * 1024 * 1024;

struct Failure {
    QString text;
    int code = 2;
};

int intOption(const QCommandLineParser &p, const QString &name, long long min, long long max)
{
    bool ok = false;
    const long long v = p.value(name).trimmed().toLongLong(&ok);
    if (!ok || v < min || v > max)
        throw Failure{QStringLiteral("--%1: \"%2\" is not a whole number from %3 to %4")
                          .arg(name, p.value(name))
                          .arg(min)
                          .arg(max)};
    return int(v);
}

std::string number(double v)
{
    if (!std::isfinite(v))
        return "null";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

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

ProcessingSettings settingsFrom(const QCommandLineParser &p)
{
    zv::SettingsValues applied = zv::defaultSettings();
    zv::SettingsPageState page;
    if (p.isSet(QStringLiteral("settings"))) {
        zv::IniFile ini(p.value(QStringLiteral("settings")));
        QString why;
        if (!QFile::exists(ini.path()))
            throw Failure{QStringLiteral("--settings: no file \"%1\"").arg(ini.path()), 1};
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
        if (s.DecimalPoint == 1)
            throw Failure{QStringLiteral("--decimal-point: give 0 or 2")};
    }
    if (p.isSet(QStringLiteral("platform-width")))
        s.PlatformScalesWidth = intOption(p, QStringLiteral("platform-width"), 1, 100000);
    if (p.isSet(QStringLiteral("integral"))) {
        const QString v = p.value(QStringLiteral("integral")).trimmed();
        if (v == QLatin1String("off") || v == QLatin1String("-1"))
            s.NumberPointIntegral = -1;
        else if (v == QLatin1String("5") || v == QLatin1String("7") || v == QLatin1String("9"))
            s.NumberPointIntegral = v.toInt();
        else
            throw Failure{QStringLiteral("--integral: \"%1\" is not 5, 7, 9 or off").arg(v)};
    }
    if (p.isSet(QStringLiteral("coefficient")))
        s.KoffFactor = coefficientFactor(intOption(p, QStringLiteral("coefficient"), 0, 10));
    if (p.isSet(QStringLiteral("limit-load")))
        s.LimitLoad = intOption(p, QStringLiteral("limit-load"), 0, 1000000000);
    if (p.isSet(QStringLiteral("axles"))) {
        s.AutoMode = false;
        s.AxleCountToFind = intOption(p, QStringLiteral("axles"), 1, MaxCaptureLines);
    }
    if (p.isSet(QStringLiteral("auto")))
        s.AutoMode = true;
    if (!s.AutoMode && !p.isSet(QStringLiteral("axles")))
        throw Failure{QStringLiteral("automatic weighing is off in the settings: give --axles K or --auto")};
    return s;
}

// --list: the archive, one measurement a line.
int listArchive(const QCommandLineParser &p)
{
    QTextStream err(stderr);
    auto date = [&](const char *name, const QDate &otherwise, QDate *d) {
        const QString option = QString::fromLatin1(name);
        if (!p.isSet(option)) {
            *d = otherwise;
            return true;
        }
        *d = QDate::fromString(p.value(option).trimmed(), QStringLiteral("yyyy-MM-dd"));
        if (!d->isValid())
            err << "zvtool replay: --" << option << ": \"" << p.value(option) << "\" is no date yyyy-mm-dd\n";
        return d->isValid();
    };
    QDate from, to;
    if (!date("from", QDate(1, 1, 1), &from) || !date("to", QDate(9999, 12, 31), &to))
        return 2;
    if (from > to) {
        err << "zvtool replay: --from is after --to\n";
        return 2;
    }
    if (p.isSet(QStringLiteral("db")))
        zv::store::Database::setDirectory(QDir(p.value(QStringLiteral("db"))).absolutePath());
    QList<zv::journal::CaptureEntry> list;
    try {
        list = zv::journal::listCaptures(zv::store::Database::connection(), from, to,
                                         p.isSet(QStringLiteral("unrecorded")));
    } catch (const zv::store::DbError &e) {
        err << "zvtool replay: " << zv::store::Database::filePath() << ": " << e.message() << "\n";
        return 1;
    }
    QTextStream out(stdout);
    for (const auto &e : list)
        out << e.id << '\t' << e.date.toString(QStringLiteral("yyyy-MM-dd")) << '\t' << e.time << '\t' << e.outcome
            << '\t' << e.eventId << '\t' << e.lineCount << '\n';
    return 0;
}

} // namespace

int zvtool::runReplay(const QStringList &args)
{
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char *name : {"axles", "settings", "limit-weight", "decimal-point", "platform-width", "integral",
                             "coefficient", "limit-load", "event", "capture", "from", "to", "db"})
        p.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char *flag : {"auto", "help", "list", "unrecorded"})
        p.addOption(QCommandLineOption(QString::fromLatin1(flag)));

    QTextStream err(stderr);
    if (!p.parse(QStringList{QStringLiteral("zvtool replay")} + args)) {
        err << "zvtool replay: " << p.errorText() << "\n(see zvtool replay --help)\n";
        return 2;
    }
    if (p.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << kHelp;
        return 0;
    }
    if (p.isSet(QStringLiteral("list")))
        return listArchive(p);
    const bool byCapture = p.isSet(QStringLiteral("capture"));
    const bool fromEvent = p.isSet(QStringLiteral("event")) || byCapture;
    if (p.isSet(QStringLiteral("event")) && byCapture) {
        err << "zvtool replay: give either --event ID or --capture ID\n";
        return 2;
    }
    if (fromEvent && !p.positionalArguments().isEmpty()) {
        err << "zvtool replay: give either a capture file or --event ID\n";
        return 2;
    }
    if (!fromEvent && p.positionalArguments().size() != 1) {
        err << "zvtool replay: give one capture file\n(see zvtool replay --help)\n";
        return 2;
    }
    if (p.isSet(QStringLiteral("axles")) && p.isSet(QStringLiteral("auto"))) {
        err << "zvtool replay: give either --axles K or --auto\n";
        return 2;
    }

    ProcessingSettings settings;
    QStringList fileLines;
    if (fromEvent) {
        // A stored measurement: its lines are the capture itself and its
        // settings hold the axles it looked for.
        const QString option = byCapture ? QStringLiteral("capture") : QStringLiteral("event");
        bool ok = false;
        const int key = p.value(option).toInt(&ok);
        if (!ok || key <= 0) {
            err << "zvtool replay: --" << option << ": \"" << p.value(option) << "\" is no "
                << (byCapture ? "measurement" : "event") << " number\n";
            return 2;
        }
        if (p.isSet(QStringLiteral("db")))
            zv::store::Database::setDirectory(QDir(p.value(QStringLiteral("db"))).absolutePath());
        QString error;
        std::optional<zv::journal::ArchivedCapture> stored;
        try {
            const QSqlDatabase db = zv::store::Database::connection();
            stored = byCapture ? zv::journal::readCapture(db, key, &error)
                               : zv::journal::readCaptureOfEvent(db, key, &error);
        } catch (const zv::store::DbError &e) {
            error = zv::store::Database::filePath() + QStringLiteral(": ") + e.message();
        }
        if (!stored) {
            err << "zvtool replay: " << error << "\n";
            return 1;
        }
        settings = stored->settings;
        settings.AutoMode = false;
        // Settings stored by a damaged or foreign row are not used as they
        // stand: the same ranges as the options.
        const struct {
            const char *name;
            int value;
            int min, max;
        } ranges[] = {{"platform width", settings.PlatformScalesWidth, 1, 100000},
                      {"threshold", settings.LimitWeight, 0, 1000000000},
                      {"axle load limit", settings.LimitLoad, 0, 1000000000},
                      {"decimal point", settings.DecimalPoint, 0, 2}};
        for (const auto &r : ranges)
            if (r.value < r.min || r.value > r.max) {
                err << "zvtool replay: the measurement " << (byCapture ? "number " : "of event ") << key
                    << " was stored with " << r.name << " " << r.value << ", outside " << r.min << ".." << r.max
                    << "; it is not processed again\n";
                return 1;
            }
        if (p.isSet(QStringLiteral("axles")))
            settings.AxleCountToFind = intOption(p, QStringLiteral("axles"), 1, MaxCaptureLines);
        fileLines = stored->lines;
    } else {
        try {
            settings = settingsFrom(p);
        } catch (const Failure &f) {
            err << "zvtool replay: " << f.text << "\n";
            return f.code;
        }
        QFile file(p.positionalArguments().first());
        if (!file.open(QIODevice::ReadOnly)) {
            err << "zvtool replay: cannot read \"" << file.fileName() << "\": " << file.errorString() << "\n";
            return 1;
        }
        // Read in pieces up to a stated limit: a capture is one measurement
        // (at most MaxCaptureLines readings are processed), never the
        // endless output of a device or a file of another kind.
        const std::optional<QByteArray> read = zv::readAtMost(file, MaxReplayBytes);
        if (!read) {
            err << "zvtool replay: \"" << file.fileName() << "\" is larger than " << MaxReplayBytes / (1024 * 1024)
                << " MB: a capture holds one measurement (" << MaxCaptureLines
                << " readings are processed at most); refused\n";
            return 1;
        }
        const QByteArray &bytes = *read;
        if (file.error() != QFileDevice::NoError) {
            err << "zvtool replay: cannot read \"" << file.fileName() << "\": " << file.errorString() << "\n";
            return 1;
        }
        fileLines = splitCaptureLines(bytes);
    }

    // Automatic weighing: every line passes the live detection as a received
    // block; the capture holds the lines after the one that started it.
    AutoWeighing live;
    QStringList capture;
    if (settings.AutoMode) {
        live.setSettings(settings.LimitWeight, settings.DecimalPoint);
        live.switchAutomatic(true);
        for (const QString &line : fileLines) {
            if (live.captureOn())
                capture.append(line);
            const QString w = extractWeight(line.toLatin1(), settings.DecimalPoint != 0);
            if (!w.isEmpty())
                live.onReading(w);
        }
        settings.AxleCountToFind = live.endMeasurement();
    } else {
        capture = fileLines;
    }

    const ProcessingResult r = DataProcessing(capture, settings);
    const bool weighed = r.outcome == ProcessingOutcome::Recorded || r.outcome == ProcessingOutcome::SpeedQuestion;

    std::string out = "{";
    out += "\"lines\": " + std::to_string(r.lines);
    out += ", \"capture_cut\": " + std::string(boolean(r.captureCut));
    out += ", \"readings\": " + std::to_string(r.readingCount());
    out += ", \"axles_to_find\": " + std::to_string(r.axlesToFind);
    out += ", \"axles_found\": " + std::to_string(r.axlesFound);
    out += ", \"outcome\": " + quoted(outcomeName(r.outcome));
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
        out += ", \"speed_kmh\": " + (a.speedKmh ? number(*a.speedKmh) : std::string("null"));
        out += ", \"too_fast\": " + std::string(boolean(a.tooFast));
        out += ", \"over_limit\": " + std::string(boolean(a.overLimit));
        out += "}";
    }
    out += "]";
    out += ", \"total\": " + (weighed ? number(r.total) : std::string("null"));
    if (settings.AutoMode) {
        out += ", \"live_axles\": " + std::to_string(live.AutoAxleCount());
        out += ", \"live_rows\": [";
        const auto &rows = live.rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            out += i ? ", {" : "{";
            out += "\"number\": " + rows[i].number.toStdString();
            out += ", \"weight\": " + rows[i].weight.toStdString();
            out += "}";
        }
        out += "]";
    }
    out += "}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}
