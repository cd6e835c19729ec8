/*
 * Rewrites SQL texts with string scans and regular expressions rather than a full parse.
 * closingQuote is the shared quote scanner: bindMarkers and splitQuoted use it to step over
 * literals and quoted names whole. tableNamesToAliases edits only the unquoted parts that
 * splitQuoted returns and then joins them back. typedDatesToStored works on the whole text with
 * one pattern built from the given column names. withIndex and selectByKeys only insert or wrap
 * text, quoting names through quoteIdentifier.
 */
#include "store/core/sqltext.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace zv::store::sqltext {

namespace {

bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Where the literal or quoted name opened at `open` ends: the index of its
// closing quote (a doubled quote stays inside), the text's length when it is
// not closed.
int closingQuote(const QString &sql, int open)
{
    // The opening character, a single or a double quote, is the one that must close; the other
    // kind inside is plain text.
    const QChar quote = sql[open];
    const int n = int(sql.size());
    int j = open + 1;
    while (j < n) {
        // Trace for 'it''s' opened at 0: the doubled quote at 3–4 is skipped to 5, and the quote
        // at 6 is returned.
        if (sql[j] == quote) {
            if (j + 1 < n && sql[j + 1] == quote) {
                j += 2;
                continue;
            }
            break;
        }
        ++j;
    }
    // An unclosed quote returns the length, so a caller's mid(i, j - i + 1) takes the rest of the
    // text and i = j ends its loop.
    return j;
}

} // namespace

QString quoteIdentifier(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString bindMarkers(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // A literal or quoted name is copied as it stands, so a ':x' inside a string never becomes
        // a marker.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int j = closingQuote(sql, i);
            out += sql.mid(i, j - i + 1);
            i = j;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            int j = i;
            while (j < n && sql[j] != QLatin1Char('\n'))
                ++j;
            out += sql.mid(i, j - i);
            // Stops before the newline, so the loop's next step copies the newline itself.
            i = j - 1;
            continue;
        }
        // A colon counts only with a letter or underscore after it and no identifier character
        // before it. "WHERE ID = :id" gives "WHERE ID = ?" and appends "ID", while "T1:X" is left
        // alone.
        if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))
            && (i == 0 || !isIdentChar(sql[i - 1]))) {
            int j = i + 1;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            // `names` is written without a check, so a caller must pass a list whenever the text
            // may hold a marker.
            names->append(sql.mid(i + 1, j - i - 1).toUpper());
            out += QLatin1Char('?');
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

QStringList splitQuoted(const QString &sql)
{
    QStringList parts;
    QString cur;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // The text before each quote is pushed even when empty, which keeps the quoted parts
            // at odd indexes: "'a'" gives "", "'a'", "".
            parts << cur;
            cur.clear();
            const int j = closingQuote(sql, i);
            parts << sql.mid(i, j - i + 1);
            i = j;
            continue;
        }
        cur += c;
    }
    // The last part is always pushed, so the count is always odd, and an empty text gives one
    // empty part.
    parts << cur;
    return parts;
}

QString typedDatesToStored(const QString &sql, const QStringList &dateColumns)
{
    // Without a dot or an apostrophe no dd.mm.yyyy literal can be present.
    if (dateColumns.isEmpty() || !sql.contains(QLatin1Char('.')) || !sql.contains(QLatin1Char('\'')))
        return sql;
    const QString lit = QStringLiteral("'\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*'");
    // Group 1 holds the column, its operator and the blanks after it. Groups 2–4 hold day, month
    // and year, group 5 is the optional "AND '…'" of a BETWEEN, and groups 6–8 hold its date. The
    // column names become alternatives of the pattern.
    const QRegularExpression re(QStringLiteral("(\\b(?:%1)\\s*(?:=|<>|!=|<=|>=|<|>|\\bBETWEEN\\b)\\s*)%2"
                                               "(\\s+AND\\s+%2)?")
                                    .arg(dateColumns.join(QLatin1Char('|')), lit),
                                QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        // QDate takes year, month, day. For example, ' 1.2.2008 ' becomes '2008-02-01', with the
        // blanks inside the quotes dropped, while '31.02.2008' is invalid and is written back
        // unchanged.
        const auto iso = [&](int d, int mo, int y) {
            const QDate date(m.captured(y).toInt(), m.captured(mo).toInt(), m.captured(d).toInt());
            return date.isValid() ? QLatin1Char('\'') + date.toString(Qt::ISODate) + QLatin1Char('\'')
                                  : QStringLiteral("'%1.%2.%3'").arg(m.captured(d), m.captured(mo), m.captured(y));
        };
        out += sql.mid(last, m.capturedStart() - last);
        out += m.captured(1) + iso(2, 3, 4);
        if (m.capturedLength(5) > 0) {
            const QString between = m.captured(5);
            // Keeps " AND " with its blanks up to the second literal's opening quote, then appends
            // that date converted.
            out += between.left(between.indexOf(QLatin1Char('\''))) + iso(6, 7, 8);
        }
        last = m.capturedEnd();
    }
    // No match leaves last at 0, and the text is returned untouched.
    if (last == 0)
        return sql;
    out += sql.mid(last);
    return out;
}

