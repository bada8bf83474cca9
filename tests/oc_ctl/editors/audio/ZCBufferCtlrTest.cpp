// The audio buffer panel against a recording parent: its commands reach a recording module
// entity through the real interface and engine domains (load, drops, name and colour, zoom, the
// settings' realloc), its modes give the groups and menu items they should, and its bindings
// follow a new buffer index and the current zone.
#include "oc_ctl/support/ControllerFixture.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ParamChangeCommand.h"
#include "event/PropertyCommand.h"
#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "oc_ctl/editors/audio/ZCBufferParent.h"
#include "oc_ctl/editors/audio/ZCNewAudioBufferCtlr.h"
#include "oc_ctl/editors/audio/ZCSliceSampleCtlr.h"
#include "views/wells/ZVDragWells.h"
#include "oc_ctl/editors/audio/ZVAudioOverview.h"
#include "oc_ctl/editors/audio/ZVBufferListItem.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "oc_ctl/windows/dialogs/ZCItemDetailCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVColorWell.h"
#include "views/boxes/ZVMSampBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "base/Float.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "model/framework/LevelHelpers.h"
#include "views/support/ViewTestSupport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCBufferCtlr;

// The parent's face, recording each call.
class BufRecordingParent : public RecordingCtlr, public ostrel_oc_ctl::ZCBufferParent {
public:
    using RecordingCtlr::RecordingCtlr;
    // Answers from a plain field, so a test changes `mode` between calls and has the panel read it
    // again through setupAccordingToMajorMode.
    int32_t majorMode() const override { return mode; }
    bool isZarizaZez() const override { return zariza; }
    void setCurrentBuffer(int32_t b, bool) override { calls.push_back("current " + std::to_string(b)); }
    void scrubPlayToLoc(float) override { calls.push_back("scrub"); }
    // This and the next two calls share range(), so a test tells them apart by the leading word
    // alone: "bounds", "zone" or "zone+buffer".
    void setRangeForCurrZoneOnBuffer(ZCBufferCtlr*, float s, float e) override { range("bounds", s, e); }
    void makeNewZoneOfTypeForBuffer(int32_t, ZCBufferCtlr*, float s, float e) override { range("zone", s, e); }
    void makeNewZoneOfTypeAndBufferFromBuffer(int32_t, ZCBufferCtlr*, float s, float e) override
    {
        range("zone+buffer", s, e);
    }
    void runAddModulationDialogForParam(uint32_t, uint32_t) override {}
    // Made on the first call and owned by this parent, so the raw pointer stays good until the
    // parent itself goes in TearDown.
    ostrel_oc_ctl::ZCItemDetailCtlr* itemDetailCtlr() override
    {
        if (!detail) detail = std::make_unique<ostrel_oc_ctl::ZCItemDetailCtlr>();
        return detail.get();
    }
    // This id and the row below it are the two values the name drag must pack into its 8 bytes.
    uint32_t parentModuleId() const override { return 77; }
    int32_t selectedBufferRow() const override { return 5; }
    QImage selectedBufferRowImage() const override { return QImage(); }
    QString bufferDescriptionPrefix() const override { return QStringLiteral("Stack : Sampler"); }
    // Both wave requests are counted and dropped. No points come back through this parent, so the
    // tests here look at layout, labels and commands and not at drawn audio.
    void getWaveSegment(uint32_t, uint32_t, uint32_t, uint32_t, ZCBufferCtlr*) override { ++waveAsks; }
    void getWaveUpdateFrom(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, ZCBufferCtlr*) override { ++waveAsks; }
    // Counts the calls that mark the document edited; a call with false leaves the count as it is.
    void setDocEdited(bool edited) override { edits += edited ? 1 : 0; }

    // Cuts both ends to whole numbers towards zero, so 25.9 and 75.2 are recorded as "25..75". A
    // test that builds the expected text has to use the same int cast.
    void range(const char* what, float s, float e)
    {
        calls.push_back(std::string(what) + " " + std::to_string(int(s)) + ".." + std::to_string(int(e)));
    }
    int32_t mode = 1;
    bool zariza = false;
    std::vector<std::string> calls;
    std::unique_ptr<ostrel_oc_ctl::ZCItemDetailCtlr> detail;
    int waveAsks = 0;
    int edits = 0;
};

// Owns the parent and the panels and drives them the way the views would, through the viewChanged
// calls. What a panel sends is looked up in `events` after cycle(); clear() between two steps
// keeps the counts of one step out of the next.
class BufferPanelTest : public ControllerFixture {
protected:
    // The base goes first because `main`, `ui` and `module` are used right after it. The parent is
    // hooked under the main controller and given the module's id before make() builds a panel on
    // it.
    void SetUp() override
    {
        ControllerFixture::SetUp();
        ui.bind();
        parent = std::make_unique<BufRecordingParent>(main.get());
        parent->setParent(main.get());
        main->setupController(parent.get(), 3);
        parent->setTargetEid(module);
    }
    // Takes things down against the order they were built: the panels hold a raw pointer to the
    // parent, and the parent was built on `main`, which the base lets go last.
    void TearDown() override
    {
        // The handler a test installs captures that test's locals by reference. Removing it here
        // also covers a test that left early on a failed ASSERT.
        ostrel_oc_ctl::ZCFileDialogs::installForFiles(nullptr);
        ui.bind();
        panels.clear();
        parent.reset();
        ControllerFixture::TearDown();
    }
    // Builds a panel on the given buffer index and returns a borrowed pointer. The panel lives in
    // `panels` until TearDown, and since the vector holds unique_ptrs, a later make() that grows
    // it does not move the earlier panels.
    ZCBufferCtlr* make(uint32_t index = 0)
    {
        ui.bind();
        panels.push_back(std::make_unique<ZCBufferCtlr>(QStringLiteral("Sampler"), module, parent.get(),
                                                        QStringLiteral("Ostl_LiveSampler"), index));
        // Whatever the constructor sends is delivered and then thrown away, so a test can expect
        // exact counts from its first action on.
        cycle();
        clear();
        return panels.back().get();
    }
    // The property sets of that id the module received, in order.
    std::vector<ostrel_event::PropertyCommand*> propertySets(uint32_t id)
    {
        // The result holds borrowed pointers taken from `events`; read them before the next
        // clear().
        std::vector<ostrel_event::PropertyCommand*> found;
        for (ostrel_base::Event* e : events)
            if (auto* p = dynamic_cast<ostrel_event::PropertyCommand*>(e); p && p->getPropertyId() == id)
                found.push_back(p);
        return found;
    }
    // As propertySets, but for StandardMessage and its type number. An event of another class
    // fails the cast and is skipped, so mixed traffic does no harm.
    std::vector<ostrel_base::StandardMessage*> messages(uint32_t type)
    {
        std::vector<ostrel_base::StandardMessage*> found;
        for (ostrel_base::Event* e : events)
            if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(e); m && m->getType() == type) found.push_back(m);
        return found;
    }
    // An object that is not a list gives an empty result and entries that are not strings are left
    // out, so a wrong payload shows as a failed comparison and not as a crash.
    static std::vector<std::string> pathsOf(ostrel_base::Object* o)
    {
        std::vector<std::string> out;
        if (auto* list = dynamic_cast<ostrel_base::ArrayList*>(o))
            for (uint32_t i = 0; i < list->size(); ++i)
                if (auto* s = dynamic_cast<ostrel_base::String*>(list->get(i))) out.emplace_back(s->getChars());
        return out;
    }
    // Reads the number array that goes with a load, such as {2, 0} for buffer 2 and load action 0.
    // Any other kind of object, null included, gives an empty vector.
    static std::vector<int32_t> intsOf(ostrel_base::Object* o)
    {
        std::vector<int32_t> out;
        if (auto* v = dynamic_cast<ostrel_base::ParamValueArray*>(o))
            for (uint32_t i = 0; i < v->getCount(); ++i) out.push_back(v->getValue(i).asInt());
        return out;
    }
    // A null button or a button without a menu gives no titles: the loop tests `menu` before it
    // asks for the number of items.
    static std::vector<QString> menuTitles(ostrel_views::ZVMenuButton* button)
    {
        std::vector<QString> titles;
        ostrel_views::ZVMenu* menu = button ? button->getZVMenu() : nullptr;
        for (int32_t i = 0; menu && i < menu->numItems(); ++i) titles.push_back(menu->itemAtIndex(i)->title());
        return titles;
    }

    // Declared before `panels`, so that even without TearDown the panels would be destroyed first
    // and not outlive the parent they point to.
    std::unique_ptr<BufRecordingParent> parent;
    std::vector<std::unique_ptr<ZCBufferCtlr>> panels;
};

