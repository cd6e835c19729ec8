#pragma once
// The search dialogs' lists: one description per dialog (caption, shared
// query, grid columns, identifier), and the rows of a list read from its
// shared query in the query's order.
#include <QString>
#include <QVector>

#include "reference/core/referencebooks.h"

namespace zv::store {
class Dataset;
class TBVDMod1;
} // namespace zv::store

namespace zv::reference {

struct SearchColumn {
    QString field;
    QString title;
    bool alignRight = false;
};

struct SearchListDef {
    QString objectName; // BVFindCargoForm
    QString caption;
    zv::store::Dataset zv::store::TBVDMod1::*query;
    QString idField;
    QVector<SearchColumn> columns;
    bool vehicle = false; // two search fields: state number or RFID tag
};

namespace SearchLists {
const SearchListDef &vehicles();   // TBVFindTsForm
const SearchListDef &cargo();      // TBVFindCargoForm
const SearchListDef &cargoTypes(); // TBVFindCargoTypesForm
const SearchListDef &drivers();    // TBVFindDriverForm
const SearchListDef &grOtpr();     // TBVFindGrOtprForm
const SearchListDef &grPol();      // TBVFindGrPolForm
const SearchListDef &pokup();      // TBVFindPokupForm
const SearchListDef &post();       // TBVFindPostForm
const SearchListDef &docTypes();   // TBVFindDocTypesForm
// All nine, in that order.
QVector<const SearchListDef *> all();
} // namespace SearchLists

// The rows of the list: identifier, then the columns' fields. Opens the
// shared query unless it is open; *currentRow gets the query's current row.
// Throws zv::store::DbError.
ReferenceRows readSearchList(const SearchListDef &def, int *currentRow = nullptr);

} // namespace zv::reference
