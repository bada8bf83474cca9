// The stack's input and output panels on the real start-up (dispatcher and engine on the null
// device, offscreen): each stack's column is headed by its input panel and ends in its output
// panel; their widgets reach the stack's modules and its group and follow them back; the port
// menus follow the main controller's rebuilds; the session's meters reach them.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "base/Float.h"
#include "base/StandardEvents.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "model/viewspec/PortRefBinding.h"
#include "oc_ctl/modpanels/stack/ZCDeviceIoCtlrs.h"
#include "oc_ctl/modpanels/stack/ZCGroupInCtlr.h"
#include "oc_ctl/modpanels/stack/ZCGroupOutCtlr.h"
#include "oc_ctl/modpanels/stack/ZCGroupOutDetailCtlr.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCPatchbayCtlr.h"
#include "oc_ctl/windows/ZCPortMenus.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVSlider.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/displays/ZVCvMeter.h"
#include "views/displays/ZVMeter.h"
#include "views/displays/ZVMidiMeter.h"
#include "views/wells/ZVDragWells.h"
#include "views/decor/ZVLabel.h"
#include "model/framework/ModuleMeta.h"
#include "model/viewspec/ParamBinding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCGroupInCtlr;
using ostrel_oc_ctl::ZCGroupOutCtlr;
using ostrel_views_test::saveShot;

class StackIoPanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0}");
        auto bootScript = std::make_unique<DialogScript>();
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runUntil([&] {
            ostrel_oc_ctl::ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && s->rackCtlr()->numGroups() >= 2 &&
                   ctlr->appState() == ZCAppCtlr::kStateIdle;
        })) << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
        rack = session->rackCtlr();
        bootScript.reset();
        rack->showGroupStack(1, true);
        groupCtlr = rack->groupCtlrAtIndex(1);
        stack = groupCtlr->stackCtlr();
        ASSERT_TRUE(runUntil([&] {
            in = dynamic_cast<ZCGroupInCtlr*>(stack->stackHeadModule());
            out = dynamic_cast<ZCGroupOutCtlr*>(stack->stackMixModule());
            return in && out && in->paramMetaForParamId(ZCGroupInCtlr::kParamMidiSrcPort) &&
                   out->paramMetaForParamId(ZCGroupOutCtlr::kParamVolume);
        })) << logs.take();
        settle();
        // A second controller on the output module stands for any other view of it.
        other = std::make_unique<ostrel_oc_ctl::ZCController>(ctlr);
        ctlr->setupController(other.get(), 0);
    }
    void TearDown() override
    {
        other.reset();
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ostrel_model::Group* modelGroup() const
    {
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        ostrel_model::Session* s = engine ? engine->getFirstSession() : nullptr;
        for (uint32_t i = 0; s && i < s->getNumGroups(); ++i)
            if (s->getGroupAt(i)->getEntityId() == groupCtlr->groupEid()) return s->getGroupAt(i);
        return nullptr;
    }
    ostrel_model::StandardModule* module(const ostrel_base::EntityId& eid) const
    {
        ostrel_model::Group* g = modelGroup();
        for (uint32_t i = 0; g && i < g->getNumModules(); ++i)
            if (g->getModuleAt(i)->getEntityId() == eid)
                return dynamic_cast<ostrel_model::StandardModule*>(g->getModuleAt(i));
        return nullptr;
    }
    float moduleFloat(const ostrel_base::EntityId& eid, uint32_t paramId, uint32_t index = 0) const
    {
        ostrel_model::StandardModule* m = module(eid);
        if (!m) return -12345.0f;
        const ostrel_base::ParamValue v = m->getIndexedParamById(paramId, index);
        return v.isFloat() ? v.getFloat() : float(v.getInt());
    }
    // A change from another view of the output module.
    void setOutParam(uint32_t paramId, float value, uint32_t index = 0)
    {
        other->setTargetEid(out->moduleEid());
        other->setFloatParam(value, paramId, index);
    }
    void setOutIntParam(uint32_t paramId, int32_t value, uint32_t index = 0)
    {
        other->setTargetEid(out->moduleEid());
        other->setIntParam(value, paramId, index);
    }
    void setGroupProperty(uint32_t propertyId, int32_t value)
    {
        other->setIntPropertyForEntity(propertyId, value, ostrel_views::OZR_Z3A_ZMEntityId(groupCtlr->groupEid()));
    }
    static QPoint centre(QWidget* w) { return QPoint(w->width() / 2, w->height() / 2); }
    static std::vector<QString> titles(const ostrel_views::ZVMenu* menu)
    {
        std::vector<QString> out;
        for (int32_t i = 0; menu && i < menu->numItems(); ++i) out.push_back(menu->itemAtIndex(i)->title());
        return out;
    }
    struct PortDef {
        const char* name;
        uint32_t index;
        int32_t auxId;
    };
    ostrel_base::ArrayList* portDefs(std::initializer_list<PortDef> defs, uint32_t type, uint32_t direction)
    {
        ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
        auto* list = ostrel_base::ArrayList::create(mm, 8);
        for (const auto& [name, index, auxId] : defs) {
            auto* meta = ostrel_model::PortMeta::create(mm);
            meta->setName(ostrel_base::String::create(mm, name));
            meta->setType(type);
            meta->setDirection(direction);
            meta->setIndex(index);
            meta->setAuxId(auxId);
            list->add(meta);
        }
        return list;
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ostrel_oc_ctl::ZCSessionCtlr* session = nullptr;
    ostrel_oc_ctl::ZCRackCtlr* rack = nullptr;
    ostrel_oc_ctl::ZCGroupCtlr* groupCtlr = nullptr;
    ostrel_oc_ctl::ZCStackCtlr* stack = nullptr;
    ZCGroupInCtlr* in = nullptr;
    ZCGroupOutCtlr* out = nullptr;
    std::unique_ptr<ostrel_oc_ctl::ZCController> other;
};

// The output panel's channel strip reaches the output module, and a change made elsewhere
// reaches the panel: mute, volume, pan, an aux send; the pre/post values the
// module announces are kept for the advanced settings.
TEST_F(StackIoPanelsTest, TheOutputPanelsControlsReachTheModuleAndFollowIt)
{
    const ostrel_base::EntityId eid = out->moduleEid();
    ostrel_views_test::click(out->muteBtn(), centre(out->muteBtn()));
    EXPECT_TRUE(runUntil([&] { return moduleFloat(eid, ZCGroupOutCtlr::kParamMute) == 1.0f; })) << logs.take();
    struct Case {
        QWidget* widget;
        uint32_t paramId;
        uint32_t index;
        float value;
    };
    for (const Case& c : {Case{out->volumeSlider(), 437, 0, 80.0f}, Case{out->panSlider(), 209, 0, -0.5f},
                          Case{out->auxKnob(3), 228, 3, 0.25f}}) {
        auto* view = dynamic_cast<ostrel_views::ZVView*>(c.widget);
        ASSERT_NE(view, nullptr);
        out->viewChangedIndexFloatValue(view->tag(), int32_t(c.index), c.value, 0);
        EXPECT_TRUE(runUntil([&] { return std::abs(moduleFloat(eid, c.paramId, c.index) - c.value) < 1e-4f; }))
            << "parameter " << c.paramId << " " << logs.take();
    }
    EXPECT_FLOAT_EQ(moduleFloat(eid, 228, 2), 0.0f) << "the other sends keep their levels";
    // Back: another view of the module moves the fader, the solo and a send.
    setOutParam(437, 55.0f);
    setOutParam(228, 0.75f, 6);
    setOutIntParam(113, 1);
    EXPECT_TRUE(runUntil([&] {
        return out->volumeSlider()->floatValue() == 55.0f && std::abs(out->auxKnob(6)->floatValue() - 0.75f) < 1e-4f &&
               out->soloBtn()->intValue() == 1;
    })) << logs.take();
    // Send 3 before the volume: the panel keeps the value for the dialog.
    EXPECT_EQ(out->prePostValue(2), 1) << "after the volume by default";
    setOutIntParam(229, 0, 2);
    EXPECT_TRUE(runUntil([&] { return out->prePostValue(2) == 0; })) << logs.take();
    EXPECT_EQ(out->prePostValue(3), 1);
    stack->stackBox()->resize(692, stack->stackBox()->height());
    settle();
    saveShot(out->bodyView(), "ZCGroupOutCtlr/strip");
}

// The port mutes and the track delay are on parameters the output module does not define: the
// widgets keep their tags, bound to nothing and hidden, and a change on them (as a stray script or
// a style editor could make) sends nothing the module would refuse.
TEST_F(StackIoPanelsTest, TheOutputPanelsDeadControlsAreHiddenAndSendNothing)
{
    settle();
    logs.take();
    for (auto* view : std::initializer_list<ostrel_views::ZVView*>{out->midiOutMuteBtn(), out->audioOutMuteBtn(),
                                                                   out->trackDelayNumBox()}) {
        ASSERT_NE(view, nullptr);
        SCOPED_TRACE(view->objectName().toStdString());
        EXPECT_TRUE(view->isHidden());
        EXPECT_GE(view->tag(), 2) << "keeps its tag";
        EXPECT_EQ(out->bindingForTag(view->tag()), nullptr);
        if (auto* box = dynamic_cast<ostrel_views::ZVNumberBox*>(view))
            box->setActiveValue(12.0f);
        else
            ostrel_views_test::click(view, QPoint(4, 4));
    }
    settle();
    const std::string log = logs.take();
    EXPECT_EQ(log.find("no paramMeta"), std::string::npos) << log;
    // The delay type beside it is the module's own and stays.
    ASSERT_NE(out->trackDelayTypeMenu(), nullptr);
    EXPECT_NE(out->bindingForTag(out->trackDelayTypeMenu()->tag()), nullptr);
}

// ---- the device input and output panels ----

struct DevMenu {
    const char* role;
    uint32_t paramId;
    int32_t key; // port type * 10 + mode
};
struct DevMute {
    const char* role;
    uint32_t paramId;
};
struct DevPanel {
    const char* ref;
    const char* settingsDir;
    bool settings;
    DevMenu menus[2];
    DevMute mutes[2];
};
constexpr DevPanel kDevPanels[] = {
    {"Ostl_MidiOut", "MidiOut", true, {{"midiOutMenu", 188, 10}, {}}, {{"midiOutMuteBtn", 334}, {}}},
    {"Ostl_MidiIn", "MidiIn", true, {{"midiInMenu", 191, 11}, {}}, {{"midiInMuteBtn", 334}, {}}},
    {"Ostl_AudioOut", "AudioOut", false, {{"audioOutMenu", 193, 20}, {}}, {{"muteBtn", 58}, {}}},
    {"Ostl_AudioIn", "AudioIn", false, {{"audioInMenu", 192, 21}, {}}, {{"muteBtn", 58}, {}}},
    {"Ostl_CvOut", "CvOut", true, {{"cvOut1Menu", 351, 0}, {"cvOut2Menu", 352, 0}}, {{"cv1MuteBtn", 58}, {"cv2MuteBtn", 41}}},
    {"Ostl_CvIn", "CvIn", true, {{"cvIn1Menu", 337, 1}, {"cvIn2Menu", 338, 1}}, {{"cv1MuteBtn", 58}, {"cv2MuteBtn", 41}}},
};

class DevicePanelsTest : public StackIoPanelsTest {
protected:
    // The module inserted into the shown stack through the rack, as the outline's insertion does;
    // its panel once the column shows it with the module's definitions.
    ostrel_oc_ctl::ZCDeviceIoPanel* insert(const char* ref, uint32_t readyParam)
    {
        rack->insertModuleWithRef(QString::fromLatin1(ref), 1, 0, static_cast<ostrel_base::ArrayList*>(nullptr));
        ostrel_oc_ctl::ZCDeviceIoPanel* found = nullptr;
        runUntil([&] {
            for (int32_t i = 0; i < stack->numModuleCtlrs() && !found; ++i) {
                auto* p = dynamic_cast<ostrel_oc_ctl::ZCDeviceIoPanel*>(stack->moduleCtlrAt(i));
                if (p && p->refString() == QLatin1String(ref) && p->paramMetaForParamId(readyParam)) found = p;
            }
            return found != nullptr;
        });
        EXPECT_NE(found, nullptr) << ref << " " << logs.take();
        return found;
    }
    template <class T> static T* outlet(ostrel_oc_ctl::ZCModuleCtlr* p, const char* role)
    {
        return p->bodyView()->findChild<T*>(QString::fromLatin1(role));
    }
    void setParam(ostrel_oc_ctl::ZCModuleCtlr* p, uint32_t paramId, int32_t value)
    {
        other->setTargetEid(p->moduleEid());
        other->setIntParam(value, paramId, 0);
    }
};

// Each device panel in the column: its settings folder, its port menus on the module's port
// parameters with the main controller's menus of their keys, a port chosen in the menu reaching
// the module and shown, and its mutes both ways.
TEST_F(DevicePanelsTest, EachPanelBindsItsPortsAndMutes)
{
    stack->stackBox()->resize(692, stack->stackBox()->height());
    for (const DevPanel& d : kDevPanels) {
        SCOPED_TRACE(d.ref);
        ostrel_oc_ctl::ZCDeviceIoPanel* p = insert(d.ref, d.mutes[0].paramId);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->isStackTopOrMix());
        EXPECT_EQ(p->supportsModuleSettings(), d.settings);
        EXPECT_EQ(p->moduleSettingsDirName().toStdString(), d.settingsDir);
        const ostrel_base::EntityId eid = p->moduleEid();
        for (const DevMenu& m : d.menus) {
            if (!m.role) continue;
            SCOPED_TRACE(m.role);
            auto* menu = outlet<ostrel_views::ZVMenuButton>(p, m.role);
            ASSERT_NE(menu, nullptr);
            auto* binding = dynamic_cast<ostrel_model::PortRefBinding*>(p->bindingForTag(menu->tag()));
            ASSERT_NE(binding, nullptr);
            EXPECT_EQ(binding->getParamId(), m.paramId);
            EXPECT_EQ(int32_t(binding->getPortType() * 10 + binding->getPortMode()), m.key);
            ASSERT_NE(menu->getZVMenu(), nullptr);
            // The main controller's menu of the key (each ask makes a fresh copy of it).
            std::unique_ptr<ostrel_views::ZVMenu> mains(
                static_cast<ostrel_views::ZVMenu*>(ctlr->patchbayPortMenuForType(m.key / 10, m.key % 10)));
            EXPECT_EQ(titles(menu->getZVMenu()), titles(mains.get()));
            ASSERT_GE(menu->getZVMenu()->numItems(), 1) << "None at least";
            if (menu->getZVMenu()->numItems() < 2) continue; // no port of the kind on the null device
            const int32_t tag = menu->getZVMenu()->itemAtIndex(1)->tag();
            {
                ostrel_views::ZVScopedMenuPopper popper([tag](const ostrel_views::ZVMenuPopup& popup) {
                    return ostrel_views::findMenuAction(popup.menu, tag);
                });
                ostrel_views_test::click(menu, QPoint(10, 8));
            }
            EXPECT_TRUE(runUntil([&] {
                ostrel_model::StandardModule* mod = module(eid);
                const ostrel_base::ParamValue v = mod ? mod->getIndexedParamById(m.paramId, 0) : ostrel_base::ParamValue();
                return v.isPortRef() && v.getModuleId() != 0;
            })) << logs.take();
            EXPECT_TRUE(runUntil([&] { return menu->selectedItemTag() == tag; })) << menu->selectedItemTag();
        }
        for (const DevMute& m : d.mutes) {
            if (!m.role) continue;
            SCOPED_TRACE(m.role);
            auto* mute = outlet<ostrel_views::ZVButton>(p, m.role);
            ASSERT_NE(mute, nullptr);
            ostrel_views_test::click(mute, centre(mute));
            EXPECT_TRUE(runUntil([&] { return moduleFloat(eid, m.paramId) == 1.0f; })) << logs.take();
            setParam(p, m.paramId, 0);
            EXPECT_TRUE(runUntil([&] { return mute->intValue() == 0; })) << logs.take();
        }
        settle();
        const QImage shot = saveShot(p->bodyView(), QString::fromLatin1(d.ref + 5) + QStringLiteral("/body"));
        // Each line's caption and menu are inked on the body's ground (its far corner).
        const QColor ground = ostrel_views_test::probe(shot, QPoint(p->bodyView()->width() - 3, 3));
        for (auto* w : p->bodyView()->findChildren<QWidget*>()) {
            const bool caption = w->objectName().endsWith(QLatin1String("Lbl")) && !w->objectName().startsWith("volume");
            if (!caption && !dynamic_cast<ostrel_views::ZVMenuButton*>(w)) continue;
            const QRect r(w->mapTo(p->bodyView(), QPoint(0, 0)), w->size());
            int inked = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (!ostrel_views_test::sameColor(ostrel_views_test::probe(shot, QPoint(x, y)), ground, 40)) ++inked;
            EXPECT_GT(inked, 10) << w->objectName().toStdString();
        }
    }
}