// Checks two pure calculations without a fixture, since both are static and need neither domains
// nor views.
TEST(ZCBufferCtlrTables, VerticalZoomAndWaveformWidths)
{
    // A positive y narrows the window around its centre, in a straight line towards a width of 1
    // at 100: 20..80 with y 10 keeps 60 - 0.1 * 59 = 54.1, so 22.95..77.05, and 250 gives no more
    // than 100 does. A negative y moves each end towards 0 and 100: 40..60 with -50 gives 20..80.
    struct Zoom {
        float zs, ze, y, start, end;
    } zooms[] = {
        {0, 100, 100, 49.5f, 50.5f},  {0, 100, 250, 49.5f, 50.5f}, {0, 100, 50, 24.75f, 75.25f},
        {0, 100, -100, 0, 100},       {40, 60, -50, 20, 80},       {10, 20, -100, 0, 100},
        {30, 40, 0, 30, 40},          {20, 80, 10, 22.95f, 77.05f},
    };
    for (const Zoom& z : zooms) {
        const auto [s, e] = ZCBufferCtlr::zoomedWindow(z.zs, z.ze, z.y);
        EXPECT_NEAR(s, z.start, 1e-4) << z.zs << ".." << z.ze << " y " << z.y;
        EXPECT_NEAR(e, z.end, 1e-4) << z.zs << ".." << z.ze << " y " << z.y;
    }
    // From a panel 640 wide, 22 are margin, leaving 618. The record group takes 140 (478) and the
    // looper a further 115 (363). The slice settings take 189 (429) whatever the other flags say,
    // and the looper flag without the record flag takes nothing.
    struct Width {
        bool slice, rec, looper;
        float width;
    } widths[] = {
        {false, false, false, 618}, {false, true, false, 478}, {false, true, true, 363},
        {true, true, true, 429},    {true, false, false, 429}, {false, false, true, 618},
    };
    for (const Width& w : widths)
        EXPECT_FLOAT_EQ(ZCBufferCtlr::waveformWidthFor(640, w.slice, w.rec, w.looper), w.width)
            << w.slice << w.rec << w.looper;
}

// Each major mode: the action menu's items, the "New" button, the record and looper flags, the
// slice "Done" button, and the waveform's width that follows from them.
TEST_F(BufferPanelTest, MajorModesGiveTheirMenuItemsAndGroups)
{
    // One panel goes through all the modes, so something left over from the mode before would
    // show.
    ZCBufferCtlr* p = make();
    const QString load = QStringLiteral("Load Audio File"), fresh = QStringLiteral("New Audio Buffer"),
                  settings = QStringLiteral("Buffer Settings");
    // `rec` and `looper` are the panel's flags, `sliceDone` tells whether the slice "Done" button
    // is there. Mode 1 comes again at the end, after the modes that add the looper, to show that
    // the looper is taken away again.
    struct Case {
        int32_t mode;
        bool rec, looper, sliceDone;
        std::vector<QString> items;
        float width;
    } cases[] = {
        {1, true, false, true, {load, fresh, settings}, 478}, {2, false, false, false, {load, settings}, 618},
        {3, true, true, true, {load, fresh, settings}, 363},  {4, true, true, true, {load, fresh, settings}, 363},
        {0, true, true, true, {load, fresh, settings}, 363},  {1, true, false, true, {load, fresh, settings}, 478},
    };
    for (const Case& c : cases) {
        parent->mode = c.mode;
        // The parent is changed first and the panel told afterwards; the call is what makes the
        // panel fetch the mode and lay itself out.
        p->setupAccordingToMajorMode();
        EXPECT_EQ(p->recControlsVisible(), c.rec) << c.mode;
        EXPECT_EQ(p->looperControlsVisible(), c.looper) << c.mode;
        // isHidden() looks at the button's own flag. isVisible() would be false here in any case,
        // because the panel is not on show.
        EXPECT_EQ(!p->button(ZCBufferCtlr::kTagHideSlicePrefs)->isHidden(), c.sliceDone) << c.mode;
        // The whole list is compared, so a change of order fails as well as a missing item.
        EXPECT_EQ(menuTitles(p->actionMenu()), c.items) << c.mode;
        EXPECT_EQ(p->button(ZCBufferCtlr::kTagNewBuffer)->isHidden(), c.mode == 2) << c.mode;
        EXPECT_FLOAT_EQ(float(p->audioWaveView()->frame().width()), c.width) << c.mode;
    }
    ostrel_views::ZVMenu* menu = p->actionMenu()->getZVMenu();
    EXPECT_EQ(menu->refNum(), 80);
    EXPECT_EQ(menu->size(), QSizeF(20, 20));
    // The last case left mode 1 with its full menu, so index 2 is "Buffer Settings". Its tag 3 is
    // the value the other tests send with kTagActionMenu to open the settings; 0 loads and 1 makes
    // a new buffer.
    EXPECT_EQ(menu->itemAtIndex(2)->tag(), 3);
    // Fixed tags and labels.
    struct Btn {
        int32_t tag;
        const char* label;
    } buttons[] = {{-401, "Prefs"}, {-402, "Load"}, {-403, "Spk"}, {-405, "Done"}, {-406, "Done"},
                   {-407, "Update Slices"}, {-408, "Slice"}};
    for (const Btn& b : buttons) {
        ASSERT_NE(p->button(b.tag), nullptr) << b.tag;
        EXPECT_EQ(p->button(b.tag)->label(), QString::fromLatin1(b.label)) << b.tag;
    }
    EXPECT_EQ(p->actionMenu()->tag(), -404);
    EXPECT_EQ(p->button(ZCBufferCtlr::kTagNewBuffer)->label(), QStringLiteral("New"));
    EXPECT_NE(p->button(ZCBufferCtlr::kTagNewBuffer)->tag(), -404) << "the New button has a tag of its own";
    // The buffer index is counted from 0 and shown from 1, behind the prefix the parent supplies.
    EXPECT_EQ(p->getParamDescriptionPrefix(), QStringLiteral("Stack : Sampler : Buffer 1 :"));
}