QString tableNamesToAliases(const QString &sql)
{
    QStringList parts = splitQuoted(sql);
    QString plain;
    // Only the unquoted parts are searched, each followed by a blank so that neighbouring parts
    // cannot merge into one word.
    for (int i = 0; i < parts.size(); i += 2)
        plain += parts[i] + QLatin1Char(' ');
    static const QRegularExpression fromRe(
        QStringLiteral("\\b(?:FROM|JOIN)\\s*\\(*\\s*([A-Za-z_]\\w*)(?:\\s+(?:AS\\s+)?([A-Za-z_]\\w*))?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QStringList keywords{
        QStringLiteral("ON"),    QStringLiteral("LEFT"),  QStringLiteral("RIGHT"),   QStringLiteral("INNER"),
        QStringLiteral("OUTER"), QStringLiteral("CROSS"), QStringLiteral("NATURAL"), QStringLiteral("JOIN"),
        QStringLiteral("WHERE"), QStringLiteral("ORDER"), QStringLiteral("GROUP"),   QStringLiteral("HAVING"),
        QStringLiteral("LIMIT"), QStringLiteral("UNION"), QStringLiteral("USING"),   QStringLiteral("FULL")};
    QHash<QString, QString> alias; // upper table → alias
    QSet<QString> unaliased;
    for (auto it = fromRe.globalMatch(plain); it.hasNext();) {
        const auto m = it.next();
        const QString table = m.captured(1).toUpper();
        const QString a = m.captured(2);
        // A keyword after the table means it has no alias at that place. For example, "FROM
        // EVENJRN EJ" maps EVENJRN to EJ, while "FROM EVENJRN WHERE" marks it unaliased. An alias
        // equal to the table name is ignored, and a later alias for the same table replaces an
        // earlier one.
        if (a.isEmpty() || keywords.contains(a.toUpper()))
            unaliased.insert(table);
        else if (a.toUpper() != table)
            alias.insert(table, a);
    }
    bool changed = false;
    for (auto it = alias.cbegin(); it != alias.cend(); ++it) {
        if (unaliased.contains(it.key()))
            continue;
        // The look-behind rejects a name preceded by a word character or a dot, so "MYEVENJRN."
        // and "X.EVENJRN." are not touched; "EVENJRN . DATE_EVEN" becomes "EJ.DATE_EVEN".
        const QRegularExpression ref(QStringLiteral("(?<![\\w.])%1\\s*\\.").arg(it.key()),
                                     QRegularExpression::CaseInsensitiveOption);
        // Only the even, unquoted parts are rewritten, so literals keep the table's name.
        for (int i = 0; i < parts.size(); i += 2) {
            if (parts[i].contains(ref)) {
                parts[i].replace(ref, it.value() + QLatin1Char('.'));
                changed = true;
            }
        }
    }
    // When nothing was replaced, the original text is returned rather than the rejoined parts.
    return changed ? parts.join(QString()) : sql;
}

QString withIndex(const QString &sql, const QString &tableReference, const QString &index)
{
    QString text = sql;
    // Matched as plain text, case ignored. For example, "FROM EVENJRN EJ WHERE" with the index IX
    // becomes "FROM EVENJRN EJ INDEXED BY "IX" WHERE".
    const qsizetype at = text.indexOf(tableReference, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.insert(at + tableReference.size(), QStringLiteral(" INDEXED BY ") + quoteIdentifier(index));
    return text;
}

QString selectByKeys(const QString &sql, const QString &keyField, int keyCount, const QString &alias)
{
    QString marks;
    // A keyCount of 3 gives "?, ?, ?", and 0 gives "IN ()".
    for (int i = 0; i < keyCount; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    // The newlines around the inner text let a trailing -- comment in it end before the closing
    // bracket. The key markers come last, so key values bind after the inner query's own.
    return QStringLiteral("SELECT * FROM (\n%1\n)%2 WHERE %3 IN (%4)")
        .arg(sql, alias.isEmpty() ? QString() : QLatin1Char(' ') + alias, quoteIdentifier(keyField), marks);
}

} // namespace zv::store::sqltext
