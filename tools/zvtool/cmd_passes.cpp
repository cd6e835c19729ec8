// zvtool passes --from DATE --to DATE [--unrecorded] [--db DIR]: the
// crossings of the platform the workstation saw, one a line.
#include "commands.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

#include "store/core/database.h"
#include "store/core/dberror.h"
#include "store/core/passesrepository.h"

namespace {

const char kHelp[] = R"(Использование: zvtool passes --from ДАТА --to ДАТА [--unrecorded] [--db КАТАЛОГ]

Проезды через весы, которые видела рабочая станция: вес поднялся до порогового
и опустился ниже него. Одна строка на проезд, поля через табуляцию:
  номер, дата (гггг-мм-дд), время въезда, длительность (с), наибольший вес,
  событие журнала (0 - нет), состояние ("записан", "без взвешивания",
  "взвешивание удалено"), как закончился ("съехал", "связь прервана",
  "программа остановлена", "на платформе").

  --from ДАТА     первый день (дд.мм.гггг или гггг-мм-дд)
  --to ДАТА       последний день, включительно
  --unrecorded    только проезды без взвешивания в журнале
  --db КАТАЛОГ    каталог базы данных (по умолчанию - псевдоним zv)
  -h, --help      эта справка

Код завершения: 0 - выполнено, 1 - база данных не прочитана, 2 - неверные параметры.
)";

QDate parseDate(const QString &text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

QString stateText(const zv::store::PassRow &r)
{
    if (r.eventInJournal)
        return QStringLiteral("записан");
    return r.eventId == 0 ? QStringLiteral("без взвешивания") : QStringLiteral("взвешивание удалено");
}

} // namespace

int zvtool::runPasses(const QStringList &args)
{
    QTextStream out(stdout), err(stderr);
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char *name : {"from", "to", "db"})
        p.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    p.addOption(QCommandLineOption(QStringLiteral("unrecorded")));
    p.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    const auto bad = [&err](const QString &text) {
        err << "zvtool passes: " << text << "\n(справка: zvtool passes --help)\n";
        return 2;
    };
    if (!p.parse(QStringList{QStringLiteral("zvtool passes")} + args)) {
        if (!p.unknownOptionNames().isEmpty())
            return bad(QStringLiteral("неизвестный параметр \"%1\"").arg(p.unknownOptionNames().first()));
        // The only other refusal: an option without its value (the last word).
        return bad(QStringLiteral("не задано значение параметра %1").arg(args.value(args.size() - 1)));
    }
    if (p.isSet(QStringLiteral("help"))) {
        out << kHelp;
        return 0;
    }
    if (!p.positionalArguments().isEmpty())
        return bad(QStringLiteral("лишний параметр \"%1\"").arg(p.positionalArguments().first()));
    QDate dates[2];
    const char *names[2] = {"from", "to"};
    for (int i = 0; i < 2; ++i) {
        const QString option = QString::fromLatin1(names[i]);
        if (!p.isSet(option))
            return bad(QStringLiteral("не задан параметр --%1 ДАТА").arg(option));
        dates[i] = parseDate(p.value(option));
        if (!dates[i].isValid())
            return bad(QStringLiteral("--%1: \"%2\" не является датой (дд.мм.гггг или гггг-мм-дд)")
                           .arg(option, p.value(option)));
    }
    if (dates[0] > dates[1])
        return bad(QStringLiteral("дата --from позже даты --to: период пуст"));
    if (p.isSet(QStringLiteral("db")))
        zv::store::Database::setDirectory(QDir(p.value(QStringLiteral("db"))).absolutePath());

    QList<zv::store::PassRow> rows;
    try {
        rows = zv::store::PassesRepository::list(zv::store::Database::connection(), dates[0], dates[1],
                                                 p.isSet(QStringLiteral("unrecorded")));
    } catch (const zv::store::DbError &e) {
        err << "zvtool passes: " << QDir::toNativeSeparators(zv::store::Database::filePath()) << ": " << e.message()
            << "\n";
        return 1;
    }
    for (const zv::store::PassRow &r : rows)
        out << r.id << '\t' << r.begin.toString(QStringLiteral("yyyy-MM-dd")) << '\t'
            << r.begin.toString(QStringLiteral("HH:mm:ss")) << '\t' << QString::number(r.durationSeconds, 'f', 1)
            << '\t' << r.peak << '\t' << r.eventId << '\t' << stateText(r) << '\t'
            << zv::store::PassesRepository::endingText(r.ending) << '\n';
    return 0;
}
