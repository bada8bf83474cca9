// The sampler panel's header, zone area, global-parameter row, major modes, sample-memory display,
// modulation menus and the module's announcements, on the application's real start-up with the
// real sampler module.
#include "oc_ctl/panel/ModulePanelFixture.h"
#include "oc_ctl/windows/DialogScript.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/MediaBuffer.h"
#include "model/viewspec/ParamBinding.h"
#include "module/sampler/RuzirIdaveze.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCKeymapView.h"
#include "oc_ctl/modpanels/sampler/ZCMSampGlobalPrefsCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/lists/ZVListView.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/support/ViewTestSupport.h"

#include <QScrollArea>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::RuzirIdaveze;
using ostrel_oc_ctl::ZCRuzirIdavezeCtlr;

// The sampler panel noting each value it sends through a binding (the binding layer shows a
// widget's change on the panel's other widgets before it goes to the module).
class SentValuesSampler : public ZCRuzirIdavezeCtlr {
public:
    using ZCRuzirIdavezeCtlr::ZCRuzirIdavezeCtlr;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override
    {
        if (value && ignoreTag > 0) sent.push_back({paramId, index, *value});
        ZCRuzirIdavezeCtlr::updateParamId(paramId, index, value, ignoreTag);
    }
    struct Sent {
        uint32_t paramId, index;
        ostrel_base::ParamValue value;
    };
    std::vector<Sent> sent;
};

class SamplerHeaderTest : public ModulePanelFixture {
protected:
    void SetUp() override
    {
        ModulePanelFixture::SetUp();
        if (HasFatalFailure()) return;
        eid = addModuleOfType(RuzirIdaveze::kRefStr, modelGroup, [&](const ostrel_base::EntityId& id) {
            ostrel_oc_ctl::ZCPanelArgs args{QStringLiteral("Sampler 1"), QString::fromLatin1(RuzirIdaveze::kName),
                                            QString::fromLatin1(RuzirIdaveze::kRefStr), id,
                                            QStringLiteral("RuzirIdavezeProto"), stack.get()};
            auto made = std::make_unique<SentValuesSampler>(args.name, args.title, args.refStr, args.eid, args.nibFile,
                                                            args.parent);
            recording = dynamic_cast<SentValuesSampler*>(stack->insertModuleCtlr(std::move(made), -1, false));
            panel = recording;
        });
        ASSERT_NE(panel, nullptr) << logs.take();
        module = dynamic_cast<RuzirIdaveze*>(standard(eid));
        ASSERT_NE(module, nullptr);
        column = stack->stackBox();
        column->resize(692, 800);
        column->show();
        stack->layoutModules(0);
        // The module's first announcements: its buffer and its (empty) zone-type list.
        ASSERT_TRUE(pumpUntil([&] { return panel->numBuffers() == 1 && panel->haveSubscribedToChangedParams(); }))
            << logs.take();
    }
    void TearDown() override
    {
        if (column) column->hide();
        ModulePanelFixture::TearDown();
    }
    template <class T> T* out(const char* role)
    {
        auto* v = dynamic_cast<T*>(panel->outlet(QString::fromLatin1(role)));
        EXPECT_NE(v, nullptr) << role;
        return v;
    }
    ostrel_model::ParamBinding* bindingOf(ostrel_views::ZVView* view)
    {
        return view ? dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(view->tag())) : nullptr;
    }
    void deliverProp(uint32_t propertyId, ostrel_base::Object* args, ostrel_base::Object* value)
    {
        panel->handleEvent(ostrel_event::PropertyChangedMessage::create(uiMemory(), panel->moduleEid(), panel->selfEid(),
                                                                       propertyId, args, value));
    }
    ostrel_base::Integer* integer(int32_t v) { return ostrel_base::Integer::create(uiMemory(), v); }
    ostrel_base::ParamValueArray* ints(std::initializer_list<int32_t> values)
    {
        auto* a = ostrel_base::ParamValueArray::create(uiMemory(), uint32_t(values.size()) + 1);
        for (int32_t v : values) a->addInt(v);
        return a;
    }
    // Zones of these types, as the module announces them to a new panel.
    void announceZones(std::initializer_list<int32_t> types)
    {
        deliverProp(ZCRuzirIdavezeCtlr::kPropZoneTypes, nullptr, ints(types));
        ASSERT_EQ(panel->numZones(), int32_t(types.size()));
    }
    // Brings the panel to an empty zone list again (the module holds none).
    void clearZones() { deliverProp(ZCRuzirIdavezeCtlr::kPropZoneTypes, nullptr, ints({})); }

    ostrel_base::EntityId eid{};
    ZCRuzirIdavezeCtlr* panel = nullptr;
    SentValuesSampler* recording = nullptr;
    RuzirIdaveze* module = nullptr;
    QWidget* column = nullptr;
};

