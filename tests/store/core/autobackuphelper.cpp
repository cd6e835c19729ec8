// A workstation's automatic backup as a process of its own: its program
// directory (and so its backup folder) and its database given, the clock set
// to the occasion. Says "due" or "not due" once it has decided; after a line
// "go" on stdin it makes the backup and says "made PATH", "skipped" or
// "error TEXT".
#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <iostream>
#include <string>

#include "base/clock.h"
#include "base/paths.h"
#include "store/core/backup.h"
#include "store/core/database.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    using namespace zv::store;
    zv::Paths::setProgramDir(QString::fromLocal8Bit(argv[1]));
    Database::setDirectory(QString::fromLocal8Bit(argv[2]));
    const BackupOccasion occasion = std::string(argv[3]) == "close" ? BackupOccasion::Close : BackupOccasion::Start;
    zv::Clock::setFixed(QDateTime::fromString(QString::fromLatin1(argv[4]), Qt::ISODate));

    const auto job = dueBackup(occasion);
    std::printf("%s\n", job ? "due" : "not due");
    std::fflush(stdout);
    if (!job)
        return 0;
    std::string line;
    if (!std::getline(std::cin, line) || line != "go")
        return 3;
    const BackupOutcome outcome = runBackup(*job);
    if (!outcome.error.isEmpty())
        std::printf("error %s\n", outcome.error.toUtf8().constData());
    else if (outcome.made)
        std::printf("made %s\n", outcome.path.toUtf8().constData());
    else
        std::printf("skipped\n");
    std::fflush(stdout);
    Database::close();
    return 0;
}
