#pragma once
// "График проезда": the readings of a dynamic measurement, the smoothed
// curve, the threshold and each axle's hump end and peak with its weight and
// speed. "Сохранить в PDF" writes the same drawing to a file.
#include <QDialog>

#include "scale/core/dynamicprocessing.h"

class QPushButton;

namespace zv::journal {

class TCrossingPlotForm : public QDialog {
    Q_OBJECT
public:
    TCrossingPlotForm(const zv::scale::ProcessingResult &result, double threshold, const QString &title,
                      QWidget *parent = nullptr, const QString &unit = QStringLiteral("кг"));

    // Opens the plot of the capture archived with a journal event, processed
    // again with its own settings. nullptr (message shown) when the event
    // has no archived measurement.
    // `vehicle` (its state number) is named in the title with the event.
    static TCrossingPlotForm *openForEvent(int eventId, QWidget *parent, const QString &vehicle = QString());
    // Opens the plot of a measurement just processed.
    static TCrossingPlotForm *openFor(const zv::scale::ProcessingResult &result, double threshold, const QString &title,
                                      QWidget *parent, const QString &unit = QStringLiteral("кг"));

    const zv::scale::ProcessingResult &result() const { return m_result; }

public slots:
    void BtSavePdfClick();

private:
    zv::scale::ProcessingResult m_result;
    double m_threshold;
    QString m_title;
    QString m_unit;
    QPushButton *BtSavePdf = nullptr;
    QPushButton *BtClose = nullptr;
};

} // namespace zv::journal
