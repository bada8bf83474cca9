// The mixer's row and strips against a group controller per stack whose entities are a recording
// entity in the engine domain: the row's layout and drop targets, the move guard and what it
// sends, the session's move and deletion reports, the strips' colours, the preset list's height,
// level records (unknown stacks told once) and the bad input the Parts name.
#include "oc_ctl/support/ControllerFixture.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/ParamChangeCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/session/PresetDetail.h"
#include "oc_ctl/editors/mixer/ZCGroupDetailMixCtlr.h"
#include "oc_ctl/editors/mixer/ZCGroupInputMixCtlr.h"
#include "oc_ctl/editors/mixer/ZCGroupMixChannelCtlr.h"
#include "oc_ctl/editors/mixer/ZCMixerCtlr.h"
#include "oc_ctl/editors/mixer/ZVMixChannelScrollView.h"
#include "oc_ctl/editors/mixer/ZVMixerChannelsBgView.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/lists/ZVItemPicker.h"

#include <QCoreApplication>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <string>
#include <vector>

using namespace ostrel_oc_ctl_test;
using ostrel_base::EntityId;
using ostrel_oc_ctl::ZCGroupCtlr;
using ostrel_oc_ctl::ZCGroupDetailMixCtlr;
using ostrel_oc_ctl::ZCGroupMiniMixCtlr;
using ostrel_oc_ctl::ZCGroupMixChannelCtlr;
using ostrel_oc_ctl::ZCMixerCtlr;
using ostrel_oc_ctl::ZVMixChannelScrollView;

namespace {

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa". An empty search text still ends, because find() returns npos once the start lies past the
// end.
int mixerTestOccurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class MixerCtlrTest : public ControllerFixture {
protected:
    // The base fixture goes first because it provides main, on which the mixer is built. The last
    // two calls run the queue and drop what construction sent, so a test sees just its own events.
    void SetUp() override
    {
        ControllerFixture::SetUp();
        mixer = std::make_unique<ZCMixerCtlr>(main.get(), nullptr);
        // The session's stack commands land in the recording entity.
        mixer->setSessionEid(module);
        mixer->boxView()->resize(900, 620);
        cycle();
        clear();
    }
    // Takes things down in the reverse of the order they were built: the mixer with its strips,
    // then the stack controllers those strips were made for, then the fixture that owns main.
    void TearDown() override
    {
        mixer.reset();
        groups.clear();
        ControllerFixture::TearDown();
    }
    // n stacks with group ids 11, 12, ...; their output module is the recording entity.
    void addStacks(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Counts on from the stacks already there, so a second call continues the numbering:
            // after addStacks(2) the next stack has index 2 and group id 13.
            const int32_t index = int32_t(groups.size());
            auto group = std::make_unique<ZCGroupCtlr>(main.get(), nullptr, QStringLiteral("Stack %1").arg(index));
            group->setParent(main.get());
            main->setupController(group.get(), 3);
            // The last part of the entity id is what the strips report as groupId(): index 0 gives
            // 11 and index 3 gives 14.
            group->setGroupEids(EntityId{2, 3, 3, uint16_t(11 + index)}, module, module);
            mixer->createMixerChannelForGroup(group.get(), index);
            // Moving the unique_ptr does not move the controller, so the pointer given to the
            // mixer stays good when the vector grows.
            groups.push_back(std::move(group));
        }
        cycle();
        clear();
    }
    std::vector<int32_t> rowGroupIds() const
    {
        std::vector<int32_t> ids;
        for (ZCGroupMixChannelCtlr* strip : mixer->strips()) ids.push_back(strip->groupId());
        return ids;
    }
    // The 1116 commands sent since the last look, as (from, to).
    std::vector<std::pair<int32_t, int32_t>> movesSent()
    {
        // Delivers what is still queued before the events are read. Without it a command just sent
        // would be missed here and turn up in the next look.
        cycle();
        std::vector<std::pair<int32_t, int32_t>> out;
        for (ostrel_base::Event* e : events)
            if (auto* c = dynamic_cast<ostrel_event::ModelEditCommand*>(e); c && c->getType() == 1116)
                out.emplace_back(c->getIndex(), c->getIndex2());
        // Empties the record, events of other types included, so that each call reports just what
        // came after the one before.
        clear();
        return out;
    }
    // Sent as from module, the id that setSessionEid() gave the mixer. A move (1116) carries its
    // data in list, and a deletion (1104) names the stack in modelId.
    ostrel_event::ModelEditedMessage* sessionReport(uint32_t type, const EntityId& modelId, ostrel_base::Object* list)
    {
        return ostrel_event::ModelEditedMessage::create(ui.mm, type, 0, module, EntityId{}, modelId, nullptr, list);
    }
    // The list a 1116 report carries: the index moved from, then the index moved to.
    ostrel_base::ArrayList* pair(int32_t a, int32_t b)
    {
        auto* list = ostrel_base::ArrayList::create(ui.mm, 0, 2);
        list->add(ostrel_base::Integer::create(ui.mm, a));
        list->add(ostrel_base::Integer::create(ui.mm, b));
        return list;
    }
    // The stack's own entity id is the source, so the receiver takes this for a report from that
    // stack.
    ostrel_base::Event* groupProperty(int index, uint32_t id, ostrel_base::Object* value)
    {
        return ostrel_event::PropertyChangedMessage::create(ui.mm, groups[size_t(index)]->groupEid(), EntityId{}, id,
                                                            nullptr, value);
    }

