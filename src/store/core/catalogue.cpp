/*
 * The catalogue of the database's tables (columns, kinds, widths and indexed columns) is built
 * once and turned into CREATE TABLE and CREATE INDEX statements in the dialect of the connection,
 * a file or a server. createSchema makes every catalogue table, then the tables outside the
 * catalogue (DYNCAPT, deleted events, passes, frames), the document numbering and the list
 * indexes. addBuiltInRows fills the reference rows and the first accounts. buildDatabase runs such
 * a fill over a new file or server database in one write transaction on the connection "zv-build"
 * and removes that connection when done. createDatabase joins the two; addDemoData adds sample
 * reference data to a database that has no vehicles yet.
 */
#include "store/core/catalogue.h"
#include "store/core/framesrepository.h"
#include "store/core/passesrepository.h"

#include "store/core/identifiers.h"

#include "store/core/database.h"
#include "store/core/location.h"
#include "store/core/passwordhash.h"
#include "store/core/serverdialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace zv::store {

namespace {

ColumnDef I(const char *name) { return {QString::fromLatin1(name), FieldType::Integer}; }
ColumnDef T(const char *name, int size) { return {QString::fromLatin1(name), FieldType::Text, size}; }
// A weight kept as text, 20 wide, with the fifth member set: columnSql reads it as weightText and
// adds COLLATE ZVNUM.
ColumnDef W(const char *name) { return {QString::fromLatin1(name), FieldType::Text, 20, 0, true}; }
// A fixed-point number. columnSql turns size and decimals into NUMERIC(size,decimals), so
// N("PRICE", 15, 2) gives PRICE NUMERIC(15,2); an override width in tableSql does not change it.
ColumnDef N(const char *name, int size, int decimals)
{
    return {QString::fromLatin1(name), FieldType::Float, size, decimals};
}
// A date, declared DATE with no size.
ColumnDef D(const char *name) { return {QString::fromLatin1(name), FieldType::Date}; }
// A whole number beyond 32 bits (milliseconds since 1970): one kind in the
// file, a wider one on a server.
ColumnDef L(const char *name) { return {QString::fromLatin1(name), FieldType::Integer, 19}; }
// A quantity: whole as a rule, a fraction kept when one is typed.
ColumnDef Q(const char *name)
{
    // columnSql ignores fractionsKept and declares the column plain INTEGER. SQLite's integer
    // affinity still stores a value such as 2.5 as a real, because it cannot become an integer
    // without loss.
    ColumnDef c{QString::fromLatin1(name), FieldType::Integer};
    c.fractionsKept = true;
    return c;
}
// Time of day kept as text eight characters wide; columnSql gives TIMETEXT(8), which SQLite reads
// as text affinity.
ColumnDef Tm(const char *name) { return {QString::fromLatin1(name), FieldType::Time, 8}; }
// A binary column with no size, such as the journal's picture or a camera frame.
ColumnDef B(const char *name) { return {QString::fromLatin1(name), FieldType::Blob}; }

// The shared shape of the owner and counterparty tables: identifier, name, address and comment
// under each table's own names, then the same requisites columns under fixed names from ADDRES_UR
// to INN. Only the identifier is indexed.
TableDef organisation(const char *table, const char *stem, const char *id, const char *name, const char *addr,
                      const char *comment)
{
    return {QString::fromLatin1(table),
            QString::fromLatin1(stem),
            {I(id), T(name, 150), T(addr, 200), T(comment, 200), T("ADDRES_UR", 200), T("BANK", 150), T("K_S", 20),
             T("R_S", 20), T("BIK", 9), T("OKPO", 8), T("KPP", 9), T("INN", 12)},
            {QString::fromLatin1(id)}};
}

// A dictionary of an identifier and one text of the given width, indexed by its identifier.
TableDef oneName(const char *table, const char *stem, const char *id, const char *name, int width)
{
    return {QString::fromLatin1(table), QString::fromLatin1(stem), {I(id), T(name, width)}, {QString::fromLatin1(id)}};
}

// Each entry gives the table name, its stem, its columns and the columns that each get an index of
// their own, named TABLE_COLUMN by createSchema. Entries with an empty last list get no index. The
// order here is the order in which createSchema creates the tables.
QVector<TableDef> buildCatalogue()
{
    QVector<TableDef> c;
    // The journal. deletedEventsTable copies its 18 columns. When a row is inserted with
    // ID_DOCUMEN NULL or 0, the trigger of ensureDocumentNumbering gives it a number.
    c.append({QStringLiteral("EVENJRN"),
              QStringLiteral("EvenJrn"),
              {I("ID_RECORD"), D("DATE_EVEN"), Tm("TIME_EVEN"), I("ID_EVENTYP"), I("MODE_EN_DP"), I("ID_TRANSP"),
               I("ID_DRIVER"), I("ID_OPERAT"), I("ID_CARGO"), I("ID_CARGOTY"), T("PROPCARGO", 200), T("COMMENT", 250),
               W("WCARGO"), W("RESFIELD_1"), I("RESFIELD_2"), I("AT_OP_AUTO"), I("ID_DOCUMEN"), B("PICTURECAR")},
              {QStringLiteral("ID_RECORD"), QStringLiteral("DATE_EVEN"), QStringLiteral("ID_DOCUMEN")}});
    // Vehicles, indexed by identifier, registration number and tag. The empty weights W_EMPTYCAR
    // and W_EMPTY_TR are text with the numeric collation.
    c.append({QStringLiteral("TRANSPORT"),
              QStringLiteral("Transport"),
              {I("ID_TRANSP"), T("NAMETRANSP", 100), T("STATENUMB", 15), T("COD_REGION", 10), T("STATENUM_T", 15),
               W("W_EMPTYCAR"), W("W_EMPTY_TR"), I("ID_MODEL"), I("ID_OWNER"), T("IDRF", 40), I("ID_TRAILER"),
               T("ATT_DRIVER", 3)},
              {QStringLiteral("ID_TRANSP"), QStringLiteral("STATENUMB"), QStringLiteral("IDRF")}});
    c.append({QStringLiteral("MODEL"),
              QStringLiteral("Model"),
              {I("ID_MODEL"), T("NAMEMODEL", 100), N("W_EMPTYMOD", 12, 3), N("MAXW_MODEL", 12, 3)},
              {QStringLiteral("ID_MODEL")}});
    c.append({QStringLiteral("TRAILER"),
              QStringLiteral("Trailer"),
              {I("ID_TRAILER"), T("NAMETR", 100), N("W_EMPTYTR", 12, 3), N("MAXW_TR", 12, 3)},
              {QStringLiteral("ID_TRAILER")}});
    c.append(oneName("TSTYPES", "TsTypes", "ID_TSTYPES", "TSTYPES", 100));
    c.append(organisation("OWNER", "Owner", "ID_OWNER", "NAME_OWNER", "ADDR_OWNER", "OWNER_F1"));
    c.append({QStringLiteral("DRIVER"),
              QStringLiteral("Driver"),
              {I("ID_DRIVER"), T("LASTN_DRIV", 50), T("FIRSN_DRIV", 50), T("PATR_DRIV", 50)},
              {QStringLiteral("ID_DRIVER")}});
    c.append({QStringLiteral("CARGO"),
              QStringLiteral("Cargo"),
              {I("ID_CARGO"), T("NAMECARGO", 150), T("CODCARGO", 30)},
              {QStringLiteral("ID_CARGO"), QStringLiteral("CODCARGO")}});
    c.append(oneName("CARGOTYPES", "CargoTypes", "ID_CARGOTY", "NAMECARGOT", 100));
    c.append(oneName("EVENTYPES", "EvenTypes", "ID_EVEN", "NAMEEVEN", 100));
    c.append({QStringLiteral("DOCUMENT"),
              QStringLiteral("Document"),
              {I("ID_DOCUMEN"),     D("DATE_DOC"),        Tm("TIME_DOC"),      I("ID_DOCTYPE"), T("NUMBER_DOC", 30),
               T("NUMBER_NAK", 30), T("NUMBER_DOV", 30),  I("ID_GR_OTPR"),     I("ID_GR_POL"),  I("ID_POKUP"),
               I("ID_POST"),        T("NAME_PRODU", 150), T("COD_PRODUC", 30), T("EDIZM", 30),  T("UPAKOV", 50),
               Q("KOLVO"),          I("KOLVO_MEST"),      W("WCARGO"),         W("DOC_FIELD1"), N("PRICE", 15, 2),
               N("SUMMA", 15, 2),   I("NUM_SKLAD"),       T("COMMENT", 250)},
              {QStringLiteral("ID_DOCUMEN"), QStringLiteral("DATE_DOC")}});
    c.append(oneName("DOCTYPES", "DocTypes", "ID_DOCTYPE", "NAMEDOC", 100));
    c.append(organisation("GR_OTPR", "Gr_Otpr", "ID_GR_OTPR", "NAME_GR_OT", "ADDR_GR_OT", "GR_OT_F1"));
    c.append(organisation("GR_POL", "Gr_Pol", "ID_GR_POL", "NAME_GR_PL", "ADDR_GR_PL", "GR_PL_F1"));
    c.append(organisation("POKUP", "Pokup", "ID_POKUP", "NAME_POKUP", "ADDR_POKUP", "POKUP_F1"));
    c.append(organisation("POST", "Post", "ID_POST", "NAME_POST", "ADDR_POST", "POST_F1"));
    c.append(oneName("EDIZM", "EdIzm", "ID_EDIZM", "EDIZM", 30));
    c.append(oneName("UPAKOV", "Upakov", "ID_UPAKOV", "UPAKOV", 50));
    // The password column is as wide as PasswordHash::ColumnWidth, so a stored hash fits.
    c.append({QStringLiteral("USERS"),
              QStringLiteral("Users"),
              {I("ID_USER"), T("LONGN_USER", 100), T("SHORTN_US", 50), T("NAME_USER", 30),
               T("PASSW_USER", PasswordHash::ColumnWidth), T("LEVEL_USER", 20), I("CHANGE_P")},
              {QStringLiteral("ID_USER")}});
    c.append({QStringLiteral("OPERATOR"),
              QStringLiteral("Operator"),
              {I("ID_OPERAT"), T("LASTN_OPER", 50), T("FIRSN_OPER", 50), T("PATR_OPER", 50)},
              {QStringLiteral("ID_OPERAT")}});
    // One row of two password hashes, written by addBuiltInRows. The table has no index.
    c.append({QStringLiteral("PASSJRN"),
              QStringLiteral("PassJrn"),
              {T("PASSUSR", PasswordHash::ColumnWidth), T("PASSADM", PasswordHash::ColumnWidth)},
              {}});
    // FIELD, OPERATION and BOOL hold the filter vocabulary that addBuiltInRows fills: the columns
    // offered, the comparison operators and the two joining words.
    c.append(
        {QStringLiteral("FIELD"),
         QStringLiteral("Field"),
         {I("ID_FIELD"), T("NAMEFIELD", 10), T("NFIELD", 40), T("TYPEFIELD", 1), I("LENFIELD"), T("NAMETABLE", 10)},
         {}});
    c.append({QStringLiteral("OPERATION"),
              QStringLiteral("Operation"),
              {T("OPER", 10), I("ID_OPER"), T("DESCRIPT", 40)},
              {}});
    c.append({QStringLiteral("BOOL"), QStringLiteral("Bool"), {T("FBOOL", 5), T("DESCRIPT", 20)}, {}});
    c.append({QStringLiteral("MEMD"),
              QStringLiteral("MemD"),
              {T("F1", 40), T("F2", 40), T("F3", 150), T("F4", 150), T("F5", 5)},
              {}});
    c.append({QStringLiteral("MEMCARGO"), QStringLiteral("MemCargo"), {T("F1", 30), T("F2", 150)}, {}});
    // One number per date, looked up by DATE_W.
    c.append({QStringLiteral("NUMBERW"),
              QStringLiteral("NumberW"),
              {D("DATE_W"), I("NUMBER_W")},
              {QStringLiteral("DATE_W")}});
    return c;
}

// The column declaration in the file (SQLite) dialect. `width` is the larger of the catalogue size
// and any override tableSql found. Only Time and Text use it; Integer, Float and Blob ignore it,
// and Unknown gives the bare name with no declared type.
QString columnSql(const ColumnDef &c, int width)
{
    const QString name = c.name;
    switch (c.type) {
    case FieldType::Integer:
        return name + QStringLiteral(" INTEGER");
    case FieldType::Float:
        return name + QStringLiteral(" NUMERIC(%1,%2)").arg(c.size).arg(c.decimals);
    case FieldType::Date:
        // Stored as yyyy-mm-dd, so dates compare and sort as text.
        return name + QStringLiteral(" DATE");
    case FieldType::Time:
        // NOT NULL ON CONFLICT REPLACE with DEFAULT '' makes SQLite store '' when a NULL is
        // written, instead of refusing the row.
        return name + QStringLiteral(" TIMETEXT(%1) NOT NULL ON CONFLICT REPLACE DEFAULT ''").arg(width);
    case FieldType::Text:
        // Texts are never NULL: name concatenations of a row with an empty
        // part still give a name. Weights kept as text compare as numbers
        // (no index uses that rule, so other tools can still write them).
        return name + QStringLiteral(" VARCHAR(%1) NOT NULL ON CONFLICT REPLACE DEFAULT ''").arg(width)
               + (c.weightText ? QStringLiteral(" COLLATE ZVNUM") : QString());
    case FieldType::Blob:
        return name + QStringLiteral(" BLOB");
    case FieldType::Unknown:
        break;
    }
    return name;
}

// Runs one statement on q. On failure it throws DbError with the driver's own text, or with Qt's
// general text when the driver gave none.
void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw DbError(q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText());
}

