/*
 * Builds a modal dialog that tells the user where the user manual is to be found: two captions
 * stacked in a vertical layout with wide side margins, naming the distribution CD and the ZV.RTF
 * file on it.
 */
#include "app/ui/manualform.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zv::app {

TBVRefForm::TBVRefForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BVRefForm"));
    setWindowTitle(QStringLiteral("Руководство пользователя"));
    setModal(true);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(30, 20, 30, 20);
    auto *where = new QLabel(QStringLiteral("Руководство пользователя находится:  "), this);
    where->setObjectName(QStringLiteral("Label1"));
    auto *cd = new QLabel(QStringLiteral("на дистрибутивном CD: ZV.RTF"), this);
    cd->setObjectName(QStringLiteral("Label2"));
    v->addWidget(where);
    v->addWidget(cd);
}

} // namespace zv::app
