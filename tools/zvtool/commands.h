#pragma once
#include <QStringList>

namespace zvtool {
// Each returns the process exit code; args exclude the command word.
int runIndicator(const QStringList &args); // cmd_indicator.cpp
int runDb(const QStringList &args);        // cmd_db.cpp
int runDemoIni(const QStringList &args);   // cmd_demoini.cpp
int runReplay(const QStringList &args);    // cmd_replay.cpp

int runExport1C(const QStringList &args);   // cmd_exchange.cpp
int runSyncCargo(const QStringList &args);  // cmd_exchange.cpp
int runExportXlsx(const QStringList &args); // cmd_exchange.cpp
int runDemo1C(const QStringList &args);     // cmd_exchange.cpp

int runReport(const QStringList &args);  // cmd_report.cpp
int runWaybill(const QStringList &args); // cmd_waybill.cpp
int runRecord(const QStringList &args);  // cmd_record.cpp
} // namespace zvtool