// The load dialog: several files in the order chosen give one 1508 with [buffer, 0]; Cancel sends
// nothing. Drops keep the audio files and send the drop zone as the load action; a drop of text
// files only sends nothing.
TEST_F(BufferPanelTest, LoadDialogAndDropsSendOne1508)
{
    // Buffer 2 is used so that the index in the payload cannot be mistaken for a default of 0 or
    // for the action number.
    ZCBufferCtlr* p = make(2);
    std::vector<ostrel_oc_ctl::ZCFileDialogRequest> asked;
    const QStringList three = {QStringLiteral("/tmp/c.wav"), QStringLiteral("/tmp/a.AIF"), QStringLiteral("/tmp/b.mp3")};
    ostrel_oc_ctl::ZCFileDialogs::installForFiles(
        [&](const ostrel_oc_ctl::ZCFileDialogRequest& r) -> std::optional<QStringList> {
            // Records each request, then answers by their number: the first is cancelled with
            // nullopt, later ones choose the three files.
            asked.push_back(r);
            if (asked.size() == 1) return std::nullopt;
            return three;
        });
    // A button reports 1 on its press and 0 on its release; the press is what opens the dialog.
    p->viewChangedIntValue(ZCBufferCtlr::kTagLoad, 1);
    cycle();
    EXPECT_TRUE(propertySets(1508).empty()) << "Cancel sends nothing";
    p->viewChangedIntValue(ZCBufferCtlr::kTagLoad, 0);
    p->viewChangedIntValue(ZCBufferCtlr::kTagActionMenu, 0);
    cycle();
    // Two requests from three calls: the press above and the menu's item 0. The release in between
    // adds none.
    ASSERT_EQ(asked.size(), 2u) << "the release of Load opens nothing";
    EXPECT_EQ(asked[1].title, QStringLiteral("Load Audio Sample"));
    // The filters carry small and capital spellings side by side, so both are looked up, each as a
    // pattern of its own.
    for (const char* type : {"*.aiff", "*.aif", "*.AIF", "*.wav", "*.WAV", "*.sd2", "*.SD2", "*.mp3", "*.MP3",
                             "*.m4a", "*.M4A"})
        EXPECT_TRUE(asked[1].nameFilters.join(' ').contains(QString::fromLatin1(type))) << type;
    auto sets = propertySets(1508);
    ASSERT_EQ(sets.size(), 1u);
    // The files are c, a, b on purpose: a list sorted anywhere on the way would fail.
    EXPECT_EQ(pathsOf(sets[0]->getValueObject()), (std::vector<std::string>{"/tmp/c.wav", "/tmp/a.AIF", "/tmp/b.mp3"}));
    // Buffer 2, then action 0, the plain load.
    EXPECT_EQ(intsOf(sets[0]->getArgObject()), (std::vector<int32_t>{2, 0}));
    clear();

    // A drop on the lower right of the waveform: append and make new zones.
    ostrel_oc_ctl::ZVAudioWaveView* wave = p->audioWaveView();
    // The zone is asked from the view for a point 4 in from its right edge and not written down as
    // a number, so the view's own division is tested along with the panel's use of it.
    const uint32_t zone = wave->dropZoneForPoint(QPointF(wave->width() - 4, 4));
    EXPECT_EQ(zone, 3u);
    p->viewChangedDraggedFiles(wave->tag(), int32_t(zone),
                               {QStringLiteral("/tmp/notes.txt"), QStringLiteral("/tmp/loop.WAV")}, false);
    // With no audio file left after the filter there must be no 1508 at all, not one with an empty
    // list.
    p->viewChangedDraggedFiles(wave->tag(), 1, {QStringLiteral("/tmp/notes.txt"), QStringLiteral("/tmp/x.doc")}, false);
    // Another view's drop is ignored.
    p->viewChangedDraggedFiles(wave->tag() + 1000, 0, {QStringLiteral("/tmp/loop.WAV")}, false);
    // One cycle for all three drops: the single set found below is then proof that the other two
    // sent nothing.
    cycle();
    sets = propertySets(1508);
    ASSERT_EQ(sets.size(), 1u) << "text files alone send nothing";
    EXPECT_EQ(pathsOf(sets[0]->getValueObject()), (std::vector<std::string>{"/tmp/loop.WAV"}));
    // The drop zone goes into the payload unchanged, so zone 3 on buffer 2 gives {2, 3}.
    EXPECT_EQ(intsOf(sets[0]->getArgObject()), (std::vector<int32_t>{2, 3}));
    // One edit for the files loaded and one for the drop is the least that must be reported; more
    // are allowed.
    EXPECT_GE(parent->edits, 2);
}

// Name and colour: the parent's dialog is filled from the panel, and OK sends 1073 then 1075;
// Cancel changes nothing.
TEST_F(BufferPanelTest, NameAndColourSet1073Then1075)
{
    ZCBufferCtlr* p = make(4);
    p->setName(QStringLiteral("Drums"));
    p->setColor(QColor(200, 40, 40));
    DialogScript script(QStringLiteral("cancelButton"));
    // Runs for both dialogs, the cancelled one and the accepted one. In the second run it has to
    // find "Drums" and the old colour again, which shows that Cancel put nothing into the panel
    // although the fields had been changed.
    script.whileOpen = [](QDialog* open) {
        auto* field = open->findChild<QLineEdit*>(QStringLiteral("nameField"));
        EXPECT_EQ(field->text(), QStringLiteral("Drums"));
        auto* well = open->findChild<ostrel_views::ZVColorWell*>(QStringLiteral("colorWell"));
        EXPECT_EQ(well->color(), QColor(200, 40, 40));
        field->setText(QStringLiteral("Loop A"));
        well->setColor(QColor(0, 128, 255));
    };
    p->editViewItem(p->nameLabel());
    cycle();
    EXPECT_TRUE(propertySets(1073).empty());
    EXPECT_EQ(p->name(), QStringLiteral("Drums"));
    script.setAnswers({QStringLiteral("okButton")});
    p->editViewItem(p->nameLabel());
    cycle();
    EXPECT_EQ(p->name(), QStringLiteral("Loop A"));
    EXPECT_EQ(p->color(), QColor(0, 128, 255));
    // There was no clear() since the panel was made, so this list also covers the cancelled run: a
    // set of any property from it would make the order longer than the two expected.
    std::vector<uint32_t> order;
    for (ostrel_base::Event* e : events)
        if (auto* s = dynamic_cast<ostrel_event::PropertyCommand*>(e)) order.push_back(s->getPropertyId());
    ASSERT_EQ(order, (std::vector<uint32_t>{1073, 1075}));
    auto name = propertySets(1073)[0];
    auto colour = propertySets(1075)[0];
    EXPECT_EQ(dynamic_cast<ostrel_base::Integer*>(name->getArgObject())->getValue(), 4);
    EXPECT_STREQ(dynamic_cast<ostrel_base::String*>(name->getValueObject())->getChars(), "Loop A");
    EXPECT_EQ(dynamic_cast<ostrel_base::Integer*>(colour->getArgObject())->getValue(), 4);
    // The colour travels as fractions: 255 becomes 1.0 and 128 becomes 128 / 255, about 0.502.
    // Alpha is 1 because a QColor built from three numbers is opaque.
    auto* c = dynamic_cast<ostrel_base::Color*>(colour->getValueObject());
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->getBlue(), 1.0f, 1e-6);
    EXPECT_NEAR(c->getGreen(), 128.0f / 255.0f, 1e-6);
    EXPECT_NEAR(c->getAlpha(), 1.0f, 1e-6);
}

// The name's drag: 8 bytes, the module id and the selected row; other tags nothing.
TEST_F(BufferPanelTest, NameDragCarriesModuleAndRow)
{
    ZCBufferCtlr* p = make();
    const QByteArray data = p->getPasteboardDataForViewWithTag(p->nameLabel()->tag());
    ASSERT_EQ(data.size(), 8);
    uint32_t id = 0;
    int32_t row = 0;
    // The id is in bytes 0 to 3 and the row in bytes 4 to 7, in the machine's own byte order. They
    // are copied out with memcpy because a byte array promises no alignment for a 32-bit read.
    std::memcpy(&id, data.constData(), 4);
    std::memcpy(&row, data.constData() + 4, 4);
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(row, 5);
    EXPECT_TRUE(p->getPasteboardDataForViewWithTag(p->nameLabel()->tag() + 1).isEmpty());
    EXPECT_EQ(p->nameLabel()->pasteboardDataType(), QStringLiteral("ZevovBufferRef"));
}

