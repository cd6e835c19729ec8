#pragma once
// The archive of dynamic measurements: the captured lines of each processed
// crossing and the processing settings used, kept with the event it recorded
// (or with no event when nothing was recorded), so that a disputed weighing
// can be processed again and shown years later. Table DYNCAPT, written in
// the same commit as the event.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "scale/core/dynamicprocessing.h"

class QSqlDatabase;

namespace zv::journal {

inline const QString CaptureArchiveTable = QStringLiteral("DYNCAPT");

// One archived measurement.
struct ArchivedCapture {
    int id = 0;      // ID_CAPT
    int eventId = 0; // ID_RECORD of the recorded event; 0 when nothing was recorded
    QDate date;
    QString time;
    QString outcome; // outcomeName of the processing
    zv::scale::ProcessingSettings settings;
    QStringList lines;
    // Arrival of each line, ms from the capture's start; empty for rows
    // archived before the times were kept (their lines are taken as
    // ReadingInterval apart).
    QList<qint64> times;
    // The span of the measurement (not archived: it finds the crossings of
    // the platform during it when the event is recorded).
    QDateTime started, ended;
};

// The settings as the archive keeps them (a JSON object) and back; keys not
// in the text keep the defaults.
QString settingsText(const zv::scale::ProcessingSettings &s);
zv::scale::ProcessingSettings settingsFromText(const QString &text);

// Appends one archived measurement on the connection (inside the caller's
// transaction, if any). Throws zv::store::DbError when the engine refuses.
void writeCapture(const QSqlDatabase &db, const ArchivedCapture &capture);

// Keeps one measurement in the archive on the program's connection (inside
// the caller's transaction, if any). The archive serves a later dispute: a
// refusal of the engine withdraws no weighing; it is reported through
// zv::Messages and gives false.
bool archiveCapture(const ArchivedCapture &capture);

// The archived measurement of an event; nullopt with *error set when there
// is none or the archive cannot be read.
std::optional<ArchivedCapture> readCaptureOfEvent(const QSqlDatabase &db, int eventId, QString *error);

// One archived measurement by its own number (recorded or not).
std::optional<ArchivedCapture> readCapture(const QSqlDatabase &db, int captureId, QString *error);

// The archived measurements of a period (dates included), oldest first,
// without their lines (lineCount tells how many); with unrecordedOnly only
// those that recorded no event. Throws zv::store::DbError.
struct CaptureEntry {
    int id = 0;
    int eventId = 0;
    QDate date;
    QString time;
    QString outcome;
    int lineCount = 0;
};
QList<CaptureEntry> listCaptures(const QSqlDatabase &db, const QDate &from, const QDate &to, bool unrecordedOnly);

// Outcome of the capture of a deleted event: it stays in the archive under
// the event's number, which no later event is given.
inline const QString DeletedEventOutcome = QStringLiteral("deleted");

} // namespace zv::journal
