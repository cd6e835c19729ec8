/*
 * Reads the filter vocabulary and the value lists through the shared data module's datasets.
 * loadVocabulary opens the three vocabulary tables where they are closed and copies them into
 * plain structures, and closeTables closes them afterwards. valueList runs its own SELECT on the
 * shared BVQRef dataset, closing it before and after the query, so it must not be interleaved with
 * another user of that dataset.
 */
#include "reports/core/filterrepository.h"

#include <QSet>

#include "store/core/catalogue.h"
#include "store/core/datamodule.h"

namespace zv::reports {

using store::Dataset;
using store::TBVDMod1;

FilterVocabulary FilterRepository::loadVocabulary()
{
    TBVDMod1 &dm = TBVDMod1::instance();
    // A table that is already open is left as it is, with no reopen.
    for (Dataset *t : {&dm.BVTOperation, &dm.BVTField, &dm.BVTBool})
        TBVDMod1::OpenIfClosed(*t);
    FilterVocabulary v;
    // Columns are taken by position. The table name is uppercased so that valueList's comparisons
    // with "DRIVER", "USERS" and "OPERATOR" match.
    for (dm.BVTField.first(); !dm.BVTField.eof(); dm.BVTField.next())
        v.fields.append({dm.BVTField.field(1).asString().trimmed(),
                         dm.BVTField.fieldByName(QStringLiteral("NFIELD")).asString(),
                         dm.BVTField.field(5).asString().trimmed().toUpper()});
    for (dm.BVTOperation.first(); !dm.BVTOperation.eof(); dm.BVTOperation.next())
        v.operations.append({dm.BVTOperation.field(0).asString().trimmed(),
                             dm.BVTOperation.fieldByName(QStringLiteral("DESCRIPT")).asString()});
    for (dm.BVTBool.first(); !dm.BVTBool.eof(); dm.BVTBool.next())
        v.joiners.append(dm.BVTBool.fieldByName(QStringLiteral("FBOOL")).asString().trimmed());
    return v;
}

void FilterRepository::closeTables()
{
    TBVDMod1 &dm = TBVDMod1::instance();
    for (Dataset *t : {&dm.BVTOperation, &dm.BVTField, &dm.BVTBool})
        TBVDMod1::CloseIfOpen(*t);
}

QStringList FilterRepository::valueList(const FilterField &field)
{
    const QString table = field.table.toUpper();
    if (table == QLatin1String("OPERATOR"))
        return {};
    // Only a table of the catalogue reaches the query text.
    const store::TableDef *def = store::findTable(table);
    // The name put into the SELECT is the catalogue's own, never the field's text. A table the
    // catalogue does not know gives an empty list.
    if (!def)
        return {};
    QStringList columns;
    if (table == QLatin1String("DRIVER"))
        columns = {QStringLiteral("LASTN_DRIV"), QStringLiteral("FIRSN_DRIV"), QStringLiteral("PATR_DRIV")};
    else if (table == QLatin1String("USERS"))
        columns = {QStringLiteral("LONGN_USER")};
    else {
        // When the field's column is not in the table, the second column is used. A one-column
        // table leaves columns empty, every entry comes out empty, and the list stays empty.
        for (const store::ColumnDef &c : def->columns)
            if (c.name.compare(field.column, Qt::CaseInsensitive) == 0)
                columns = {c.name};
        if (columns.isEmpty() && def->columns.size() > 1)
            columns = {def->columns[1].name}; // the table's name column
    }
    Dataset &q = TBVDMod1::instance().BVQRef;
    q.close();
    q.sql().clear();
    q.sql().add(QStringLiteral("SELECT * FROM ") + def->name);
    q.open();
    QStringList out;
    QSet<QString> seen;
    for (q.first(); !q.eof(); q.next()) {
        // The parts that are there, one blank between them (a driver
        // without patronymic is "Петров Пётр").
        QStringList parts;
        for (const QString &c : columns)
            if (const QString part = q.fieldByName(c).asString().trimmed(); !part.isEmpty())
                parts << part;
        const QString entry = parts.join(QLatin1Char(' '));
        // Entries keep their first-seen order and repeats are dropped. For example, two drivers
        // both named "Петров Пётр" give a single entry.
        if (!entry.isEmpty() && !seen.contains(entry)) {
            seen.insert(entry);
            out << entry;
        }
    }
    q.close();
    return out;
}

} // namespace zv::reports
