// zvtool: the command-line companion of the workstation. The subcommands
// and their help are the table of commands.cpp; the conventions they keep
// are those of cli.h.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <memory>

#include "cli.h"
#include "commands.h"

namespace {

// Qt's own remarks about the platform (a missing XDG_RUNTIME_DIR outside a
// desktop session, the offscreen platform's notes) are not the tool's
// business; the tool's messages never go through Qt's message handler.
void quietQt(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
        return;
    Q_UNUSED(context);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool isHelp(const QString &word)
{
    return word == QLatin1String("--help") || word == QLatin1String("-h") || word == QLatin1String("help");
}

QString overview()
{
    QString text = QStringLiteral("Использование: zvtool КОМАНДА [параметры]\n"
                                  "Рабочее место ZV в командной строке: база данных и её резервные копии, отчёты,\n"
                                  "обмен с учётной системой, имитатор весового индикатора.\n\nКоманды:\n");
    for (const zvtool::Command &c : zvtool::commands())
        text += QStringLiteral("  %1 %2\n").arg(QString::fromUtf8(c.name), -14).arg(QString::fromUtf8(c.summary));
    text += QStringLiteral("\nСправка по команде: zvtool КОМАНДА --help. Версия: zvtool --version.\n"
                           "Всё после -- — аргументы команды, даже начинающиеся с «-».\n");
    return text;
}

// The command named by the first words of args (the longest name that
// fits: "db backup" before "db"); the words used are removed.
const zvtool::Command *find(QStringList &args)
{
    const zvtool::Command *best = nullptr;
    int bestWords = 0;
    for (const zvtool::Command &c : zvtool::commands()) {
        const QStringList words = QString::fromUtf8(c.name).split(QLatin1Char(' '));
        if (words.size() > args.size() || words.size() <= bestWords)
            continue;
        if (args.mid(0, words.size()) == words) {
            best = &c;
            bestWords = int(words.size());
        }
    }
    if (best)
        args = args.mid(bestWords);
    return best;
}

// The commands whose name begins with `group` ("db"), for its help.
QString groupHelp(const QString &group)
{
    QString text = QStringLiteral("Использование: zvtool %1 КОМАНДА [параметры]\n\nКоманды:\n").arg(group);
    for (const zvtool::Command &c : zvtool::commands())
        if (QString::fromUtf8(c.name).startsWith(group + QLatin1Char(' ')))
            text += QStringLiteral("  %1 %2\n").arg(QString::fromUtf8(c.name), -14).arg(QString::fromUtf8(c.summary));
    text += QStringLiteral("\nСправка по команде: zvtool %1 КОМАНДА --help.\n").arg(group);
    return text;
}

bool isGroup(const QString &word)
{
    for (const zvtool::Command &c : zvtool::commands())
        if (QString::fromUtf8(c.name).startsWith(word + QLatin1Char(' ')))
            return true;
    return false;
}

int usageError(const QString &where, const QString &text, const QString &helpHint)
{
    QTextStream(stderr) << where << ": " << text << "\nСправка: " << helpHint << "\n";
    return 2;
}

// The command line run: its exit code.
int run(QCoreApplication &app);

// Output that could not be written (a full disk, a closed pipe, /dev/full)
// is a failure of the work: what was asked for did not arrive.
int checkedOutput(int code)
{
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (!failed)
        return code;
    QTextStream(stderr) << "zvtool: ошибка записи в стандартный вывод: вывод не записан полностью\n";
    return code == 0 ? 1 : code;
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietQt);
    // Drawing a report needs fonts, hence the GUI application object; it
    // runs without a display (offscreen) unless told otherwise.
    const bool drawing = argc > 1 && (std::strcmp(argv[1], "report") == 0 || std::strcmp(argv[1], "waybill") == 0);
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(drawing ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    return checkedOutput(run(*app));
}

namespace {

int run(QCoreApplication &app)
{
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);

    if (args.isEmpty())
        return usageError(QStringLiteral("zvtool"), QStringLiteral("не указана команда"),
                          QStringLiteral("zvtool --help"));
    if (args.first() == QLatin1String("--version")) {
        out << "zvtool " << ZV_VERSION << "\n";
        return 0;
    }
    // "zvtool help", "zvtool --help", and "zvtool help КОМАНДА".
    if (isHelp(args.first())) {
        args.removeFirst();
        if (args.isEmpty()) {
            out << overview();
            return 0;
        }
        const QString asked = args.join(QLatin1Char(' '));
        if (const zvtool::Command *c = find(args); c && args.isEmpty()) {
            out << zvtool::helpText(*c);
            return 0;
        }
        if (isGroup(asked)) {
            out << groupHelp(asked);
            return 0;
        }
        return usageError(QStringLiteral("zvtool"), QStringLiteral("нет команды \"%1\"").arg(asked),
                          QStringLiteral("zvtool --help"));
    }

    const QString first = args.first();
    const zvtool::Command *command = find(args);
    if (!command) {
        if (isGroup(first)) {
            args.removeFirst();
            if (args.isEmpty())
                return usageError(QStringLiteral("zvtool ") + first, QStringLiteral("не указана команда"),
                                  QStringLiteral("zvtool %1 --help").arg(first));
            if (args.size() == 1 && isHelp(args.first())) {
                out << groupHelp(first);
                return 0;
            }
            return usageError(QStringLiteral("zvtool ") + first, QStringLiteral("нет команды \"%1\"").arg(args.first()),
                              QStringLiteral("zvtool %1 --help").arg(first));
        }
        return usageError(QStringLiteral("zvtool"), QStringLiteral("нет команды \"%1\"").arg(first),
                          QStringLiteral("zvtool --help"));
    }

    const QString name = QString::fromUtf8(command->name);
    // --help or -h anywhere before "--", or "help" alone.
    const qsizetype end = args.indexOf(QStringLiteral("--"));
    const QStringList options = end < 0 ? args : args.mid(0, end);
    if (options.contains(QStringLiteral("--help")) || options.contains(QStringLiteral("-h"))
        || (args.size() == 1 && args.first() == QLatin1String("help"))) {
        out << zvtool::helpText(*command);
        return 0;
    }
    try {
        return command->run(args);
    } catch (const zvtool::UsageError &e) {
        return usageError(QStringLiteral("zvtool ") + name, e.text, QStringLiteral("zvtool %1 --help").arg(name));
    } catch (const zvtool::WorkError &e) {
        QTextStream(stderr) << "zvtool " << name << ": " << e.text << "\n";
        return 1;
    }
}

} // namespace
