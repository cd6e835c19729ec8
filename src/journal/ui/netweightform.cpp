/*
 * Shows a vehicle's net weight and its cargo in a small tool-window dialog that the operator
 * closes with OK. showModal builds the form on the stack, fills it through showNetto and blocks in
 * exec until the dialog closes. When no vehicle was found showNetto leaves only the bare caption
 * and empty fields. The text getters read back what is shown.
 */
#include "journal/ui/netweightform.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv::journal {

namespace {
// Ends in two spaces: the state number follows them, and the accessible name uses the trimmed
// text.
const QString kLabelCaption = QStringLiteral("Вес груза  ");
} // namespace

void TBVWNettoForm::showModal(QWidget *parent, bool vehicleFound, const QString &stateNumb, const QString &netText,
                              const QString &cargoName)
{
    // A stack object: the dialog is destroyed as soon as exec returns.
    TBVWNettoForm form(parent);
    form.showNetto(vehicleFound, stateNumb, netText, cargoName);
    form.exec();
}

TBVWNettoForm::TBVWNettoForm(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("BVWNettoForm"));
    setWindowTitle(QStringLiteral("Информация"));
    setSizeGripEnabled(true);

    LbNetto = new QLabel(kLabelCaption, this);
    LbNetto->setObjectName(QStringLiteral("LbNetto"));
    QFont big = LbNetto->font();
    // The net weight and its caption are four points larger than the dialog's font and bold.
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    LbNetto->setFont(big);

    EditNetto = new QLineEdit(this);
    EditNetto->setObjectName(QStringLiteral("EditNetto"));
    EditNetto->setReadOnly(true);
    EditNetto->setFont(big);
    EditNetto->setAlignment(Qt::AlignRight);
    EditNetto->setAccessibleName(kLabelCaption.trimmed());
    LbNetto->setBuddy(EditNetto);

    EditCargo = new QLineEdit(this);
    EditCargo->setObjectName(QStringLiteral("EditCargo"));
    EditCargo->setReadOnly(true);
    EditCargo->setAccessibleName(QStringLiteral("Груз"));

    BtOk = new QPushButton(QStringLiteral("OK"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    // As the default button OK is pressed by Enter.
    BtOk->setDefault(true);
    connect(BtOk, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LbNetto);
    layout->addWidget(EditNetto);
    layout->addWidget(EditCargo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtOk);
    buttons->addStretch();
    layout->addLayout(buttons);
    resize(360, 170);
}

void TBVWNettoForm::showNetto(bool vehicleFound, const QString &stateNumb, const QString &netText,
                              const QString &cargoName)
{
    if (!vehicleFound) {
        // Every field is reset, so nothing from an earlier vehicle is shown.
        LbNetto->setText(kLabelCaption);
        EditNetto->clear();
        EditCargo->clear();
        return;
    }
    // With state number "X1" the caption reads "Вес груза  ТС № X1".
    LbNetto->setText(kLabelCaption + QStringLiteral("ТС № ") + stateNumb);
    EditNetto->setText(netText);
    // The cargo name is shown in parentheses, "()" when the name is empty.
    EditCargo->setText(QStringLiteral("(") + cargoName + QStringLiteral(")"));
}

QString TBVWNettoForm::labelText() const { return LbNetto->text(); }
QString TBVWNettoForm::nettoText() const { return EditNetto->text(); }
QString TBVWNettoForm::cargoText() const { return EditCargo->text(); }

} // namespace zv::journal