// Builds an INSERT with one placeholder per column and binds the values by position, so `values`
// must follow the order of `columns`. The connection must already be open: database() is called
// with open = false.
void insertRow(const QString &connection, const QString &table, const QStringList &columns, const QVariantList &values)
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
        throw DbError(q.lastError().databaseText());
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        throw DbError(q.lastError().databaseText());
}

// CREATE TABLE of a catalogue table in the connection's dialect. On a server
// every table has the hidden column _rowid_, the order of arrival, as its
// primary key: datasets find, change and delete their rows by it, which
// without its index reads the whole table each time.
QString tableSql(const QSqlDatabase &db, const TableDef &t, const QHash<QString, int> &widths)
{
    const bool server = isServerConnection(db);
    QStringList cols;
    for (const ColumnDef &c : t.columns) {
        // Overrides are keyed "TABLE.COLUMN". For example, {"CARGO.NAMECARGO": 200} gives
        // VARCHAR(200), while an override of 100 leaves the catalogue's 150 because std::max keeps
        // the larger value.
        const int width = std::max(c.size, widths.value(t.name + QLatin1Char('.') + c.name, 0));
        cols << (server ? serverColumnSql(c, width) : columnSql(c, width));
    }
    // A file gets no such column: SQLite's implicit rowid, reachable as _rowid_, serves instead,
    // and the numbering trigger uses it.
    if (server)
        cols << QStringLiteral("_rowid_ BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, cols.join(QStringLiteral(", ")));
}

// Removes the database file and its SQLite companion files. A file that is not there is simply not
// removed; the results of QFile::remove are ignored.
void removeDatabaseFiles(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

// Ten characters drawn by the system generator from a 32-character alphabet with no I, O, 0 or 1.
// sizeof alphabet - 1 leaves out the terminating NUL, so bounded() picks 0 to 31; that gives 32^10
// = 2^50 possible passwords.
QString randomPassword()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString s;
    for (int i = 0; i < 10; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return s;
}

} // namespace

// Built on the first call as a function-local static. The returned reference and pointers into it
// from findTable stay valid for the life of the program.
const QVector<TableDef> &catalogue()
{
    static const QVector<TableDef> c = buildCatalogue();
    return c;
}

// A case-insensitive linear search over the catalogue only. JRNDELETED, PASSES and CAMFRAMES are
// not in it and give nullptr, as does any unknown name.
const TableDef *findTable(const QString &name)
{
    for (const TableDef &t : catalogue())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Five columns of its own, then all 18 EVENJRN columns, 23 in all; only ID_RECORD is indexed. The
// lookup of EVENJRN never fails because that table is in the catalogue.
const TableDef &deletedEventsTable()
{
    static const TableDef t = [] {
        TableDef d{QStringLiteral("JRNDELETED"), QStringLiteral("JrnDeleted"), {}, {QStringLiteral("ID_RECORD")}};
        d.columns = {I("ID_DELETED"), D("DEL_DATE"), Tm("DEL_TIME"), I("DEL_USER"), T("DEL_USERN", 100)};
        // The deleted row's own columns follow under their names.
        for (const ColumnDef &c : findTable(QStringLiteral("EVENJRN"))->columns)
            d.columns << c;
        return d;
    }();
    return t;
}

// Does nothing when a table of that name already exists, whatever its columns. Otherwise it
// creates the table with catalogue widths only and its index, in no transaction of its own.
void ensureDeletedEventsTable(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.tables().contains(deletedEventsTable().name, Qt::CaseInsensitive))
        return;
    QSqlQuery q(db);
    const TableDef &t = deletedEventsTable();
    run(q, tableSql(db, t, {}));
    for (const QString &ix : t.indexed)
        run(q, QStringLiteral("CREATE INDEX %1_%2 ON %1 (%2)").arg(t.name, ix));
}

// A static built on the first call, like the catalogue. ensurePassesTable makes it in a database
// that lacks it.
const TableDef &passesTable()
{
    // BEGIN_MS and END_MS: the rise and the last fall in milliseconds since
    // 1970 (UTC); END_MS is 0 while the vehicle is on the platform. ENDING:
    // empty while it is, "fall", "link" (the line closed while loaded) or
    // "lost" (the program stopped before it saw the end).
    static const TableDef t{QStringLiteral("PASSES"),
                            QStringLiteral("Passes"),
                            {I("ID_PASS"), D("DATE_PASS"), Tm("TIME_PASS"), L("BEGIN_MS"), L("END_MS"),
                             N("DURATION", 10, 1), W("PEAK"), I("ID_RECORD"), T("ENDING", 10)},
                            {QStringLiteral("ID_PASS"), QStringLiteral("BEGIN_MS"), QStringLiteral("ID_RECORD")}};
    return t;
}

// A static built on the first call. ensureFramesTable makes it in a database that lacks it.
const TableDef &framesTable()
{
    // FRAME: the JPEG as the camera sent it; INPICTURE: 1 when it is also
    // the event's snapshot PICTURECAR; PROBLEM: why the camera gave none.
    static const TableDef t{QStringLiteral("CAMFRAMES"),
                            QStringLiteral("CamFrames"),
                            {I("ID_FRAME"), I("ID_RECORD"), I("CAMERA"), D("DATE_FRAME"), Tm("TIME_FRAME"),
                             T("URL", 250), T("PROBLEM", 250), I("INPICTURE"), B("FRAME")},
                            {QStringLiteral("ID_FRAME"), QStringLiteral("ID_RECORD")}};
    return t;
}

namespace {

// The same steps as ensureDeletedEventsTable: an existing table of that name is left alone
// whatever its columns, and a missing one is created with its indexes.
void ensureTable(const QString &connectionName, const TableDef &t)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.tables().contains(t.name, Qt::CaseInsensitive))
        return;
    QSqlQuery q(db);
    // In the connection's dialect: a database made by db init on a server
    // gets these tables too.
    run(q, tableSql(db, t, {}));
    for (const QString &ix : t.indexed)
        run(q, QStringLiteral("CREATE INDEX %1_%2 ON %1 (%2)").arg(t.name, ix));
}

} // namespace

