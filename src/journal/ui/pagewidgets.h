#pragma once
// The widgets the panels of the weighing page are built of: grids of the
// day's queries, editable lists, the "..." buttons, and the column widths
// that keep titles, dates and values whole.
#include <QComboBox>
#include <QStringList>

class QAbstractItemModel;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class QWidget;

namespace zv::journal::pagewidgets {

inline constexpr Qt::Alignment Centre = Qt::AlignCenter;
inline constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
inline constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;

// A read-only grid of whole rows over the model; its columns widen to the
// longest value of the rows shown.
QTableView *grid(const char *name, QAbstractItemModel *model, QWidget *parent);
// The vehicle and document grids take the height of the fields beside them
// and leave the rest of a low screen to the journal of the day.
void shareHeight(QTableView *v);
// Standard widths of a grid's columns: the title's own room in the header,
// and for columns of dates and times the room of such a value (samples by
// column), whichever is wider.
void fitColumnsToTitles(QTableView *v, const QStringList &samples);

// An editable list whose drop-down is as wide as its longest item.
QComboBox *combo(const char *name, QWidget *parent);
QLineEdit *edit(const char *name, QWidget *parent);
QLabel *label(const QString &text, QWidget *parent, const char *name = nullptr);
QToolButton *ellipsisButton(const char *name, const QString &hint, QWidget *parent);

} // namespace zv::journal::pagewidgets
