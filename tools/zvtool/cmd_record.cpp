// zvtool record --vehicle PLATE --weight KG [--empty] [--driver ID] [--cargo ID] [--db DIR|URI]
//
// Records one weighing through the recorder the weighing page uses (the
// counterpart search, the net weight, the pair and its document), for gates
// driven by scripts, for tests and for monitoring. Prints one JSON object:
//   {"event": ID, "counterpart": ID or null, "net": "text" or null}
// counterpart and net are given only when the pair is stored. Exit 0 when
// the weighing is recorded, 1 when it is not (the reason on stderr), 2 for a
// wrong command line.
#include "commands.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QTextStream>

#include <cmath>
#include <optional>

#include "base/inifile.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/runstate.h"
#include "base/settingsfile.h"
#include "journal/core/eventrecorder.h"
#include "reference/core/vehiclesrepository.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/dberror.h"
#include "store/core/location.h"

namespace {

const char *const Help =
    "Использование: zvtool record --vehicle НОМЕР --weight КГ [--empty] [--driver ID] [--cargo ID] [--db КАТАЛОГ|URI]\n"
    "Записывает одно взвешивание в журнал так же, как страница взвешивания: ищет парное\n"
    "взвешивание ТС за день, вычисляет вес груза и создаёт документ пары.\n"
    "  --vehicle НОМЕР  гос. номер ТС из справочника ТС\n"
    "  --weight КГ      измеренный вес\n"
    "  --empty          взвешивание пустого ТС (без него - ТС с грузом)\n"
    "  --driver ID      водитель (ID_DRIVER)\n"
    "  --cargo ID       груз (ID_CARGO) взвешивания с грузом\n"
    "  --db КАТАЛОГ|URI база данных (по умолчанию - псевдоним zv)\n"
    "Выводит {\"event\": ID, \"counterpart\": ID или null, \"net\": \"вес\" или null}.\n"
    "Код выхода 0 - взвешивание записано, 1 - не записано, 2 - ошибка в командной строке.\n";

// The recording without windows: the information window is not shown; the
// interval question gets the tool's safe answer (No, through zv::Messages).
class ToolUi : public zv::journal::RecorderUi {
public:
    void showNetWeight(const zv::journal::NetWeightInfo &) override {}
};

zv::SettingsValues programSettings()
{
    zv::SettingsValues applied = zv::defaultSettings();
    zv::IniFile ini(zv::Paths::inProgramDir(zv::SettingsFileName));
    if (!QFileInfo::exists(ini.path()) || !ini.load())
        return applied;
    zv::SettingsPageState page;
    try {
        zv::readSettings(ini, applied, page);
    } catch (const zv::SettingsError &) {
    }
    return applied;
}

int wrong(const QString &what)
{
    QTextStream(stderr) << "zvtool record: " << what << "\n" << QString::fromUtf8(Help);
    return 2;
}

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
    QString vehicle, weightText, db;
    std::optional<int> driver, cargo;
    bool empty = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << QString::fromUtf8(Help);
            return 0;
        }
        if (a == QLatin1String("--empty")) {
            empty = true;
            continue;
        }
        const bool valued = a == QLatin1String("--vehicle") || a == QLatin1String("--weight")
                            || a == QLatin1String("--driver") || a == QLatin1String("--cargo")
                            || a == QLatin1String("--db");
        if (!valued)
            return wrong(QStringLiteral("неизвестный параметр \"%1\"").arg(a));
        if (i + 1 >= args.size())
            return wrong(QStringLiteral("у параметра %1 нет значения").arg(a));
        const QString v = args[++i];
        if (a == QLatin1String("--vehicle"))
            vehicle = v.trimmed();
        else if (a == QLatin1String("--weight"))
            weightText = v.trimmed();
        else if (a == QLatin1String("--db"))
            db = v;
        else {
            bool ok = false;
            const int id = v.toInt(&ok);
            if (!ok || id <= 0)
                return wrong(QStringLiteral("значение %1 \"%2\" не является идентификатором").arg(a, v));
            (a == QLatin1String("--driver") ? driver : cargo) = id;
        }
    }
    if (vehicle.isEmpty())
        return wrong(QStringLiteral("не указан гос. номер ТС (--vehicle)"));
    if (weightText.isEmpty())
        return wrong(QStringLiteral("не указан вес (--weight)"));
    double weight = 0;
    if (!zv::journal::parseWeightText(weightText, &weight) || !std::isfinite(weight) || weight < 0)
        return wrong(QStringLiteral("вес \"%1\" не является числом килограммов").arg(weightText));
    if (cargo && empty)
        return wrong(QStringLiteral("у взвешивания пустого ТС нет груза (--cargo вместе с --empty)"));

    try {
        if (!db.isEmpty())
            zv::store::Database::setDirectory(zv::store::resolveLocation(db));
        zv::settings() = programSettings();
        zv::run().CurrUserID = 0; // no operator logged in: a weighing of the tool
        auto &dm = zv::store::TBVDMod1::instance();
        zv::journal::WeighingInput in;
        const auto found = zv::reference::VehiclesRepository(dm).firstByStateNumber(vehicle);
        if (!found) {
            QTextStream(stderr) << "zvtool record: " << zv::store::Database::displayName() << ": ТС с гос. номером \""
                                << vehicle << "\" нет в справочнике ТС; взвешивание не записано\n";
            return 1;
        }
        in.CurrTranspID = found->id;
        in.stateNumber = found->stateNumber;
        in.empty = empty;
        in.WeightTotal = weight;
        in.shiftDate = QDate();
        if (driver) {
            in.CurrDriverID = *driver;
            in.driver = nameOf(QStringLiteral("SELECT LASTN_DRIV || ' ' || FIRSN_DRIV FROM DRIVER WHERE ID_DRIVER = ?"),
                               *driver);
            if (in.driver.isEmpty()) {
                QTextStream(stderr) << "zvtool record: " << zv::store::Database::displayName() << ": водителя "
                                    << *driver << " нет в справочнике; взвешивание не записано\n";
                return 1;
            }
        } else {
            in.driver = QStringLiteral("не указан");
        }
        if (cargo) {
            in.CurrCargoID = *cargo;
            in.cargo = nameOf(QStringLiteral("SELECT NAMECARGO FROM CARGO WHERE ID_CARGO = ?"), *cargo);
            if (in.cargo.isEmpty()) {
                QTextStream(stderr) << "zvtool record: " << zv::store::Database::displayName() << ": груза " << *cargo
                                    << " нет в справочнике; взвешивание не записано\n";
                return 1;
            }
        } else if (!empty) {
            in.cargo = QStringLiteral("не указан");
        }
        ToolUi ui;
        const auto r = zv::journal::EventRecorder(dm, ui).InsertRecordEven(in);
        if (r.outcome != zv::journal::RecordResult::Outcome::Recorded || r.recordId == 0) {
            QTextStream(stderr) << "zvtool record: " << zv::store::Database::displayName()
                                << ": взвешивание не записано\n";
            return 1;
        }
        QTextStream(stdout) << "{\"event\": " << r.recordId << ", \"counterpart\": "
                            << (r.paired ? QString::number(r.counterpartId) : QStringLiteral("null"))
                            << ", \"net\": " << (r.paired ? jsonText(r.netText) : QStringLiteral("null")) << "}\n";
        return 0;
    } catch (const zv::store::DbError &e) {
        QTextStream(stderr) << "zvtool record: " << zv::store::Database::displayName() << ": " << e.message() << "\n";
        return 1;
    }
}
