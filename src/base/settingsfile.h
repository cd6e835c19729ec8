#pragma once
// The settings file belvor.ini: reading at start-up into the applied values
// and the texts the settings page shows, writing at close from both.
#include <QString>
#include <optional>
#include <stdexcept>

#include "base/settingsvalues.h"

namespace zv {

class IniFile;

inline const QString SettingsFileName = QStringLiteral("belvor.ini");

// Texts of the six lists of one port on the settings page.
struct PortTexts {
    QString port;
    QString baudRate = QStringLiteral("19200");
    QString dataBit = QStringLiteral("8");
    QString parity = QStringLiteral("Нет");
    QString stopBit = QStringLiteral("1");
    QString controlStream = QStringLiteral("Нет");
};

// What the settings page shows of the file (its lists' and boxes' texts and
// its switches); at close these are written beside the applied values.
struct SettingsPageState {
    PortTexts indicator;
    PortTexts rfid = {QString(), QStringLiteral("9600")};
    QString mode = QStringLiteral("Статический режим"); // text of CBMode
    int modeItem = 0;                                   // selected item of CBMode
    QString limitWeight = QStringLiteral("100");        // EditLimit
    QString limitLoad = QStringLiteral("10000");        // EditLimitLoad
    QString platformWidth = QStringLiteral("600");      // EditPlatformWidth
    bool checkIntegral = false;
    int pointIntegralItem = -1; // RGPointIntegral: 0, 1, 2 for 5, 7, 9 points; -1 none
    bool checkAutomatic = true;
    bool checkCoefficient = false;
    int trackbarPosition = 2;
    bool checkRfid = false;
    // Items of the port lists (the machine's serial ports) when reading:
    // a port index beyond them is out of range. -1: not known, any index up
    // to 255 passes.
    int portCount = -1;
};

// A value of the file that must be an integer and is not.
class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The settings file as a whole could not be read (too large, unreadable):
// none of it was used, every value is that of a first start.
class SettingsFileUnreadable : public SettingsError {
public:
    using SettingsError::SettingsError;
};

// Values of a first start without belvor.ini (and of keys missing from it).
SettingsValues defaultSettings();

// Reads the file in the order the page is prepared. A missing key takes its
// default. A value that must be an integer and is not throws SettingsError;
// what was read before it stays in `applied` and `page`. A value outside the
// items of its list (a port index, the mode, the decimal point, the
// integration points, the trackbar position) takes its default and the
// reading goes on; all such values are reported in one error message,
// each naming its key.
void readSettings(const IniFile &ini, SettingsValues &applied, SettingsPageState &page);

// Writes every key, in the order of the file's table. RFID port keys only
// when RFID is switched on (otherwise their old lines stay).
void writeSettings(IniFile &ini, const SettingsValues &applied, const SettingsPageState &page);

// The program's own section [Set Backup]: where the automatic backups of the
// database go (Path=, empty for the folder "backup" beside the database
// directory; a relative path is taken from the program directory) and how
// many of them are kept (Keep=, 14 when missing).
struct BackupSettings {
    static constexpr int DefaultKeep = 14;
    QString path;
    int keep = DefaultKeep;
    bool keepValid = true; // false: Keep= is not a whole number of at least 1
    QString keepText;      // Keep= as written in the file
};
BackupSettings readBackupSettings(const IniFile &ini);
// Adds the keys of [Set Backup] that the file lacks, with their defaults, so
// that the administrator finds them; values already in the file stay.
void completeBackupSettings(IniFile &ini);

// Coefficient of the trackbar position 0..10 (0.95 .. 1.05) and its text.
double koffFactorFor(int position);
QString koffText(int position);

// Integer value of a text as the settings page converts it: optional blanks
// around an optional sign and decimal digits.
std::optional<int> toInteger(const QString &text);

// The threshold text check: the message for the operator, or nullopt when
// the text passes.
std::optional<QString> limitTextProblem(const QString &text);
// Shows the problem of limitTextProblem (if any); true when the text passes.
bool ControlLim(const QString &text);

} // namespace zv
