// The wiring of the shipped program between windows of different
// subsystems: the cargo document window's "..." search buttons open the
// search dialog of their list and take the choice back.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/wiring/workstation.h"
#include "documents/core/documentcore.h"
#include "documents/core/documentrepository.h"
#include "documents/ui/bveditdocform.h"
#include "support/gui.h"
#include "support/mainwindow.h"

using zv::app::TMainForm;
using zv::documents::TBVEditDocForm;
using zvtest::child;

TEST_F(MainFormTest, DocumentWindowsSearchButtonFillsThePartyFromItsSearchDialog)
{
    auto &dm = zv::store::TBVDMod1::instance();
    zvtest::TempDatabase::exec(QStringLiteral("INSERT INTO GR_OTPR (ID_GR_OTPR, NAME_GR_OT) VALUES (1, 'АО Карьер')"));
    zvtest::TempDatabase::exec(QStringLiteral("INSERT INTO GR_OTPR (ID_GR_OTPR, NAME_GR_OT) VALUES (2, 'СтройБетон')"));
    zv::documents::CreateDocument(dm, 1, QDate(2026, 3, 5), QStringLiteral("08:00:00"));
    window = std::make_unique<TMainForm>();
    zv::wireWorkstation(*window);

    zv::documents::DocumentOpening opening;
    opening.documentId = 1;
    opening.fill = true;
    opening.date = QDate(2026, 3, 5);
    TBVEditDocForm form(dm, opening);
    form.show();
    QString dialogName;
    zvtest::onNextModal([&](QWidget *dlg) {
        dialogName = dlg->objectName();
        zvtest::typeText(child<QLineEdit>(dlg, "EditFind"), QStringLiteral("стр"));
        child<QPushButton>(dlg, "BtSelect")->click();
    });
    child<QPushButton>(&form, "BtFindGrOtpr")->click();
    EXPECT_EQ(dialogName, QStringLiteral("BVFindGrOtprForm"));
    EXPECT_EQ(child<QComboBox>(&form, "CBGrOtpr")->currentText(), QStringLiteral("СтройБетон"));
}