// The announcements' and the modes' tests, in suites of their own to keep each one short.
class SamplerNoticesTest : public SamplerHeaderTest {};
class SamplerModesTest : public SamplerHeaderTest {};

// The header's and the keymap's bound controls and the panel's own buttons.
TEST_F(SamplerHeaderTest, HeaderBindingsAndButtonTags)
{
    const struct {
        const char* role;
        uint32_t param;
    } bound[] = {{"muteBtn", 58},
                 {"volumeSlider", 695},
                 {"zonesGlobalsMBtn", 686},
                 {"globalParamTypesMBtn", 688},
                 {"globalParamsMBtn", 687},
                 {"kmMinVelocityNumBox", 5030},
                 {"kmMaxVelocityNumBox", 5031},
                 {"kmMinNoteNumNumBox", 5028},
                 {"kmMaxNoteNumNumBox", 5029}};
    for (const auto& b : bound) {
        SCOPED_TRACE(b.role);
        ostrel_model::ParamBinding* binding = bindingOf(out<ostrel_views::ZVView>(b.role));
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->getParamId(), b.param);
        EXPECT_EQ(binding->getIndex(), 0);
    }
    auto* meter = out<ostrel_views::ZVAudioMeter>("levelMeter");
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(out<ostrel_views::ZVMultiButton>("zonesGlobalsMBtn")->items(),
              (QStringList{"Zones", "GPrm", "KMap"}));
    EXPECT_EQ(out<ostrel_views::ZVMultiButton>("globalParamTypesMBtn")->items(),
              (QStringList{"Mix", "Tune", "Sample", "Filter", "Amp", "Mod"}));
    EXPECT_EQ(out<ostrel_views::ZVMultiButton>("globalParamsMBtn")->items(), (QStringList{"Volume", "Pan"}));
    EXPECT_TRUE(out<ostrel_views::ZVNumberBox>("kmMinNoteNumNumBox")->allowNoteNameMode());

    const struct {
        const char* role;
        int32_t tag;
        const char* label;
    } buttons[] = {{"addZoneBtn", -104, "+"},         {"deleteZoneBtn", -105, "-"},
                   {"deleteBufferBtn", -109, "-"},    {"expandAllZonesBtn", -113, ">>"},
                   {"collapseAllZonesBtn", -114, "<<"}, {"kmPrevZoneBtn", -118, "Prev"},
                   {"kmNextZoneBtn", -119, "Next"},   {"expandAllBuffersBtn", -120, ""},
                   {"collapseAllBuffersBtn", -121, ""}, {"addBufferBtn", -1084, "+"}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.role);
        auto* button = out<ostrel_views::ZVButton>(b.role);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->tag(), b.tag);
        if (*b.label) {
            EXPECT_EQ(button->label(), QString::fromLatin1(b.label));
        }
        EXPECT_EQ(panel->bindingForTag(b.tag), nullptr) << "the panel's own buttons reach no binding";
    }
    EXPECT_EQ(out<ostrel_views::ZVMenuButton>("globalPrefsMenuBtn")->tag(), -115);

    const struct {
        const char* role;
        const char* text;
    } captions[] = {{"mainOutLbl1", "Main"}, {"mainOutLbl2", "Out"},   {"ram1Lbl", "RAM"},
                    {"ram1aLbl", "used"},    {"ram4Lbl", "MB"},        {"kmZoneNameLabelLbl", "Zone:"},
                    {"kmVelLbl5", "1.0"},    {"kmMaxNoteNumLbl", "Max Note"}};
    for (const auto& c : captions) EXPECT_EQ(out<ostrel_views::ZVLabel>(c.role)->label(), QString::fromLatin1(c.text));

    // The keymap is 1280 wide in its scroll view; the boxes wait off the body.
    ASSERT_NE(panel->keymapView(), nullptr);
    EXPECT_EQ(panel->keymapView()->width(), 1280);
    EXPECT_NE(panel->keymapBox()->window(), panel->bodyView()->window());
    EXPECT_NE(panel->globalsBox()->window(), panel->bodyView()->window());
    // The list views carry their drag types.
    EXPECT_EQ(panel->bufferListView()->pasteboardDataType(), QStringLiteral("ZevovBufferRef"));
    ASSERT_NE(panel->zoneListView(), nullptr);
    EXPECT_EQ(panel->zoneListView()->pasteboardDataType(), QStringLiteral("ZevovZoneRef"));
}

