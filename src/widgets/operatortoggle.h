#pragma once
// Check boxes and radio buttons whose operation runs only when the operator
// changes them: by mouse, keyboard, or an assistive technology's "toggle" or
// "press" action. A state the program sets itself runs no operation.
#include <QAbstractButton>
#include <QObject>

#include <functional>

namespace zv {

// While one lives, state changes of buttons are the program's own: the
// handlers installed by onOperatorToggle do not run. The handlers themselves
// run inside one, so what they set on other boxes starts nothing either.
class ProgramChange {
public:
    ProgramChange() { ++s_depth; }
    ~ProgramChange() { --s_depth; }
    ProgramChange(const ProgramChange &) = delete;
    ProgramChange &operator=(const ProgramChange &) = delete;
    static bool active() { return s_depth > 0; }

private:
    static inline int s_depth = 0;
};

// Sets a box's state as the program: no operation runs.
inline void setCheckedByProgram(QAbstractButton *button, bool checked)
{
    ProgramChange quiet;
    button->setChecked(checked);
}

// Runs `handler` (in the context of `receiver`) on every change of the
// button's checked state that does not happen inside a ProgramChange.
inline QMetaObject::Connection onOperatorToggle(QAbstractButton *button, QObject *receiver,
                                                std::function<void()> handler)
{
    return QObject::connect(button, &QAbstractButton::toggled, receiver, [handler = std::move(handler)](bool) {
        if (ProgramChange::active())
            return;
        ProgramChange quiet;
        handler();
    });
}

} // namespace zv
