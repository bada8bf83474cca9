// The stack's presets as the interface handles them: the picker's answers and edits, the preset
// commands, the preset panel and the preset detail sheet, against a group controller whose
// group is a recording entity in the engine domain (every command it sends is kept).
#include "oc_ctl/support/ControllerFixture.h"
#include "views/support/ViewTestSupport.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/PresetCommand.h"
#include "event/PresetMessage.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "model/session/PresetDetail.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCGroupPresetCtlr.h"
#include "oc_ctl/windows/presets/ZCPresetDetailCtlr.h"
#include "oc_ctl/windows/presets/ZCPresetPickerSource.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVItemPicker.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

using namespace ostrel_oc_ctl_test;
using ostrel_base::EntityId;
using ostrel_model::PresetDetail;
using ostrel_oc_ctl::ZCGroupCtlr;
using ostrel_oc_ctl::ZCGroupPresetCtlr;
using ostrel_oc_ctl::ZCPresetDetailCtlr;
using ostrel_oc_ctl::ZCPresetPickerSource;

namespace {

// Fixture shared by the TEST_F cases below. It builds a group controller under the main
// controller, points it at the recording entity `module`, and keeps a plain pointer to the group's
// preset panel. A test plays the engine's part by passing property() or preset messages to
// handleEvent(), then reads with sent() what the controller sent in return. Since the entity only
// records, a change such as a new current preset has to be reported by the test itself.
class GroupPresetsTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first: the controller below is built on main and addressed to
        // module, which it provides.
        ControllerFixture::SetUp();
        group = std::make_unique<ZCGroupCtlr>(main.get(), nullptr, QStringLiteral("Stack 1"));
        group->setParent(main.get());
        main->setupController(group.get(), 3);
        group->setGroupEids(module, EntityId{}, EntityId{});
        panel = group->groupPresetCtlr();
        panel->view()->resize(280, 480);
        // Drain what construction and resizing queued, then clear the record, so that a test's
        // first sent() holds only what the test caused.
        settle();
        cycle();
        clear();
    }
    void TearDown() override
    {
        // The group is a child of main but is owned by this unique_ptr, so it has to go before the
        // base fixture takes main down. If the parent deleted it first, the pointer would delete
        // it a second time.
        group.reset();
        ControllerFixture::TearDown();
    }
    static void settle()
    {
        // Handling one posted event can post another, for example a layout request after a resize,
        // so a single pass might stop halfway.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // A null name makes a record without a name object, which differs from an empty string. The
    // length defaults to 16 beats.
    PresetDetail* preset(const char* name, int32_t id, int32_t beats = 16)
    {
        auto* d = PresetDetail::create(ui.mm, name ? ostrel_base::String::create(ui.mm, name) : nullptr, id);
        d->setLengthBeats(beats);
        return d;
    }
    // The value comes before the optional argument here, while create() takes the argument first.
    // Keep the swap in mind when adding a call.
    ostrel_base::Event* property(uint32_t id, ostrel_base::Object* value, ostrel_base::Object* arg = nullptr)
    {
        return ostrel_event::PropertyChangedMessage::create(ui.mm, module, EntityId{}, id, arg, value);
    }
    // A list of n presets "P0".. with ids 100 + i.
    void givePresets(int n)
    {
        // The size passed stays above zero even when n is 0.
        auto* list = ostrel_base::ArrayList::create(ui.mm, uint32_t(n + 1));
        // The temporary UTF-8 buffer lives until the end of the full statement, so the character
        // pointer is valid while preset() makes its String from it.
        for (int i = 0; i < n; ++i)
            list->add(preset(QStringLiteral("P%1").arg(i).toUtf8().constData(), 100 + i));
        // Property 2001 carries the preset list. Sending it again, as the scrolling test does,
        // replaces the list.
        group->handleEvent(property(2001, list));
    }
    // Property 2004 reports the current preset as an index counted from 0, not as a preset id.
    void makeCurrent(int32_t n) { group->handleEvent(property(2004, ostrel_base::Integer::create(ui.mm, n))); }
    // What the group was sent since the last look: "1107:0:2" for a preset command, "p2022[1]=3"
    // for a property with an argument, "p3302=3" without, "e1113:0:2" for a move, "l3009:1" for a
    // learn.
    QStringList sent()
    {
        // Let pending commands reach the recording entity before its events are read.
        cycle();
        QStringList out;
        for (ostrel_base::Event* e : events) {
            if (auto* c = dynamic_cast<ostrel_event::PresetCommand*>(e)) {
                out.append(QStringLiteral("%1:%2:%3").arg(c->getType()).arg(c->getPresetNum()).arg(c->getSelectNum()));
            } else if (auto* p = dynamic_cast<ostrel_event::PropertyCommand*>(e)) {
                // A learn is a PropertyCommand too, so it is picked out by its command type before
                // the property id is looked at. Its property id field holds the index of the
                // preset: learning for the record at index 2 gives "l3009:2".
                if (p->getType() == ZCGroupCtlr::kLearnPresetAssign) {
                    out.append(QStringLiteral("l%1:%2").arg(p->getType()).arg(p->getPropertyId()));
                    continue;
                }
                // The edited marks (2034, 2035) every preset command sends are counted apart.
                if (p->getPropertyId() == ZCGroupCtlr::kPropGroupEdited ||
                    p->getPropertyId() == ZCGroupCtlr::kPropModulesEdited) {
                    // The marks are left out of the text so the expected lists stay short. The
                    // count grows over calls to sent() until a test sets it back to 0.
                    ++editedMarks;
                    continue;
                }
                QString text = QStringLiteral("p%1").arg(p->getPropertyId());
                // Only Integer arguments and values are written out. An object of another kind
                // leaves the text as the bare property id, except for a preset record, which adds
                // "=detail".
                if (auto* a = dynamic_cast<ostrel_base::Integer*>(p->getArgObject()))
                    text += QStringLiteral("[%1]").arg(a->getValue());
                if (auto* v = dynamic_cast<ostrel_base::Integer*>(p->getValueObject()))
                    text += QStringLiteral("=%1").arg(v->getValue());
                if (dynamic_cast<PresetDetail*>(p->getValueObject())) text += QStringLiteral("=detail");
                out.append(text);
            } else if (auto* m = dynamic_cast<ostrel_event::ModelEditCommand*>(e); m && m->getType() == 1113) {
                // A move is written as its bare type. Model edits of other types add nothing to
                // the list.
                out.append(QStringLiteral("e1113"));
            }
        }
        // Copy and retain the events before clear(), so that lastSentDetail() can still read them
        // after the record is emptied.
        lastSent.assign(events.begin(), events.end());
        for (ostrel_base::Event* e : lastSent) e->retain();
        clear();
        return out;
    }
    // Searches from the newest event back, so the latest record sent wins. The result is borrowed
    // from an event held in lastSent: use it before dropLastSent(). Null means the last sent() saw
    // no record.
    PresetDetail* lastSentDetail()
    {
        for (auto it = lastSent.rbegin(); it != lastSent.rend(); ++it)
            if (auto* p = dynamic_cast<ostrel_event::PropertyCommand*>(*it))
                if (auto* d = dynamic_cast<PresetDetail*>(p->getValueObject())) return d;
        return nullptr;
    }
    // Gives back the references taken by sent() and empties the vector, so that a second call
    // releases nothing twice.
    void dropLastSent()
    {
        for (ostrel_base::Event* e : lastSent) e->release();
        lastSent.clear();
    }

    std::unique_ptr<ZCGroupCtlr> group;
    // Borrowed from the group; it must not be used once the group is reset.
    ZCGroupPresetCtlr* panel = nullptr;
    // The events seen by the latest sent(), held with a reference of their own.
    std::vector<ostrel_base::Event*> lastSent;
    int editedMarks = 0;
};

