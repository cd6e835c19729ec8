/*
 * Turns a directory of .dbf tables into a new SQLite database file, or only checks such a
 * directory. `openSources` finds and opens the file of every catalogue table, and `planFor` pairs
 * table columns with file fields and picks a conversion for each. `TableReader` walks the records,
 * converts the cells and reports findings, optionally handing each row to a writer.
 * `checkDbfDirectory` runs the reader with no writer. `importDbfDirectory` loads everything into a
 * temporary file in one transaction, rebuilds indexes and triggers, verifies the result, then
 * gives the file its final name; a server target is built in a scratch directory first and copied.
 */
#include "store/core/dbfimport.h"

#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/dberror.h"
#include "store/core/dbftable.h"
#include "store/core/location.h"
#include "store/core/passwordhash.h"
#include "store/core/sitecopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace zv::store {

QString ImportFinding::text() const
{
    // Table, 1-based record number, field name and problem; the last two fill %3 and %4 in one
    // call.
    return QStringLiteral("%1, запись %2, поле %3: %4").arg(table).arg(record).arg(field, problem);
}

namespace {

// Records read between two progress reports: few enough that a table of
// large snapshots still reports every few seconds.
constexpr quint32 ProgressStep = 256;

// Columns that the program reads by position, whatever the file calls them.
struct PositionalColumn {
    const char *table;
    const char *column;
    int position; // from 1
};
// Positions count from 1 and win over a name match. For example, FIELD.NAMETABLE takes the file's
// sixth field, fields()[5], whatever that field is called. An entry whose position exceeds the
// file's field count is ignored, and the name match applies instead.
const PositionalColumn Positional[] = {
    {"FIELD", "NAMEFIELD", 2},
    {"FIELD", "NAMETABLE", 6},
    {"OPERATION", "OPER", 1},
};

QVector<DbfColumnPlan> planFor(const TableDef &t, const DbfTable &f)
{
    QVector<DbfColumnPlan> plan;
    for (int ci = 0; ci < t.columns.size(); ++ci) {
        const ColumnDef &col = t.columns[ci];
        const DbfField *fld = nullptr;
        for (const PositionalColumn &pc : Positional)
            if (t.name == QLatin1String(pc.table) && col.name == QLatin1String(pc.column)
                && pc.position <= f.fields().size())
                fld = &f.fields()[pc.position - 1];
        // Runs only when no positional entry applied; the first field whose name matches
        // case-insensitively is taken.
        for (int i = 0; !fld && i < f.fields().size(); ++i)
            if (f.fields()[i].name.compare(col.name, Qt::CaseInsensitive) == 0)
                fld = &f.fields()[i];
        // A column with no field in the file is left out of the plan, and so out of the INSERT
        // column list.
        if (!fld)
            continue;
        DbfColumnPlan p;
        p.column = ci;
        p.col = &col;
        p.field = fld;
        // The file's field type and the column's type choose the conversion together. An 'N' or
        // 'F' field into an Integer column gives NInt, but a 'C' field into an Integer column
        // falls to Generic. Memo-like fields ('M', 'B', 'G') always use Memo, whatever the column
        // type.
        const char ft = fld->type;
        if (ft == 'C' && col.type == FieldType::Text)
            p.conv = DbfConversion::CText;
        else if (ft == 'C' && col.type == FieldType::Time)
            p.conv = DbfConversion::CTime;
        else if ((ft == 'N' || ft == 'F') && col.type == FieldType::Integer)
            p.conv = DbfConversion::NInt;
        else if ((ft == 'N' || ft == 'F') && col.type == FieldType::Float)
            p.conv = DbfConversion::NFloat;
        else if (ft == 'D' && col.type == FieldType::Date)
            p.conv = DbfConversion::DDate;
        else if (ft == 'M' || ft == 'B' || ft == 'G')
            p.conv = DbfConversion::Memo;
        else
            p.conv = DbfConversion::Generic;
        // The first column of an entity table is the identifier by which the
        // program finds the row: a row must not arrive without it.
        p.identifier = ci == 0 && t.indexed.contains(col.name);
        plan.append(p);
    }
    return plan;
}

// One per catalogue table. `def` points into the catalogue, `file` is owned, and `fault` holds the
// message when a failure is kept rather than thrown.
struct Source {
    const TableDef *def = nullptr;
    std::unique_ptr<DbfTable> file;
    QString fault;
};

// Finds, reads the header of and pairs with its memo file the .dbf of every
// catalogue table. A fault is thrown, or with keepFaults kept in the source.
std::vector<Source> openSources(const QDir &src, bool keepFaults)
{
    // The directory is listed once; the same list serves the case-insensitive file choice and the
    // memo pairing.
    const QStringList entries = src.entryList(QDir::Files);
    std::vector<Source> sources;
    for (const TableDef &t : catalogue()) {
        Source s;
        s.def = &t;
        try {
            const QString name = t.fileStem + QStringLiteral(".dbf");
            QStringList rivals;
            const QString file =
                pickFileIgnoringCase(entries, {name, t.fileStem + QStringLiteral(".DBF")}, name, &rivals);
            // A non-empty rivals list means several files differ only in letter case, and the
            // table is refused rather than one of them being chosen.
            if (!rivals.isEmpty())
                throw DbError(
                    QStringLiteral("%1: таблицу %2 содержат несколько файлов, различающихся только регистром "
                                   "букв (%3); оставьте один")
                        .arg(QDir::toNativeSeparators(src.absolutePath()), t.name, rivals.join(QStringLiteral(", "))));
            if (file.isEmpty())
                throw DbError(
                    QStringLiteral("%1: файл не найден").arg(QDir::toNativeSeparators(src.absoluteFilePath(name))));
            s.file = std::make_unique<DbfTable>(src.absoluteFilePath(file));
            s.file->readHeader();
            s.file->openMemo(entries);
        } catch (const DbError &e) {
            if (!keepFaults)
                throw;
            s.fault = e.message();
        }
        // Every catalogue table gets an entry, failed or not, so positions in the result follow
        // catalogue order.
        sources.push_back(std::move(s));
    }
    return sources;
}

// SQLITE_STATIC makes SQLite use the cell's memory without copying it. This holds because `write`
// binds, steps and resets in one call while the cells are unchanged, and the next record rebinds
// every parameter.
void bindCell(sqlite3_stmt *st, int i, const DbfCell &c)
{
    switch (c.kind) {
    case DbfCell::Null:
        sqlite3_bind_null(st, i);
        break;
    case DbfCell::Int:
        sqlite3_bind_int64(st, i, c.i);
        break;
    case DbfCell::Double:
        sqlite3_bind_double(st, i, c.d);
        break;
    case DbfCell::Text:
        sqlite3_bind_text(st, i, c.text.data(), int(c.text.size()), SQLITE_STATIC);
        break;
    case DbfCell::Blob:
        sqlite3_bind_blob64(st, i, c.blob.constData(), sqlite3_uint64(c.blob.size()), SQLITE_STATIC);
        break;
    }
}

// Reads the records of one table, converting every mapped field; write (when
// given) stores each row. Findings are counted and reported; a damaged
// identifier is thrown unless this is a check.
class TableReader {
public:
    // Holds references to the source, options and shared result; `check` selects report-only
    // behaviour for identifier faults.
    TableReader(Source &s, const ImportOptions &o, ImportResult &r, bool check, int index, int count)
        : m_src(s), m_opt(o), m_res(r), m_check(check), m_index(index), m_count(count)
    {
    }

