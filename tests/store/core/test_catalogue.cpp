// The delivered database: tables, fixed column positions, the rows the
// program relies on, the demo data.
#include "store/core/passwordhash.h"
#include "storefixture.h"

#include <QFile>

using namespace zv::store;

namespace {

// Opens the named table as a Dataset and returns its field names in the order the Dataset reports
// them. The position checks below index into this list, so that order must be the table's column
// order.
QStringList columnsOf(const QString &table)
{
    Dataset t(Dataset::Kind::Table, QStringLiteral("columns"), table);
    t.open();
    return t.fieldNames();
}

// Reads the catalogue's definition, not the live table. A table that findTable does not know gives
// an empty list, so none of its columns is then treated as a date.
QStringList dateColumns(const QString &table)
{
    QStringList names;
    if (const TableDef *t = findTable(table))
        for (const ColumnDef &c : t->columns)
            if (c.type == FieldType::Date)
                names << c.name;
    return names;
}

// Runs raw SQL on the program's shared connection and returns the first column of every row as
// text. A failing statement records a test failure without stopping the test and yields an empty
// list, so a later check on the result also fails.
QStringList strings(const QString &sqlText)
{
    QSqlQuery q(Database::connection());
    if (!q.exec(sqlText))
        ADD_FAILURE() << q.lastError().text().toStdString();
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

class CatalogueTest : public StoreTest {};

TEST_F(CatalogueTest, TablesAndFixedColumnPositions)
{
    // The 27 delivered tables, the audit of deleted journal events, the
    // archive of dynamic measurements, the identifiers' high-water marks (a
    // server's view of its sequences), the journal's hash chain, the passes
    // over the platform and the camera frames.
    const QSqlDatabase db = Database::connection();
    // Names are upper-cased so the checks below do not depend on the letter case the driver
    // reports. SQLite's own sqlite_ tables are left out, and views are counted together with
    // tables.
    QStringList tables;
    for (const QString &t : db.tables(QSql::Tables) + db.tables(QSql::Views))
        if (!t.startsWith(QLatin1String("sqlite_")))
            tables << t.toUpper();
    // 33 is the 27 delivered tables plus the six added ones checked by name just below.
    EXPECT_EQ(tables.size(), 33);
    EXPECT_TRUE(tables.contains(QStringLiteral("PASSES")));
    EXPECT_TRUE(tables.contains(QStringLiteral("CAMFRAMES")));
    EXPECT_TRUE(tables.contains(QStringLiteral("JRNCHAIN")));
    EXPECT_TRUE(tables.contains(QStringLiteral("IDMARKS")));
    EXPECT_TRUE(tables.contains(QStringLiteral("JRNDELETED")));
    EXPECT_TRUE(tables.contains(QStringLiteral("DYNCAPT")));
    struct Pos {
        const char *table;
        int pos; // 1-based
        const char *column;
    };
    const Pos positions[] = {
        {"EVENJRN", 1, "ID_RECORD"},
        {"TRANSPORT", 1, "ID_TRANSP"},
        {"TRANSPORT", 3, "STATENUMB"},
        {"TRANSPORT", 10, "IDRF"},
        {"MODEL", 2, "NAMEMODEL"},
        {"MODEL", 3, "W_EMPTYMOD"},
        {"MODEL", 4, "MAXW_MODEL"},
        {"TRAILER", 3, "W_EMPTYTR"},
        {"TRAILER", 4, "MAXW_TR"},
        {"OWNER", 2, "NAME_OWNER"},
        {"GR_OTPR", 2, "NAME_GR_OT"},
        {"GR_POL", 2, "NAME_GR_PL"},
        {"POKUP", 2, "NAME_POKUP"},
        {"POST", 2, "NAME_POST"},
        {"DRIVER", 2, "LASTN_DRIV"},
        {"DRIVER", 3, "FIRSN_DRIV"},
        {"DRIVER", 4, "PATR_DRIV"},
        {"CARGO", 2, "NAMECARGO"},
        {"CARGO", 3, "CODCARGO"},
        {"CARGOTYPES", 2, "NAMECARGOT"},
        {"EVENTYPES", 2, "NAMEEVEN"},
        {"DOCTYPES", 2, "NAMEDOC"},
        {"EDIZM", 2, "EDIZM"},
        {"UPAKOV", 2, "UPAKOV"},
        {"TSTYPES", 2, "TSTYPES"},
        {"DOCUMENT", 1, "ID_DOCUMEN"},
        {"USERS", 2, "LONGN_USER"},
        {"OPERATOR", 1, "ID_OPERAT"},
        {"FIELD", 3, "NFIELD"},
        {"OPERATION", 3, "DESCRIPT"},
        {"PASSJRN", 1, "PASSUSR"},
        {"MEMD", 1, "F1"},
        {"MEMD", 5, "F5"},
        {"MEMCARGO", 2, "F2"},
        {"NUMBERW", 1, "DATE_W"},
    };
    // The ASSERT keeps at() inside the list. Positions are 1-based, so TRANSPORT's entry with
    // position 10 reads cols.at(9), which must be IDRF.
    for (const Pos &p : positions) {
        const QStringList cols = columnsOf(QString::fromLatin1(p.table));
        ASSERT_GE(cols.size(), p.pos) << p.table;
        EXPECT_EQ(cols.at(p.pos - 1), QString::fromLatin1(p.column)) << p.table;
    }
    // Every name of the catalogue fits a dBase field name.
    for (const TableDef &t : catalogue())
        for (const ColumnDef &c : t.columns)
            EXPECT_LE(c.name.size(), 10) << c.name.toStdString();
    // Entry-mask widths of the bank fields.
    Dataset owner(Dataset::Kind::Table, QStringLiteral("o"), QStringLiteral("OWNER"));
    // The widths are the declared sizes of OWNER's bank fields as the Dataset reports them, one
    // expectation per field.
    owner.open();
    const QList<QPair<QString, int>> widths{{QStringLiteral("K_S"), 20}, {QStringLiteral("R_S"), 20},
                                            {QStringLiteral("BIK"), 9},  {QStringLiteral("OKPO"), 8},
                                            {QStringLiteral("KPP"), 9},  {QStringLiteral("INN"), 12}};
    for (const auto &w : widths)
        EXPECT_EQ(owner.fieldByName(w.first).size(), w.second) << w.first.toStdString();
}

TEST_F(CatalogueTest, BuiltInRows)
{
    // Joining the id and the name into one text lets each event type be checked by a single
    // contains() on the list.
    const QStringList events =
        strings(QStringLiteral("SELECT ID_EVEN || '=' || NAMEEVEN FROM EVENTYPES ORDER BY ID_EVEN"));
    // Exactly eight event types: four are checked by full text, and the four below only for a
    // non-empty name.
    EXPECT_EQ(events.size(), 8);
    for (const char *e : {"126=ВЗВЕШИВАНИЕ ТС С ГРУЗОМ", "127=ВЗВЕШИВАНИЕ ТС ПУСТОГО",
                          "132=ПОВТОРНОЕ ВЗВЕШИВАНИЕ ТС С ГРУЗОМ", "141=ПОВТОРНОЕ ВЗВЕШИВАНИЕ ТС ПУСТОГО"})
        EXPECT_TRUE(events.contains(QString::fromUtf8(e))) << e;
    // value(0) on an empty list gives an empty string, so a missing row fails here just as an
    // empty name does.
    for (const char *id : {"129", "130", "142", "143"})
        EXPECT_FALSE(strings(QStringLiteral("SELECT NAMEEVEN FROM EVENTYPES WHERE ID_EVEN = %1").arg(QLatin1String(id)))
                         .value(0)
                         .isEmpty())
            << id;
    // Exactly one row must hold cargo type 105. The data module tests give this type to every
    // event with mode 1.
    EXPECT_EQ(strings(QStringLiteral("SELECT COUNT(*) FROM CARGOTYPES WHERE ID_CARGOTY = 105")), QStringList{"1"});

    // PASSJRN must hold exactly one row. The split on '|' assumes that neither stored hash
    // contains that character.
    const QStringList pass = strings(QStringLiteral("SELECT PASSUSR || '|' || PASSADM FROM PASSJRN"));
    ASSERT_EQ(pass.size(), 1);
    const QStringList parts = pass.first().split(QLatin1Char('|'));
    // Both kept as hashes, never as typed.
    EXPECT_TRUE(PasswordHash::isHash(parts[0]) && PasswordHash::matches(InitialJournalPassword, parts[0]))
        << parts[0].toStdString();
    EXPECT_TRUE(PasswordHash::isHash(parts[1])); // an empty second password would open the journal to anyone
    EXPECT_FALSE(PasswordHash::matches(QString(), parts[1]));

    // A fresh database has exactly one user, the initial administrator, with CHANGE_P set to 1.
    // The demo users checked later have 0 in that column.
    dm().BVQUser.open();
    ASSERT_EQ(dm().BVQUser.recordCount(), 1);
    EXPECT_EQ(dm().BVQUser.fieldByName(QStringLiteral("NAME_USER")).asString(), InitialAdminLogin);
    const QString admin = dm().BVQUser.fieldByName(QStringLiteral("PASSW_USER")).asString();
    EXPECT_TRUE(PasswordHash::isHash(admin) && PasswordHash::matches(InitialAdminPassword, admin))
        << admin.toStdString();
    EXPECT_EQ(dm().BVQUser.fieldByName(QStringLiteral("LEVEL_USER")).asString(), QStringLiteral("Administrator"));
    EXPECT_EQ(dm().BVQUser.fieldByName(QStringLiteral("CHANGE_P")).asInteger(), 1);
}

// Each field offered by the filter exists in its table, and a condition on
// it runs on the filtered journal query as the filter writes it.
TEST_F(CatalogueTest, FilterVocabularyRunsOnTheJournalQuery)
{
    // The filter's comparison wording and its two connectives come from these reference tables, so
    // their texts are checked exactly as stored.
    const QStringList ops = strings(QStringLiteral("SELECT DESCRIPT FROM OPERATION"));
    EXPECT_TRUE(ops.contains(QStringLiteral("равно")));
    EXPECT_TRUE(ops.contains(QStringLiteral("значение в интевале (от и до)")));
    EXPECT_EQ(strings(QStringLiteral("SELECT FBOOL FROM BOOL ORDER BY FBOOL")),
              (QStringList{QStringLiteral("AND"), QStringLiteral("OR")}));

    // Columns are read by position here: field 1 is the offered column's name and field 5 is the
    // table it belongs to.
    Dataset field(Dataset::Kind::Table, QStringLiteral("f"), QStringLiteral("FIELD"));
    field.open();
    ASSERT_FALSE(field.isEmpty());
    // Each condition is appended to this unchanged shared text, the same way the journal filter
    // does it.
    const QStringList base = TBVDMod1::sharedQueryText(QStringLiteral("BVQRepEJ"));
    for (; !field.eof(); field.next()) {
        const QString column = field.field(1).asString();
        const QString table = field.field(5).asString();
        QString condition;
        // FIO_D is not a column of any table but a combined driver name, so its condition is
        // spelled out on the three DRIVER name columns.
        if (column == QLatin1String("FIO_D")) {
            EXPECT_EQ(table, QStringLiteral("DRIVER"));
            condition =
                QStringLiteral(" (%1.LASTN_DRIV = 'А') AND (%1.FIRSN_DRIV = 'Б') AND (%1.PATR_DRIV = 'В')").arg(table);
        } else {
            EXPECT_TRUE(columnsOf(table).contains(column)) << table.toStdString() << "." << column.toStdString();
            // A date as typed into a condition; any other value as a text.
            const bool date = dateColumns(table).contains(column);
            // A date column gets a dd.mm.yyyy text and any other column gets the text '1'. The
            // query only has to run; whether it returns rows is not checked.
            condition = table + QLatin1Char('.') + column + (date ? QStringLiteral(" =  '01.02.2008'") : QStringLiteral(" =  '1'"));
        }
        // A new query is built for each field, so the conditions of earlier fields never pile up
        // in its SQL.
        Dataset q(Dataset::Kind::Query, QStringLiteral("q"));
        for (const QString &l : base)
            q.sql().add(l);
        q.sql().add(QStringLiteral(" where ") + condition);
        // The failure is recorded and the loop moves on, so one bad field does not hide the
        // others.
        try {
            q.open();
        } catch (const DbError &e) {
            ADD_FAILURE() << condition.toStdString() << ": " << e.what();
        }
    }
}

TEST_F(CatalogueTest, InitRefusesAnExistingDatabase)
{
    QFile f(dir + QStringLiteral("/zv.db"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file's bytes are kept so the test can prove that a refused createDatabase left the file
    // untouched.
    const QByteArray before = f.readAll();
    f.close();
    try {
        createDatabase(dir);
        // Reached only if createDatabase returns without throwing.
        FAIL();
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("уже существует")));
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing byte for byte also catches a partial rewrite that still leaves a valid database.
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(CatalogueTest, DemoDataForARealisticRun)
{
    // Each count below asks for at least one row of a given kind. Together they require the demo
    // data to cover both branches, for example vehicles with and without an RFID tag.
    addDemoData(dir);
    EXPECT_GE(
        scalar(QStringLiteral("SELECT COUNT(*) FROM TRANSPORT WHERE STATENUM_T <> '' AND ID_TRAILER > 0")).toInt(), 1);
    EXPECT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM TRANSPORT WHERE STATENUM_T = ''")).toInt(), 1);
    EXPECT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM TRANSPORT WHERE IDRF <> ''")).toInt(), 1);
    EXPECT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM TRANSPORT WHERE IDRF = ''")).toInt(), 1);
    EXPECT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM DRIVER WHERE PATR_DRIV = ''")).toInt(), 1);
    EXPECT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM CARGO WHERE CODCARGO <> ''")).toInt(), 3);
    EXPECT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM GR_OTPR WHERE BIK <> '' AND INN <> ''")).toInt(), 1);
    for (const char *t : {"MODEL", "TRAILER", "OWNER", "CARGOTYPES", "EDIZM", "UPAKOV", "DOCTYPES", "TSTYPES", "GR_POL",
                          "POKUP", "POST"})
        EXPECT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))).toInt(), 1) << t;
    // State numbers are stored without blanks and in upper case.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM TRANSPORT WHERE STATENUMB <> upper(replace(STATENUMB, ' ', ''))"))
            .toInt(),
        0);
    // Each demo user gets its group as LEVEL_USER, CHANGE_P 0, and a stored hash that matches its
    // demo password.
    for (const DemoUser &u : demoUsers()) {
        EXPECT_EQ(
            strings(
                QStringLiteral("SELECT LEVEL_USER || '|' || CHANGE_P FROM USERS WHERE NAME_USER = '%1'").arg(u.login)),
            QStringList{u.group + QStringLiteral("|0")});
        const QString stored =
            strings(QStringLiteral("SELECT PASSW_USER FROM USERS WHERE NAME_USER = '%1'").arg(u.login)).value(0);
        EXPECT_TRUE(PasswordHash::isHash(stored) && PasswordHash::matches(u.password, stored)) << u.login.toStdString();
    }
    // Exactly one OPERATOR row exists, and its user is at the Operator level.
    EXPECT_EQ(strings(QStringLiteral("SELECT U.LEVEL_USER FROM OPERATOR O JOIN USERS U ON U.ID_USER = O.ID_OPERAT")),
              QStringList{QStringLiteral("Operator")});
    // A second call on a database that already has demo data is refused. A directory that does not
    // exist is refused too, and no file is created inside it.
    EXPECT_THROW(addDemoData(dir), DbError);
    EXPECT_THROW(addDemoData(tmp.path() + QStringLiteral("/none")), DbError);
    EXPECT_FALSE(QFile::exists(tmp.path() + QStringLiteral("/none/zv.db")));
}

