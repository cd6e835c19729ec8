/*
 * Shared command-line machinery for zvtool subcommands: it builds a command's help text from its
 * usage, summary and help strings, parses arguments into Options (bad input throws UsageError),
 * reads dates in two forms, points the database at --db and reads the program's settings file.
 * ProgressLine writes progress to stderr from two threads: the caller's show() and a ticker thread
 * started in the constructor. Both print under one mutex and share the state text, the last-print
 * timer and the stop flag. finish(), which the destructor also runs, stops the ticker and joins
 * it.
 */
#include "cli.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "base/inifile.h"
#include "base/paths.h"
#include "base/settingsfile.h"
#include "store/core/database.h"
#include "store/core/dberror.h"
#include "store/core/location.h"

namespace zvtool {

// Each line of usage is one form. The first is prefixed with "Использование: " and the rest with
// spaces of the same width, so the forms line up. For "db backup" with usage "ФАЙЛ
// [параметры]\n--list [параметры]", the second line reads "               zvtool db backup --list
// [параметры]". An empty form prints only "zvtool name".
QString helpText(const Command &command)
{
    QString text;
    const QStringList forms = QString::fromUtf8(command.usage).split(QLatin1Char('\n'));
    for (int i = 0; i < forms.size(); ++i)
        text += (i == 0 ? QStringLiteral("Использование: ") : QStringLiteral("               "))
                + QStringLiteral("zvtool ") + QString::fromUtf8(command.name)
                + (forms[i].isEmpty() ? QString() : QLatin1Char(' ') + forms[i]) + QLatin1Char('\n');
    const QString summary = QString::fromUtf8(command.summary);
    // The summary's first letter is made upper case and a period is added.
    text += summary.left(1).toUpper() + summary.mid(1) + QStringLiteral(".\n");
    QString help = QString::fromUtf8(command.help);
    if (!help.isEmpty() && !help.endsWith(QLatin1Char('\n')))
        help += QLatin1Char('\n');
    // Every command that reads the database names the same option.
    if (QString::fromUtf8(command.usage).contains(QLatin1String("--db")) && !help.contains(QLatin1String("  --db ")))
        help += QStringLiteral("  --db КАТАЛОГ        каталог базы данных zv.db (по умолчанию: псевдоним zv\n"
                               "                      из aliases.ini рядом с программой) или адрес сервера\n"
                               "                      postgresql://...\n");
    // A blank line separates the help from the summary; without help, nothing follows the summary.
    if (!help.isEmpty())
        text += QLatin1Char('\n') + help;
    return text;
}

// Walks the arguments once. A single dash followed by more characters is refused, while "-" alone
// stays positional. When an option is repeated, QHash::insert keeps the last value.
Options::Options(const QStringList &args, const QStringList &valued, const QStringList &flags)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--")) {
            m_positional += args.mid(i + 1);
            break;
        }
        if (!a.startsWith(QLatin1String("--"))) {
            if (a.size() > 1 && a.startsWith(QLatin1Char('-')))
                throw UsageError{QStringLiteral("неизвестный параметр %1").arg(a)};
            m_positional << a;
            continue;
        }
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        // For "--from=01.03.2026", eq is 6, so the name is mid(2, 4) = "from"; without '=' the
        // whole rest is the name.
        const QString name = a.mid(2, eq < 0 ? -1 : eq - 2);
        if (valued.contains(name)) {
            if (eq >= 0) {
                m_values.insert(name, a.mid(eq + 1));
                continue;
            }
            // The next word is the value, unless it is another option.
            const bool nextIsOption = i + 1 < args.size() && args[i + 1].startsWith(QLatin1String("--"))
                                      && (valued.contains(args[i + 1].mid(2).section(QLatin1Char('='), 0, 0))
                                          || flags.contains(args[i + 1].mid(2)) || args[i + 1] == QLatin1String("--"));
            // A lone "--from" at the end fails on the size check. "--from --to" fails as well,
            // because --to is a known option. An unknown "--word" after it is taken as the value.
            if (i + 1 >= args.size() || nextIsOption)
                throw UsageError{QStringLiteral("--%1: не указано значение").arg(name)};
            m_values.insert(name, args[++i]);
        } else if (flags.contains(name)) {
            if (eq >= 0)
                throw UsageError{QStringLiteral("--%1 не принимает значения").arg(name)};
            // A flag is stored with an empty value; isSet tests only its presence.
            m_values.insert(name, QString());
        } else {
            throw UsageError{QStringLiteral("неизвестный параметр --%1").arg(name)};
        }
    }
}

QString Options::required(const QString &name) const
{
    if (!isSet(name))
        throw UsageError{QStringLiteral("не указан параметр --%1").arg(name)};
    const QString v = value(name);
    // A value that is only spaces counts as missing.
    if (v.trimmed().isEmpty())
        throw UsageError{QStringLiteral("--%1: пустое значение").arg(name)};
    return v;
}

std::optional<int> Options::integer(const QString &name, int min, int max) const
{
    if (!isSet(name))
        return std::nullopt;
    bool ok = false;
    // The value is trimmed before toInt, and both bounds are inclusive. The message quotes the
    // value as given, untrimmed.
    const int n = value(name).trimmed().toInt(&ok);
    if (!ok || n < min || n > max)
        throw UsageError{QStringLiteral("--%1: \"%2\" не является целым числом от %3 до %4")
                             .arg(name, value(name))
                             .arg(min)
                             .arg(max)};
    return n;
}

