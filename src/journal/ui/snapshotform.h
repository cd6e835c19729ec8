#pragma once
// The snapshot of the journal's current event: one picture stretched over
// the window.
#include <QDialog>
#include <QImage>
#include <QList>

class QLabel;

namespace zv::store {
class TBVDMod1;
}

namespace zv::journal {

class TBVPictureTsForm : public QDialog {
    Q_OBJECT
public:
    // `beside`: the camera frames of the event other than its snapshot,
    // shown next to it.
    TBVPictureTsForm(const QImage &picture, QWidget *parent = nullptr, const QList<QImage> &beside = {});

    // Opens the window for the event on which the journal query stands: the
    // query is re-read and the event found again; an event that is gone is
    // reported ("not find") and no window opens.
    static void showFor(zv::store::TBVDMod1 &dm, QWidget *parent);

    QImage picture() const { return m_picture; }
    QList<QImage> beside() const { return m_beside; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void stretch();
    QImage m_picture;
    QList<QImage> m_beside;
    QLabel *Image1 = nullptr;
    QList<QLabel *> m_besideLabels;
};

} // namespace zv::journal
