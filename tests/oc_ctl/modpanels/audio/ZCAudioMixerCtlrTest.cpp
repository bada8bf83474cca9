// The audio mixer and mixer-scope panels on the application's real start-up: each module added
// to the shown stack with its panel in the column, and a second plain panel on the same module
// through which a test changes the module as another window would.
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "base/Integer.h"
#include "base/String.h"
#include "module/audio/AudioMixer.h"
#include "module/midi/MixerScope.h"
#include "oc_ctl/modpanels/audio/ZCAudioMixerCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVWaveform.h"
#include "views/support/ViewTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <memory>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::AudioMixer;
using ostrel_module::MixerScope;
using ostrel_oc_ctl::ZCAudioMixerCtlr;
using ostrel_oc_ctl::ZCMixerScopeCtlr;

// Runs the two mixer panels against live modules and checks that values pass both ways. A derived
// fixture's SetUp calls addPanel, which creates the module, inserts the panel under test and lays
// out a visible column so that clicks, geometry and pictures work. It also records eid, refStr and
// param, which other() and the module readers depend on, so it has to run before them. Widget
// changes are confirmed by reading the module directly, and outside changes by reading the panel's
// widgets. Values cross asynchronously, so most checks of the far side pump events until they
// hold.
class MixerPanelFixture : public ModulePanelFixture {
protected:
    // Hides the column before the base fixture tears down. The pointer is still null when addPanel
    // failed or was never reached, and gtest runs TearDown even after a failed assertion in SetUp.
    void TearDown() override
    {
        if (column) column->hide();
        ModulePanelFixture::TearDown();
    }
    // Builds a panel of class P on a new module and returns it, or null after recording a failure,
    // so callers assert on the result. P needs the same six-argument constructor as the panels
    // used here. If only the wait for the parameter's metadata times out, the failure is recorded
    // but the panel is still returned.
    template <class P> P* addPanel(const char* ref, const char* nib, uint32_t knownParam)
    {
        P* p = nullptr;
        // The panel can only be built once the module's id is known, so the callback does it. It
        // writes p by reference, and p stays null if the callback is not run.
        eid = addModuleOfType(ref, modelGroup, [&](const ostrel_base::EntityId& id) {
            auto made = std::make_unique<P>(QStringLiteral("Mix 1"), QString::fromLatin1(ref), QString::fromLatin1(ref),
                                            id, QString::fromLatin1(nib), stack.get());
            p = static_cast<P*>(stack->insertModuleCtlr(std::move(made), -1, false));
        });
        // An ASSERT returns without a value and would not compile in a function that returns a
        // pointer, hence the EXPECT followed by an explicit null return.
        EXPECT_NE(p, nullptr) << logs.take();
        if (!p) return nullptr;
        EXPECT_TRUE(pumpUntil([&] { return p->paramMetaForParamId(knownParam) != nullptr; })) << logs.take();
        refStr = ref;
        param = knownParam;
        column = stack->stackBox();
        column->resize(692, 400);
        column->show();
        stack->layoutModules(0);
        return p;
    }
    // Makes the second panel on first use and hands out the same one afterwards. It needs the eid,
    // refStr and param that addPanel stored, and waits for the metadata of that parameter before a
    // test sends its first change.
    TestModulePanel* other()
    {
        if (!other_) {
            auto made = std::make_unique<TestModulePanel>(QStringLiteral("o"), QStringLiteral("o"),
                                                          QString::fromLatin1(refStr), eid, stack.get(), false);
            other_ = static_cast<TestModulePanel*>(stack->insertModuleCtlr(std::move(made), -1, true));
            EXPECT_TRUE(pumpUntil([&] { return other_->paramMetaForParamId(param) != nullptr; }));
        }
        return other_;
    }
    // Reads the value from the module itself and not from a panel, so a test sees what really
    // arrived there. Without a module under eid it returns a default-made value.
    ostrel_base::ParamValue moduleValue(uint32_t paramId, uint32_t index)
    {
        ostrel_model::StandardModule* m = standard(eid);
        return m ? m->getIndexedParamById(paramId, index) : ostrel_base::ParamValue();
    }
    // Converts a value that is not stored as a float through getInt, so an integer 100 comes back
    // as 100.0f and can be compared like the others.
    float moduleFloat(uint32_t paramId, uint32_t index)
    {
        const ostrel_base::ParamValue v = moduleValue(paramId, index);
        return v.isFloat() ? v.getFloat() : float(v.getInt());
    }
    // The point is in the widget's own coordinates, as the click helper is given them; a 41 by 18
    // widget gives (20, 9).
    static QPoint mid(QWidget* w) { return QPoint(w->width() / 2, w->height() / 2); }

