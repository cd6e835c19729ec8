/*
 * Edits one record of a plain reference book in a modal dialog of up to three labelled boxes. The
 * constructor builds four label and box pairs, then FormShow shows as many as the book's kind and
 * fields allow, sets their captions and, when a record is being changed, fills them from the
 * repository. BtSaveClick checks the first box and reads the weight boxes through weightValue,
 * then hands the values and their labels to storeRecord; Cancel rejects the dialog.
 */
#include "reference/ui/plainbookeditor.h"
#include "reference/ui/storerecord.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "base/messages.h"
#include "store/core/dberrorbox.h"
#include "widgets/accessible.h"

namespace zv::reference {

using zv::store::DbError;

namespace {
const QString RequiredHint = QStringLiteral("Поле с желтым оттенком обязательно для заполнения");
} // namespace

// Sets *ok true first, so callers can test it whatever path returns; *message is written only on
// failure. Example: "10300.5" gives 10300.5, and an empty text gives a null QVariant with *ok
// still true.
QVariant weightValue(const RefEditField &field, const QString &text, bool *ok, QString *message)
{
    *ok = true;
    if (text.isEmpty())
        return QVariant();
    if (!CheckString(text)) {
        *ok = false;
        *message = field.weightMessage;
        return QVariant();
    }
    bool number = false;
    const double v = text.toDouble(&number);
    // "1.2.3" and "." pass the character check but are no number; a weight
    // beyond the column's nine whole digits would not be kept as typed.
    if (!number || v >= 1e9) {
        *ok = false;
        *message = QStringLiteral("Поле \"%1\" должно содержать число, например 10300 или 10300.5")
                       .arg(field.labelAdd.trimmed());
        return QVariant();
    }
    return v;
}

TBVRefBookChangeForm::TBVRefBookChangeForm(const ReferenceDef &def, bool insertMode, int recordId, QWidget *parent)
    : QDialog(parent), m_def(def), m_repo(def), m_insert(insertMode), m_id(recordId)
{
    setObjectName(QStringLiteral("BVRefBookChangeForm"));
    setWindowTitle(QStringLiteral("Справочник - "));
    lb5 = new QLabel(this);
    lb5->setObjectName(QStringLiteral("lb5"));
    lb5->setStyleSheet(QStringLiteral("color: red"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lb5);
    for (int i = 0; i < 4; ++i) {
        lb[i] = new QLabel(this);
        lb[i]->setObjectName(QStringLiteral("lb%1").arg(i + 1));
        Edit[i] = new QLineEdit(this);
        Edit[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        Edit[i]->setMinimumWidth(360);
        layout->addWidget(lb[i]);
        layout->addWidget(Edit[i]);
    }
    // Only the first box is marked as required, and BtSaveClick refuses a blank one.
    Edit[0]->setStyleSheet(QStringLiteral("QLineEdit { background: #ffffc0; }"));
    Edit[0]->setToolTip(RequiredHint);
    auto *buttons = new QHBoxLayout;
    BtSave = new QPushButton(QStringLiteral("Сохранить"), this);
    BtSave->setObjectName(QStringLiteral("BtSave"));
    BtSave->setDefault(true);
    BtCancel = new QPushButton(QStringLiteral("Отменить"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    buttons->addStretch(1);
    buttons->addWidget(BtSave);
    buttons->addWidget(BtCancel);
    layout->addLayout(buttons);
    connect(BtSave, &QPushButton::clicked, this, &TBVRefBookChangeForm::BtSaveClick);
    connect(BtCancel, &QPushButton::clicked, this, &TBVRefBookChangeForm::BtCancelClick);
    FormShow();
}

// A pair is visible when its index is below kind, and the fourth pair never is: kind 2 shows boxes
// 0 and 1, and kind 5 shows 0 to 2. Every box is cleared, whether it is visible or not.
void TBVRefBookChangeForm::SetFieldIns14(int kind)
{
    lb5->setText(QStringLiteral("Режим - ")
                 + (m_insert ? QStringLiteral("ввод новой записи") : QStringLiteral("редактирование записи")));
    for (int i = 0; i < 4; ++i) {
        const bool shown = i < kind && i < 3;
        lb[i]->setVisible(shown);
        Edit[i]->setVisible(shown);
        Edit[i]->clear();
    }
}

void TBVRefBookChangeForm::FormShow()
{
    SetFieldIns14(m_def.kind);
    for (int i = 0; i < m_def.fields.size() && i < 3; ++i) {
        const RefEditField &f = m_def.fields[i];
        // When a record is being changed, labelChange replaces labelAdd unless it is empty.
        lb[i]->setText(m_insert || f.labelChange.isEmpty() ? f.labelAdd : f.labelChange);
        caption(lb[i], Edit[i]);
    }
    if (m_insert) {
        setWindowTitle(windowTitle() + m_def.addSuffix);
    } else {
        std::optional<RefValues> rec;
        try {
            rec = m_repo.record(m_id);
        } catch (const DbError &e) {
            // On a read failure the error is shown and the dialog still opens, with empty boxes.
            zv::store::showDbError(zv::store::DbErrorKind::Work, QString(), e);
        }
        if (rec) {
            for (int i = 0; i < m_def.fields.size() && i < 3; ++i) {
                const QVariant v = rec->value(m_def.fields[i].field);
                // Weights are written with three decimals, then trailing zeros are cut, along with
                // the point if nothing is left after it. 10300.5 becomes "10300.500" and then
                // "10300.5"; 10300 becomes "10300.000" and then "10300".
                Edit[i]->setText(
                    v.isNull() ? QString()
                    : m_def.fields[i].weight
                        ? QString::number(v.toDouble(), 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")))
                        : v.toString());
            }
        }
        // For the event types that isBuiltInEventType reports, the name box is read-only, so only
        // the other boxes can be changed.
        if (m_def.table == QLatin1String("EVENTYPES") && isBuiltInEventType(m_id))
            Edit[0]->setReadOnly(true);
    }
    // Reading order for the keyboard: the boxes, then the buttons.
    setTabOrder(Edit[0], Edit[1]);
    setTabOrder(Edit[1], Edit[2]);
    setTabOrder(Edit[2], BtSave);
    setTabOrder(BtSave, BtCancel);
    Edit[0]->setFocus();
    adjustSize();
}

void TBVRefBookChangeForm::BtSaveClick()
{
    // A name of blanks only is no name.
    if (Edit[0]->text().trimmed().isEmpty()) {
        // In change mode the empty-name message falls back to the add message when the book
        // defines none.
        Messages::information(m_insert || m_def.emptyChange.isEmpty() ? m_def.emptyAdd : m_def.emptyChange);
        return;
    }
    RefValues values;
    QHash<QString, QString> labels;
    // Fields past the third are skipped, in step with the three boxes FormShow can show. Each
    // label is kept trimmed under its field name for storeRecord.
    for (int i = 0; i < m_def.fields.size() && i < 3; ++i) {
        const RefEditField &f = m_def.fields[i];
        labels.insert(f.field, lb[i]->text().trimmed());
        if (f.weight) {
            bool ok = true;
            QString message;
            const QVariant v = weightValue(f, Edit[i]->text(), &ok, &message);
            // The first weight box that fails stops the save with its message and takes the focus,
            // so nothing is handed to storeRecord.
            if (!ok) {
                Messages::information(message);
                Edit[i]->setFocus();
                return;
            }
            values.insert(f.field, v);
        } else {
            // Other boxes go in as typed, without trimming.
            values.insert(f.field, Edit[i]->text());
        }
    }
    storeRecord(*this, m_repo, m_insert, m_id, values, labels);
}

void TBVRefBookChangeForm::BtCancelClick() { reject(); }

} // namespace zv::reference
