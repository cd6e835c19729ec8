#pragma once
// The last step of every reference editor's "OK": refuse values longer than
// their columns, add or change the record, and close the editor — accepted
// when stored, rejected when the record was deleted meanwhile, left open
// after a refusal or an engine error (each said in a box).
#include <QHash>
#include <QString>

#include "reference/core/referencebooks.h"

class QDialog;

namespace zv::reference {

void storeRecord(QDialog &editor, const ReferenceRepository &repo, bool insert, int id, const RefValues &values,
                 const QHash<QString, QString> &labels);

} // namespace zv::reference