// The row's tag carries the volume binding; the other 26 take the next tags in the table's
// order, each on index -1 and without the row's spec.
TEST_F(SamplerHeaderTest, GlobalBindingsTakeConsecutiveTags)
{
    ostrel_views::ZVSliderRow2* row = panel->globalsRow();
    ASSERT_NE(row, nullptr);
    const auto& table = ZCRuzirIdavezeCtlr::globalParamTable();
    const int32_t first = panel->globalBindingTag(5050);
    EXPECT_EQ(row->tag(), first);
    EXPECT_FLOAT_EQ(row->minValue(), 0.0f);
    EXPECT_FLOAT_EQ(row->maxValue(), 120.0f);
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].paramId);
        EXPECT_EQ(panel->globalBindingTag(table[i].paramId), first + int32_t(i));
        auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(first + int32_t(i)));
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->getParamId(), table[i].paramId);
        EXPECT_EQ(binding->getIndex(), -1);
        EXPECT_EQ(binding->getViewSpec() != nullptr, i == 0);
    }
    EXPECT_EQ(panel->globalBindingTag(9999), -1);
}

// Choosing a group fills the parameter buttons and points the row at the group's first.
TEST_F(SamplerHeaderTest, ChoosingAGroupRePointsTheRow)
{
    auto* groups = out<ostrel_views::ZVMultiButton>("globalParamTypesMBtn");
    auto* params = out<ostrel_views::ZVMultiButton>("globalParamsMBtn");
    ostrel_views::ZVSliderRow2* row = panel->globalsRow();
    panel->viewChangedIntValue(groups->tag(), 1);
    EXPECT_EQ(params->items(), (QStringList{"Note", "Octave", "Detune"}));
    EXPECT_FLOAT_EQ(float(params->frame().width()), 192.0f);
    EXPECT_EQ(row->tag(), panel->globalBindingTag(5006));
    EXPECT_FLOAT_EQ(row->minValue(), -12.0f);
    EXPECT_FLOAT_EQ(row->maxValue(), 12.0f);
    EXPECT_EQ(row->quantize(), 1);
    EXPECT_EQ(panel->globalBinding(5006)->getViewSpec(), panel->globalsRowViewSpec());
    EXPECT_EQ(panel->globalBinding(5050)->getViewSpec(), nullptr);
    // The parameter chooser moves on to Detune, not quantized.
    panel->viewChangedIntValue(params->tag(), 2);
    EXPECT_EQ(row->tag(), panel->globalBindingTag(5008));
    EXPECT_EQ(row->quantize(), 0);
    EXPECT_FLOAT_EQ(row->minValue(), -100.0f);
    // A group outside 0..5 leaves the buttons empty; an id outside the table leaves the row
    // on no binding.
    panel->setupGlobalParamType(9);
    EXPECT_TRUE(params->items().isEmpty());
    panel->setupGlobalParamId(4242);
    EXPECT_EQ(row->tag(), 0);
    for (const auto& p : ZCRuzirIdavezeCtlr::globalParamTable())
        EXPECT_EQ(panel->globalBinding(p.paramId)->getViewSpec(), nullptr) << p.paramId;
}

// A column of "Note" dragged to 7.6 sends one value, the integer 8, for that column's zone.
TEST_F(SamplerHeaderTest, NoteColumnSendsTheRoundedValueOnly)
{
    announceZones({0, 0});
    panel->viewChangedIntValue(out<ostrel_views::ZVMultiButton>("globalParamTypesMBtn")->tag(), 1);
    ostrel_views::ZVSliderRow2* row = panel->globalsRow();
    ASSERT_EQ(row->tag(), panel->globalBindingTag(5006));
    auto sentOne = [&](float dragged, uint32_t column) {
        recording->sent.clear();
        panel->viewChangedIndexFloatValue(row->tag(), int32_t(column), dragged, 0);
        EXPECT_EQ(recording->sent.size(), 1u) << dragged;
        return recording->sent.empty() ? SentValuesSampler::Sent{0, 0, {}} : recording->sent.back();
    };
    SentValuesSampler::Sent s = sentOne(7.6f, 1);
    EXPECT_EQ(s.paramId, 5006u);
    EXPECT_EQ(s.index, 1u);
    EXPECT_FALSE(s.value.isFloat());
    EXPECT_EQ(s.value.asInt(), 8);
    EXPECT_EQ(sentOne(-3.4f, 1).value.asInt(), -3);
    // Octave too; Detune keeps its fraction.
    panel->viewChangedIntValue(out<ostrel_views::ZVMultiButton>("globalParamsMBtn")->tag(), 1);
    s = sentOne(1.6f, 0);
    EXPECT_EQ(s.paramId, 5007u);
    EXPECT_EQ(s.value.asInt(), 2);
    panel->viewChangedIntValue(out<ostrel_views::ZVMultiButton>("globalParamsMBtn")->tag(), 2);
    s = sentOne(12.5f, 0);
    EXPECT_EQ(s.paramId, 5008u);
    EXPECT_TRUE(s.value.isFloat());
    EXPECT_FLOAT_EQ(s.value.getFloat(), 12.5f);
}

