/*
 * Edits one vehicle record. The constructor builds labelled fields, plus four lookup combo boxes
 * with their "..." buttons and a Lookup entry for each box. FormShow then fills the boxes from
 * their references and, in edit mode, loads the record. Editing the model, owner or trailer box
 * runs select, which writes the matching identifier into the shared TsModelID, TsOwnerID or
 * TsTrailerID; the vehicle-type box keeps its text, which is stored as typed. BtSaveClick checks
 * the required fields, weights, lookup names and state-number uniqueness in turn, then hands the
 * values to storeRecord.
 */
#include "reference/ui/vehicleeditor.h"
#include "reference/core/vehiclesrepository.h"
#include "reference/ui/storerecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/messages.h"
#include "reference/ui/plainbookeditor.h"
#include "reference/ui/referencebrowser.h"
#include "store/core/dberrorbox.h"
#include "widgets/accessible.h"

namespace zv::reference {

using zv::store::DbError;
using zv::store::DbErrorKind;

namespace {
const QString RequiredHint = QStringLiteral("Поле с желтым оттенком обязательно для заполнения");

// Gives a lookup table's name for messages; any table other than MODEL, OWNER and TRAILER, TSTYPES
// included, gets the vehicle-types name.
QString displayNameOf(const char *table)
{
    const QString t = QString::fromLatin1(table);
    if (t == QLatin1String("MODEL"))
        return QStringLiteral("Марки ТС");
    if (t == QLatin1String("OWNER"))
        return QStringLiteral("Владельцы ТС");
    if (t == QLatin1String("TRAILER"))
        return QStringLiteral("Марки прицепов");
    return QStringLiteral("Типы ТС");
}
} // namespace

TBVRefEditTransportForm::TBVRefEditTransportForm(bool insertMode, int recordId, QWidget *parent)
    : QDialog(parent), m_insert(insertMode), m_id(recordId)
{
    setObjectName(QStringLiteral("BVRefEditTransportForm"));
    setWindowTitle(QStringLiteral("Справочник - Транспортные средства"));
    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setStyleSheet(QStringLiteral("color: red"));

    auto *grid = new QGridLayout;
    int row = 0;
    QList<QWidget *> order;
    // Lays out one label-and-field row, with an optional "..." button in column 2, and appends the
    // field and then the button to order, so tabbing follows the rows from top to bottom.
    auto add = [&](const char *labelName, const QString &text, QWidget *field, QToolButton *ref = nullptr) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(labelName));
        caption(l, field);
        grid->addWidget(l, row, 0);
        grid->addWidget(field, row, 1);
        order << field;
        if (ref) {
            grid->addWidget(ref, row, 2);
            order << ref;
        }
        ++row;
    };
    // Editable with NoInsert: a name can be typed, but Enter never adds it to the list, so the
    // items stay exactly those read from the reference.
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(320);
        return c;
    };
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto refButton = [this](const char *name, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QStringLiteral("..."));
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        return b;
    };
    CBTsTypes = combo("CBTsTypes");
    CBModel = combo("CBModel");
    CBOwner = combo("CBOwner");
    CBTrailer = combo("CBTrailer");
    EditStNum = edit("EditStNum");
    EditRFID = edit("EditRFID");
    EditCodRg = edit("EditCodRg");
    EditWeight = edit("EditWeight");
    EditStNumTr = edit("EditStNumTr");
    EditWeightTr = edit("EditWeightTr");
    // Only the vehicle type and state number are tinted as required, matching the two checks at
    // the start of BtSaveClick.
    for (QWidget *w : {static_cast<QWidget *>(CBTsTypes), static_cast<QWidget *>(EditStNum)}) {
        w->setStyleSheet(QStringLiteral("background: #ffffc0;"));
        w->setToolTip(RequiredHint);
    }
    QToolButton *BtRefTsTypes = refButton("BtRefTsTypes", QStringLiteral("Типы транспортных средств"));
    QToolButton *BtRefModel = refButton("BtRefModel", QStringLiteral("Марки транспортных средств"));
    QToolButton *BtRefOwner = refButton("BtRefOwner", QStringLiteral("Владельцы ТС"));
    QToolButton *BtRefTrailer = refButton("BtRefTrailer", QStringLiteral("Марки прицепов"));
    add("lbTsTypes", QStringLiteral("Наименование транспортного средства"), CBTsTypes, BtRefTsTypes);
    add("lbStNum", QStringLiteral("Гос. номер ТС"), EditStNum);
    add("lbModel", QStringLiteral("Марка ТС"), CBModel, BtRefModel);
    add("lbOwner", QStringLiteral("Владелец ТС"), CBOwner, BtRefOwner);
    add("lbTrailer", QStringLiteral("Марка прицепа"), CBTrailer, BtRefTrailer);
    add("lbRFID", QStringLiteral("Радиочастотный индификатор"), EditRFID);
    add("lbCodRg", QStringLiteral("Код региона"), EditCodRg);
    add("lbWeight", QStringLiteral("Вес ТС без груза"), EditWeight);
    add("lbStNumTr", QStringLiteral("Гос. номер прицепа"), EditStNumTr);
    add("lbWeightTr", QStringLiteral("Вес прицепа без груза"), EditWeightTr);
    ChBDriver = new QCheckBox(QStringLiteral("Водитель остался в кабине при взвешивании"), this);
    ChBDriver->setObjectName(QStringLiteral("ChBDriver"));
    // Hidden, yet FormShow still sets it from ATT_DRIVER and BtSaveClick writes it back, so the
    // stored flag survives an edit unchanged.
    ChBDriver->hide();

    BtSave = new QPushButton(QStringLiteral("Сохранить"), this);
    BtSave->setObjectName(QStringLiteral("BtSave"));
    // With autoDefault off and no default button, Return pressed in a field neither saves nor
    // closes the dialog.
    BtSave->setAutoDefault(false);
    cxBtExit = new QPushButton(QStringLiteral("Выход"), this);
    cxBtExit->setObjectName(QStringLiteral("cxBtExit"));
    cxBtExit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtSave);
    buttons->addWidget(cxBtExit);
    order << BtSave << cxBtExit;
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbMessage);
    layout->addLayout(grid);
    layout->addWidget(ChBDriver);
    layout->addLayout(buttons);

    // Order matters: FormShow and BtSaveClick treat entries 0 to 2 as model, owner and trailer,
    // paired with ID_MODEL, ID_OWNER and ID_TRAILER; entry 3 has no identifier.
    m_lookups[0] = {"MODEL", CBModel, &TsModelID, {}};
    m_lookups[1] = {"OWNER", CBOwner, &TsOwnerID, {}};
    m_lookups[2] = {"TRAILER", CBTrailer, &TsTrailerID, {}};
    m_lookups[3] = {"TSTYPES", CBTsTypes, nullptr, {}};
    // Only the three identifier lookups react to typing; each lambda holds a reference into
    // m_lookups, which lives as long as the dialog and its connections.
    for (Lookup &l : m_lookups)
        if (l.id)
            connect(l.box, &QComboBox::currentTextChanged, this, [this, &l] { select(l); });
    connect(BtRefModel, &QToolButton::clicked, this, [this] { openReference(m_lookups[0]); });
    connect(BtRefOwner, &QToolButton::clicked, this, [this] { openReference(m_lookups[1]); });
    connect(BtRefTrailer, &QToolButton::clicked, this, [this] { openReference(m_lookups[2]); });
    connect(BtRefTsTypes, &QToolButton::clicked, this, [this] { openReference(m_lookups[3]); });
    connect(BtSave, &QPushButton::clicked, this, &TBVRefEditTransportForm::BtSaveClick);
    connect(cxBtExit, &QPushButton::clicked, this, &TBVRefEditTransportForm::cxBtExitClick);
    // Runs last, after m_lookups is set, since it loads their rows and matches identifiers against
    // them.
    FormShow();
}

