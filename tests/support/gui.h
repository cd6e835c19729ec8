#pragma once
// Helpers of the window tests: typing as an operator types, acting inside a
// modal window's own event loop, finding controls by their names.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace zvtest {

// A button's caption as the operator reads it: without the "&" that marks
// its Alt letter.
inline QString caption(const QAbstractButton *b)
{
    QString text = b->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Types text into a widget key by key. Unlike QTest::keyClicks it also types
// letters outside Latin-1 (Cyrillic names and passwords).
inline void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// The operator replaces the text of an editable combo box by typing.
inline void typeInto(QComboBox *box, const QString &text)
{
    box->lineEdit()->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(box->lineEdit(), &del);
    typeText(box->lineEdit(), text);
}

// Runs `act` on the next modal window as soon as it is open (other than
// `notThis`, the window the caller is inside of). The modal window's own
// event loop drives the zero-interval timer, so nothing waits on the clock.
inline void onNextModal(std::function<void(QWidget *)> act, QWidget *notThis = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(0);
    QPointer<QWidget> skip(notThis); // null once that window is gone
    QObject::connect(timer, &QTimer::timeout, [timer, act, skip] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != skip.data() && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            QPointer<QWidget> opened(modal);
            act(modal);
            // A failed ASSERT returned from `act` before the window was
            // closed: closing it here lets the test end with its failure
            // instead of waiting in the window's event loop until killed.
            if (::testing::Test::HasFatalFailure() && opened && opened->isVisible()) {
                if (auto *dialog = qobject_cast<QDialog *>(opened.data()))
                    dialog->reject();
                else
                    opened->close();
            }
        }
    });
    timer->start();
}

// Answers every window of one class shown while it lives: `act` runs when
// the window is shown (inside its event loop) and is expected to close it.
template<typename Window>
class EveryShown : public QObject {
public:
    explicit EveryShown(std::function<void(Window &)> act) : m_act(std::move(act)) { qApp->installEventFilter(this); }
    ~EveryShown() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show) {
            if (auto *w = qobject_cast<Window *>(o)) {
                QPointer<Window> window(w);
                QTimer::singleShot(0, w, [this, window] {
                    if (window)
                        m_act(*window);
                });
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void(Window &)> m_act;
};

// A control of a window found by its objectName, as the operator's tools
// see it; the test fails (and the step stops) when the window has none of
// that name and type.
template<typename T, typename Owner>
T *child(const Owner &owner, const char *name)
{
    T *c = owner->template findChild<T *>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    if (!c)
        throw std::runtime_error(std::string("no control ") + name);
    return c;
}

} // namespace zvtest
