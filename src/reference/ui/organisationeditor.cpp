/*
 * Dialog that adds or changes one organisation record. Name, address and comment are bound to the
 * definition's first three fields, and legal address, bank, account numbers, codes and INN use
 * fixed field names. The constructor builds the boxes, groups and tab order, then calls FormShow:
 * in add mode the boxes are cleared, in change mode the record is loaded through
 * ReferenceRepository. Saving collects each box's text under its field name, with the box's
 * accessible name as its label, and passes both to storeRecord with the mode and identifier given
 * at construction. The physical-person box only switches how many digits the INN box takes.
 */
#include "reference/ui/organisationeditor.h"
#include "reference/ui/storerecord.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "base/messages.h"
#include "store/core/dberrorbox.h"
#include "widgets/accessible.h"

namespace zv::reference {

using zv::store::DbError;

// Returns the fixed digit count of a coded field: 9 for BIK and KPP, 20 for the two accounts, 8
// for OKPO, 10 or 12 for INN; 0 for any other field.
int TBVRefBookChange1Form::digitsOf(const QString &field, bool physicalPerson)
{
    if (field == QLatin1String("BIK") || field == QLatin1String("KPP"))
        return 9;
    if (field == QLatin1String("K_S") || field == QLatin1String("R_S"))
        return 20;
    if (field == QLatin1String("OKPO"))
        return 8;
    if (field == QLatin1String("INN"))
        return physicalPerson ? 12 : 10;
    return 0;
}

// The "field" property keeps the stored field name on the box; INN starts at 10 digits because
// physicalPerson is passed as false.
QLineEdit *TBVRefBookChange1Form::digitsBox(const char *name, const QString &field)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setProperty("field", field);
    const int n = digitsOf(field, false);
    // Digits only, up to the count: an unfinished entry is kept as typed.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(n)), e));
    // The length limit equals the pattern's bound, so typing past the count is stopped in the box
    // itself.
    e->setMaxLength(n);
    return e;
}

TBVRefBookChange1Form::TBVRefBookChange1Form(const ReferenceDef &def, bool insertMode, int recordId, QWidget *parent)
    : QDialog(parent), m_def(def), m_repo(def), m_insert(insertMode), m_id(recordId)
{
    setObjectName(QStringLiteral("BVRefBookChange1Form"));
    // The base title gets the add suffix in SetFieldIns; change mode keeps it as is.
    setWindowTitle(QStringLiteral("Справочник - "));
    lb14 = new QLabel(this);
    lb14->setObjectName(QStringLiteral("lb14"));
    lb14->setStyleSheet(QStringLiteral("color: red"));

    // Puts each label in the row above its box, which is why the callers advance the row by two.
    auto labelled = [this](QGridLayout *grid, int row, int col, const char *labelName, const QString &text,
                           QWidget *box) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(labelName));
        grid->addWidget(l, row, col);
        grid->addWidget(box, row + 1, col);
        caption(l, box);
        return l;
    };
    GroupName = new QGroupBox(QStringLiteral("Наименование и адрес "), this);
    GroupName->setObjectName(QStringLiteral("GroupName"));
    auto *gn = new QGridLayout(GroupName);
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(420);
        return e;
    };
    Edit1 = edit("Edit1");
    Edit2 = edit("Edit2");
    Edit3 = edit("Edit3");
    Edit4 = edit("Edit4");
    // The yellow shading marks the only required box, the name, which BtSaveClick checks.
    Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: #ffffc0; }"));
    Edit1->setToolTip(QStringLiteral("Поле с желтым оттенком обязательно для заполнения"));
    labelled(gn, 0, 0, "lb1", QStringLiteral("Наименование"), Edit1);
    labelled(gn, 2, 0, "lb2", QStringLiteral("Адрес"), Edit2);
    labelled(gn, 4, 0, "lb3", QStringLiteral("Комментарий"), Edit3);
    labelled(gn, 6, 0, "lb4", QStringLiteral("Юрид. адрес"), Edit4);

    GroupBank = new QGroupBox(QStringLiteral("Банковские реквизиты"), this);
    GroupBank->setObjectName(QStringLiteral("GroupBank"));
    auto *gb = new QGridLayout(GroupBank);
    EditBank = edit("EditBank");
    MEditBIK = digitsBox("MEditBIK", QStringLiteral("BIK"));
    MEditKs = digitsBox("MEditKs", QStringLiteral("K_S"));
    MEditRs = digitsBox("MEditRs", QStringLiteral("R_S"));
    MEditOKPO = digitsBox("MEditOKPO", QStringLiteral("OKPO"));
    MEditKPP = digitsBox("MEditKPP", QStringLiteral("KPP"));
    labelled(gb, 0, 0, "lb5", QStringLiteral("Банк"), EditBank);
    labelled(gb, 2, 0, "lb8", QStringLiteral("БИК"), MEditBIK);
    labelled(gb, 4, 0, "lb6", QStringLiteral("Кор./счет"), MEditKs);
    labelled(gb, 6, 0, "lb7", QStringLiteral("Расч./счет"), MEditRs);
    labelled(gb, 8, 0, "lb9", QStringLiteral("ОКПО"), MEditOKPO);
    labelled(gb, 10, 0, "lb10", QStringLiteral("КПП"), MEditKPP);

    ChBFizL = new QCheckBox(QStringLiteral("ПБЮЛ, физическое лицо"), this);
    ChBFizL->setObjectName(QStringLiteral("ChBFizL"));
    MEditINN = digitsBox("MEditINN", QStringLiteral("INN"));
    auto *innRow = new QGridLayout;
    innRow->addWidget(ChBFizL, 1, 0);
    labelled(innRow, 0, 1, "lb11", QStringLiteral("ИНН"), MEditINN);

    BtSave = new QPushButton(QStringLiteral("Сохранить"), this);
    BtSave->setObjectName(QStringLiteral("BtSave"));
    BtSave->setDefault(true);
    BtCancel = new QPushButton(QStringLiteral("Отменить"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtSave);
    buttons->addWidget(BtCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lb14);
    layout->addWidget(GroupName);
    layout->addWidget(GroupBank);
    layout->addLayout(innRow);
    layout->addLayout(buttons);

    QWidget *order[] = {Edit1,   Edit2,     Edit3,    Edit4,   EditBank, MEditBIK, MEditKs,
                        MEditRs, MEditOKPO, MEditKPP, ChBFizL, MEditINN, BtSave,   BtCancel};
    // Each neighbouring pair of the array is chained, giving Tab the array's order.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(BtSave, &QPushButton::clicked, this, &TBVRefBookChange1Form::BtSaveClick);
    connect(BtCancel, &QPushButton::clicked, this, &TBVRefBookChange1Form::BtCancelClick);
    connect(ChBFizL, &QCheckBox::toggled, this, &TBVRefBookChange1Form::ChBFizLClick);
    // The boxes are filled here, once, from the mode and identifier fixed at construction.
    FormShow();
}

