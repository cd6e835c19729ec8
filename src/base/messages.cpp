/*
 * Sends every message through show(). While a Hold lives, messages that are not questions are kept
 * in g_held, and a question first says them. say() then gives each message to the scripted record,
 * else the installed sink, else stderr. All state is process-wide statics shared by the static
 * Messages members and Hold.
 */
#include "base/messages.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace zv {
namespace {
bool g_scripted = false;
QList<Button> g_answers;
QList<ShownMessage> g_shown;
Messages::Observer g_observer = nullptr;
Messages::Sink g_sink;
int g_holds = 0;
QList<ShownMessage> g_held;

// No wins over Cancel; when neither is offered the answer is Ok.
Button safeAnswer(Buttons buttons)
{
    if (buttons.testFlag(Button::No))
        return Button::No;
    if (buttons.testFlag(Button::Cancel))
        return Button::Cancel;
    return Button::Ok;
}

const char *kindWord(ShownMessage::Kind kind)
{
    switch (kind) {
    case ShownMessage::Information:
        return "information";
    case ShownMessage::Warning:
        return "warning";
    case ShownMessage::Error:
        return "error";
    case ShownMessage::Question:
        return "question";
    }
    return "message";
}

// Says one message now: to the test's record, the sink, or stderr.
Button say(const ShownMessage &m, Buttons buttons)
{
    if (g_scripted) {
        g_shown.append(m);
        if (g_observer)
            g_observer(m);
        // Messages that are not questions are recorded but take no queued answer.
        if (m.kind != ShownMessage::Question)
            return Button::Ok;
        // Queued answers that are not offered are thrown away: with the queue Cancel, Yes, a
        // Yes/No question drops Cancel and returns Yes.
        while (!g_answers.isEmpty()) {
            const Button a = g_answers.takeFirst();
            if (buttons.testFlag(a))
                return a;
        }
        return safeAnswer(buttons);
    }
    if (g_sink)
        return g_sink(m, buttons);
    // Nobody to ask: say it on stderr and take the safe choice.
    const Button answer = m.kind == ShownMessage::Question ? safeAnswer(buttons) : Button::Ok;
    // The text goes out in the local 8-bit encoding; a question's line is marked with the answer
    // taken.
    std::fprintf(stderr, "%s: %s%s\n", kindWord(m.kind), m.text.toLocal8Bit().constData(),
                 m.kind == ShownMessage::Question ? (answer == Button::No ? " [No]" : " [Cancel]") : "");
    return answer;
}

// Says what was kept by the holds, in its order.
void sayHeld()
{
    // Taken out before saying, so g_held is empty while the kept messages are said.
    const QList<ShownMessage> held = std::exchange(g_held, {});
    for (const ShownMessage &m : held)
        say(m, Button::Ok);
}
} // namespace

Button Messages::show(ShownMessage::Kind kind, const QString &caption, const QString &text, Buttons buttons)
{
    const ShownMessage m{kind, caption, text};
    if (g_holds > 0) {
        // A kept message is answered Ok at once.
        if (kind != ShownMessage::Question) {
            g_held.append(m);
            return Button::Ok;
        }
        sayHeld(); // the question comes after what was said before it
    }
    return say(m, buttons);
}

void Messages::information(const QString &text, const QString &caption)
{
    show(ShownMessage::Information, caption, text, Button::Ok);
}

void Messages::warning(const QString &text, const QString &caption)
{
    show(ShownMessage::Warning, caption, text, Button::Ok);
}

void Messages::error(const QString &text, const QString &caption)
{
    show(ShownMessage::Error, caption, text, Button::Ok);
}

bool Messages::confirm(const QString &text, const QString &caption)
{
    // Any answer other than Yes, the safe No included, counts as a refusal.
    return show(ShownMessage::Question, caption, text, Button::Yes | Button::No) == Button::Yes;
}

Button Messages::question(const QString &text, Buttons buttons, const QString &caption)
{
    return show(ShownMessage::Question, caption, text, buttons);
}

Messages::Hold::Hold() { ++g_holds; }

Messages::Hold::~Hold()
{
    // Only the end of the outermost Hold says what was kept.
    if (--g_holds == 0)
        sayHeld();
}

void Messages::setSink(Sink sink) { g_sink = std::move(sink); }
bool Messages::hasSink() { return bool(g_sink); }

void Messages::setScripted(bool on) { g_scripted = on; }
bool Messages::scripted() { return g_scripted; }
void Messages::queueAnswer(Button answer) { g_answers.append(answer); }
QList<ShownMessage> Messages::shown() { return g_shown; }

QStringList Messages::shownTexts()
{
    QStringList out;
    for (const auto &m : g_shown)
        out << m.text;
    return out;
}

void Messages::clear()
{
    // The observer, the sink and scripted mode stay as they were set.
    g_shown.clear();
    g_answers.clear();
}

void Messages::setObserver(Observer observer) { g_observer = observer; }

QString quotedExcerpt(const QString &value, int maxChars)
{
    const qsizetype total = value.size();
    QString out;
    // A maxChars below 1 is taken as 1.
    qsizetype shown = std::min<qsizetype>(total, std::max(maxChars, 1));
    // If the cut would keep a high surrogate without its low half, one character fewer is shown:
    // 39 instead of 40.
    if (shown < total && value[shown - 1].isHighSurrogate())
        --shown; // never half a character
    out.reserve(shown + 16);
    for (qsizetype i = 0; i < shown; ++i) {
        const char16_t c = value[i].unicode();
        // The control pictures block has a visible symbol for each of 0x00..0x1F.
        if (c < 0x20)
            out += QChar(char16_t(0x2400 + c));
        else if (c == 0x7F)
            out += QChar(char16_t(0x2421));
        else
            out += value[i];
    }
    if (shown < total)
        out += QStringLiteral("… (%1 симв.)").arg(total);
    return out;
}

} // namespace zv