void ensurePassesTable(const QString &connectionName) { ensureTable(connectionName, passesTable()); }

void ensureFramesTable(const QString &connectionName) { ensureTable(connectionName, framesTable()); }

// On a file this installs a trigger that numbers new journal rows from the mark row 'DOCUMENT' in
// the marks table. A trigger whose SQL already names the marks table counts as current, so a
// second call returns early. An older trigger is first replaced by one seeded mark and then
// dropped.
void ensureDocumentNumbering(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (isServerConnection(db)) {
        createServerNumbering(db);
        return;
    }
    // A statement of its own for each step.
    const auto exec = [&db](const QString &sql) {
        QSqlQuery q(db);
        run(q, sql);
    };
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (NAMETABLE VARCHAR(20) PRIMARY KEY, LASTID INTEGER NOT NULL)")
             .arg(IdentifierMarksTable));
    QString current;
    {
        QSqlQuery q(db);
        run(q, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'EVENJRN_ID_DOCUMEN'"));
        // Empty when the file has no numbering trigger yet; the trigger is then created without a
        // DROP.
        current = q.next() ? q.value(0).toString() : QString();
    }
    // A trigger counts as current when its SQL text names the marks table.
    if (current.contains(IdentifierMarksTable))
        return;
    // The first mark: every number a journal row, a document or a deleted
    // event holds.
    const QString deleted =
        db.tables().contains(deletedEventsTable().name, Qt::CaseInsensitive)
            ? QStringLiteral(", COALESCE((SELECT MAX(ID_DOCUMEN) FROM %1), 0)").arg(deletedEventsTable().name)
            : QString();
    // The seed is the highest of the journal's, the documents', the existing mark's and, when
    // present, the deleted events' numbers. For example, 40, 37, none and 45 give LASTID 45.
    // INSERT OR REPLACE keeps a single row, because NAMETABLE is the key.
    exec(QStringLiteral("INSERT OR REPLACE INTO %1 (NAMETABLE, LASTID) SELECT 'DOCUMENT', MAX("
                        "COALESCE((SELECT MAX(ID_DOCUMEN) FROM EVENJRN), 0), "
                        "COALESCE((SELECT MAX(ID_DOCUMEN) FROM DOCUMENT), 0), "
                        "COALESCE((SELECT LASTID FROM %1 WHERE NAMETABLE = 'DOCUMENT'), 0)%2)")
             .arg(IdentifierMarksTable, deleted));
    // Here `current` is a trigger that does not use the marks table; it is dropped only after the
    // mark is seeded.
    if (!current.isEmpty())
        exec(QStringLiteral("DROP TRIGGER EVENJRN_ID_DOCUMEN"));
    // The document number of a new journal row: greater than every number a
    // journal row or a document holds or ever held, so no two events, no
    // existing document and no document deleted with its event share it.
    exec(QStringLiteral("CREATE TRIGGER EVENJRN_ID_DOCUMEN AFTER INSERT ON EVENJRN "
                        "WHEN NEW.ID_DOCUMEN IS NULL OR NEW.ID_DOCUMEN = 0 "
                        "BEGIN "
                        "INSERT OR REPLACE INTO %1 (NAMETABLE, LASTID) SELECT 'DOCUMENT', 1 + MAX("
                        "COALESCE((SELECT MAX(ID_DOCUMEN) FROM EVENJRN), 0), "
                        "COALESCE((SELECT MAX(ID_DOCUMEN) FROM DOCUMENT), 0), "
                        "COALESCE((SELECT LASTID FROM %1 WHERE NAMETABLE = 'DOCUMENT'), 0)); "
                        "UPDATE EVENJRN SET ID_DOCUMEN = (SELECT LASTID FROM %1 WHERE NAMETABLE = 'DOCUMENT') "
                        "WHERE _rowid_ = NEW._rowid_; "
                        "END")
             .arg(IdentifierMarksTable));
}

