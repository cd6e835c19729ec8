// Messages held while a step must show no box: said afterwards, in order; a
// question is never held.
#include <gtest/gtest.h>

#include "base/messages.h"

using zv::Messages;

namespace {

// Each test starts with scripted messages on and an empty record. TearDown clears the record
// before it turns scripting off, so nothing said in one test shows up in the next test's shown()
// or shownTexts().
class MessagesHold : public ::testing::Test {
protected:
    void SetUp() override
    {
        Messages::setScripted(true);
        Messages::clear();
    }
    void TearDown() override
    {
        Messages::clear();
        Messages::setScripted(false);
    }
};

// The inner hold ends while the outer one still lives, so nothing is said yet. When the last hold
// ends, the three messages come out in the order they were given, and each keeps its kind.
TEST_F(MessagesHold, MessagesWaitForTheLastHold)
{
    {
        Messages::Hold outer;
        Messages::error(QStringLiteral("первое"));
        {
            Messages::Hold inner;
            Messages::warning(QStringLiteral("второе"));
        }
        EXPECT_TRUE(Messages::shown().isEmpty()) << "said while a hold lives";
        Messages::information(QStringLiteral("третье"));
    }
    EXPECT_EQ(Messages::shownTexts(),
              (QStringList{QStringLiteral("первое"), QStringLiteral("второе"), QStringLiteral("третье")}));
    EXPECT_EQ(Messages::shown()[0].kind, zv::ShownMessage::Error);
    EXPECT_EQ(Messages::shown()[1].kind, zv::ShownMessage::Warning);
    Messages::information(QStringLiteral("после"));
    EXPECT_EQ(Messages::shown().size(), 4) << "said at once without a hold";
}

// Yes is queued first so that confirm() has a scripted answer. The question is asked while the
// hold lives, and the held error is said just before it.
TEST_F(MessagesHold, AQuestionIsAskedAtOnceAfterWhatWasHeld)
{
    Messages::queueAnswer(zv::Button::Yes);
    Messages::Hold hold;
    Messages::error(QStringLiteral("ошибка"));
    EXPECT_TRUE(Messages::confirm(QStringLiteral("продолжить?")));
    EXPECT_EQ(Messages::shownTexts(), (QStringList{QStringLiteral("ошибка"), QStringLiteral("продолжить?")}));
}

} // namespace
