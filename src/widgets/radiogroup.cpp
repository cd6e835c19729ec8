#include "widgets/radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>

#include "widgets/operatortoggle.h"

namespace zv {

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this))
{
    auto *grid = new QGridLayout(this);
    if (columns < 1)
        columns = 1;
    const int rows = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], this);
        m_group->addButton(b, i);
        // Column-major like the classic radio group: items run down each column.
        grid->addWidget(b, i % rows, i / rows);
    }
    // Reacting to the change itself, not to a click: an accessibility
    // "toggle" changes the state without clicking.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked || ProgramChange::active())
            return;
        // The click that caused this change follows at once; it is the same choice.
        m_toggledId = id;
        QMetaObject::invokeMethod(
            this, [this] { m_toggledId = -1; }, Qt::QueuedConnection);
        ProgramChange quiet;
        emit itemClicked(id);
    });
    // A click on the item already chosen changes nothing, yet it is the
    // operator's choice all the same (it starts the axles over).
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_toggledId == id) {
            m_toggledId = -1;
            return;
        }
        if (ProgramChange::active())
            return;
        ProgramChange quiet;
        emit itemClicked(id);
    });
}

int RadioGroup::itemIndex() const { return m_group->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    ProgramChange quiet;
    if (index >= 0 && index < count()) {
        m_group->button(index)->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its checked button directly.
    if (auto *b = m_group->checkedButton()) {
        m_group->setExclusive(false);
        b->setChecked(false);
        m_group->setExclusive(true);
    }
}

void RadioGroup::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && typed.size() == 1 && typed[0].isDigit()) {
        for (int i = 0; i < count(); ++i) {
            const QString text = item(i)->text();
            qsizetype digits = 0;
            while (digits < text.size() && text[digits].isDigit())
                ++digits;
            // "1" is not the beginning of "10": the whole number must match.
            if (text.left(digits) != typed || !item(i)->isEnabled())
                continue;
            item(i)->setFocus(Qt::OtherFocusReason);
            item(i)->click();
            event->accept();
            return;
        }
    }
    QGroupBox::keyPressEvent(event);
}

int RadioGroup::count() const { return int(m_group->buttons().size()); }

QRadioButton *RadioGroup::item(int index) const { return qobject_cast<QRadioButton *>(m_group->button(index)); }

} // namespace zv