    std::unique_ptr<ZCMixerCtlr> mixer;
    std::vector<std::unique_ptr<ZCGroupCtlr>> groups;
};

TEST_F(MixerCtlrTest, StripsLieLeftToRightAndADragMarksTheGapItWouldFill)
{
    addStacks(4);
    ASSERT_EQ(rowGroupIds(), (std::vector<int32_t>{11, 12, 13, 14}));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mixer->strips()[i]->boxView()->frame().x(), 100.0 * double(i));
        EXPECT_EQ(mixer->strips()[i]->boxView()->parentWidget(), mixer->channelsBgView());
    }
    EXPECT_EQ(mixer->channelsBgView()->width(), 400);
    const double h = mixer->channelsBgView()->height();
    struct Case {
        double x;
        int32_t offset; // -1: no target, the offset stays as it was
        QRectF marker;
    };
    // This rectangle is the answer for "no target"; it is not an empty one.
    const QRectF none(0, 0, 1, 1);
    // Gives the offset a known start, so the first case, which has no target, can show that it was
    // left alone.
    mixer->scrollView()->setItemInsertOffset(-1);
    // Strips are 100 wide, so x = 150 lies on strip 1 and marks that strip's left edge, offset 1.
    // x = 450 lies within 100 past the last strip and means append, offset 4. x = 50 would mean
    // offset 0, before the first strip, and x = 550 is too far out, so both have no target.
    for (const Case& c : {Case{50, -1, none}, Case{150, 1, QRectF(100, 0, 4, h)}, Case{250, 2, QRectF(200, 0, 4, h)},
                          Case{399, 3, QRectF(300, 0, 4, h)}, Case{450, 4, QRectF(400, 0, 4, h)}, Case{550, -1, none}}) {
        // Read again for each case, since the call below sets the offset as a side effect. At x =
        // 550 it must still be the 4 left by the case before.
        const int32_t before = mixer->scrollView()->itemInsertOffset();
        EXPECT_EQ(mixer->dragTargetRectForPoint(QPointF(c.x, 300), 2), c.marker) << c.x;
        EXPECT_EQ(mixer->scrollView()->itemInsertOffset(), c.offset < 0 ? before : c.offset) << c.x;
    }
    // The drag data: group id, then the strip's index, eight bytes.
    const QByteArray data = mixer->getPasteboardDataForGroupCtlr(mixer->strips()[2]);
    // The third strip carries group id 11 + 2 = 13 and index 2. Seven or nine bytes give no
    // reference at all, so a cut or padded payload is not read in part.
    const auto ref = ZVMixChannelScrollView::readStripRef(data);
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(ref->groupId, 13u);
    EXPECT_EQ(ref->index, 2u);
    EXPECT_FALSE(ZVMixChannelScrollView::readStripRef(data.left(7)).has_value());
    EXPECT_FALSE(ZVMixChannelScrollView::readStripRef(data + "x").has_value());
    // An empty row has no target.
    MixerCtlrTest::TearDown();
    // Builds a new mixer with no stacks in the same test. The framework calls TearDown() again at
    // the end, so the fixture has to be whole by then.
    MixerCtlrTest::SetUp();
    EXPECT_EQ(mixer->dragTargetRectForPoint(QPointF(50, 10), 2), none);
    EXPECT_EQ(mixer->channelsBgView()->width(), 0);
}

