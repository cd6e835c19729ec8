/*
 * install routes every message from Messages through showBox, which shows a modal QMessageBox and
 * returns the button pressed. showBox fills a default title for each kind, gives Yes, No and
 * Cancel Russian captions, and makes a question's No or Cancel both default and escape.
 */
#include "widgets/messageboxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <utility>

#include "base/messages.h"

namespace zv {
namespace {

// A modal dialog is preferred so the box stacks above it; with no active window the parent is
// null.
QWidget *activeParent()
{
    if (auto *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

Button showBox(const ShownMessage &m, Buttons buttons)
{
    QString title = m.caption;
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (m.kind) {
    case ShownMessage::Information:
        icon = QMessageBox::Information;
        if (title.isEmpty())
            title = QStringLiteral("Информация");
        break;
    case ShownMessage::Warning:
        icon = QMessageBox::Warning;
        if (title.isEmpty())
            title = QStringLiteral("Предупреждение");
        break;
    case ShownMessage::Error:
        icon = QMessageBox::Critical;
        if (title.isEmpty())
            title = QStringLiteral("Ошибка");
        break;
    case ShownMessage::Question:
        icon = QMessageBox::Question;
        if (title.isEmpty())
            title = QStringLiteral("Подтверждение");
        break;
    }
    // The buttons are passed by their integer value, and exec's result is cast back the same way,
    // so Button values must equal QMessageBox's standard buttons.
    QMessageBox box(icon, title, m.text, QMessageBox::StandardButtons(buttons.toInt()), activeParent());
    // The boxes speak Russian whatever the machine's locale is.
    const std::pair<QMessageBox::StandardButton, const char *> captions[] = {
        {QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}, {QMessageBox::Cancel, "Отмена"}};
    for (const auto &[button, caption] : captions) {
        if (auto *b = box.button(button))
            b->setText(QString::fromUtf8(caption));
    }
    // A question's default is its safe answer: Enter never deletes,
    // overwrites or goes on by accident.
    if (m.kind == ShownMessage::Question) {
        // No comes before Cancel, so a Yes/No/Cancel question defaults to No.
        for (const QMessageBox::StandardButton safe : {QMessageBox::No, QMessageBox::Cancel}) {
            if (box.button(safe)) {
                box.setDefaultButton(safe);
                box.setEscapeButton(safe);
                break;
            }
        }
    }
    return static_cast<Button>(box.exec());
}

} // namespace

void MessageBoxes::install() { Messages::setSink(&showBox); }

} // namespace zv