// Each device panel's body widgets by tag against a hand-written dump of their binding lists,
// with the panel's settings folder.
TEST_F(DevicePanelsTest, WidgetsByTagMatchTheBindingLists)
{
    std::vector<std::string> golden;
    {
        std::ifstream file(ostrel_test::sourcePath("tests/data/panels/device-panels.txt"));
        for (std::string line; std::getline(file, line);)
            if (!line.empty() && line[0] != '#') golden.push_back(line);
    }
    ASSERT_FALSE(golden.empty()) << "tests/data/panels/device-panels.txt";
    auto num = [](float v) {
        std::ostringstream out;
        out << v;
        return out.str();
    };
    std::vector<std::string> made;
    for (const DevPanel& d : kDevPanels) {
        SCOPED_TRACE(d.ref);
        ostrel_oc_ctl::ZCDeviceIoPanel* p = insert(d.ref, d.mutes[0].paramId);
        ASSERT_NE(p, nullptr);
        ostrel_model::StandardModule* m = module(p->moduleEid());
        ASSERT_TRUE(m && m->getModuleMeta() && m->getModuleMeta()->getCtlrClassName());
        const std::string cls = m->getModuleMeta()->getCtlrClassName()->getChars();
        made.push_back(cls + " settings \"" + p->moduleSettingsDirName().toStdString() + "\" " +
                       (p->supportsModuleSettings() ? "yes" : "no"));
        std::map<int32_t, ostrel_views::ZVView*> byTag;
        for (auto* v : p->bodyView()->findChildren<ostrel_views::ZVView*>())
            if (v->tag() >= 2) byTag.emplace(v->tag(), v);
        for (const auto& [tag, v] : byTag) {
            std::string bound = "p-";
            if (auto* b = dynamic_cast<ostrel_model::PortRefBinding*>(p->bindingForTag(tag)))
                bound = "p" + std::to_string(b->getParamId()) + " k" +
                        std::to_string(b->getPortType() * 10 + b->getPortMode());
            else if (auto* b = dynamic_cast<ostrel_model::ParamBinding*>(p->bindingForTag(tag)))
                bound = "p" + std::to_string(b->getParamId()) + "[" + std::to_string(b->getIndex()) + "]";
            std::string line = cls + " " + std::to_string(tag) + " ";
            if (auto* l = dynamic_cast<ostrel_views::ZVLabel*>(v))
                line += "Label \"" + l->label().toStdString() + "\" j" + std::to_string(l->justification());
            else if (auto* b = dynamic_cast<ostrel_views::ZVButton*>(v))
                line += "Button " + bound + " \"" + b->currentText().toStdString() + "\" m" + std::to_string(b->mode());
            else if (dynamic_cast<ostrel_views::ZVMenuButton*>(v))
                line += "PortMenu " + bound;
            else if (auto* s = dynamic_cast<ostrel_views::ZVSlider*>(v))
                line += "Slider " + bound + " " + num(s->minValue()) + " " + num(s->maxValue()) + " m" +
                        std::to_string(s->mode());
            else if (auto* b = dynamic_cast<ostrel_views::ZVNumberBox*>(v))
                line += "NumBox " + bound + " t" + std::to_string(b->mode()) + " " + num(b->minValue()) + " " +
                        num(b->maxValue());
            else if (dynamic_cast<ostrel_views::ZVMidiMeter*>(v))
                line += "MidiMeter " + bound;
            else if (dynamic_cast<ostrel_views::ZVCvMeter*>(v))
                line += "CvMeter " + bound;
            else if (auto* meter = dynamic_cast<ostrel_views::ZVMeter*>(v))
                line += "Meter " + bound + " " + num(meter->minValue()) + " " + num(meter->maxValue());
            else
                line += "View " + bound;
            if (v->isHidden()) line += " hidden";
            made.push_back(line);
        }
    }
    // Line by line, so a difference names its panel and tag.
    const size_t n = std::max(made.size(), golden.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string a = i < made.size() ? made[i] : "(none)";
        const std::string b = i < golden.size() ? golden[i] : "(none)";
        EXPECT_EQ(a, b) << "line " << i;
    }
}

