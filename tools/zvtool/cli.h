#pragma once
// The conventions every subcommand of zvtool keeps, in one place:
//  - the table of subcommands (commands.cpp) with each one's usage line and
//    help; `--help`, `-h` or `help` print it on stdout with exit code 0;
//  - a wrong or missing value on the command line is a UsageError: the
//    message names the option and why, on stderr, exit code 2;
//  - a failure of the work is a WorkError (or the command returns 1): the
//    message names the file or the object, exit code 1;
//  - long work shows its progress on stderr (ProgressLine).
// A new subcommand is one row of the table and one run function that reads
// its options through Options.
#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/settingsvalues.h"

namespace zvtool {

struct UsageError {
    QString text;
};
struct WorkError {
    QString text;
};

struct Command {
    const char *name;    // "report", "db backup"
    const char *summary; // one line for the list of commands
    // What follows "zvtool <name> " on the usage line; further forms on
    // further lines ("ФАЙЛ [параметры]\n--list [параметры]").
    const char *usage;
    const char *help; // the description and the options
    int (*run)(const QStringList &args);
};

// Every subcommand, in the order of the list (commands.cpp).
const std::vector<Command> &commands();
// The help of a subcommand as printed by --help.
QString helpText(const Command &command);

// The options of one run of a subcommand: "--name VALUE", "--name=VALUE",
// flags, and positional arguments ("--" ends the options). An unknown
// option or a missing value is a UsageError.
class Options {
public:
    // valued: options that take a value; flags: options that do not.
    Options(const QStringList &args, const QStringList &valued, const QStringList &flags = {});

    bool isSet(const QString &name) const { return m_values.contains(name); }
    QString value(const QString &name) const { return m_values.value(name); }
    const QStringList &positionalArguments() const { return m_positional; }

    // The value of an option that must be given.
    QString required(const QString &name) const;
    // A whole number from min to max; nullopt when the option is not given.
    std::optional<int> integer(const QString &name, int min, int max) const;
    // A date dd.mm.yyyy (or yyyy-mm-dd); nullopt when not given.
    std::optional<QDate> date(const QString &name) const;
    // Exactly `count` positional arguments, named for the message ("ФАЙЛ").
    void expectPositional(const QStringList &names) const;
    void expectNoPositional() const { expectPositional({}); }

private:
    QHash<QString, QString> m_values;
    QStringList m_positional;
};

// The date forms the tool accepts: dd.mm.yyyy, else yyyy-mm-dd; invalid otherwise.
QDate parseDate(const QString &text);

// The applied settings of belvor.ini beside the program (defaults without
// it; after a bad value the keys read before it stay).
zv::SettingsValues programSettings();

// Points the alias zv at --db DIR when given.
void useDatabaseOption(const Options &options);

// Progress of long work on stderr: on a terminal one line rewritten in
// place a few times a second; otherwise (a log, a pipe) a line every few
// seconds. Nothing for work that ends within a second. show() tells the
// state; a step that takes long without telling anything (a file being
// written) still shows its line on time, with the last state told.
class ProgressLine {
public:
    explicit ProgressLine(QString what);
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;
    void show(const QString &state);
    // Ends the line; nothing is printed after it.
    void finish();

private:
    bool due() const;
    void print();
    void keepShowing();

    QString m_what;
    bool m_tty;
    qint64 m_interval;
    bool m_open = false;
    QString m_state;
    QElapsedTimer m_started, m_last;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_ticker;
};

} // namespace zvtool
