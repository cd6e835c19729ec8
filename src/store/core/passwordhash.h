#pragma once
// Passwords kept private: USERS.PASSW_USER and the two journal passwords of
// PASSJRN hold a salted slow hash of the password (Argon2id, in the encoded
// form "$argon2id$v=19$m=…,t=…,p=…$salt$hash" that carries its own cost and
// salt), never the password itself. Letter case of a password is not
// significant, so the hash is made of its upper-case form.
//
// A database made before, or imported from dBase tables, holds the
// passwords as typed; they are hashed when the workstation or the tool
// first opens it, and the old text is wiped from the file.
#include <QList>
#include <QString>

namespace zv::store {

class PasswordHash {
public:
    // Width of a text column that holds a hash (the encoded form is about
    // 100 characters).
    static constexpr int ColumnWidth = 128;

    // The cost of a new hash. Interactive: about 0.1 s and 64 MB, the
    // program's setting. Minimal: for tests, which make many databases; a
    // hash made so still verifies like any other.
    enum class WorkFactor { Interactive, Minimal };
    static void setWorkFactor(WorkFactor factor);

    // The stored value is a hash (as opposed to a password kept as typed).
    static bool isHash(const QString &stored);
    // A new salted hash of the password; an empty password stays empty (it
    // has nothing to hide, and an empty stored value accepts an empty typed
    // one). DbError when the memory for the hash cannot be had.
    static QString hash(const QString &password);
    // A typed password matches a stored value: a hash that verifies against
    // the typed text, or a value kept as typed (not yet converted) equal to
    // it; letter case ignored either way.
    static bool matches(const QString &typed, const QString &stored);

    // The stored password columns (table, column), in the order of the table.
    struct Column {
        const char *table;
        const char *column;
    };
    static QList<Column> columns();

    // Widens the password columns where they are narrower than a hash and
    // replaces every password kept as typed by its hash, in one write
    // transaction on the connection. Returns how many values were
    // converted. DbError from the engine; nothing is changed then.
    static int convertStored(const QString &connectionName);
    // convertStored, and when it converted anything the file is compacted so
    // that no page of the database or of its write-ahead log keeps the old
    // text. A database with nothing to convert costs two small reads.
    static void ensureHashed(const QString &connectionName);
};

} // namespace zv::store