// ---- the picker's answers ----

TEST(PresetPickerLabels, EveryColumnLabelsItsField)
{
    using S = ZCPresetPickerSource;
    // A rating from 1 to 5 shows one star fewer than its number, so 3 gives "**". Both 0 and 1
    // show nothing.
    const std::vector<std::pair<int32_t, QString>> ratings = {{1, ""}, {2, "*"}, {3, "**"}, {4, "***"}, {5, "****"}, {0, ""}};
    for (const auto& [rating, text] : ratings) EXPECT_EQ(S::ratingLabel(rating), text) << rating;
    // Only letters get a quoted label, and their case is kept. A digit, a space or 0 gives an
    // empty label.
    const std::vector<std::pair<uint32_t, QString>> keys = {{0, ""}, {'x', "'x'"}, {'Q', "'Q'"}, {'7', ""}, {' ', ""}};
    for (const auto& [key, text] : keys) EXPECT_EQ(S::keyLabel(key), text) << key;
    // Type, number and channel. Note names count octaves from -2: 48 / 12 - 2 = 2 gives C2, and 61
    // is one semitone above C3, so Db3. Channels are stored from 0 and shown from 1, so 2 reads
    // "c3" and 15 reads "c16". Types 0 and 9 have no label, whatever the number.
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t, QString>> assigns = {
        {0, 48, 2, ""},        {1, 48, 2, "C2, c3"}, {1, 61, 0, "Db3, c1"}, {2, 5, 0, "p5, c1"},
        {3, 7, 15, "c7, c16"}, {9, 1, 1, ""}};
    for (const auto& [type, number, channel, text] : assigns)
        EXPECT_EQ(S::assignLabel(type, number, channel), text) << type << " " << number;
    EXPECT_EQ(S::playCountLabel(0), "-");
    EXPECT_EQ(S::playCountLabel(3), "3");
    // The unit shortens for a three-digit length: 99 still reads "99 bts" while 120 reads "120b".
    EXPECT_EQ(S::lengthLabel(16), "16 bts");
    EXPECT_EQ(S::lengthLabel(99), "99 bts");
    EXPECT_EQ(S::lengthLabel(120), "120b");
    const std::vector<std::pair<int32_t, float>> widths = {{0, 50}, {1, 100}, {2, 25}, {3, 100}, {4, 40}, {5, 40}, {6, 50}};
    for (const auto& [column, width] : widths) EXPECT_EQ(S::widthForColumn(column), width) << column;
}

