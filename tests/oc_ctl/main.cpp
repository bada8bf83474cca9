// The controllers' test program: one QApplication on the offscreen platform unless the caller
// chose another, with the kit's fonts and style, as the widget kit's tests run.
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Each booted test has a home folder of its own, which the application fills with its support
    // files (written durably: synced, then renamed) and the test removes at its end. On a disk
    // file system mounted with online discard, every file removed waits for the device: about
    // three quarters of a second a test on the loaded CI machine, four fifths of a booted test's
    // time. What these tests check does not depend on the disk, so their scratch folders (the
    // homes, projects and temporary files) live in memory where the system has a memory file
    // system, unless the caller chose a place.
    if (!std::getenv("TMPDIR") && access("/dev/shm", W_OK | X_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
    QApplication app(argc, argv);
    ostrel_views_test::prepareApplication();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