// A vertical zoom drag sets 6035 then 6036 of this buffer; the settings' "Done" sends 1739 once
// when a realloc is pending; the wave view's menu calls the parent with the ordered selection.
TEST_F(BufferPanelTest, ZoomDoneAndWaveMenu)
{
    // Index 3 is checked in both kinds of traffic below: as the parameter's index in the zoom and
    // as the value object of 1739.
    ZCBufferCtlr* p = make(3);
    ostrel_oc_ctl::ZVAudioWaveView* wave = p->audioWaveView();
    // Option-drag 120 points upwards over the waveform, on show in its row: zoom in as far as it
    // goes.
    ostrel_oc_ctl::ZVBufferListItem* row = p->bufferListItem();
    // The drag is given in the wave view's own coordinates, so the row needs a real size and has
    // to be shown before the mouse events mean anything.
    row->setFrame(QRectF(0, 0, 640, 135));
    row->show();
    // The gesture is live once a zone's markers show.
    p->directSampleLoopMarkersToZone(0);
    // Pointing the markers at a zone asks the module for that zone's values; these requests are
    // delivered and dropped before the drag.
    cycle();
    clear();
    // Starts from the whole buffer, so the 120 points of the drag are past the full 100 and the
    // result is the first row of the zoom table, 49.5..50.5.
    wave->setZoomStart(0);
    wave->setZoomEnd(100);
    ostrel_views_test::drag(wave, {QPoint(300, 70), QPoint(300, -50)}, Qt::LeftButton, Qt::AltModifier);
    cycle();
    // Keeps the pairs in the order sent. The module gets reads and writes in the same class of
    // command, so the type is tested as well. Exactly two entries may remain: the start of the
    // window, then its end.
    std::vector<std::pair<uint32_t, float>> zoom;
    for (ostrel_base::Event* e : events)
        if (auto* c = dynamic_cast<ostrel_event::ParamChangeCommand*>(e);
            c && c->getType() == ostrel_event::ParamChangeCommand::kSetParam) {
            EXPECT_EQ(c->getIndex(), 3u);
            zoom.emplace_back(c->getParamId(), c->getParamValue().asFloat());
        }
    ASSERT_EQ(zoom.size(), 2u);
    EXPECT_EQ(zoom[0].first, 6035u);
    EXPECT_NEAR(zoom[0].second, 49.5f, 1e-4);
    EXPECT_EQ(zoom[1].first, 6036u);
    EXPECT_NEAR(zoom[1].second, 50.5f, 1e-4);
    clear();

    p->viewChangedIntValue(ZCBufferCtlr::kTagActionMenu, 3);
    EXPECT_TRUE(p->prefsVisible());
    // Marks the realloc as pending by hand, in place of a change to one of the settings.
    p->setNeedLoopMultiplyBufferRealloc(1);
    p->viewChangedIntValue(ZCBufferCtlr::kTagHidePrefs, 1);
    p->viewChangedIntValue(ZCBufferCtlr::kTagHidePrefs, 0);
    // A second press of "Done" with nothing pending any more. It must not send another 1739, which
    // is why the cycle comes only after it.
    p->viewChangedIntValue(ZCBufferCtlr::kTagHidePrefs, 1);
    cycle();
    EXPECT_FALSE(p->prefsVisible());
    auto reallocs = messages(1739);
    ASSERT_EQ(reallocs.size(), 1u);
    EXPECT_EQ(dynamic_cast<ostrel_base::Integer*>(reallocs[0]->getValueObject())->getValue(), 3);

    // A selection made right to left gives the parent the ordered range, and ends.
    wave->setZoomStart(0);
    wave->setZoomEnd(100);
    // The middle point gives the drag a real movement between press and release.
    ostrel_views_test::drag(wave, {QPoint(400, 40), QPoint(300, 40), QPoint(100, 40)});
    ASSERT_TRUE(wave->selectionValid());
    ASSERT_GT(wave->zoomedSelectionStart(), wave->zoomedSelectionEnd()) << "made right to left";
    // Taken before the menu is used, because the menu's choice ends the selection and the range
    // could not be read afterwards.
    const float a = std::min(wave->selectionStart(), wave->selectionEnd());
    const float b = std::max(wave->selectionStart(), wave->selectionEnd());
    // Earlier steps may have called the parent too; from here on only what the menu causes is
    // counted.
    parent->calls.clear();
    p->viewChangedContextualMenu(wave->tag(), 0, QStringLiteral("ZEvovWaveView"), 1);
    p->viewChangedContextualMenu(wave->tag(), 0, QStringLiteral("ZEvovWaveView"), 3);
    ASSERT_EQ(parent->calls.size(), 1u);
    EXPECT_EQ(parent->calls[0], "zone " + std::to_string(int(a)) + ".." + std::to_string(int(b)));
    EXPECT_FALSE(wave->selectionValid());
    row->hide();
}

// setBufferIndex re-points every buffer binding; directSampleLoopMarkersToZone only the zone
// markers' ones, asks the seven zone values and shows the markers.
TEST_F(BufferPanelTest, ReIndexingAndZoneMarkers)
{
    ZCBufferCtlr* p = make(0);
    // Collects the indexes of all parameter bindings by going through every tag handed out so far.
    // Ids below 6000 count as zone parameters, such as 5012, and the rest as buffer parameters,
    // such as 6035; `zoneParams` picks the group.
    auto indexesOf = [&](bool zoneParams) {
        std::vector<int32_t> out;
        for (int32_t tag = 1; tag < p->nextTagNum(); ++tag)
            if (auto* b = dynamic_cast<ostrel_model::ParamBinding*>(p->bindingForTag(tag)))
                if ((b->getParamId() < 6000) == zoneParams) out.push_back(b->getIndex());
        return out;
    };
    // Overview 5, wave view 7, the record and looper controls 20, the slice settings 6, the
    // note assignment 3.
    ASSERT_EQ(indexesOf(false).size(), 41u);
    ASSERT_EQ(indexesOf(true).size(), 7u);
    // Buffer 3 and, below, zone 6 are different numbers so that a binding moved by the wrong call
    // is seen.
    p->setBufferIndex(3);
    for (int32_t i : indexesOf(false)) EXPECT_EQ(i, 3);
    p->directSampleLoopMarkersToZone(6);
    for (int32_t i : indexesOf(true)) EXPECT_EQ(i, 6);
    for (int32_t i : indexesOf(false)) EXPECT_EQ(i, 3);
    EXPECT_TRUE(p->audioWaveView()->sampleLoopMarkersVisible());
    cycle();
    // Index 6 keeps only the requests for the zone. The list is compared in order and in full: one
    // request for each of the seven zone bindings, and no repeats.
    std::vector<uint32_t> asked;
    for (ostrel_base::Event* e : events)
        if (auto* c = dynamic_cast<ostrel_event::ParamChangeCommand*>(e);
            c && c->getType() == ostrel_event::ParamChangeCommand::kGetParam && c->getIndex() == 6)
            asked.push_back(c->getParamId());
    EXPECT_EQ(asked, (std::vector<uint32_t>{5012, 5013, 5014, 5015, 5011, 5074, 5070}));
    p->hideSampleLoopMarkers();
    EXPECT_FALSE(p->audioWaveView()->sampleLoopMarkersVisible());
    // The highest index is 31. A refused call leaves the panel on the buffer it had and does not
    // bring the index down to the limit.
    p->setBufferIndex(32);
    EXPECT_EQ(p->bufferIndex(), 3u) << "an index above 31 is refused";

    // The constructor cannot refuse, so a panel made with a bad index exists but says so through
    // valid().
    ZCBufferCtlr* refused = make(40);
    EXPECT_FALSE(refused->valid());

    // The drum-kit variant re-points only the zoom and waveform bindings.
    parent->zariza = true;
    p->setBufferIndex(5);
    std::vector<int32_t> after = indexesOf(false);
    // Overview 5 and wave view 7 make the 12 that follow to buffer 5. The 20 record and looper
    // controls, 6 slice settings and 3 note assignments make the 29 that stay on buffer 3, and
    // together they are the 41 counted above.
    EXPECT_EQ(std::count(after.begin(), after.end(), 5), 12);
    EXPECT_EQ(std::count(after.begin(), after.end(), 3), 29);
}

// The record and looper groups: "Rec Enable" and "Looper Mode" reports of this buffer (others are
// ignored), the looper flag remembered while recording is off.
TEST_F(BufferPanelTest, RecordAndLooperVisibility)
{
    // Set before make(), so the panel is built in this mode.
    parent->mode = 0;
    ZCBufferCtlr* p = make(2);
    auto shown = [&](const char* role) { return !p->recordWidget(role)->isHidden(); };
    // Plays a report from the module. The value lives on the stack for the length of the call
    // only.
    auto report = [&](uint32_t id, uint32_t index, int32_t v) {
        const ostrel_base::ParamValue value = ostrel_base::ParamValue::fromInt(v);
        p->updateParamId(id, index, &value, 0);
    };
    // Nothing has been reported yet, so both groups start hidden.
    EXPECT_FALSE(shown("recBtn"));
    EXPECT_FALSE(shown("overdubBtn"));
    // The steps build on each other and cannot be reordered. The looper flag set in the first step
    // shows its buttons once 6002 comes on in the second. Switching recording off in the fourth
    // drops the flag, so the fifth brings back the record group alone, 478 wide, until 6010 is
    // reported again.
    struct Step {
        uint32_t id, index;
        int32_t v;
        bool rec, looper, looperFlag;
        float width;
    } steps[] = {
        {6010, 2, 1, false, false, true, 618}, // looper on while recording is off: remembered
        {6002, 2, 1, true, true, true, 363},   {6002, 1, 0, true, true, true, 363}, // another buffer
        {6002, 2, 0, false, false, false, 618}, {6002, 2, 1, true, false, false, 478},
        {6010, 2, 1, true, true, true, 363},   {6010, 2, 0, true, false, false, 478},
    };
    for (const Step& s : steps) {
        report(s.id, s.index, s.v);
        EXPECT_EQ(shown("recBtn"), s.rec) << s.id << "=" << s.v;
        EXPECT_EQ(shown("feedbackKnob"), s.rec) << s.id << "=" << s.v;
        // What is on show and the flag are compared apart, since they differ in the first step:
        // the flag is set while the overdub button stays hidden.
        EXPECT_EQ(shown("overdubBtn"), s.looper) << s.id << "=" << s.v;
        EXPECT_EQ(shown("clearBtn"), s.looper) << s.id << "=" << s.v;
        EXPECT_EQ(p->looperControlsVisible(), s.looperFlag) << s.id << "=" << s.v;
        EXPECT_FLOAT_EQ(float(p->audioWaveView()->frame().width()), s.width) << s.id << "=" << s.v;
    }
    // These belong to the settings, and no report above may bring them out into the row.
    for (const char* hidden : {"recThresholdKnob", "autoSliceMenuBtn", "allocMultBufferMenuBtn",
                               "multBufferFracMenuBtn", "multQuantizeMenuBtn"})
        EXPECT_TRUE(p->recordWidget(hidden)->isHidden()) << hidden;
}

