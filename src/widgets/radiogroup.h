#pragma once
// A titled group of radio buttons with an item index, where "no item chosen"
// is a valid state (index -1), as the pages of the workstation need it.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QKeyEvent;
class QRadioButton;

namespace zv {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString &caption, const QStringList &items, int columns = 1, QWidget *parent = nullptr);

    int itemIndex() const;        // -1: nothing chosen
    void setItemIndex(int index); // -1 clears the choice; does not emit itemClicked
    int count() const;
    QRadioButton *item(int index) const;

signals:
    // The operator chose an item, by mouse, keyboard or an assistive
    // technology's action (not emitted for setItemIndex or for a choice made
    // inside a zv::ProgramChange).
    void itemClicked(int index);

protected:
    // The number an item begins with, typed while the group has the focus,
    // chooses that item as a click does ("3" for "3 (Три)").
    void keyPressEvent(QKeyEvent *event) override;

private:
    QButtonGroup *m_group;
    int m_toggledId = -1; // item whose change was just reported
};

} // namespace zv