// Both statements use IF NOT EXISTS, so they can run on any existing file. Called from
// createSchema, the second one finds EVENJRN_TRANSP_DATE already made and does nothing.
void ensureListIndexes(const QString &connectionName)
{
    QSqlQuery q(QSqlDatabase::database(connectionName, false));
    // Name, code and identifier: the cargo browser reads its whole list
    // from the index alone, without a look into the table. (The list's order
    // is the collation ZVTEXT, which an index of the file never names: the
    // plain sqlite3 shell and the integrity check must read every index.)
    run(q, QStringLiteral("CREATE INDEX IF NOT EXISTS CARGO_LIST ON CARGO (NAMECARGO, CODCARGO, ID_CARGO)"));
    // One vehicle's events: the pair search and the vehicle's history on the
    // weighing page (a file made before the history has it too).
    run(q, QStringLiteral("CREATE INDEX IF NOT EXISTS EVENJRN_TRANSP_DATE ON EVENJRN (ID_TRANSP, DATE_EVEN)"));
}

// Plain CREATE TABLE and CREATE INDEX: a database that already holds any of these tables makes a
// statement fail with DbError, and buildDatabase's transaction then rolls everything back. On a
// server, createServerDialect runs before any table is made. `widths` applies to the catalogue
// tables only; the later tables take their catalogue widths.
void createSchema(const QString &connectionName, const QHash<QString, int> &widths)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    const bool server = isServerConnection(db);
    if (server)
        createServerDialect(db);
    QSqlQuery q(db);
    for (const TableDef &t : catalogue()) {
        run(q, tableSql(db, t, widths));
        for (const QString &ix : t.indexed)
            run(q, QStringLiteral("CREATE INDEX %1_%2 ON %1 (%2)").arg(t.name, ix));
    }
    // The archive of dynamic measurements: the captured lines and the
    // processing settings of each crossing, by the event it recorded (0 for
    // none). No delivered table or shared query uses it.
    run(q,
        QStringLiteral("CREATE TABLE DYNCAPT (ID_CAPT INTEGER, ID_RECORD INTEGER, DATE_CAPT DATE, "
                       "TIME_CAPT VARCHAR(8), OUTCOME VARCHAR(20), SETTINGS TEXT, LINES TEXT%1)")
            .arg(server ? QStringLiteral(", _rowid_ BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY") : QString()));
    // DYNCAPT is found by the event it recorded, so ID_RECORD is its only index.
    run(q, QStringLiteral("CREATE INDEX DYNCAPT_ID_RECORD ON DYNCAPT (ID_RECORD)"));
    // The pair search: one vehicle's events of a day.
    run(q, QStringLiteral("CREATE INDEX EVENJRN_TRANSP_DATE ON EVENJRN (ID_TRANSP, DATE_EVEN)"));
    // These calls come after the catalogue tables: the deleted events copy EVENJRN's columns, and
    // the numbering trigger reads EVENJRN, DOCUMENT and, when present, JRNDELETED.
    ensureDeletedEventsTable(connectionName);
    ensurePassesTable(connectionName);
    ensureFramesTable(connectionName);
    ensureDocumentNumbering(connectionName);
    ensureListIndexes(connectionName);
}