TEST_F(MixerCtlrTest, OnlyLegalMovesOfThisRowsStripsAreSentAndTheRowWaitsForTheSession)
{
    addStacks(4);
    struct Case {
        uint32_t groupId;
        int32_t draggedIndex; // what the drag data says
        int32_t to;
        std::vector<std::pair<int32_t, int32_t>> sent;
    };
    // The target is a gap, not a strip: with four strips 4 is the gap after the last one, and 5 is
    // out of range. Strip 13 at index 2 lies between gaps 2 and 3, so a drop into either changes
    // nothing. For {13, 4, 1} the group id finds the strip at 2, so (2, 1) is sent although the
    // drag said 4.
    const std::vector<Case> cases = {
        {11, 0, 2, {}},            // the clock stack's strip stays first
        {13, 2, 0, {}},            // nothing goes before it
        {13, 2, 5, {}},            // past the end
        {99, 2, 1, {}},            // a strip of another project's mixer
        {13, 4, 1, {{2, 1}}},      // the index comes from the strip, not from the drag
        {14, 3, 1, {{3, 1}}},      // 3 -> 1
        {12, 1, 4, {{1, 4}}},      // to the end of the row
        {13, 2, 2, {}},            // into its own gaps: nothing to do
        {13, 2, 3, {}},
    };
    for (const Case& c : cases) {
        // The argument order is from, to, group id, which differs from the order of the Case
        // fields.
        mixer->moveGroupChannelFrom(c.draggedIndex, c.to, c.groupId);
        EXPECT_EQ(movesSent(), c.sent) << c.groupId << " to " << c.to;
        EXPECT_EQ(rowGroupIds(), (std::vector<int32_t>{11, 12, 13, 14})) << "the row waits for the session";
    }
    // The session's reports move the row (to at the count appends) and delete strips.
    mixer->handleEvent(sessionReport(1116, EntityId{}, pair(3, 1)));
    EXPECT_EQ(rowGroupIds(), (std::vector<int32_t>{11, 14, 12, 13}));
    // The target counts gaps while the strip is still in place. Strip 14 at index 1 moves to gap
    // 4, the end, and has index 3 once it has been taken out of its old place.
    mixer->handleEvent(sessionReport(1116, EntityId{}, pair(1, 4)));
    EXPECT_EQ(rowGroupIds(), (std::vector<int32_t>{11, 12, 13, 14}));
    // The frames must follow the new order as well: index 3 lies at 3 * 100.
    EXPECT_EQ(mixer->strips()[3]->boxView()->frame().x(), 300.0);
    // A report without two Integers, or outside the row, moves nothing.
    auto* text = ostrel_base::ArrayList::create(ui.mm, 0, 2);
    // The String "3" is not read as a number, so one wrong element voids the whole report even
    // though the other is a valid Integer.
    text->add(ostrel_base::String::create(ui.mm, "3"));
    text->add(ostrel_base::Integer::create(ui.mm, 1));
    mixer->handleEvent(sessionReport(1116, EntityId{}, text));
    mixer->handleEvent(sessionReport(1116, EntityId{}, nullptr));
    // The row has indices 0 to 3, so 4 as the source is one past the end, although it is a legal
    // target.
    mixer->handleEvent(sessionReport(1116, EntityId{}, pair(4, 1)));
    EXPECT_EQ(rowGroupIds(), (std::vector<int32_t>{11, 12, 13, 14}));
    // Deletion goes by entity id, not by index: groups[1] is stack 12. The strips to its right
    // close up, so 13 moves from x = 200 to x = 100.
    mixer->handleEvent(sessionReport(1104, groups[1]->groupEid(), nullptr));
    EXPECT_EQ(rowGroupIds(), (std::vector<int32_t>{11, 13, 14}));
    EXPECT_EQ(mixer->strips()[1]->boxView()->frame().x(), 100.0);
    // The stack controller still lives in the fixture after its strip is gone, so it must not keep
    // a pointer to it.
    EXPECT_EQ(groups[1]->mixChannelCtlr(), nullptr) << "the stack lost its strip";
}

