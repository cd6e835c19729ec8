#include "exchange/core/cargosync.h"

#include "base/boundedread.h"
#include "store/core/identifiers.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

#include "base/cp1251.h"
#include "exchange/core/exchangeerror.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/dberror.h"

namespace zv::exchange {

namespace {

using zv::store::Database;
using zv::store::DbError;

int columnWidth(const char *table, const char *column, int fallback)
{
    if (const auto *t = zv::store::findTable(QString::fromLatin1(table)))
        for (const auto &c : t->columns)
            if (c.name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0 && c.size > 0)
                return c.size;
    return fallback;
}

// Runs `work` in one transaction: all of it is stored or nothing.
template<typename Work>
void inTransaction(Work work)
{
    Database::beginTransaction();
    try {
        work();
        Database::commit();
    } catch (...) {
        Database::rollback();
        throw;
    }
}

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

// Replaces every control character of the text with a blank; the count.
int replaceControls(QString &text)
{
    int n = 0;
    for (QChar &c : text)
        if (isControl(c)) {
            c = QLatin1Char(' ');
            ++n;
        }
    return n;
}

} // namespace

int cargoCodeWidth() { return std::min(columnWidth("CARGO", "CODCARGO", 30), columnWidth("MEMCARGO", "F1", 30)); }

int cargoNameWidth() { return std::min(columnWidth("CARGO", "NAMECARGO", 150), columnWidth("MEMCARGO", "F2", 150)); }

ParsedLine parse1CLine(QStringView line)
{
    // Blanks after the closing quote (a padded line) are not part of it.
    while (!line.isEmpty()
           && (line.back() == QLatin1Char(' ') || line.back() == QLatin1Char('\t') || line.back() == QLatin1Char('\r')))
        line.chop(1);
    ParsedLine p;
    if (line.trimmed().isEmpty()) {
        p.problem = LineProblem::Blank;
        return p;
    }
    if (line.front() != QLatin1Char('"')) {
        p.problem = LineProblem::NotQuoted;
        return p;
    }
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma < 0) {
        p.problem = LineProblem::NoComma;
        return p;
    }
    // The code stands between the first quote and a quote right before the
    // comma; the name between a quote right after it and the last character.
    const qsizetype last = line.size() - 1;
    if (comma < 2 || line[comma - 1] != QLatin1Char('"') || comma + 1 >= last || line[comma + 1] != QLatin1Char('"')
        || line[last] != QLatin1Char('"')) {
        p.problem = LineProblem::NotQuoted;
        return p;
    }
    p.code = line.mid(1, comma - 2).toString();
    p.name = line.mid(comma + 2, last - comma - 2).toString();
    if (p.code.trimmed().isEmpty())
        p.problem = LineProblem::EmptyCode;
    else if (p.name.trimmed().isEmpty())
        p.problem = LineProblem::EmptyName;
    else if (p.code.size() > cargoCodeWidth())
        p.problem = LineProblem::CodeTooLong;
    else if (p.name.size() > cargoNameWidth())
        p.problem = LineProblem::NameTooLong;
    if (!p.ok()) {
        p.code.clear();
        p.name.clear();
    }
    return p;
}

QString problemText(LineProblem problem)
{
    switch (problem) {
    case LineProblem::None:
        return QString();
    case LineProblem::Blank:
        return QStringLiteral("пустая строка");
    case LineProblem::NotQuoted:
        return QStringLiteral("код и наименование не заключены в кавычки");
    case LineProblem::NoComma:
        return QStringLiteral("нет запятой между кодом и наименованием");
    case LineProblem::EmptyCode:
        return QStringLiteral("пустой код");
    case LineProblem::EmptyName:
        return QStringLiteral("пустое наименование");
    case LineProblem::CodeTooLong:
        return QStringLiteral("код длиннее %1 символов").arg(cargoCodeWidth());
    case LineProblem::NameTooLong:
        return QStringLiteral("наименование длиннее %1 символов").arg(cargoNameWidth());
    }
    return QString();
}

