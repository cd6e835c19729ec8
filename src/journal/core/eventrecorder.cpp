#include "journal/core/eventrecorder.h"

#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <limits>
#include <optional>

#include "base/clock.h"
#include "base/messages.h"
#include "base/runvalues.h"
#include "base/settingsvalues.h"
#include "documents/core/documentcore.h"
#include "journal/core/camerarecorder.h"
#include "reference/core/vehiclesrepository.h"
#include "scale/core/instrument.h"
#include "scale/core/weighttelegram.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/passesrepository.h"
#include "store/core/dberrorbox.h"

namespace zv::journal {

using zv::store::Dataset;
using zv::store::DbError;
using zv::store::TBVDMod1;

// ---------------------------------------------------------------- helpers

int GetMode(bool empty, bool retry)
{
    if (retry)
        return empty ? ModeRetryEmpty : ModeRetryLoaded;
    return empty ? ModeEmpty : ModeLoaded;
}

int eventTypeOfMode(int mode)
{
    switch (mode) {
    case ModeEmpty:
        return 127;
    case ModeRetryLoaded:
        return 132;
    case ModeRetryEmpty:
        return 141;
    default:
        return 126;
    }
}

int counterpartMode(int mode)
{
    switch (mode) {
    case ModeLoaded:
        return ModeEmpty;
    case ModeEmpty:
        return ModeLoaded;
    case ModeRetryLoaded:
        return ModeRetryEmpty;
    default:
        return ModeRetryLoaded;
    }
}

bool parseWeightText(const QString &text, double *value)
{
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString t = text.trimmed();
    if (!plain.match(t).hasMatch())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    if (value)
        *value = v;
    return true;
}

QString netWeightText(double net)
{
    if (net == 0)
        return QStringLiteral("0"); // no "-0"
    QString s = QString::number(net, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        // Shortest plain form of numbers that 'g' would write with an exponent.
        s = QString::number(net, 'f', 15);
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
    }
    return s;
}

QString timeText(int seconds)
{
    const bool negative = seconds < 0;
    int s = std::abs(seconds);
    const QString text = QStringLiteral("%1:%2:%3")
                             .arg(s / 3600, 2, 10, QLatin1Char('0'))
                             .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                             .arg(s % 60, 2, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

int secondsOfTimeText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2}):(\\d{2})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return -1;
    const int h = m.captured(1).toInt(), mi = m.captured(2).toInt(), s = m.captured(3).toInt();
    if (h > 23 || mi > 59 || s > 59)
        return -1;
    return h * 3600 + mi * 60 + s;
}

QString NetWeightInfo::labelText() const
{
    const QString label = QStringLiteral("Вес груза  ");
    return vehicleFound ? label + QStringLiteral("ТС № ") + stateNumber : label;
}

QString NetWeightInfo::netBoxText() const { return vehicleFound ? netText : QString(); }

QString NetWeightInfo::cargoBoxText() const
{
    return vehicleFound ? QLatin1Char('(') + cargoName + QLatin1Char(')') : QString();
}

RecorderUi::~RecorderUi() = default;

bool RecorderUi::askIntervalExceeded(const QString &text)
{
    return zv::Messages::question(text, zv::Button::Yes | zv::Button::No) == zv::Button::Yes;
}

void RecorderUi::tareIntervalDefaulted(int) {}

// ---------------------------------------------------------------- the recorder