// The journal's lookups go through indexes, never through the whole table.
TEST_F(CatalogueTest, JournalLookupsUseIndexes)
{
    const char *statements[] = {
        "SELECT * FROM EVENJRN WHERE ID_RECORD = 5",
        "SELECT * FROM EVENJRN WHERE DATE_EVEN = '2024-01-01'",
        "SELECT * FROM EVENJRN EJ WHERE DATE_EVEN BETWEEN '2024-01-01' AND '2024-01-01' and EJ.ID_TRANSP = 3 "
        "and RESFIELD_2 = 0 and MODE_EN_DP = 1",
        "SELECT MAX(ID_RECORD) FROM EVENJRN",
        "SELECT * FROM DOCUMENT WHERE ID_DOCUMEN = 4",
    };
    for (const char *s : statements) {
        QSqlQuery q(Database::connection());
        // The exec result is not checked. If the statement fails, details stays empty and the
        // INDEX expectation below fails.
        q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(s));
        QString details;
        // Column 3 of SQLite's EXPLAIN QUERY PLAN output is the detail text of each plan step.
        while (q.next())
            details += q.value(3).toString() + QLatin1Char(' ');
        EXPECT_TRUE(details.contains(QStringLiteral("INDEX"))) << s << ": " << details.toStdString();
        // "SCAN EVENJRN" would mean a full pass over the journal table.
        EXPECT_FALSE(details.contains(QStringLiteral("SCAN EVENJRN"))) << s;
    }
}

