// zvtool report --pdf FILE [--db DIR] [--from DATE] [--to DATE]: the journal
// report "Отчет по журналу событий" as a PDF file, drawn by the same layout
// as the workstation's preview. Without dates the whole journal; dates are
// typed as dd.mm.yyyy (or yyyy-mm-dd) and bound the event date inclusively.
#include "commands.h"

#include <QDir>
#include <QTextStream>

#include "reports/core/conditionbuilder.h"
#include "reports/core/journalquery.h"
#include "reports/core/journalreport.h"
#include "store/core/database.h"
#include "store/core/dberror.h"

using namespace zv::reports;

namespace {

int usage(QTextStream &err)
{
    err << "usage: zvtool report --pdf FILE [--db DIR] [--from DATE] [--to DATE]\n"
           "  writes the journal report as PDF: the events between the dates (dd.mm.yyyy,\n"
           "  both included), or the whole journal; DIR holds zv.db (default: the alias zv)\n";
    return 2;
}

} // namespace

int zvtool::runReport(const QStringList &args)
{
    QTextStream out(stdout), err(stderr);
    QString pdf, db, from, to;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        QString *target = a == QLatin1String("--pdf")    ? &pdf
                          : a == QLatin1String("--db")   ? &db
                          : a == QLatin1String("--from") ? &from
                          : a == QLatin1String("--to")   ? &to
                                                         : nullptr;
        if (!target || i + 1 >= args.size())
            return usage(err);
        *target = args[++i];
    }
    if (pdf.isEmpty())
        return usage(err);

    for (const auto &[option, value] : {std::pair{"--from", from}, std::pair{"--to", to}})
        if (!value.isEmpty() && isoDate(value).isEmpty()) {
            err << "zvtool report: " << option << " \"" << value << "\" is not a date (dd.mm.yyyy)\n";
            return 2;
        }
    if (!from.isEmpty() && !to.isEmpty() && isoDate(from) > isoDate(to)) {
        err << "zvtool report: --from " << from << " is after --to " << to << ": the period is empty\n";
        return 2;
    }
    // The date limits as condition rows: the same builder as the window's.
    FilterVocabulary vocabulary;
    vocabulary.fields = {{QStringLiteral("DATE_EVEN"), QStringLiteral("Дата события"), QStringLiteral("EVENJRN")}};
    vocabulary.operations = {{QStringLiteral(">="), QStringLiteral("не раньше")},
                             {QStringLiteral("<="), QStringLiteral("не позже")},
                             {QStringLiteral("BETWEEN"), IntervalOperation}};
    vocabulary.joiners = {QStringLiteral("AND")};
    std::optional<Condition> condition;
    QList<ConditionRow> rows;
    if (!from.isEmpty() && !to.isEmpty())
        rows.append({QStringLiteral("Дата события"), IntervalOperation, from, to, QString()});
    else if (!from.isEmpty())
        rows.append({QStringLiteral("Дата события"), QStringLiteral("не раньше"), from, QString(), QString()});
    else if (!to.isEmpty())
        rows.append({QStringLiteral("Дата события"), QStringLiteral("не позже"), to, QString(), QString()});
    try {
        if (!rows.isEmpty())
            condition = buildCondition(rows, vocabulary);
    } catch (const ConditionError &e) {
        err << "zvtool report: " << e.message() << "\n";
        return 2;
    }

    if (!db.isEmpty())
        zv::store::Database::setDirectory(QDir(db).absolutePath());
    try {
        QString error;
        const ReportOutcome r = JournalReport::writePdf(pdf, condition, &error);
        if (!error.isEmpty()) {
            err << "zvtool report: " << error << "\n";
            return 1;
        }
        out << "report: " << r.rows << " events, " << r.pages << " pages, " << JournalReport::totalLabel() << " "
            << formatWeightSum(r.netTotal) << " -> " << pdf << "\n";
    } catch (const zv::store::DbError &e) {
        err << "zvtool report: " << zv::store::Database::filePath() << ": " << e.message() << "\n";
        return 1;
    }
    closeReadOnlyConnection();
    return 0;
}
