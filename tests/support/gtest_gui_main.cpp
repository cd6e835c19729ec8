// main() for GoogleTest executables that drive windows: a QApplication
// (offscreen unless told otherwise). Message boxes are scripted.
#include <QApplication>
#include <gtest/gtest.h>

#include "base/messages.h"

int main(int argc, char **argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QApplication app(argc, argv);
    zv::Messages::setScripted(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
