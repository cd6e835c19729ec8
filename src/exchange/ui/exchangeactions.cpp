/*
 * Connects the main window's and the weighing page's menu actions to the exchange code: writing
 * one weighing's export file and opening the two exchange windows modally.
 */
#include "exchange/ui/exchangeactions.h"

#include "base/messages.h"
#include "base/settingsvalues.h"
#include "exchange/core/accountingexport.h"
#include "exchange/core/exchangeerror.h"
#include "exchange/ui/cargosyncform.h"
#include "exchange/ui/journalexportform.h"
#include "store/core/dberrorbox.h"

namespace zv::exchange {

// The parent widget is not used; messages go through Messages.
void exportWeighingTo1C(QWidget *, int eventId)
{
    const QString folder = settings().Path1C;
    try {
        const ExportedFile file = exportWeighing(eventId, folder);
        Messages::information(exportedMessage(file, folder));
    } catch (const ExchangeError &e) {
        // A weighing without a net weight is told as information, every other ExchangeError as an
        // error.
        if (e.message() == NoNetWeightMessage)
            Messages::information(e.message());
        else
            Messages::error(e.message());
    } catch (const zv::store::DbError &e) {
        zv::store::showDbError(zv::store::DbErrorKind::Work, QString(), e);
    }
}

void openCargoSync(QWidget *parent)
{
    // The window lives on the stack: exec() returns once it is closed and it is destroyed on
    // leaving the function.
    TBVSyncRefForm window(parent);
    window.exec();
}

void openJournalExport(QWidget *parent)
{
    TBVImpJrnForm window(parent);
    window.exec();
}

} // namespace zv::exchange