TEST_F(MixerCtlrTest, LevelRecordsReachTheirStripsAndAnUnknownStackIsToldOnce)
{
    addStacks(2);
    auto* values = ostrel_base::ParamValueArray::create(ui.mm, 16);
    // The unknown stack 77 comes up in each of the three rounds, yet one log line is expected.
    for (int tick = 0; tick < 3; ++tick) {
        values->clear();
        // Each record is three floats: group id, channel, level in dB. This gives (12, 1, -6) and
        // (77, 0, -3); the lone 11 has no channel or level and is skipped.
        for (float v : {12.0f, 1.0f, -6.0f, 77.0f, 0.0f, -3.0f, 11.0f}) // a partial record at the end
            values->addFloat(v);
        mixer->handleAudioMetering(values, 1);
    }
    ZCGroupMixChannelCtlr* strip = mixer->strips()[1];
    // Strip 1 belongs to stack 12. Its channel 1 took the -6, while channel 0 got no record and
    // keeps the meter's resting value of -90.
    EXPECT_FLOAT_EQ(strip->levelMeter()->currValue(1), -6.0f);
    EXPECT_FLOAT_EQ(strip->levelMeter()->currValue(0), -90.0f);
    EXPECT_EQ(mixer->unknownGroupLogs(), 1);
    EXPECT_EQ(mixerTestOccurrences(logs.take(), "attempt to fetch invalid group, groupId: 77"), 1);
    // Inputs go to the input section's meter; the clock stack's strip takes none.
    values->clear();
    for (float v : {12.0f, 0.0f, -20.0f, 11.0f, 0.0f, -20.0f}) values->addFloat(v);
    // The clock property is handed directly to both the stack's controller and its strip before
    // any input level is sent, so the strip is a clock strip by the time the record for 11
    // arrives.
    groups[0]->handleEvent(groupProperty(0, 2008, ostrel_base::Integer::create(ui.mm, 1)));
    mixer->strips()[0]->handleEvent(groupProperty(0, 2008, ostrel_base::Integer::create(ui.mm, 1)));
    mixer->handleAudioMetering(values, 0);
    EXPECT_FLOAT_EQ(strip->inputMixCtlr()->audioInMeter()->currValue(0), -20.0f);
    EXPECT_TRUE(mixer->strips()[0]->isClockChannel());
    // isVisibleTo() asks whether the button would show if the strip's box were shown. Plain
    // isVisible() is also false while a parent is hidden, so it could not tell a hidden button
    // from an unshown window.
    EXPECT_FALSE(mixer->strips()[0]->muteBtn()->isVisibleTo(mixer->strips()[0]->boxView()));
    EXPECT_FALSE(mixer->strips()[0]->inputMixCtlr()->audioInputMenu()->isVisibleTo(mixer->strips()[0]->boxView()));
    EXPECT_FLOAT_EQ(mixer->strips()[0]->inputMixCtlr()->audioInMeter()->currValue(0), -90.0f);
    // Nothing at all: logged, nothing metered.
    mixer->handleAudioMetering(nullptr, 1);
    EXPECT_EQ(mixerTestOccurrences(logs.take(), "invalid PVA"), 1);
    // The master meters: output 0 the main mix, any other the alternate; anything else is no array.
    values->clear();
    // Master records have the same three-float form with the output in place of the group id: (0,
    // 0, -12) for the main mix and (1, 1, -30) for the alternate.
    for (float v : {0.0f, 0.0f, -12.0f, 1.0f, 1.0f, -30.0f}) values->addFloat(v);
    mixer->handleMasterAudioLevelChanges(values);
    EXPECT_FLOAT_EQ(mixer->mainOutMeter()->currValue(0), -12.0f);
    EXPECT_FLOAT_EQ(mixer->altOutMeter()->currValue(1), -30.0f);
    // An Integer is not a level array, so the call is ignored and the main meter keeps the -12
    // from the records before.
    mixer->handleMasterAudioLevelChanges(ostrel_base::Integer::create(ui.mm, 3));
    EXPECT_FLOAT_EQ(mixer->mainOutMeter()->currValue(0), -12.0f);
}

