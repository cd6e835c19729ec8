#pragma once
// The snapshot of the journal's current event: one picture stretched over
// the window.
#include <QDialog>
#include <QImage>

class QLabel;

namespace zv::store {
class TBVDMod1;
}

namespace zv::journal {

class TBVPictureTsForm : public QDialog {
    Q_OBJECT
public:
    TBVPictureTsForm(const QImage &picture, QWidget *parent = nullptr);

    // Opens the window for the event on which the journal query stands: the
    // query is re-read and the event found again; an event that is gone is
    // reported ("not find") and no window opens.
    static void showFor(zv::store::TBVDMod1 &dm, QWidget *parent);

    QImage picture() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void stretch();
    QImage m_picture;
    QLabel *Image1 = nullptr;
};

} // namespace zv::journal
