#include "widgets/keyboardmanners.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace zv {

namespace {

// Ctrl+Tab reaches the widget as a plain key press (the window keeps Tab
// without modifiers to itself): the grid passes it on as a move of the focus.
class CtrlTabLeaves : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & Qt::ControlModifier) || (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab))
            return false;
        auto *view = static_cast<QWidget *>(watched);
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        QWidget *next = view;
        // The next control that takes the focus by Tab, the way the window's
        // own Tab would go.
        do {
            next = back ? next->previousInFocusChain() : next->nextInFocusChain();
        } while (next && next != view
                 && !(next->isVisibleTo(view->window()) && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)
                      && next->window() == view->window() && !next->focusProxy()));
        if (next && next != view)
            next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
};

// Enter while the suggestions are shown: nothing marked means the first.
class EnterTakesFirst : public QObject {
public:
    EnterTakesFirst(QCompleter *completer) : QObject(completer), m_completer(completer) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        QAbstractItemView *popup = m_completer->popup();
        if (popup->isVisible() && !popup->currentIndex().isValid() && popup->model() && popup->model()->rowCount() > 0)
            popup->setCurrentIndex(popup->model()->index(0, m_completer->completionColumn()));
        return false; // the completer itself takes the marked suggestion
    }

private:
    QCompleter *m_completer;
};

} // namespace

void letTabLeave(QAbstractItemView *view)
{
    view->setTabKeyNavigation(false);
    view->installEventFilter(new CtrlTabLeaves(view));
}

void enterTakesFirstSuggestion(QComboBox *box)
{
    QCompleter *completer = box->completer();
    if (!completer)
        return;
    // The completer filters its popup's keys too; a filter installed later
    // runs first, so the first suggestion is marked before it looks.
    completer->popup()->installEventFilter(new EnterTakesFirst(completer));
}

void noAutoDefault(QWidget *window)
{
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (!b->isDefault())
            b->setAutoDefault(false);
}

} // namespace zv
