#pragma once
// The journal report on screen: the preview window with printing and
// "Сохранить в PDF", both drawn by the report's one layout function. Long
// reports show a progress window that can cancel them.
#include <QObject>
#include <optional>

#include "reports/core/conditionbuilder.h"

class QWidget;
class QPagedPaintDevice;

namespace zv::reports {

class TBVRepEJForm : public QObject {
    Q_OBJECT
public:
    // Previews the report of the journal rows the condition selects (the
    // whole journal without one); expectedRows sizes the progress window.
    // Returns when the preview closes. An engine error is shown and no
    // preview opens.
    static void preview(QWidget *parent, const std::optional<Condition> &condition, qint64 expectedRows);

    // Asks for a file name and writes the report as PDF.
    static void savePdf(QWidget *parent, const std::optional<Condition> &condition, qint64 expectedRows);

    // Rows from which a report is long enough to show its progress.
    static constexpr qint64 ProgressFromRows = 2000;

private:
    // Lays the report out on the device with the progress window; false
    // when cancelled or failed (failure shown).
    static bool render(QWidget *parent, QPagedPaintDevice &device, const std::optional<Condition> &condition,
                       qint64 expectedRows);
};

} // namespace zv::reports