// Returns the service password in clear. Only its hash is stored (PASSADM), so the return value is
// the only place it can be read. Each row goes in by insertRow, and the first failure throws out
// of the whole fill.
QString addBuiltInRows(const QString &connectionName)
{
    const auto row = [&](const char *table, const QStringList &cols, const QVariantList &vals) {
        insertRow(connectionName, QString::fromLatin1(table), cols, vals);
    };
    const QStringList even{QStringLiteral("ID_EVEN"), QStringLiteral("NAMEEVEN")};
    row("EVENTYPES", even, {126, QStringLiteral("ВЗВЕШИВАНИЕ ТС С ГРУЗОМ")});
    row("EVENTYPES", even, {127, QStringLiteral("ВЗВЕШИВАНИЕ ТС ПУСТОГО")});
    row("EVENTYPES", even, {129, QStringLiteral("КОНТРОЛЬНОЕ ВЗВЕШИВАНИЕ ТС")});
    row("EVENTYPES", even, {130, QStringLiteral("ВЗВЕШИВАНИЕ ТС БЕЗ ИДЕНТИФИКАЦИИ")});
    row("EVENTYPES", even, {132, QStringLiteral("ПОВТОРНОЕ ВЗВЕШИВАНИЕ ТС С ГРУЗОМ")});
    row("EVENTYPES", even, {141, QStringLiteral("ПОВТОРНОЕ ВЗВЕШИВАНИЕ ТС ПУСТОГО")});
    row("EVENTYPES", even, {142, QStringLiteral("ПОВТОРНОЕ КОНТРОЛЬНОЕ ВЗВЕШИВАНИЕ ТС")});
    row("EVENTYPES", even, {143, QStringLiteral("ВЗВЕШИВАНИЕ ТС С ПЕРЕГРУЗОМ")});

    row("CARGOTYPES", {QStringLiteral("ID_CARGOTY"), QStringLiteral("NAMECARGOT")}, {105, QStringLiteral("НЕ УКАЗАН")});

    // The journal's user password is the fixed initial one; the administrator's password in
    // PASSJRN is random for each new database.
    const QString service = randomPassword();
    row("PASSJRN", {QStringLiteral("PASSUSR"), QStringLiteral("PASSADM")},
        {PasswordHash::hash(InitialJournalPassword), PasswordHash::hash(service)});

    // The built-in administrator takes ID_USER 1, which addDemoData's users (2 and 3) do not
    // reuse.
    row("USERS",
        {QStringLiteral("ID_USER"), QStringLiteral("LONGN_USER"), QStringLiteral("SHORTN_US"),
         QStringLiteral("NAME_USER"), QStringLiteral("PASSW_USER"), QStringLiteral("LEVEL_USER"),
         QStringLiteral("CHANGE_P")},
        {1, QStringLiteral("Администратор"), QStringLiteral("Администратор"), InitialAdminLogin,
         PasswordHash::hash(InitialAdminPassword), QStringLiteral("Administrator"), 1});

    // Filter vocabulary: column name, shown name, type, width, table.
    struct F {
        const char *column;
        const char *shown;
        const char *type;
        int width;
        const char *table;
    };
    // The shown names are UTF-8 literals, converted with fromUtf8 when the rows are written.
    const F fields[] = {
        {"DATE_EVEN", "Дата события", "D", 8, "EVENJRN"},
        {"WCARGO", "Вес (брутто)", "C", 20, "EVENJRN"},
        {"RESFIELD_1", "Вес нетто", "C", 20, "EVENJRN"},
        {"MODE_EN_DP", "Режим взвешивания", "N", 1, "EVENJRN"},
        {"NAMEEVEN", "Вид события", "C", 100, "EVENTYPES"},
        {"NAMECARGO", "Наименование груза", "C", 150, "CARGO"},
        {"CODCARGO", "Код груза", "C", 30, "CARGO"},
        {"NAMECARGOT", "Тип груза", "C", 100, "CARGOTYPES"},
        {"FIO_D", "Водитель", "C", 152, "DRIVER"},
        {"STATENUMB", "Гос. номер ТС", "C", 15, "TRANSPORT"},
        {"IDRF", "RFID метка ТС", "C", 40, "TRANSPORT"},
        {"LONGN_USER", "Оператор", "C", 100, "USERS"},
        {"NAME_GR_OT", "Грузоотправитель", "C", 150, "GR_OTPR"},
        {"NAME_GR_PL", "Грузополучатель", "C", 150, "GR_POL"},
        {"NAME_POKUP", "Покупатель", "C", 150, "POKUP"},
        {"NAME_POST", "Поставщик", "C", 150, "POST"},
        {"NUMBER_NAK", "Номер накладной", "C", 30, "DOCUMENT"},
    };
    // FIELD rows are numbered 1 to 17 in the array's order.
    int id = 1;
    for (const F &f : fields)
        row("FIELD",
            {QStringLiteral("ID_FIELD"), QStringLiteral("NAMEFIELD"), QStringLiteral("NFIELD"),
             QStringLiteral("TYPEFIELD"), QStringLiteral("LENFIELD"), QStringLiteral("NAMETABLE")},
            {id++, QString::fromLatin1(f.column), QString::fromUtf8(f.shown), QString::fromLatin1(f.type), f.width,
             QString::fromLatin1(f.table)});

    struct O {
        const char *op;
        const char *descript;
    };
    const O ops[] = {
        {"=", "равно"},
        {"<>", "не равно"},
        {">", "больше"},
        {">=", "больше или равно"},
        {"<", "меньше"},
        {"<=", "меньше или равно"},
        {"BETWEEN", "значение в интевале (от и до)"},
        {"LIKE", "похоже на (шаблон с % и _)"},
    };
    // The counter restarts, so OPERATION's ID_OPER runs 1 to 8 independently of FIELD.
    id = 1;
    for (const O &o : ops)
        row("OPERATION", {QStringLiteral("OPER"), QStringLiteral("ID_OPER"), QStringLiteral("DESCRIPT")},
            {QString::fromLatin1(o.op), id++, QString::fromUtf8(o.descript)});

    row("BOOL", {QStringLiteral("FBOOL"), QStringLiteral("DESCRIPT")}, {QStringLiteral("AND"), QStringLiteral("и")});
    row("BOOL", {QStringLiteral("FBOOL"), QStringLiteral("DESCRIPT")}, {QStringLiteral("OR"), QStringLiteral("или")});
    return service;
}

