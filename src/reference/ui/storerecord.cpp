/*
 * Stores one edited reference record for its editor dialog and closes the dialog according to the
 * outcome.
 */
#include "reference/ui/storerecord.h"

#include <QDialog>

#include "base/messages.h"
#include "store/core/dberror.h"
#include "store/core/dberrorbox.h"

namespace zv::reference {

void storeRecord(QDialog &editor, const ReferenceRepository &repo, bool insert, int id, const RefValues &values,
                 const QHash<QString, QString> &labels)
{
    try {
        const QString tooLong = repo.tooLong(values, labels);
        if (!tooLong.isEmpty()) {
            Messages::information(tooLong);
            return;
        }
        // A false result from update means no row had that identifier.
        if (insert) {
            repo.insert(values);
        } else if (!repo.update(id, values)) {
            // Deleted meanwhile (another window or workstation): say so rather
            // than pretend the change was kept.
            Messages::warning(QStringLiteral("Запись уже удалена из справочника. Изменения не сохранены."));
            editor.reject();
            return;
        }
    } catch (const zv::store::DbError &e) {
        zv::store::showDbError(zv::store::DbErrorKind::Work, QString(), e);
        return;
    }
    // Reached only when the insert or update succeeded; refusals and engine errors return earlier
    // and keep the editor open with its values.
    editor.accept();
}

} // namespace zv::reference