    ostrel_base::EntityId eid{};
    // Only the pointer is kept, so the string given to addPanel must outlive the fixture, as the
    // modules' constants do.
    const char* refStr = "";
    uint32_t param = 0;
    // Not owned here: the unique_ptr was moved into the stack, and this is just a view of it.
    TestModulePanel* other_ = nullptr;
    QWidget* column = nullptr;
};

// ---------------- audio mixer ----------------

class AudioMixerCtlrTest : public MixerPanelFixture {
protected:
    void SetUp() override
    {
        MixerPanelFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so this one has to stop by
        // itself.
        if (HasFatalFailure()) return;
        panel = addPanel<ZCAudioMixerCtlr>(AudioMixer::kRefStr, AudioMixer::kProtoName, AudioMixer::kVolumeParam);
        ASSERT_NE(panel, nullptr);
        module = dynamic_cast<AudioMixer*>(standard(eid));
        ASSERT_NE(module, nullptr);
    }
    // The channel index counts from 0. A channel without a name string reads as empty, so tests
    // can compare against "" without a null check.
    std::string moduleName(uint32_t i) const
    {
        ostrel_base::String* s = module->getChannelName(i);
        return s ? s->getChars() : "";
    }
    QString label(int32_t i) const { return panel->channelLabel(i)->label(); }

    ZCAudioMixerCtlr* panel = nullptr;
    AudioMixer* module = nullptr;
};

// Strip i starts at tag 2 + 8 * i with its label; mute is 1 further, the pan slider and box 3 and
// 4, the volume slider and box 6 and 7. The volume box of the last strip is therefore 2 + 24 + 7 =
// 33.
TEST_F(AudioMixerCtlrTest, StripsTakeEightTagsEachFromTagTwo)
{
    EXPECT_EQ(panel->channelLabel(0)->tag(), 2);
    EXPECT_EQ(panel->muteBtn(0)->tag(), 3);
    EXPECT_EQ(panel->panSlider(0)->tag(), 5);
    EXPECT_EQ(panel->panNumBox(0)->tag(), 6);
    EXPECT_EQ(panel->volumeSlider(0)->tag(), 8);
    EXPECT_EQ(panel->channelLabel(1)->tag(), 10);
    EXPECT_EQ(panel->volumeNumBox(3)->tag(), 33);
    // Index 4 is the first one past the four strips and has to give null.
    EXPECT_EQ(panel->channelLabel(4), nullptr);
    // Channel 1 on top.
    EXPECT_LT(panel->channelLabel(0)->y(), panel->channelLabel(3)->y());
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(label(i), QStringLiteral("Input %1").arg(i + 1)) << "an unnamed channel keeps its caption";
        EXPECT_TRUE(panel->channelLabel(i)->editable());
        // Every strip lies inside the column.
        EXPECT_LE(panel->volumeNumBox(i)->geometry().right(), 640);
    }
    EXPECT_EQ(panel->moduleSettingsDirName(), QStringLiteral("AudioMixer"));
    // The fixture constructs the panel class directly, so this is the one check here that its name
    // is also registered.
    EXPECT_TRUE(ostrel_oc_ctl::ZCPanelClasses::hasPanelClass(QStringLiteral("ZCAudioMixerCtlr")));
}