    TableReport run(const QVector<DbfColumnPlan> &plan,
                    const std::function<void(const std::vector<DbfCell> &, quint32)> &write)
    {
        DbfTable &f = *m_src.file;
        TableReport rep;
        rep.table = m_src.def->name;
        rep.file = f.path();
        rep.codePage = f.codecName();
        rep.records = f.recordCount();
        // One cell per plan entry, in plan order, reused for every record.
        std::vector<DbfCell> cells(size_t(plan.size()));
        QString problem;
        ImportProgress pr;
        pr.stage = ImportProgress::Rows;
        pr.table = rep.table;
        pr.tableIndex = m_index;
        pr.tableCount = m_count;
        pr.total = rep.records;
        if (m_opt.progress)
            m_opt.progress(pr);
        // Records are 0-based here and reported 1-based (r + 1). Progress is sent before the first
        // record, at every 256th (256, 512, ...), and once at the end with done = records.
        for (quint32 r = 0; r < rep.records; ++r) {
            if (m_opt.progress && r > 0 && r % ProgressStep == 0) {
                pr.done = r;
                m_opt.progress(pr);
            }
            const char *rec = f.record(r);
            // A '*' in the first byte is the dBASE deletion mark; such records are counted and
            // neither converted nor written.
            if (rec[0] == '*') {
                ++rep.deleted;
                continue;
            }
            // With no mapped column nothing is written and `rows` is not counted, so such a table
            // reports 0 rows, which matches the empty table the later count check finds.
            if (plan.isEmpty())
                continue;
            for (int i = 0; i < plan.size(); ++i) {
                DbfCell &c = cells[size_t(i)];
                problem.clear();
                // Each failed conversion is counted and reported; the cell is then given an empty
                // value, so the row is still written.
                if (!f.convert(rec, plan[i], c, m_opt.maxMemoBytes, !m_check, problem)) {
                    ++rep.findings;
                    report(rep, r + 1, plan[i], problem);
                    // Imported as an empty value; texts are never NULL.
                    c.kind = plan[i].col->type == FieldType::Text ? DbfCell::Text : DbfCell::Null;
                    // Also clears text left from an earlier record in this reused cell.
                    c.text.clear();
                }
            }
            // In check mode no writer is given, and records are only converted.
            if (write)
                write(cells, r + 1);
            ++rep.rows;
        }
        rep.memos = f.memosRead();
        pr.done = rep.records;
        if (m_opt.progress)
            m_opt.progress(pr);
        return rep;
    }

private:
    // Identifier findings are fatal. During an import they throw at once; during a check they mark
    // the result refused and the walk goes on. Every finding is counted, the first MaxKeptFindings
    // are kept, and each is passed to the callback.
    void report(const TableReport &rep, quint32 record, const DbfColumnPlan &p, const QString &problem)
    {
        ImportFinding fd;
        fd.table = rep.table;
        fd.file = rep.file;
        fd.record = record;
        fd.field = p.field->name;
        fd.problem = problem;
        fd.fatal = p.identifier;
        if (fd.fatal && !m_check)
            throw DbError(QStringLiteral("%1: запись %2, поле %3: %4 (идентификатор записи; импорт невозможен)")
                              .arg(QDir::toNativeSeparators(rep.file))
                              .arg(record)
                              .arg(fd.field, problem));
        if (fd.fatal)
            m_res.refused = true;
        ++m_res.findingCount;
        if (m_res.findings.size() < ImportResult::MaxKeptFindings)
            m_res.findings.append(fd);
        if (m_opt.finding)
            m_opt.finding(fd);
    }

