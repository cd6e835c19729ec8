#pragma once
// The reference books browsed and maintained by one browser and two record
// editors: one table describes every reference (table, caption, grid columns,
// editor kind and fields, messages), and ReferenceRepository reads and writes
// the rows of one reference on the store's connection.
//
// Every function of the repository throws zv::store::DbError with the
// engine's message when the engine fails; the window puts its fixed prefix in
// front of it.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

namespace zv::reference {

// One grid column of the browser: title and field.
struct RefColumn {
    QString title;
    QString field;
};

// One box of an editor: the stored field and its label (add / change mode).
struct RefEditField {
    QString field;
    QString labelAdd;
    QString labelChange;   // empty: same as labelAdd
    bool weight = false;   // a number kept in a numeric column (MODEL, TRAILER)
    QString weightMessage; // shown when the weight has characters other than digits and the point
};

// A row of a table that names a reference record, counted before a deletion.
struct RefUse {
    QString table;       // EVENJRN
    QString column;      // ID_CARGO
    bool byName = false; // the row keeps the name itself, not the identifier
    QString what;        // "записях журнала событий"
};

struct ReferenceDef {
    QString action;               // RefCargo
    QString table;                // CARGO
    QString idField;              // ID_CARGO
    QString orderField;           // NAMECARGO
    QString caption;              // browser caption after "Справочник - "
    int kind = 1;                 // 1, 2, 3: plain editor with that many fields; 11: organisation editor
    QVector<RefColumn> columns;   // grid columns 1..4
    QString openError;            // display name of the open-error message
    QString deleteMessage;        // prefix of the deletion error, followed by the engine's message
    QString addSuffix;            // editor caption suffix in add mode
    QVector<RefEditField> fields; // plain editor: Edit1..Edit3; organisation editor: name, address, comment
    QString emptyAdd;             // Edit1 empty, add mode
    QString emptyChange;          // Edit1 empty, change mode (empty: same as emptyAdd)
    QString groupWordName;        // organisation editor: word after the group captions in change mode
    QString groupWordBank;
    QVector<RefUse> uses;        // who refers to a record
    QString listFrom;            // FROM clause of the list when it joins other tables (vehicles)
    int searchFromAtOpen = 14;   // the search box shows at opening for more rows than this
    QVector<int> findColumns{1}; // columns of the list "Поиск" looks in (1: the name)

    bool organisation() const { return kind > 3; }
    QString nameField() const { return fields.isEmpty() ? QString() : fields.first().field; }
};

// The fields of the organisation editor after name, address and comment.
const QStringList &organisationTailFields(); // ADDRES_UR, BANK, K_S, R_S, BIK, OKPO, KPP, INN

// Every reference of the browser, in the menu's order of the table.
const QVector<ReferenceDef> &referenceBooks();
// By table name or action name (any letter case); nullptr when unknown.
const ReferenceDef *findReference(const QString &table);
const ReferenceDef *findReferenceByAction(const QString &action);
// The vehicles (TRANSPORT) with their model, owner and trailer names; they
// have a browser and an editor of their own.
const ReferenceDef &transportBook();

// True when every character is a digit or the point; an empty text is true.
bool CheckString(const QString &text);
// The state-number normal form: blanks removed, upper case.
QString ConvStateNum(const QString &text);
// The event types the weighing itself records; they are never deleted or renamed.
bool isBuiltInEventType(int id);

// The rows of a reference list in memory: identifier first, then the grid's
// fields, in the list's order.
struct ReferenceRows {
    QStringList fields; // column names, identifier first
    QVector<QVector<QVariant>> rows;

    int count() const { return int(rows.size()); }
    // First row (from the top) whose value in `column` (in any of `columns`)
    // begins with the text, letter case ignored for Cyrillic as for Latin;
    // -1 when none does. An empty text finds nothing.
    int locatePrefix(int column, const QString &text) const;
    int locatePrefix(const QVector<int> &columns, const QString &text) const;
};

// Every row of a statement, with the named fields only (any letter case),
// read straight from the engine. Throws zv::store::DbError.
ReferenceRows readQueryRows(const QString &sql, const QStringList &fields);

// A record of the editor: field name → value (texts; weights as numbers or null).
using RefValues = QHash<QString, QVariant>;

class ReferenceRepository {
public:
    explicit ReferenceRepository(const ReferenceDef &def);

    // The list: "SELECT * FROM table ORDER BY order field".
    ReferenceRows list() const;
    // One record by identifier; nothing when it does not exist.
    std::optional<RefValues> record(int id) const;
    // Adds a record with the next identifier (never one given before) and returns it.
    int insert(const RefValues &values) const;
    // Changes a record; false when it no longer exists (nothing stored).
    bool update(int id, const RefValues &values) const;
    // Deletes a record; false when it no longer exists.
    bool remove(int id) const;
    // How many rows of other tables name the record, per use (same order as
    // def.uses). Empty names count nothing.
    QVector<int> usage(int id) const;
    // The question before deleting a record that is still in use; empty when
    // no row names it.
    QString usageQuestion(int id) const;
    // A text longer than its column: the message refusing it; empty when every
    // value fits. `labels` gives the field's caption for the message.
    QString tooLong(const RefValues &values, const QHash<QString, QString> &labels) const;
    // Width of a text column (0 when not limited or not text).
    int width(const QString &field) const;

    const ReferenceDef &def() const { return m_def; }

private:
    const ReferenceDef &m_def;
};

} // namespace zv::reference

namespace zv::reference {

// Values of the running program shared by the browser and its editors: add
// or change, and the record chosen for change or deletion.
inline bool RefInsertMode = false;
inline int RefRecordID = 0;

} // namespace zv::reference