// The audio output's slider and box show one volume; a change from another view moves both.
TEST_F(DevicePanelsTest, AudioOutputVolumeSliderAndBoxAgree)
{
    ostrel_oc_ctl::ZCDeviceIoPanel* p = insert("Ostl_AudioOut", 437);
    ASSERT_NE(p, nullptr);
    auto* slider = outlet<ostrel_views::ZVSlider>(p, "volumeSlider");
    auto* box = outlet<ostrel_views::ZVNumberBox>(p, "volumeNumBox");
    ASSERT_TRUE(slider && box);
    other->setTargetEid(p->moduleEid());
    other->setFloatParam(55.0f, 437, 0);
    EXPECT_TRUE(runUntil([&] { return slider->floatValue() == 55.0f && box->floatValue() == 55.0f; })) << logs.take();
    box->setActiveValue(90.0f);
    EXPECT_TRUE(runUntil([&] { return moduleFloat(p->moduleEid(), 437) == 90.0f && slider->floatValue() == 90.0f; }))
        << logs.take();
    auto* meter = outlet<ostrel_views::ZVMeter>(p, "audioMeter");
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->minValue(), -50.0f);
    EXPECT_EQ(meter->maxValue(), 6.0f);
}

// A rebuild of one key's patchbay menu replaces the menus of that key in every device panel
// (the CV ones too) and in the stack's own panels, and leaves the others; the clock keys touch
// none of them. Each panel passes the notice on: its base hears every one, and nothing calls it
// unhandled.
TEST_F(DevicePanelsTest, PortMenuRebuildsReachTheMenusOfTheirKey)
{
    std::vector<std::pair<ostrel_views::ZVMenuButton*, int32_t>> menus;
    std::vector<ostrel_oc_ctl::ZCStackIoPanel*> panels{in, out};
    menus.emplace_back(in->midiInMenu(), 11);
    menus.emplace_back(in->audioInMenu(), 21);
    menus.emplace_back(out->midiOutMenu(), 10);
    menus.emplace_back(out->audioOutMenu(), 20);
    for (const DevPanel& d : kDevPanels) {
        ostrel_oc_ctl::ZCDeviceIoPanel* p = insert(d.ref, d.mutes[0].paramId);
        ASSERT_NE(p, nullptr) << d.ref;
        panels.push_back(p);
        for (const DevMenu& m : d.menus)
            if (m.role) menus.emplace_back(outlet<ostrel_views::ZVMenuButton>(p, m.role), m.key);
    }
    settle();
    logs.take();
    for (int32_t key : {0, 1, 10, 11, 20, 21, 40, 41}) {
        SCOPED_TRACE(key);
        std::vector<const ostrel_views::ZVMenu*> before;
        for (const auto& [menu, k] : menus) before.push_back(menu->getZVMenu());
        std::vector<int32_t> heard;
        for (ostrel_oc_ctl::ZCStackIoPanel* p : panels) heard.push_back(p->portListNotices());
        ctlr->portMenus().rebuildPatchbayPortMenusForType(key / 10, key % 10);
        EXPECT_TRUE(runUntil([&] {
            for (size_t i = 0; i < panels.size(); ++i)
                if (panels[i]->portListNotices() <= heard[i]) return false;
            return true;
        })) << "every panel's base hears the notice " << logs.take();
        bool anyOfKey = false;
        for (const auto& [menu, k] : menus) anyOfKey = anyOfKey || k == key;
        if (anyOfKey) {
            EXPECT_TRUE(runUntil([&] {
                for (size_t i = 0; i < menus.size(); ++i)
                    if (menus[i].second == key && menus[i].first->getZVMenu() == before[i]) return false;
                return true;
            })) << logs.take();
        }
        settle(20);
        for (size_t i = 0; i < menus.size(); ++i)
            EXPECT_EQ(menus[i].first->getZVMenu() != before[i], menus[i].second == key)
                << menus[i].first->objectName().toStdString();
        const std::string log = logs.take();
        EXPECT_EQ(log.find("no event handler"), std::string::npos) << log;
    }
    // A notice whose value is no key (text, a float, nothing) replaces no menu; the base still
    // hears it.
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    for (ostrel_base::Object* value : {static_cast<ostrel_base::Object*>(ostrel_base::String::create(mm, "10")),
                                       static_cast<ostrel_base::Object*>(ostrel_base::Float::create(mm, 20.0f)),
                                       static_cast<ostrel_base::Object*>(nullptr)}) {
        std::vector<const ostrel_views::ZVMenu*> before;
        for (const auto& [menu, k] : menus) before.push_back(menu->getZVMenu());
        for (ostrel_oc_ctl::ZCStackIoPanel* p : panels) {
            const int32_t heard = p->portListNotices();
            p->handleEvent(ostrel_base::StandardMessage::create(mm, ostrel_oc_ctl::ZCStackIoPanel::kPropPortMenuChanged,
                                                                p->moduleEid(), p->moduleEid(), nullptr, value));
            EXPECT_EQ(p->portListNotices(), heard + 1);
        }
        for (size_t i = 0; i < menus.size(); ++i)
            EXPECT_EQ(menus[i].first->getZVMenu(), before[i]) << menus[i].first->objectName().toStdString();
    }
}