TEST_F(GroupPresetsTest, WithoutAListThePickerGetsOneNeutralRowAndThenTheRecordsFields)
{
    ZCPresetPickerSource* source = group->presetPickerSource();
    // No list has been delivered yet, and the source still reports one row, with an empty label
    // and zero flags and plays.
    EXPECT_EQ(source->numItems(), 1);
    EXPECT_EQ(source->labelForItem(0, 0), "");
    EXPECT_EQ(source->flagsForItem(0), 0u);
    EXPECT_EQ(source->playCountForItem(0), 0);
    // The themed preset colour is the fallback for the neutral row, and further down for a record
    // that has no colour.
    const QColor prst = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("PrstClr"));
    EXPECT_EQ(source->colorForItem(0), prst);

    auto* list = ostrel_base::ArrayList::create(ui.mm, 3);
    PresetDetail* full = preset("Verse", 7, 120);
    full->setRating(3);
    full->setKeyAssign('v');
    full->setMidiAssignType(1);
    full->setMidiAssignNumber(48);
    full->setMidiAssignChannel(2);
    full->setPlayCount(3);
    // The negative loop count has to come back unchanged from loopCountForItem().
    full->setLoopCount(-1);
    full->setLoopFlags(2);
    full->setNotes(ostrel_base::String::create(ui.mm, "quiet"));
    // Components outside 0..1 are clamped when shown.
    full->setColor(ostrel_base::Color::create(ui.mm, 1.5f, -0.25f, 0.5f, 1.0f));
    list->add(full);
    PresetDetail* bare = preset(nullptr, 8, 16); // no name: an empty label
    bare->setPlayCount(0);
    list->add(bare);
    group->handleEvent(property(2001, list));
    ASSERT_EQ(source->numItems(), 2);
    // Columns in order: name, rating, notes, key, MIDI assignment, plays, length. Column 7 has no
    // text. The rating of 3 shows two stars, and channel 2 shows as c3.
    const QStringList want = {"Verse", "**", "quiet", "'v'", "C2, c3", "3", "120b", ""};
    for (int c = 0; c < want.size(); ++c) EXPECT_EQ(source->labelForItem(0, c), want[c]) << c;
    EXPECT_EQ(source->labelForItem(1, 0), "");
    EXPECT_EQ(source->labelForItem(1, 5), "-");
    EXPECT_EQ(source->labelForItem(1, 6), "16 bts");
    EXPECT_EQ(source->loopCountForItem(0), -1);
    EXPECT_EQ(source->flagsForItem(0), 2u);
    const QColor shown = source->colorForItem(0);
    EXPECT_EQ(shown.red(), 255);
    EXPECT_EQ(shown.green(), 0);
    // 0.5 of 255 is 127.5, so the tolerance accepts rounding either way.
    EXPECT_NEAR(shown.blue(), 128, 1);
    EXPECT_EQ(source->colorForItem(1), prst) << "no colour of its own";
    EXPECT_EQ(source->textColorForItem(0), QColor(Qt::black));
    // The drag data: the stack's number and the row's, two 32-bit integers.
    const QByteArray drag = source->pasteboardDataForItem(1);
    // Stop here if the size is wrong: the memcpy below reads 8 bytes whatever the array holds.
    ASSERT_EQ(drag.size(), 8);
    int32_t refs[2];
    std::memcpy(refs, drag.constData(), 8);
    EXPECT_EQ(refs[0], group->groupNum());
    EXPECT_EQ(refs[1], 1);
}