std::optional<QDate> Options::date(const QString &name) const
{
    if (!isSet(name))
        return std::nullopt;
    const QDate d = parseDate(value(name).trimmed());
    if (!d.isValid())
        throw UsageError{QStringLiteral("--%1: \"%2\" не является датой (дд.мм.гггг)").arg(name, value(name))};
    return d;
}

// With too few arguments, the message names the first one missing; with too many, it quotes the
// first extra one. For names {"ФАЙЛ"} and no arguments, the message is "не указан аргумент ФАЙЛ".
void Options::expectPositional(const QStringList &names) const
{
    if (m_positional.size() < names.size())
        throw UsageError{QStringLiteral("не указан аргумент %1").arg(names.at(m_positional.size()))};
    if (m_positional.size() > names.size())
        throw UsageError{QStringLiteral("лишний аргумент \"%1\"").arg(m_positional.at(names.size()))};
}

QDate parseDate(const QString &text)
{
    // The ISO form is tried only when dd.MM.yyyy fails. An impossible day such as 31.02 fails both
    // forms and stays invalid.
    QDate d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::fromString(text, Qt::ISODate);
    return d;
}

void useDatabaseOption(const Options &options)
{
    if (!options.isSet(QStringLiteral("db")))
        return;
    // required() refuses "--db" with a blank value.
    const QString db = options.required(QStringLiteral("db"));
    QString location;
    try {
        location = zv::store::resolveLocation(db);
    } catch (const zv::store::DbError &e) {
        // A location that cannot be resolved becomes a usage error with exit 2, not a work
        // failure.
        throw UsageError{QStringLiteral("--db: %1").arg(e.message())};
    }
    zv::store::Database::setDirectory(location);
}

namespace {
// Seconds between progress lines when stderr is not a terminal;
// ZVTOOL_PROGRESS_MS overrides it (the tests ask for every step).
qint64 quietInterval()
{
    bool ok = false;
    const qint64 ms = qEnvironmentVariable("ZVTOOL_PROGRESS_MS").toLongLong(&ok);
    // A missing, unparsable or negative value gives 5000 ms; 0 is allowed and makes every show()
    // due.
    return ok && ms >= 0 ? ms : 5000;
}
} // namespace

// m_interval reads m_tty, which is declared and so initialised before it. The ticker is started
// last, since it reads the timers and the interval.
ProgressLine::ProgressLine(QString what)
    : m_what(std::move(what)), m_tty(::isatty(::fileno(stderr)) != 0), m_interval(m_tty ? 200 : quietInterval())
{
    m_started.start();
    m_last.start();
    m_ticker = std::thread([this] { keepShowing(); });
}

ProgressLine::~ProgressLine() { finish(); }

// Nothing is printed before the first show(). On a terminal the first print can only come once a
// second has passed since construction, and later prints come at least 200 ms apart.
bool ProgressLine::due() const
{
    // Work that ends within a second shows nothing on a terminal.
    return !m_state.isEmpty() && (!m_tty || m_started.elapsed() >= 1000) && m_last.elapsed() >= m_interval;
}

void ProgressLine::print()
{
    // On a terminal, "\r" and the erase-line escape rewrite the same line. Elsewhere each print is
    // a whole line of its own.
    const QByteArray text = (m_what + QStringLiteral(": ") + m_state).toLocal8Bit();
    if (m_tty)
        std::fprintf(stderr, "\r\033[K%s", text.constData());
    else
        std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
    // Records an unterminated terminal line, so that finish() closes it with a newline.
    m_open = m_tty;
    m_last.restart();
}

void ProgressLine::show(const QString &state)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Once finish() has run, new states are dropped, so nothing is printed after the line has
    // ended.
    if (m_stop)
        return;
    m_state = state;
    if (due())
        print();
}

// The line of a step that tells nothing for a while: the last state again,
// at the same pace.
void ProgressLine::keepShowing()
{
    // The ticker wakes at least every 200 ms, even when the interval is 0. wait_for returns true
    // only once m_stop is set, which ends the loop. On a timeout it prints the last state if that
    // is due, holding the same mutex as show().
    const auto period = std::chrono::milliseconds(std::max<qint64>(m_interval, 200));
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, period, [this] { return m_stop; }))
        if (due())
            print();
}

// A second call does nothing more: m_stop is already set, m_open is false and the joined thread is
// no longer joinable.
void ProgressLine::finish()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        if (m_open)
            std::fputs("\n", stderr);
        m_open = false;
    }
    // The notify comes after the lock is released, so the ticker can take the mutex at once and
    // leave.
    m_wake.notify_all();
    if (m_ticker.joinable())
        m_ticker.join();
}

zv::SettingsValues programSettings()
{
    zv::SettingsValues applied = zv::defaultSettings();
    zv::IniFile ini(zv::Paths::inProgramDir(zv::SettingsFileName));
    // A missing file, or one that fails to load, leaves every setting at its default.
    if (!QFileInfo::exists(ini.path()) || !ini.load())
        return applied;
    zv::SettingsPageState page;
    try {
        // readSettings fills applied in place; page is filled too but not used here.
        zv::readSettings(ini, applied, page);
    } catch (const zv::SettingsError &) {
        // The keys read before the bad value stay; the rest keep their defaults.
    }
    return applied;
}

} // namespace zvtool
