#pragma once
// One place through which every layer reports to the operator and asks him
// questions. The core only records what is said: the widgets layer installs
// a sink that shows message boxes. Without a sink (zvtool, core tests) a
// message goes to stderr and a question gets its safe answer (No, else
// Cancel). Tests switch to scripted mode: texts are recorded and the answers
// come from a queue.
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace zv {

// Buttons of a question. The values are those of the widget toolkit's
// standard buttons, so a sink can pass them through unchanged.
enum class Button : unsigned {
    None = 0,
    Ok = 0x00000400,
    Yes = 0x00004000,
    No = 0x00010000,
    Cancel = 0x00400000,
};
Q_DECLARE_FLAGS(Buttons, Button)

struct ShownMessage {
    enum Kind { Information, Warning, Error, Question };
    Kind kind;
    QString caption;
    QString text;
};

class Messages {
public:
    static void information(const QString &text, const QString &caption = QString());
    static void warning(const QString &text, const QString &caption = QString());
    static void error(const QString &text, const QString &caption = QString());
    // Yes/No confirmation; true on Yes.
    static bool confirm(const QString &text, const QString &caption = QString());
    // General question with the given buttons; returns the button pressed.
    static Button question(const QString &text, Buttons buttons, const QString &caption = QString());

    // The sink that shows messages (installed by the widgets layer). It gets
    // the message and the buttons offered and returns the button pressed.
    using Sink = std::function<Button(const ShownMessage &message, Buttons buttons)>;
    static void setSink(Sink sink);
    static bool hasSink();

    // --- test seam ---
    static void setScripted(bool on);
    static bool scripted();
    // Answers for the next questions, in order. With the queue empty a
    // question is answered No (or Cancel when No is not offered).
    static void queueAnswer(Button answer);
    static QList<ShownMessage> shown();
    static QStringList shownTexts();
    static void clear();

    // Messages said while a Hold lives are kept, and said in their order
    // when the last Hold ends: a step that holds the database's write lock
    // shows no box meanwhile (another workstation's recording would wait for
    // the operator to close it). A question is never kept: the messages kept
    // so far are said first, then it is asked.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };

    // Hook for tests that must act while a box would be open (for example
    // type into the window behind it). Called with every message shown in
    // scripted mode.
    using Observer = void (*)(const ShownMessage &);
    static void setObserver(Observer observer);

private:
    static Button show(ShownMessage::Kind kind, const QString &caption, const QString &text, Buttons buttons);
};

// A value typed by the operator or read from a file, as a message quotes it:
// a long value is cut to its first maxChars characters followed by "…" and
// the number of characters, control characters (a NUL, a tab) are shown as
// visible symbols. A message box must stay readable whatever was typed.
QString quotedExcerpt(const QString &value, int maxChars = 40);

} // namespace zv

Q_DECLARE_OPERATORS_FOR_FLAGS(zv::Buttons)
