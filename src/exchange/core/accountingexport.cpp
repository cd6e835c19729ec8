#include "exchange/core/accountingexport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cerrno>

#include "base/atomicfile.h"
#include "base/clock.h"
#include "base/cp1251.h"
#include "exchange/core/exchangeerror.h"
#include "store/core/database.h"
#include "store/core/dberror.h"

namespace zv::exchange {

namespace {

using zv::store::Database;
using zv::store::DbError;

// A value may not break the line or shift the columns.
QString cleanField(QString value)
{
    for (QChar &c : value)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return value;
}

} // namespace

QByteArray exportLine(const ExportRow &row)
{
    const QStringList fields{row.date.toString(QStringLiteral("dd.MM.yyyy")),
                             row.time,
                             row.stateNumb,
                             row.stateNumT,
                             row.codCargo,
                             row.nameCargo,
                             row.weight,
                             row.netWeight,
                             row.driver};
    QStringList cleaned;
    for (const QString &f : fields)
        cleaned << cleanField(f);
    return toCp1251(cleaned.join(QLatin1Char('\t'))) + QByteArray("\r\n");
}

std::optional<ExportRow> readWeighing(int eventId)
{
    QSqlQuery q = Database::prepare(QStringLiteral(
        "SELECT EJ.DATE_EVEN, EJ.TIME_EVEN, T.STATENUMB, T.STATENUM_T, C.CODCARGO, C.NAMECARGO, EJ.WCARGO, "
        "EJ.RESFIELD_1, D.LASTN_DRIV, D.FIRSN_DRIV, D.PATR_DRIV "
        "FROM EVENJRN EJ "
        "LEFT JOIN CARGO C ON C.ID_CARGO = EJ.ID_CARGO "
        "LEFT JOIN DRIVER D ON D.ID_DRIVER = EJ.ID_DRIVER "
        "LEFT JOIN TRANSPORT T ON T.ID_TRANSP = EJ.ID_TRANSP "
        "WHERE EJ.ID_RECORD = ?"));
    q.addBindValue(eventId);
    Database::exec(q);
    if (!q.next())
        return std::nullopt;
    ExportRow r;
    r.date = QDate::fromString(q.value(0).toString().left(10), Qt::ISODate);
    r.time = q.value(1).toString();
    r.stateNumb = q.value(2).toString();
    r.stateNumT = q.value(3).toString();
    r.codCargo = q.value(4).toString();
    r.nameCargo = q.value(5).toString();
    r.weight = q.value(6).toString();
    r.netWeight = q.value(7).toString();
    // The parts of the name that are there, one blank between them: a driver
    // without patronymic is "Петров Пётр", not "Петров Пётр ".
    QStringList name;
    for (int i = 8; i <= 10; ++i)
        if (const QString part = q.value(i).toString().trimmed(); !part.isEmpty())
            name << part;
    r.driver = name.join(QLatin1Char(' '));
    return r;
}

namespace {

// The day's counter of NUMBERW; 0 when the day has none.
int storedNumber(const QDate &today)
{
    QSqlQuery find =
        Database::prepare(QStringLiteral("SELECT NUMBER_W FROM NUMBERW WHERE DATE_W = ? ORDER BY _rowid_ LIMIT 1"));
    find.addBindValue(today.toString(Qt::ISODate));
    Database::exec(find);
    return find.next() ? find.value(0).toInt() : 0;
}

// Stores the day's counter.
void storeNumber(const QDate &today, int number)
{
    const QString day = today.toString(Qt::ISODate);
    QSqlQuery find =
        Database::prepare(QStringLiteral("SELECT _rowid_ FROM NUMBERW WHERE DATE_W = ? ORDER BY _rowid_ LIMIT 1"));
    find.addBindValue(day);
    Database::exec(find);
    if (find.next()) {
        const qint64 rowid = find.value(0).toLongLong();
        find.finish();
        QSqlQuery store = Database::prepare(QStringLiteral("UPDATE NUMBERW SET NUMBER_W = ? WHERE _rowid_ = ?"));
        store.addBindValue(number);
        store.addBindValue(rowid);
        Database::exec(store);
        return;
    }
    find.finish();
    QSqlQuery add = Database::prepare(QStringLiteral("INSERT INTO NUMBERW (DATE_W, NUMBER_W) VALUES (?, ?)"));
    add.addBindValue(day);
    add.addBindValue(number);
    Database::exec(add);
}

// The highest N of the files "<day>_N.xls" (any letter case) in the folder.
int highestNumberInFolder(const QString &folder, const QString &day)
{
    const QRegularExpression re(QStringLiteral("^%1_(\\d{1,9})\\.xls$").arg(QRegularExpression::escape(day)),
                                QRegularExpression::CaseInsensitiveOption);
    int highest = 0;
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const auto m = re.match(name);
        if (m.hasMatch())
            highest = std::max(highest, m.captured(1).toInt());
    }
    return highest;
}

} // namespace

