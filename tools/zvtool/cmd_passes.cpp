// zvtool passes --from DATE --to DATE [--unrecorded] [--db DIR]: the
// crossings of the platform the workstation saw, one a line.
#include "cli.h"
#include "commands.h"

#include <QDir>
#include <QTextStream>

#include "store/core/database.h"
#include "store/core/dberror.h"
#include "store/core/passesrepository.h"

using namespace zvtool;

namespace {

// Checks eventInJournal first. Otherwise, eventId 0 means no weighing is linked to the crossing,
// and any other id names a weighing that is no longer in the journal.
QString stateText(const zv::store::PassRow &r)
{
    if (r.eventInJournal)
        return QStringLiteral("записан");
    return r.eventId == 0 ? QStringLiteral("без взвешивания") : QStringLiteral("взвешивание удалено");
}

} // namespace

// Prints one tab-separated line per crossing: id, date, time, duration with one decimal, peak,
// event id, state, and ending.
int zvtool::runPasses(const QStringList &args)
{
    QTextStream out(stdout);
    const Options options(args, {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("db")},
                          {QStringLiteral("unrecorded")});
    options.expectNoPositional();
    options.required(QStringLiteral("from"));
    options.required(QStringLiteral("to"));
    // required() has already confirmed that both dates are present before the optionals are
    // dereferenced.
    const QDate from = *options.date(QStringLiteral("from"));
    const QDate to = *options.date(QStringLiteral("to"));
    // Equal dates are allowed and select a single day.
    if (from > to)
        throw UsageError{QStringLiteral("дата --from позже даты --to: период пуст")};
    useDatabaseOption(options);

    QList<zv::store::PassRow> rows;
    try {
        rows = zv::store::PassesRepository::list(zv::store::Database::connection(), from, to,
                                                 options.isSet(QStringLiteral("unrecorded")));
    } catch (const zv::store::DbError &e) {
        // Database errors become WorkError, prefixed with the database file path in native
        // separators.
        throw WorkError{QDir::toNativeSeparators(zv::store::Database::filePath()) + QStringLiteral(": ") + e.message()};
    }
    for (const zv::store::PassRow &r : rows)
        out << r.id << '\t' << r.begin.toString(QStringLiteral("yyyy-MM-dd")) << '\t'
            << r.begin.toString(QStringLiteral("HH:mm:ss")) << '\t' << QString::number(r.durationSeconds, 'f', 1)
            << '\t' << r.peak << '\t' << r.eventId << '\t' << stateText(r) << '\t'
            << zv::store::PassesRepository::endingText(r.ending) << '\n';
    return 0;
}
