// The message boxes the program shows for Messages: a question's default
// button is its safe answer, so Enter pressed out of habit deletes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "base/messages.h"
#include "widgets/messageboxes.h"

namespace {

class MessageBoxDefaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        zv::Messages::setScripted(false);
        zv::MessageBoxes::install();
    }
    void TearDown() override
    {
        zv::Messages::setSink({});
        zv::Messages::setScripted(true);
    }

    // Presses Enter in the next box as soon as it is open and notes the
    // default button's caption.
    void pressEnterInNextBox()
    {
        QTimer::singleShot(0, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                pressEnterInNextBox(); // not open yet
                return;
            }
            defaultCaption = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        });
    }

    QString defaultCaption;
};

TEST_F(MessageBoxDefaults, EnterAnswersNoOrCancel)
{
    const struct {
        zv::Buttons buttons;
        zv::Button expected;
        const char *caption;
    } cases[] = {
        {zv::Button::Yes | zv::Button::No, zv::Button::No, "Нет"},
        {zv::Button::Yes | zv::Button::No | zv::Button::Cancel, zv::Button::No, "Нет"},
        {zv::Button::Ok | zv::Button::Cancel, zv::Button::Cancel, "Отмена"},
    };
    for (const auto &c : cases) {
        pressEnterInNextBox();
        EXPECT_EQ(zv::Messages::question(QStringLiteral("Сейчас данные будут удалены. Продолжить ?"), c.buttons),
                  c.expected);
        EXPECT_EQ(defaultCaption, QString::fromUtf8(c.caption));
    }
    pressEnterInNextBox();
    EXPECT_FALSE(zv::Messages::confirm(QStringLiteral("Перезаписать файл?")));
}

} // namespace