TEST_F(GroupPresetsTest, AListWithAnythingButPresetRecordsIsNotTaken)
{
    auto* list = ostrel_base::ArrayList::create(ui.mm, 2);
    // The valid record comes first, so a check of the first item alone would let this list
    // through. One wrong item refuses the whole list.
    list->add(preset("A", 1));
    list->add(ostrel_base::Integer::create(ui.mm, 4));
    group->handleEvent(property(2001, list));
    EXPECT_EQ(group->presetDetailList(), nullptr);
    // A value that is no list at all is refused in the same way.
    group->handleEvent(property(2001, ostrel_base::Integer::create(ui.mm, 3)));
    EXPECT_EQ(group->presetDetailList(), nullptr);
    // With no list taken, the panel counts the single neutral row.
    EXPECT_EQ(panel->numPresets(), 1);
}

// ---- automatic numbering ----

TEST_F(GroupPresetsTest, AutomaticNumberingCountsFromTheBaseAndLeavesNumbersPast127Unassigned)
{
    struct Case {
        int32_t autoAssign, base, count;
        std::vector<std::pair<uint32_t, uint32_t>> want; // type, number
    };
    // With base 126 and four presets, the first two get 126 and 127. The next would be 128, above
    // the MIDI maximum, so the rest get type 0 and number 0.
    const std::vector<Case> cases = {
        {1, 36, 3, {{1, 36}, {1, 37}, {1, 38}}},
        {1, 126, 4, {{1, 126}, {1, 127}, {0, 0}, {0, 0}}},
        {0, 36, 3, {{2, 9}, {2, 9}, {2, 9}}}, // off: the stored assignments stay
    };
    for (const Case& c : cases) {
        // Switch numbering off before the settings and the list change. The previous case may have
        // left it on, and the new records must arrive with their stored assignment intact.
        group->handleEvent(property(2032, ostrel_base::Integer::create(ui.mm, 0)));
        // Type 1, the case's base number and channel 2 are what the numbering writes into the
        // records.
        group->handleEvent(property(2028, ostrel_base::Integer::create(ui.mm, 1)));
        group->handleEvent(property(2029, ostrel_base::Integer::create(ui.mm, c.base)));
        group->handleEvent(property(2030, ostrel_base::Integer::create(ui.mm, 2)));
        auto* list = ostrel_base::ArrayList::create(ui.mm, 8);
        for (int i = 0; i < c.count; ++i) {
            PresetDetail* d = preset("x", 10 + i);
            // Type 2 with number 9 is something the numbering never produces in these cases, so an
            // untouched record can be told from a renumbered one.
            d->setMidiAssignType(2);
            d->setMidiAssignNumber(9);
            list->add(d);
        }
        group->handleEvent(property(2001, list));
        // Counted after the list is in, so the reload it causes is not mistaken for one from the
        // renumbering.
        const int32_t reloads = panel->reloadCount();
        group->handleEvent(property(2032, ostrel_base::Integer::create(ui.mm, c.autoAssign)));
        group->autoRenumberPresetControllerAssignments();
        if (c.autoAssign == 0) {
            EXPECT_EQ(panel->reloadCount(), reloads) << "off: no reload";
        }
        for (int i = 0; i < c.count; ++i) {
            PresetDetail* d = group->presetDetailAtIndex(i);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->getMidiAssignType(), c.want[size_t(i)].first) << c.base << " preset " << i;
            EXPECT_EQ(d->getMidiAssignNumber(), c.want[size_t(i)].second) << c.base << " preset " << i;
            if (c.autoAssign) {
                // The channel is written even to presets past 127, whose type and number are 0.
                EXPECT_EQ(d->getMidiAssignChannel(), 2u);
            }
        }
    }
}