void TBVRefBookChange1Form::FormShow()
{
    lb14->setText(QStringLiteral("Режим - ")
                  + (m_insert ? QStringLiteral("ввод новой записи") : QStringLiteral("редактирование записи")));
    if (m_insert)
        SetFieldIns();
    else
        SetFieldUp();
    Edit1->setFocus();
}

void TBVRefBookChange1Form::SetFieldIns()
{
    // In add mode every text box is emptied; the physical-person box is left as it is.
    for (QLineEdit *e :
         {Edit1, Edit2, Edit3, Edit4, EditBank, MEditBIK, MEditKs, MEditRs, MEditOKPO, MEditKPP, MEditINN})
        e->clear();
    setWindowTitle(windowTitle() + m_def.addSuffix);
}

void TBVRefBookChange1Form::SetFieldUp()
{
    std::optional<RefValues> rec;
    try {
        rec = m_repo.record(m_id);
    } catch (const DbError &e) {
        // On an engine error the message is shown and rec stays empty, so the boxes stay empty but
        // the group titles still get their words.
        zv::store::showDbError(zv::store::DbErrorKind::Work, QString(), e);
    }
    if (rec) {
        auto text = [&rec](const QString &f) { return rec->value(f).toString(); };
        // Indexing fields[0..2] requires the definition to have at least three fields.
        Edit1->setText(text(m_def.fields[0].field));
        Edit2->setText(text(m_def.fields[1].field));
        Edit3->setText(text(m_def.fields[2].field));
        Edit4->setText(text(QStringLiteral("ADDRES_UR")));
        EditBank->setText(text(QStringLiteral("BANK")));
        MEditBIK->setText(text(QStringLiteral("BIK")));
        MEditKs->setText(text(QStringLiteral("K_S")));
        MEditRs->setText(text(QStringLiteral("R_S")));
        MEditOKPO->setText(text(QStringLiteral("OKPO")));
        MEditKPP->setText(text(QStringLiteral("KPP")));
        // A 12-digit number is a physical person's: the box takes it whole.
        const QString inn = text(QStringLiteral("INN"));
        if (inn.size() > 10)
            ChBFizL->setChecked(true);
        MEditINN->setText(inn);
    }
    // The name group's title already ends in a blank; the bank group's title gets one before its
    // word.
    GroupName->setTitle(GroupName->title() + m_def.groupWordName);
    GroupBank->setTitle(GroupBank->title() + QLatin1Char(' ') + m_def.groupWordBank);
}

void TBVRefBookChange1Form::ChBFizLClick(bool checked)
{
    const int n = digitsOf(QStringLiteral("INN"), checked);
    // A new validator for 10 or 12 digits replaces the old one; lowering the length to 10 cuts a
    // longer text already in the box.
    MEditINN->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(n)), MEditINN));
    MEditINN->setMaxLength(n);
}

void TBVRefBookChange1Form::BtSaveClick()
{
    // A name of blanks only is no name.
    if (Edit1->text().trimmed().isEmpty()) {
        // The function returns without storing, and the dialog stays open for a correction.
        Messages::information(m_def.emptyAdd);
        return;
    }
    RefValues values;
    QHash<QString, QString> labels;
    // Stores the box's text under the field name, and its accessible name under the same key, for
    // the too-long message.
    auto put = [&values, &labels](const QString &field, QLineEdit *box) {
        values.insert(field, box->text());
        labels.insert(field, box->accessibleName());
    };
    put(m_def.fields[0].field, Edit1);
    put(m_def.fields[1].field, Edit2);
    put(m_def.fields[2].field, Edit3);
    put(QStringLiteral("ADDRES_UR"), Edit4);
    put(QStringLiteral("BANK"), EditBank);
    put(QStringLiteral("K_S"), MEditKs);
    put(QStringLiteral("R_S"), MEditRs);
    put(QStringLiteral("BIK"), MEditBIK);
    put(QStringLiteral("OKPO"), MEditOKPO);
    put(QStringLiteral("KPP"), MEditKPP);
    put(QStringLiteral("INN"), MEditINN);
    // The mode and identifier passed are the ones fixed at construction.
    storeRecord(*this, m_repo, m_insert, m_id, values, labels);
}

// Cancel closes the dialog as rejected and stores nothing.
void TBVRefBookChange1Form::BtCancelClick() { reject(); }

} // namespace zv::reference