// Another SQLite program (a database administration tool) can check the
// file and write every table, without the program's own comparison rules.
TEST_F(CatalogueTest, PlainSqliteToolsCanWriteTheFile)
{
    // The program's connection is closed first, so the separately named "plain" connection works
    // on the file alone.
    Database::close();
    {
        // This is a plain QSQLITE connection, opened without anything the program adds to its own
        // connection.
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        plain.setDatabaseName(dir + QStringLiteral("/zv.db"));
        ASSERT_TRUE(plain.open());
        QSqlQuery q(plain);
        const char *statements[] = {
            "INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO) VALUES (1, '2024-01-01', '08:00:00', '100')",
            "UPDATE EVENJRN SET DATE_EVEN = '2024-01-02', RESFIELD_2 = 1 WHERE ID_RECORD = 1",
            "INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC) VALUES (5, '2024-01-02')",
            "INSERT INTO NUMBERW (DATE_W, NUMBER_W) VALUES ('2024-01-02', 1)",
            "INSERT INTO TRANSPORT (ID_TRANSP, STATENUMB, IDRF) VALUES (1, 'А1', 'X')",
            "DELETE FROM EVENJRN WHERE ID_RECORD = 1",
        };
        // The statements cover insert, update and delete on the journal and insert on several
        // other tables. Each one must succeed without the program's comparison rules.
        for (const char *s : statements)
            EXPECT_TRUE(q.exec(QString::fromUtf8(s))) << s << ": " << q.lastError().text().toStdString();
        // On a sound file integrity_check returns a single row reading "ok".
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA integrity_check")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok"));
        // The connection is closed, and the scope holding its objects ends, before removeDatabase.
        // Qt warns when a connection that is still in use is removed.
        plain.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
    // After reopening through the program, the count of 1 shows that the row written by the plain
    // tool is visible, and that a fresh database holds no documents.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENT")).toInt(), 1);
}
