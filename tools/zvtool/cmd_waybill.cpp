// zvtool waybill --document ID --pdf FILE [--db DIR]: the waybill of one
// cargo document as a PDF file, drawn by the same layout as the document
// window's preview and printout.
#include "commands.h"

#include <QDir>
#include <QTextStream>

#include "documents/core/waybill.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/dberror.h"

namespace {

int usage(QTextStream &err)
{
    err << "usage: zvtool waybill --document ID --pdf FILE [--db DIR]\n"
           "  writes the waybill (form No. 1-T) of the cargo document ID as PDF;\n"
           "  DIR holds zv.db (default: the alias zv)\n";
    return 2;
}

} // namespace

int zvtool::runWaybill(const QStringList &args)
{
    QTextStream out(stdout), err(stderr);
    QString pdf, db, document;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        QString *target = a == QLatin1String("--pdf")        ? &pdf
                          : a == QLatin1String("--db")       ? &db
                          : a == QLatin1String("--document") ? &document
                                                             : nullptr;
        if (!target || i + 1 >= args.size())
            return usage(err);
        *target = args[++i];
    }
    if (pdf.isEmpty() || document.isEmpty())
        return usage(err);
    bool ok = false;
    const int id = document.toInt(&ok);
    if (!ok || id <= 0) {
        err << "zvtool waybill: --document \"" << document << "\" is not a document number\n";
        return 2;
    }
    if (!db.isEmpty())
        zv::store::Database::setDirectory(QDir(db).absolutePath());
    try {
        zv::documents::WaybillData data;
        if (!zv::documents::readWaybill(zv::store::TBVDMod1::instance(), id, data)) {
            err << "zvtool waybill: документ " << id << " не найден\n";
            return 1;
        }
        QString error;
        if (!zv::documents::writeWaybillPdf(pdf, data, &error)) {
            err << "zvtool waybill: " << error << "\n";
            return 1;
        }
        out << "waybill: document " << id << ", number \"" << data.numberNak << "\" -> " << pdf << "\n";
    } catch (const zv::store::DbError &e) {
        err << "zvtool waybill: " << zv::store::Database::filePath() << ": " << e.message() << "\n";
        return 1;
    }
    return 0;
}
