/*
 * Lays out radio buttons in one exclusive button group, each button's id being its item index, so
 * the checked id is the selected index and -1 when nothing is checked; clicks are passed on as the
 * clicked index.
 */
#include "app/widgets/radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace zv {

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this))
{
    auto *grid = new QGridLayout(this);
    if (columns < 1)
        columns = 1;
    // Ceiling division: 5 items in 2 columns give 3 rows, so items 0 to 2 fill column 0 and items
    // 3 and 4 fill column 1; with no items the loop never divides.
    const int rows = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], this);
        m_group->addButton(b, i);
        // Column-major like the classic radio group: items run down each column.
        grid->addWidget(b, i % rows, i / rows);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &RadioGroup::itemClicked);
}

int RadioGroup::itemIndex() const { return m_group->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    // Any index out of range, such as -1, clears the selection instead.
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

int RadioGroup::count() const { return int(m_group->buttons().size()); }

QRadioButton *RadioGroup::item(int index) const { return qobject_cast<QRadioButton *>(m_group->button(index)); }

} // namespace zv