// Each control is used on a different channel, so a value sent with the wrong index shows up as a
// mismatch.
TEST_F(AudioMixerCtlrTest, WidgetsDriveTheModule)
{
    ostrel_views_test::click(panel->muteBtn(2), mid(panel->muteBtn(2)));
    ostrel_views::ZVSlider* pan = panel->panSlider(1);
    // A fifth of the width lies well left of the middle. The check further down asks only for less
    // than -0.2, which leaves room for the exact mapping from pixels to values.
    ostrel_views_test::click(pan, QPoint(pan->width() / 5, pan->height() / 2));
    ostrel_views::ZVSlider* vol = panel->volumeSlider(3);
    ostrel_views_test::click(vol, QPoint(vol->width() / 4, vol->height() / 2));
    // Taken before any events are pumped, so the module is later compared with what the click
    // itself produced.
    const float panShown = pan->floatValue(), volShown = vol->floatValue();
    EXPECT_LT(panShown, -0.2f);
    EXPECT_LT(volShown, 60.0f);
    // The number boxes beside follow at once.
    EXPECT_FLOAT_EQ(panel->panNumBox(1)->floatValue(), panShown);
    EXPECT_FLOAT_EQ(panel->volumeNumBox(3)->floatValue(), volShown);
    // The floats are compared exactly: the module must end up with the very value the slider
    // showed.
    EXPECT_TRUE(pumpUntil([&] {
        return moduleValue(AudioMixer::kMuteParam, 2).getInt() == 1 &&
               moduleFloat(AudioMixer::kPanParam, 1) == panShown && moduleFloat(AudioMixer::kVolumeParam, 3) == volShown;
    })) << moduleFloat(AudioMixer::kPanParam, 1) << " " << moduleFloat(AudioMixer::kVolumeParam, 3) << logs.take();
    // The other channels kept their values.
    EXPECT_EQ(moduleValue(AudioMixer::kMuteParam, 1).getInt(), 0);
    EXPECT_FLOAT_EQ(moduleFloat(AudioMixer::kVolumeParam, 0), 100.0f);
}

TEST_F(AudioMixerCtlrTest, ModuleChangesMoveTheirStripOnly)
{
    other()->setFloatParam(55.0f, AudioMixer::kVolumeParam, 3);
    other()->setFloatParam(0.5f, AudioMixer::kPanParam, 0);
    other()->setIntParam(1, AudioMixer::kMuteParam, 1);
    // One wait covers all three changes, so the test doesn't depend on the order in which they
    // arrive.
    EXPECT_TRUE(pumpUntil([&] {
        return panel->volumeSlider(3)->floatValue() == 55.0f && panel->volumeNumBox(3)->floatValue() == 55.0f &&
               panel->panNumBox(0)->floatValue() == 0.5f && panel->muteBtn(1)->intValue() == 1;
    })) << panel->volumeNumBox(3)->floatValue() << logs.take();
    // Strip 2 lies next to the changed strip 3 and must still show the initial 100.
    EXPECT_FLOAT_EQ(panel->volumeNumBox(2)->floatValue(), 100.0f);
    EXPECT_EQ(panel->muteBtn(0)->intValue(), 0);
}

TEST_F(AudioMixerCtlrTest, RenamedLabelNamesTheModuleChannel)
{
    // The rename dialog sets the label's text and tells the panel.
    panel->channelLabel(2)->setLabel(QStringLiteral("Bass"), true);
    EXPECT_TRUE(pumpUntil([&] { return moduleName(2) == "Bass"; })) << moduleName(2) << logs.take();
    EXPECT_EQ(moduleName(1), "");
    // A name another panel gives the module comes to this panel's label.
    other()->setProperty(AudioMixer::kPropItemName, ostrel_base::Integer::create(uiMemory(), 0),
                         ostrel_base::String::create(uiMemory(), "Kick"));
    EXPECT_TRUE(pumpUntil([&] { return label(0) == QStringLiteral("Kick"); })) << label(0).toStdString() << logs.take();
    EXPECT_EQ(moduleName(0), "Kick");
    EXPECT_EQ(label(2), QStringLiteral("Bass"));
    EXPECT_EQ(label(3), QStringLiteral("Input 4"));
}

