#pragma once
// The cargo document window's data without widgets: the lists of its
// choices, the look-up of parties and document types by name, the values of
// a stored document, the checks before saving and the save itself.
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv::store {
class TBVDMod1;
class Dataset;
} // namespace zv::store

namespace zv::documents {

// The lists of the window, each from its shared query.
enum class DocumentList { DocTypes, Cargo, EdIzm, Upakov, GrOtpr, GrPol, Pokup, Post };
// The parties of a document, each kept in its own table.
enum class Party { GrOtpr, GrPol, Pokup, Post };

// What the weighing page hands to the window: the document, the mode and,
// when filling, the presets taken from the journal's current event.
struct DocumentOpening {
    int documentId = 0;
    bool fill = true; // true: fill a new document; false: change a stored one
    QDate date;
    QString time;
    QString cargo;     // NAMECARGO (fill) or NAME_PRODU (change)
    QString cargoCode; // CODCARGO of the event's cargo (fill)
    int cargoId = 0;
    QString net;   // RESFIELD_1 of the event (fill) or WCARGO (change)
    QString gross; // WCARGO of the event (fill) or DOC_FIELD1 (change)
};

// The texts of the window's fields, as typed; identifiers 0 = none chosen.
struct DocumentInput {
    QDate date;
    QString time;
    QString cargo, cargoCode, net, gross;
    QString numberDoc, numberNak, numberDov, comment;
    QString edIzm, upakov;
    QString kolvo, kolvoMest, price, summa, numSklad;
    int grOtprId = 0, grPolId = 0, pokupId = 0, postId = 0, docTypeId = 0;
};

// The stored values shown when a document is changed (names from the joins).
struct StoredDocument {
    QString docType, numberDoc, numberNak, numberDov, edIzm, upakov, cargoCode;
    QString kolvo, price, summa, kolvoMest, numSklad, comment;
    QString grOtpr, grPol, pokup, post;
};

// Why a save was refused: the message and the objectName of the field the
// operator has to correct (empty when no field is to blame).
struct SaveProblem {
    QString field;
    QString message;
};

// The checks before anything is stored: the required fields (only the
// first missing one is reported) and every number field, named in the
// message, so that no half-converted row is written. "Количество" may have
// decimals (12,32 т), the other counts are whole numbers.
std::optional<SaveProblem> checkDocument(const DocumentInput &in);

// The presets of "Заполнить документ": the journal event the document was
// created for (the loaded event of a pair), with its cargo's name and code.
struct EventPresets {
    QDate date;
    QString time;
    int cargoId = 0;
    QString cargo, cargoCode, net, gross;
};

// A document of the day's list (the shared query BVQDoc of the weighing
// page): its identifier and whether it was filled already.
struct DayDocument {
    int id = 0;
    bool filled = false; // NAME_PRODU is set
};

class DocumentRepository {
public:
    explicit DocumentRepository(zv::store::TBVDMod1 &dm);

    // Closes and re-opens the list's query and returns its names in order.
    // Engine errors are thrown as zv::store::DbError.
    QStringList names(DocumentList list);

    // Identifier of the party whose name equals `name`, letter case ignored;
    // nullopt when none has it.
    std::optional<int> partyId(Party party, const QString &name);
    // Identifier of the document type named exactly `name`.
    std::optional<int> docTypeId(const QString &name);
    // Code of the cargo of that name in the cargo reference (empty when none).
    QString cargoCode(const QString &name, int *cargoId = nullptr);

    // The stored values of the document, or nullopt when it does not exist.
    std::optional<StoredDocument> load(int documentId);
    // The journal event whose document this is (ID_DOCUMEN), or nullopt.
    static std::optional<EventPresets> eventOf(int documentId);

    // --- the documents of the day, as the weighing page opens them
    // Stands the day's list on `row` (where it stands for a row of -1) and
    // returns that document; nullopt when the day has none.
    std::optional<DayDocument> dayDocument(int row);
    // The day's document on `row`, as stored, for "Изменить документ".
    std::optional<DocumentOpening> storedDayDocument(int row);
    // The presets of "Заполнить документ": those of the event the document
    // was made for, else those of the event the day's journal (BVQWrEvJrn)
    // stands on; nullopt when there is neither.
    std::optional<EventPresets> fillPresets(int documentId);

    // Checks and stores the input into the document's row. Empty boxes and
    // unchosen identifiers leave the stored values as they are. Returns the
    // problem when nothing was stored: a failed check, a text longer than
    // its column (refused, never cut), or a document that no longer exists.
    // Engine errors are thrown as zv::store::DbError (nothing is stored then
    // either). BVQDoc is re-read after a save.
    std::optional<SaveProblem> save(int documentId, const DocumentInput &in);

private:
    zv::store::Dataset &query(DocumentList list);
    zv::store::TBVDMod1 &m_dm;
};

} // namespace zv::documents
