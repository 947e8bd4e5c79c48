#include <QApplication>
#include <gtest/gtest.h>

#include "support/TestEnv.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    caravo::test::PrepararAmbienteTeste();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