namespace {

const QString PrefixInsert = QStringLiteral("Ошибка при работе с процедурой InsEvenJrn (добавить запись в журнал):");
const QString PrefixEmptyWeight = QStringLiteral("Ошибка при работе с процедурой TrWEm:");
const QString PrefixLink = QStringLiteral("Ошибка при работе с процедурой BVSPLinkW:");
const QString PrefixNetto = QStringLiteral("Ошибка при работе с процедурой BVSPWNetto:");

struct Candidate {
    int id = 0;
    int timeSeconds = -1;
    QString wcargo;
    int cargoId = 0;
};

bool blank(const QString &s) { return s.trimmed().isEmpty(); }

// Width the store keeps of a text column: the table's own (a database made
// by an import may have wider columns), or the catalogue's when the table
// cannot be opened now. 0 means no limit.
int textWidth(Dataset &table, const QString &column)
{
    try {
        TBVDMod1::OpenIfClosed(table);
        return table.fieldByName(column).size();
    } catch (const DbError &) {
        const zv::store::TableDef *def = zv::store::findTable(table.tableName());
        if (def)
            for (const zv::store::ColumnDef &c : def->columns)
                if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                    return c.size;
        return 0;
    }
}

bool fits(const QString &text, int width) { return width <= 0 || text.size() <= width; }

// The store cuts a text longer than its column: a total cut short would be
// stored as another weight (1.2e20 kept as 1.2e19). Such a total is refused
// before anything is written; the text says why.
QString tooWideTotal(TBVDMod1 &dm, const QString &total, int mode)
{
    const int journalWidth = textWidth(dm.BVTEvenJrn, QStringLiteral("WCARGO"));
    const int vehicleWidth = isEmptyKind(mode) ? textWidth(dm.BVTTransport, QStringLiteral("W_EMPTYCAR")) : 0;
    if (fits(total, journalWidth) && fits(total, vehicleWidth))
        return QString();
    const int width = fits(total, journalWidth) ? vehicleWidth : journalWidth;
    return QStringLiteral("Измеренный вес %1 длиннее %2 знаков и не помещается в журнал, взвешивание не записано. "
                          "Проверьте вес и повторите взвешивание.")
        .arg(total)
        .arg(width);
}

// An error that no step guards: the general error display shows its text.
void showGeneralError(const DbError &e)
{
    if (!zv::store::saidAlready(e))
        zv::Messages::error(e.message());
}

class Recording {
public:
    Recording(TBVDMod1 &dm, RecorderUi &ui, const WeighingInput &in, RecordResult &r, CameraRecorder &cameras)
        : dm(dm), ui(ui), in(in), r(r), cameras(cameras)
    {
    }

    void run(int intervalMinutes, const QDateTime &now);

private:
    // How one pass of the recording's transaction ended.
    enum class Pass {
        Committed, // the new event (and its pair) is in the journal
        Failed,    // nothing written; the error is said
        AskFirst,  // nothing written: the counterpart found needs the interval question
    };
    Pass recordInOneTransaction(int intervalSeconds, int agreedId, Candidate *toAsk, int *found);
    void pairWith(const Candidate &counterpart);
    int findVehicle(const QString &stateNumber);
    QList<Candidate> findOpen(int transpId, int mode);
    bool WriteRecordJrn();
    bool WriteEmptyWeight(int mode, int transpId);
    void WriteLinkJrn(int recordId, int mark);             // throws DbError
    struct EventPlace {
        int documentId = 0;
        QDate date;
        QString time;
    };
    EventPlace writeLoadedOfPair(int recordId, const QString &net); // throws DbError
    void reopenMarkedRecord();
    std::optional<QString> vehicleEmptyWeight(int transpId);
    QString cargoName(int cargoId);
    void showNet(const QString &cargo, const QString &net);
    bool storePair(int loadedId, int emptyId, const QString &net, bool withDocument);
    bool beginTransaction();
    void rollbackTransaction();
    void rereadTables();
    static void cancelPending(Dataset &t);
    bool writeNewEvent(int supersedeId, bool reopenMarked);
    void createDocumentFor(int recordId);
    void createDocumentAt(const EventPlace &place);
    void linkPasses();
    std::optional<double> netOf(const QString &loadedText, const std::optional<QString> &emptyText);