TEST_F(AudioMixerCtlrTest, NamesOutsideTheFourChannelsChangeNothing)
{
    // A name for a fifth channel, as a message from the module would bring it.
    auto* message = ostrel_event::PropertyChangedMessage::create(
        uiMemory(), panel->moduleEid(), panel->selfEid(), AudioMixer::kPropItemName,
        ostrel_base::Integer::create(uiMemory(), 4), ostrel_base::String::create(uiMemory(), "Five"));
    // The message is handed over directly, so the labels can be checked at once. Its index 4 is
    // the first outside 0 to 3.
    panel->handleEvent(message);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(label(i), QStringLiteral("Input %1").arg(i + 1));
    // A label that is not a channel's names nothing.
    ostrel_views::ZVLabel stray(QRectF(0, 0, 40, 18), panel->bodyView());
    // Tag 5 belongs to the pan slider of the first strip. It lies within the strips' tag range but
    // is not a caption tag, which are 2, 10, 18 and 26.
    stray.setTag(5);
    stray.setDelegate(panel);
    stray.setLabel(QStringLiteral("Stray"), true);
    // There is no event to wait for when nothing should happen, so a fixed time is pumped to let a
    // wrongly sent name reach the module before the check.
    pumpFor(20);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(moduleName(i), "");
}

TEST_F(AudioMixerCtlrTest, NamesStoredBeforeThePanelShowOnIt)
{
    other()->setProperty(AudioMixer::kPropItemName, ostrel_base::Integer::create(uiMemory(), 3),
                         ostrel_base::String::create(uiMemory(), "Vox"));
    // The name must be in the module before the second panel exists; otherwise it could reach that
    // panel as an ordinary change and the request for stored names would go untested.
    ASSERT_TRUE(pumpUntil([&] { return moduleName(3) == "Vox"; }));
    // A new panel of the module asks for the names.
    auto made = std::make_unique<ZCAudioMixerCtlr>(QStringLiteral("Mix 2"), QStringLiteral("AudioMixer"),
                                                   QString::fromLatin1(AudioMixer::kRefStr), eid,
                                                   QStringLiteral("AudioMixerProto"), stack.get());
    auto* second = static_cast<ZCAudioMixerCtlr*>(stack->insertModuleCtlr(std::move(made), -1, false));
    EXPECT_TRUE(pumpUntil([&] { return second->channelLabel(3)->label() == QStringLiteral("Vox"); })) << logs.take();
    EXPECT_EQ(second->channelLabel(0)->label(), QStringLiteral("Input 1"));
}

TEST_F(AudioMixerCtlrTest, Picture)
{
    panel->channelLabel(1)->setLabel(QStringLiteral("Bass"), true);
    other()->setFloatParam(40.0f, AudioMixer::kVolumeParam, 2);
    ASSERT_TRUE(pumpUntil([&] { return panel->volumeNumBox(2)->floatValue() == 40.0f; }));
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("AudioMixer/namedChannels"));
    // The volume sliders' thumbs sit at different places for 100 and 40: the pixel under the
    // 100 thumb differs between the two rows.
    ostrel_views::ZVSlider* full = panel->volumeSlider(0);
    ostrel_views::ZVSlider* low = panel->volumeSlider(2);
    // For a slider 220 wide, 220 * 100 / 110 - 4 gives 196, just left of the position for 100,
    // while 40 sits at 80. The same x serves both rows because the strips share their columns.
    const int x = full->x() + int(float(full->width()) * 100.0f / 110.0f) - 4;
    const QColor a = ostrel_views_test::probe(shot, QPoint(x, full->y() + full->height() / 2));
    const QColor b = ostrel_views_test::probe(shot, QPoint(x, low->y() + low->height() / 2));
    EXPECT_FALSE(ostrel_views_test::sameColor(a, b, 10)) << a.name().toStdString() << " " << b.name().toStdString();
}

// ---------------- mixer scope ----------------

