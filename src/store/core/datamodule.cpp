/*
 * Holds the program's table and query datasets in one lazily built singleton and gives the fixed
 * queries their text. Each dataset's object name is its member name, and the constructor uses that
 * name to copy lines from a private table of query texts into the matching query. It then declares
 * the queries' parameters and gives three queries the row key that lets them refresh single rows.
 * Two text-less queries are scratch space: BVQRef1 gets a throwaway SELECT MAX in GetMaxID and is
 * emptied again. Identifiers come from nextIdentifier on the run's connection, and closeAll closes
 * every dataset the constructor builds.
 */
#include "store/core/datamodule.h"

#include "store/core/identifiers.h"

#include "store/core/database.h"
#include "store/core/dberrorbox.h"

#include <QHash>

namespace zv::store {

namespace {

// The shared queries, line for line as the windows rely on them.
const QHash<QString, QStringList> &sharedTexts()
{
    // Built once, on the first call, as a function-local static; every later call returns the same
    // table. Each key is a query's object name and each string is one line of its text, added in
    // order. The :IN_... placeholders are the parameters the constructor declares for that query.
    // The list queries sort names with COLLATE ZVTEXT rather than the engine's default ordering.
    static const QHash<QString, QStringList> texts = {
        {QStringLiteral("BVQWrEvJrn"),
         {QStringLiteral("SELECT EJ.*,  Et.NameEven, C.NameCargo, C.CodCargo, Ct.NameCargoT,"),
          QStringLiteral("               D.LastN_Driv || ' ' || D.FirsN_Driv || ' ' || D.Patr_Driv AS FIO_D,"),
          QStringLiteral("               U.ShortN_Us, U.LongN_User,  "),
          QStringLiteral("               T.StateNumb,T.IDRF, T.StateNum_T, T.W_EmptyCar,"),
          QStringLiteral("               T.W_Empty_Tr, Doc.*"), QStringLiteral("FROM ((((((EVENJRN EJ"),
          QStringLiteral("LEFT JOIN EVENTYPES Et ON Et.ID_EVEN=EJ.ID_EVENTYP)"),
          QStringLiteral("LEFT JOIN CARGO C ON C.ID_CARGO=EJ.ID_CARGO)"),
          QStringLiteral("LEFT JOIN CARGOTYPES Ct ON Ct.ID_CARGOTY=EJ.ID_CARGOTY)"),
          QStringLiteral("LEFT JOIN DRIVER D ON D.ID_DRIVER=EJ.ID_DRIVER)"),
          QStringLiteral("LEFT JOIN USERS U ON U.ID_USER=EJ.ID_OPERAT)"),
          QStringLiteral("LEFT JOIN TRANSPORT T ON T.ID_TRANSP=EJ.ID_TRANSP)"),
          QStringLiteral("LEFT JOIN DOCUMENT Doc ON Doc.ID_DOCUMEN=EJ.ID_DOCUMEN"),
          QStringLiteral("WHERE DATE_EVEN = :IN_DATE"), QStringLiteral("ORDER BY DATE_EVEN, TIME_EVEN")}},
        {QStringLiteral("BVQFindPair"),
         {QStringLiteral("SELECT EJ.*  , T.*"), QStringLiteral("FROM EVENJRN EJ"),
          QStringLiteral("LEFT JOIN TRANSPORT T ON T.ID_TRANSP=EJ.ID_TRANSP"),
          QStringLiteral("WHERE DATE_EVEN BETWEEN  :IN_DATE_BEG  AND :IN_DATE_END and EJ.ID_TRANSP = :IN_ID_TRANSP and "
                         "RESFIELD_2 = 0 and MODE_EN_DP = :IN_MODE"),
          QStringLiteral("ORDER BY DATE_EVEN, TIME_EVEN")}},
        {QStringLiteral("BVQSelEven"),
         {QStringLiteral("SELECT EJ.*, Et.NameEven, C.NameCargo, Ct.NameCargoT,"),
          QStringLiteral("               D.LastN_Driv || ' ' || D.FirsN_Driv || ' ' || D.Patr_Driv AS FIO_D,"),
          QStringLiteral("               O.LastN_Oper || ' ' ||  O.FirsN_Oper || ' ' || O.Patr_Oper AS FIO_O,  "),
          QStringLiteral("               T.StateNumb,T.IDRF, T.W_EmptyCar, T.StateNum_T,"),
          QStringLiteral("              T.W_Empty_Tr"), QStringLiteral("FROM (((((EVENJRN EJ"),
          QStringLiteral("LEFT JOIN EVENTYPES Et ON Et.ID_EVEN=EJ.ID_EVENTYP)"),
          QStringLiteral("LEFT JOIN CARGO C ON C.ID_CARGO=EJ.ID_CARGO)"),
          QStringLiteral("LEFT JOIN CARGOTYPES Ct ON Ct.ID_CARGOTY=EJ.ID_CARGOTY)"),
          QStringLiteral("LEFT JOIN DRIVER D ON D.ID_DRIVER=EJ.ID_DRIVER)"),
          QStringLiteral("LEFT JOIN OPERATOR O ON O.ID_OPERAT=EJ.ID_OPERAT)"),
          QStringLiteral("LEFT JOIN TRANSPORT T ON T.ID_TRANSP=EJ.ID_TRANSP"),
          QStringLiteral("WHERE EJ.ID_RECORD = :IN_ID_RECORD")}},
        {QStringLiteral("BVQEvenJrn"),
         {QStringLiteral("SELECT EJ.*, Et.NameEven, C.NameCargo, Ct.NameCargoT,"),
          QStringLiteral("               D.LastN_Driv || ' ' || D.FirsN_Driv || ' ' || D.Patr_Driv AS FIO_D,"),
          QStringLiteral("               O.LastN_Oper || ' ' ||  O.FirsN_Oper || ' ' || O.Patr_Oper AS FIO_O,  "),
          QStringLiteral("               Doc.*,  GrOt.Name_Gr_Ot,GrOt. Addr_Gr_Ot, GrPl.Name_Gr_Pl,"),
          QStringLiteral("               GrPl.Addr_Gr_Pl, Pk.Name_Pokup, Pk.Addr_Pokup, Ps.Name_Post, Ps.Addr_Post,"),
          QStringLiteral("               T.*, M.NameModel, M.W_EmptyMod, Ow.Name_Owner, Ow.Addr_Owner,"),
          QStringLiteral("               Tr.NameTr"),
          QStringLiteral("FROM ((((((((((((((EVENJRN EJ"),
          QStringLiteral("LEFT JOIN EVENTYPES Et ON Et.ID_EVEN=EJ.ID_EVENTYP)"),
          QStringLiteral("LEFT JOIN CARGO C ON C.ID_CARGO=EJ.ID_CARGO)"),
          QStringLiteral("LEFT JOIN CARGOTYPES Ct ON Ct.ID_CARGOTY=EJ.ID_CARGOTY)"),
          QStringLiteral("LEFT JOIN DRIVER D ON D.ID_DRIVER=EJ.ID_DRIVER)"),
          QStringLiteral("LEFT JOIN OPERATOR O ON O.ID_OPERAT=EJ.ID_OPERAT)"),
          QStringLiteral("LEFT JOIN DOCUMENT Doc ON Doc.ID_DOCUMEN=EJ.ID_DOCUMEN)"),
          QStringLiteral("LEFT JOIN GR_OTPR GrOt ON GrOt.ID_GR_OTPR=Doc.ID_GR_OTPR)"),
          QStringLiteral("LEFT JOIN GR_POL GrPl ON GrPl.ID_GR_POL=Doc.ID_GR_POL)"),
          QStringLiteral("LEFT JOIN POKUP  Pk ON Pk.ID_POKUP=Doc.ID_POKUP)"),
          QStringLiteral("LEFT JOIN POST Ps ON Ps.ID_POST=Doc.ID_POST)"),
          QStringLiteral("LEFT JOIN TRANSPORT T ON T.ID_TRANSP=EJ.ID_TRANSP)"),
          QStringLiteral("LEFT JOIN Model M ON M.ID_MODEL=T.ID_MODEL)"),
          QStringLiteral("LEFT JOIN OWNER Ow ON Ow.ID_OWNER=T.ID_OWNER)"),
          QStringLiteral("LEFT JOIN TRAILER TR ON TR.ID_TRAILER=T.ID_TRAILER)")}},
        {QStringLiteral("BVQRepEJ"),
         {QStringLiteral("SELECT EJ.*,  Et.NameEven, C.NameCargo, C.CodCargo, Ct.NameCargoT,"),
          QStringLiteral("               D.LastN_Driv || ' ' || D.FirsN_Driv|| ' ' || D.Patr_Driv  AS FIO_D,"),
          QStringLiteral("               U.ShortN_Us, U.LongN_User,  "),
          QStringLiteral("               T.StateNumb,T.IDRF, T.StateNum_T, T.W_EmptyCar,"),
          QStringLiteral("               T.W_Empty_Tr, Doc.*,GrOt.Name_Gr_Ot,GrOt. Addr_Gr_Ot, GrPl.Name_Gr_Pl,"),
          QStringLiteral("               GrPl.Addr_Gr_Pl, Pk.Name_Pokup, Pk.Addr_Pokup, Ps.Name_Post, Ps.Addr_Post "),
          QStringLiteral("FROM ((((((((((EVENJRN EJ"),
          QStringLiteral("LEFT JOIN EVENTYPES Et ON Et.ID_EVEN=EJ.ID_EVENTYP)"),
          QStringLiteral("LEFT JOIN CARGO C ON C.ID_CARGO=EJ.ID_CARGO)"),
          QStringLiteral("LEFT JOIN CARGOTYPES Ct ON Ct.ID_CARGOTY=EJ.ID_CARGOTY)"),
          QStringLiteral("LEFT JOIN DRIVER D ON D.ID_DRIVER=EJ.ID_DRIVER)"),
          QStringLiteral("LEFT JOIN USERS U ON U.ID_USER=EJ.ID_OPERAT)"),
          QStringLiteral("LEFT JOIN TRANSPORT T ON T.ID_TRANSP=EJ.ID_TRANSP)"),
          QStringLiteral("LEFT JOIN DOCUMENT Doc ON Doc.ID_DOCUMEN=EJ.ID_DOCUMEN)"),
          QStringLiteral("LEFT JOIN GR_OTPR GrOt ON GrOt.ID_GR_OTPR=Doc.ID_GR_OTPR)"),
          QStringLiteral("LEFT JOIN GR_POL GrPl ON GrPl.ID_GR_POL=Doc.ID_GR_POL)"),
          QStringLiteral("LEFT JOIN POKUP  Pk ON Pk.ID_POKUP=Doc.ID_POKUP)"),
          QStringLiteral("LEFT JOIN POST Ps ON Ps.ID_POST=Doc.ID_POST")}},
        {QStringLiteral("BVQImpJrn"),
         {QStringLiteral("SELECT EJ.*, Et.NameEven, C.NameCargo, C.CodCargo, Ct.NameCargoT,"),
          QStringLiteral("               D.LastN_Driv || ' ' || D.FirsN_Driv || ' ' || D.Patr_Driv AS FIO_D,"),
          QStringLiteral("               U.ShortN_Us, U.LongN_User,  "),
          QStringLiteral("               T.StateNumb,T.IDRF, T.StateNum_T, T.W_EmptyCar,"),
          QStringLiteral("               T.W_Empty_Tr, Doc.*"), QStringLiteral("FROM ((((((EVENJRN EJ"),
          QStringLiteral("LEFT JOIN EVENTYPES Et ON Et.ID_EVEN=EJ.ID_EVENTYP)"),
          QStringLiteral("LEFT JOIN CARGO C ON C.ID_CARGO=EJ.ID_CARGO)"),
          QStringLiteral("LEFT JOIN CARGOTYPES Ct ON Ct.ID_CARGOTY=EJ.ID_CARGOTY)"),
          QStringLiteral("LEFT JOIN DRIVER D ON D.ID_DRIVER=EJ.ID_DRIVER)"),
          QStringLiteral("LEFT JOIN USERS U ON U.ID_USER=EJ.ID_OPERAT)"),
          QStringLiteral("LEFT JOIN TRANSPORT T ON T.ID_TRANSP=EJ.ID_TRANSP)"),
          QStringLiteral("LEFT JOIN DOCUMENT Doc ON Doc.ID_DOCUMEN=EJ.ID_DOCUMEN"),
          QStringLiteral("WHERE  DATE_EVEN BETWEEN  :IN_DATE_BEG  AND :IN_DATE_END")}},
        {QStringLiteral("BVQDoc"),
         {QStringLiteral("SELECT  Doc.*,  GrOt.*, GrPl.*, Pk.*,  Ps.*, Dty.*"), QStringLiteral("FROM ((((DOCUMENT Doc"),
          QStringLiteral("LEFT JOIN GR_OTPR GrOt ON GrOt.ID_GR_OTPR=Doc.ID_GR_OTPR)"),
          QStringLiteral("LEFT JOIN GR_POL GrPl ON GrPl.ID_GR_POL=Doc.ID_GR_POL)"),
          QStringLiteral("LEFT JOIN POKUP  Pk ON Pk.ID_POKUP=Doc.ID_POKUP)"),
          QStringLiteral("LEFT JOIN POST Ps ON Ps.ID_POST=Doc.ID_POST)"),
          QStringLiteral("LEFT JOIN DOCTYPES DTy ON DTy.ID_DOCTYPE= Doc.ID_DOCTYPE"),
          QStringLiteral("WHERE DATE_DOC = :IN_DATE"), QStringLiteral("ORDER BY TIME_DOC")}},
        {QStringLiteral("BVQDocEv"),
         {QStringLiteral("SELECT  Doc.*,  GrOt.*, GrPl.*, Pk.*,  Ps.*, Dty.*"), QStringLiteral("FROM ((((DOCUMENT Doc"),
          QStringLiteral("LEFT JOIN GR_OTPR GrOt ON GrOt.ID_GR_OTPR=Doc.ID_GR_OTPR)"),
          QStringLiteral("LEFT JOIN GR_POL GrPl ON GrPl.ID_GR_POL=Doc.ID_GR_POL)"),
          QStringLiteral("LEFT JOIN POKUP  Pk ON Pk.ID_POKUP=Doc.ID_POKUP)"),
          QStringLiteral("LEFT JOIN POST Ps ON Ps.ID_POST=Doc.ID_POST)"),
          QStringLiteral("LEFT JOIN DOCTYPES DTy ON DTy.ID_DOCTYPE= Doc.ID_DOCTYPE"),
          QStringLiteral("WHERE ID_DOCUMEN = :IN_ID_DOCUMENT")}},
        {QStringLiteral("BVQTransport"),
         {QStringLiteral("SELECT T.*,M.NameModel, M.W_EmptyMod, O.NAME_OWNER, O.Addr_Owner,"),
          QStringLiteral(" TR.NAMETR, TR.W_EMPTYTR"), QStringLiteral("FROM ((Transport T "),
          QStringLiteral("LEFT JOIN Model M ON M.ID_MODEL=T.ID_MODEL)"),
          QStringLiteral("LEFT JOIN OWNER O ON O.ID_OWNER=T.ID_OWNER) "),
          QStringLiteral("LEFT JOIN TRAILER TR ON TR.ID_TRAILER=T.ID_TRAILER"),
          QStringLiteral("ORDER BY NAMETRANSP COLLATE ZVTEXT")}},
        {QStringLiteral("BVQTsEv"),
         {QStringLiteral("SELECT T.*,M.NameModel, M.W_EmptyMod, M.MaxW_Model,"),
          QStringLiteral(" O.NAME_OWNER, O.Addr_Owner,"), QStringLiteral(" TR.NameTr, TR.W_EmptyTr,TR.MaxW_Tr"),
          QStringLiteral("FROM ((Transport T"), QStringLiteral("LEFT JOIN Model M ON M.ID_MODEL=T.ID_MODEL)"),
          QStringLiteral("LEFT JOIN OWNER O ON O.ID_OWNER=T.ID_OWNER)"),
          QStringLiteral("LEFT JOIN TRAILER TR ON TR.ID_TRAILER=T.ID_TRAILER"),
          QStringLiteral("WHERE (T.IDRF = :IN_RFID) OR (T.STATENUMB = :IN_STATENUMB)")}},
        {QStringLiteral("BVQTsTypes"),
         {QStringLiteral("select * from TSTYPES"), QStringLiteral("order by tstypes COLLATE ZVTEXT")}},
        {QStringLiteral("BVQModel"), {QStringLiteral("select * from MODEL order by NameModel COLLATE ZVTEXT")}},
        {QStringLiteral("BVQOwner"),
         {QStringLiteral("select ID_OWNER, NAME_OWNER from OWNER order by NAME_OWNER COLLATE ZVTEXT")}},
        {QStringLiteral("BVQTrailer"),
         {QStringLiteral("SELECT ID_TRAILER, NAMETR FROM  TRAILER "),
          QStringLiteral("ORDER BY NAMETR COLLATE ZVTEXT")}},
        {QStringLiteral("BVQDriver"),
         {QStringLiteral("select DRIVER.ID_Driver,"),
          QStringLiteral(
              " DRIVER.LastN_Driv || ' ' || DRIVER.FirsN_Driv || ' ' || DRIVER.Patr_Driv AS FIO_D from DRIVER"),
          QStringLiteral(""), QStringLiteral("order by Fio_D COLLATE ZVTEXT")}},
        {QStringLiteral("BVQRefCargo"), {QStringLiteral("select * from cargo")}},
        {QStringLiteral("BVQCargoTypes"),
         {QStringLiteral("select *  from CARGOTYPES"), QStringLiteral("order by namecargot COLLATE ZVTEXT")}},
        {QStringLiteral("BVQEven"),
         {QStringLiteral("select * from EVENTYPES"), QStringLiteral("order by nameeven COLLATE ZVTEXT")}},
        {QStringLiteral("BVQDocTypes"),
         {QStringLiteral("select * from DOCTYPES"), QStringLiteral("order by NAMEDOC COLLATE ZVTEXT")}},
        {QStringLiteral("BVQGrOtpr"),
         {QStringLiteral("select * from GR_OTPR"), QStringLiteral("order by name_gr_ot COLLATE ZVTEXT")}},
        {QStringLiteral("BVQGrPol"),
         {QStringLiteral("select * from GR_POL"), QStringLiteral("order by name_gr_pl COLLATE ZVTEXT")}},
        {QStringLiteral("BVQPokup"),
         {QStringLiteral("select * from POKUP"), QStringLiteral("order by NAME_POKUP COLLATE ZVTEXT")}},
        {QStringLiteral("BVQPost"),
         {QStringLiteral("select * from POST"), QStringLiteral("order by Name_Post COLLATE ZVTEXT")}},
        {QStringLiteral("BVQEdIzm"),
         {QStringLiteral("select * from EDIZM"), QStringLiteral("order by EDIZM COLLATE ZVTEXT")}},
        {QStringLiteral("BVQUpakov"),
         {QStringLiteral("select * from UPAKOV"), QStringLiteral("order by UPakov COLLATE ZVTEXT")}},
        {QStringLiteral("BVQUser"),
         {QStringLiteral("select * from USERS"), QStringLiteral("order by name_user COLLATE ZVTEXT")}},
        {QStringLiteral("BVQOperUs"),
         {QStringLiteral("select * from OPERATOR"), QStringLiteral("where ID_OPERAT = :IN_ID_USER")}},
        {QStringLiteral("BVQPassJrn"), {QStringLiteral("select * from PASSJRN")}},
        {QStringLiteral("BVQClearMemD"), {QStringLiteral("DELETE FROM MemD")}},
    };
    // A reference to the static, so callers share one table and nothing is copied per lookup.
    return texts;
}

} // namespace

// The single data module of the run, built on the first call. Its constructor fills the shared
// queries, so that work happens at most once.
TBVDMod1 &TBVDMod1::instance()
{
    // A function-local static: constructed on first use and destroyed at program exit, after which
    // no dataset of the module may be used.
    static TBVDMod1 module;
    return module;
}

// #member turns the member's name into the dataset's object name. The constructor looks up
// sharedTexts() by that object name, so renaming a member also means renaming its key in the
// table. A table dataset also gets the name of the table it reads.
#define ZV_TABLE(member, table, display)                                                                               \
    member(Dataset::Kind::Table, QStringLiteral(#member), QStringLiteral(table), display)
// A query dataset gets an empty table name; its text comes later from sharedTexts() or from the
// code that uses it.
#define ZV_QUERY(member, display) member(Dataset::Kind::Query, QStringLiteral(#member), QString(), display)

TBVDMod1::TBVDMod1()
    : ZV_TABLE(BVTEvenJrn, "EVENJRN", DisplayName::EvenJrn),
      ZV_TABLE(BVTTransport, "TRANSPORT", DisplayName::Transport), ZV_TABLE(BVTModel, "MODEL", DisplayName::Model),
      ZV_TABLE(BVTTrailer, "TRAILER", DisplayName::Trailer), ZV_TABLE(BVTTsTypes, "TSTYPES", DisplayName::TsTypes),
      ZV_TABLE(BVTOwner, "OWNER", DisplayName::Owner), ZV_TABLE(BVTDriver, "DRIVER", DisplayName::Driver),
      ZV_TABLE(BVTCargo, "CARGO", DisplayName::Cargo), ZV_TABLE(BVTCargoTypes, "CARGOTYPES", DisplayName::CargoTypes),
      ZV_TABLE(BVTEvenTypes, "EVENTYPES", DisplayName::EvenTypes),
      ZV_TABLE(BVTDocument, "DOCUMENT", DisplayName::Document),
      ZV_TABLE(BVTDocTypes, "DOCTYPES", DisplayName::DocTypes), ZV_TABLE(BVTGrOtpr, "GR_OTPR", DisplayName::GrOtpr),
      ZV_TABLE(BVTGrPol, "GR_POL", DisplayName::GrPol), ZV_TABLE(BVTPokup, "POKUP", DisplayName::Pokup),
      ZV_TABLE(BVTPost, "POST", DisplayName::Post), ZV_TABLE(BVTEdIzm, "EDIZM", DisplayName::EdIzm),
      ZV_TABLE(BVTUpakov, "UPAKOV", DisplayName::Upakov), ZV_TABLE(BVTUsers, "USERS", DisplayName::Users),
      ZV_TABLE(BVTOperator, "OPERATOR", DisplayName::Operator),
      ZV_TABLE(BVTPassJrn, "PASSJRN", QStringLiteral("PassJrn")), ZV_TABLE(BVTField, "FIELD", QStringLiteral("Field")),
      ZV_TABLE(BVTOperation, "OPERATION", QStringLiteral("Operation")),
      ZV_TABLE(BVTBool, "BOOL", QStringLiteral("Bool")), ZV_TABLE(BVTMemD, "MEMD", QStringLiteral("MemD")),
      ZV_TABLE(BVTMemCargo, "MEMCARGO", QStringLiteral("MemCargo")),
      ZV_TABLE(BVTNumberW, "NUMBERW", QStringLiteral("NumberW")), ZV_QUERY(BVQWrEvJrn, DisplayName::EvenJrn),
      ZV_QUERY(BVQFindPair, DisplayName::EvenJrn), ZV_QUERY(BVQSelEven, DisplayName::EvenJrn),
      ZV_QUERY(BVQEvenJrn, DisplayName::EvenJrn), ZV_QUERY(BVQRepEJ, DisplayName::EvenJrn),
      ZV_QUERY(BVQImpJrn, DisplayName::EvenJrn), ZV_QUERY(BVQDoc, DisplayName::Document),
      ZV_QUERY(BVQDocEv, DisplayName::Document), ZV_QUERY(BVQTransport, DisplayName::Transport),
      ZV_QUERY(BVQTsEv, DisplayName::Transport), ZV_QUERY(BVQTsTypes, DisplayName::TsTypes),
      ZV_QUERY(BVQModel, DisplayName::Model), ZV_QUERY(BVQOwner, DisplayName::Owner),
      ZV_QUERY(BVQTrailer, DisplayName::Trailer), ZV_QUERY(BVQDriver, DisplayName::Driver),
      ZV_QUERY(BVQRefCargo, DisplayName::Cargo), ZV_QUERY(BVQCargoTypes, DisplayName::CargoTypes),
      ZV_QUERY(BVQEven, DisplayName::EvenTypes), ZV_QUERY(BVQDocTypes, DisplayName::DocTypes),
      ZV_QUERY(BVQGrOtpr, DisplayName::GrOtpr), ZV_QUERY(BVQGrPol, DisplayName::GrPol),
      ZV_QUERY(BVQPokup, DisplayName::Pokup), ZV_QUERY(BVQPost, DisplayName::Post),
      ZV_QUERY(BVQEdIzm, DisplayName::EdIzm), ZV_QUERY(BVQUpakov, DisplayName::Upakov),
      ZV_QUERY(BVQUser, DisplayName::Users), ZV_QUERY(BVQOperUs, DisplayName::Operator),
      ZV_QUERY(BVQPassJrn, QStringLiteral("PassJrn")), ZV_QUERY(BVQClearMemD, QStringLiteral("MemD")),
      ZV_QUERY(BVQRef, QString()), ZV_QUERY(BVQRef1, QString())
{
    // The queries whose text is fixed, one for each key of sharedTexts(). BVQRef and BVQRef1 are
    // left out on purpose: their text is written where they are used, as GetMaxID does with
    // BVQRef1.
    Dataset *shared[] = {&BVQWrEvJrn,  &BVQFindPair, &BVQSelEven,   &BVQEvenJrn,  &BVQRepEJ,      &BVQImpJrn,
                         &BVQDoc,      &BVQDocEv,    &BVQTransport, &BVQTsEv,     &BVQTsTypes,    &BVQModel,
                         &BVQOwner,    &BVQTrailer,  &BVQDriver,    &BVQRefCargo, &BVQCargoTypes, &BVQEven,
                         &BVQDocTypes, &BVQGrOtpr,   &BVQGrPol,     &BVQPokup,    &BVQPost,       &BVQEdIzm,
                         &BVQUpakov,   &BVQUser,     &BVQOperUs,    &BVQPassJrn,  &BVQClearMemD};
    // For a name missing from the table, QHash::value gives an empty list, and that query is left
    // with no text and no error. Lines are appended in table order, so a query reads exactly as
    // its strings are listed.
    for (Dataset *q : shared)
        for (const QString &line : sharedTexts().value(q->objectName()))
            q->sql().add(line);

    // Each declared name matches a :IN_ placeholder in that query's text, and the type decides how
    // a bound value is passed. For example, BVQFindPair binds two dates for its BETWEEN, an
    // integer for EJ.ID_TRANSP and an integer for MODE_EN_DP.
    BVQWrEvJrn.declareParam(QStringLiteral("IN_DATE"), ParamType::Date);
    BVQFindPair.declareParam(QStringLiteral("IN_DATE_BEG"), ParamType::Date);
    BVQFindPair.declareParam(QStringLiteral("IN_DATE_END"), ParamType::Date);
    BVQFindPair.declareParam(QStringLiteral("IN_ID_TRANSP"), ParamType::Integer);
    BVQFindPair.declareParam(QStringLiteral("IN_MODE"), ParamType::Integer);
    BVQSelEven.declareParam(QStringLiteral("IN_ID_RECORD"), ParamType::Integer);
    // The same date range as BVQFindPair, here without the vehicle and mode filters; it selects
    // every event from IN_DATE_BEG to IN_DATE_END inclusive.
    BVQImpJrn.declareParam(QStringLiteral("IN_DATE_BEG"), ParamType::Date);
    BVQImpJrn.declareParam(QStringLiteral("IN_DATE_END"), ParamType::Date);
    BVQDoc.declareParam(QStringLiteral("IN_DATE"), ParamType::Date);
    // A single document by its key. The placeholder is IN_ID_DOCUMENT, while the column it is
    // compared with is ID_DOCUMEN.
    BVQDocEv.declareParam(QStringLiteral("IN_ID_DOCUMENT"), ParamType::Integer);
    // Both are text: a vehicle matches when its IDRF equals IN_RFID or its STATENUMB equals
    // IN_STATENUMB. Either one alone is enough to find it.
    BVQTsEv.declareParam(QStringLiteral("IN_RFID"), ParamType::Text);
    BVQTsEv.declareParam(QStringLiteral("IN_STATENUMB"), ParamType::Text);
    // Despite its name, IN_ID_USER is compared with OPERATOR.ID_OPERAT.
    BVQOperUs.declareParam(QStringLiteral("IN_ID_USER"), ParamType::Integer);

    // The day's journal and documents are updated row by row after a
    // recording (refreshRows): their keys and the columns they are ordered by.
    BVQWrEvJrn.setRowKey(QStringLiteral("ID_RECORD"), {QStringLiteral("DATE_EVEN"), QStringLiteral("TIME_EVEN")},
                         QStringLiteral("EVENJRN EJ"), QStringLiteral("EVENJRN_ID_RECORD"));
    // The alias "DOCUMENT Doc" matches the FROM clause of BVQDoc, and TIME_DOC is the column its
    // ORDER BY uses, so a refreshed row can be placed where a full reopen would put it.
    BVQDoc.setRowKey(QStringLiteral("ID_DOCUMEN"), {QStringLiteral("TIME_DOC")}, QStringLiteral("DOCUMENT Doc"),
                     QStringLiteral("DOCUMENT_ID_DOCUMEN"));
    // Only a key and the ordering column, NAMETRANSP, which BVQTransport also sorts by; no table
    // alias or further name is given for it.
    BVQTransport.setRowKey(QStringLiteral("ID_TRANSP"), {QStringLiteral("NAMETRANSP")});
}

#undef ZV_TABLE
#undef ZV_QUERY

// Returns the largest value of fieldName in tableName, or 0 when there is none. The names go
// straight into the SQL text, so they must be plain identifiers. For example, with IDs 3 and 7 in
// the table the query yields one row holding 7, and the result is 7. BVQRef1 is shared scratch,
// and it is left closed and empty whether the call returns or throws.
int TBVDMod1::GetMaxID(const QString &tableName, const QString &fieldName)
{
    // sql().add appends, so the scratch query is closed and emptied first. Otherwise earlier text
    // would run ahead of the new SELECT.
    BVQRef1.close();
    BVQRef1.sql().clear();
    int result = 0;
    try {
        // MAX over an empty table still yields one row, holding NULL; the null test below turns
        // that into 0.
        BVQRef1.sql().add(QStringLiteral("SELECT MAX(") + fieldName + QStringLiteral(") FROM ") + tableName);
        BVQRef1.open();
        if (!BVQRef1.isEmpty()) {
            const Field f = BVQRef1.field(0);
            // A NULL field, from an empty table or a column holding only NULLs, gives 0. Otherwise
            // the value is narrowed to int.
            result = f.isNull() ? 0 : int(f.asInteger());
        }
    } catch (...) {
        // On any failure, whether of the query's text or the engine, the scratch query is reset
        // before the exception goes on. The next caller then starts from an empty text.
        BVQRef1.close();
        BVQRef1.sql().clear();
        throw;
    }
    // The normal path resets the scratch query the same way, so no statement stays open on the
    // connection between calls.
    BVQRef1.close();
    BVQRef1.sql().clear();
    return result;
}

// Takes the next identifier for fieldName of tableName from nextIdentifier on the run's
// connection. Database::connection() opens that connection on first use and throws DbError when
// the database cannot be opened. The value is returned and also kept in NewRecordID for code that
// reads it later.
int TBVDMod1::AllocateID(const QString &tableName, const QString &fieldName)
{
    // Any exception from connection() or nextIdentifier propagates, and NewRecordID is then left
    // as it was.
    NewRecordID = nextIdentifier(Database::connection(), tableName, fieldName);
    return NewRecordID;
}

// Opens the dataset only when it is inactive. An active one is left as it stands instead of being
// opened again.
void TBVDMod1::OpenIfClosed(Dataset &ds)
{
    if (!ds.active())
        ds.open();
}

// The counterpart of OpenIfClosed: only an active dataset is closed, and an inactive one is not
// touched.
void TBVDMod1::CloseIfOpen(Dataset &ds)
{
    if (ds.active())
        ds.close();
}

// Closes every dataset the constructor builds, tables and queries alike, including the two scratch
// queries. Each dataset is closed unconditionally, without the active() test of CloseIfOpen.
void TBVDMod1::closeAll()
{
    // The same members as the constructor's list: 27 tables and 31 queries. A dataset added to the
    // module must also be added here, or it stays open after closeAll.
    Dataset *all[] = {&BVTEvenJrn,  &BVTTransport,  &BVTModel,      &BVTTrailer,   &BVTTsTypes,   &BVTOwner,
                      &BVTDriver,   &BVTCargo,      &BVTCargoTypes, &BVTEvenTypes, &BVTDocument,  &BVTDocTypes,
                      &BVTGrOtpr,   &BVTGrPol,      &BVTPokup,      &BVTPost,      &BVTEdIzm,     &BVTUpakov,
                      &BVTUsers,    &BVTOperator,   &BVTPassJrn,    &BVTField,     &BVTOperation, &BVTBool,
                      &BVTMemD,     &BVTMemCargo,   &BVTNumberW,    &BVQWrEvJrn,   &BVQFindPair,  &BVQSelEven,
                      &BVQEvenJrn,  &BVQRepEJ,      &BVQImpJrn,     &BVQDoc,       &BVQDocEv,     &BVQTransport,
                      &BVQTsEv,     &BVQTsTypes,    &BVQModel,      &BVQOwner,     &BVQTrailer,   &BVQDriver,
                      &BVQRefCargo, &BVQCargoTypes, &BVQEven,       &BVQDocTypes,  &BVQGrOtpr,    &BVQGrPol,
                      &BVQPokup,    &BVQPost,       &BVQEdIzm,      &BVQUpakov,    &BVQUser,      &BVQOperUs,
                      &BVQPassJrn,  &BVQClearMemD,  &BVQRef,        &BVQRef1};
    // The closes run in list order; an exception from one close stops the loop and leaves the rest
    // open.
    for (Dataset *ds : all)
        ds->close();
}

// A copy of the lines a shared query is built from. An unknown name, BVQRef and BVQRef1 included,
// gives an empty list.
QStringList TBVDMod1::sharedQueryText(const QString &queryName) { return sharedTexts().value(queryName); }

} // namespace zv::store