TEST_F(MixerCtlrTest, StackColourNameAndClockPropertiesAndTheirBadForms)
{
    addStacks(2);
    ZCGroupMixChannelCtlr* strip = mixer->strips()[1];
    const QColor brightBlue = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("CadmoBrightBlueClr"));
    const QColor sel = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SelClr"));
    struct Case {
        QColor color;
        QColor mute, solo, pan;
    };
    const QColor grey = QColor::fromRgbF(0.5, 0.5, 0.5);
    const QColor red = QColor::fromRgbF(0.9, 0.1, 0.1);
    // With the grey stack colour mute, solo and pan turn grey too; with red they take their own
    // accent colours. Aux knob and volume slider follow the stack colour in both cases. Red comes
    // last because the bad forms below are checked against it.
    for (const Case& c : {Case{grey, grey, grey, grey}, Case{red, brightBlue, QColor(255, 140, 0), sel}}) {
        strip->handleEvent(groupProperty(1, 4003, ostrel_base::Color::create(ui.mm, float(c.color.redF()),
                                                                             float(c.color.greenF()),
                                                                             float(c.color.blueF()), 1.0f)));
        // rgb() compares eight bits per channel and treats alpha as opaque, so the trip through
        // float parts does not upset the equality.
        EXPECT_EQ(strip->nameLabel()->backgroundColor().rgb(), c.color.rgb());
        EXPECT_EQ(strip->muteBtn()->mainColor().rgb(), c.mute.rgb()) << c.color.name().toStdString();
        EXPECT_EQ(strip->soloBtn()->mainColor().rgb(), c.solo.rgb()) << c.color.name().toStdString();
        EXPECT_EQ(strip->panKnob()->mainColor().rgb(), c.pan.rgb()) << c.color.name().toStdString();
        EXPECT_EQ(strip->auxKnob(3)->mainColor().rgb(), c.color.rgb());
        EXPECT_EQ(strip->volumeSlider()->mainColor().rgb(), c.color.rgb());
    }
    strip->handleEvent(groupProperty(1, 4001, ostrel_base::String::create(ui.mm, "Bass")));
    EXPECT_EQ(strip->nameLabel()->label(), QStringLiteral("Bass"));
    // Bad forms change nothing.
    strip->handleEvent(groupProperty(1, 4001, ostrel_base::Integer::create(ui.mm, 4)));
    // A null value must not reset the colour: the label is still red afterwards.
    strip->handleEvent(groupProperty(1, 4003, nullptr));
    // The text "1" does not count as the Integer 1, so the strip does not turn into a clock strip.
    strip->handleEvent(groupProperty(1, 2008, ostrel_base::String::create(ui.mm, "1")));
    EXPECT_EQ(strip->nameLabel()->label(), QStringLiteral("Bass"));
    EXPECT_EQ(strip->nameLabel()->backgroundColor().rgb(), red.rgb());
    EXPECT_FALSE(strip->isClockChannel());
    // 2008 of 0 keeps the full strip.
    strip->handleEvent(groupProperty(1, 2008, ostrel_base::Integer::create(ui.mm, 0)));
    EXPECT_FALSE(strip->isClockChannel());
    EXPECT_TRUE(strip->muteBtn()->isVisibleTo(strip->boxView()));
}

