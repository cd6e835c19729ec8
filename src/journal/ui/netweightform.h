#pragma once
// The "Информация" window: the net weight of a completed pair, shown to the
// operator once the recording has stored it in the journal.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zv::journal {

class TBVWNettoForm : public QDialog {
    Q_OBJECT
public:
    explicit TBVWNettoForm(QWidget *parent = nullptr);

    // Fills the window: "ТС № " and the state number after the label's text,
    // the net weight, the cargo in brackets. When the vehicle was not found
    // the label keeps its own text and the boxes stay empty.
    void showNetto(bool vehicleFound, const QString &stateNumb, const QString &netText, const QString &cargoName);

    // Creates the window, shows it modally and destroys it.
    static void showModal(QWidget *parent, bool vehicleFound, const QString &stateNumb, const QString &netText,
                          const QString &cargoName);

    QString labelText() const;
    QString nettoText() const;
    QString cargoText() const;

private:
    QLabel *LbNetto;
    QLineEdit *EditNetto;
    QLineEdit *EditCargo;
    QPushButton *BtOk;
};

} // namespace zv::journal