// The device panels' menus as the patchbay changes: a suite of its own, so neither runs long.
class DevicePortMenusTest : public DevicePanelsTest {};

// A chosen port that leaves the patchbay shows "None" in the menu while the module keeps it
// until the user chooses; back in the patchbay, the menu shows it chosen again.
TEST_F(DevicePortMenusTest, AChosenPortThatLeavesThePatchbayShowsNone)
{
    ostrel_oc_ctl::ZCDeviceIoPanel* p = insert("Ostl_MidiIn", 334);
    ASSERT_NE(p, nullptr);
    auto* menu = outlet<ostrel_views::ZVMenuButton>(p, "midiInMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->getZVMenu()->numItems(), 2) << "the null device's set-up has MIDI buses";
    const ostrel_views::ZVMenuItem* item = menu->getZVMenu()->itemAtIndex(1);
    auto* ref = dynamic_cast<const ostrel_oc_ctl::ZMPortRefValue*>(ostrel_views::zvPortRefIn(item->objectValue()));
    ASSERT_NE(ref, nullptr);
    const int32_t portId = ref->portId(), moduleId = ref->moduleId();
    const int32_t tag = item->tag();
    {
        ostrel_views::ZVScopedMenuPopper popper(
            [tag](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, tag); });
        ostrel_views_test::click(menu, QPoint(10, 8));
    }
    auto held = [&] {
        ostrel_model::StandardModule* m = module(p->moduleEid());
        const ostrel_base::ParamValue v = m ? m->getIndexedParamById(191, 0) : ostrel_base::ParamValue();
        return v.isPortRef() && v.getPortIndex() == portId && v.getModuleId() == moduleId;
    };
    ASSERT_TRUE(runUntil(held)) << logs.take();
    ASSERT_TRUE(runUntil([&] { return menu->selectedItemTag() == tag; }));
    // The patchbay's MIDI inputs without it.
    ctlr->portMenus().updatePatchbayPortMetaMap(portDefs({{"Keys", 7, 0}}, 1, 1), 1, 1);
    ASSERT_TRUE(runUntil([&] { return titles(menu->getZVMenu()) == std::vector<QString>{"None", "Keys"}; }))
        << logs.take();
    EXPECT_EQ(menu->selectedItemTag(), 0);
    EXPECT_EQ(menu->selectedItemTitle().toStdString(), "None");
    settle(20);
    EXPECT_TRUE(held()) << "the module keeps its port";
    // Back again, at another place in the list.
    ctlr->portMenus().updatePatchbayPortMetaMap(
        portDefs({{"Keys", 7, 0}, {"Returned", uint32_t(portId), moduleId}}, 1, 1), 1, 1);
    ASSERT_TRUE(runUntil([&] { return titles(menu->getZVMenu()).size() == 3; })) << logs.take();
    EXPECT_EQ(menu->selectedItemTitle().toStdString(), "Returned");
}