class MixerScopeCtlrTest : public MixerPanelFixture {
protected:
    void SetUp() override
    {
        MixerPanelFixture::SetUp();
        if (HasFatalFailure()) return;
        panel = addPanel<ZCMixerScopeCtlr>(MixerScope::kRefStr, MixerScope::kProtoName, MixerScope::kLevelParam);
        ASSERT_NE(panel, nullptr);
        // The module's first values have arrived: the default source is "Mix".
        ASSERT_TRUE(pumpUntil([&] { return panel->sourceMBtn()->intValue() == 4; })) << logs.take();
    }
    ZCMixerScopeCtlr* panel = nullptr;
};

// Each input takes five tags, so the solo button of input i has tag 6 + 5 * i, which is 16 for C.
// The operators, range, rate and source follow after the three inputs.
TEST_F(MixerScopeCtlrTest, BindsInOrderFromTagTwo)
{
    // Input A: caption 2, knob 3, box 4, mute 5, solo 6; B from 7; C from 12.
    EXPECT_EQ(panel->levelKnob(0)->tag(), 3);
    EXPECT_EQ(panel->levelNumBox(0)->tag(), 4);
    EXPECT_EQ(panel->muteBtn(0)->tag(), 5);
    EXPECT_EQ(panel->soloBtn(0)->tag(), 6);
    EXPECT_EQ(panel->levelKnob(1)->tag(), 8);
    EXPECT_EQ(panel->soloBtn(2)->tag(), 16);
    EXPECT_EQ(panel->mixOp1MBtn()->tag(), 18);
    EXPECT_EQ(panel->mixOp2MBtn()->tag(), 20);
    EXPECT_EQ(panel->rangeKnob()->tag(), 22);
    EXPECT_EQ(panel->rateNumBox()->tag(), 25);
    EXPECT_EQ(panel->sourceMBtn()->tag(), 27);
    EXPECT_EQ(panel->moduleSettingsDirName(), QStringLiteral("CV Mixer & Scope"));
    EXPECT_TRUE(ostrel_oc_ctl::ZCPanelClasses::hasPanelClass(QStringLiteral("ZCMixerScopeCtlr")));
}

TEST_F(MixerScopeCtlrTest, WidgetsAndModuleBothWays)
{
    ostrel_views_test::click(panel->muteBtn(1), mid(panel->muteBtn(1)));
    ostrel_views_test::click(panel->soloBtn(2), mid(panel->soloBtn(2)));
    ostrel_views::ZVMultiButton* op2 = panel->mixOp2MBtn();
    // Three quarters of the width falls in the right half of the row, and the wait below expects
    // value 1 from it.
    ostrel_views_test::click(op2, QPoint(op2->width() * 3 / 4, op2->height() / 2));
    EXPECT_TRUE(pumpUntil([&] {
        return moduleValue(MixerScope::kMuteParam, 1).getInt() == 1 && moduleValue(MixerScope::kSoloParam, 2).getInt() == 1 &&
               moduleValue(MixerScope::kMixOpBParam, 0).getInt() == 1;
    })) << logs.take();
    EXPECT_EQ(moduleValue(MixerScope::kMuteParam, 0).getInt(), 0);
    other()->setFloatParam(0.3f, MixerScope::kLevelParam, 2);
    other()->setIntParam(2, MixerScope::kScopeInputParam, 0);
    other()->setIntParam(55, 119, 0);
    EXPECT_TRUE(pumpUntil([&] {
        return panel->levelNumBox(2)->floatValue() == 0.3f && panel->sourceMBtn()->intValue() == 2 &&
               panel->rateNumBox()->intValue() == 55;
    })) << panel->levelNumBox(2)->floatValue() << logs.take();
}

TEST_F(MixerScopeCtlrTest, RangeSetsThePlotsScale)
{
    // Each range differs from the one before it, so a wait can't be satisfied by the scale left
    // from the previous round.
    for (int32_t r : {200, 1, 37}) {
        other()->setIntParam(r, 118, 0);
        // The scale is symmetric around zero: a range of 37 must give a plot from -37 to 37.
        EXPECT_TRUE(pumpUntil([&] {
            return panel->waveform()->maxValue() == float(r) && panel->waveform()->minValue() == -float(r);
        })) << r << " " << panel->waveform()->maxValue() << logs.take();
        EXPECT_EQ(panel->rangeNumBox()->intValue(), r);
    }
}

