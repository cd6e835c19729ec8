#pragma once
// The accounting export file of one weighing: a single Windows-1251 line of
// nine TAB-separated fields ending in CR LF, written into the exchange folder
// under the name "dd.mm.yyyy_N.xls", N being the running number of the day
// kept in NUMBERW.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

namespace zv::exchange {

// The fields of the line, as the journal row of the weighing shows them.
struct ExportRow {
    QDate date;        // DATE_EVEN
    QString time;      // TIME_EVEN
    QString stateNumb; // STATENUMB of the vehicle
    QString stateNumT; // STATENUM_T, empty without a trailer
    QString codCargo;  // CODCARGO
    QString nameCargo; // NAMECARGO
    QString weight;    // WCARGO
    QString netWeight; // RESFIELD_1
    QString driver;    // FIO_D
};

// Said when the chosen journal row has no net weight.
inline const QString NoNetWeightMessage =
    QStringLiteral("Указатель должен стоять в таблице на строке, где записан \"Вес груза\"");

// The bytes of the file: the nine fields in Windows-1251, one TAB between
// them, CR LF at the end. A TAB, CR or LF inside a value becomes a blank so
// that the columns and the single line stay as the accounting system reads them.
QByteArray exportLine(const ExportRow &row);

// The journal row of one event with the names it links to; nullopt when
// there is no such event. Engine failures throw DbError.
std::optional<ExportRow> readWeighing(int eventId);

struct ExportedFile {
    QString name;     // "05.03.2008_3" (GenerateFileName's result)
    QString fileName; // name + ".xls"
    QString path;     // folder and file name joined by the platform's rule
    int number = 0;   // running number of the day
};

// Takes the next number of the day from NUMBERW, as the caller's open
// transaction sees it, and stores it there; returns "dd.mm.yyyy_N".
QString GenerateFileName(const QDate &today, int *number = nullptr);

// Writes the file of the row into `folder` with the name of `today`. The file
// appears whole or not at all (written and synced under a temporary name in
// the same folder, then linked under a name that does not exist yet: a file
// of the folder is never replaced), and the day's counter advances in the
// same step to the number used, which follows both the counter and the
// day's files already in the folder: a failed export leaves neither a file
// nor a used-up number.
// Throws ExchangeError (no net weight, no folder, the file not written) or
// DbError (the counter could not be read or stored).
ExportedFile exportWeighing(const ExportRow &row, const QString &folder, const QDate &today);
// Same for the journal event with this identifier (ExchangeError when there
// is none) on the date of the workstation's clock.
ExportedFile exportWeighing(int eventId, const QString &folder);

// The confirmation shown to the operator.
QString exportedMessage(const ExportedFile &file, const QString &folder);

// Checks the exchange folder of the settings: a clear message naming the
// setting when it is empty or not an existing folder.
void checkExchangeFolder(const QString &folder);

} // namespace zv::exchange
