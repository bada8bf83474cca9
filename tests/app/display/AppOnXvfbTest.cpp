// The built application on a real X display (Xvfb): it starts on the X platform, a debugging
// start asks its "Debug Mode" question in a dialog the X server shows, and SIGTERM ends it
// cleanly while that dialog is open.
#include "support/BuildPaths.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"
#include "support/XvfbDisplay.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using ostrel_test::PeerProcess;
using ostrel_test::waitUntil;

class AppOnXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display.start(&why))
            GTEST_SKIP() << why;
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("JACK_DEFAULT_SERVER", ("ostrel-none-" + std::to_string(getpid())).c_str(), 1);
        std::filesystem::create_directories(home.path() + "/.config/ostrel");
        ostrel_test::writeFile(home.path() + "/.config/ostrel/com.ostrel.Cadmora4.json",
                               "{\"LogLevel\": 2, \"EnableLogFile\": 0, \"StartupAction\": 0}");
    }
    void TearDown() override
    {
        unsetenv("DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("JACK_DEFAULT_SERVER");
    }
    // The screen as the X server shows it, written as <build>/screenshots/app/<name>.png.
    QImage grab(const std::string& name)
    {
        PeerProcess shot;
        if (!shot.start({ostrel_test::kX11ShotProgram, ostrel_test::kShotDir, name}))
            return QImage();
        bool ended = false;
        if (shot.signalAndWait(0, 20000, &ended) != 0 || !ended)
            return QImage();
        return QImage(QString::fromStdString(std::string(ostrel_test::kShotDir) + "/" + name + ".png"));
    }

    ostrel_test::ScopedHome home;
    ostrel_test::XvfbDisplay display;
    std::string why;
};

bool isDialogGround(QColor c)
{
    // The dialog's grey message ground (the kit's dark panels) over the server's black root
    // window.
    return c.lightness() > 30 && c.lightness() < 200 && std::abs(c.red() - c.blue()) < 24 &&
           std::abs(c.red() - c.green()) < 24;
}

TEST_F(AppOnXvfb, ADebuggingStartAsksOnTheScreenAndSigtermEndsIt)
{
    PeerProcess app;
    ASSERT_TRUE(app.start({ostrel_test::kAppProgram}));
    ASSERT_TRUE(waitUntil([&] { return app.output().find("ZCAppCtlr postLaunchSetup") != std::string::npos; }, 30000))
        << app.output();
    EXPECT_EQ(app.output().find("runs offscreen"), std::string::npos) << app.output();
    // The question is mapped a moment after it is asked: grab until the centre shows it.
    QImage screen;
    const QPoint centre(ostrel_test::XvfbDisplay::kWidth / 2, ostrel_test::XvfbDisplay::kHeight / 2);
    ASSERT_TRUE(waitUntil(
        [&] {
            screen = grab("xvfb/debug-question");
            return !screen.isNull() && isDialogGround(screen.pixelColor(centre));
        },
        20000))
        << "the dialog never showed\n"
        << app.output();
    EXPECT_EQ(screen.size(), QSize(ostrel_test::XvfbDisplay::kWidth, ostrel_test::XvfbDisplay::kHeight));
    EXPECT_EQ(screen.pixelColor(10, 10), QColor(0, 0, 0)) << "outside the dialog: the root window";

    bool ended = false;
    const int status = app.signalAndWait(SIGTERM, 5000, &ended);
    const std::string out = app.output();
    EXPECT_TRUE(ended) << "still running 5 s after SIGTERM\n" << out;
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("SIGTERM received"), std::string::npos) << out;
    EXPECT_NE(out.find("Cadmora: stopped"), std::string::npos) << out;
}