// The mode switches, their dialogs and what they store in the module.
TEST_F(SamplerModesTest, ModeSwitchDialogs)
{
    // The long warning comes in the big message panel.
    DialogScript script;
    script.setAnswers({"okButton", "bigMsgOkButton", "cancelButton"});
    // Slicer refused while a loop zone exists.
    announceZones({2, 1});
    deliverProp(ZCRuzirIdavezeCtlr::kPropMajorMode, nullptr, integer(1));
    panel->viewChangedIntValue(ZCRuzirIdavezeCtlr::kTagGlobalPrefs, 2);
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].title, QStringLiteral("Error: Major Mode Switch"));
    EXPECT_EQ(script.seen()[0].text,
              QStringLiteral("Error: You cannot switch to Slicer Mode unless all the Zones are set to be Slice Zones"));
    EXPECT_EQ(panel->majorMode(), 1);

    // Custom -> Looper with loop zones and two buffers: confirmed, the buffers set for looping.
    panel->sendEvent(RuzirIdaveze::kEvAddBuffer);
    ASSERT_TRUE(pumpUntil([&] { return module->getNumBuffers() == 2 && panel->numBuffers() == 2; })) << logs.take();
    clearZones();
    announceZones({1, 1});
    deliverProp(ZCRuzirIdavezeCtlr::kPropMajorMode, nullptr, integer(4));
    auto* prefs = out<ostrel_views::ZVMenuButton>("globalPrefsMenuBtn");
    EXPECT_EQ(prefs->numItems(), 4) << "Custom mode offers the three other modes";
    panel->viewChangedIntValue(ZCRuzirIdavezeCtlr::kTagGlobalPrefs, 3);
    ASSERT_EQ(script.count(), 2);
    EXPECT_EQ(script.seen()[1].title, QStringLiteral("Warning: Major Mode Switch"));
    EXPECT_EQ(script.seen()[1].text,
              QStringLiteral("Warning: Switching from Custom Mode to Looper Mode will disable some features that are "
                             "currently available.  See the manual for a complete list.  Do not make this change "
                             "unless you are certain that it is what you want."));
    EXPECT_EQ(panel->majorMode(), 3);
    ASSERT_TRUE(pumpUntil([&] {
        return module->getMajorMode() == 3 && module->getBufferParmInt(6010, 1) == 1 &&
               module->getBufferParmInt(6025, 1) == 1;
    })) << logs.take();
    for (uint32_t b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(module->getBufferParmInt(6002, b), 1);
        EXPECT_EQ(module->getBufferParmInt(6010, b), 1);
        EXPECT_EQ(module->getBufferParmInt(6025, b), 1);
        EXPECT_EQ(module->getBufferParmInt(6039, b), 0);
    }
    EXPECT_EQ(prefs->numItems(), 2) << "Looper mode offers the preferences and Custom mode";

    // Custom mode: the one warning, never a zone check, no buffer setting; cancelled, nothing.
    panel->viewChangedIntValue(ZCRuzirIdavezeCtlr::kTagGlobalPrefs, 4);
    ASSERT_EQ(script.count(), 3);
    EXPECT_EQ(script.seen()[2].text, QStringLiteral("Warning: Switching to Custom Mode will enable all sampling "
                                                    "features and sub-modes, be prepared!"));
    EXPECT_EQ(panel->majorMode(), 3);

    // Slicer mode hides the zone buttons; they come back in any other mode.
    deliverProp(ZCRuzirIdavezeCtlr::kPropMajorMode, nullptr, integer(2));
    EXPECT_TRUE(out<ostrel_views::ZVButton>("addZoneBtn")->isHidden());
    EXPECT_TRUE(out<ostrel_views::ZVButton>("deleteZoneBtn")->isHidden());
    deliverProp(ZCRuzirIdavezeCtlr::kPropMajorMode, nullptr, integer(1));
    EXPECT_FALSE(out<ostrel_views::ZVButton>("addZoneBtn")->isHidden());
}

