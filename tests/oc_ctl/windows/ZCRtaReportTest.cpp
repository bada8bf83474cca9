// The RTA report window on the controllers' model-only fixture: the status label in every state
// (text and colour), the rows a report makes (parameter text, rounded length, play/stop image and
// enable), the records a report must not turn into rows, the settings stored as preferences, and
// the window centred the first time only.
#include "oc_ctl/support/ControllerFixture.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/String.h"
#include "oc_ctl/windows/dialogs/ZCRtaReportCtlr.h"
#include "oc_ctl/windows/dialogs/ZVRtaReportItem.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/lists/ZVListView.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_oc_ctl::ZCRtaReportCtlr;
using ostrel_oc_ctl::ZVRtaReportItem;

// The helpers build records the way the window receives them, as untyped lists of base objects
// from the memory manager of the fixture's `main`. The tests change one field at a time and read
// the result off the window's own widgets.
class RtaReportTest : public ControllerFixture {
protected:
    ostrel_base::MemoryManager* mm() const { return main->memoryManagerPtr(); }
    ostrel_base::String* str(const char* text) const { return ostrel_base::String::create(mm(), text); }
    // The ten fields are found by position, so their order is the contract with the window: 3 is
    // the module, 4 the parameter id, 5 the index, 6 the parameter text, 7 the length as a Float,
    // 8 the event count and 9 the playback state. An index of -1 stands for a parameter without
    // one.
    ArrayList* track(const char* param, int32_t index, float beats, int32_t state) const
    {
        ArrayList* record = ArrayList::create(mm(), 10);
        record->add(str("Stack 1"));
        record->add(str("MonoNote"));
        record->add(str("Preset 1"));
        record->add(ostrel_base::EntityRef::create(mm(), ostrel_base::EntityId{2, 3, 3, 7}));
        record->add(ostrel_base::Integer::create(mm(), 31));
        record->add(ostrel_base::Integer::create(mm(), index));
        record->add(str(param));
        record->add(ostrel_base::Float::create(mm(), beats));
        record->add(ostrel_base::Integer::create(mm(), 12));
        record->add(ostrel_base::Integer::create(mm(), state));
        return record;
    }
    // The capacity is one more than the number of records, so an empty report still asks for room
    // for one.
    ArrayList* report(std::initializer_list<ostrel_base::Object*> records) const
    {
        ArrayList* list = ArrayList::create(mm(), uint32_t(records.size()) + 1);
        for (ostrel_base::Object* r : records) list->add(r);
        return list;
    }
    // The cast gives null for an item of another class, so a caller checks the pointer before it
    // reads the row's fields.
    ZVRtaReportItem* row(ZCRtaReportCtlr& window, int32_t at) const
    {
        return dynamic_cast<ZVRtaReportItem*>(window.reportList()->listItemAtIndex(at));
    }
};

TEST_F(RtaReportTest, TheStatusLabelShowsEachStateInItsColour)
{
    ZCRtaReportCtlr window(main.get(), nullptr);
    // The 4 set here is the second number in "REC (3 / 4 beats)"; the first comes with the state.
    window.recordLengthBox()->setIntValue(4);
    // State 1 has two texts: -1 beats shows no countdown, while 3 beats shows "REC in 4", one more
    // than the number passed. State 7 is there to show that a value other than 1 and 2 gets the
    // idle text.
    struct Case {
        uint32_t state;
        int32_t beats;
        int rows;
        const char* text;
        QColor colour;
    } cases[] = {
        {2, 3, 0, "RTA : REC (3 / 4 beats)", Qt::red},
        {1, -1, 0, "RTA : QUEUED", Qt::yellow},
        {1, 3, 0, "RTA : QUEUED, REC in 4", Qt::yellow},
        {0, 0, 0, "RTA (no tracks playing)", Qt::white},
        {0, 5, 3, "RTA : Playing 3 Tracks", Qt::white},
        {7, 5, 1, "RTA : Playing 1 Tracks", Qt::white},
    };
    for (const Case& c : cases) {
        // The report goes in before the state, because the idle text counts the tracks the window
        // holds. An empty report gives "no tracks playing" and three records give "Playing 3
        // Tracks".
        ArrayList* list = report({});
        for (int i = 0; i < c.rows; ++i) list->add(track("Gate", -1, 4.0f, 0));
        window.updateRtaReportData(list);
        window.setRtaState(c.state, c.beats);
        EXPECT_EQ(window.statusLabel()->text(), QString::fromLatin1(c.text)) << c.state << " " << c.beats;
        EXPECT_EQ(window.statusLabel()->palette().color(QPalette::WindowText), c.colour) << c.text;
        if (c.state != 1 && c.state != 2) {
            EXPECT_EQ(window.beatCount(), -1) << "idle forgets the count";
        }
    }
}

