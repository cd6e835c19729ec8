#pragma once
// One dBase table of an installation (dBase III, IV and level 7 headers) with
// its .dbt memo file: the header, the records read in blocks as they are
// walked in order, the memo values read one by one, and the conversion of a
// field for a column of the catalogue. Nothing is ever read whole.
#include "store/core/catalogue.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <string>

namespace zv::store {

class DbfMemoFile;
class DbfTextCodec;

struct DbfField {
    QString name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
    int offset = 0;   // within the record, after the deletion flag
    int position = 0; // from 1
};

// One converted value, ready to be bound to a statement.
struct DbfCell {
    enum Kind { Null, Int, Double, Text, Blob };
    Kind kind = Null;
    qint64 i = 0;
    double d = 0;
    std::string text;
    QByteArray blob;
};

// How a field of the file becomes a column of the database.
enum class DbfConversion { CText, CTime, NInt, NFloat, DDate, Memo, Generic };

struct DbfColumnPlan {
    int column = 0; // index in the table's catalogue definition
    const ColumnDef *col = nullptr;
    const DbfField *field = nullptr;
    DbfConversion conv = DbfConversion::Generic;
    bool identifier = false; // the row's identifier: damage stops the import
};

// Of the files whose names equal `name` without letter case, the one named
// exactly so; otherwise the only one. Several and none exact: ambiguous.
// Returns the file name or an empty string; `ambiguous` lists the rivals.
QString pickFileIgnoringCase(const QStringList &entries, const QStringList &exactNames, const QString &name,
                             QStringList *ambiguous);

class DbfTable {
public:
    explicit DbfTable(const QString &path);
    ~DbfTable();

    // Throws DbError naming the file and the fault.
    [[noreturn]] void refuse(const QString &fault) const;
    // Reads and checks the header: format, fields, record length, file size.
    void readHeader();
    // Pairs the table with its memo file: the one with exactly the table's
    // name first, refusing when several differ only in letter case.
    void openMemo(const QStringList &entries);

    const QVector<DbfField> &fields() const { return m_fields; }
    quint32 recordCount() const { return m_records; }
    QString path() const { return m_path; }
    QString codecName() const;
    quint64 memosRead() const { return m_memosRead; }

    // The record r (from 0, the deletion flag first), read in blocks as the
    // records are walked in order.
    const char *record(quint32 r);

    // Converts one field of a record for its column. False with problem set
    // when the value cannot be converted. readMemo false: memo values are
    // only checked to lie within the memo file (texts and pictures).
    bool convert(const char *rec, const DbfColumnPlan &plan, DbfCell &cell, qint64 maxMemo, bool readMemo,
                 QString &problem);

private:
    bool memo(const char *p, const DbfField &f, const ColumnDef &col, DbfCell &cell, qint64 maxMemo, bool readMemo,
              QString &problem);
    // The careful conversion of any field for a column of any type.
    QVariant value(const char *p, const DbfField &f, const ColumnDef &col, QString &problem) const;
    static QVariant fromText(const QString &s, const ColumnDef &col, QString &problem);
    static QVariant fromInteger(qint64 v, const ColumnDef &col, QString &problem);
    static QVariant fromDouble(double v, const ColumnDef &col, QString &problem);
    static QVariant fromDate(const QDate &d, const ColumnDef &col, QString &problem);

    QString m_path;
    QFile m_file;
    QByteArray m_buf;
    quint32 m_bufFirst = 0;
    quint32 m_bufCount = 0;
    std::unique_ptr<DbfMemoFile> m_memo;
    uchar m_version = 0;
    bool m_level7 = false;
    bool m_needsMemo = false;
    quint32 m_records = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    quint64 m_memosRead = 0;
    std::unique_ptr<DbfTextCodec> m_codec;
    QVector<DbfField> m_fields;
};

} // namespace zv::store
