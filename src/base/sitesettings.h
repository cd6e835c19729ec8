#pragma once
#include <QString>

namespace zv {

class IniFile;

// The program's own section [Set Site]: the site's name as the journal
// report prints it in its heading (Name=, empty when not given).
QString readSiteName(const IniFile &ini);
// The same from belvor.ini beside the program (empty when it is missing or
// unreadable).
QString programSiteName();

} // namespace zv
