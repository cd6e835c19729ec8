#pragma once
// Rewriting of the SQL texts that windows, reports and the data module give
// their datasets, before the engine sees them: parameter markers, dates typed
// into conditions, table names where the text uses an alias, and the texts
// that read a query's rows by their keys. Pure functions of the text: no
// engine, no catalogue.
#include <QString>
#include <QStringList>

namespace zv::store::sqltext {

// A name in double quotes, a quote inside doubled.
QString quoteIdentifier(const QString &name);

// Replaces every :NAME marker outside literals, quoted names and -- comments
// with '?'; the names, upper case, go to `names` in the order of the markers
// (a name used twice is listed twice).
QString bindMarkers(const QString &sql, QStringList *names);

// The parts of a text outside quotes (even indexes) and the quoted literals
// and names (odd indexes), so that rewriting never touches a literal; joined
// they give the text again.
QStringList splitQuoted(const QString &sql);

// A date typed into a condition as dd.mm.yyyy and compared with one of the
// date columns ("EVENJRN.DATE_EVEN BETWEEN  '01.02.2008'  AND  '29.02.2008'",
// as the journal filter writes it) turned into the stored form yyyy-mm-dd.
// A literal that is no date stays as typed.
QString typedDatesToStored(const QString &sql, const QStringList &dateColumns);

// A condition may name a column by its table's name even where the text
// gives that table an alias ("EVENJRN.DATE_EVEN" in a query over
// "EVENJRN EJ"), as the journal filter writes its conditions. The engine
// accepts only the alias there, so such references are turned into the
// alias. A table used both with and without an alias is left alone.
QString tableNamesToAliases(const QString &sql);

// The text with "INDEXED BY index" after the first mention of the table
// reference ("EVENJRN EJ"); unchanged when the text does not mention it.
QString withIndex(const QString &sql, const QString &tableReference, const QString &index);

// The rows of a query whose key column holds one of `keyCount` values, bound
// after the query's own markers. A server wants the inner query named
// (`alias`).
QString selectByKeys(const QString &sql, const QString &keyField, int keyCount, const QString &alias = QString());

} // namespace zv::store::sqltext