    Source &m_src;
    const ImportOptions &m_opt;
    ImportResult &m_res;
    bool m_check;
    int m_index;
    int m_count;
};

void execRaw(sqlite3 *h, const QString &sql)
{
    char *err = nullptr;
    // The engine's own message, or the handle's last error when none was returned, becomes the
    // DbError text.
    if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(h));
        sqlite3_free(err);
        throw DbError(msg);
    }
}

// Rows of a statement's first column as texts.
QStringList column(sqlite3 *h, const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
    QStringList out;
    int rc;
    // Steps until the statement stops returning rows; anything other than SQLITE_DONE after the
    // loop is an engine error.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
    return out;
}

// Removes the database together with its WAL, shared-memory and rollback journal files; a removal
// that fails is ignored.
void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

bool syncPath(const QString &path, bool directory)
{
    // A directory is opened read-only so its entries (the new file name) can be synced; a file is
    // opened for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDWR);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString nativePath(const QString &p) { return QDir::toNativeSeparators(p); }

} // namespace

ImportResult checkDbfDirectory(const QString &dbfDir, const ImportOptions &options)
{
    QElapsedTimer timer;
    timer.start();
    const QDir src(dbfDir);
    if (!src.exists())
        throw DbError(QStringLiteral("Каталог \"%1\" не найден").arg(nativePath(dbfDir)));
    ImportResult result;
    // Faults are kept, so every table is still reported when some file is missing or unreadable.
    std::vector<Source> sources = openSources(src, true);
    const int count = int(sources.size());
    for (int i = 0; i < count; ++i) {
        Source &s = sources[size_t(i)];
        TableReport rep;
        if (s.fault.isEmpty()) {
            try {
                TableReader reader(s, options, result, true, i, count);
                // Same plan as an import, with no writer.
                rep = reader.run(planFor(*s.def, *s.file), {});
            } catch (const DbError &e) {
                s.fault = e.message();
            }
        }
        // A table that could not be opened or read is reported with its fault only, and the whole
        // directory is refused.
        if (!s.fault.isEmpty()) {
            rep = TableReport();
            rep.table = s.def->name;
            rep.file = s.file ? s.file->path() : QString();
            rep.fault = s.fault;
            result.refused = true;
        }
        // A count is recorded for every table, including refused ones with 0 rows.
        result.counts.append({rep.table, int(rep.rows)});
        result.tables.append(rep);
    }
    result.elapsedMs = timer.elapsed();
    return result;
}

