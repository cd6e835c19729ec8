#pragma once
// Entry points of the exchange with accounting for the main window and the
// weighing page.
class QWidget;

namespace zv::exchange {

// "Запись файла для "1С"" of the weighing page: writes the export file of the
// journal event `eventId` (the selected row; 0 when none) into the exchange
// folder and tells the operator its name, or why nothing was written.
void exportWeighingTo1C(QWidget *parent, int eventId);

// The action "Синхронизация справочника "Виды грузов" с 1С" (SyncReferens):
// creates the window, shows it modally, destroys it when closed.
void openCargoSync(QWidget *parent);

// The action "Экспорт журнала событий в Excel" (ImportEvenJrn): same for the
// journal export window.
void openJournalExport(QWidget *parent);

} // namespace zv::exchange
