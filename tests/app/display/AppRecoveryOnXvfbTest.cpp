// The application as a user meets it after a stop signal kept unsaved changes in a recovery
// file: the next start names the file and offers to open or delete it, on a real X display
// (Xvfb; screenshots at scale 1 and 2 in <build>/screenshots/app/recovery). Open brings the
// changes back as an edited project without a file of its own, and a SIGTERM then keeps them
// again; Delete removes the file, and a SIGTERM without unsaved changes leaves none.
#include "support/BuildPaths.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"
#include "support/XvfbDisplay.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using ostrel_test::PeerProcess;
using ostrel_test::waitUntil;
namespace fs = std::filesystem;

// The offer's panel and its buttons in the panel's own points (Qt's y down): Delete at the
// left, Open at the right.
constexpr int kPanelWidth = 460;
const QPoint kDeleteCentre(75, 112);
const QPoint kOpenCentre(395, 112);

struct XWindowFrame {
    xcb_window_t id = XCB_NONE;
    QRect frame;
};

// The visible top-level window titled `title`, found as the X server lists it (there is no
// window manager: Qt's windows are the root's children).
std::optional<XWindowFrame> findWindow(const std::string& display, const std::string& title)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return std::nullopt;
    }
    std::optional<XWindowFrame> found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            const xcb_window_t w = children[i];
            xcb_get_window_attributes_reply_t* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attrs);
            if (!viewable) continue;
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
            std::string text;
            if (name)
                text.assign(static_cast<const char*>(xcb_get_property_value(name)),
                            size_t(xcb_get_property_value_length(name)));
            free(name);
            if (text != title) continue;
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
            if (g) found = XWindowFrame{w, QRect(g->x, g->y, g->width, g->height)};
            free(g);
        }
        free(tree);
    }
    xcb_disconnect(c);
    return found;
}

// A left click at `at` (the window's pixels), as the server delivers it to the window's client.
void clickAt(const std::string& display, const XWindowFrame& window, QPoint at)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    ASSERT_TRUE(c && !xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (const uint8_t kind : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
        xcb_button_press_event_t e{};
        e.response_type = kind;
        e.detail = 1;
        e.root = root;
        e.event = window.id;
        e.child = XCB_NONE;
        e.root_x = int16_t(window.frame.x() + at.x());
        e.root_y = int16_t(window.frame.y() + at.y());
        e.event_x = int16_t(at.x());
        e.event_y = int16_t(at.y());
        e.state = kind == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        e.same_screen = 1;
        // No mask: the event goes to the client that made the window, whatever it selected.
        xcb_send_event(c, 0, window.id, 0, reinterpret_cast<const char*>(&e));
    }
    xcb_flush(c);
    xcb_disconnect(c);
}

// Clicks until the application says it took the click (`heard` in its output). A window the
// server shows may not take input yet (Qt drops a click that comes before it has handled the
// window's first exposure); a click that comes after the dialog went reaches a hidden window
// and does nothing.
bool clickUntilHeard(const std::string& display, const XWindowFrame& window, QPoint at, PeerProcess& app,
                     const std::string& heard)
{
    return waitUntil(
        [&] {
            clickAt(display, window, at);
            return waitUntil([&] { return app.output().find(heard) != std::string::npos; }, 1000);
        },
        20000);
}

bool isOfferGround(QColor c)
{
    return c.lightness() > 30 && c.lightness() < 200 && std::abs(c.red() - c.blue()) < 24 &&
           std::abs(c.red() - c.green()) < 24;
}

class AppRecoveryOnXvfb : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!display.start(&why))
            GTEST_SKIP() << why;
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_SCALE_FACTOR", std::to_string(GetParam()).c_str(), 1);
        setenv("JACK_DEFAULT_SERVER", ("ostrel-none-" + std::to_string(getpid())).c_str(), 1);
        // No plug-ins installed: the offer comes before any project and has nothing to do with
        // them, and reading every installed plug-in's data made each of the four starts about
        // five seconds longer on two cores (the application's own start tests scan them).
        fs::create_directories(home.path() + "/lv2");
        setenv("LV2_PATH", (home.path() + "/lv2").c_str(), 1);
        fs::create_directories(home.path() + "/.config/ostrel");
        fs::create_directories(home.path() + "/Songs");
        project = home.path() + "/Songs/Concert.zmp";
        recovery = home.path() + "/Songs/Concert (recovered).zmp";
        dataFolder = home.path() + "/.local/share/Ostrel/Cadmora";
        fs::copy_file(ostrel_test::sourcePath("tests/data/projects/Concert.zmp"), project);
        // What a stop signal with unsaved changes left: the file beside the project, and the
        // note that names it.
        fs::copy_file(project, recovery);
        writePrefs("\"RecoveryFilePath\": \"" + recovery + "\"");
    }
    void TearDown() override
    {
        unsetenv("DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("QT_SCALE_FACTOR");
        unsetenv("JACK_DEFAULT_SERVER");
        unsetenv("LV2_PATH");
    }
    void writePrefs(const std::string& extra)
    {
        ostrel_test::writeFile(prefsPath(), "{\"LogLevel\": 1, \"EnableLogFile\": 0, \"StartupAction\": 0, "
                                            "\"CheckNewsFeed\": \"NO\"" +
                                                (extra.empty() ? std::string() : ", " + extra) + "}");
    }
    std::string prefsPath() const { return home.path() + "/.config/ostrel/com.ostrel.Cadmora4.json"; }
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
    // Starts the application and waits for the offer on the screen: its window, drawn.
    XWindowFrame startAndSeeTheOffer(PeerProcess& app, const std::string& shotName)
    {
        XWindowFrame offer;
        EXPECT_TRUE(app.start({ostrel_test::kAppProgram}));
        EXPECT_TRUE(waitUntil([&] { return app.output().find("offering the recovery file") != std::string::npos; }, 60000))
            << app.output();
        QImage screen;
        EXPECT_TRUE(waitUntil(
            [&] {
                const std::optional<XWindowFrame> found = findWindow(display.name(), "Recovered Changes");
                if (!found) return false;
                offer = *found;
                screen = grab(shotName);
                // The panel's ground a little inside its top left corner.
                return !screen.isNull() && isOfferGround(screen.pixelColor(offer.frame.topLeft() + QPoint(6, 6)));
            },
            20000))
            << "the offer never showed\n"
            << app.output();
        return offer;
    }

    ostrel_test::ScopedHome home;
    ostrel_test::XvfbDisplay display;
    std::string why;
    std::string project;
    std::string recovery;
    std::string dataFolder;
};

