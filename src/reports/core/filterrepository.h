#pragma once
// What the journal browser reads and writes in the store: the filter
// vocabulary (FIELD, OPERATION, BOOL) and the value lists of the value
// dialog. The condition rows are the window's own (ConditionRowsModel): the
// browser never touches the scratch tables of the weighing page. Engine
// errors are thrown as store::DbError; the window shows them with its
// prefixes.
#include <QList>
#include <QStringList>

#include "reports/core/conditionbuilder.h"

namespace zv::reports {

class FilterRepository {
public:
    // Opens Operation, Field and Bool where closed and reads the vocabulary
    // (columns by position as the tables are delivered).
    static FilterVocabulary loadVocabulary();
    // Closes Operation, Field and Bool.
    static void closeTables();

    // The entries of the value list for a field: drivers as "surname first
    // name patronymic", users by their full name, nothing for OPERATOR,
    // otherwise the field's own values, in the table's order, each once.
    static QStringList valueList(const FilterField &field);
};

} // namespace zv::reports