bool TBVRefEditTransportForm::fill(Lookup &l)
{
    // Reads the whole list again each time; a DbError from it leaves the box untouched and goes to
    // the caller, SetComboBox or openReference.
    l.rows = ReferenceRepository(*findReference(QString::fromLatin1(l.table))).list();
    const QString text = l.box->currentText();
    // Blocking signals keeps clear, addItems and setEditText from running select on the momentary
    // empty text, which would set the identifier to 0; the earlier text is put back afterwards.
    QSignalBlocker block(l.box);
    l.box->clear();
    QStringList names;
    names.reserve(l.rows.count());
    for (const auto &r : l.rows.rows)
        names << r.value(1).toString();
    l.box->addItems(names);
    // Index -1 keeps the first item from being picked automatically, so the edit text alone
    // decides.
    l.box->setCurrentIndex(-1);
    l.box->setEditText(text);
    return true;
}

bool TBVRefEditTransportForm::SetComboBox()
{
    // Stops at the first list that cannot be read, after one error box; the later boxes keep
    // whatever rows they had, none on the first show.
    for (Lookup &l : m_lookups) {
        try {
            fill(l);
        } catch (const DbError &e) {
            zv::store::showDbError(DbErrorKind::Open, displayNameOf(l.table), e);
            return false;
        }
    }
    return true;
}