QString GenerateFileName(const QDate &today, int *numberOut)
{
    const QString day = today.toString(Qt::ISODate);
    QSqlQuery find = Database::prepare(
        QStringLiteral("SELECT _rowid_, NUMBER_W FROM NUMBERW WHERE DATE_W = ? ORDER BY _rowid_ LIMIT 1"));
    find.addBindValue(day);
    Database::exec(find);
    int number = 1;
    if (find.next()) {
        const qint64 rowid = find.value(0).toLongLong();
        number = find.value(1).toInt() + 1;
        find.finish();
        QSqlQuery store = Database::prepare(QStringLiteral("UPDATE NUMBERW SET NUMBER_W = ? WHERE _rowid_ = ?"));
        store.addBindValue(number);
        store.addBindValue(rowid);
        Database::exec(store);
    } else {
        find.finish();
        QSqlQuery add = Database::prepare(QStringLiteral("INSERT INTO NUMBERW (DATE_W, NUMBER_W) VALUES (?, 1)"));
        add.addBindValue(day);
        Database::exec(add);
    }
    if (numberOut)
        *numberOut = number;
    return today.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('_') + QString::number(number);
}

void checkExchangeFolder(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        throw ExchangeError(QStringLiteral("Не задан каталог для файлов \"1С\": укажите его в файле belvor.ini, "
                                           "ключ \"Path1C\" раздела \"Set 1C\""));
    const QFileInfo info(folder);
    if (!info.isDir())
        throw ExchangeError(QStringLiteral("Каталог для файлов \"1С\" \"%1\" не найден: проверьте ключ \"Path1C\" "
                                           "раздела \"Set 1C\" в файле belvor.ini")
                                .arg(QDir::toNativeSeparators(folder)));
}

ExportedFile exportWeighing(const ExportRow &row, const QString &folder, const QDate &today)
{
    if (row.netWeight.trimmed().isEmpty())
        throw ExchangeError(NoNetWeightMessage);
    checkExchangeFolder(folder);
    const QByteArray line = exportLine(row);
    const QString day = today.toString(QStringLiteral("dd.MM.yyyy"));
    const auto failure = [&](const QString &reason) {
        return ExchangeError(QStringLiteral("Файл для \"1С\" не записан в каталог \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(folder), reason));
    };

    // The bytes are written and synced under a temporary name first: a full
    // disk costs neither a number nor a file under the final name.
    AtomicFile file(QDir(folder).filePath(day + QStringLiteral(".xls")));
    if (!file.open() || !file.write(line))
        throw failure(file.errorString());

    Database::beginTransaction();
    ExportedFile out;
    bool linked = false;
    try {
        // The next number after the counter and after every file of the day
        // in the folder (the counter may be behind it: a restored database,
        // a kill between the file and the counter). An unread file is never
        // replaced: a name taken meanwhile moves on to the next number.
        int number = std::max(storedNumber(today), highestNumberInFolder(folder, day)) + 1;
        for (;; ++number) {
            out.number = number;
            out.name = day + QLatin1Char('_') + QString::number(number);
            out.fileName = out.name + QStringLiteral(".xls");
            out.path = QDir(folder).filePath(out.fileName);
            file.setFinalPath(out.path);
            if (file.commitAsNew()) {
                linked = true;
                break;
            }
            if (file.error() != EEXIST)
                throw failure(file.errorString());
        }
        storeNumber(today, number);
    } catch (...) {
        Database::rollback();
        // The number was not stored: the file must not stay either.
        if (linked)
            QFile::remove(out.path);
        throw;
    }
    try {
        Database::commit();
    } catch (...) {
        // The number was not stored: the file must not stay either.
        Database::rollback();
        QFile::remove(out.path);
        throw;
    }
    return out;
}

ExportedFile exportWeighing(int eventId, const QString &folder)
{
    const auto row = readWeighing(eventId);
    // No row chosen is the operator's case; a number that names no event is
    // said as such (a row deleted meanwhile, a mistyped number in zvtool).
    if (!row && eventId <= 0)
        throw ExchangeError(NoNetWeightMessage);
    if (!row)
        throw ExchangeError(QStringLiteral("В журнале нет события с номером %1").arg(eventId));
    return exportWeighing(*row, folder, Clock::today());
}

QString exportedMessage(const ExportedFile &file, const QString &folder)
{
    return QStringLiteral("Файл - ") + file.fileName + QStringLiteral(" записан в каталог ") + folder;
}

} // namespace zv::exchange