// Warnings, counts, enables, taps and the input meter.
// The looper's captions fit inside their buttons' rounded corners, the looper keeps clear of the
// waveform and the record button, and the clip well keeps clear of the "Slice" tab.
TEST_F(BufferPanelTest, LooperButtonsAndTheTopBarKeepTheirRoom)
{
    parent->mode = 0;
    ZCBufferCtlr* p = make(2);
    // Recording goes on first and the looper second; the looper's buttons are shown only when both
    // are on, and hidden ones are of no use for this check.
    for (uint32_t id : {6002u, 6010u}) {
        const ostrel_base::ParamValue on = ostrel_base::ParamValue::fromInt(1);
        p->updateParamId(id, 2, &on, 0);
    }
    // A role that does not exist fails the test and gives an empty rectangle, so the remaining
    // checks still run without a null pointer.
    auto frame = [&](const char* role) {
        ostrel_views::ZVView* v = p->recordWidget(role);
        EXPECT_NE(v, nullptr) << role;
        return v ? v->frame() : QRectF();
    };
    // The captions are drawn bold at 9 px; the buttons' corners are rounded by 4.
    QFont captionFont(QStringLiteral("DejaVu Sans Condensed"));
    captionFont.setPixelSize(9);
    captionFont.setBold(true);
    const QFontMetricsF metrics(captionFont);
    // The order matters for the pairs compared below: the first three buttons stand side by side,
    // and so do the last three.
    const std::pair<const char*, const char*> looper[] = {{"overdubBtn", "ODUB"}, {"multiplyBtn", "MULT"},
                                                          {"replaceBtn", "RPLC"}, {"undoBtn", "UNDO"},
                                                          {"redoBtn", "REDO"},    {"clearBtn", "CLR"}};
    // These are QRectF, whose right() is exactly left plus width, so the gaps below are true
    // distances without the off-by-one of QRect.
    const QRectF wave = p->audioWaveView()->frame();
    const QRectF rec = frame("recBtn");
    for (const auto& [role, caption] : looper) {
        const QRectF f = frame(role);
        EXPECT_TRUE(p->recordWidget(role) && !p->recordWidget(role)->isHidden()) << role;
        // The rounding of 4 is counted on both sides: a caption 20 wide needs a button at least 28
        // wide.
        EXPECT_LE(metrics.horizontalAdvance(QString::fromLatin1(caption)) + 2 * 4, f.width()) << role;
        EXPECT_GE(f.left(), wave.right() + 2) << role;
        EXPECT_LE(f.right(), rec.left() - 2) << role;
    }
    // Each turn takes one pair from each set of three: first ODUB with MULT and UNDO with REDO,
    // then MULT with RPLC and REDO with CLR. RPLC and UNDO are not compared with each other.
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(frame(looper[i + 1].first).left(), frame(looper[i].first).right() + 2) << looper[i].first;
        EXPECT_GE(frame(looper[i + 4].first).left(), frame(looper[i + 3].first).right() + 2) << looper[i + 3].first;
    }
    EXPECT_GE(frame("midiClipWell").left(), frame("sliceModeBtn").right() + 10);
    EXPECT_LE(frame("midiClipWell").right(), frame("actionMenu").left());
}

TEST_F(BufferPanelTest, LooperReportsOnTheWaveform)
{
    ZCBufferCtlr* p = make(1);
    ostrel_oc_ctl::ZVAudioWaveView* wave = p->audioWaveView();
    // Every report is for index 1, the buffer the panel was made on; another index would be
    // ignored.
    auto report = [&](uint32_t id, int32_t v) {
        const ostrel_base::ParamValue value = ostrel_base::ParamValue::fromInt(v);
        p->updateParamId(id, 1, &value, 0);
    };
    report(6010, 1);
    EXPECT_EQ(wave->labelText(2), QStringLiteral("LOOPER MODE"));
    // Beat sync has no label of its own and is added to the looper's text in slot 2.
    report(6040, 1);
    EXPECT_EQ(wave->labelText(2), QStringLiteral("LOOPER MODE, BEAT SYNC"));
    report(6022, 1);
    EXPECT_EQ(wave->labelText(3), QStringLiteral("AUTO SAVE REC"));
    // 6040 is still on here, yet slot 2 has to go empty, because the beat sync text depends on the
    // looper mode.
    report(6010, 0);
    report(6022, 0);
    EXPECT_TRUE(wave->labelText(2).isEmpty());
    EXPECT_TRUE(wave->labelText(3).isEmpty());
    p->setMultiplyCount(3);
    // The line break at the end is part of the text and has to be matched.
    EXPECT_EQ(wave->labelText(6), QStringLiteral("Multiply: 3\n"));
    p->setMultiplyCount(0);
    EXPECT_TRUE(wave->labelText(6).isEmpty());
    p->updateUndoCount(2, 5);
    EXPECT_EQ(wave->labelText(4), QStringLiteral("UNDO: 2 of 5"));
    // No undo step left clears the label, even though the total is still 5.
    p->updateUndoCount(0, 5);
    EXPECT_TRUE(wave->labelText(4).isEmpty());
    auto* multiply = dynamic_cast<ostrel_views::ZVButton*>(p->recordWidget("multiplyBtn"));
    // Bit 8 enables the multiply button: 8 | 1 has it, while 7, the three bits below it, does not.
    p->setButtonEnableFlags(8 | 1);
    EXPECT_TRUE(multiply->viewEnabled());
    p->setButtonEnableFlags(7);
    EXPECT_FALSE(multiply->viewEnabled());

    // Taps: the first sixteen values, the rest hidden; a value of another kind changes none.
    ui.bind();
    // The cases run one after the other on the same view, so the empty one also shows that the
    // sixteen taps from the case before are cleared.
    struct TapCase {
        int count;
        int shown;
    } taps[] = {{5, 5}, {20, 16}, {0, 0}};
    for (const TapCase& c : taps) {
        // Room for at least one value is asked for even when none is added, so the empty case does
        // not create an array of size 0.
        auto* values = ostrel_base::ParamValueArray::create(ui.mm, uint32_t(std::max(c.count, 1)));
        for (int i = 0; i < c.count; ++i) values->addFloat(float(i) * 2.5f);
        p->updateDisplayForPlaybackTaps(values);
        // An unused tap reads -1. In the case of 5, taps 0 to 4 are 0, 2.5, 5, 7.5 and 10 and the
        // other eleven are -1.
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(wave->playbackTap(i), i < c.shown ? float(i) * 2.5f : -1.0f) << c.count << " tap " << i;
    }
    // Sets known taps, 10 to 14, and then passes a number object and null; the fifth tap must
    // still be 14 afterwards.
    auto* five = ostrel_base::ParamValueArray::create(ui.mm, 5);
    for (int i = 0; i < 5; ++i) five->addFloat(10.0f + float(i));
    p->updateDisplayForPlaybackTaps(five);
    p->updateDisplayForPlaybackTaps(ostrel_base::Integer::create(ui.mm, 3));
    p->updateDisplayForPlaybackTaps(nullptr);
    EXPECT_FLOAT_EQ(wave->playbackTap(4), 14.0f);

    // The input meter: channels 2 × index and 2 × index + 1 with the input gain.
    auto* meter = dynamic_cast<ostrel_views::ZVMeter*>(p->recordWidget("levelMeter"));
    ASSERT_NE(meter, nullptr);
    // Input 3 listens to channels 6 and 7. The levels sent for 5 and 8 further down are its
    // neighbours on either side and must not reach the meter.
    p->setAudioInputIndex(3);
    // The gain is handed over as a fader position and turned back into decibels inside, so it is
    // compared with some tolerance.
    p->setAudioInputLevelMM(ostrel_model::dbToFaderPos(6.0f));
    EXPECT_NEAR(p->audioInputLevel(), 6.0f, 0.05f);
    p->audioInputNewLevel(6, -20.0f);
    p->audioInputNewLevel(7, -30.0f);
    p->audioInputNewLevel(5, -3.0f);
    p->audioInputNewLevel(8, -3.0f);
    // The gain is added to the level: -20 + 6 = -14 on the left and -30 + 6 = -24 on the right. A
    // neighbour's -3 let through would show as 3.
    EXPECT_NEAR(meter->currValue(0), -14.0f, 0.06f);
    EXPECT_NEAR(meter->currValue(1), -24.0f, 0.06f);
    p->setAudioInputIndex(0);
    EXPECT_FLOAT_EQ(meter->currValue(0), meter->minValue()) << "-90 shows as the meter's floor";
}