// The identifier of the first row (in name order) whose name equals the text
// exactly; an emptied box chooses none.
void TBVRefEditTransportForm::select(Lookup &l)
{
    // Text that matches no name leaves the identifier as it was, so a partly typed name keeps the
    // previous identifier; BtSaveClick refuses a name still unknown.
    const QString text = l.box->currentText();
    if (text.isEmpty()) {
        *l.id = 0;
        return;
    }
    for (const auto &r : l.rows.rows)
        if (r.value(1).toString() == text) {
            *l.id = r.value(0).toInt();
            return;
        }
}

void TBVRefEditTransportForm::openReference(Lookup &l)
{
    // Refills the box after the reference window returns, so records added or renamed there can be
    // chosen; the current text is kept.
    TBVReferenceBookForm::RefExecute(QString::fromLatin1(l.table), this);
    try {
        fill(l);
    } catch (const DbError &e) {
        // A lookup with an identifier reports a lookup failure; the vehicle-type list is reported
        // as a failure to open its table.
        if (l.id)
            zv::store::showDbError(DbErrorKind::Lookup, QString(), e);
        else
            zv::store::showDbError(DbErrorKind::Open, QStringLiteral("Типы ТС"), e);
    }
}

void TBVRefEditTransportForm::FormShow()
{
    // The identifiers are shared globals, so each show resets them to 0; a new record without a
    // model, owner or trailer stores 0.
    TsModelID = TsOwnerID = TsTrailerID = 0;
    lbMessage->setText(
        QStringLiteral("Режим -")
        + (m_insert ? QStringLiteral(" добавление новой записи") : QStringLiteral(" редактирование записи")));
    // Runs before the record is read, since the names for its identifiers are looked up in the
    // loaded rows.
    SetComboBox();
    if (!m_insert) {
        std::optional<RefValues> rec;
        try {
            // A read failure is shown and leaves rec empty, as does an empty answer, so edit mode
            // then opens with empty fields.
            rec = ReferenceRepository(transportBook()).record(m_id);
        } catch (const DbError &e) {
            zv::store::showDbError(DbErrorKind::Work, QString(), e);
        }
        if (rec) {
            auto text = [&rec](const char *f) { return rec->value(QLatin1String(f)).toString(); };
            CBTsTypes->setEditText(text("NAMETRANSP"));
            EditStNum->setText(text("STATENUMB"));
            EditRFID->setText(text("IDRF"));
            EditCodRg->setText(text("COD_REGION"));
            EditWeight->setText(text("W_EMPTYCAR"));
            EditStNumTr->setText(text("STATENUM_T"));
            EditWeightTr->setText(text("W_EMPTY_TR"));
            // Only "ДА", surrounding blanks ignored, checks the box; any other value, empty
            // included, leaves it clear.
            ChBDriver->setChecked(text("ATT_DRIVER").trimmed() == QStringLiteral("ДА"));
            // The vehicle keeps its own model, owner and trailer: the boxes
            // show their names, the identifiers are the vehicle's.
            const char *idFields[] = {"ID_MODEL", "ID_OWNER", "ID_TRAILER"};
            for (int i = 0; i < 3; ++i) {
                Lookup &l = m_lookups[i];
                *l.id = rec->value(QLatin1String(idFields[i])).toInt();
                QString name;
                for (const auto &r : l.rows.rows)
                    if (r.value(0).toInt() == *l.id) {
                        name = r.value(1).toString();
                        break;
                    }
                // Without the blocker, setting an empty name would run select and reset the
                // identifier just read to 0.
                QSignalBlocker block(l.box);
                l.box->setEditText(name);
            }
        }
    }
    EditStNum->setFocus();
}