    TBVDMod1 &dm;
    RecorderUi &ui;
    const WeighingInput &in;
    RecordResult &r;
    CameraRecorder &cameras;
    QDate today;
    QDate eventDate;
    QString timeEven;
    int t0 = 0;
    // The counterpart the new event was paired with (or failed to be).
    Candidate counterpart;
    // The vehicle as read in the recording's transaction, after the new
    // event: its empty weight and the number the net weight is shown with.
    std::optional<zv::reference::VehicleRecord> vehicle;
};

// The vehicle of the weighing: the one the page chose when its number is
// the number typed, otherwise the first vehicle with that number; 0 when the
// number names none. Storing and pairing both use this one vehicle, so two
// vehicles sharing a number cannot split a pair. The vehicles are found by
// indexed statements of the table, not by walking the vehicle list.
int Recording::findVehicle(const QString &stateNumber)
{
    zv::reference::VehiclesRepository vehicles(dm);
    if (stateNumber.isEmpty())
        return 0;
    if (in.CurrTranspID != 0) {
        const auto chosen = vehicles.byId(in.CurrTranspID);
        if (chosen && chosen->stateNumber == stateNumber)
            return chosen->id;
    }
    const auto first = vehicles.firstByStateNumber(stateNumber);
    return first ? first->id : 0;
}

QList<Candidate> Recording::findOpen(int transpId, int mode)
{
    Dataset &q = dm.BVQFindPair;
    q.close();
    // The counterpart is looked for on the date the new event carries: an
    // event recorded after midnight on a shift date of the day before would
    // otherwise never find its pair, nor be found.
    q.setParam(QStringLiteral("IN_DATE_BEG"), eventDate.addDays(-zv::settings().NumberDayView));
    q.setParam(QStringLiteral("IN_DATE_END"), eventDate);
    q.setParam(QStringLiteral("IN_ID_TRANSP"), transpId);
    q.setParam(QStringLiteral("IN_MODE"), mode);
    q.open();
    QList<Candidate> list;
    for (q.first(); !q.eof(); q.next()) {
        Candidate c;
        c.id = q.fieldByName(QStringLiteral("ID_RECORD")).asInt();
        c.timeSeconds = secondsOfTimeText(q.fieldByName(QStringLiteral("TIME_EVEN")).asString());
        c.wcargo = q.fieldByName(QStringLiteral("WCARGO")).asString();
        c.cargoId = q.fieldByName(QStringLiteral("ID_CARGO")).asInt();
        list.append(c);
    }
    q.close();
    return list;
}

bool Recording::WriteRecordJrn()
{
    Dataset &t = dm.BVTEvenJrn;
    try {
        TBVDMod1::OpenIfClosed(t);
        const int id = dm.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD"));
        t.append();
        t.fieldByName(QStringLiteral("ID_RECORD")).setInteger(id);
        t.fieldByName(QStringLiteral("DATE_EVEN")).setDate(eventDate);
        t.fieldByName(QStringLiteral("TIME_EVEN")).setString(timeEven);
        t.fieldByName(QStringLiteral("ID_TRANSP")).setInteger(r.transpId);
        t.fieldByName(QStringLiteral("ID_DRIVER")).setInteger(in.CurrDriverID);
        t.fieldByName(QStringLiteral("ID_OPERAT")).setInteger(zv::run().CurrUserID);
        t.fieldByName(QStringLiteral("ID_CARGO")).setInteger(isEmptyKind(r.mode) ? 0 : in.CurrCargoID);
        t.fieldByName(QStringLiteral("ID_CARGOTY"))
            .setInteger(blank(in.cargoType) ? NoCargoTypeID : in.CurrCargoTypeID);
        t.fieldByName(QStringLiteral("COMMENT")).setString(in.comment);
        t.fieldByName(QStringLiteral("ID_EVENTYP")).setInteger(eventTypeOfMode(r.mode));
        t.fieldByName(QStringLiteral("RESFIELD_2")).setInteger(0);
        t.fieldByName(QStringLiteral("MODE_EN_DP")).setInteger(r.mode);
        t.fieldByName(QStringLiteral("WCARGO"))
            .setString(zv::scale::ConvWeightStr(zv::settings().DecimalPoint, in.WeightTotal));
        t.fieldByName(QStringLiteral("AT_OP_AUTO")).setInteger(in.fixation);
        t.fieldByName(QStringLiteral("PROPCARGO")).setString(in.cargoProperties);
        t.post();
        r.recordId = id;
        return true;
    } catch (const DbError &e) {
        cancelPending(t);
        if (!zv::store::saidAlready(e))
            zv::Messages::error(PrefixInsert + e.message());
        return false;
    }
}

bool Recording::WriteEmptyWeight(int mode, int transpId)
{
    try {
        Dataset &t = dm.BVTTransport;
        TBVDMod1::OpenIfClosed(t);
        if (isEmptyKind(mode) && t.locate(QStringLiteral("ID_TRANSP"), transpId)) {
            const QString car = zv::scale::ConvWeightStr(zv::settings().DecimalPoint, in.WeightTotal);
            const QString trailer = QStringLiteral("0");
            // Every row of the vehicle in the day's journal shows these two.
            r.emptyWeightChanged = t.fieldByName(QStringLiteral("W_EMPTYCAR")).asString() != car
                                   || t.fieldByName(QStringLiteral("W_EMPTY_TR")).asString() != trailer;
            t.edit();
            t.fieldByName(QStringLiteral("W_EMPTYCAR")).setString(car);
            t.fieldByName(QStringLiteral("W_EMPTY_TR")).setString(trailer);
            t.post();
        }
        // The vehicle list carries the new value: the vehicle's row is read again.
        dm.BVQTransport.refreshRows({transpId});
        return true;
    } catch (const DbError &e) {
        if (!zv::store::saidAlready(e))
            zv::Messages::error(PrefixEmptyWeight + e.message());
        return false;
    }
}

void Recording::WriteLinkJrn(int recordId, int mark)
{
    Dataset &t = dm.BVTEvenJrn;
    TBVDMod1::OpenIfClosed(t);
    if (!t.locate(QStringLiteral("ID_RECORD"), recordId))
        return;
    t.edit();
    t.fieldByName(QStringLiteral("RESFIELD_2")).setInteger(mark);
    t.post();
}

// The loaded event of a pair: its net weight and its pair mark in one change
// of the row, and where its document goes (the row's number, date and time).
Recording::EventPlace Recording::writeLoadedOfPair(int recordId, const QString &net)
{
    Dataset &t = dm.BVTEvenJrn;
    TBVDMod1::OpenIfClosed(t);
    if (!t.locate(t.firstColumnName(), recordId))
        return {};
    const int width = t.fieldByName(QStringLiteral("RESFIELD_1")).size();
    if (!fits(net, width))
        throw DbError(QStringLiteral("вес груза %1 длиннее %2 знаков, он не записан").arg(net).arg(width));
    EventPlace place;
    place.documentId = t.fieldByName(QStringLiteral("ID_DOCUMEN")).asInt();
    place.date = t.fieldByName(QStringLiteral("DATE_EVEN")).asDate();
    place.time = t.fieldByName(QStringLiteral("TIME_EVEN")).asString();
    t.edit();
    t.fieldByName(QStringLiteral("RESFIELD_1")).setString(net);
    t.fieldByName(QStringLiteral("RESFIELD_2")).setInteger(1);
    t.post();
    return place;
}

// An event withdrawn for re-weighing becomes open again when its re-weighing
// found no counterpart. An event of a completed pair is never reopened, and
// the mark is used once: afterwards the same event may be withdrawn again
// (superseded) without this step undoing it.
void Recording::reopenMarkedRecord()
{
    if (in.MarkedRecordID == 0)
        return;
    try {
        zv::store::Savepoint step;
        Dataset &t = dm.BVTEvenJrn;
        TBVDMod1::OpenIfClosed(t);
        if (t.locate(QStringLiteral("ID_RECORD"), in.MarkedRecordID)
            && t.fieldByName(QStringLiteral("RESFIELD_2")).asInt() == -1) {
            WriteLinkJrn(in.MarkedRecordID, 0);
            r.MarkedRecordID = 0;
        }
        step.release();
    } catch (const DbError &e) {
        if (!zv::store::saidAlready(e))
            zv::Messages::error(PrefixLink + e.message());
    }
}

std::optional<QString> Recording::vehicleEmptyWeight(int transpId)
{
    vehicle = zv::reference::VehiclesRepository(dm).byId(transpId);
    if (!vehicle)
        return std::nullopt;
    return vehicle->emptyWeight;
}

QString Recording::cargoName(int cargoId)
{
    try {
        Dataset &t = dm.BVTCargo;
        TBVDMod1::OpenIfClosed(t);
        if (cargoId != 0 && t.locate(QStringLiteral("ID_CARGO"), cargoId))
            return t.fieldByName(QStringLiteral("NAMECARGO")).asString();
    } catch (const DbError &e) {
        showGeneralError(e);
    }
    return QString();
}

void Recording::showNet(const QString &cargo, const QString &net)
{
    NetWeightInfo info;
    info.transpId = r.transpId;
    info.cargoName = cargo;
    info.netText = net;
    if (vehicle) {
        info.vehicleFound = true;
        info.stateNumber = vehicle->stateNumber;
    }
    ui.showNetWeight(info);
}

// Net weight of the pair, or nothing (with a message) when one of the two
// weight texts is not a number: the pair is then left open.
std::optional<double> Recording::netOf(const QString &loadedText, const std::optional<QString> &emptyText)
{
    double loaded = 0, empty = 0;
    if (!parseWeightText(loadedText, &loaded)) {
        zv::Messages::warning(QStringLiteral("Вес груза не вычислен: вес ТС с грузом \"%1\" не является числом. "
                                             "Взвешивание записано в журнал без пары.")
                                  .arg(loadedText));
        return std::nullopt;
    }
    if (!emptyText || !parseWeightText(*emptyText, &empty)) {
        zv::Messages::warning(QStringLiteral("Вес груза не вычислен: вес пустого ТС \"%1\" не является числом. "
                                             "Взвешивание записано в журнал без пары.")
                                  .arg(emptyText.value_or(QString())));
        return std::nullopt;
    }
    return loaded - empty;
}

// The net weight on the loaded event and the marks of both events, all or
// nothing: a step of the recording's transaction, whose failure part-way
// leaves both events open as they were and keeps the new event. The document
// of the loaded event is made in the same commit when asked; its own failure
// is reported and does not undo the pair.
bool Recording::storePair(int loadedId, int emptyId, const QString &net, bool withDocument)
{
    QString prefix = PrefixNetto;
    try {
        zv::store::Savepoint step;
        const EventPlace loaded = writeLoadedOfPair(loadedId, net);
        prefix = PrefixLink;
        WriteLinkJrn(emptyId, 1);
        if (withDocument)
            createDocumentAt(loaded);
        step.release();
        return true;
    } catch (const DbError &e) {
        // The step is undone by now: the rows it changed are read again.
        cancelPending(dm.BVTEvenJrn);
        rereadTables();
        r.documentId = 0;
        if (!zv::store::saidAlready(e))
            zv::Messages::error(prefix + e.message());
        return false;
    }
}

// The recording's transaction. On the file it takes the write lock at once
// (BEGIN IMMEDIATE, waiting out another process's transaction up to the busy
// time), on a server it is a plain BEGIN under the vehicle's lock. A file
// busy beyond the busy time, or a lost server, records nothing and says so:
// the measurement stays for another try.
bool Recording::beginTransaction()
{
    try {
        zv::store::Database::beginTransaction();
        return true;
    } catch (const DbError &e) {
        if (!zv::store::saidAlready(e))
            zv::Messages::error(PrefixInsert + e.message()
                                + QStringLiteral(". Взвешивание не записано, повторите запись."));
        return false;
    }
}

void Recording::rollbackTransaction()
{
    try {
        zv::store::Database::rollback();
        rereadTables();
    } catch (const DbError &) {
    }
}

// The table components the recording writes through hold the rows as they
// were written: after an undo they read them again.
void Recording::rereadTables()
{
    for (Dataset *t : {&dm.BVTEvenJrn, &dm.BVTTransport, &dm.BVTDocument}) {
        try {
            if (t->active())
                t->refresh();
        } catch (const DbError &) {
        }
    }
}

void Recording::cancelPending(Dataset &t)
{
    if (t.state() == Dataset::State::Insert || t.state() == Dataset::State::Edit) {
        try {
            t.cancel();
        } catch (const DbError &) {
        }
    }
}

void Recording::createDocumentFor(int recordId)
{
    try {
        zv::store::Savepoint step;
        Dataset &t = dm.BVTEvenJrn;
        TBVDMod1::OpenIfClosed(t);
        if (!t.locate(QStringLiteral("ID_RECORD"), recordId))
            return;
        const int documentId = t.fieldByName(QStringLiteral("ID_DOCUMEN")).asInt();
        const QDate date = t.fieldByName(QStringLiteral("DATE_EVEN")).asDate();
        const QString time = t.fieldByName(QStringLiteral("TIME_EVEN")).asString();
        r.documentId = zv::documents::CreateDocument(dm, documentId, date, time);
        step.release();
    } catch (const DbError &e) {
        showGeneralError(e);
    }
}

// The document of an event whose row was just read in this transaction.
void Recording::createDocumentAt(const EventPlace &place)
{
    if (!place.date.isValid())
        return; // the event was not found
    try {
        zv::store::Savepoint step;
        r.documentId = zv::documents::CreateDocument(dm, place.documentId, place.date, place.time);
        step.release();
    } catch (const DbError &e) {
        showGeneralError(e);
    }
}

// The new event together with the steps that belong to it: the superseding
// of an earlier empty weighing, the reopening of the event chosen for
// re-weighing and the vehicle's empty weight, in the recording's
// transaction: an event that cannot be written withdraws nothing (the caller
// rolls back).
bool Recording::writeNewEvent(int supersedeId, bool reopenMarked)
{
    if (supersedeId != 0) {
        try {
            r.supersededId = supersedeId;
            zv::store::Savepoint step;
            WriteLinkJrn(supersedeId, -1);
            step.release();
        } catch (const DbError &e) {
            cancelPending(dm.BVTEvenJrn);
            if (!zv::store::saidAlready(e))
                zv::Messages::error(PrefixLink + e.message());
        }
    }
    if (!WriteRecordJrn())
        return false;
    if (in.capture) {
        // The archive serves a later dispute; a failure to keep the capture
        // does not withdraw the weighing.
        ArchivedCapture c = *in.capture;
        c.eventId = r.recordId;
        zv::store::Savepoint step;
        if (archiveCapture(c))
            step.release();
    }
    linkPasses();
    if (reopenMarked)
        reopenMarkedRecord();
    if (isEmptyKind(r.mode)) {
        zv::store::Savepoint step;
        if (WriteEmptyWeight(r.mode, r.transpId))
            step.release();
    }
    return true;
}

// The crossings of the platform seen during the measurement belong to the
// new event, in its commit. A failure leaves them unlinked (they are then
// listed as passes without a weighing) and does not withdraw the weighing.
void Recording::linkPasses()
{
    const QDateTime now = zv::Clock::now();
    QDateTime from = in.measuredFrom, to = in.measuredTo;
    if (in.capture && in.capture->started.isValid()) {
        from = in.capture->started;
        to = in.capture->ended;
    }
    if (!from.isValid())
        from = now;
    if (!to.isValid())
        to = now;
    try {
        zv::store::Savepoint step;
        zv::store::PassesRepository::linkToEvent(zv::store::Database::connection(), r.recordId, from, to);
        step.release();
    } catch (const DbError &e) {
        zv::Messages::warning(QStringLiteral("Проезд через весы не связан со взвешиванием: %1").arg(e.message()));
    }
}

// The vehicle held for one recording (see Database::lockVehicle), let go
// when the recording ends, however it ends.
class VehicleLock {
public:
    VehicleLock() = default;
    VehicleLock(const VehicleLock &) = delete;
    VehicleLock &operator=(const VehicleLock &) = delete;
    ~VehicleLock()
    {
        try {
            zv::store::Database::unlockVehicle(m_id);
        } catch (const DbError &) {
        }
    }
    void take(int transpId)
    {
        zv::store::Database::lockVehicle(transpId);
        m_id = transpId;
    }

private:
    int m_id = 0;
};

// The counterpart nearest in time; of equal differences the first in the
// journal's order. Nothing when there is none.
std::optional<Candidate> nearestOf(const QList<Candidate> &candidates, int t0)
{
    const Candidate *chosen = nullptr;
    int bestDiff = std::numeric_limits<int>::max();
    for (const Candidate &c : candidates) {
        const int d = c.timeSeconds < 0 ? std::numeric_limits<int>::max() - 1 : t0 - c.timeSeconds;
        if (!chosen || d < bestDiff) {
            bestDiff = d;
            chosen = &c;
        }
    }
    return chosen ? std::optional<Candidate>(*chosen) : std::nullopt;
}

void Recording::run(int intervalMinutes, const QDateTime &now)
{
    VehicleLock vehicleLock;
    today = now.date();
    eventDate = in.shiftDate.isValid() ? in.shiftDate : today;
    t0 = now.time().msecsSinceStartOfDay() / 1000;
    timeEven = timeText(t0);
    const int intervalSeconds = intervalMinutes * 60;

    // The search window is the current date.
    zv::settings().NumberDayView = 0;

    try {
        // A state number that names no vehicle is recorded without a vehicle
        // and never paired: such weighings have no empty weight to subtract.
        r.transpId = findVehicle(in.stateNumber);
        // Another workstation's recording of the vehicle ends first (a
        // server's lock; on the file the transaction's write lock does it).
        if (r.transpId != 0)
            vehicleLock.take(r.transpId);
    } catch (const DbError &e) {
        showGeneralError(e);
        r.outcome = RecordResult::Outcome::WriteFailed;
        return;
    }

    // The open counterparts are read, and the new event and its pair
    // written, in one transaction, so that recorders at once pair as they
    // would one after another. The interval question is not asked inside it
    // (the database would wait for the operator): the pass that finds a
    // counterpart needing it writes nothing, the operator is asked, and the
    // next pass pairs with the counterpart agreed to, or with another one it
    // finds then that needs no question, or asks again about a new one.
    int agreedId = 0;
    for (;;) {
        Candidate toAsk;
        int found = 0;
        const Pass pass = recordInOneTransaction(intervalSeconds, agreedId, &toAsk, &found);
        if (pass == Pass::Failed) {
            r.outcome = RecordResult::Outcome::WriteFailed;
            return;
        }
        if (pass == Pass::Committed)
            break;
        const QString text = EventRecorder::intervalQuestion(intervalMinutes, t0 - toAsk.timeSeconds, found > 1);
        if (!ui.askIntervalExceeded(text)) {
            r.outcome = RecordResult::Outcome::Declined;
            return;
        }
        agreedId = toAsk.id;
    }
    r.outcome = RecordResult::Outcome::Recorded;
    if (r.counterpartId == 0) {
        r.clearCargo = true;
        return;
    }
    // The pair's net weight is shown once it is in the journal (or its
    // failure said), the database free for the others meanwhile.
    if (!r.netText.isEmpty())
        showNet(cargoName(isEmptyKind(r.mode) ? counterpart.cargoId : in.CurrCargoID), r.netText);
}

// One pass: the counterparts and the earlier empty weighing read under the
// transaction's lock, the new event and its steps, the pair; one commit.
// Nothing is shown while it lasts: the messages of its steps are said after
// it ends.
Recording::Pass Recording::recordInOneTransaction(int intervalSeconds, int agreedId, Candidate *toAsk, int *found)
{
    zv::Messages::Hold hold;
    if (!beginTransaction())
        return Pass::Failed;
    int supersedeId = 0;
    QList<Candidate> candidates;
    try {
        if (r.transpId != 0) {
            if (r.mode == ModeEmpty) {
                const QList<Candidate> earlier = findOpen(r.transpId, ModeEmpty);
                if (earlier.size() == 1)
                    supersedeId = earlier.first().id;
            }
            candidates = findOpen(r.transpId, counterpartMode(r.mode));
        }
    } catch (const DbError &e) {
        rollbackTransaction();
        showGeneralError(e);
        return Pass::Failed;
    }
    const std::optional<Candidate> chosen = nearestOf(candidates, t0);
    if (chosen && !isEmptyKind(r.mode)) {
        // The empty weighing must be recent enough, or the operator agrees.
        const int diff = chosen->timeSeconds < 0 ? 0 : t0 - chosen->timeSeconds;
        if (diff > intervalSeconds && chosen->id != agreedId) {
            rollbackTransaction();
            *toAsk = *chosen;
            *found = int(candidates.size());
            return Pass::AskFirst;
        }
    }
    r.counterpartId = chosen ? chosen->id : 0;
    if (!writeNewEvent(supersedeId, !chosen)) {
        rollbackTransaction();
        return Pass::Failed;
    }
    if (chosen) {
        counterpart = *chosen;
        if (!isEmptyKind(r.mode))
            r.MarkedRecordID = r.recordId;
        pairWith(counterpart);
    }
    try {
        zv::store::Database::commit();
    } catch (const DbError &e) {
        rollbackTransaction();
        if (!zv::store::saidAlready(e))
            zv::Messages::error(PrefixInsert + e.message());
        r.recordId = 0;
        r.MarkedRecordID = in.MarkedRecordID;
        r.paired = false;
        r.documentId = 0;
        r.netText.clear();
        r.netNotComputable = false;
        return Pass::Failed;
    }
    // The event is in the journal: the cameras are asked now, before any
    // window of the recording waits for the operator.
    cameras.eventRecorded(r.recordId);
    return Pass::Committed;
}

// The pair of the new event and its counterpart, in the recording's
// transaction: the net weight from the vehicle's empty weight as the
// transaction sees it (the new empty weighing's own, or the one the open
// empty weighing left), the net on the loaded event and both marks.
void Recording::pairWith(const Candidate &c)
{
    std::optional<QString> emptyText;
    try {
        zv::store::Savepoint step;
        emptyText = vehicleEmptyWeight(r.transpId);
        step.release();
    } catch (const DbError &e) {
        showGeneralError(e);
        return;
    }
    const QString loadedText =
        isEmptyKind(r.mode) ? c.wcargo : zv::scale::ConvWeightStr(zv::settings().DecimalPoint, in.WeightTotal);
    const auto net = netOf(loadedText, emptyText);
    if (!net) {
        r.netNotComputable = true;
        return;
    }
    r.netText = netWeightText(*net);
    if (isEmptyKind(r.mode)) {
        r.paired = storePair(c.id, r.recordId, r.netText, true);
        // The document of the loaded event is made even when the pair could
        // not be stored; the operator may fill it in by hand.
        if (!r.paired)
            createDocumentFor(c.id);
    } else {
        r.paired = storePair(r.recordId, c.id, r.netText, true);
    }
}

} // namespace