// "Brevane Preferences" (item 0 of the menu button) runs the preferences dialog, made once and
// kept for the panel's life.
TEST_F(SamplerModesTest, PreferencesItemRunsTheKeptDialog)
{
    DialogScript script(QStringLiteral("close"));
    EXPECT_EQ(panel->globalPrefsCtlr(), nullptr);
    panel->viewChangedIntValue(ZCRuzirIdavezeCtlr::kTagGlobalPrefs, 0);
    ASSERT_EQ(script.count(), 1);
    ostrel_oc_ctl::ZCMSampGlobalPrefsCtlr* first = panel->globalPrefsCtlr();
    ASSERT_NE(first, nullptr);
    panel->viewChangedIntValue(ZCRuzirIdavezeCtlr::kTagGlobalPrefs, 0);
    EXPECT_EQ(script.count(), 2);
    EXPECT_EQ(panel->globalPrefsCtlr(), first);
}

// The engine's sample memory: the total, and what is used of it, truncated.
TEST_F(SamplerNoticesTest, SampleMemoryDisplay)
{
    auto* used = out<ostrel_views::ZVLabel>("ram2Lbl");
    auto* total = out<ostrel_views::ZVLabel>("ram3Lbl");
    deliverProp(ZCRuzirIdavezeCtlr::kPropTotalSampleRamMB, nullptr, ostrel_base::Float::create(uiMemory(), 250.0f));
    deliverProp(ZCRuzirIdavezeCtlr::kPropAvailableSampleRamMB, nullptr, ostrel_base::Float::create(uiMemory(), 200.4f));
    EXPECT_EQ(used->label(), QStringLiteral("49 of"));
    EXPECT_EQ(total->label(), QStringLiteral("250"));
    // Not finite, or not a Float: nothing changes.
    deliverProp(ZCRuzirIdavezeCtlr::kPropAvailableSampleRamMB, nullptr,
                ostrel_base::Float::create(uiMemory(), std::numeric_limits<float>::quiet_NaN()));
    deliverProp(ZCRuzirIdavezeCtlr::kPropTotalSampleRamMB, nullptr,
                ostrel_base::Float::create(uiMemory(), std::numeric_limits<float>::infinity()));
    deliverProp(ZCRuzirIdavezeCtlr::kPropAvailableSampleRamMB, nullptr, integer(10));
    EXPECT_EQ(used->label(), QStringLiteral("49 of"));
    EXPECT_EQ(total->label(), QStringLiteral("250"));
    EXPECT_FLOAT_EQ(panel->totalRamMB(), 250.0f);
}

// The zone area follows 686: the box shown takes the area, the two boxes at its top with their
// own height (the zone list may be taller than they are).
TEST_F(SamplerModesTest, ZoneAreaFollowsTheChooser)
{
    // Frames count up from the body's bottom: the area ends under the header.
    auto boxArea = [&] {
        const QRectF body = panel->bodyView()->frame();
        return QRectF(0, body.height() - ZCRuzirIdavezeCtlr::kHeaderHeight - ZCRuzirIdavezeCtlr::kZoneAreaBoxHeight,
                      body.width(), ZCRuzirIdavezeCtlr::kZoneAreaBoxHeight);
    };
    auto listArea = [&] {
        const float rows = float(panel->bufferListView()->frame().height());
        return QRectF(0, rows + ZCRuzirIdavezeCtlr::kZoneButtonsHeight, panel->bodyView()->frame().width(),
                      panel->zoneAreaHeight() - ZCRuzirIdavezeCtlr::kZoneButtonsHeight);
    };
    ASSERT_EQ(panel->currZonePanel(), 0);
    panel->setIntParam(2, 686, 0);
    ASSERT_TRUE(pumpUntil([&] { return panel->currZonePanel() == 2; })) << logs.take();
    EXPECT_EQ(panel->keymapBox()->parentWidget(), panel->bodyView());
    EXPECT_EQ(panel->keymapBox()->frame(), boxArea());
    EXPECT_TRUE(panel->zoneListView()->isHidden());
    panel->showZonePanel(2);
    EXPECT_EQ(panel->keymapBox()->parentWidget(), panel->bodyView()) << "the box shown: nothing changes";
    panel->showZonePanel(1);
    EXPECT_EQ(panel->globalsBox()->parentWidget(), panel->bodyView());
    EXPECT_EQ(panel->globalsBox()->frame(), boxArea());
    EXPECT_NE(panel->keymapBox()->window(), panel->bodyView()->window());
    panel->showZonePanel(0);
    EXPECT_FALSE(panel->zoneListView()->isHidden());
    EXPECT_EQ(panel->zoneListView()->frame(), listArea());
    EXPECT_NE(panel->globalsBox()->window(), panel->bodyView()->window());
}