TEST_F(AppOnXvfb, NewProjectOpensItsWindowInTheStoredFrame)
{
    ostrel_test::writeFile(home.path() + "/.config/ostrel/com.ostrel.Cadmora4.json",
                           "{\"LogLevel\": 1, \"EnableLogFile\": 0, \"StartupAction\": 1, \"CheckNewsFeed\": \"NO\","
                           " \"MainWindowRect\": [100, 80, 700, 500]}");
    PeerProcess app;
    ASSERT_TRUE(app.start({ostrel_test::kAppProgram}));
    ASSERT_TRUE(waitUntil([&] { return app.output().find("project window shown") != std::string::npos; }, 60000))
        << app.output();
    EXPECT_NE(app.output().find("Cadmora : Untitled Project"), std::string::npos) << app.output();
    // Inside the frame: the rack; near its top the clock stack's tab in its own (red) colour;
    // outside the frame the root window.
    QImage screen;
    auto clockTabSeen = [&] {
        for (int y = 80; y < 80 + 160; ++y)
            for (int x = 100 + 2; x < 100 + 40; ++x) {
                const QColor c = screen.pixelColor(x, y);
                if (c.saturation() > 120 && c.red() > 150 && c.green() < 110) return true;
            }
        return false;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            screen = grab("xvfb/rack");
            return !screen.isNull() && screen.pixelColor(100 + 350, 80 + 480) != QColor(0, 0, 0) && clockTabSeen();
        },
        20000))
        << "the window never showed its stack tabs in its frame\n"
        << app.output();
    EXPECT_EQ(screen.pixelColor(20, 20), QColor(0, 0, 0)) << "outside the window: the root window";
    bool ended = false;
    const int status = app.signalAndWait(SIGTERM, 10000, &ended);
    EXPECT_TRUE(ended) << app.output();
    EXPECT_EQ(status, 0) << app.output();
}

// A project named on the command line opens in place of the start-up action, with its stacks in
// the colours it was saved with.
TEST_F(AppOnXvfb, AProjectNamedOnTheCommandLineOpensWithItsStacks)
{
    ostrel_test::writeFile(home.path() + "/.config/ostrel/com.ostrel.Cadmora4.json",
                           "{\"LogLevel\": 1, \"EnableLogFile\": 0, \"StartupAction\": 0, \"CheckNewsFeed\": \"NO\","
                           " \"MainWindowRect\": [120, 60, 720, 520]}");
    const std::string project = home.path() + "/Concert.zmp";
    std::filesystem::copy_file(ostrel_test::sourcePath("tests/data/projects/Concert.zmp"), project);
    PeerProcess app;
    ASSERT_TRUE(app.start({ostrel_test::kAppProgram, project}));
    ASSERT_TRUE(waitUntil([&] { return app.output().find("project window shown") != std::string::npos; }, 60000))
        << app.output();
    EXPECT_NE(app.output().find("Cadmora : Concert"), std::string::npos) << app.output();
    // The saved stacks' tabs in their colours near the top of the rack: "Clock" red, "Stack 1"
    // a hue of its own.
    const QColor clock = QColor::fromHsvF(0.0f, 0.7f, 0.8f);
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 6 && std::abs(a.green() - b.green()) < 6 && std::abs(a.blue() - b.blue()) < 6;
    };
    // Saturated and at least 40 degrees from red, so no blend of the red tab with the dark ground.
    auto otherHue = [](QColor c) { return c.saturation() > 100 && c.hsvHue() > 40 && c.hsvHue() < 320; };
    QImage screen;
    int clockRow = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            screen = grab("xvfb/session-opened");
            if (screen.isNull() || screen.pixelColor(120 + 360, 60 + 500) == QColor(0, 0, 0)) return false;
            for (int y = 60; y < 60 + 200 && clockRow < 0; ++y)
                for (int x = 120 + 2; x < 120 + 40 && clockRow < 0; ++x)
                    if (near(screen.pixelColor(x, y), clock)) clockRow = y;
            return clockRow >= 0;
        },
        20000))
        << "the opened project never showed its clock stack's tab\n"
        << app.output();
    bool secondTab = false;
    for (int y = std::max(60, clockRow - 30); y < clockRow + 30 && !secondTab; ++y)
        for (int x = 120 + 2; x < 120 + 300 && !secondTab; ++x) secondTab = otherHue(screen.pixelColor(x, y));
    EXPECT_TRUE(secondTab) << "the second stack's tab in a colour of its own";
    EXPECT_EQ(screen.pixelColor(20, 20), QColor(0, 0, 0)) << "outside the window: the root window";
    bool ended = false;
    const int status = app.signalAndWait(SIGTERM, 10000, &ended);
    EXPECT_TRUE(ended) << app.output();
    EXPECT_EQ(status, 0) << app.output();
}

} // namespace
