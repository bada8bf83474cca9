// The layout registry: a known name builds its windows and outlets, an unknown one gives an empty
// box with every outlet absent and one error line, and containers apply autoresizing masks.
#include "base/BaseFixture.h"
#include "oc_ctl/layouts/ZCLayouts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

namespace {

using namespace ostrel_oc_ctl;

TEST(ZCLayouts, KnownDialogLayoutsMakeTheirOutlets)
{
    const std::pair<const char*, std::vector<const char*>> layouts[] = {
        {"MessageProto",
         {"messagePanel", "messageField", "okButton", "cancelButton", "bigMessagePanel", "bigMessageField",
          "bigMsgOkButton", "bigMsgCancelButton"}},
        {"ConfirmationProto", {"confirmationPanel", "promptField", "okButton", "cancelButton"}},
        {"ProgressProto", {"_waitPanel", "_waitBox", "_messageAField", "_messageBField", "_progressBar"}},
        {"QuitChangesProto2", {"messagePanel", "messageField", "yesButton", "noButton", "cancelButton", "_bgBox"}},
    };
    for (const auto& [name, outlets] : layouts) {
        EXPECT_TRUE(ZCLayouts::hasLayout(name)) << name;
        std::unique_ptr<ZCLayout> layout = ZCLayouts::load(name);
        ASSERT_NE(layout->root(), nullptr) << name;
        for (const char* outlet : outlets)
            EXPECT_NE(layout->outlet(outlet), nullptr) << name << " " << outlet;
        // An outlet the builder does not make stays absent.
        EXPECT_EQ(layout->outlet("colorWell"), nullptr) << name;
    }
}

TEST(ZCLayouts, UnknownNameGivesAnEmptyBoxAndOneErrorLine)
{
    ostrel_test::LogCapture logs;
    std::unique_ptr<ZCLayout> layout = ZCLayouts::load("NoSuchProto");
    ASSERT_NE(layout->root(), nullptr);
    EXPECT_TRUE(layout->root()->children().isEmpty());
    EXPECT_EQ(layout->outlet("okButton"), nullptr);
    EXPECT_EQ(layout->outletAs<QAbstractButton>("okButton"), nullptr);
    const std::string text = logs.take();
    EXPECT_NE(text.find("no layout named: NoSuchProto"), std::string::npos) << text;
    EXPECT_EQ(text.find("no layout named", text.find("no layout named") + 1), std::string::npos) << "one line";
}

TEST(ZCLayouts, RegisteredBuilderPlacesChildrenByYUpFramesAndAppliesMasksOnResize)
{
    ZCLayouts::registerLayout("MaskProbe", [](ZCLayout& layout) {
        auto* panel = layout.addPanel("panel", QSize(200, 100), "Masks");
        const std::pair<const char*, int> children[] = {
            {"fixed", kZCNotSizable},
            {"right", kZCMinXMargin | kZCMaxYMargin},
            {"wide", kZCWidthSizable},
            {"tall", kZCHeightSizable},
            {"floating", kZCMinXMargin | kZCMaxXMargin | kZCMinYMargin | kZCMaxYMargin},
            {"fill", kZCWidthSizable | kZCHeightSizable},
        };
        for (const auto& [role, mask] : children)
            layout.add<QLabel>(role, panel, QRectF(20, 10, 40, 20), mask);
    });
    std::unique_ptr<ZCLayout> layout = ZCLayouts::load("MaskProbe");
    QWidget* panel = layout->outlet("panel");
    ASSERT_NE(panel, nullptr);
    // y-up: 10 above the bottom of a 100-high panel is Qt's y = 100 - 30.
    EXPECT_EQ(layout->outlet("fixed")->geometry(), QRect(20, 70, 40, 20));
    // A hidden window gets its resize event only when shown.
    panel->show();
    panel->resize(260, 160);  // 60 wider, 60 taller
    struct Expect {
        const char* role;
        QRect qtGeometry;
    } expected[] = {
        {"fixed", QRect(20, 130, 40, 20)},     // keeps its left and bottom distances
        {"right", QRect(80, 130, 40, 20)},     // follows the right edge, keeps the bottom
        {"wide", QRect(20, 130, 100, 20)},     // grows by the whole width
        {"tall", QRect(20, 70, 40, 80)},       // grows by the whole height
        {"floating", QRect(50, 100, 40, 20)},  // both margins share each change
        {"fill", QRect(20, 70, 100, 80)},
    };
    for (const Expect& e : expected)
        EXPECT_EQ(layout->outlet(e.role)->geometry(), e.qtGeometry) << e.role;
    auto* view = dynamic_cast<ZCLayoutPanel*>(panel);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->children().frameOf(layout->outlet("floating")), QRectF(50, 40, 40, 20));
}

} // namespace