TEST_P(AppRecoveryOnXvfb, OpenBringsTheChangesBackEditedAndASignalKeepsThemAgain)
{
    const int scale = GetParam();
    PeerProcess app;
    const XWindowFrame offer = startAndSeeTheOffer(app, "recovery/offer-scale" + std::to_string(scale));
    ASSERT_NE(offer.id, XCB_NONE) << app.output();
    EXPECT_EQ(offer.frame.width(), kPanelWidth * scale);
    // It names the file it offers.
    EXPECT_NE(app.output().find("offering the recovery file " + recovery), std::string::npos) << app.output();
    const std::string projectBefore = ostrel_test::readFile(project);

    ASSERT_TRUE(clickUntilHeard(display.name(), offer, kOpenCentre * scale, app, "opening the recovery file"))
        << app.output();
    ASSERT_TRUE(waitUntil([&] { return app.output().find("project window shown") != std::string::npos; }, 60000))
        << app.output();
    const std::string opened = app.output();
    EXPECT_NE(opened.find("recovered project open, edited: 1"), std::string::npos) << opened;
    EXPECT_NE(opened.find("Cadmora : Concert (recovered)"), std::string::npos) << opened;
    // The file has done its work; the project it came from is as it was.
    EXPECT_FALSE(fs::exists(recovery));
    EXPECT_EQ(ostrel_test::readFile(project), projectBefore);
    EXPECT_EQ(ostrel_test::readFile(prefsPath()).find("RecoveryFilePath"), std::string::npos);

    // The recovered project has no file of its own: its changes go back where they came from.
    bool ended = false;
    const int status = app.signalAndWait(SIGTERM, 5000, &ended);
    const std::string out = app.output();
    ASSERT_TRUE(ended) << "still running 5 s after SIGTERM\n" << out;
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("saving the unsaved changes to " + recovery), std::string::npos) << out;
    ASSERT_TRUE(fs::exists(recovery)) << out;
    EXPECT_EQ(ostrel_test::readFile(recovery).rfind("zpt1\n", 0), 0u) << "a project file";
    EXPECT_NE(ostrel_test::readFile(prefsPath()).find(recovery), std::string::npos) << "named for the next start";
    EXPECT_EQ(ostrel_test::readFile(project), projectBefore);
    EXPECT_FALSE(fs::exists(dataFolder + "/Concert (recovered).zmp"));
}

TEST_P(AppRecoveryOnXvfb, DeleteRemovesTheFileAndASignalWithoutChangesLeavesNone)
{
    const int scale = GetParam();
    PeerProcess app;
    const XWindowFrame offer = startAndSeeTheOffer(app, "recovery/offer-delete-scale" + std::to_string(scale));
    ASSERT_NE(offer.id, XCB_NONE) << app.output();

    ASSERT_TRUE(clickUntilHeard(display.name(), offer, kDeleteCentre * scale, app, "the recovery file was deleted"))
        << app.output();
    EXPECT_FALSE(fs::exists(recovery));
    EXPECT_TRUE(fs::exists(project));
    EXPECT_EQ(ostrel_test::readFile(prefsPath()).find("RecoveryFilePath"), std::string::npos);
    // The start goes on as set: the welcome window.
    EXPECT_TRUE(waitUntil([&] { return findWindow(display.name(), "Welcome to Cadmora").has_value(); }, 20000))
        << app.output();

    bool ended = false;
    const int status = app.signalAndWait(SIGTERM, 5000, &ended);
    const std::string out = app.output();
    ASSERT_TRUE(ended) << out;
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("saving the unsaved changes"), std::string::npos) << out;
    for (const std::string& folder : {home.path() + "/Songs", dataFolder}) {
        if (!fs::exists(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find("(recovered)"), std::string::npos) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, AppRecoveryOnXvfb, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Scale" + std::to_string(info.param); });

} // namespace