QString decodeNomenclature(const QByteArray &bytes, QString *encoding)
{
    const auto refuse = [] {
        throw ExchangeError(QStringLiteral("Файл не является текстом справочника \"Номенклатура\": ожидается текст "
                                           "в кодировке Windows-1251 (или UTF-8)"));
    };
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0'))
        refuse();
    // A text has a control character now and then at most (a stray ESC);
    // a file of other data has them everywhere.
    qsizetype controls = 0;
    for (const char c : bytes)
        if ((uchar(c) < 0x20 || c == 0x7F) && c != '\t' && c != '\r' && c != '\n')
            ++controls;
    if (controls > 16 && controls * 100 > bytes.size())
        refuse();
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    bool nonAscii = false;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            nonAscii = true;
            break;
        }
    if (bom || nonAscii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bom ? bytes.mid(3) : bytes);
        if (!utf8.hasError()) {
            if (encoding)
                *encoding = QStringLiteral("UTF-8");
            return text;
        }
        // A byte order mark promises UTF-8: broken UTF-8 behind it is not
        // guessed at.
        if (bom)
            refuse();
    }
    if (encoding)
        *encoding = QStringLiteral("Windows-1251");
    return fromCp1251(bytes);
}

NomenclatureFile parseNomenclature(const QString &text)
{
    NomenclatureFile f;
    // Lines end in CR LF, LF or CR alone (as an old editor writes them).
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the break after the last line ends it, it starts none
    f.lines = int(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        ParsedLine p = parse1CLine(lines[i]);
        if (p.ok()) {
            // Control characters (an ESC, a TAB) would reach the terminal,
            // the lists and the accounting file: each becomes a blank.
            f.controlsReplaced += replaceControls(p.code) + replaceControls(p.name);
            f.items.append({i + 1, p.code, p.name});
        } else {
            f.skipped.append({i + 1, p.problem});
        }
    }
    return f;
}

NomenclatureFile readNomenclatureFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(path, file.errorString()));
    // Read up to the stated limit, never the whole of a device or a huge
    // file of other data.
    const std::optional<QByteArray> read = zv::readAtMost(file, MaxNomenclatureBytes);
    if (!read)
        throw ExchangeError(QStringLiteral("Файл \"%1\" больше %2 МБ: это не справочник \"Номенклатура\"")
                                .arg(path)
                                .arg(MaxNomenclatureBytes / (1024 * 1024)));
    const QByteArray &bytes = *read;
    if (file.error() != QFileDevice::NoError)
        throw ExchangeError(QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(path, file.errorString()));
    QString encoding;
    const QString text = decodeNomenclature(bytes, &encoding);
    NomenclatureFile f = parseNomenclature(text);
    f.encoding = encoding;
    return f;
}

QString importMessage(const NomenclatureFile &file)
{
    QString text = QStringLiteral("Из справочника \"Номенклатура\" перенесено ") + QString::number(file.items.size())
                   + QStringLiteral(" записей");
    if (file.controlsReplaced > 0)
        text += QStringLiteral("\nУправляющих символов заменено пробелами: %1").arg(file.controlsReplaced);
    if (!file.skipped.isEmpty()) {
        text += QStringLiteral("\nПропущено строк: %1").arg(file.skipped.size());
        constexpr int Shown = 10;
        for (int i = 0; i < file.skipped.size() && i < Shown; ++i)
            text +=
                QStringLiteral("\nстрока %1: %2").arg(file.skipped[i].lineNo).arg(problemText(file.skipped[i].problem));
        if (file.skipped.size() > Shown)
            text += QStringLiteral("\n...");
    }
    return text;
}

void clearMemCargo() { Database::exec(QStringLiteral("DELETE FROM MEMCARGO")); }

void fillMemCargo(const QVector<NomenclatureItem> &items)
{
    inTransaction([&] {
        Database::exec(QStringLiteral("DELETE FROM MEMCARGO"));
        QSqlQuery add = Database::prepare(QStringLiteral("INSERT INTO MEMCARGO (F1, F2) VALUES (?, ?)"));
        for (const NomenclatureItem &item : items) {
            add.bindValue(0, item.code);
            add.bindValue(1, item.name);
            Database::exec(add);
        }
    });
}

QVector<NomenclatureItem> readMemCargo(int *incomplete)
{
    QSqlQuery q = Database::prepare(QStringLiteral("SELECT F1, F2 FROM MEMCARGO ORDER BY _rowid_"));
    Database::exec(q);
    QVector<NomenclatureItem> items;
    int missing = 0;
    while (q.next()) {
        const QString code = q.value(0).toString(), name = q.value(1).toString();
        if (code.trimmed().isEmpty() || name.trimmed().isEmpty())
            ++missing;
        else
            items.append({0, code, name});
    }
    if (incomplete)
        *incomplete = missing;
    return items;
}

