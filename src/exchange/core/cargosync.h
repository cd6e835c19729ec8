#pragma once
// The cargo reference brought into line with the item list "Номенклатура" of
// the accounting system. The accounting system writes one item per line:
//     "code","name"
// The first comma of the line separates the two (a name may hold commas).
// Items are loaded into the scratch table MEMCARGO; the synchronisation then
// renames the cargo whose code is known and appends the new codes with
// identifiers after the largest one. Nothing is ever deleted.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVector>

namespace zv::exchange {

// Why a line of the item file was not taken.
enum class LineProblem {
    None,
    Blank,       // nothing but blanks
    NotQuoted,   // does not begin with a double quote, or the code or name is not enclosed in quotes
    NoComma,     // no comma: only a code or only a name
    EmptyCode,   // ""
    EmptyName,   // ""
    CodeTooLong, // longer than the cargo code column
    NameTooLong, // longer than the cargo name column
};

struct ParsedLine {
    LineProblem problem = LineProblem::None;
    QString code;
    QString name;
    bool ok() const { return problem == LineProblem::None; }
};

// Widths of CODCARGO and NAMECARGO (and of the scratch columns F1, F2).
int cargoCodeWidth();
int cargoNameWidth();

// Reads one line (without its line break). The code is what stands between
// the first quote and the quote before the first comma, the name what stands
// between the quote after that comma and the last character, a quote.
ParsedLine parse1CLine(QStringView line);
// Text for the operator ("пустая строка", "нет запятой" ...).
QString problemText(LineProblem problem);

struct NomenclatureItem {
    int lineNo = 0; // line of the file, from 1 (0 when read back from MEMCARGO)
    QString code;
    QString name;
};

struct SkippedLine {
    int lineNo = 0;
    LineProblem problem = LineProblem::None;
};

// The largest item file read (far more than any item list).
inline constexpr qint64 MaxNomenclatureBytes = 64 * 1024 * 1024;

struct NomenclatureFile {
    QString encoding;         // "Windows-1251" or "UTF-8"
    int lines = 0;            // lines read, blank ones included
    int controlsReplaced = 0; // control characters of codes and names made blanks
    QVector<NomenclatureItem> items;
    QVector<SkippedLine> skipped;
};

// Text of the file: Windows-1251, or UTF-8 (with or without its byte order
// mark) when the bytes are valid UTF-8 with letters beyond ASCII. A file in
// UTF-16, with NUL bytes or with control characters in more than one byte of
// a hundred (and more than a few) is not a text of the accounting system: refused with
// ExchangeError.
QString decodeNomenclature(const QByteArray &bytes, QString *encoding = nullptr);
// Splits the text into lines (CR LF, LF or CR) and reads each; control
// characters in codes and names become blanks (counted).
NomenclatureFile parseNomenclature(const QString &text);
// Reads the file at `path`; ExchangeError when it cannot be opened or read
// or is larger than MaxNomenclatureBytes.
NomenclatureFile readNomenclatureFile(const QString &path);

// "Из справочника "Номенклатура" перенесено N записей", followed by the
// lines that were skipped and why.
QString importMessage(const NomenclatureFile &file);

// MEMCARGO := the items, in order (one transaction). Engine failures throw DbError.
void clearMemCargo();
void fillMemCargo(const QVector<NomenclatureItem> &items);
// The rows of MEMCARGO in their order. Rows without a code or without a name
// are counted in `incomplete` and left out.
QVector<NomenclatureItem> readMemCargo(int *incomplete = nullptr);

struct CargoChange {
    enum Kind { Rename, Add };
    Kind kind = Add;
    int id = 0; // ID_CARGO renamed or given to the new cargo
    QString code;
    QString oldName; // Rename only
    QString name;
};

struct SyncResult {
    int renamed = 0;
    int added = 0;
    int unchanged = 0;
    int skipped = 0; // items without both values
    QVector<CargoChange> changes;
};

// Compares the items with CARGO, in the items' order: a known code (the
// first cargo with exactly that code) gets the item's name when it differs;
// an unknown code becomes a new cargo with the next identifier after the
// largest ID_CARGO. A code given by several items takes the name of the last
// of them, and counts once: renamed and added say what changes, every other
// item is unchanged. With `apply` the changes are stored in one transaction (an engine
// error leaves CARGO as it was and throws DbError); without it CARGO is only read.
SyncResult synchronise(const QVector<NomenclatureItem> &items, bool apply);

// What the synchronisation did, for the operator: renamed, added, skipped
// (items without both values, lines of the file skipped at the import
// included when the caller adds them) and unchanged.
QString syncMessage(const SyncResult &result);

} // namespace zv::exchange