TEST_F(MixerScopeCtlrTest, OutputChangesScrollThePlotAndTheTickRedraws)
{
    ostrel_views::ZVWaveform* plot = panel->waveform();
    // Fatal, because front() and back() below are undefined on an empty vector.
    ASSERT_GT(plot->numDataPoints(), 0);
    // Draws whatever start-up left pending, so that the flag checked next starts out false and
    // later changes to it come from this test.
    panel->animate();
    QCoreApplication::processEvents();
    EXPECT_FALSE(plot->updated());
    // Each reported change of the output is one point, in order, as the module's batches of
    // changed values bring them.
    const float reported[] = {0.5f, -0.25f, 0.75f};
    // The values go straight into the panel's update method, so the plot can be checked without
    // pumping. The pointer refers to a local that lives only for one round of the loop.
    for (float v : reported) {
        const ostrel_base::ParamValue value = ostrel_base::ParamValue::fromFloat(v);
        panel->updateParamId(MixerScope::kOutputValueParam, 0, &value, 0);
    }
    const std::vector<float> values = plot->valuesInOrder();
    // Looks for the three values as an unbroken run anywhere in the plot, so a lost or swapped
    // point fails while older points around them do not matter.
    EXPECT_NE(std::search(values.begin(), values.end(), std::begin(reported), std::end(reported)), values.end());
    EXPECT_TRUE(plot->updated());
    // A ring's worth of a high output more: the plot has scrolled them in at its right edge.
    const ostrel_base::ParamValue high = ostrel_base::ParamValue::fromFloat(0.75f);
    // Sends as many points as the plot holds, which pushes out every earlier one. The repeated
    // equal value must still count as a new point each time.
    for (int32_t i = 0; i < plot->numDataPoints(); ++i)
        panel->updateParamId(MixerScope::kOutputValueParam, 0, &high, 0);
    EXPECT_EQ(plot->valuesInOrder().back(), 0.75f);
    EXPECT_EQ(plot->valuesInOrder().front(), 0.75f) << "the oldest points were dropped";
    // The tick draws them, and only then.
    QCoreApplication::processEvents();
    EXPECT_TRUE(plot->updated()) << "no drawing without a tick";
    panel->animate();
    QCoreApplication::processEvents();
    EXPECT_FALSE(plot->updated()) << "the tick drew the new points";
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("MixerScope/scrolling"));
    // The newest points (0.75 of the range 1) are bars above the middle line at the plot's right
    // edge; below the line there is none.
    const QPoint plotAt = plot->mapTo(panel->bodyView(), QPoint(0, 0));
    const int right = plotAt.x() + plot->width() * 9 / 10;
    const int midY = plotAt.y() + plot->height() / 2;
    // On a scale of -1 to 1 a bar of 0.75 covers 0.375 of the plot's height above the middle. The
    // probe at a fifth of the height is therefore inside the bar, and its mirror point below the
    // line is on the background.
    const QColor above = ostrel_views_test::probe(shot, QPoint(right, midY - plot->height() / 5));
    const QColor below = ostrel_views_test::probe(shot, QPoint(right, midY + plot->height() / 5));
    EXPECT_FALSE(ostrel_views_test::sameColor(above, below, 10))
        << above.name().toStdString() << " " << below.name().toStdString();
}

TEST_F(MixerScopeCtlrTest, AConstantOutputLeavesThePlotStill)
{
    ostrel_views::ZVWaveform* plot = panel->waveform();
    // Nothing feeds the inputs: whatever the module reports, nothing new comes in.
    pumpFor(60);
    // The first wait lets remaining start-up values come in before this snapshot, so that only
    // later arrivals can make the comparison fail.
    const std::vector<float> before = plot->valuesInOrder();
    pumpFor(60);
    EXPECT_EQ(plot->valuesInOrder(), before);
}

} // namespace
} // namespace ostrel_oc_ctl_test
