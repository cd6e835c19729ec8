#pragma once
// How the keyboard behaves in the grids and the lists of every window:
// Tab leaves a grid instead of walking its cells, and Enter in a list with
// its suggestions open takes the first of them.
class QAbstractItemView;
class QComboBox;
class QWidget;

namespace zv {

// Tab, Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab move the focus to the next or
// previous control of the window; the arrows still move within the grid.
void letTabLeave(QAbstractItemView *view);

// Enter in the suggestions of an editable list takes the one marked, else
// the first; without suggestions shown Enter goes on as before.
void enterTakesFirstSuggestion(QComboBox *box);

// Buttons that take no Enter of their own: Enter in a text box or an open
// list of the window is not turned into a press of one of them.
void noAutoDefault(QWidget *window);

} // namespace zv
