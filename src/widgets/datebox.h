#pragma once
// A date box that takes a date typed whole ("13.03.2020", "1.3.2020") as it
// was typed, wherever the cursor stood when typing began. A plain date box
// types into the section under the cursor, so a date typed after a click in
// the year ends up as a year of "13032020"'s digits and is thrown away.
#include <QDate>
#include <QDateEdit>

namespace zv {

class DateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_typed;      // digits and separators typed since the box took the focus
    QDate m_beforeTyping; // the date shown before them
};

} // namespace zv
