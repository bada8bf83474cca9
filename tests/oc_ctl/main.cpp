// The controllers' test program: one QApplication on the offscreen platform unless the caller
// chose another, with the kit's fonts and style, as the widget kit's tests run.
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ostrel_views_test::prepareApplication();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