// The module's modulation lists name their ids; a second list replaces a menu.
TEST_F(SamplerNoticesTest, ModulationMenusFromTheModule)
{
    ASSERT_TRUE(pumpUntil([&] { return panel->modSourceMenu() && panel->modDestMenu(); })) << logs.take();
    auto titles = [](const std::shared_ptr<ostrel_views::ZVMenu>& m) {
        QStringList t;
        for (int32_t i = 0; i < m->numItems(); ++i) t << m->itemAtIndex(i)->title() + ":" + QString::number(m->tagAtIndex(i));
        return t;
    };
    EXPECT_EQ(titles(panel->modSourceMenu()),
              (QStringList{"None:0", "LFO 1:1001", "Amp Env:1003", "Flt Env:1004", "NoteNum:1005", "Velocity:1006"}));
    EXPECT_EQ(titles(panel->modDestMenu()), (QStringList{"None:0", "Cutoff:5001", "X-Fade:5020", "Samp Start:5004"}));
    EXPECT_EQ(panel->modSourceMenu()->size(), QSizeF(120, 18));
    deliverProp(ZCRuzirIdavezeCtlr::kPropModSources, nullptr, ints({1013, 1012}));
    EXPECT_EQ(titles(panel->modSourceMenu()), (QStringList{":1013", "Ext CV4:1012"}));
    const auto before = panel->modDestMenu();
    deliverProp(ZCRuzirIdavezeCtlr::kPropModDestinations, nullptr, ints({5021}));
    EXPECT_NE(panel->modDestMenu(), before);
    EXPECT_EQ(titles(panel->modDestMenu()), (QStringList{"Loop Length:5021"}));
}

// Announcements naming fewer buffers or zones than there are panels: the extra panels go from
// the end.
TEST_F(SamplerNoticesTest, FewerAnnouncedBuffersAndZonesDropTheExtraPanels)
{
    deliverProp(ZCRuzirIdavezeCtlr::kPropNumBuffers, nullptr, integer(3));
    ASSERT_EQ(panel->numBuffers(), 3);
    ostrel_oc_ctl::ZCBufferCtlr* first = panel->bufferCtlr(0);
    deliverProp(ZCRuzirIdavezeCtlr::kPropNumBuffers, nullptr, integer(1));
    ASSERT_EQ(panel->numBuffers(), 1);
    EXPECT_EQ(panel->bufferCtlr(0), first) << "the first panel stays";
    EXPECT_EQ(panel->bufferListView()->numberOfListItems(), 1);
    announceZones({0, 1, 0});
    deliverProp(ZCRuzirIdavezeCtlr::kPropZoneTypes, nullptr, ints({0}));
    EXPECT_EQ(panel->numZones(), 1);
    EXPECT_EQ(panel->globalsRow()->numCols(), 1);
}

// Waveform answers for a buffer the panel no longer has are logged and dropped; their data
// goes with the message.
TEST_F(SamplerNoticesTest, WaveAnswerForAGoneBufferIsDropped)
{
    for (uint32_t type : {ZCRuzirIdavezeCtlr::kAudioWaveSegmentDone, ZCRuzirIdavezeCtlr::kDisplayWaveformDone}) {
        SCOPED_TRACE(type);
        auto* list = ostrel_base::ArrayList::create(uiMemory(), 2);
        list->add(ints({5, 0, 1, 64, 1, 64}));
        auto* data = ostrel_model::MediaBuffer::create(uiMemory(), ostrel_model::MediaBuffer::kMediaAudio, 4, 64);
        logs.take();
        panel->handleEvent(ostrel_base::StandardMessage::create(uiMemory(), type, panel->moduleEid(), panel->selfEid(),
                                                                list, data));
        EXPECT_NE(logs.take().find("invalid buffIndex: 5"), std::string::npos);
    }
    // A list shorter than its fields: logged and ignored.
    auto* shortList = ostrel_base::ArrayList::create(uiMemory(), 2);
    shortList->add(ints({0, 0}));
    panel->handleEvent(ostrel_base::StandardMessage::create(uiMemory(), ZCRuzirIdavezeCtlr::kDisplayWaveformDone,
                                                            panel->moduleEid(), panel->selfEid(), shortList, nullptr));
    EXPECT_NE(logs.take().find("dropped"), std::string::npos);
    pumpFor(5);
}