TEST_F(RtaReportTest, RowsShowTheTrackAndItsPlaybackStateAndBadRecordsAreLeftOut)
{
    ZCRtaReportCtlr window(main.get(), nullptr);
    window.reportList()->setFrame(QRectF(0, 0, 540, 300));
    // One field where ten are expected: the record has to be dropped as a whole, not shown as a
    // half-filled row.
    ArrayList* shortRecord = ArrayList::create(mm(), 3);
    shortRecord->add(str("x"));
    ArrayList* wrongClass = track("Rate", 0, 1.0f, 0);
    wrongClass->set(7, ostrel_base::Integer::create(mm(), 3)); // a length that is no Float
    // Seven entries go in and four rows come out: the short record, the text and the record with
    // an Integer length are dropped. They stand between good ones, so the rows after them must
    // close up.
    window.updateRtaReportData(report({track("Gate", -1, 3.5f, 0), shortRecord, str("no list"), wrongClass,
                                       track("Pitch", 0, 2.4f, 1), track("Pitch", 3, 8.0f, 2),
                                       track("Velo", 1, 1.0f, 3)}));
    ASSERT_EQ(window.tracks().size(), 4u);
    ASSERT_EQ(window.reportList()->numberOfListItems(), 4);
    // Lengths are rounded to whole beats, 3.5 to "4" and 2.4 to "2". Index -1 leaves the name bare
    // while 0 still gives "[0]". States 0, 1 and 2 choose images 158, 160 and 159, and state 1
    // disables the button.
    struct Expected {
        const char* param;
        const char* length;
        uint32_t image;
        bool enabled;
    } rows[] = {{"Gate", "4", 158, true}, {"Pitch [0]", "2", 160, false}, {"Pitch [3]", "8", 159, true},
                // A state above 2 leaves the button as it was made.
                {"Velo [1]", "1", 0, true}};
    for (int i = 0; i < 4; ++i) {
        ZVRtaReportItem* item = row(window, i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->paramField()->stringValue(), QString::fromLatin1(rows[i].param)) << i;
        EXPECT_EQ(item->recLengthField()->stringValue(), QString::fromLatin1(rows[i].length)) << i;
        EXPECT_EQ(item->stackField()->stringValue(), "Stack 1");
        EXPECT_EQ(item->numEventsField()->stringValue(), "12");
        EXPECT_EQ(item->playStopButton()->onImageId(), rows[i].image) << i;
        EXPECT_EQ(item->playStopButton()->offImageId(), rows[i].image) << i;
        EXPECT_EQ(item->playStopButton()->isEnabled(), rows[i].enabled) << i;
        EXPECT_EQ(item->moduleId(), (ostrel_base::EntityId{2, 3, 3, 7}));
        EXPECT_EQ(item->paramId(), 31);
        EXPECT_EQ(item->deleteButton()->frame().x(), item->bounds().width() - 70);
    }
    // No state was set in this test, so the label's text follows from the report alone, and it
    // counts the four rows kept, not the seven records sent.
    EXPECT_EQ(window.statusLabel()->text(), "RTA : Playing 4 Tracks");
    // A null report counts as an empty one: the rows go and the label returns to its idle text.
    window.updateRtaReportData(nullptr);
    EXPECT_EQ(window.reportList()->numberOfListItems(), 0);
    EXPECT_EQ(window.statusLabel()->text(), "RTA (no tracks playing)");
}

TEST_F(RtaReportTest, TheSettingsAreStoredAndTheWindowIsCentredOnlyTheFirstTime)
{
    {
        ZCRtaReportCtlr window(main.get(), nullptr);
        // The change is reported to the window directly with the control's tag, so the test needs
        // no mouse or key events. The inner block then destroys this window, and the next one can
        // know the 8 only from the preferences.
        window.viewChangedIntValue(ZCRtaReportCtlr::kTagRecordLength, 8);
        window.viewChangedIntValue(ZCRtaReportCtlr::kTagQuantize, 1);
        EXPECT_EQ(ostrel_oc_ctl::ZCMainCtlr::getIntegerPref(QStringLiteral("RtaAutoRecordLength"), 0), 8);
        EXPECT_EQ(ostrel_oc_ctl::ZCMainCtlr::getIntegerPref(QStringLiteral("RtaQuantizeMode"), 0), 1);
        window.updateRtaMaxTracksWarning(1);
        EXPECT_FALSE(window.maxTracksWarning()->isHidden());
        window.updateRtaMaxTracksWarning(0);
        EXPECT_TRUE(window.maxTracksWarning()->isHidden());
    }
    ZCRtaReportCtlr window(main.get(), nullptr);
    EXPECT_EQ(window.recordLengthBox()->intValue(), 8) << "read back from the preferences";
    window.showWindow();
    EXPECT_TRUE(window.visible());
    // The place is read after the first show, which centres the window. Centring again on the
    // second show would bring back `first`, and the offset of 40 and 30 would be lost.
    const QPoint first = window.window()->pos();
    window.window()->move(first + QPoint(40, 30));
    window.hideWindow();
    window.toggleWindow();
    EXPECT_TRUE(window.visible());
    EXPECT_EQ(window.window()->pos(), first + QPoint(40, 30)) << "moved by the user, it stays";
    window.toggleWindow();
    EXPECT_FALSE(window.visible());
}

} // namespace
} // namespace ostrel_oc_ctl_test
