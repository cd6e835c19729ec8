#pragma once
// The recording's interactive steps answered as an operator who agrees to
// every interval question and closes the window "Информация" at once.
#include "journal/core/eventrecorder.h"

namespace zvtest {

class AgreeingRecorderUi : public zv::journal::RecorderUi {
public:
    bool askIntervalExceeded(const QString &) override { return true; }
    void showNetWeight(const zv::journal::NetWeightInfo &) override {}
};

} // namespace zvtest
