/*
 * Shows a processed crossing in a dialog. PlotArea repaints it with paintCrossing from the
 * dialog's own result, threshold, title and unit, and the PDF button writes the same data through
 * writeCrossingPdf. openFor creates a self-deleting top-level window and shows it. openForEvent
 * first reads the capture archived with a journal event and processes its lines again with the
 * stored settings. It then builds a title from the event, the vehicle, the date and the time. A
 * failed read is reported in a message box and returns nullptr.
 */
#include "journal/ui/crossingplotform.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/messages.h"
#include "journal/core/capturearchive.h"
#include "scale/core/crossingplot.h"
#include "store/core/database.h"
#include "store/core/dberror.h"
#include "widgets/filedialogs.h"

namespace zv::journal {

namespace {

// The drawing surface: paints the crossing over its whole area.
class PlotArea : public QWidget {
public:
    // The area keeps pointers into the dialog's members rather than copies; they stay valid
    // because the area is a child of the dialog and is destroyed with it.
    PlotArea(const TCrossingPlotForm *form, const double *threshold, const QString *title, const QString *unit,
             QWidget *parent)
        : QWidget(parent), m_form(form), m_threshold(threshold), m_title(title), m_unit(unit)
    {
        setObjectName(QStringLiteral("PlotArea"));
        setMinimumSize(640, 360);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Each repaint draws across the whole current rectangle, so resizing the dialog rescales
        // the drawing.
        zv::scale::paintCrossing(p, QRectF(rect()), m_form->result(), *m_threshold, *m_title, *m_unit);
    }

private:
    const TCrossingPlotForm *m_form;
    const double *m_threshold;
    const QString *m_title;
    const QString *m_unit;
};

} // namespace

TCrossingPlotForm::TCrossingPlotForm(const zv::scale::ProcessingResult &result, double threshold, const QString &title,
                                     QWidget *parent, const QString &unit)
    : QDialog(parent), m_result(result), m_threshold(threshold), m_title(title), m_unit(unit)
{
    setObjectName(QStringLiteral("CrossingPlotForm"));
    setWindowTitle(QStringLiteral("График проезда: ") + title);
    // Closing deletes the dialog, so a pointer returned by openFor or openForEvent must not be
    // used after the operator closes the window.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *v = new QVBoxLayout(this);
    // The members are initialised before the body runs, so their addresses are ready for PlotArea
    // here.
    v->addWidget(new PlotArea(this, &m_threshold, &m_title, &m_unit, this), 1);
    auto *buttons = new QHBoxLayout;
    v->addLayout(buttons);
    buttons->addStretch(1);
    BtSavePdf = new QPushButton(QStringLiteral("Сохранить в PDF"), this);
    BtSavePdf->setObjectName(QStringLiteral("BtSavePdf"));
    BtClose = new QPushButton(QStringLiteral("Закрыть"), this);
    BtClose->setObjectName(QStringLiteral("BtClose"));
    buttons->addWidget(BtSavePdf);
    buttons->addWidget(BtClose);
    connect(BtSavePdf, &QPushButton::clicked, this, &TCrossingPlotForm::BtSavePdfClick);
    connect(BtClose, &QPushButton::clicked, this, &QDialog::close);
    resize(900, 520);
}

void TCrossingPlotForm::BtSavePdfClick()
{
    const QString path =
        zv::FileDialogs::saveFile(this, QStringLiteral("Сохранить в PDF"), QString(), QStringLiteral("PDF (*.pdf)"));
    // With no path chosen nothing is written and no message is shown.
    if (path.isEmpty())
        return;
    QString error;
    // The message that writeCrossingPdf leaves in error on failure is shown to the operator.
    if (!zv::scale::writeCrossingPdf(path, m_result, m_threshold, m_title, &error, m_unit))
        zv::Messages::error(error);
}

TCrossingPlotForm *TCrossingPlotForm::openFor(const zv::scale::ProcessingResult &result, double threshold,
                                              const QString &title, QWidget *parent, const QString &unit)
{
    auto *w = new TCrossingPlotForm(result, threshold, title, parent, unit);
    // The window flag makes it a top-level window even when it has a parent, and show() opens it
    // modelessly.
    w->setWindowFlag(Qt::Window);
    w->show();
    return w;
}

TCrossingPlotForm *TCrossingPlotForm::openForEvent(int eventId, QWidget *parent, const QString &vehicle)
{
    // An id of 0 or less means no event is selected, so no read is attempted.
    if (eventId <= 0) {
        zv::Messages::information(QStringLiteral("В журнале не выбрано событие"));
        return nullptr;
    }
    QString error;
    std::optional<ArchivedCapture> c;
    // An engine error is caught and its message reused, so a missing capture and a failed read
    // both end in the same information box.
    try {
        c = readCaptureOfEvent(zv::store::Database::connection(), eventId, &error);
    } catch (const zv::store::DbError &e) {
        error = e.message();
    }
    if (!c) {
        zv::Messages::information(error);
        return nullptr;
    }
    zv::scale::ProcessingSettings s = c->settings;
    s.AutoMode = false; // the stored lines are the capture; the axles to find are stored
    // The plot comes from processing the archived lines again, not from a stored result.
    const zv::scale::ProcessingResult r = zv::scale::DataProcessing(c->lines, s);
    const QString title = QStringLiteral("Событие %1, ТС %2, %3 %4")
                              .arg(eventId)
                              .arg(vehicle.isEmpty() ? QStringLiteral("не указано") : vehicle,
                                   c->date.toString(QStringLiteral("dd.MM.yyyy")), c->time);
    // The threshold and the unit both come from the stored settings, so the axis matches that
    // measurement's decimal point.
    return openFor(r, zv::scale::thresholdOf(s.LimitWeight, s.DecimalPoint), title, parent,
                   zv::scale::readingUnit(s.DecimalPoint));
}

} // namespace zv::journal