// ---- commands ----

TEST_F(GroupPresetsTest, PickerEditsAndSelectionsBecomeTheGroupsCommands)
{
    givePresets(3);
    // Throw away anything sent while the list was set up.
    sent();
    ZCPresetPickerSource* source = group->presetPickerSource();
    // The picker passes the new value first and the row second: (3, 1) sets preset 1 to 3 plays
    // and is sent as "p2022[1]=3".
    source->pickerPlayCountChanged(3, 1);
    source->pickerLoopCountChanged(-1, 2);
    source->pickerFlagsChanged(1, 0);
    source->pickerItemChanged(2);
    source->pickerItemMoved(0, 2);
    source->pickerItemMoved(0, 9); // past the list: nothing
    EXPECT_EQ(sent(), QStringList({"p2022[1]=3", "p2025[2]=-1", "p2024[0]=1", "1107:0:2", "e1113"}));
    // The counts and flags change in the local records at once, with no answer from the group. An
    // edit through the detail sheet waits for that answer instead.
    EXPECT_EQ(group->presetDetailAtIndex(1)->getPlayCount(), 3);
    EXPECT_EQ(group->presetDetailAtIndex(2)->getLoopCount(), -1);
    EXPECT_EQ(group->presetDetailAtIndex(0)->getLoopFlags(), 1);
}

TEST_F(GroupPresetsTest, NextAndPreviousStopAtTheEnds)
{
    givePresets(3);
    sent();
    // No current preset has been reported, so the controller stands at the first.
    group->prevPreset();
    EXPECT_TRUE(sent().isEmpty()) << "at the first";
    group->nextPreset();
    EXPECT_EQ(sent(), QStringList({"1107:0:1"}));
    // Report the last of the three as current; next must now stay silent, and previous must ask
    // for index 1.
    makeCurrent(2);
    group->nextPreset();
    EXPECT_TRUE(sent().isEmpty()) << "at the last";
    group->prevPreset();
    EXPECT_EQ(sent(), QStringList({"1107:0:1"}));
}

TEST_F(GroupPresetsTest, DeletingAsksFirstAndTheLastPresetIsRefused)
{
    givePresets(2);
    makeCurrent(1);
    sent();
    {
        // This script presses Cancel when the question opens. It has to exist before
        // confirmDeletePreset(), which does not return until the dialog is closed.
        DialogScript cancel(QStringLiteral("cancelButton"));
        group->confirmDeletePreset();
        ASSERT_EQ(cancel.count(), 1);
        EXPECT_EQ(cancel.seen()[0].title, "Delete Preset");
        EXPECT_EQ(cancel.seen()[0].text, "Delete Preset \"P1\"?");
        EXPECT_TRUE(sent().isEmpty());
    }
    {
        DialogScript ok;
        group->confirmDeletePreset();
        // The command names the preset to delete, 1, and the one to select afterwards, 0.
        EXPECT_EQ(sent(), QStringList({"1114:1:0"}));
    }
    // The group's answer: preset 1 went, 0 is current.
    group->handleEvent(ostrel_event::PresetMessage::create1114(ui.mm, module, EntityId{}, 1, 0));
    ASSERT_EQ(group->numPresets(), 1);
    {
        DialogScript ok;
        group->confirmDeletePreset();
        ASSERT_EQ(ok.count(), 1);
        EXPECT_EQ(ok.seen()[0].title, "Delete Preset : Error");
        EXPECT_EQ(ok.seen()[0].text, "You cannot delete the last preset!");
        // The refusal only informs, so it offers no Cancel button.
        EXPECT_FALSE(showsButton(ok.seen()[0], QStringLiteral("cancelButton")));
        // The direct call refuses the last preset as well, so the rule does not depend on the
        // dialog.
        EXPECT_FALSE(group->deleteCurrPreset());
        EXPECT_TRUE(sent().isEmpty());
    }
}

