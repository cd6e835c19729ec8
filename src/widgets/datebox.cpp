/*
 * DateBox collects typed date characters in m_typed alongside QDateEdit's own editing, and after
 * each key checks whether they form a whole date. Focus and mouse presses start the collection
 * afresh. The first collected key saves the shown date, so an impossible date can be undone.
 */
#include "widgets/datebox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>

namespace zv {

DateBox::DateBox(QWidget *parent) : QDateEdit(parent) { setDisplayFormat(QStringLiteral("dd.MM.yyyy")); }

void DateBox::focusInEvent(QFocusEvent *event)
{
    m_typed.clear();
    QDateEdit::focusInEvent(event);
}

void DateBox::mousePressEvent(QMouseEvent *event)
{
    m_typed.clear();
    QDateEdit::mousePressEvent(event);
}

void DateBox::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool datePart = text.size() == 1
                          && (text[0].isDigit() || text[0] == QLatin1Char('.') || text[0] == QLatin1Char(',')
                              || text[0] == QLatin1Char('/'));
    if (datePart) {
        if (m_typed.isEmpty())
            m_beforeTyping = date();
        m_typed += text;
    } else if (!text.isEmpty() || event->modifiers() == Qt::NoModifier) {
        m_typed.clear();
    }
    // The base edit runs first; a completed date then overrides whatever it did.
    QDateEdit::keyPressEvent(event);

    // A whole date typed: day, month and a four-digit year.
    static const QRegularExpression whole(QStringLiteral("^(\\d{1,2})[.,/](\\d{1,2})[.,/](\\d{4})$"));
    const QRegularExpressionMatch m = whole.match(m_typed);
    if (!m.hasMatch())
        return;
    const QDate typed(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    m_typed.clear();
    // "31.02.2020" matches the pattern but is no valid date, as is a date outside the box's range.
    if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate()) {
        setDate(typed);
    } else {
        // No such day: the box keeps the date it had, and says so.
        setDate(m_beforeTyping);
        QApplication::beep();
    }
}

} // namespace zv