// A port renamed in the patchbay window and saved: the menus of its type, inputs and outputs,
// are replaced in every device panel and show the new name; the menus of other types stay.
TEST_F(DevicePortMenusTest, APortRenamedInThePatchbayRebuildsTheMenusOfItsType)
{
    std::vector<std::pair<ostrel_views::ZVMenuButton*, int32_t>> menus;
    for (const DevPanel& d : kDevPanels) {
        ostrel_oc_ctl::ZCDeviceIoPanel* p = insert(d.ref, d.mutes[0].paramId);
        ASSERT_NE(p, nullptr) << d.ref;
        for (const DevMenu& m : d.menus)
            if (m.role) menus.emplace_back(outlet<ostrel_views::ZVMenuButton>(p, m.role), m.key);
    }
    settle();
    ostrel_oc_ctl::ZCPatchbayCtlr* patchbay = ctlr->patchbayCtlr();
    ASSERT_NE(patchbay, nullptr);
    struct Rename {
        uint32_t type, mode; // the patchbay list whose first row is renamed
        const char* name;
    };
    // The buses of each type, which every set-up has (the devices' own ports come and go).
    for (const Rename& r : {Rename{2, 2, "Drum Bus"}, Rename{0, 2, "Filter CV"}, Rename{1, 2, "Loop Bus"}}) {
        SCOPED_TRACE(r.name);
        std::vector<const ostrel_views::ZVMenu*> before;
        for (const auto& [menu, k] : menus) before.push_back(menu->getZVMenu());
        bool editable = false;
        DialogScript script(QStringLiteral("saveButton"));
        script.whileOpen = [&](QDialog*) {
            const auto& rows = patchbay->rows(r.type, r.mode);
            editable = !rows.empty() && rows.front().name && rows.front().name->isEnabled();
            if (editable) rows.front().name->setText(QString::fromLatin1(r.name));
        };
        ctlr->patchbaySetupMenu();
        ASSERT_TRUE(editable) << "the list's first bus takes a name";
        bool anyOfType = false;
        for (const auto& [menu, k] : menus) anyOfType = anyOfType || uint32_t(k / 10) == r.type;
        ASSERT_TRUE(anyOfType);
        EXPECT_TRUE(runUntil([&] {
            for (size_t i = 0; i < menus.size(); ++i)
                if (uint32_t(menus[i].second / 10) == r.type && menus[i].first->getZVMenu() == before[i]) return false;
            return true;
        })) << logs.take();
        settle(20);
        bool shown = false;
        for (size_t i = 0; i < menus.size(); ++i) {
            const bool ofType = uint32_t(menus[i].second / 10) == r.type;
            EXPECT_EQ(menus[i].first->getZVMenu() != before[i], ofType) << menus[i].first->objectName().toStdString();
            if (!ofType) continue;
            const auto t = titles(menus[i].first->getZVMenu());
            shown = shown || std::find(t.begin(), t.end(), QString::fromLatin1(r.name)) != t.end();
        }
        EXPECT_TRUE(shown) << "a menu of the type offers the new name";
    }
}

// Switching recording on in a project that was never saved is refused with a warning and the
// button shows off again; once the project has a file it reaches the group; switching off always
// passes.
TEST_F(StackIoPanelsTest, RecordEnableNeedsASavedProject)
{
    ostrel_model::Group* group = modelGroup();
    ASSERT_NE(group, nullptr);
    DialogScript script;
    ostrel_views::ZVButton* rec = out->audioRecBtn();
    ostrel_views_test::click(rec, centre(rec));
    settle();
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].title, QStringLiteral("Warning"));
    EXPECT_EQ(script.seen()[0].text, QStringLiteral("You have to save this project before you can make recordings of it!"));
    EXPECT_EQ(rec->intValue(), 0);
    settle(20);
    EXPECT_EQ(group->getAudioRecEnable(), 0);

    session->setSessionPathname(QDir(QString::fromStdString(home.path())).filePath(QStringLiteral("Song.cdm")));
    ostrel_views_test::click(rec, centre(rec));
    EXPECT_TRUE(runUntil([&] { return group->getAudioRecEnable() == 1; })) << logs.take();
    EXPECT_EQ(rec->intValue(), 1);
    // Off again, in a project without a file: no question asked.
    session->setSessionPathname(QString());
    ostrel_views_test::click(rec, centre(rec));
    EXPECT_TRUE(runUntil([&] { return group->getAudioRecEnable() == 0; })) << logs.take();
    EXPECT_EQ(script.count(), 1);
    // The group's own change shows on the MIDI button.
    setGroupProperty(ZCGroupOutCtlr::kPropMidiRecEnable, 1);
    EXPECT_TRUE(runUntil([&] { return out->midiRecBtn()->intValue() == 1; })) << logs.take();
}

// The detail menu's only item opens the one advanced settings dialog, seeded with the module's
// pre/post values at its making; a switch in it reaches the module, and opening it again keeps it.
TEST_F(StackIoPanelsTest, AdvancedSettingsOpenTheSameDialogEachTime)
{
    setOutIntParam(229, 0, 4);
    ASSERT_TRUE(runUntil([&] { return out->prePostValue(4) == 0; })) << logs.take();
    DialogScript script;
    ostrel_oc_ctl::ZCGroupOutDetailCtlr* seen = nullptr;
    script.whileOpen = [&](QDialog*) {
        seen = out->detailCtlr();
        if (script.count() == 1 && seen) {
            EXPECT_EQ(seen->prePostButton(4)->intValue(), 0);
            EXPECT_EQ(seen->prePostButton(5)->intValue(), 1);
            saveShot(seen->panel(), "ZCGroupOutCtlr/advanced");
            // Send 1 before the volume, from the dialog, as a click on its switch gives it.
            seen->prePostButton(0)->setIntValue(0);
            seen->viewChangedIndexIntValue(seen->prePostButton(0)->tag(), 0, 0, 0);
        }
    };
    out->viewChangedIndexIntValue(ZCGroupOutCtlr::kTagDetailMenu, 0, ZCGroupOutCtlr::kDetailAdvancedSettings, 0);
    ASSERT_EQ(script.count(), 1);
    ostrel_oc_ctl::ZCGroupOutDetailCtlr* first = seen;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(runUntil([&] { return moduleFloat(out->moduleEid(), 229, 0) == 0.0f; })) << logs.take();
    EXPECT_TRUE(runUntil([&] { return out->prePostValue(0) == 0; })) << logs.take();
    // The menu's tag is not the header's minimise button: the body stays open.
    EXPECT_TRUE(out->bodyVisible());
    out->viewChangedIndexIntValue(ZCGroupOutCtlr::kTagDetailMenu, 0, ZCGroupOutCtlr::kDetailAdvancedSettings, 0);
    ASSERT_EQ(script.count(), 2);
    EXPECT_EQ(seen, first);
    EXPECT_EQ(first->prePostButton(0)->intValue(), 0) << "the second opening keeps the switches";
    // Another value or a modified choice opens nothing.
    out->viewChangedIndexIntValue(ZCGroupOutCtlr::kTagDetailMenu, 0, 2, 0);
    out->viewChangedIndexIntValue(ZCGroupOutCtlr::kTagDetailMenu, 0, 1, 0x100000);
    EXPECT_EQ(script.count(), 2);
}

