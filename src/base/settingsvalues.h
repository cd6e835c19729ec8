#pragma once
// The applied settings of the run: read from belvor.ini, changed by the
// "Применить" buttons of the settings page, written back when the main
// window closes.
#include <QString>

namespace zv {

// Applied indexes of one serial port (section "Set ComPort W" or "Set ComPort RFID").
struct PortValues {
    QString port; // port name, "COM1", "/dev/ttyUSB0" ...
    int comPortIndex = 0;
    int baudRateIndex = 8;      // 19200
    int dataBitIndex = 3;       // 8 bits
    int parityIndex = 0;        // none
    int stopBitIndex = 0;       // 1
    int controlStreamIndex = 2; // none; kept, never applied to the port
};

// The declared weighing instrument and how its readings are judged
// (section [Set Instrument]). Weights in kilograms whatever the journal's unit.
struct InstrumentValues {
    int maxKg = 30000;   // Max: the largest load of the platform
    int minKg = 200;     // Min: nothing lighter is recorded
    int intervalKg = 10; // e: every recorded weight is a multiple of it
    // Whose word on stability counts: 0 the indicator's status where its
    // telegrams carry one, else the workstation's; 1 the indicator's only;
    // 2 the workstation's only.
    int stableBy = 0;
    int stableMs = 1000;       // the workstation's judgement: within one interval for this long
    int stableWaitMs = 5000;   // a press waits this long for a moving weight to settle
    int autoEndEmptyMs = 3000; // an automatic measurement ends once the platform stood empty this long
};

struct SettingsValues {
    PortValues indicatorPort;
    PortValues rfidPort;
    int modeIndex = 0; // 0 static, 1 dynamic
    QString modeText = QStringLiteral("Статический режим");
    int LimitWeight = 100;
    int LimitLoad = 0;
    int DecimalPoint = 0; // digits after the point of the indicator's weights: 0 or 2
    QString Path1C;
    int IntervalActualTare = 60;
    int NumberDayView = 0;
    int PlatformScalesWidth = 600;
    int NumberPointIntegral = -1; // 5, 7, 9; -1 when integration is off
    int Coefficient = 5;          // trackbar position 0..10
    double KoffFactor = 1.0;      // 0.95 + 0.01 * Coefficient when used
    bool AutoMode = true;
    InstrumentValues instrument;
};

SettingsValues &settings();

} // namespace zv
