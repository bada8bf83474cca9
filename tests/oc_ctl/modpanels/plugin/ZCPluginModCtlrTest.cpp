// The plug-in module panel on the application's real start-up: a pitch shifter added to the
// shown stack runs on its real plug-in (rubberband-lv2), its panel is made by the class its type
// names and shows the latency the module reads from the plug-in; a change the module reports
// reaches the label; pictures of the body at the screen's scale (the suite runs again at 2).
#include "oc_ctl/modpanels/UtilityPanelFixture.h"

#include "base/Float.h"
#include "module/audio/CustomAuTypes.h"
#include "oc_ctl/modpanels/plugin/ZCPluginModCtlr.h"
#include "views/decor/ZVLabel.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCPluginModCtlr;

class PluginModPanelTest : public UtilityPanelFixture {
protected:
    // How many colours the label's own rectangle of the body's picture holds (drawn text: many).
    static int coloursIn(const QImage& shot, QWidget* body, QWidget* label)
    {
        const qreal scale = shot.devicePixelRatio();
        const QRect r(label->mapTo(body, QPoint(0, 0)) * scale, label->size() * scale);
        QSet<QRgb> seen;
        for (int y = r.top(); y <= r.bottom() && y < shot.height(); ++y)
            for (int x = r.left(); x <= r.right() && x < shot.width(); ++x) seen.insert(shot.pixel(x, y));
        return int(seen.size());
    }
    // At device pixel ratio 2 the pictures go to a folder of their own (2x/).
    static QString shotName(const char* what) { return QStringLiteral("PluginModPanel/") + QString::fromLatin1(what); }
};

TEST_F(PluginModPanelTest, ThePitchShiftersPanelShowsThePluginsLatencyAndFollowsItsChanges)
{
    auto* panel = addPanel<ZCPluginModCtlr>(ostrel_module::PitchAu::kRefStr, int32_t(ostrel_module::PitchAu::kPitch));
    ASSERT_NE(panel, nullptr);
    auto* module = dynamic_cast<ostrel_module::CustomAu*>(standard(panel->moduleEid()));
    ASSERT_NE(module, nullptr);
    // The plug-in opens on the main thread; the panel asks for the latency when it is set up and
    // hears it again once the module has it.
    ASSERT_TRUE(pumpUntil([&] { return module->getUnit() != nullptr && panel->latencySeconds() > 0.0; }))
        << "rubberband-lv2 opened, the latency reached the panel\n"
        << logs.take();
    const double seconds = module->getLatency();
    EXPECT_NEAR(panel->latencySeconds(), seconds, 1e-6);
    EXPECT_GT(seconds, 0.150) << "rubberband's analysis window, not milliseconds taken for seconds";
    EXPECT_LT(seconds, 0.200);
    ostrel_views::ZVLabel* label = panel->latencyLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->label(), ZCPluginModCtlr::latencyText(seconds));
    EXPECT_TRUE(label->label().startsWith(QStringLiteral("Latency 1"))) << label->label().toStdString();
    EXPECT_TRUE(label->label().endsWith(QStringLiteral(" ms"))) << label->label().toStdString();

    showColumn();
    const QImage shot = shootBody(panel, shotName("pitch"));
    EXPECT_GT(coloursIn(shot, panel->bodyView(), label), 2) << "the latency is drawn";
    // The title and the latency share the top line without meeting.
    auto* title = panel->bodyView()->findChild<ostrel_views::ZVLabel*>(QStringLiteral("titleLbl"));
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->geometry().intersects(label->geometry()));

    // A plug-in that changes its latency: the module publishes each value, the label follows.
    const struct {
        float seconds;
        const char* text;
    } changes[] = {{0.0f, "No latency"}, {0.0015f, "Latency 1.5 ms"}, {10.0f, "Latency 10.00 s"}, {0.1707f, "Latency 170.7 ms"}};
    for (const auto& c : changes) {
        deliver(panel, ZCPluginModCtlr::kPropLatency, ostrel_base::Float::create(uiMemory(), c.seconds));
        EXPECT_EQ(label->label().toStdString(), c.text);
    }
    deliver(panel, ZCPluginModCtlr::kPropLatency, ostrel_base::Float::create(uiMemory(), 10.0f));
    shootBody(panel, shotName("ten-seconds"));
}

} // namespace
} // namespace ostrel_oc_ctl_test
