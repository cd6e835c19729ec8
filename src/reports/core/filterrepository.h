#pragma once
// What the journal browser reads and writes in the store: the filter
// vocabulary (FIELD, OPERATION, BOOL), the condition rows in the scratch
// table MEMD, and the value lists of the value dialog. Engine errors are
// thrown as store::DbError; the window shows them with its prefixes.
#include <QList>
#include <QStringList>

#include "reports/core/conditionbuilder.h"

namespace zv::reports {

class FilterRepository {
public:
    // Opens Operation, Field, Bool and MemD where closed and reads the
    // vocabulary (columns by position as the tables are delivered).
    static FilterVocabulary loadVocabulary();
    // Empties MEMD (BVQClearMemD) and re-reads it.
    static void clearConditions();
    // The condition rows in the order they were entered.
    static QList<ConditionRow> conditionRows();
    // Closes Operation, Field, Bool and MemD.
    static void closeTables();

    // The entries of the value list for a field: drivers as "surname first
    // name patronymic", users by their full name, nothing for OPERATOR,
    // otherwise the field's own values, in the table's order, each once.
    static QStringList valueList(const FilterField &field);
};

} // namespace zv::reports
