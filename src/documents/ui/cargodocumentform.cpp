/*
 * A modal dialog that fills in a new cargo document or corrects a stored one, and previews, prints
 * or saves its waybill as PDF. The constructor builds the widgets and then FormShow fills them,
 * loading the combo lists and, when correcting, the stored texts. Text changes in the party and
 * document-type boxes look up their identifiers through DocumentRepository; input() gathers the
 * texts and these identifiers for saving. m_quiet is a counter that is raised while the code
 * itself rewrites fields, so those writes trigger no lookups. The three output buttons draw what
 * the store holds, not what the form shows.
 */
#include "documents/ui/cargodocumentform.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/messages.h"
#include "documents/core/waybill.h"
#include "store/core/datamodule.h"
#include "store/core/dberrorbox.h"
#include "widgets/accessible.h"
#include "widgets/filedialogs.h"
#include "widgets/titlefitting.h"

namespace zv::documents {

using zv::store::DbError;
using zv::store::DbErrorKind;
namespace DisplayName = zv::store::DisplayName;

namespace {

// The tooltip for fields the waybill needs, kept as UTF-8 bytes and converted with
// QString::fromUtf8 wherever it is used.
const char *const RequiredHint = "Для печати товар.-трансп. наклодной  - поля с желтым оттенкос надо заполнить";

// Paints a field pale yellow to mark it as needed for printing. With hint false only the colour is
// set and the tooltip is left alone.
void markYellow(QWidget *w, bool hint = true)
{
    w->setStyleSheet(QStringLiteral("background-color: #ffffa0;"));
    if (hint)
        w->setToolTip(QString::fromUtf8(RequiredHint));
}

// Gives the list's name as shown in database error messages. Post falls through to the final
// return, so any value outside the listed cases also gets Post's name.
QString listDisplayName(DocumentList list)
{
    switch (list) {
    case DocumentList::DocTypes:
        return DisplayName::DocTypes;
    case DocumentList::Cargo:
        return DisplayName::CargoKinds;
    case DocumentList::EdIzm:
        return DisplayName::EdIzm;
    case DocumentList::Upakov:
        return DisplayName::Upakov;
    case DocumentList::GrOtpr:
        return DisplayName::GrOtpr;
    case DocumentList::GrPol:
        return DisplayName::GrPol;
    case DocumentList::Pokup:
        return DisplayName::Pokup;
    case DocumentList::Post:
        break;
    }
    return DisplayName::Post;
}

} // namespace

// m_cargoId starts from the opening and only setChosen replaces it. build() must run before
// FormShow(), which writes into the widgets build() creates. layout() is only valid after build()
// has set the top layout on the dialog.
TBVEditDocForm::TBVEditDocForm(zv::store::TBVDMod1 &dm, const DocumentOpening &opening, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_opening(opening), m_cargoId(opening.cargoId)
{
    setObjectName(QStringLiteral("BVEditDocForm"));
    setWindowTitle(QStringLiteral("Ввод данных в  документ  "));
    setModal(true);
    build();
    FormShow();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// exec() blocks until the dialog closes. The form lives on the stack, so nothing outlives the
// call.
void TBVEditDocForm::open(zv::store::TBVDMod1 &dm, const DocumentOpening &opening, QWidget *parent)
{
    TBVEditDocForm form(dm, opening, parent);
    form.exec();
}

void TBVEditDocForm::build()
{
    auto *top = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    DEditDoc = new QDateEdit(this);
    DEditDoc->setObjectName(QStringLiteral("DEditDoc"));
    // The date comes from the opening and cannot be edited here.
    DEditDoc->setReadOnly(true);
    DEditDoc->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    head->addWidget(caption(new QLabel(QStringLiteral("Дата документа "), this), DEditDoc));
    head->addWidget(DEditDoc);
    MEditTime = new QLineEdit(this);
    MEditTime->setObjectName(QStringLiteral("MEditTime"));
    // With this mask, an empty edit reads back as "::". input() turns that into an empty time.
    MEditTime->setInputMask(QStringLiteral("90:00:00;_"));
    // These two fields are hidden but still carry the time and the document number into input().
    MEditTime->setVisible(false);
    EditNumDoc = new QLineEdit(this);
    EditNumDoc->setObjectName(QStringLiteral("EditNumDoc"));
    EditNumDoc->setVisible(false);
    lbMode = new QLabel(this);
    lbMode->setObjectName(QStringLiteral("lbMode"));
    head->addWidget(lbMode, 1);
    top->addLayout(head);

    // A combo box with its label and "..." buttons in one row of a grid.
    auto comboRow = [this](QGridLayout *g, int row, const char *name, const char *label, QComboBox *&box,
                           DocumentList list, const char *findName, const char *findHint, const char *refName,
                           const char *refHint) {
        // Editable with NoInsert, so typed text is never added to the list. The text itself is
        // what the lookups match against.
        box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(320);
        g->addWidget(caption(new QLabel(QString::fromUtf8(label), this), box), row, 0);
        g->addWidget(box, row, 1);
        int col = 2;
        // Up to two buttons follow the box: search first, then the reference book. A null name
        // skips a button, and col only advances for buttons actually added.
        for (auto [bn, hint, search] : {std::tuple{findName, findHint, true}, std::tuple{refName, refHint, false}}) {
            if (!bn)
                continue;
            auto *b = new QPushButton(QStringLiteral("..."), this);
            b->setObjectName(QLatin1String(bn));
            b->setFixedWidth(30);
            if (hint) {
                b->setToolTip(QString::fromUtf8(hint));
                b->setAccessibleName(QString::fromUtf8(hint));
            }
            g->addWidget(b, row, col++);
            // The reference-book button refills its list right after the signal's directly
            // connected handlers return, so names they added appear. A search only emits, and the
            // chosen name comes back through setChosen.
            connect(b, &QPushButton::clicked, this, [this, list, search] {
                if (search) {
                    emit searchRequested(list);
                } else {
                    emit referenceBookRequested(list);
                    refillList(list);
                }
            });
        }
    };
    // Puts the label at column col and the edit at col + 1.
    auto editRow = [this](QGridLayout *g, int row, int col, const char *name, const char *label, QLineEdit *&edit) {
        edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        g->addWidget(caption(new QLabel(QString::fromUtf8(label), this), edit), row, col);
        g->addWidget(edit, row, col + 1);
    };

    auto *parties = new QGroupBox(QStringLiteral("Отправитель и получатель груза"), this);
    auto *pg = new QGridLayout(parties);
    comboRow(pg, 0, "CBGrOtpr", "Грузоотправитель", CBGrOtpr, DocumentList::GrOtpr, "BtFindGrOtpr",
             "Поиск грузоотправителя", "BtRefGrOtpr", "Справочник \"Грузоотправитель\"");
    comboRow(pg, 1, "CBGrPol", "Грузополучатель", CBGrPol, DocumentList::GrPol, "cxButton3", "Поиск грузополучателя",
             "BtRefGrPol", "Справочник \"Грузополучатели\"");
    top->addWidget(parties);
    auto *trade = new QGroupBox(QStringLiteral("Покупатель и поставщик груза"), this);
    auto *tg = new QGridLayout(trade);
    comboRow(tg, 0, "CBPokup", "Покупатель", CBPokup, DocumentList::Pokup, "BtFindPokup", "Поиск покупателя",
             "BtRefPokup", "Справочник \"Покупатели\"");
    comboRow(tg, 1, "CBPost", "Поставщик", CBPost, DocumentList::Post, "cxButton10", "Поиск поставщика", "cxButton4",
             "Справочник \"Поставщики\"");
    top->addWidget(trade);

    auto *g = new QGridLayout;
    comboRow(g, 0, "CBDocTypes", "Наименование документа", CBDocTypes, DocumentList::DocTypes, "BtDocTypes",
             "Справочник \"Типы документов\"", "BtRefDocTypes", "Справочник \"Типы документов\"");
    auto *numbers = new QGridLayout;
    editRow(numbers, 0, 0, "EditNumNakl", "№ накладной", EditNumNakl);
    editRow(numbers, 0, 2, "EditNumDover", "№ доверенности", EditNumDover);
    g->addLayout(numbers, 1, 0, 1, 4);
    comboRow(g, 2, "CBCargo", "Наименование товара (груза)", CBCargo, DocumentList::Cargo, "BtFindCargo",
             "Поиск продукции (груза)", "BtRefCargo", "Справочник \"Виды грузов\" ");
    auto *goods = new QGridLayout;
    editRow(goods, 0, 0, "EditCodCargo", "Код товара (груза)", EditCodCargo);
    g->addLayout(goods, 3, 0, 1, 4);
    comboRow(g, 4, "CBEdIzm", "Ед. измерния", CBEdIzm, DocumentList::EdIzm, nullptr, nullptr, "BtRefEdIzm", nullptr);
    comboRow(g, 5, "CBUpakov", "Вид упаковки", CBUpakov, DocumentList::Upakov, nullptr, nullptr, "BtUpakov", nullptr);
    auto *amounts = new QGridLayout;
    editRow(amounts, 0, 0, "EditKolvo", "Количество", EditKolvo);
    editRow(amounts, 0, 2, "EditKolMest", "Количество мест", EditKolMest);
    editRow(amounts, 1, 0, "EditWeight", "Вес груза (нетто)", EditWeight);
    editRow(amounts, 1, 2, "EditWeightBr", "Вес груза (брутто)", EditWeightBr);
    editRow(amounts, 2, 0, "EditPrice", "Цена", EditPrice);
    editRow(amounts, 2, 2, "EditSumma", "Сумма", EditSumma);
    editRow(amounts, 3, 0, "EditNumSklad", "Номер по складской карточке", EditNumSklad);
    editRow(amounts, 4, 0, "EditComm", "Комментарий", EditComm);
    // Adding EditComm again moves it from its single cell to span columns 1 to 3 of its row.
    amounts->addWidget(EditComm, 4, 1, 1, 3);
    g->addLayout(amounts, 6, 0, 1, 4);
    top->addLayout(g);

    // These fields are marked as needed for printing, with the hint.
    for (QWidget *w :
         std::initializer_list<QWidget *>{CBGrOtpr, CBGrPol, CBDocTypes, EditNumNakl, CBCargo, CBEdIzm, EditWeight})
        markYellow(w);
    // Gross weight gets the colour only, without the hint tooltip.
    markYellow(EditWeightBr, false);

    auto *buttons = new QHBoxLayout;
    // autoDefault is off, so Enter in a field does not press the first button of the dialog.
    auto button = [this, buttons](const char *name, const char *text, void (TBVEditDocForm::*handler)()) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    BtSave = button("BtSave", "Сохранить", &TBVEditDocForm::BtSaveClick);
    BtReport = button("BtReport", "Просмотр", &TBVEditDocForm::BtReportClick);
    cxButton1 = button("cxButton1", "Печать", &TBVEditDocForm::cxButton1Click);
    BtPdf = button("BtPdf", "Сохранить в PDF", &TBVEditDocForm::BtPdfClick);
    buttons->addStretch(1);
    BtCancel = button("BtCancel", "Выход", &TBVEditDocForm::BtCancelClick);
    top->addLayout(buttons);

    // Every change of a party's or the document type's text looks its
    // identifier up, whoever made it.
    connect(CBGrOtpr, &QComboBox::editTextChanged, this, [this] { lookUpParty(Party::GrOtpr, CBGrOtpr, m_grOtprId); });
    connect(CBGrPol, &QComboBox::editTextChanged, this, [this] { lookUpParty(Party::GrPol, CBGrPol, m_grPolId); });
    connect(CBPokup, &QComboBox::editTextChanged, this, [this] { lookUpParty(Party::Pokup, CBPokup, m_pokupId); });
    connect(CBPost, &QComboBox::editTextChanged, this, [this] { lookUpParty(Party::Post, CBPost, m_postId); });
    // When the text matches no document type, or the read fails, m_docTypeId keeps its earlier
    // value.
    connect(CBDocTypes, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (m_quiet)
            return;
        zv::store::guardDb(DbErrorKind::Open, DisplayName::DocTypes, [&] {
            if (auto id = DocumentRepository(m_dm).docTypeId(text))
                m_docTypeId = *id;
        });
    });
}

// Post falls through to the final return, as in listDisplayName.
QComboBox *TBVEditDocForm::box(DocumentList list) const
{
    switch (list) {
    case DocumentList::DocTypes:
        return CBDocTypes;
    case DocumentList::Cargo:
        return CBCargo;
    case DocumentList::EdIzm:
        return CBEdIzm;
    case DocumentList::Upakov:
        return CBUpakov;
    case DocumentList::GrOtpr:
        return CBGrOtpr;
    case DocumentList::GrPol:
        return CBGrPol;
    case DocumentList::Pokup:
        return CBPokup;
    case DocumentList::Post:
        break;
    }
    return CBPost;
}

// Skipped while m_quiet is raised. When no party has this text, or the read fails, id is left
// unchanged. A cleared or mistyped name therefore keeps the previous match.
void TBVEditDocForm::lookUpParty(Party party, QComboBox *field, int &id)
{
    if (m_quiet)
        return;
    const QString text = field->currentText();
    // Party::Post, and any party not named here, maps to the Post list.
    const DocumentList list = party == Party::GrOtpr  ? DocumentList::GrOtpr
                              : party == Party::GrPol ? DocumentList::GrPol
                              : party == Party::Pokup ? DocumentList::Pokup
                                                      : DocumentList::Post;
    zv::store::guardDb(DbErrorKind::Open, listDisplayName(list), [&] {
        if (auto found = DocumentRepository(m_dm).partyId(party, text))
            id = *found;
    });
}

void TBVEditDocForm::FormShow()
{
    // An invalid opening date shows as 1 Jan 2000.
    DEditDoc->setDate(m_opening.date.isValid() ? m_opening.date : QDate(2000, 1, 1));
    MEditTime->setText(m_opening.time);
    // m_quiet is a counter, so raises inside refillList nest with this one and pair up.
    ++m_quiet;
    CBCargo->setEditText(m_opening.cargo);
    EditCodCargo->setText(m_opening.cargoCode);
    EditWeight->setText(m_opening.net);
    EditWeightBr->setText(m_opening.gross);
    --m_quiet;
    // The ids are reset before the stored texts are written. Those writes happen with m_quiet at
    // zero, so each party and document-type text looks its id up again.
    m_grOtprId = m_grPolId = m_pokupId = m_postId = m_docTypeId = 0;
    lbMode->setText((m_opening.fill ? QStringLiteral("Заполнение документа для груза: ")
                                    : QStringLiteral("Исправление документа для груза: "))
                    + m_opening.cargo);
    // The lists are filled before the stored texts are written. refillList keeps whatever text a
    // box already holds.
    SetComBox();
    if (!m_opening.fill) {
        std::optional<StoredDocument> d;
        // A failed read or a missing document returns with only the opening's fields filled.
        if (!zv::store::guardDb(DbErrorKind::Open, DisplayName::Document,
                                [&] { d = DocumentRepository(m_dm).load(m_opening.documentId); }))
            return;
        if (!d)
            return;
        // Each text change of a party looks its identifier up.
        CBDocTypes->setEditText(d->docType);
        EditNumDoc->setText(d->numberDoc);
        EditNumNakl->setText(d->numberNak);
        EditNumDover->setText(d->numberDov);
        EditCodCargo->setText(d->cargoCode);
        CBEdIzm->setEditText(d->edIzm);
        CBUpakov->setEditText(d->upakov);
        EditKolvo->setText(d->kolvo);
        EditPrice->setText(d->price);
        EditSumma->setText(d->summa);
        EditKolMest->setText(d->kolvoMest);
        EditNumSklad->setText(d->numSklad);
        EditComm->setText(d->comment);
        CBGrOtpr->setEditText(d->grOtpr);
        CBGrPol->setEditText(d->grPol);
        CBPokup->setEditText(d->pokup);
        CBPost->setEditText(d->post);
    }
}

void TBVEditDocForm::SetComBox()
{
    // The lists after a failing one stay empty.
    for (DocumentList l : {DocumentList::DocTypes, DocumentList::Cargo, DocumentList::EdIzm, DocumentList::Upakov,
                           DocumentList::GrOtpr, DocumentList::GrPol, DocumentList::Pokup, DocumentList::Post})
        if (!refillList(l))
            return;
}

// The names are read before the box is touched, so a database error leaves the box as it was and
// returns false after the message. A successful refill keeps the typed text. setCurrentIndex(-1)
// stops the first name replacing it, and m_quiet stops clear() and setEditText from starting
// lookups.
bool TBVEditDocForm::refillList(DocumentList list)
{
    QStringList items;
    try {
        items = DocumentRepository(m_dm).names(list);
    } catch (const DbError &e) {
        zv::Messages::error(QStringLiteral("Ошибка: ") + e.message());
        return false;
    }
    QComboBox *b = box(list);
    ++m_quiet;
    const QString text = b->currentText();
    b->clear();
    b->addItems(items);
    b->setCurrentIndex(-1);
    b->setEditText(text);
    --m_quiet;
    return true;
}

// Writing the name starts the lookup of a party's or document type's id, as any text change does.
// The cargo id changes only for a positive id, so 0 keeps the current one.
void TBVEditDocForm::setChosen(DocumentList list, const QString &name, int id)
{
    box(list)->setEditText(name);
    if (list == DocumentList::Cargo && id > 0)
        m_cargoId = id;
}

// The ids are those the last successful lookups found, or 0 after FormShow reset them.
DocumentInput TBVEditDocForm::input() const
{
    DocumentInput in;
    in.date = DEditDoc->date();
    in.time = MEditTime->text() == QStringLiteral("::") ? QString() : MEditTime->text();
    in.cargo = CBCargo->currentText();
    in.cargoCode = EditCodCargo->text();
    in.net = EditWeight->text();
    in.gross = EditWeightBr->text();
    in.numberDoc = EditNumDoc->text();
    in.numberNak = EditNumNakl->text();
    in.numberDov = EditNumDover->text();
    in.comment = EditComm->text();
    in.edIzm = CBEdIzm->currentText();
    in.upakov = CBUpakov->currentText();
    in.kolvo = EditKolvo->text();
    in.kolvoMest = EditKolMest->text();
    in.price = EditPrice->text();
    in.summa = EditSumma->text();
    in.numSklad = EditNumSklad->text();
    in.grOtprId = m_grOtprId;
    in.grPolId = m_grPolId;
    in.pokupId = m_pokupId;
    in.postId = m_postId;
    in.docTypeId = m_docTypeId;
    return in;
}

void TBVEditDocForm::BtSaveClick()
{
    std::optional<SaveProblem> problem;
    // guardDb returning false ends the handler. The repository's answer is a problem to report, or
    // none when the save went through.
    if (!zv::store::guardDb(DbErrorKind::Work, QString(),
                            [&] { problem = DocumentRepository(m_dm).save(m_opening.documentId, input()); }))
        return;
    if (problem) {
        zv::Messages::warning(problem->message);
        // findChild with an empty name matches a child of any name. The isEmpty check keeps focus
        // from moving to such a child.
        if (QWidget *w = findChild<QWidget *>(problem->field); w && !problem->field.isEmpty())
            w->setFocus();
    }
}

void TBVEditDocForm::BtCancelClick()
{
    // The document table is closed only when it is open.
    if (m_dm.BVTDocument.active())
        m_dm.BVTDocument.close();
    reject();
}

// The waybill is read from the store by document id, so unsaved edits in the form are not printed.
// Returns false, after a warning, when no document has that id.
bool TBVEditDocForm::readStored(WaybillData &data)
{
    bool found = false;
    if (!zv::store::guardDb(DbErrorKind::Open, DisplayName::Document,
                            [&] { found = readWaybill(m_dm, m_opening.documentId, data); }))
        return false;
    if (!found) {
        zv::Messages::warning(QStringLiteral("Документ не найден в базе данных (возможно, он удален)"));
        return false;
    }
    return true;
}

void TBVEditDocForm::BtReportClick()
{
    WaybillData data;
    if (!readStored(data))
        return;
    // The page layout set here matches the one drawWaybill sets, so the preview opens on the right
    // page size.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Товарно-транспортная накладная"));
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(PageMargin, PageMargin, PageMargin, PageMargin),
                                      QPageLayout::Millimeter));
    QPrintPreviewDialog dlg(&printer, this);
    dlg.setObjectName(QStringLiteral("BVTvTrNaklPreview"));
    dlg.setWindowTitle(QStringLiteral("Товарно-транспортная накладная"));
    // The data is captured by copy. The preview can ask for a repaint several times, for example
    // on zoom or page setup, and each repaint draws the same values even after the handler
    // returns.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [data](QPrinter *p) { drawWaybill(*p, data); });
    dlg.resize(1100, 780);
    // Shrinks the dialog to fit the screen when 1100 by 780 pixels is larger than the screen.
    zv::fitToScreen(&dlg); // on a screen of 768 pixels too
    dlg.exec();
}

void TBVEditDocForm::cxButton1Click()
{
    WaybillData data;
    if (!readStored(data))
        return;
    // Without a default printer, the waybill is not printed and the user is pointed to the PDF
    // button.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        zv::Messages::warning(QStringLiteral("Принтер по умолчанию не установлен. Накладная не напечатана: "
                                             "воспользуйтесь кнопкой \"Сохранить в PDF\""));
        return;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Товарно-транспортная накладная"));
    // Printing goes straight to the default printer, with no print dialog.
    drawWaybill(printer, data);
}

void TBVEditDocForm::BtPdfClick()
{
    WaybillData data;
    if (!readStored(data))
        return;
    // The proposed path uses waybillFileName, for example "ТТН_12_01.02.2024.pdf" for number 12.
    // An empty result means the user cancelled.
    QString file =
        FileDialogs::saveFile(this, QStringLiteral("Сохранить в PDF"), FileDialogs::proposedPath(waybillFileName(data)),
                              QStringLiteral("Документ PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    // ".pdf" is appended only when the name has no suffix at all. A name such as "a.txt" is kept
    // as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    QString error;
    if (!writeWaybillPdf(file, data, &error))
        zv::Messages::error(error);
}

} // namespace zv::documents
