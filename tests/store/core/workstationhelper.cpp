// Holds the database the way the workstation does for a day, and opens every
// further connection the workstation opens beside its own: the journal
// browser's and the report's read-only connection, the backup after the
// login, the check of a file opened by name. Then it records weighings on
// command ("record ID" on stdin, answered "recorded ID") until it is killed.
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QSqlQuery>

#include <cstdio>
#include <iostream>
#include <string>

#include "reports/core/journalquery.h"
#include "store/core/backup.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    using namespace zv::store;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    Database::setDirectory(dir);
    auto &dm = TBVDMod1::instance();
    auto &jrn = dm.BVTEvenJrn;
    try {
        jrn.open();
        dm.BVQWrEvJrn.setParam(QStringLiteral("IN_DATE"), QDate(2024, 1, 1));
        dm.BVQWrEvJrn.open();
        // The journal browser and the report.
        {
            QSqlQuery q(zv::reports::readOnlyConnection());
            q.exec(QStringLiteral("SELECT COUNT(*) FROM EVENJRN"));
        }
        zv::reports::closeReadOnlyConnection();
        {
            QSqlQuery q(zv::reports::readOnlyConnection());
            q.exec(QStringLiteral("SELECT COUNT(*) FROM EVENJRN"));
        }
        // The backup after the login, on its own connection.
        Backup::create(Database::filePath(), QDir(dir).absoluteFilePath(QStringLiteral("../backup")),
                       QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
        // A further connection by the file's name (as the tools open it).
        {
            QSqlDatabase other = Database::openFile(Database::filePath(), QStringLiteral("other"), false);
            QSqlQuery q(other);
            q.exec(QStringLiteral("SELECT COUNT(*) FROM USERS"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        // The connection itself opened again (another day of the window).
        Database::close();
        Database::connection();
        jrn.open();
    } catch (const DbError &e) {
        std::printf("error %s\n", e.message().toUtf8().constData());
        std::fflush(stdout);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("record ", 0) != 0)
            continue;
        const int id = std::stoi(line.substr(7));
        jrn.append();
        jrn.fieldByName(QStringLiteral("ID_RECORD")).setInteger(id);
        jrn.fieldByName(QStringLiteral("DATE_EVEN")).setDate(QDate(2024, 1, 1));
        jrn.fieldByName(QStringLiteral("WCARGO")).setString(QStringLiteral("35300"));
        jrn.post();
        std::printf("recorded %d\n", id);
        std::fflush(stdout);
    }
    return 0;
}