// The stack's colour tints the faders and knobs; a grey stack makes mute and solo grey too, a
// coloured one blue and orange.
TEST_F(StackIoPanelsTest, TheStackColourTintsTheOutputPanel)
{
    const QColor red = QColor::fromHsvF(0.0f, 0.8f, 0.9f);
    out->setGroupColor(red);
    EXPECT_EQ(out->volumeSlider()->mainColor(), red);
    EXPECT_EQ(out->auxKnob(7)->mainColor(), red);
    EXPECT_EQ(out->muteBtn()->mainColor(),
              ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("CadmoBrightBlueClr")));
    EXPECT_EQ(out->soloBtn()->mainColor(), QColor::fromRgbF(1.0f, 0.5f, 0.0f));
    const QColor grey = QColor::fromHsvF(0.0f, 0.0f, 0.5f);
    out->setGroupColor(grey);
    EXPECT_EQ(out->muteBtn()->mainColor(), grey);
    EXPECT_EQ(out->soloBtn()->mainColor(), grey);
    EXPECT_EQ(out->panSlider()->mainColor(), grey);
}

// The clip well follows the group's clip state; a press with a clip asks the module for a new
// temporary file, which the well then offers; without a clip a press asks nothing.
TEST_F(StackIoPanelsTest, TheClipWellOffersTheCurrentPresetsClip)
{
    ostrel_views::ZVMidiClipWell* well = out->midiClipWell();
    EXPECT_EQ(well->state(), 0u) << "a new stack has no clip";
    out->viewChangedIndexIntValue(ZCGroupOutCtlr::kTagMidiClipWell, 0, 0, 0);
    EXPECT_TRUE(well->stringValue().isEmpty());
    well->setState(ostrel_views::ZVMidiClipWell::kFresh);
    out->viewChangedIndexIntValue(ZCGroupOutCtlr::kTagMidiClipWell, 0, 0, 0);
    const QString first = well->stringValue();
    ASSERT_FALSE(first.isEmpty()) << logs.take();
    const QFileInfo info(first);
    EXPECT_EQ(info.dir().dirName(), QStringLiteral("MidiClips"));
    EXPECT_EQ(info.fileName(),
              QStringLiteral("%1_%2_%3_1.mid").arg(groupCtlr->groupName(), out->moduleName()).arg(out->moduleEid().id));
    EXPECT_EQ(out->getDraggingPropertyListForView(well), QStringList{first});
    EXPECT_TRUE(out->getDraggingPropertyListForView(out->muteBtn()).isEmpty());
    // A file of that name already there: the next export takes the next number.
    ostrel_test::writeFile(first.toStdString(), "MThd");
    const QString second = out->setupMidiFileExport();
    EXPECT_TRUE(second.endsWith(QStringLiteral("_2.mid"))) << second.toStdString();
    // Files dropped on the panel are ignored.
    out->viewChangedDraggedFiles(ZCGroupOutCtlr::kTagMidiClipWell, 0, {first}, false);
    EXPECT_EQ(well->stringValue(), second);
}

// The input panel: the bypass button and the arrange menu reach the group and follow it;
// choosing a patchbay port connects the input module, and the menu shows what the module holds.
TEST_F(StackIoPanelsTest, TheInputPanelReachesTheGroupAndTheModule)
{
    ostrel_model::Group* group = modelGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(in->groupOnOffBtn()->intValue(), 0);
    ostrel_views_test::click(in->groupOnOffBtn(), centre(in->groupOnOffBtn()));
    EXPECT_TRUE(runUntil([&] { return group->getBypass() == 1; })) << logs.take();
    setGroupProperty(ZCGroupInCtlr::kPropGroupBypass, 0);
    EXPECT_TRUE(runUntil([&] { return group->getBypass() == 0 && in->groupOnOffBtn()->intValue() == 0; }))
        << logs.take();
    // Arrange: "TRK" from the menu, "PLYL" from elsewhere.
    in->viewChangedIndexIntValue(in->arrangeModeMenu()->tag(), 0, 1, 0);
    EXPECT_TRUE(runUntil([&] { return group->getArrangeMode() == 1; })) << logs.take();
    setGroupProperty(ZCGroupInCtlr::kPropArrangeMode, 3);
    EXPECT_TRUE(runUntil([&] { return in->arrangeModeMenu()->selectedItemTag() == 3; })) << logs.take();
    // "MIDI Bus 2" feeds the stack.
    ostrel_views::ZVMenuButton* midi = in->midiInMenu();
    const ostrel_views::ZVMenuItem* bus = midi->getZVMenu()->itemWithTag(2);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->title(), QStringLiteral("MIDI Bus 2"));
    in->viewChangedObjectValue(midi->tag(), 0, bus->objectValue(), 1, 0);
    EXPECT_TRUE(runUntil([&] { return midi->selectedItemTag() == 2; })) << logs.take();
    ostrel_model::StandardModule* input = module(in->moduleEid());
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->getIndexedParamById(ZCGroupInCtlr::kParamMidiSrcPort, 0).isPortRef());
    stack->stackBox()->resize(692, stack->stackBox()->height());
    settle();
    saveShot(in->bodyView(), "ZCGroupInCtlr/panel");
}