TEST_F(GroupPresetsTest, MovesAndDeletesOutsideTheListChangeNothing)
{
    givePresets(3);
    // The update count shows that nothing was refreshed, which an unchanged list size alone would
    // not prove.
    const int32_t updates = group->presetUpdateCount();
    // With three presets the valid indexes are 0 to 2, so both the deletion of 7 and the move from
    // 5 must be dropped.
    group->handleEvent(ostrel_event::PresetMessage::create1114(ui.mm, module, EntityId{}, 7, 0));
    group->movePresetAt(5, 0);
    EXPECT_EQ(group->numPresets(), 3);
    EXPECT_EQ(group->presetUpdateCount(), updates);
    EXPECT_NE(logs.take().find("outside the list"), std::string::npos);
}

TEST_F(GroupPresetsTest, SettingsLearnAndSaveGoToTheGroup)
{
    givePresets(3);
    sent();
    group->setPresetSyncMode(2);
    // The learn takes a record, and the controller turns it into the record's index for the
    // command.
    group->learnMidiAssign(group->presetDetailAtIndex(2));
    EXPECT_EQ(sent(), QStringList({"p2021=2", "l3009:2"}));
}

// ---- the panel ----

TEST_F(GroupPresetsTest, ThePanelsButtonsActOnPressAndItsSwitchesOnBothValues)
{
    givePresets(3);
    makeCurrent(1);
    sent();
    // For these buttons a value of 0 is the release and 1 the press. The playlist and exit loop
    // switches below send a command for either value.
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagSnap, 0);
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagDup, 0);
    EXPECT_TRUE(sent().isEmpty()) << "a release does nothing";
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagSnap, 1);
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagDup, 1);
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagPlaylist, 1);
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagPlaylist, 0);
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagExitLoop, 1);
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagExitLoop, 0);
    panel->viewChangedIntValue(ZCGroupPresetCtlr::kTagSyncMode, 3);
    // Reset just before sent(), since the earlier calls in this test may already have counted
    // marks.
    editedMarks = 0;
    // Switching the playlist on is sent as mode 3, not 1, and switching it off as 0.
    EXPECT_EQ(sent(), QStringList({"1106:0:0", "1115:0:0", "p3302=3", "p3302=0", "p2036=1", "p2036=0", "p2021=3"}));
    // A lower bound, so that marks from the other commands do not break the test.
    EXPECT_GE(editedMarks, 4) << "snapshot, duplicate and both playlist changes mark the project edited";
    // The quantisation the group reports shows in the menu.
    panel->handleEvent(property(2021, ostrel_base::Integer::create(ui.mm, 2)));
    EXPECT_EQ(panel->presetSyncModeMenu()->selectedItemTag(), 2);
}

TEST_F(GroupPresetsTest, PlaylistColumnsAndLengthShowOnlyInPlaylistMode)
{
    // Bars and beats at four beats to the bar: 10 is 2 bars and 2 beats, 17 is 4 bars and 1 beat.
    const std::vector<std::pair<int32_t, QString>> totals = {{10, "(2:2)"}, {0, "(0:0)"}, {17, "(4:1)"}};
    for (const auto& [beats, text] : totals) EXPECT_EQ(ZCGroupPresetCtlr::playlistTotalText(beats), text);
    // isVisible() is false for a widget whose parent is hidden, so the panel must be shown before
    // the label checks mean anything.
    panel->view()->show();
    group->handleEvent(property(2023, ostrel_base::Integer::create(ui.mm, 10)));
    EXPECT_EQ(panel->playCountLbl()->label(), "(2:2)");
    group->handleEvent(property(3302, ostrel_base::Integer::create(ui.mm, 3)));
    EXPECT_TRUE(panel->presetPicker()->enablePlaylist());
    EXPECT_EQ(panel->playlistOnOffBtn()->intValue(), 1);
    EXPECT_TRUE(panel->playCountLbl()->isVisible());
    // Mode 1 is not zero and still counts as playlist off; the panel must not treat the property
    // as a plain boolean.
    group->handleEvent(property(3302, ostrel_base::Integer::create(ui.mm, 1)));
    EXPECT_FALSE(panel->presetPicker()->enablePlaylist());
    EXPECT_EQ(panel->playlistOnOffBtn()->intValue(), 0);
    EXPECT_FALSE(panel->playCountLbl()->isVisible());
    group->handleEvent(property(2036, ostrel_base::Integer::create(ui.mm, 1)));
    EXPECT_EQ(panel->playlistLoopExitBtn()->intValue(), 1);
    panel->view()->hide();
}