SyncResult synchronise(const QVector<NomenclatureItem> &items, bool apply)
{
    struct Known {
        qint64 rowid;
        int id;
        QString name;
    };
    SyncResult r;
    const auto work = [&] {
        QHash<QString, Known> byCode;
        int lastId = 0;
        {
            QSqlQuery q = Database::prepare(
                QStringLiteral("SELECT _rowid_, ID_CARGO, NAMECARGO, CODCARGO FROM CARGO ORDER BY _rowid_"));
            Database::exec(q);
            while (q.next()) {
                const int id = q.value(1).toInt();
                lastId = std::max(lastId, id);
                const QString code = q.value(3).toString();
                if (!code.isEmpty() && !byCode.contains(code)) // a code held twice: the first one is found
                    byCode.insert(code, {q.value(0).toLongLong(), id, q.value(2).toString()});
            }
        }
        // New cargo never takes the number of a deleted one.
        lastId = std::max(lastId, zv::store::lastIdentifier(Database::connection(), QStringLiteral("CARGO"),
                                                            QStringLiteral("ID_CARGO")));
        // Each code once, in the order of its first item, with the name of
        // its last item: the counts and the changes say what the file does
        // to the reference, not what each of its lines would do in turn.
        struct Pending {
            bool known = false;
            qint64 rowid = -1;
            int id = 0;
            QString code;
            QString oldName;
            QString name;
        };
        QVector<Pending> pending;
        QHash<QString, qsizetype> pendingOf;
        int valid = 0;
        for (const NomenclatureItem &item : items) {
            if (item.code.trimmed().isEmpty() || item.name.trimmed().isEmpty()) {
                ++r.skipped; // nothing to match, or nothing to write
                continue;
            }
            ++valid;
            if (const auto seen = pendingOf.constFind(item.code); seen != pendingOf.cend()) {
                pending[*seen].name = item.name;
                continue;
            }
            Pending p;
            p.code = item.code;
            p.name = item.name;
            if (const auto it = byCode.constFind(item.code); it != byCode.cend()) {
                p.known = true;
                p.rowid = it->rowid;
                p.id = it->id;
                p.oldName = it->name;
            } else {
                p.id = ++lastId;
            }
            pendingOf.insert(item.code, pending.size());
            pending.append(p);
        }
        QSqlQuery rename, add;
        if (apply) {
            rename = Database::prepare(QStringLiteral("UPDATE CARGO SET NAMECARGO = ? WHERE _rowid_ = ?"));
            add =
                Database::prepare(QStringLiteral("INSERT INTO CARGO (ID_CARGO, NAMECARGO, CODCARGO) VALUES (?, ?, ?)"));
        }
        for (const Pending &p : pending) {
            if (p.known && p.name == p.oldName)
                continue;
            if (p.known) {
                r.changes.append({CargoChange::Rename, p.id, p.code, p.oldName, p.name});
                ++r.renamed;
                if (apply) {
                    rename.bindValue(0, p.name);
                    rename.bindValue(1, p.rowid);
                    Database::exec(rename);
                }
            } else {
                r.changes.append({CargoChange::Add, p.id, p.code, QString(), p.name});
                ++r.added;
                if (apply) {
                    add.bindValue(0, p.id);
                    add.bindValue(1, p.name);
                    add.bindValue(2, p.code);
                    Database::exec(add);
                }
            }
        }
        if (apply && r.added > 0)
            zv::store::raiseIdentifierMark(Database::connection(), QStringLiteral("CARGO"), lastId);
        // Items that changed nothing: a known name again, or a code whose
        // later item decided its name.
        r.unchanged = valid - r.renamed - r.added;
    };
    if (apply)
        inTransaction(work);
    else
        work();
    return r;
}

QString syncMessage(const SyncResult &r)
{
    return QStringLiteral("Синхронизация справочника \"Виды грузов\" завершена.\nПереименовано: %1\nДобавлено: %2\n"
                          "Пропущено: %3\nБез изменений: %4")
        .arg(r.renamed)
        .arg(r.added)
        .arg(r.skipped)
        .arg(r.unchanged);
}

} // namespace zv::exchange