// Changing the looper mode in the settings and closing them sends 1739 once; closing again
// sends nothing. In Custom mode the record-enable menu shows or hides the looper prefs.
TEST_F(BufferPanelTest, SettingsReallocAndCustomPrefs)
{
    parent->mode = 4;
    ZCBufferCtlr* p = make(6);
    auto* style = dynamic_cast<ostrel_views::ZVMenuButton*>(p->recordWidget("recStyleMenuBtn"));
    auto* enable = dynamic_cast<ostrel_views::ZVMenuButton*>(p->recordWidget("recEnableMenuBtn"));
    // Opens the settings, changes the looper mode, closes, then opens and closes again with no
    // change. The second round must add no 1739.
    p->viewChangedIntValue(ZCBufferCtlr::kTagActionMenu, 3);
    p->viewChangedIntValue(style->tag(), 1);
    p->viewChangedIntValue(ZCBufferCtlr::kTagHidePrefs, 1);
    p->viewChangedIntValue(ZCBufferCtlr::kTagActionMenu, 3);
    p->viewChangedIntValue(ZCBufferCtlr::kTagHidePrefs, 1);
    cycle();
    auto reallocs = messages(1739);
    ASSERT_EQ(reallocs.size(), 1u);
    EXPECT_EQ(dynamic_cast<ostrel_base::Integer*>(reallocs[0]->getValueObject())->getValue(), 6);
    // The loop runs to the end, so the last 6010 command decides: it must name buffer 6 and carry
    // the value 1.
    bool styleSet = false;
    for (ostrel_base::Event* e : events)
        if (auto* c = dynamic_cast<ostrel_event::ParamChangeCommand*>(e); c && c->getParamId() == 6010)
            styleSet = c->getIndex() == 6 && c->getParamValue().asInt() == 1;
    EXPECT_TRUE(styleSet) << "the binding sent the looper mode first";
    p->viewChangedIntValue(enable->tag(), 0);
    EXPECT_TRUE(style->isHidden());
    EXPECT_TRUE(p->recordWidget("autoSaveRecMenuBtn")->isHidden());
    p->viewChangedIntValue(enable->tag(), 1);
    EXPECT_FALSE(style->isHidden());
    // This moves the menu without a report to the panel, so the looper prefs are still shown from
    // the step above. They can go away only if opening the settings reads the menu again.
    enable->selectItemWithTag(0);
    p->setPrefsVisible(true);
    EXPECT_TRUE(style->isHidden()) << "opening the settings follows the record-enable menu";
}

// The row: 135 high, the block made once behind everything and lit in the buffer's colour while
// selected; slice settings at (w - 10 - width, 10); buffer settings inset 10, hiding the others.
TEST_F(BufferPanelTest, RowLayout)
{
    ZCBufferCtlr* p = make();
    p->setColor(QColor(255, 0, 0));
    ostrel_oc_ctl::ZVBufferListItem* row = p->bufferListItem();
    ASSERT_NE(row, nullptr);
    // Asking twice gives the same row; it is not rebuilt at each call.
    EXPECT_EQ(p->bufferListItem(), row);
    EXPECT_FLOAT_EQ(ostrel_oc_ctl::ZVBufferListItem::preferredHeight(), 135.0f);
    row->setFrame(QRectF(0, 0, 640, 135));
    row->layoutView();
    ASSERT_NE(row->bgBlock(), nullptr);
    // The count is looked at again after a second layout at another width, where it must still be
    // 1: a layout resizes the block and does not add one.
    EXPECT_EQ(row->bgBlocksMade(), 1);
    EXPECT_EQ(row->bgBlock()->mainColor(), QColor(255, 0, 0));
    EXPECT_TRUE(row->bgBlock()->enableNeon());
    row->setSelected(true);
    EXPECT_TRUE(row->bgBlock()->drawNeon());
    row->setSelected(false);
    EXPECT_FALSE(row->bgBlock()->drawNeon());
    EXPECT_EQ(p->mainView()->parentWidget(), row);
    p->setSlicePrefsVisible(true);
    EXPECT_EQ(p->slicePrefsView()->frame(), QRectF(640 - 10 - 180, 10, 180, 115));
    // isVisibleTo asks whether the view would show if the row were on screen. The row is never
    // shown here, so isVisible() would be false for everything.
    EXPECT_TRUE(p->slicePrefsView()->isVisibleTo(row));
    // With the slice settings open the waveform gets 640 - 22 - 189 = 429, as in the table of
    // widths.
    EXPECT_FLOAT_EQ(float(p->audioWaveView()->frame().width()), 640 - 22 - 189);
    p->setPrefsVisible(true);
    // An inset of 10 on each side of a row 640 by 135 leaves 620 by 115.
    EXPECT_EQ(p->prefsView()->frame(), QRectF(10, 10, 620, 115));
    EXPECT_FALSE(p->slicePrefsView()->isVisibleTo(row));
    EXPECT_FALSE(p->mainView()->isVisibleTo(row));
    // Closing the buffer settings has to bring back what was open before them, here the slice
    // settings as well as the main view.
    p->setPrefsVisible(false);
    EXPECT_TRUE(p->slicePrefsView()->isVisibleTo(row));
    EXPECT_TRUE(p->mainView()->isVisibleTo(row));
    // The settings are taken out of the row when closed and not merely hidden.
    EXPECT_EQ(p->prefsView()->parentWidget(), nullptr);
    row->setFrame(QRectF(0, 0, 700, 135));
    row->layoutView();
    EXPECT_EQ(row->bgBlocksMade(), 1);
    EXPECT_EQ(row->bgBlock()->frame(), QRectF(0, 0, 700, 135));
    // A row let go by its list hands the views back.
    delete row;
    // A QWidget deletes its children when it is destroyed, so the main view has to be detached
    // before that. The panel also has to forget the old row, as the next line asks it for one
    // again.
    EXPECT_EQ(p->mainView()->parentWidget(), nullptr);
    EXPECT_NE(p->bufferListItem(), nullptr);
}

TEST(ZCBufferCtlrTables, SliceInsertion)
{
    // The index comes after every start that is not greater than the location. So 35 goes to 2, 25
    // lands behind the equal 25 at 2, 0 goes to 1, -1 to 0, and an empty list gives 0.
    const std::vector<float> four = {0, 25, 50, 75};
    struct Case {
        std::vector<float> starts;
        float loc;
        size_t index;
    } cases[] = {{four, 35, 2}, {four, 80, 4}, {four, 25, 2}, {four, -1, 0}, {{}, 10, 0}, {four, 0, 1}};
    for (const Case& c : cases) EXPECT_EQ(ZCBufferCtlr::sliceInsertionIndex(c.starts, c.loc), c.index) << c.loc;
}

