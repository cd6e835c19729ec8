/*
 * Describes the nine search dialogs and reads the rows of one of them. Each accessor builds its
 * SearchListDef once, as a function-local static, and returns a reference to it; plain() covers
 * the common case of a single grid column. readSearchList resolves the description's Dataset
 * member pointer against the TBVDMod1 instance. It reports that query's current row, then reads
 * the rows with readQueryRows from the query's shared statement text, so they come in the query's
 * own order.
 */
#include "reference/core/searchlists.h"

#include "store/core/datamodule.h"

namespace zv::reference {

using zv::store::Dataset;
using zv::store::TBVDMod1;

namespace SearchLists {

namespace {
// Builds a description with a single grid column. The object name and identifier are read as
// Latin-1, while the caption and title are read as UTF-8 because they hold Cyrillic text.
SearchListDef plain(const char *objectName, const char *caption, Dataset TBVDMod1::*query, const char *id,
                    const char *field, const char *title)
{
    // The brace list follows SearchListDef's member order: objectName, caption, query, idField,
    // columns; vehicle keeps its default of false.
    return {QString::fromLatin1(objectName),
            QString::fromUtf8(caption),
            query,
            QString::fromLatin1(id),
            {{QString::fromLatin1(field), QString::fromUtf8(title)}}};
}
} // namespace

const SearchListDef &vehicles()
{
    // The vehicle list has two columns, state number and RFID tag, and the trailing true sets
    // vehicle, which gives the dialog its two search fields.
    static const SearchListDef d{QStringLiteral("BVFindTsForm"),
                                 QStringLiteral("Поиск ТС по гос.№ или RFID"),
                                 &TBVDMod1::BVQTransport,
                                 QStringLiteral("ID_TRANSP"),
                                 {{QStringLiteral("STATENUMB"), QStringLiteral("Гос. номер ТС")},
                                  {QStringLiteral("IDRF"), QStringLiteral("Радиочастотная метка")}},
                                 true};
    return d;
}

const SearchListDef &cargo()
{
    // The true in the second column's braces sets alignRight for the code column; vehicle stays
    // false.
    static const SearchListDef d{QStringLiteral("BVFindCargoForm"),
                                 QStringLiteral("Поиск продкуции (груза)"),
                                 &TBVDMod1::BVQRefCargo,
                                 QStringLiteral("ID_CARGO"),
                                 {{QStringLiteral("NAMECARGO"), QStringLiteral("Наименование продукции (груза)")},
                                  {QStringLiteral("CODCARGO"), QStringLiteral("Код продукции "), true}}};
    return d;
}

const SearchListDef &cargoTypes()
{
    static const SearchListDef d = plain("BVFindCargoTypesForm", "Поиск типа груза ", &TBVDMod1::BVQCargoTypes,
                                         "ID_CARGOTY", "NAMECARGOT", "Тип груза");
    return d;
}

const SearchListDef &drivers()
{
    static const SearchListDef d =
        plain("BVFindDriverForm", "Поиск водителя", &TBVDMod1::BVQDriver, "ID_DRIVER", "FIO_D", "Ф.И.О.  водителя");
    return d;
}

const SearchListDef &grOtpr()
{
    static const SearchListDef d = plain("BVFindGrOtprForm", "Поиск грузоотправителя", &TBVDMod1::BVQGrOtpr,
                                         "ID_GR_OTPR", "NAME_GR_OT", "Наименование грузоотправителя");
    return d;
}

const SearchListDef &grPol()
{
    static const SearchListDef d = plain("BVFindGrPolForm", "Поиск грузополучателя", &TBVDMod1::BVQGrPol, "ID_GR_POL",
                                         "NAME_GR_PL", "Наименование грузополучателя");
    return d;
}

const SearchListDef &pokup()
{
    static const SearchListDef d = plain("BVFindPokupForm", "Поиск покупателя", &TBVDMod1::BVQPokup, "ID_POKUP",
                                         "NAME_POKUP", "Наименование покупателя");
    return d;
}

const SearchListDef &post()
{
    static const SearchListDef d = plain("BVFindPostForm", "Поиск поставщика", &TBVDMod1::BVQPost, "ID_POST",
                                         "NAME_POST", "Наименование поставщика");
    return d;
}

const SearchListDef &docTypes()
{
    static const SearchListDef d =
        plain("BVFindDocTypesForm", "Поиск вид документа", &TBVDMod1::BVQDocTypes, "ID_DOCTYPE", "NAMEDOC", "");
    return d;
}

QVector<const SearchListDef *> all()
{
    // Each pointer refers to a function-local static, so the pointers stay valid for the rest of
    // the program and every call returns the same addresses.
    return {&vehicles(), &cargo(), &cargoTypes(), &drivers(), &grOtpr(), &grPol(), &pokup(), &post(), &docTypes()};
}

} // namespace SearchLists

ReferenceRows readSearchList(const SearchListDef &def, int *currentRow)
{
    // The rows of the list's shared query, in its order; the query's own
    // cursor tells which row was current.
    Dataset &q = TBVDMod1::instance().*(def.query);
    if (currentRow)
        *currentRow = q.active() && !q.isEmpty() ? q.recNo() : 0;
    // The identifier comes first, then each column's field; for cargo() this gives ID_CARGO,
    // NAMECARGO, CODCARGO.
    QStringList fields{def.idField};
    for (const SearchColumn &c : def.columns)
        fields << c.field;
    // The statement is the shared query's text lines joined by newlines and run again through
    // readQueryRows; only q's object name and cursor are taken from the dataset.
    return readQueryRows(TBVDMod1::sharedQueryText(q.objectName()).join(QLatin1Char('\n')), fields);
}

} // namespace zv::reference
