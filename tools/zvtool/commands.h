#pragma once
#include <QStringList>

namespace zvtool {
// Each returns the process exit code; args exclude the command words. A
// wrong value is thrown as UsageError, a failure of the work as WorkError
// (cli.h).
int runIndicator(const QStringList &args); // cmd_indicator.cpp
int runDbInit(const QStringList &args);    // cmd_db.cpp
int runDbDemo(const QStringList &args);
int runDbImport(const QStringList &args);
int runDbCopy(const QStringList &args);
int runDbBackup(const QStringList &args);
int runDbBackups(const QStringList &args);
int runDbVerify(const QStringList &args);
int runDbRestore(const QStringList &args);
int runDbAudit(const QStringList &args);
int runDemoIni(const QStringList &args); // cmd_demoini.cpp
int runReplay(const QStringList &args);  // cmd_replay.cpp

int runExport1C(const QStringList &args);   // cmd_exchange.cpp
int runSyncCargo(const QStringList &args);  // cmd_exchange.cpp
int runExportXlsx(const QStringList &args); // cmd_exchange.cpp
int runDemo1C(const QStringList &args);     // cmd_exchange.cpp

int runReport(const QStringList &args);  // cmd_report.cpp
int runWaybill(const QStringList &args); // cmd_waybill.cpp
int runPasses(const QStringList &args);  // cmd_passes.cpp
int runRecord(const QStringList &args);  // cmd_record.cpp
} // namespace zvtool