// Slicing: opening the settings sets 6039 and asks the stored analysis (1746) with the waveform
// in slice editing; answers of the module fill the list (bad ones ignored, starts outside the
// buffer dropped); edits mark the slices not in sync; "Update Slices" sorts and sends 1744 then
// 1743 with the list and marks them in sync.
TEST_F(BufferPanelTest, SlicesFromTheModuleEditedAndApplied)
{
    parent->mode = 1;
    ZCBufferCtlr* p = make(2);
    ostrel_oc_ctl::ZVAudioWaveView* wave = p->audioWaveView();
    // Without slices the start of slice 0 is given as 100, the end of the 0..100 scale, and not as
    // an error.
    EXPECT_EQ(p->numAudioSlicesForView(wave), 0);
    EXPECT_FLOAT_EQ(p->startLocForSlice(0, wave), 100.0f);
    p->viewChangedIntValue(ZCBufferCtlr::kTagSliceMode, 1);
    EXPECT_TRUE(p->sliceControlsVisible());
    EXPECT_EQ(wave->editMode(), 1u);
    EXPECT_TRUE(p->recControlsVisible()) << "the flag is kept";
    EXPECT_TRUE(p->recordWidget("recBtn")->isHidden());
    EXPECT_TRUE(p->button(ZCBufferCtlr::kTagSliceMode)->isHidden());
    cycle();
    // Exactly one request, with the buffer index as its argument: opening must not ask twice.
    ASSERT_EQ(messages(1746).size(), 1u);
    EXPECT_EQ(dynamic_cast<ostrel_base::Integer*>(messages(1746)[0]->getArgObject())->getValue(), 2);
    bool shown = false;
    for (ostrel_base::Event* e : events)
        if (auto* c = dynamic_cast<ostrel_event::ParamChangeCommand*>(e); c && c->getParamId() == 6039)
            shown = c->getIndex() == 2 && c->getParamValue().asInt() == 1;
    EXPECT_TRUE(shown);
    clear();

    // Plays the module's answer 1743, addressed to the panel itself. The interface domain is bound
    // first because the objects are created from its memory manager.
    auto answer = [&](ostrel_base::Object* arg, std::vector<float> starts) {
        ui.bind();
        auto* list = ostrel_base::ArrayList::create(ui.mm, 8);
        for (float v : starts) list->add(ostrel_base::Float::create(ui.mm, v));
        p->handleEvent(ostrel_base::StandardMessage::create(ui.mm, 1743, module, p->selfEid(), arg, list));
    };
    // The argument the panel accepts: the buffer, then a flag that is 1 for slices already in use
    // and 0 for a new analysis.
    auto pair = [&](int32_t b, int32_t flag) {
        auto* v = ostrel_base::ParamValueArray::create(ui.mm, 2);
        v->addInt(b);
        v->addInt(flag);
        return v;
    };
    answer(ostrel_base::Integer::create(ui.mm, 2), {10, 20});
    EXPECT_EQ(p->numAudioSlicesForView(wave), 0) << "not (buffer, flag): ignored";
    // An array, but with three numbers and not two, so this answer must be left aside as well.
    auto* three = ostrel_base::ParamValueArray::create(ui.mm, 3);
    for (int i = 0; i < 3; ++i) three->addInt(i);
    answer(three, {10, 20});
    EXPECT_EQ(p->numAudioSlicesForView(wave), 0);
    // Out of order and with three bad entries on purpose: NaN, 150 and -3 are dropped, while 0 is
    // a valid start. What is left is sorted to 0, 25, 50, 75.
    answer(pair(2, 1), {75, 0, std::nanf(""), 25, 150, -3, 50});
    EXPECT_EQ(p->sliceInfoList(), (std::vector<float>{0, 25, 50, 75}));
    EXPECT_TRUE(p->sliceEditsSyncd());
    EXPECT_TRUE(p->button(ZCBufferCtlr::kTagSlice)->isHidden());
    answer(pair(2, 0), {0, 25, 50, 75});
    EXPECT_FALSE(p->sliceEditsSyncd()) << "a new analysis arrives not in sync";
    EXPECT_FALSE(p->button(ZCBufferCtlr::kTagSlice)->isHidden());
    EXPECT_EQ(p->button(ZCBufferCtlr::kTagSlice)->mainColor(), p->slicesNotSyncdColor());

    // 35 goes in behind 25 and 80 at the end, by the rule of sliceInsertionIndex, so the list
    // stays in order without a sort.
    p->insertSliceForLoc(35, wave);
    p->insertSliceForLoc(80, wave);
    EXPECT_EQ(p->sliceInfoList(), (std::vector<float>{0, 25, 35, 50, 75, 80}));
    // Moving changes the entry where it stands: 25 at index 1 becomes 90 and the list is 0, 90,
    // 35, 50, 75, 80. Deleting index 0 then leaves 90 in front. The indexes stay steady during
    // editing, and the order is put right only when the slices are applied.
    p->moveSlice(1, 90, wave);
    p->deleteSlice(0, wave);
    EXPECT_EQ(p->sliceInfoList(), (std::vector<float>{90, 35, 50, 75, 80}));
    p->viewChangedIntValue(ZCBufferCtlr::kTagSlice, 1);
    cycle();
    std::vector<uint32_t> order;
    for (ostrel_base::Event* e : events)
        if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(e); m && (m->getType() == 1743 || m->getType() == 1744))
            order.push_back(m->getType());
    EXPECT_EQ(order, (std::vector<uint32_t>{1744, 1743}));
    // Both messages carry the same sorted list and the same buffer, so 90 has moved from the front
    // to the end in each.
    for (uint32_t type : {1744u, 1743u}) {
        auto* sent = dynamic_cast<ostrel_base::ArrayList*>(messages(type)[0]->getValueObject());
        ASSERT_NE(sent, nullptr);
        std::vector<float> values;
        for (uint32_t i = 0; i < sent->size(); ++i) values.push_back(dynamic_cast<ostrel_base::Float*>(sent->get(i))->getValue());
        EXPECT_EQ(values, (std::vector<float>{35, 50, 75, 80, 90})) << type;
        EXPECT_EQ(dynamic_cast<ostrel_base::Integer*>(messages(type)[0]->getArgObject())->getValue(), 2);
    }
    EXPECT_TRUE(p->sliceEditsSyncd());
    EXPECT_TRUE(p->button(ZCBufferCtlr::kTagSlice)->isHidden());

    // Closing the settings brings the record group back by its flag.
    p->viewChangedIntValue(ZCBufferCtlr::kTagHideSlicePrefs, 1);
    // Closing undoes each effect of opening: the slice flag, the editing mode of the waveform, the
    // hidden record group and the hidden "Slice" button.
    EXPECT_FALSE(p->sliceControlsVisible());
    EXPECT_EQ(wave->editMode(), 0u);
    EXPECT_FALSE(p->recordWidget("recBtn")->isHidden());
    EXPECT_FALSE(p->button(ZCBufferCtlr::kTagSliceMode)->isHidden());
}

