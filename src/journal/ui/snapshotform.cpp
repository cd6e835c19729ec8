#include "journal/ui/snapshotform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "base/messages.h"
#include "journal/core/daysjournal.h"
#include "journal/core/journalmaintenance.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/dberrorbox.h"
#include "store/core/framesrepository.h"

namespace zv::journal {

TBVPictureTsForm::TBVPictureTsForm(const QImage &picture, QWidget *parent, const QList<QImage> &beside)
    : QDialog(parent), m_picture(picture), m_beside(beside)
{
    setObjectName(QStringLiteral("BVPictureTsForm"));
    setWindowTitle(QStringLiteral("Снимок траспортного средства"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(1, 1);
    Image1->setAccessibleName(windowTitle());
    if (m_beside.isEmpty()) {
        layout->addWidget(Image1);
    } else {
        // The other cameras' frames side by side with the snapshot.
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        if (!m_picture.isNull())
            row->addWidget(Image1);
        else
            Image1->hide();
        for (int i = 0; i < m_beside.size(); ++i) {
            auto *l = new QLabel(this);
            l->setObjectName(QStringLiteral("ImageCamera%1").arg(i + 1));
            l->setAlignment(Qt::AlignCenter);
            l->setMinimumSize(1, 1);
            l->setAccessibleName(QStringLiteral("Кадр камеры"));
            row->addWidget(l);
            m_besideLabels << l;
        }
        layout->addLayout(row);
    }
    resize(m_beside.isEmpty() ? 640 : 640 * int(m_besideLabels.size() + (m_picture.isNull() ? 0 : 1)), 480);
    stretch();
}

void TBVPictureTsForm::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    stretch();
}

void TBVPictureTsForm::stretch()
{
    for (int i = 0; i < m_besideLabels.size(); ++i)
        m_besideLabels[i]->setPixmap(
            QPixmap::fromImage(m_beside[i])
                .scaled(m_besideLabels[i]->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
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
    const int id = journal.currentEventId();
    QImage picture;
    bool found = false;
    if (!zv::store::guardDb(zv::store::DbErrorKind::Work, QString(), [&] {
            journal.reopen();
            found = id > 0 && journal.standOn(id);
            if (found)
                picture = JournalMaintenance(dm).snapshot(id);
        }))
        return;
    // The camera frames kept beside the snapshot (a database without them
    // shows the snapshot alone).
    QList<QImage> beside;
    if (found) {
        try {
            for (const zv::store::CameraFrameRow &f :
                 zv::store::FramesRepository::ofEvent(zv::store::Database::connection(), id))
                if (!f.inPicture && !f.jpeg.isEmpty())
                    if (const QImage image = QImage::fromData(f.jpeg, "JPEG"); !image.isNull())
                        beside << image;
        } catch (const zv::store::DbError &) {
        }
    }
    if (!found) {
        zv::Messages::information(QStringLiteral("not find"));
        return;
    }
    TBVPictureTsForm form(picture, parent, beside);
    form.exec();
}

} // namespace zv::journal