ImportResult importDbfDirectory(const QString &dbfDir, const QString &targetDir, const ImportOptions &options)
{
    // The nested call gets a local scratch path, so it takes the file branch below.
    if (isServerLocation(targetDir)) {
        // Into a server: the tables imported into a scratch file as for a
        // workstation, then the file copied onto the server in one
        // transaction. A database that holds the journal already is refused
        // before the long work.
        const QString server = parseServerLocation(targetDir).display();
        const QString conn = QStringLiteral("zv-import-check");
        bool exists = false;
        {
            // The scope ends the connection handle before `removeDatabase`, which Qt requires.
            QSqlDatabase db = Database::openServer(targetDir, conn, false);
            exists = db.tables().contains(QStringLiteral("evenjrn"), Qt::CaseInsensitive);
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
        if (exists)
            throw DbError(QStringLiteral("База данных %1 уже существует; она не перезаписывается").arg(server));
        // The scratch directory is deleted when it leaves scope, after the copy to the server.
        QTemporaryDir scratch;
        if (!scratch.isValid())
            throw DbError(QStringLiteral("Временный каталог для переноса не создан: %1").arg(scratch.errorString()));
        const QString dir = scratch.filePath(QStringLiteral("db"));
        ImportResult result = importDbfDirectory(dbfDir, dir, options);
        copySiteToServer(dir, targetDir);
        return result;
    }
    QElapsedTimer timer;
    timer.start();
    const QDir src(dbfDir);
    if (!src.exists())
        throw DbError(QStringLiteral("Каталог \"%1\" не найден").arg(nativePath(dbfDir)));
    const QString target = QDir(targetDir).absolutePath();
    const QString finalPath = QDir(target).absoluteFilePath(QString::fromLatin1(Database::FileName));
    const QString tempPath = QDir(target).absoluteFilePath(QString::fromLatin1(ImportTempFileName));
    const auto refuseExisting = [&] {
        throw DbError(
            QStringLiteral("База данных \"%1\" уже существует; она не перезаписывается").arg(nativePath(finalPath)));
    };
    // Checked before any source is read, so an existing database is refused without the long work.
    if (QFileInfo::exists(finalPath))
        refuseExisting();

    // Every file is found and its header read before anything is written.
    std::vector<Source> sources = openSources(src, false);
    // Text columns whose .dbf field is wider than the catalogue size get the wider width, keyed as
    // "TABLE.COLUMN". For example, size 40 with a 60-character field records 60.
    QHash<QString, int> widths;
    for (const Source &s : sources)
        for (const DbfField &fld : s.file->fields())
            for (const ColumnDef &c : s.def->columns)
                if (c.name == fld.name && c.type == FieldType::Text && fld.length > c.size)
                    widths.insert(s.def->name + QLatin1Char('.') + c.name, fld.length);

    // The directories made here go again when the import fails.
    QStringList createdDirs;
    // Collects the missing ancestors of the target, outermost first. For example, with /a existing
    // and target /a/b/c the list is [/a/b, /a/b/c]; cleanup removes them innermost first.
    for (QString d = target; !QFileInfo::exists(d) && !QDir(d).isRoot(); d = QFileInfo(d).path())
        createdDirs.prepend(d);
    if (!QDir().mkpath(target))
        throw DbError(QStringLiteral("Каталог \"%1\" не может быть создан").arg(nativePath(target)));

    ImportResult result;
    const QString conn = QStringLiteral("zv-import");
    // Declared outside the try so the catch can finalize a statement still open.
    sqlite3_stmt *stmt = nullptr;
    try {
        // A temporary file left by an interrupted import is replaced; journal
        // files without their database belong to no database.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            if (QFile::exists(tempPath + QLatin1String(suffix))) {
                if (!QFile::remove(tempPath + QLatin1String(suffix)))
                    throw DbError(
                        QStringLiteral("Файл \"%1\" не удаляется").arg(nativePath(tempPath + QLatin1String(suffix))));
                result.notes << QStringLiteral("Удалён файл прерванного импорта \"%1\"")
                                    .arg(nativePath(tempPath + QLatin1String(suffix)));
            }
        // These files can belong to no database, since the database file itself was found absent
        // above.
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            if (QFile::exists(finalPath + QLatin1String(suffix))) {
                if (!QFile::remove(finalPath + QLatin1String(suffix)))
                    throw DbError(
                        QStringLiteral("Файл \"%1\" не удаляется").arg(nativePath(finalPath + QLatin1String(suffix))));
                result.notes << QStringLiteral("Удалён файл журнала без базы данных \"%1\"")
                                    .arg(nativePath(finalPath + QLatin1String(suffix)));
            }

        {
            QSqlDatabase db = Database::openFile(tempPath, conn, true);
            sqlite3 *h = Database::nativeHandle(db);
            // Bulk load: the temporary file needs no journal and no sync; a
            // crash only leaves it to be replaced. The durable settings
            // return before the file becomes the database.
            execRaw(h, QStringLiteral("PRAGMA journal_mode=OFF"));
            execRaw(h, QStringLiteral("PRAGMA synchronous=OFF"));
            // A negative size is in KiB: -32768 gives a 32 MiB page cache.
            execRaw(h, QStringLiteral("PRAGMA cache_size=-32768"));
            // All tables load in one transaction, committed after the indexes and triggers are
            // restored.
            execRaw(h, QStringLiteral("BEGIN"));
            createSchema(conn, widths);
            // Indexes are built after the rows, and the numbering rule of new
            // journal rows must not touch an imported row: both wait.
            const QStringList later =
                column(h, QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index','trigger') AND sql IS "
                                         "NOT NULL ORDER BY type, rowid"));
            const QStringList drops = column(
                h, QStringLiteral("SELECT 'DROP ' || upper(type) || ' ' || name FROM sqlite_master WHERE type IN "
                                  "('index','trigger') AND sql IS NOT NULL"));
            for (const QString &d : drops)
                execRaw(h, d);

            const int count = int(sources.size());
            for (int ti = 0; ti < count; ++ti) {
                Source &s = sources[size_t(ti)];
                const QVector<DbfColumnPlan> plan = planFor(*s.def, *s.file);
                std::function<void(const std::vector<DbfCell> &, quint32)> write;
                if (!plan.isEmpty()) {
                    QStringList names, marks;
                    for (const DbfColumnPlan &p : plan) {
                        names << p.col->name;
                        marks << QStringLiteral("?");
                    }
                    // Columns follow the plan order, so parameter i + 1 takes cells[i].
                    const QByteArray sql =
                        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(s.def->name, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                            .toUtf8();
                    // Marked persistent because the statement is reused for every record of the
                    // table.
                    if (sqlite3_prepare_v3(h, sql.constData(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
                        != SQLITE_OK)
                        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
                    write = [&](const std::vector<DbfCell> &cells, quint32 record) {
                        for (size_t i = 0; i < cells.size(); ++i)
                            bindCell(stmt, int(i) + 1, cells[i]);
                        // A failed insert is handed to the file's `refuse` with the 1-based record
                        // number and the engine's message; the reset then readies the statement
                        // for the next record.
                        if (sqlite3_step(stmt) != SQLITE_DONE)
                            s.file->refuse(QStringLiteral("запись %1 не записана: %2")
                                               .arg(record)
                                               .arg(QString::fromUtf8(sqlite3_errmsg(h))));
                        sqlite3_reset(stmt);
                    };
                }
                TableReader reader(s, options, result, false, ti, count);
                const TableReport rep = reader.run(plan, write);
                // Finalized per table and set to null, so the catch never finalizes it twice.
                sqlite3_finalize(stmt);
                stmt = nullptr;
                result.counts.append({rep.table, int(rep.rows)});
                result.tables.append(rep);
            }

            if (options.progress) {
                ImportProgress pr;
                pr.stage = ImportProgress::Indexes;
                options.progress(pr);
            }
            // Recreated after the rows: each index is built once, and the triggers see no imported
            // row.
            for (const QString &sql : later)
                execRaw(h, sql);
            execRaw(h, QStringLiteral("COMMIT"));
            // The old installation's passwords are kept hashed, and no page of
            // the new file keeps them as they were typed.
            PasswordHash::ensureHashed(conn);

            // Every row read is in the file.
            for (const TableReport &rep : std::as_const(result.tables)) {
                // The count must come back as exactly one row equal to the rows read. For example,
                // 1500 rows read expects {"1500"}.
                const QStringList n = column(h, QStringLiteral("SELECT count(*) FROM %1").arg(rep.table));
                if (n != QStringList{QString::number(rep.rows)})
                    throw DbError(QStringLiteral("Таблица %1: прочитано записей %2, в новой базе данных строк %3")
                                      .arg(rep.table)
                                      .arg(rep.rows)
                                      .arg(n.value(0)));
            }

            // The store's durable settings, then the check of the whole file.
            execRaw(h, QStringLiteral("PRAGMA journal_mode=WAL"));
            execRaw(h, QStringLiteral("PRAGMA synchronous=FULL"));
            if (options.progress) {
                ImportProgress pr;
                pr.stage = ImportProgress::Check;
                options.progress(pr);
            }
            // The structure of every page, record and row (the full check,
            // which also compares each index entry with its row, takes
            // several times longer on a journal of millions of rows; the
            // indexes were built from these rows a moment ago).
            const QStringList check = column(h, QStringLiteral("PRAGMA quick_check"));
            // Anything other than the single row "ok" refuses the file, and at most the first five
            // messages are shown.
            if (check != QStringList{QStringLiteral("ok")})
                throw DbError(QStringLiteral("Проверка целостности новой базы данных не пройдена: %1")
                                  .arg(check.mid(0, 5).join(QStringLiteral("; "))));
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
        // A WAL file left after the close means its pages did not all reach the database file.
        if (QFile::exists(tempPath + QStringLiteral("-wal")))
            throw DbError(QStringLiteral("Журнал \"%1\" не перенесён в базу данных")
                              .arg(nativePath(tempPath + QStringLiteral("-wal"))));
        // The data is flushed before the file gets its final name.
        if (!syncPath(tempPath, false))
            throw DbError(QStringLiteral("Файл \"%1\" не записывается на диск").arg(nativePath(tempPath)));
        // The complete file takes the database's name in one step, and never
        // over a database that appeared meanwhile.
        if (::link(QFile::encodeName(tempPath).constData(), QFile::encodeName(finalPath).constData()) != 0) {
            if (errno == EEXIST)
                refuseExisting();
            if (QFileInfo::exists(finalPath) || !QFile::rename(tempPath, finalPath))
                throw DbError(QStringLiteral("Файл \"%1\" не переименовывается в \"%2\"")
                                  .arg(nativePath(tempPath), nativePath(finalPath)));
        }
        // After a link the temporary name is dropped, and the data stays under the final name.
        QFile::remove(tempPath);
        // Syncs the directory so the new name is durable; the result is not checked.
        syncPath(target, true);
    } catch (...) {
        // Any failure finalizes the statement, closes the connection, deletes the temporary
        // database files and removes the directories made above before rethrowing. A directory
        // that is not empty is left in place.
        if (stmt)
            sqlite3_finalize(stmt);
        if (QSqlDatabase::contains(conn)) {
            QSqlDatabase::database(conn, false).close();
            QSqlDatabase::removeDatabase(conn);
        }
        removeDatabaseFiles(tempPath);
        for (auto it = createdDirs.crbegin(); it != createdDirs.crend(); ++it)
            QDir().rmdir(*it);
        throw;
    }
    result.elapsedMs = timer.elapsed();
    return result;
}

} // namespace zv::store
