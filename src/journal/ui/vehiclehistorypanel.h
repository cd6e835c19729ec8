#pragma once
// The chosen vehicle's history beside the identification fields: its last
// weighings (date, weight, cargo; newest first) and its stored tare with the
// date of the empty weighing that set it. Read-only; it asks the vehicles
// repository and shows nothing while no vehicle is chosen.
#include <QGroupBox>

class QLabel;

namespace zv::journal {

class VehicleHistoryPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit VehicleHistoryPanel(QWidget *parent = nullptr);

    // Shows the history of this vehicle (0: none, the panel is emptied).
    void showVehicle(int transpId);
    // Reads the shown vehicle's history again (after a recording, a deletion
    // or a change made by another program).
    void refresh();
    int vehicle() const { return m_transpId; }

private:
    void clear();

    int m_transpId = 0;
    QLabel *LbTare = nullptr;
    QLabel *LbWeighings = nullptr;
};

} // namespace zv::journal
