// zvtool record --vehicle PLATE --weight KG [--empty] [--driver ID] [--cargo ID] [--db DIR|URI]
//
// Records one weighing through the recorder the weighing page uses (the
// counterpart search, the net weight, the pair and its document), for gates
// driven by scripts, for tests and for monitoring. Prints one JSON object:
//   {"event": ID, "counterpart": ID or null, "net": "text" or null}
// counterpart and net are given only when the pair is stored. Exit 0 when
// the weighing is recorded, 1 when it is not (the reason on stderr), 2 for a
// wrong command line.
#include "cli.h"
#include "commands.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QTextStream>

#include <cmath>
#include <limits>
#include <optional>

#include "base/inifile.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/runvalues.h"
#include "base/settingsfile.h"
#include "base/settingsvalues.h"
#include "journal/core/eventrecorder.h"
#include "reference/core/vehiclesrepository.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/dberror.h"

using namespace zvtool;

namespace {

// The recording without windows: the information window is not shown; the
// interval question gets the tool's safe answer (No, through zv::Messages).
class ToolUi : public zv::journal::RecorderUi {
public:
    void showNetWeight(const zv::journal::NetWeightInfo &) override {}
};

QString jsonText(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// The name of a reference row for the required-field check.
QString nameOf(const QString &sql, int id)
{
    QSqlQuery q = zv::store::Database::prepare(sql);
    q.addBindValue(id);
    zv::store::Database::exec(q);
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

} // namespace

int zvtool::runRecord(const QStringList &args)
{
    const Options options(args,
                          {QStringLiteral("vehicle"), QStringLiteral("weight"), QStringLiteral("driver"),
                           QStringLiteral("cargo"), QStringLiteral("db")},
                          {QStringLiteral("empty")});
    options.expectNoPositional();
    const QString vehicle = options.required(QStringLiteral("vehicle")).trimmed();
    const QString weightText = options.required(QStringLiteral("weight")).trimmed();
    double weight = 0;
    if (!zv::journal::parseWeightText(weightText, &weight) || !std::isfinite(weight) || weight < 0)
        throw UsageError{QStringLiteral("--weight: \"%1\" не является числом килограммов").arg(weightText)};
    const std::optional<int> driver = options.integer(QStringLiteral("driver"), 1, std::numeric_limits<int>::max());
    const std::optional<int> cargo = options.integer(QStringLiteral("cargo"), 1, std::numeric_limits<int>::max());
    const bool empty = options.isSet(QStringLiteral("empty"));
    if (cargo && empty)
        throw UsageError{QStringLiteral("--cargo: у взвешивания пустого ТС нет груза (--empty)")};
    useDatabaseOption(options);

    const auto notRecorded = [](const QString &why) {
        return WorkError{zv::store::Database::displayName() + QStringLiteral(": ") + why};
    };
    try {
        zv::settings() = programSettings();
        zv::run().CurrUserID = 0; // no operator logged in: a weighing of the tool
        auto &dm = zv::store::TBVDMod1::instance();
        zv::journal::WeighingInput in;
        const auto found = zv::reference::VehiclesRepository(dm).firstByStateNumber(vehicle);
        if (!found)
            throw notRecorded(
                QStringLiteral("ТС с гос. номером \"%1\" нет в справочнике ТС; взвешивание не записано").arg(vehicle));
        in.CurrTranspID = found->id;
        in.stateNumber = found->stateNumber;
        in.empty = empty;
        in.WeightTotal = weight;
        in.shiftDate = QDate();
        if (driver) {
            in.CurrDriverID = *driver;
            in.driver = nameOf(QStringLiteral("SELECT LASTN_DRIV || ' ' || FIRSN_DRIV FROM DRIVER WHERE ID_DRIVER = ?"),
                               *driver);
            if (in.driver.isEmpty())
                throw notRecorded(
                    QStringLiteral("водителя %1 нет в справочнике; взвешивание не записано").arg(*driver));
        } else {
            in.driver = QStringLiteral("не указан");
        }
        if (cargo) {
            in.CurrCargoID = *cargo;
            in.cargo = nameOf(QStringLiteral("SELECT NAMECARGO FROM CARGO WHERE ID_CARGO = ?"), *cargo);
            if (in.cargo.isEmpty())
                throw notRecorded(QStringLiteral("груза %1 нет в справочнике; взвешивание не записано").arg(*cargo));
        } else if (!empty) {
            in.cargo = QStringLiteral("не указан");
        }
        ToolUi ui;
        const auto r = zv::journal::EventRecorder(dm, ui).InsertRecordEven(in);
        if (r.outcome != zv::journal::RecordResult::Outcome::Recorded || r.recordId == 0)
            throw notRecorded(QStringLiteral("взвешивание не записано"));
        QTextStream(stdout) << "{\"event\": " << r.recordId << ", \"counterpart\": "
                            << (r.paired ? QString::number(r.counterpartId) : QStringLiteral("null"))
                            << ", \"net\": " << (r.paired ? jsonText(r.netText) : QStringLiteral("null")) << "}\n";
        return 0;
    } catch (const zv::store::DbError &e) {
        throw notRecorded(e.message());
    }
}