void TBVRefEditTransportForm::BtSaveClick()
{
    // A name or a number of blanks only is none.
    if (CBTsTypes->currentText().trimmed().isEmpty()) {
        Messages::information(QStringLiteral("Поле \"Наименование ТС\" не заполнено\""));
        return;
    }
    // The state number is checked in the form ConvStateNum gives, the same form that is stored and
    // compared for duplicates.
    if (ConvStateNum(EditStNum->text()).isEmpty()) {
        Messages::information(QStringLiteral("Поле \"Гос. номер ТС не заполнено\""));
        return;
    }
    const RefEditField weights[] = {{QStringLiteral("W_EMPTYCAR"), QStringLiteral("Вес ТС без груза"), QString(), true,
                                     QStringLiteral("Поле \"Вес ТС без груза\" должно содержать только цифры")},
                                    {QStringLiteral("W_EMPTY_TR"), QStringLiteral("Вес прицепа без груза"), QString(),
                                     true,
                                     QStringLiteral("Поле \"Вес прицепа без груза\" должно содержать только цифры")}};
    QLineEdit *weightBoxes[] = {EditWeight, EditWeightTr};
    // Weights are checked in box order; the first bad one shows weightValue's message and gets the
    // focus, and the later checks do not run.
    for (int i = 0; i < 2; ++i) {
        bool ok = true;
        QString message;
        weightValue(weights[i], weightBoxes[i]->text(), &ok, &message);
        if (!ok) {
            Messages::information(message);
            weightBoxes[i]->setFocus();
            return;
        }
    }
    // A name typed that is in no list would be stored as another record's
    // identifier (or none) while the box shows it: refused.
    for (int i = 0; i < 3; ++i) {
        const Lookup &l = m_lookups[i];
        const QString text = l.box->currentText();
        // An empty box is accepted, with identifier 0; otherwise the text must equal a loaded name
        // exactly, letter case included.
        bool known = text.isEmpty();
        for (const auto &r : l.rows.rows)
            known = known || r.value(1).toString() == text;
        if (!known) {
            Messages::information(QStringLiteral("\"%1\" нет в справочнике \"%2\": выберите значение из списка или "
                                                 "добавьте его кнопкой \"...\"")
                                      .arg(text, displayNameOf(l.table)));
            l.box->setFocus();
            return;
        }
    }
    // The weighing page finds a vehicle by its number: two vehicles with one
    // number would make it pick one of them unasked.
    try {
        if (const auto other =
                VehiclesRepository::otherWithStateNumber(ConvStateNum(EditStNum->text()), m_insert ? 0 : m_id)) {
            Messages::information(QStringLiteral("Гос. номер ТС \"%1\" уже есть в справочнике: \"%2\" (код %3). "
                                                 "Номер не сохранён: у каждого ТС свой номер")
                                      .arg(other->stateNumber, other->name)
                                      .arg(other->id));
            EditStNum->setFocus();
            return;
        }
    } catch (const DbError &e) {
        zv::store::showDbError(DbErrorKind::Work, QString(), e);
        return;
    }
    RefValues values;
    // The vehicle type is stored as text, untrimmed; both state numbers go in their ConvStateNum
    // form.
    values.insert(QStringLiteral("NAMETRANSP"), CBTsTypes->currentText());
    values.insert(QStringLiteral("STATENUMB"), ConvStateNum(EditStNum->text()));
    values.insert(QStringLiteral("IDRF"), EditRFID->text());
    values.insert(QStringLiteral("COD_REGION"), EditCodRg->text());
    values.insert(QStringLiteral("STATENUM_T"), ConvStateNum(EditStNumTr->text()));
    values.insert(QStringLiteral("W_EMPTYCAR"), EditWeight->text());
    values.insert(QStringLiteral("W_EMPTY_TR"), EditWeightTr->text());
    // Identifiers come from the globals written by select or FormShow, not from the boxes' texts;
    // the name check above only ensures each text is a listed name or empty.
    values.insert(QStringLiteral("ID_MODEL"), TsModelID);
    values.insert(QStringLiteral("ID_OWNER"), TsOwnerID);
    values.insert(QStringLiteral("ID_TRAILER"), TsTrailerID);
    values.insert(QStringLiteral("ATT_DRIVER"), ChBDriver->isChecked() ? QStringLiteral("ДА") : QStringLiteral("НЕТ"));
    // Labels for the text fields that tooLong may report; weights and identifiers are not listed.
    const QHash<QString, QString> labels{{QStringLiteral("NAMETRANSP"), CBTsTypes->accessibleName()},
                                         {QStringLiteral("STATENUMB"), EditStNum->accessibleName()},
                                         {QStringLiteral("IDRF"), EditRFID->accessibleName()},
                                         {QStringLiteral("COD_REGION"), EditCodRg->accessibleName()},
                                         {QStringLiteral("STATENUM_T"), EditStNumTr->accessibleName()}};
    const ReferenceRepository repo(transportBook());
    storeRecord(*this, repo, m_insert, m_id, values, labels);
}

void TBVRefEditTransportForm::cxBtExitClick() { reject(); }

} // namespace zv::reference
