#pragma once
// The toolkit's own windows in Russian: the texts of its file, print and
// preview dialogs and standard buttons from its Russian translation, and
// Russian month and day names in its calendars and date boxes. Numbers and
// dates keep the program's formats (point, dd.mm.yyyy) set by the main
// window.
class QApplication;
class QLocale;

namespace zv {

// Loads the toolkit's Russian translation (qtbase_ru from the system's
// translations) and gives the toolkit's calendars, date boxes and dialogs
// the Russian locale as they are shown. False when the translation is
// missing (the dialogs then stay in English; nothing else changes).
bool installRussianLanguage(QApplication &app);

// The locale given to those windows.
QLocale russianLocale();

} // namespace zv
