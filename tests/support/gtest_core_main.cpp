// main() for GoogleTest executables of the cores: a QCoreApplication only,
// so a core that reached for a widget would fail here. Messages are scripted.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "base/messages.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    zv::Messages::setScripted(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