EventRecorder::EventRecorder(TBVDMod1 &dm, RecorderUi &ui)
    : m_dm(dm), m_ui(ui), m_cameras(std::make_unique<CameraRecorder>())
{
}

EventRecorder::~EventRecorder() = default;

CheckResult EventRecorder::CheckData(const WeighingInput &in)
{
    CheckResult res;
    auto fail = [&res](CheckField field, const QString &text) {
        zv::Messages::information(text);
        if (res.ok)
            res.focus = field;
        res.ok = false;
    };
    if (!in.empty && blank(in.cargo))
        fail(CheckField::Cargo, QStringLiteral("Не выбрано значение для поля \"Наименование груза\""));
    if (blank(in.stateNumber))
        fail(CheckField::StateNumber, QStringLiteral("Не выбрано значение для поля \"Гос. номер ТС\""));
    if (in.rfidUsed && blank(in.rfid))
        fail(CheckField::Rfid, QStringLiteral("Поле \"RFID\" должно быть заполнено"));
    if (blank(in.driver))
        fail(CheckField::Driver, QStringLiteral("Не выбрано значение для поля \"Водитель\""));
    if (!res.ok)
        zv::Messages::information(QStringLiteral("Введите данные и нажмите кнопку \"Повторить запись в БД\""));
    return res;
}

