/*
 * Turns the rows of a journal filter into one SQL condition with positional parameters, plus
 * parallel texts that describe it. buildCondition checks each row in turn against the vocabulary,
 * throwing ConditionError with the one-based row number at the first fault. For each row it
 * resolves the field's table alias and catalogue spelling, classifies the value with valueKind,
 * and converts typed values with isoDate or parseNumber before binding them. Each row yields a
 * parenthesised expression followed by its joiner, a memo line, a description and its column.
 * Parameters are appended in the order their placeholders appear.
 */
#include "reports/core/conditionbuilder.h"

#include <QDate>
#include <QRegularExpression>

#include "store/core/catalogue.h"
#include "store/core/textorder.h"

namespace zv::reports {

namespace {

// Tables of the journal query and their aliases.
struct AliasOf {
    const char *table;
    const char *alias;
};
// These are the aliases the condition may put before columns; a field whose table is not here is
// refused.
constexpr AliasOf Aliases[] = {
    {"EVENJRN", "EJ"},  {"EVENTYPES", "Et"}, {"CARGO", "C"},      {"CARGOTYPES", "Ct"}, {"DRIVER", "D"}, {"USERS", "U"},
    {"TRANSPORT", "T"}, {"DOCUMENT", "Doc"}, {"GR_OTPR", "GrOt"}, {"GR_POL", "GrPl"},   {"POKUP", "Pk"}, {"POST", "Ps"},
};

// Comparisons the condition may use, whatever else the OPERATION table holds.
bool knownOperator(const QString &op)
{
    // The operator text goes into the SQL as it stands, so only these spellings, compared after
    // simplified and toUpper, are let through.
    static const QStringList ops = {QStringLiteral("="),      QStringLiteral("<>"),   QStringLiteral("!="),
                                    QStringLiteral(">"),      QStringLiteral(">="),   QStringLiteral("<"),
                                    QStringLiteral("<="),     QStringLiteral("LIKE"), QStringLiteral("NOT LIKE"),
                                    QStringLiteral("BETWEEN")};
    return ops.contains(op);
}

// Row numbers are one-based, as buildCondition passes them.
QString rowText(int row) { return QStringLiteral("Строка %1 условий фильтра: ").arg(row); }

// A value as the memo shows it: numbers bare, everything else quoted with
// its apostrophes doubled (the memo is for reading; the values are bound).
QString shownValue(const QString &v, bool bare)
{
    // Numbers and weights are shown trimmed and unquoted; anything else is quoted, so the text
    // it's becomes 'it''s'.
    if (bare)
        return v.trimmed();
    QString q = v;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace

const FilterField *FilterVocabulary::findField(const QString &shown) const
{
    // Returns the first field whose shown name matches exactly, case included, or nullptr.
    for (const FilterField &f : fields)
        if (f.shown == shown)
            return &f;
    return nullptr;
}

const FilterOperation *FilterVocabulary::findOperation(const QString &description) const
{
    for (const FilterOperation &o : operations)
        if (o.description == description)
            return &o;
    return nullptr;
}

// m_utf8 is built from m_message, so m_message must be initialised before it.
ConditionError::ConditionError(int row, QString message)
    : m_row(row), m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

QString journalAlias(const QString &table)
{
    // Table names match case-insensitively; an unknown table gives an empty alias, which
    // buildCondition refuses.
    for (const AliasOf &a : Aliases)
        if (table.compare(QLatin1String(a.table), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(a.alias);
    return {};
}

ValueKind valueKind(const FilterField &field)
{
    // FIO_D is classified before any catalogue lookup: it stands for the driver's whole name,
    // which buildCondition assembles from three columns.
    if (field.column.compare(QLatin1String("FIO_D"), Qt::CaseInsensitive) == 0)
        return ValueKind::DriverName;
    if (const store::TableDef *t = store::findTable(field.table)) {
        for (const store::ColumnDef &c : t->columns) {
            if (c.name.compare(field.column, Qt::CaseInsensitive) != 0)
                continue;
            switch (c.type) {
            case store::FieldType::Date:
                return ValueKind::Date;
            case store::FieldType::Integer:
            case store::FieldType::Float:
                return ValueKind::Number;
            default:
                // Any other column type counts as text; columns the catalogue flags with
                // weightText hold weights stored as text.
                return c.weightText ? ValueKind::Weight : ValueKind::Text;
            }
        }
    }
    // An unknown table or column falls back to text.
    return ValueKind::Text;
}

QString isoDate(const QString &typed)
{
    const QString s = typed.trimmed();
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    QDate d;
    // Accepts day-first with dots or year-first with dashes, with day and month of one or two
    // digits: day 7 and month 3 with a four-digit year become yyyy-03-07. An impossible day such
    // as 31.02 makes an invalid QDate and an empty result.
    if (const auto m = dmy.match(s); m.hasMatch())
        d = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    else if (const auto m2 = ymd.match(s); m2.hasMatch())
        d = QDate(m2.captured(1).toInt(), m2.captured(2).toInt(), m2.captured(3).toInt());
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

bool parseNumber(const QString &typed, double &value)
{
    // Accepts an optional sign and digits with a point or comma fraction, or a fraction alone:
    // "1,5" gives 1.5, ",5" gives 0.5, "12." gives 12. Exponents and blanks inside are refused.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    QString s = typed.trimmed();
    if (!number.match(s).hasMatch())
        return false;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    value = s.toDouble(&ok);
    return ok;
}

Condition buildCondition(const QList<ConditionRow> &rows, const FilterVocabulary &vocabulary)
{
    // An empty list is reported as row 0, since no single row is at fault.
    if (rows.isEmpty())
        throw ConditionError(0, QStringLiteral("Условия фильтра не заданы: добавьте хотя бы одну строку условий"));
    Condition c;
    QStringList parts;
    for (int i = 0; i < rows.size(); ++i) {
        const ConditionRow &r = rows[i];
        const int n = i + 1;
        const bool last = i + 1 == rows.size();
        if (r.field.trimmed().isEmpty())
            throw ConditionError(n, rowText(n) + QStringLiteral("не выбрано \"Поле \""));
        const FilterField *f = vocabulary.findField(r.field);
        if (!f)
            throw ConditionError(n, rowText(n) + QStringLiteral("поле \"%1\" отсутствует в списке полей").arg(r.field));
        const QString alias = journalAlias(f->table);
        if (alias.isEmpty())
            throw ConditionError(
                n, rowText(n) + QStringLiteral("таблица \"%1\" поля \"%2\" не входит в журнал").arg(f->table, r.field));
        const ValueKind kind = valueKind(*f);
        // The column as the catalogue spells it: only known names reach the text.
        QString column;
        // Driver names have no single column and skip this lookup.
        if (kind != ValueKind::DriverName) {
            if (const store::TableDef *t = store::findTable(f->table))
                for (const store::ColumnDef &cd : t->columns)
                    if (cd.name.compare(f->column, Qt::CaseInsensitive) == 0)
                        column = cd.name;
            if (column.isEmpty())
                throw ConditionError(n, rowText(n)
                                            + QStringLiteral("поле \"%1\" (%2) отсутствует в таблице %3")
                                                  .arg(r.field, f->column, f->table));
        }

        // The joining word: required between two rows, none after the last.
        QString joiner = r.joiner.trimmed().toUpper();
        if (!joiner.isEmpty()) {
            // The joiner must be AND or OR and must also appear in vocabulary.joiners; either test
            // alone is not enough.
            bool known = joiner == QLatin1String("AND") || joiner == QLatin1String("OR");
            bool listed = false;
            for (const QString &j : vocabulary.joiners)
                listed = listed || j.trimmed().compare(joiner, Qt::CaseInsensitive) == 0;
            if (!known || !listed)
                throw ConditionError(n, rowText(n) + QStringLiteral("союз \"%1\" отсутствует в списке").arg(r.joiner));
            if (last)
                throw ConditionError(n, rowText(n)
                                            + QStringLiteral("союз \"%1\" стоит в последней строке: "
                                                             "добавьте следующее условие или уберите союз")
                                                  .arg(r.joiner));
        } else if (!last) {
            throw ConditionError(n, rowText(n) + QStringLiteral("не указан \"Союз\" перед следующей строкой"));
        }

        // Values are trimmed for the checks and bindings; the driver split below starts again from
        // value1.
        const QString v1 = r.value1.trimmed(), v2 = r.value2.trimmed();
        if (v1.isEmpty())
            throw ConditionError(n, rowText(n) + QStringLiteral("не задано \"Значение 1\""));

        QString expr, line;
        if (r.operation.trimmed().isEmpty())
            throw ConditionError(n, rowText(n) + QStringLiteral("не выбран \"Оператор\""));
        const FilterOperation *o = vocabulary.findOperation(r.operation);
        if (!o)
            throw ConditionError(n,
                                 rowText(n) + QStringLiteral("оператор \"%1\" отсутствует в списке").arg(r.operation));
        // simplified collapses inner blanks, so "not   like" becomes NOT LIKE before the checks.
        const QString op = o->op.simplified().toUpper();
        if (!knownOperator(op))
            throw ConditionError(
                n, rowText(n)
                       + QStringLiteral("оператор \"%1\" (%2) не поддерживается").arg(r.operation, o->op.trimmed()));
        // A row is an interval when its operator is BETWEEN or when its description is
        // IntervalOperation, whatever op that entry holds.
        const bool interval = op == QLatin1String("BETWEEN") || r.operation == IntervalOperation;
        const bool like = op.endsWith(QLatin1String("LIKE"));
        // "не равно" and "NOT LIKE" select exactly the rows the positive test
        // does not, an empty value included (an event without a driver is
        // not that driver's).
        const bool negated = op == QLatin1String("<>") || op == QLatin1String("!=") || op == QLatin1String("NOT LIKE");
        // Negated operators are built as their positive test wrapped in NOT: <> and != become =,
        // NOT LIKE becomes LIKE, and the rest stay as they are.
        const QString positive = op == QLatin1String("NOT LIKE") ? QStringLiteral("LIKE")
                                 : negated                       ? QStringLiteral("=")
                                                                 : op;
        if (interval && v2.isEmpty())
            throw ConditionError(n, rowText(n) + QStringLiteral("для интервала нужны значения \"от\" и \"до\""));
        if (!interval && !v2.isEmpty())
            throw ConditionError(n, rowText(n) + QStringLiteral("\"Значение 2\" задается только для интервала"));
        const QString collate = QStringLiteral(" COLLATE ") + QLatin1String(store::TextCollation);

        // Driver equality matches the three name parts separately; other driver comparisons use
        // the whole name built below.
        if (kind == ValueKind::DriverName && positive == QLatin1String("=")) {
            // A driver chosen from the list: surname, first name and
            // patronymic, split at the first two blanks.
            const QString whole = r.value1.trimmed();
            // For example, "A B C D" gives surname A, first name B and patronymic "C D", while "A"
            // alone gives an empty first name and patronymic.
            const int b1 = whole.indexOf(QLatin1Char(' '));
            const QString surname = b1 < 0 ? whole : whole.left(b1);
            const QString rest = b1 < 0 ? QString() : whole.mid(b1 + 1).trimmed();
            const int b2 = rest.indexOf(QLatin1Char(' '));
            const QString first = b2 < 0 ? rest : rest.left(b2);
            const QString patronymic = b2 < 0 ? QString() : rest.mid(b2 + 1).trimmed();
            // Three placeholders, matched by the three parameters appended below in the same
            // order.
            expr = QStringLiteral("%1.LASTN_DRIV%2 = ? AND TRIM(COALESCE(%1.FIRSN_DRIV, ''))%2 = ? AND "
                                  "TRIM(COALESCE(%1.PATR_DRIV, ''))%2 = ?")
                       .arg(alias, collate);
            // An empty part is an empty text, never NULL (a driver without
            // patronymic has '' there).
            for (const QString &part : {surname, first, patronymic})
                c.params << (part.isNull() ? QStringLiteral("") : part);
            line = QStringLiteral(" (%1.LASTN_DRIV %5 %2) AND (%1.FIRSN_DRIV %5 %3) AND (%1.PATR_DRIV %5 %4)")
                       .arg(f->table, shownValue(surname, false), shownValue(first, false),
                            shownValue(patronymic, false), o->op.trimmed());
            if (negated) {
                // An event with no driver makes the inner test NULL; COALESCE turns that into
                // FALSE and NOT into TRUE, so such rows are kept by "не равно".
                expr = QStringLiteral("NOT COALESCE((%1), FALSE)").arg(expr);
                line = QStringLiteral(" NOT (%1.LASTN_DRIV = %2) AND (%1.FIRSN_DRIV = %3) AND (%1.PATR_DRIV = %4)")
                           .arg(f->table, shownValue(surname, false), shownValue(first, false),
                                shownValue(patronymic, false));
            }
        } else {
            // The driver's whole name as the lists show it, for the other
            // comparisons of a driver.
            const QString qualified =
                kind == ValueKind::DriverName
                    ? QStringLiteral("TRIM(REPLACE(%1.LASTN_DRIV || ' ' || COALESCE(%1.FIRSN_DRIV, '') || ' ' || "
                                     "COALESCE(%1.PATR_DRIV, ''), '  ', ' '))")
                          .arg(alias)
                    : alias + QLatin1Char('.') + column;
            // The memo names the driver field as FIO_D rather than the built expression.
            const QString shownColumn = kind == ValueKind::DriverName ? QStringLiteral("FIO_D") : column;
            // For a driver, REPLACE collapses the double blank a missing first name or patronymic
            // leaves, and TRIM cuts the ends, so a driver with a surname only compares as that
            // surname alone.
            QString lhs = qualified;
            bool bare = false;
            // Appends each value in its SQL type: LIKE patterns always as typed text; otherwise
            // dates as ISO text, numbers and weights as doubles, driver names with blanks
            // collapsed, other text as typed. A value that does not convert throws for this row.
            auto bind = [&](const QString &v) {
                if (like) {
                    c.params << v;
                    return;
                }
                switch (kind) {
                case ValueKind::Date: {
                    const QString iso = isoDate(v);
                    if (iso.isEmpty())
                        throw ConditionError(n,
                                             rowText(n) + QStringLiteral("\"%1\" - не дата (нужно дд.мм.гггг)").arg(v));
                    c.params << iso;
                    break;
                }
                case ValueKind::Weight:
                case ValueKind::Number: {
                    double d = 0;
                    if (!parseNumber(v, d))
                        throw ConditionError(
                            n,
                            rowText(n) + QStringLiteral("\"%1\" - не число, а поле \"%2\" числовое").arg(v, r.field));
                    c.params << d;
                    break;
                }
                case ValueKind::DriverName:
                    c.params << v.simplified();
                    break;
                default:
                    c.params << v;
                }
            };
            // Under LIKE only dates change the left side; other kinds are matched as stored.
            if (like) {
                // A pattern matches the text as the grid shows it.
                if (kind == ValueKind::Date)
                    lhs = QStringLiteral("strftime('%d.%m.%Y', %1)").arg(qualified);
            } else if (kind == ValueKind::Weight) {
                // Weights are texts: compared as numbers, an empty weight matches nothing.
                lhs = QStringLiteral("CAST(NULLIF(TRIM(%1), '') AS REAL)").arg(qualified);
                // bare makes the memo show the value unquoted, as a number.
                bare = true;
            } else if (kind == ValueKind::Number) {
                bare = true;
            } else if (kind == ValueKind::Text || kind == ValueKind::DriverName) {
                // Names compare in the alphabet's order, letter case ignored.
                lhs = qualified + collate;
            }
            bind(v1);
            if (interval) {
                bind(v2);
                // v1 and v2 were bound in this order, matching the two placeholders.
                expr = lhs + QStringLiteral(" BETWEEN ? AND ?");
            } else {
                expr = lhs + QLatin1Char(' ') + positive + QStringLiteral(" ?");
            }
            if (negated)
                expr = QStringLiteral("NOT COALESCE(%1, FALSE)").arg(expr);
            line = f->table + QLatin1Char('.') + shownColumn + QLatin1Char(' ') + o->op.trimmed() + QLatin1Char(' ')
                   + shownValue(v1, bare);
            if (interval)
                line += QStringLiteral("  AND  ") + shownValue(v2, bare);
        }
        // The memo line ends with the joiner, as the SQL part does.
        if (!joiner.isEmpty())
            line += QStringLiteral("  ") + joiner;
        c.lines << line;
        // The same row as the operator assembled it, for headings and memos.
        QString words = r.field.trimmed() + QLatin1Char(' ')
                        + (kind == ValueKind::DriverName && r.operation.trimmed().isEmpty() ? QStringLiteral("равно")
                                                                                            : r.operation.trimmed())
                        + QStringLiteral(" \"") + v1 + QLatin1Char('"');
        if (!v2.isEmpty() && kind != ValueKind::DriverName)
            words += QStringLiteral(" и \"") + v2 + QLatin1Char('"');
        if (!joiner.isEmpty())
            words += joiner.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0  ? QStringLiteral(" и")
                     : joiner.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0 ? QStringLiteral(" или")
                                                                                     : QLatin1Char(' ') + joiner;
        c.words << words;
        // lines, words and columns get one entry per row, in row order; aliases collects each
        // alias once.
        c.columns << (kind == ValueKind::DriverName ? QStringLiteral("FIO_D") : column);
        // Each expression is wrapped in parentheses before its joiner. With AND after row one and
        // OR after row two the result is (e1) AND (e2) OR (e3), which SQL groups with AND before
        // OR.
        parts << QLatin1Char('(') + expr + QLatin1Char(')')
                     + (joiner.isEmpty() ? QString() : QLatin1Char(' ') + joiner);
        if (!c.aliases.contains(alias))
            c.aliases << alias;
    }
    // Parts are joined with blanks; each already carries its joiner, and the last has none.
    c.sql = parts.join(QLatin1Char(' '));
    return c;
}

} // namespace zv::reports