TEST_F(GroupPresetsTest, TheListGrowsWithThePresetsKeepsTheCurrentInViewAndScrollsWithTheWheel)
{
    panel->view()->show();
    settle();
    // Read after settle(), when the layout has given the viewport its final height.
    const int visible = panel->presetScrollView()->viewport()->height();
    givePresets(3);
    EXPECT_EQ(panel->presetPicker()->height(), visible) << "fewer rows than fit: the visible height";
    givePresets(40);
    settle();
    // Rows are 30 pixels high, so 40 presets need 1200, more than the panel's 480.
    EXPECT_EQ(panel->presetPicker()->height(), 40 * 30);
    makeCurrent(39);
    settle();
    QScrollBar* bar = panel->presetScrollView()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the last preset is in view";
    const int before = bar->value();
    // An angle delta of 120 is one notch of a standard wheel, and a positive one means turned away
    // from the user. The pixel delta is left null, as with a plain mouse wheel.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    panel->scrollWheel(&wheel, ZCGroupPresetCtlr::kTagScroller);
    settle();
    EXPECT_LT(bar->value(), before) << "the wheel turned up: toward the first presets";
    panel->view()->hide();
}

// ---- the sheet ----

TEST_F(GroupPresetsTest, TheKeyFieldKeepsOneLetter)
{
    ZCPresetDetailCtlr sheet;
    PresetDetail* record = preset("A", 1);
    sheet.setPresetDetail(record);
    auto* key = sheet.layout().outletAs<QLineEdit>(QStringLiteral("keyAssnField"));
    ASSERT_NE(key, nullptr);
    struct Case {
        QString typed, shown;
        uint32_t stored;
    };
    // Digits are dropped, and of several letters the last typed wins: "ab" leaves "b". With no
    // letter left, the field is emptied and the stored key becomes 0.
    const std::vector<Case> cases = {{"x", "x", 'x'}, {"x7", "x", 'x'}, {"", "", 0}, {"7", "", 0}, {"ab", "b", 'b'}};
    for (const Case& c : cases) {
        // setText() does not emit textEdited, the signal for typing, so the handler is called
        // directly with the typed text.
        key->setText(c.typed);
        sheet.keyFieldChanged(c.typed);
        EXPECT_EQ(key->text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(record->getKeyAssign(), c.stored) << c.typed.toStdString();
    }
    // Tabs, line feeds and carriage returns go, while the spaces around the word stay.
    EXPECT_EQ(ZCPresetDetailCtlr::stripNewlineAndTab("\t Verse \n\r"), " Verse ");
}

TEST_F(GroupPresetsTest, TheSheetShowsAnAutomaticAssignmentAsText)
{
    ZCPresetDetailCtlr sheet;
    PresetDetail* record = preset("A", 1);
    record->setAutoMidiAssign(1);
    struct Case {
        uint32_t type, number;
        QString heading, typeText, numText, channelText;
    };
    // With automatic numbering, labels stand in for the controls. Note 60 reads C3, a program
    // stays a plain number, and the stored channel 2 is shown as 3. Type 0 fills only the type
    // label.
    const std::vector<Case> cases = {{1, 60, "MIDI Assign (AUTO)", "", "NoteNum: C3", "Channel: 3"},
                                     {2, 5, "MIDI Assign (AUTO)", "", "ProgNum: 5", "Channel: 3"},
                                     {0, 0, "MIDI Assign (AUTO)", "Type: None", "", ""}};
    for (const Case& c : cases) {
        record->setMidiAssignType(c.type);
        record->setMidiAssignNumber(c.number);
        record->setMidiAssignChannel(2);
        sheet.setPresetDetail(record);
        // Fills the labels from the record just set; the loop reuses one record, so this has to
        // follow the setters.
        sheet.updateDialogFields();
        const ostrel_oc_ctl::ZCLayout& l = sheet.layout();
        EXPECT_EQ(l.outletAs<QLabel>(QStringLiteral("midiAssignLbl"))->text(), c.heading);
        EXPECT_EQ(l.outletAs<QLabel>(QStringLiteral("midiAssignTypeLbl"))->text(), c.typeText);
        EXPECT_EQ(l.outletAs<QLabel>(QStringLiteral("midiAssignNumLbl"))->text(), c.numText);
        EXPECT_EQ(l.outletAs<QLabel>(QStringLiteral("midiAssignChannelLbl"))->text(), c.channelText);
        // The sheet is never shown here, so isVisible() would be false either way. isHidden()
        // tells whether the menu itself was hidden.
        EXPECT_TRUE(l.outletAs<QComboBox>(QStringLiteral("midiAssnTypeMenu"))->isHidden());
    }
    // Clearing the flag must bring the menu and the plain heading back on the same sheet.
    record->setAutoMidiAssign(0);
    sheet.updateDialogFields();
    EXPECT_EQ(sheet.layout().outletAs<QLabel>(QStringLiteral("midiAssignLbl"))->text(), "MIDI Assign");
    EXPECT_FALSE(sheet.layout().outletAs<QComboBox>(QStringLiteral("midiAssnTypeMenu"))->isHidden());
}

// The sheet opened on preset 0 while preset 2 is current: OK sends 2005 for preset 0 with the
// typed values; the same sheet on a preset deleted meanwhile sends nothing and says so.
TEST_F(GroupPresetsTest, TheSheetsResultGoesToTheRecordItWasOpenedOn)
{
    givePresets(3);
    makeCurrent(2);
    sent();
    DialogScript script;
    // Runs while the sheet is open inside editPreset(), the only time its fields can be filled in.
    script.whileOpen = [](QDialog* dialog) {
        // The line feed must not reach the record; the name is expected back as "Verse".
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Verse\n"));
        dialog->findChild<QSpinBox*>(QStringLiteral("lenInBeatsNumBox"))->setValue(8);
        auto* key = dialog->findChild<QLineEdit*>(QStringLiteral("keyAssnField"));
        key->setText(QStringLiteral("v"));
        auto* rating = dialog->findChild<QComboBox*>(QStringLiteral("ratingMenu"));
        // Items are chosen by their data rather than their position, so the test does not depend
        // on the order of the menu.
        rating->setCurrentIndex(rating->findData(3));
        auto* type = dialog->findChild<QComboBox*>(QStringLiteral("midiAssnTypeMenu"));
        type->setCurrentIndex(type->findData(1));
        dialog->findChild<QSpinBox*>(QStringLiteral("midiAssnNumBox"))->setValue(48);
        auto* channel = dialog->findChild<QComboBox*>(QStringLiteral("midiAssnChannelMenu"));
        channel->setCurrentIndex(channel->findData(16));
    };
    group->editPreset(0);
    ASSERT_EQ(script.count(), 1);
    // The argument is 0, the preset the sheet was opened on, although 2 is current.
    EXPECT_EQ(sent(), QStringList({"p2005[0]=detail"}));
    PresetDetail* result = lastSentDetail();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(QString::fromUtf8(result->getName()->getChars()), "Verse");
    // The id of the edited preset is kept in the record sent, so the result still belongs to P0.
    EXPECT_EQ(result->getPresetId(), 100);
    EXPECT_EQ(result->getLengthBeats(), 8);
    EXPECT_EQ(result->getKeyAssign(), uint32_t('v'));
    EXPECT_EQ(result->getRating(), 3);
    EXPECT_EQ(result->getMidiAssignType(), 1u);
    EXPECT_EQ(result->getMidiAssignNumber(), 48u);
    // The menu counts channels from 1 and the record from 0, so item 16 is stored as 15.
    EXPECT_EQ(result->getMidiAssignChannel(), 15u) << "channel item 16";
    // The checks on result are done; it is not used after this release.
    dropLastSent();
    EXPECT_EQ(group->nameForPreset(0), "P0") << "the list changes when the group answers";

    // Deleted while open: the group's 1114 arrives while the sheet is up.
    script.whileOpen = [this](QDialog*) {
        // Delivers the deletion of preset 1, the one being edited, before the sheet is answered.
        group->handleEvent(ostrel_event::PresetMessage::create1114(ui.mm, module, EntityId{}, 1, 0));
    };
    script.setAnswers({QStringLiteral("okButton")});
    group->editPreset(1);
    // The script's count runs on from the first sheet: one then, two now. The message is therefore
    // entry 2 of seen().
    ASSERT_EQ(script.count(), 3) << "the sheet, then the message saying nothing changed";
    EXPECT_TRUE(script.seen()[2].text.contains("deleted")) << script.seen()[2].text.toStdString();
    EXPECT_TRUE(sent().isEmpty());
    dropLastSent();
}

} // namespace