int EventRecorder::settleTareInterval()
{
    auto &s = zv::settings();
    if (s.IntervalActualTare == 0) {
        zv::Messages::information(QStringLiteral("Не задан интервал актуальности тары, он будет установлен равный 60"));
        s.IntervalActualTare = 60;
        m_ui.tareIntervalDefaulted(60);
    }
    return s.IntervalActualTare;
}

QString EventRecorder::intervalQuestion(int intervalMinutes, int differenceSeconds, bool severalCandidates)
{
    const QString middle = severalCandidates
                               ? QStringLiteral(" мин.) между взвешиванием пустого ТС и груженного (он соотавляет ")
                               : QStringLiteral(" мин) между взвешиванием пустого ТС и груженного (он соотавляет ");
    return QStringLiteral("Превышен временной интервал (установлен - ") + QString::number(intervalMinutes) + middle
           + timeText(differenceSeconds) + QStringLiteral(") , будем записывать вес ?");
}

RecordResult EventRecorder::InsertRecordEven(const WeighingInput &in)
{
    RecordResult r;
    r.MarkedRecordID = in.MarkedRecordID;
    r.mode = GetMode(in.empty, in.retry);

    const CheckResult check = CheckData(in);
    if (!check.ok) {
        r.outcome = RecordResult::Outcome::CheckFailed;
        r.focus = check.focus;
        r.measurementAfter = MeasurementState::RetryPending;
        r.saveButtonCaption = measurementCaption(MeasurementState::RetryPending, in.staticMode);
        return r;
    }
    bool keepMeasurement = false;
    if (!std::isfinite(in.WeightTotal)) {
        // A total without a value would be stored as an empty weight.
        zv::Messages::warning(QStringLiteral("Нет значения измеренного веса ТС, взвешивание не записано"));
        r.outcome = RecordResult::Outcome::WriteFailed;
    } else if (const auto why =
                   zv::scale::instrumentOf(zv::settings())
                       .totalRefusal(in.WeightTotal, in.axles > 0 ? in.axles : MaxAxlesOfAVehicle)) {
        // The last gate before the journal: a total the declared instrument
        // cannot have is not stored, whoever measured or typed it.
        zv::Messages::warning(*why);
        r.outcome = RecordResult::Outcome::WriteFailed;
    } else if (const QString refusal =
                   tooWideTotal(m_dm, zv::scale::ConvWeightStr(zv::settings().DecimalPoint, in.WeightTotal), r.mode);
               !refusal.isEmpty()) {
        zv::Messages::warning(refusal);
        r.outcome = RecordResult::Outcome::WriteFailed;
    } else {
        const QDateTime now = zv::Clock::now();
        const int interval = settleTareInterval();
        Recording(m_dm, m_ui, in, r, *m_cameras).run(interval, now);
        // The store refused the new event: the measurement stays, and the
        // button offers to write it again once the store works.
        keepMeasurement = r.outcome == RecordResult::Outcome::WriteFailed;
    }

    // Finishing: the measurement button and the two grids of the page.
    r.measurementAfter = keepMeasurement ? MeasurementState::RetryPending : MeasurementState::Idle;
    r.saveButtonCaption = measurementCaption(*r.measurementAfter, in.staticMode);
    r.hideAxleWindow = !keepMeasurement && in.staticMode;
    try {
        // A document made just now has brought the list up to date already.
        if (!m_dm.BVQDoc.active())
            m_dm.BVQDoc.open();
        m_dm.BVQDoc.last();
        // The journal of the shift's day, where the new event stands. Only
        // the rows this recording may have changed are read again: the new
        // event, the event reopened for re-weighing, the counterpart, a
        // superseded empty weighing, and, when the vehicle's empty weight
        // changed, every row of the vehicle (each one shows it). Another
        // day, or a journal not yet open, is read whole.
        Dataset &q = m_dm.BVQWrEvJrn;
        q.setParam(QStringLiteral("IN_DATE"), in.shiftDate.isValid() ? in.shiftDate : zv::Clock::today());
        QVariantList changed{r.recordId, in.MarkedRecordID, r.counterpartId, r.supersededId};
        if (r.transpId != 0 && r.emptyWeightChanged)
            changed += q.rowKeysWhere(QStringLiteral("ID_TRANSP"), r.transpId);
        q.refreshRows(changed);
        q.last();
    } catch (const DbError &e) {
        showGeneralError(e);
    }
    return r;
}

} // namespace zv::journal