namespace {

// Runs `work` in one write transaction on db: committed whole, or rolled
// back and the failure passed on.
void inOneTransaction(QSqlDatabase &db, const std::function<void()> &work)
{
    Database::beginWrite(db);
    try {
        work();
        if (!db.commit())
            throw DbError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
}

// A new database on a server: the tables made and filled in one
// transaction (the server's DDL is transactional: a failure leaves the
// database as it was). A database that holds the journal already is refused.
void buildServerDatabase(const QString &uri, const std::function<void(const QString &)> &fill)
{
    // The QSqlDatabase handle lives in the inner scope and is gone before removeDatabase; Qt warns
    // about removing a connection that is still in use.
    const QString conn = QStringLiteral("zv-build");
    try {
        {
            QSqlDatabase db = Database::openServer(uri, conn, false);
            try {
                // Only EVENJRN is looked for. A server database without the journal but with other
                // tables of the catalogue reaches createSchema and fails there, inside the
                // transaction.
                if (db.tables().contains(QStringLiteral("EVENJRN"), Qt::CaseInsensitive))
                    throw DbError(QStringLiteral("База данных %1 уже существует; она не перезаписывается")
                                      .arg(parseServerLocation(uri).display()));
                // The fill and settleIdentifierSequences share the one transaction, so the
                // sequences are settled only over rows that are committed with them.
                inOneTransaction(db, [&] {
                    fill(conn);
                    settleIdentifierSequences(db);
                });
            } catch (...) {
                db.close();
                throw;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    } catch (...) {
        // When opening itself failed, the connection may not exist, so it is removed only when
        // present.
        if (QSqlDatabase::contains(conn))
            QSqlDatabase::removeDatabase(conn);
        throw;
    }
}

} // namespace

// `dir` is either a server location (the URI) or a directory, which is created when missing. An
// existing zv.db is refused before anything is opened, so it is never touched or removed. Any
// later failure removes the new file and its companions, so a retry does not find a half-built
// database.
void buildDatabase(const QString &dir, const std::function<void(const QString &)> &fill)
{
    if (isServerLocation(dir)) {
        buildServerDatabase(dir, fill);
        return;
    }
    if (!QDir().mkpath(dir))
        throw DbError(QStringLiteral("Каталог \"%1\" не может быть создан").arg(QDir::toNativeSeparators(dir)));
    const QString path = QDir(dir).absoluteFilePath(QString::fromLatin1(Database::FileName));
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("База данных \"%1\" уже существует; она не перезаписывается")
                          .arg(QDir::toNativeSeparators(path)));
    const QString conn = QStringLiteral("zv-build");
    try {
        {
            QSqlDatabase db = Database::openFile(path, conn, true);
            try {
                inOneTransaction(db, [&] { fill(conn); });
            } catch (...) {
                db.close();
                throw;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    } catch (...) {
        if (QSqlDatabase::contains(conn))
            QSqlDatabase::removeDatabase(conn);
        removeDatabaseFiles(path);
        throw;
    }
}

// Returns the service password from addBuiltInRows. When the build throws, no password is returned
// and nothing is left behind.
QString createDatabase(const QString &dir)
{
    QString service;
    buildDatabase(dir, [&](const QString &conn) {
        createSchema(conn);
        service = addBuiltInRows(conn);
    });
    return service;
}

// Each entry gives login, password and group in that order, as addDemoData reads them.
QVector<DemoUser> demoUsers()
{
    return {{QStringLiteral("operator"), QStringLiteral("operator"), QStringLiteral("Operator")},
            {QStringLiteral("report"), QStringLiteral("report"), QStringLiteral("CreaterReport")}};
}

// Adds the demo data to an existing database. It is refused when TRANSPORT has any row, and all
// inserts share one transaction, so a failure adds nothing. On a server, `path` is only the
// location's display text used in the message.
void addDemoData(const QString &dir)
{
    const bool server = isServerLocation(dir);
    const QString path = server ? parseServerLocation(dir).display()
                                : QDir(dir).absoluteFilePath(QString::fromLatin1(Database::FileName));
    const QString conn = QStringLiteral("zv-demo");
    {
        QSqlDatabase db = server ? Database::openServer(dir, conn, true) : Database::openFile(path, conn, false);
        try {
            QSqlQuery q(db);
            run(q, QStringLiteral("SELECT COUNT(*) FROM TRANSPORT"));
            if (q.next() && q.value(0).toInt() > 0)
                throw DbError(QStringLiteral("В базе данных \"%1\" уже есть транспортные средства; демонстрационные "
                                             "данные не добавлены")
                                  .arg(QDir::toNativeSeparators(path)));
            // Releases the count's result set before the transaction starts writing.
            q.finish();
            const auto row = [&](const char *table, const char *cols, const QVariantList &vals) {
                insertRow(conn, QString::fromLatin1(table), QString::fromLatin1(cols).split(QLatin1Char(',')), vals);
            };
            const auto S = [](const char *s) { return QVariant(QString::fromUtf8(s)); };
            inOneTransaction(db, [&] {
                row("TSTYPES", "ID_TSTYPES,TSTYPES", {1, S("Грузовой бортовой")});
                row("TSTYPES", "ID_TSTYPES,TSTYPES", {2, S("Самосвал")});
                row("TSTYPES", "ID_TSTYPES,TSTYPES", {3, S("Седельный тягач")});
                row("TSTYPES", "ID_TSTYPES,TSTYPES", {4, S("Фургон")});

                const char *model = "ID_MODEL,NAMEMODEL,W_EMPTYMOD,MAXW_MODEL";
                row("MODEL", model, {1, S("КАМАЗ-65115"), 10300.0, 25200.0});
                row("MODEL", model, {2, S("МАЗ-5440"), 7900.0, 18000.0});
                row("MODEL", model, {3, S("ГАЗ-3309"), 4050.0, 8180.0});
                row("MODEL", model, {4, S("ЗИЛ-130"), 4300.0, 10525.0});
                const char *trailer = "ID_TRAILER,NAMETR,W_EMPTYTR,MAXW_TR";
                row("TRAILER", trailer, {1, S("НЕФАЗ-8560"), 7000.0, 22000.0});
                row("TRAILER", trailer, {2, S("МАЗ-93866"), 6800.0, 38000.0});

                // The four leading column names are filled per table by orgRow; the requisites
                // columns follow under their fixed names, as in organisation().
                const char *org = "%1,%2,%3,%4,ADDRES_UR,BANK,K_S,R_S,BIK,OKPO,KPP,INN";
                const auto orgRow = [&](const char *table, const char *id, const char *name, const char *addr,
                                        const char *comment, const QVariantList &vals) {
                    const QByteArray cols =
                        QString::fromLatin1(org)
                            .arg(QLatin1String(id), QLatin1String(name), QLatin1String(addr), QLatin1String(comment))
                            .toLatin1();
                    row(table, cols.constData(), vals);
                };
                orgRow("OWNER", "ID_OWNER", "NAME_OWNER", "ADDR_OWNER", "OWNER_F1",
                       {1, S("ООО \"АвтоТрансСервис\""), S("г. Тула, ул. Заводская, 12"), S(""),
                        S("300026, г. Тула, ул. Заводская, 12"), S("ПАО Сбербанк"), S("30101810300000000608"),
                        S("40702810866000001234"), S("047003608"), S("12345678"), S("710501001"), S("7105012345")});
                orgRow("OWNER", "ID_OWNER", "NAME_OWNER", "ADDR_OWNER", "OWNER_F1",
                       {2, S("ИП Петров Сергей Иванович"), S("Тульская обл., п. Ленинский"), S("перевозчик"),
                        S("Тульская обл., п. Ленинский, ул. Мира, 3"), S("АО \"Тинькофф Банк\""),
                        S("30101810145250000974"), S("40802810400000123456"), S("044525974"), S("87654321"), S(""),
                        S("710300123456")});
                orgRow("GR_OTPR", "ID_GR_OTPR", "NAME_GR_OT", "ADDR_GR_OT", "GR_OT_F1",
                       {1, S("АО \"Тульский карьер\""), S("Тульская обл., с. Каменка"), S(""),
                        S("301100, Тульская обл., с. Каменка, 1"), S("ПАО Сбербанк"), S("30101810300000000608"),
                        S("40702810866000004321"), S("047003608"), S("23456789"), S("711801001"), S("7118004321")});
                orgRow("GR_OTPR", "ID_GR_OTPR", "NAME_GR_OT", "ADDR_GR_OT", "GR_OT_F1",
                       {2, S("ООО \"Агрохолдинг Заря\""), S("Тульская обл., д. Заря"), S(""), S(""), S(""), S(""),
                        S(""), S(""), S(""), S(""), S("")});
                orgRow("GR_POL", "ID_GR_POL", "NAME_GR_PL", "ADDR_GR_PL", "GR_PL_F1",
                       {1, S("ООО \"СтройБетон\""), S("г. Тула, Новомосковское ш., 5"), S(""),
                        S("300041, г. Тула, Новомосковское ш., 5"), S("Банк ВТБ (ПАО)"), S("30101810700000000187"),
                        S("40702810500000011111"), S("044525187"), S("34567890"), S("710401001"), S("7104011111")});
                orgRow("GR_POL", "ID_GR_POL", "NAME_GR_PL", "ADDR_GR_PL", "GR_PL_F1",
                       {2, S("Элеватор \"Тульский\""), S("г. Тула, ул. Элеваторная, 1"), S(""), S(""), S(""), S(""),
                        S(""), S(""), S(""), S(""), S("")});
                orgRow("POKUP", "ID_POKUP", "NAME_POKUP", "ADDR_POKUP", "POKUP_F1",
                       {1, S("ООО \"СтройБетон\""), S("г. Тула, Новомосковское ш., 5"), S(""), S(""),
                        S("Банк ВТБ (ПАО)"), S("30101810700000000187"), S("40702810500000011111"), S("044525187"),
                        S("34567890"), S("710401001"), S("7104011111")});
                orgRow("POST", "ID_POST", "NAME_POST", "ADDR_POST", "POST_F1",
                       {1, S("АО \"Тульский карьер\""), S("Тульская обл., с. Каменка"), S(""), S(""), S("ПАО Сбербанк"),
                        S("30101810300000000608"), S("40702810866000004321"), S("047003608"), S("23456789"),
                        S("711801001"), S("7118004321")});

                const char *driver = "ID_DRIVER,LASTN_DRIV,FIRSN_DRIV,PATR_DRIV";
                row("DRIVER", driver, {1, S("Иванов"), S("Иван"), S("Иванович")});
                row("DRIVER", driver, {2, S("Смирнов"), S("Алексей"), S("Петрович")});
                row("DRIVER", driver, {3, S("Кузнецов"), S("Дмитрий"), S("Сергеевич")});
                row("DRIVER", driver, {4, S("Ахмедов"), S("Рустам"), S("")}); // no patronymic

                const char *cargo = "ID_CARGO,NAMECARGO,CODCARGO";
                row("CARGO", cargo, {1, S("Щебень гранитный фр. 5-20"), S("00-00000101")});
                row("CARGO", cargo, {2, S("Песок строительный"), S("00-00000102")});
                row("CARGO", cargo, {3, S("Пшеница 3 класса"), S("00-00000201")});
                row("CARGO", cargo, {4, S("Бетон М300"), S("00-00000301")});
                row("CARGO", cargo, {5, S("Металлолом 3А"), S("00-00000401")});
                // Enough cargo for the reference browser's search box (more than 14 rows).
                const char *more[] = {"Щебень известняковый фр. 20-40",
                                      "Песок карьерный",
                                      "Песок речной",
                                      "Гравий",
                                      "Глина",
                                      "Грунт",
                                      "Торф",
                                      "Уголь каменный",
                                      "Ячмень",
                                      "Кукуруза",
                                      "Цемент М500",
                                      "Асфальт",
                                      "Лес круглый",
                                      "Доска обрезная",
                                      "Кирпич"};
                // Ids 6 to 20 follow the five named cargo rows, 20 in all. Each code is "00-" and
                // 500 + id padded to eight digits: id 6 gives "00-00000506", id 20 gives
                // "00-00000520".
                int id = 6;
                for (const char *name : more) {
                    row("CARGO", cargo,
                        {id, S(name), QVariant(QStringLiteral("00-%1").arg(500 + id, 8, 10, QLatin1Char('0')))});
                    ++id;
                }

                row("CARGOTYPES", "ID_CARGOTY,NAMECARGOT", {1, S("Сыпучий")});
                row("CARGOTYPES", "ID_CARGOTY,NAMECARGOT", {2, S("Наливной")});
                row("CARGOTYPES", "ID_CARGOTY,NAMECARGOT", {3, S("Штучный")});

                row("DOCTYPES", "ID_DOCTYPE,NAMEDOC", {1, S("Товарно-транспортная накладная")});
                row("DOCTYPES", "ID_DOCTYPE,NAMEDOC", {2, S("Товарная накладная")});
                row("EDIZM", "ID_EDIZM,EDIZM", {1, S("кг")});
                row("EDIZM", "ID_EDIZM,EDIZM", {2, S("т")});
                row("EDIZM", "ID_EDIZM,EDIZM", {3, S("м3")});
                row("UPAKOV", "ID_UPAKOV,UPAKOV", {1, S("Навалом")});
                row("UPAKOV", "ID_UPAKOV,UPAKOV", {2, S("Мешки")});
                row("UPAKOV", "ID_UPAKOV,UPAKOV", {3, S("Поддоны")});

                const char *ts = "ID_TRANSP,NAMETRANSP,STATENUMB,COD_REGION,STATENUM_T,W_EMPTYCAR,W_EMPTY_TR,"
                                 "ID_MODEL,ID_OWNER,IDRF,ID_TRAILER,ATT_DRIVER";
                // The weights and registration numbers are written as text to match the
                // catalogue's text columns. ID_MODEL, ID_OWNER and a non-zero ID_TRAILER point at
                // the rows inserted above.
                row("TRANSPORT", ts,
                    {1, S("Самосвал"), S("А123ВС71"), S("71"), S(""), S("10300"), S("0"), 1, 1, S("E2003412B802011"), 0,
                     S("НЕТ")});
                row("TRANSPORT", ts,
                    {2, S("Седельный тягач"), S("М456ОР71"), S("71"), S("АК123471"), S("7900"), S("7000"), 2, 1,
                     S("E2003412B802022"), 1, S("ДА")});
                row("TRANSPORT", ts,
                    {3, S("Грузовой бортовой"), S("К789ЕН50"), S("50"), S(""), S("4050"), S("0"), 3, 2, S(""), 0,
                     S("НЕТ")});
                row("TRANSPORT", ts,
                    {4, S("Грузовой бортовой"), S("Т321УХ71"), S("71"), S("АВ567871"), S("4300"), S("6800"), 4, 2,
                     S(""), 2, S("ДА")});

                const char *user = "ID_USER,LONGN_USER,SHORTN_US,NAME_USER,PASSW_USER,LEVEL_USER,CHANGE_P";
                const auto users = demoUsers();
                // The demo logins and passwords come from demoUsers, and only the passwords'
                // hashes are stored.
                row("USERS", user,
                    {2, S("Сидорова Анна Викторовна"), S("Сидорова А. В."), users[0].login,
                     PasswordHash::hash(users[0].password), users[0].group, 0});
                row("USERS", user,
                    {3, S("Орлов Павел Николаевич"), S("Орлов П. Н."), users[1].login,
                     PasswordHash::hash(users[1].password), users[1].group, 0});
                row("OPERATOR", "ID_OPERAT,LASTN_OPER,FIRSN_OPER,PATR_OPER",
                    {2, S("Сидорова"), S("Анна"), S("Викторовна")});
                // On a server the sequences are settled after the explicit identifiers are in,
                // inside the same transaction.
                if (server)
                    settleIdentifierSequences(db);
            });
        } catch (...) {
            db.close();
            // The handle is cleared before removeDatabase so that no open copy of the connection
            // remains; on success the end of the scope does the same.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(conn);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

} // namespace zv::store