TEST_F(MixerCtlrTest, ThePresetListGrowsWithItsPresetsAndNeverShrinksBelowItsView)
{
    addStacks(2);
    ZCGroupMixChannelCtlr* strip = mixer->strips()[1];
    strip->presetScrollView()->resize(96, 200);
    // 30 presets need 450, which is 15 a row. Five rows would need just 75, less than the view's
    // 200, so the view's height wins. The short list comes second, which also shows that the
    // picker gets smaller again.
    for (auto [presets, height] : {std::pair{30, 450}, std::pair{5, 200}}) {
        auto* list = ostrel_base::ArrayList::create(ui.mm, 0, uint32_t(presets));
        for (int i = 0; i < presets; ++i)
            list->add(ostrel_model::PresetDetail::create(ui.mm, ostrel_base::String::create(ui.mm, "P"), 100 + i));
        // The report goes to the stack's controller and not to the strip, so the checks below also
        // show that the stack passes its presets on.
        groups[1]->handleEvent(ostrel_event::PropertyChangedMessage::create(ui.mm, groups[1]->groupEid(), EntityId{},
                                                                           2001, nullptr, list));
        EXPECT_FLOAT_EQ(strip->calcPresetPickerTargetHeight(), float(height)) << presets;
        EXPECT_EQ(strip->presetPicker()->height(), height) << presets;
        EXPECT_EQ(strip->numItemsForPicker(0), presets);
    }
    // One column: the name.
    EXPECT_EQ(strip->labelForItem(0, 0, 0), QStringLiteral("P"));
    EXPECT_TRUE(strip->labelForItem(0, 1, 0).isEmpty());
}

// ---- the detailed and compact mix panels, alone ----

class GroupMixPanelsTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        parent = makeController(3);
    }
    // The panels are locals of the tests and are already destroyed here, so none of them outlives
    // the parent it was given.
    void TearDown() override
    {
        parent.reset();
        ControllerFixture::TearDown();
    }
    ostrel_base::Event* fromGroup(uint32_t id, ostrel_base::Object* value)
    {
        return ostrel_event::PropertyChangedMessage::create(ui.mm, groupEid, EntityId{}, id, nullptr, value);
    }
    // The parameter changes sent since the last look: (parameter, index, value).
    std::vector<std::tuple<uint32_t, uint32_t, float>> sentParams()
    {
        // As with the moves, the queue runs first and the record is emptied last, so each call
        // covers just the time since the one before.
        cycle();
        std::vector<std::tuple<uint32_t, uint32_t, float>> out;
        for (ostrel_base::Event* e : events)
            if (auto* c = dynamic_cast<ostrel_event::ParamChangeCommand*>(e))
                out.emplace_back(c->getParamId(), c->getIndex(), c->getParamValue().asFloat());
        clear();
        return out;
    }
    // No controller stands behind this id. It is the source the panels are told to listen to, and
    // fromGroup() uses the same one.
    const EntityId groupEid{2, 3, 3, 40};
    std::unique_ptr<RecordingCtlr> parent;
};

