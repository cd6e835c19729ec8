/*
 * Shows the stored snapshot of one journal event in a dialog that keeps its own copy of the image.
 * The label is repainted with the image scaled to the label's full size, ignoring the aspect
 * ratio, once at construction and again on every resize. showFor re-reads the day's journal, finds
 * the current event again by its id and loads its snapshot through JournalMaintenance, all inside
 * one database guard; when the guard fails, no window opens.
 */
#include "journal/ui/snapshotform.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "base/messages.h"
#include "journal/core/daysjournal.h"
#include "journal/core/journalmaintenance.h"
#include "store/core/datamodule.h"
#include "store/core/dberrorbox.h"

namespace zv::journal {

TBVPictureTsForm::TBVPictureTsForm(const QImage &picture, QWidget *parent) : QDialog(parent), m_picture(picture)
{
    setObjectName(QStringLiteral("BVPictureTsForm"));
    setWindowTitle(QStringLiteral("Снимок траспортного средства"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    // Without a 1 by 1 minimum the label's size hint would follow the pixmap set by stretch, and
    // the window could then never be made smaller than the last scaled picture.
    Image1->setMinimumSize(1, 1);
    Image1->setAccessibleName(windowTitle());
    layout->addWidget(Image1);
    resize(640, 480);
    // The first scaling happens before the window is shown, at the 640 by 480 size set just above;
    // every later size goes through resizeEvent.
    stretch();
}

void TBVPictureTsForm::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    stretch();
}

void TBVPictureTsForm::stretch()
{
    // A null image empties the label instead of being scaled, so the window opens blank.
    if (m_picture.isNull()) {
        Image1->clear();
        return;
    }
    Image1->setPixmap(
        QPixmap::fromImage(m_picture).scaled(Image1->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TBVPictureTsForm::showFor(zv::store::TBVDMod1 &dm, QWidget *parent)
{
    DaysJournal journal(dm);
    // The id is taken before the query is reopened, because the reopened query need not stand on
    // the same row; standOn then looks the event up again by that id.
    const int id = journal.currentEventId();
    QImage picture;
    bool found = false;
    if (!zv::store::guardDb(zv::store::DbErrorKind::Work, QString(), [&] {
            journal.reopen();
            // An id of 0 or less counts as no current event: nothing is searched, found stays
            // false and "not find" is shown.
            found = id > 0 && journal.standOn(id);
            if (found)
                picture = JournalMaintenance(dm).snapshot(id);
        }))
        return;
    if (!found) {
        zv::Messages::information(QStringLiteral("not find"));
        return;
    }
    TBVPictureTsForm form(picture, parent);
    form.exec();
}

} // namespace zv::journal