// The new-buffer dialog's conversions: at 120 and 90 beats per minute, each box converting the
// other; the tempo stored alone changes no box; a tempo no transport runs at counts as 120.
TEST(ZCNewAudioBufferCtlr, ConversionsBetweenBeatsAndSeconds)
{
    // Opens with 16 beats at 120 per minute, which is 16 * 60 / 120 = 8 seconds. The upper limits
    // agree at that tempo too: 3600 beats last 1800 seconds.
    ostrel_oc_ctl::ZCNewAudioBufferCtlr dialog;
    EXPECT_FLOAT_EQ(dialog.tempo(), 120.0f);
    EXPECT_FLOAT_EQ(dialog.beats(), 16.0f);
    EXPECT_FLOAT_EQ(dialog.bufferLenInSeconds(), 8.0f);
    EXPECT_FLOAT_EQ(dialog.secondsNumBox()->minValue(), 0.5f);
    EXPECT_FLOAT_EQ(dialog.secondsNumBox()->maxValue(), 1800.0f);
    EXPECT_FLOAT_EQ(dialog.beatsNumBox()->minValue(), 1.0f);
    EXPECT_FLOAT_EQ(dialog.beatsNumBox()->maxValue(), 3600.0f);
    dialog.viewChangedFloatValue(ostrel_oc_ctl::ZCNewAudioBufferCtlr::kTagSeconds, 30.0f);
    EXPECT_NEAR(dialog.beats(), 60.0f, 1e-3);
    // A new tempo works from the next entry on; 60 beats stay 60 although they no longer last 30
    // seconds.
    dialog.setTempo(90.0f);
    EXPECT_NEAR(dialog.beats(), 60.0f, 1e-3) << "the boxes keep their values";
    // Tag -100 is the beats box and -101 the seconds box. At 90, 4 beats are 4 * 60 / 90 = 8 / 3
    // seconds and 2 seconds are 3 beats. 0, -5, 1000 and NaN count as 120, while 5 is taken as it
    // is: 1 beat lasts 12 seconds. The last row has a tag of neither box, so the 1 and 12 of the
    // row before it remain.
    struct Case {
        float tempo;
        int32_t tag;
        float value, beats, seconds;
    } cases[] = {
        {90, -100, 4, 4, 8.0f / 3.0f}, {90, -101, 2, 3, 2},   {120, -100, 4, 4, 2},
        {0, -100, 4, 4, 2},            {-5, -100, 8, 8, 4},   {1000, -100, 4, 4, 2},
        {std::nanf(""), -100, 4, 4, 2}, {5, -100, 1, 1, 12},  {120, -99, 100, 1, 12},
    };
    for (const Case& c : cases) {
        dialog.setTempo(c.tempo);
        dialog.viewChangedFloatValue(c.tag, c.value);
        // The dialog writes only the box that was not edited, so the edited one is set here, as
        // typing into it would have done.
        if (c.tag == -100) dialog.beatsNumBox()->setFloatValue(c.value);
        if (c.tag == -101) dialog.secondsNumBox()->setFloatValue(c.value);
        EXPECT_NEAR(dialog.beats(), c.beats, 1e-3) << c.tempo << " " << c.tag;
        EXPECT_NEAR(dialog.bufferLenInSeconds(), c.seconds, 1e-3) << c.tempo << " " << c.tag;
    }
}

// "New" (its press alone) runs the main controller's dialog at the main controller's tempo; OK
// sends 1714 with the seconds and the buffer; Cancel sends nothing; the action menu's item 1
// does the same; the release of "New" opens nothing.
TEST_F(BufferPanelTest, NewBufferDialogSends1714)
{
    ZCBufferCtlr* p = make(1);
    DialogScript script(QStringLiteral("cancelButton"));
    // Setting the box does not by itself tell the dialog, so its delegate is called too, as after
    // an entry by hand. The ASSERT leaves only this function and not the test.
    script.whileOpen = [](QDialog* open) {
        auto* beats = open->findChild<ostrel_views::ZVNumberBox*>(QStringLiteral("beatsNumBox"));
        ASSERT_NE(beats, nullptr);
        beats->setFloatValue(4.0f);
        beats->delegate()->viewChangedFloatValue(beats->tag(), 4.0f);
    };
    p->viewChangedIntValue(ZCBufferCtlr::kTagNewBuffer, 1);
    p->viewChangedIntValue(ZCBufferCtlr::kTagNewBuffer, 0);
    cycle();
    // The press opened one dialog and the release none.
    EXPECT_EQ(script.count(), 1);
    EXPECT_TRUE(messages(1714).empty());
    script.setAnswers({QStringLiteral("okButton")});
    p->viewChangedIntValue(ZCBufferCtlr::kTagActionMenu, 1);
    cycle();
    EXPECT_EQ(script.count(), 2);
    auto sent = messages(1714);
    ASSERT_EQ(sent.size(), 1u);
    // 4 beats at the main controller's 120 per minute make 2 seconds. The length goes as the
    // argument and the buffer index as the value.
    EXPECT_FLOAT_EQ(dynamic_cast<ostrel_base::Float*>(sent[0]->getArgObject())->getValue(), 2.0f);
    EXPECT_EQ(dynamic_cast<ostrel_base::Integer*>(sent[0]->getValueObject())->getValue(), 1);
    EXPECT_EQ(main->newAudioBufferCtlr(), main->newAudioBufferCtlr()) << "made once and kept";
}

} // namespace
} // namespace ostrel_oc_ctl_test

namespace ostrel_oc_ctl_test {
namespace {

// The slice dialog: 16 slices and "Semitone" at first; OK 1, Cancel 0; the choices stay for the
// next run.
TEST(ZCSliceSampleCtlr, StartsAt16AndSemitoneAndKeepsTheChoice)
{
    // Runs without the panel fixture: the dialog keeps its choices in itself, so one object is
    // used for both runs.
    ostrel_oc_ctl::ZCSliceSampleCtlr dialog;
    EXPECT_EQ(dialog.numSlices(), 16);
    EXPECT_EQ(dialog.noteAssnMode(), 0);
    EXPECT_EQ(dialog.noteMenu()->selectedItemTitle(), QStringLiteral("Semitone"));
    EXPECT_TRUE(dialog.promptLabel()->label().isEmpty());
    DialogScript script(QStringLiteral("okButton"));
    script.whileOpen = [&](QDialog*) {
        dialog.sliceMenu()->selectItemWithTag(4);
        dialog.noteMenu()->selectItemWithTag(2);
    };
    EXPECT_EQ(dialog.runModal(), 1);
    script.setAnswers({QStringLiteral("okButton"), QStringLiteral("cancelButton")});
    // The second run touches no menu, so the 4 and the 2 found after it can come only from the
    // first.
    script.whileOpen = nullptr;
    // Cancel gives 0 but does not put the menus back to 16 and "Semitone"; the choices accepted
    // before stay.
    EXPECT_EQ(dialog.runModal(), 0);
    EXPECT_EQ(dialog.numSlices(), 4);
    EXPECT_EQ(dialog.noteAssnMode(), 2);
    ostrel_views_test::saveShot(dialog.panel(), QStringLiteral("SliceSample/dialog"));
}

// "MIDI Channel" hides the first note and the channel; the clip well follows the sync state and
// drags out its file.
TEST_F(BufferPanelTest, NoteAssignmentAndClipWell)
{
    ZCBufferCtlr* p = make(0);
    auto* mode = dynamic_cast<ostrel_views::ZVMenuButton*>(p->recordWidget("noteAssnModeMenuBtn"));
    ASSERT_NE(mode, nullptr);
    // The menu is moved and the choice reported separately, as the selection by tag makes no
    // report of its own.
    mode->selectItemWithTag(2);
    p->viewChangedIntValue(mode->tag(), 2);
    EXPECT_TRUE(p->recordWidget("noteStartNumBox")->isHidden());
    EXPECT_TRUE(p->recordWidget("noteChannelMenuBtn")->isHidden());
    mode->selectItemWithTag(0);
    p->viewChangedIntValue(mode->tag(), 0);
    EXPECT_FALSE(p->recordWidget("noteStartNumBox")->isHidden());
    ostrel_views::ZVMidiClipWell* well = p->midiClipWell();
    ASSERT_NE(well, nullptr);
    // State 3 stands for slices not in sync; once they are, below, the well goes to 2.
    EXPECT_EQ(well->state(), 3u);
    // With no clip path set the drag list is empty, so there is nothing to drag out.
    EXPECT_TRUE(p->getDraggingPropertyListForView(well).isEmpty());
    p->setMidiClipPath(QStringLiteral("/tmp/slices.mid"));
    // The path alone fills the list. The test creates no such file, and the slices are not yet in
    // sync at this point.
    EXPECT_EQ(p->getDraggingPropertyListForView(well), QStringList{QStringLiteral("/tmp/slices.mid")});
    p->setSliceEditsSyncd(true);
    EXPECT_EQ(well->state(), 2u);
    p->setSliceTempo(97.5f);
    // The tempo is written with two decimals, so 97.5 reads 97.50.
    EXPECT_EQ(dynamic_cast<ostrel_views::ZVLabel*>(p->recordWidget("calcTempoLbl"))->label(), QStringLiteral("BPM: 97.50"));
    // Two calls give the same object: the main controller makes the slice dialog once, which is
    // what lets its choices last from one use to the next.
    EXPECT_EQ(main->sliceCtlr(), main->sliceCtlr());
}

} // namespace
} // namespace ostrel_oc_ctl_test
