#pragma once
// Where the measurement of the weighing page stands, and the caption of the
// measurement button BtSaveW that tells it to the operator.
#include <QString>

namespace zv::journal {

// Captions of the measurement button.
inline const QString CaptionRecordMeasurement = QStringLiteral("Записать измерение");
inline const QString CaptionStartMeasurement = QStringLiteral("Начать измерение");
inline const QString CaptionEndMeasurement = QStringLiteral("Закончить измерение");
inline const QString CaptionEndAutomaticMeasurement = QStringLiteral("Закончить измерения");
inline const QString CaptionRetryRecording = QStringLiteral("Повторить запись в БД");

enum class MeasurementState {
    Idle,                   // static: the next press weighs an axle; dynamic: it starts the capture
    Capturing,              // a dynamic measurement started by the operator
    CapturingAutomatically, // a dynamic measurement started by the first reading above the threshold
    RetryPending,           // the measurement is kept until the missing event data are entered
};

// The one place that turns a state into the button's caption.
inline QString measurementCaption(MeasurementState state, bool staticMode)
{
    switch (state) {
    case MeasurementState::Idle:
        return staticMode ? CaptionRecordMeasurement : CaptionStartMeasurement;
    case MeasurementState::Capturing:
        return CaptionEndMeasurement;
    case MeasurementState::CapturingAutomatically:
        return CaptionEndAutomaticMeasurement;
    case MeasurementState::RetryPending:
        return CaptionRetryRecording;
    }
    return QString();
}

} // namespace zv::journal