TEST_F(GroupMixPanelsTest, BothPanelsStayInertUntilTheStackNamesItsOutputModule)
{
    ZCGroupDetailMixCtlr detail(main.get(), QStringLiteral("Keys"), groupEid, parent.get());
    ZCGroupMiniMixCtlr mini(main.get(), QStringLiteral("Keys"), groupEid, parent.get());
    for (ostrel_oc_ctl::ZCGroupMixPanelBase* panel :
         std::initializer_list<ostrel_oc_ctl::ZCGroupMixPanelBase*>{&detail, &mini}) {
        // Tag 0 marks a control that no parameter is tied to yet. A change reported with it must
        // send nothing, which the empty list after the loop confirms for both panels.
        EXPECT_FALSE(panel->bound());
        EXPECT_EQ(panel->muteBtn()->tag(), 0);
        panel->viewChangedIntValue(panel->muteBtn()->tag(), 1);
        // A parameter report before the module is known changes nothing either.
        panel->handleEvent(ostrel_event::PropertyChangedMessage::create(ui.mm, module, EntityId{}, 1001, nullptr, nullptr));
    }
    EXPECT_TRUE(sentParams().empty());
    // The stack names its output module; then on/off follows the stack.
    for (ostrel_oc_ctl::ZCGroupMixPanelBase* panel :
         std::initializer_list<ostrel_oc_ctl::ZCGroupMixPanelBase*>{&detail, &mini}) {
        // This is the step that binds a panel: the reference gives it the module to send to, and
        // its controls get tags above 0.
        panel->handleEvent(fromGroup(2003, ostrel_base::EntityRef::create(ui.mm, module)));
        EXPECT_TRUE(panel->bound());
        EXPECT_EQ(panel->groupOutEid(), module);
        EXPECT_GT(panel->muteBtn()->tag(), 0);
        panel->handleEvent(fromGroup(2010, ostrel_base::Integer::create(ui.mm, 1)));
        EXPECT_EQ(panel->onOffBtn()->intValue(), 1);
    }
    // The detailed panel's level spans the module's -50 to 0 dB; the compact one's -40 to +6.
    EXPECT_FLOAT_EQ(detail.volumeSlider()->minValue(), -50.0f);
    EXPECT_FLOAT_EQ(detail.volumeSlider()->maxValue(), 0.0f);
    EXPECT_FLOAT_EQ(mini.volumeSlider()->minValue(), -40.0f);
    EXPECT_FLOAT_EQ(mini.volumeSlider()->maxValue(), 6.0f);
    detail.viewChangedIntValue(detail.muteBtn()->tag(), 1);
    detail.viewChangedFloatValue(detail.auxKnob(5)->tag(), 0.5f);
    // Mute goes out as parameter 58 and the aux knob as 228 with its own number, 5, as the index.
    // The list covers everything since the empty look above, so binding and the on/off report sent
    // no parameter change themselves.
    EXPECT_EQ(sentParams(), (std::vector<std::tuple<uint32_t, uint32_t, float>>{{58, 0, 1.0f}, {228, 5, 0.5f}}));
}

TEST_F(GroupMixPanelsTest, TheCompactSliderAtItsTopSendsTheModulesTopAndAClockStackHidesItsControls)
{
    ZCGroupMiniMixCtlr mini(main.get(), QStringLiteral("Clock"), groupEid, parent.get());
    mini.handleEvent(fromGroup(2003, ostrel_base::EntityRef::create(ui.mm, module)));
    ASSERT_TRUE(mini.bound());
    // Drops whatever binding may have caused, so that the first look in the loop holds one change.
    clear();
    // The slider's +6 goes out as 0, the module's top, while -3 and -40 pass unchanged.
    for (auto [shown, sent] : {std::pair{6.0f, 0.0f}, std::pair{-3.0f, -3.0f}, std::pair{-40.0f, -40.0f}}) {
        mini.viewChangedFloatValue(mini.volumeSlider()->tag(), shown);
        const auto params = sentParams();
        // Asserted, not just expected, because the next lines read element 0 of this list.
        ASSERT_EQ(params.size(), 1u) << shown;
        EXPECT_EQ(std::get<0>(params[0]), 214u);
        EXPECT_FLOAT_EQ(std::get<2>(params[0]), sent) << shown;
    }
    mini.setGroupColor(QColor(200, 40, 40));
    EXPECT_EQ(mini.groupColor(), QColor(200, 40, 40));
    EXPECT_EQ(mini.auxKnob(7)->mainColor(), QColor(200, 40, 40));
    // The text "1" is refused first, while the panel is still an ordinary one; after the Integer
    // below, this check could no longer tell the two apart.
    mini.handleEvent(fromGroup(2008, ostrel_base::String::create(ui.mm, "1")));
    EXPECT_FALSE(mini.isClockChannel());
    mini.handleEvent(fromGroup(2008, ostrel_base::Integer::create(ui.mm, 1)));
    EXPECT_TRUE(mini.isClockChannel());
    EXPECT_FALSE(mini.volumeSlider()->isVisibleTo(mini.groupMiniMixView()));
    EXPECT_FALSE(mini.auxKnob(0)->isVisibleTo(mini.groupMiniMixView()));
}

} // namespace
