// zvtool waybill --document ID --pdf FILE [--db DIR]: the waybill of one
// cargo document as a PDF file, drawn by the same layout as the document
// window's preview and printout.
#include "cli.h"
#include "commands.h"

#include <limits>

#include <QDir>
#include <QTextStream>

#include "documents/core/waybill.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/dberror.h"

using namespace zvtool;

int zvtool::runWaybill(const QStringList &args)
{
    QTextStream out(stdout);
    const Options options(args, {QStringLiteral("pdf"), QStringLiteral("db"), QStringLiteral("document")});
    options.expectNoPositional();
    options.required(QStringLiteral("document"));
    const int id = *options.integer(QStringLiteral("document"), 1, std::numeric_limits<int>::max());
    const QString pdf = options.required(QStringLiteral("pdf"));
    useDatabaseOption(options);
    try {
        zv::documents::WaybillData data;
        if (!zv::documents::readWaybill(zv::store::TBVDMod1::instance(), id, data))
            throw WorkError{QStringLiteral("документ %1 не найден").arg(id)};
        QString error;
        if (!zv::documents::writeWaybillPdf(pdf, data, &error))
            throw WorkError{error};
        out << "Накладная: документ " << id << ", номер \"" << data.numberNak << "\" -> " << pdf << "\n";
    } catch (const zv::store::DbError &e) {
        throw WorkError{zv::store::Database::filePath() + QStringLiteral(": ") + e.message()};
    }
    return 0;
}