// Input of the wrong kind: logged or ignored, the panel as it was.
TEST_F(SamplerNoticesTest, BadInputLeavesThePanelAsItWas)
{
    const int32_t buffers = panel->numBuffers();
    const int32_t zones = panel->numZones();
    ostrel_base::MemoryManager* memory = uiMemory();
    auto* text = ostrel_base::String::create(memory, "x");
    const struct {
        uint32_t property;
        ostrel_base::Object* args;
        ostrel_base::Object* value;
    } cases[] = {
        {ZCRuzirIdavezeCtlr::kPropNumBuffers, nullptr, text},
        {ZCRuzirIdavezeCtlr::kPropNumBuffers, nullptr, integer(-3)},
        {ZCRuzirIdavezeCtlr::kPropZoneTypes, nullptr, text},
        {ZCRuzirIdavezeCtlr::kPropUndoCounts, integer(0), integer(2)},
        {ZCRuzirIdavezeCtlr::kPropBufferName, integer(40), text},
        {ZCRuzirIdavezeCtlr::kPropBufferColor, integer(-1), ostrel_base::Color::create(memory, 1, 0, 0, 1)},
        {ZCRuzirIdavezeCtlr::kPropMajorMode, nullptr, text},
        {ZCRuzirIdavezeCtlr::kPropCurrentBuffer, nullptr, integer(17)},
        {ZCRuzirIdavezeCtlr::kPropZoneDeleted, nullptr, integer(9)},
        {ZCRuzirIdavezeCtlr::kPropFileDescription, integer(12), text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        deliverProp(c.property, c.args, c.value);
        EXPECT_EQ(panel->numBuffers(), buffers);
        EXPECT_EQ(panel->numZones(), zones);
    }
    // 686 below 0 leaves the zone area; a mode outside 0..4 reads "Custom Mode".
    const ostrel_base::ParamValue below = ostrel_base::ParamValue::fromInt(-1);
    panel->updateParamId(686, 0, &below, 0);
    EXPECT_EQ(panel->currZonePanel(), 0);
    deliverProp(ZCRuzirIdavezeCtlr::kPropMajorMode, nullptr, integer(9));
    EXPECT_EQ(ZCRuzirIdavezeCtlr::descForMajorMode(panel->majorMode()), QStringLiteral("Custom Mode"));
    // Colour components are clamped, not-a-number read as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    deliverProp(ZCRuzirIdavezeCtlr::kPropBufferColor, integer(0), ostrel_base::Color::create(memory, 2.0f, nan, -1.0f, 1.0f));
    EXPECT_EQ(panel->bufferCtlr(0)->color(), QColor::fromRgbF(1, 0, 0, 1));
}

// The module's announcements that the panel shapes itself: a sample path too wide for the
// buffer's caption loses leading folders; a buffer without a colour gets one; the keymap's
// limit boxes keep minimum and maximum 0.05 apart.
TEST_F(SamplerNoticesTest, PathsColoursAndKeymapLimits)
{
    ostrel_oc_ctl::ZCBufferCtlr* buffer = panel->bufferCtlr(0);
    const QString shortPath = QStringLiteral("/a/b.wav");
    deliverProp(ZCRuzirIdavezeCtlr::kPropFileDescription, integer(0),
                ostrel_base::String::create(uiMemory(), shortPath.toUtf8().constData()));
    EXPECT_EQ(buffer->sampleName(), shortPath);
    QString longPath;
    for (int i = 0; i < 40; ++i) longPath += QStringLiteral("/folder%1").arg(i);
    longPath += QStringLiteral("/Kick Drum.wav");
    deliverProp(ZCRuzirIdavezeCtlr::kPropFileDescription, integer(0),
                ostrel_base::String::create(uiMemory(), longPath.toUtf8().constData()));
    const QString shown = buffer->sampleName();
    EXPECT_TRUE(shown.startsWith(QStringLiteral(".../"))) << shown.toStdString();
    EXPECT_TRUE(longPath.endsWith(QLatin1Char('/') + shown.mid(4))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Kick Drum.wav"))) << shown.toStdString();
    EXPECT_LT(shown.size(), longPath.size());
    // Even the file's name alone too wide: it is shown after ".../".
    const QString wide = QStringLiteral("/x/") + QString(400, QLatin1Char('W')) + QStringLiteral(".wav");
    deliverProp(ZCRuzirIdavezeCtlr::kPropFileDescription, integer(0),
                ostrel_base::String::create(uiMemory(), wide.toUtf8().constData()));
    EXPECT_EQ(buffer->sampleName(), QStringLiteral(".../") + wide.mid(3));

    deliverProp(ZCRuzirIdavezeCtlr::kPropBufferColor, integer(0), ostrel_base::Color::create(uiMemory(), 0, 0, 0, 0));
    EXPECT_NE(buffer->color(), QColor::fromRgbF(0, 0, 0, 0));
    EXPECT_EQ(buffer->color().alpha(), 255);
    deliverProp(ZCRuzirIdavezeCtlr::kPropBufferColor, integer(0), ostrel_base::Color::create(uiMemory(), 0, 0.5f, 1, 1));
    EXPECT_EQ(buffer->color(), QColor::fromRgbF(0, 0.5f, 1, 1));

    auto* minVel = out<ostrel_views::ZVNumberBox>("kmMinVelocityNumBox");
    auto* maxVel = out<ostrel_views::ZVNumberBox>("kmMaxVelocityNumBox");
    auto* minNote = out<ostrel_views::ZVNumberBox>("kmMinNoteNumNumBox");
    auto* maxNote = out<ostrel_views::ZVNumberBox>("kmMaxNoteNumNumBox");
    const ostrel_base::ParamValue v03 = ostrel_base::ParamValue::fromFloat(0.3f);
    const ostrel_base::ParamValue v08 = ostrel_base::ParamValue::fromFloat(0.8f);
    const ostrel_base::ParamValue n36 = ostrel_base::ParamValue::fromInt(36);
    const ostrel_base::ParamValue n72 = ostrel_base::ParamValue::fromInt(72);
    panel->updateParamId(5030, 0, &v03, 0);
    panel->updateParamId(5031, 0, &v08, 0);
    panel->updateParamId(5028, 0, &n36, 0);
    panel->updateParamId(5029, 0, &n72, 0);
    EXPECT_NEAR(maxVel->minValue(), 0.35f, 1e-5f);
    EXPECT_NEAR(minVel->maxValue(), 0.75f, 1e-5f);
    EXPECT_FLOAT_EQ(maxNote->minValue(), 36.0f);
    EXPECT_FLOAT_EQ(minNote->maxValue(), 72.0f);
}

// The header, the keymap box and the global-parameter row as a musician sees them.
TEST_F(SamplerHeaderTest, PictureOfHeaderKeymapAndGlobalRow)
{
    announceZones({0, 0, 1});
    deliverProp(ZCRuzirIdavezeCtlr::kPropTotalSampleRamMB, nullptr, ostrel_base::Float::create(uiMemory(), 250.0f));
    deliverProp(ZCRuzirIdavezeCtlr::kPropAvailableSampleRamMB, nullptr, ostrel_base::Float::create(uiMemory(), 200.4f));
    stack->layoutModules(0);
    pumpFor(5);
    auto* header = out<ostrel_views::ZVView>("headerBox");
    ostrel_views_test::saveShot(header, QStringLiteral("Sampler/header"));
    panel->showZonePanel(2);
    stack->layoutModules(0);
    pumpFor(5);
    const QImage keymap = ostrel_views_test::saveShot(panel->keymapBox(), QStringLiteral("Sampler/keymap"));
    EXPECT_FALSE(keymap.isNull());
    panel->showZonePanel(1);
    // As a click on "Tune" leaves it: the button shows it, the panel is told.
    auto* groups = out<ostrel_views::ZVMultiButton>("globalParamTypesMBtn");
    groups->setIntValue(1);
    panel->viewChangedIntValue(groups->tag(), 1);
    stack->layoutModules(0);
    pumpFor(5);
    const QImage row = ostrel_views_test::saveShot(panel->globalsBox(), QStringLiteral("Sampler/global-row"));
    EXPECT_FALSE(row.isNull());
}

} // namespace
} // namespace ostrel_oc_ctl_test