// A rebuilt port menu reaches exactly the panels' menus of its key (type x 10 + mode), keeping
// the port chosen; other keys, the clock keys among them, change nothing.
TEST_F(StackIoPanelsTest, PortMenusFollowTheMainControllersRebuilds)
{
    ostrel_views::ZVMenuButton* midiIn = in->midiInMenu();
    const ostrel_views::ZVMenuItem* bus = midiIn->getZVMenu()->itemWithTag(3);
    ASSERT_NE(bus, nullptr);
    in->viewChangedObjectValue(midiIn->tag(), 0, bus->objectValue(), 1, 0);
    ASSERT_TRUE(runUntil([&] { return midiIn->selectedItemTag() == 3; })) << logs.take();
    auto models = [&] {
        return std::vector<const ostrel_views::ZVMenu*>{in->midiInMenu()->getZVMenu(), in->audioInMenu()->getZVMenu(),
                                                        out->midiOutMenu()->getZVMenu(),
                                                        out->audioOutMenu()->getZVMenu()};
    };
    struct Case {
        int32_t type, mode;
        std::vector<bool> replaced; // MIDI in, audio in, MIDI out, audio out
    };
    for (const Case& c : {Case{4, 1, {false, false, false, false}}, Case{4, 0, {false, false, false, false}},
                          Case{0, 1, {false, false, false, false}}, Case{1, 0, {false, false, true, false}},
                          Case{2, 1, {false, true, false, false}}, Case{2, 0, {false, false, false, true}},
                          Case{1, 2, {true, false, true, false}}}) {
        const auto before = models();
        const int32_t refreshes = in->portMenuRefreshes() + out->portMenuRefreshes();
        const int32_t expected = int32_t(std::count(c.replaced.begin(), c.replaced.end(), true));
        const int32_t rebuilds = ctlr->portMenus().rebuildCount();
        ctlr->portMenus().rebuildPatchbayPortMenusForType(c.type, c.mode);
        EXPECT_GT(ctlr->portMenus().rebuildCount(), rebuilds);
        // Every subscriber may hear a notice more than once: a second install is the same menu.
        if (expected > 0) {
            EXPECT_TRUE(runUntil([&] { return in->portMenuRefreshes() + out->portMenuRefreshes() >= refreshes + expected; }))
                << c.type << " " << c.mode;
        }
        settle(20);
        const auto after = models();
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(after[i] != before[i], bool(c.replaced[i])) << "key " << c.type * 10 + c.mode << " menu " << i;
        if (expected == 0) {
            EXPECT_EQ(in->portMenuRefreshes() + out->portMenuRefreshes(), refreshes);
        }
    }
    EXPECT_EQ(midiIn->selectedItemTag(), 3) << "the chosen port stays chosen in the new menu";
    // A new set of MIDI inputs: the panel shows the new names, the chosen port (by its
    // reference, now at another place) still chosen.
    // (The chosen item of the menu the panel shows now: the first menu went with its rebuild.)
    ASSERT_NE(midiIn->selectedItem(), nullptr);
    auto* chosen = dynamic_cast<const ostrel_oc_ctl::ZMPortRefValue*>(
        ostrel_views::zvPortRefIn(midiIn->selectedItem()->objectValue()));
    ASSERT_NE(chosen, nullptr);
    ctlr->portMenus().updatePatchbayPortMetaMap(
        portDefs({{"Keys", 7, 0}, {"MIDI Bus 3", uint32_t(chosen->portId()), chosen->moduleId()}}, 1, 1), 1, 1);
    EXPECT_TRUE(runUntil([&] { return titles(midiIn->getZVMenu()).size() == 3; })) << logs.take();
    EXPECT_EQ(titles(midiIn->getZVMenu()), (std::vector<QString>{"None", "Keys", "MIDI Bus 3"}));
    EXPECT_EQ(midiIn->selectedItemTag(), 2);
}

// The stack's meters: mode 0 to the input panel, any other to the output panel; the MIDI
// activity fades on the interface ticks.
TEST_F(StackIoPanelsTest, MetersReachTheInputAndOutputPanelsAndFade)
{
    EXPECT_FLOAT_EQ(in->levelMeter()->currValue(0), -50.0f) << "at the floor from the start";
    EXPECT_FLOAT_EQ(out->levelMeter()->currValue(1), -80.0f);
    EXPECT_FLOAT_EQ(out->levelMeter()->minValue(), -80.0f);
    EXPECT_FLOAT_EQ(in->levelMeter()->maxValue(), 6.0f);
    stack->meterAudioForMode(0, -12.0f, 0);
    stack->meterAudioForMode(1, -6.0f, 1);
    EXPECT_FLOAT_EQ(in->levelMeter()->currValue(0), -12.0f);
    EXPECT_FLOAT_EQ(out->levelMeter()->currValue(1), -6.0f);
    EXPECT_FLOAT_EQ(out->levelMeter()->currValue(0), -80.0f);
    stack->meterMidiNote(0, 60.0f, 100.0f, 0);
    stack->meterMidiCtl(1, ostrel_views::ZVMidiMeter::kControlChange, 7, 90.0f, 0);
    stack->meterMidiProgEvent(1, 5, 0);
    EXPECT_FLOAT_EQ(in->activityMeter()->velocity(), 100.0f);
    EXPECT_EQ(out->activityMeter()->ctlType(), ostrel_views::ZVMidiMeter::kControlChange);
    EXPECT_TRUE(out->activityMeter()->lampColor(ostrel_views::ZVMidiMeter::kControllerLamp).isValid());
    EXPECT_FALSE(in->activityMeter()->lampColor(ostrel_views::ZVMidiMeter::kControllerLamp).isValid());
    settle();
    saveShot(out->bodyView(), "ZCGroupOutCtlr/metering");
    // The interface's ticks reach the shown stack's panels: the controller lamp goes dark.
    EXPECT_TRUE(runUntil([&] {
        return !out->activityMeter()->lampColor(ostrel_views::ZVMidiMeter::kControllerLamp).isValid();
    }, 10000));
}

} // namespace
} // namespace ostrel_oc_ctl_test
