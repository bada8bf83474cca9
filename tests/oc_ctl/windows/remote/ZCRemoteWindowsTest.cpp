// The remote status window and the parameter mapping panel on the real start-up with a MonoNote
// panel: the status records a knob manager publishes (through the manager the engine names in
// 6021) and hand-made ones for the edge cases; the mapping rows of the panel, their changes
// reaching the module as 1108, the OSC ports menu reloading them; screenshots of both.
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "base/EntityRef.h"
#include "base/Integer.h"
#include "model/framework/ParamDetail.h"
#include "model/framework/ParamMeta.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/KnobControllerSpec.h"
#include "model/remote/KnobRemoteDispatch.h"
#include "model/remote/KnobRemoteManager.h"
#include "model/remote/RemoteManagerBase.h"
#include "model/remote/RemoteStatus.h"
#include "module/sequencer/NoteSequencer.h"
#include "oc_ctl/windows/remote/ZCMappingCtlr.h"
#include "oc_ctl/windows/remote/ZCRemoteCtlr.h"
#include "oc_ctl/windows/remote/ZVMappingListItem.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVListView.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::ParamValue;
using ostrel_model::ParamDetail;
using ostrel_model::ParamMeta;
using ostrel_model::RemoteStatus;
using ostrel_oc_ctl::ZCMappingCtlr;
using ostrel_oc_ctl::ZCModuleCtlr;
using ostrel_oc_ctl::ZCRemoteCtlr;
using ostrel_oc_ctl::ZVMappingListItem;

constexpr uint32_t kRangeParam = ostrel_module::NoteSequencer::kRange;           // int, flag 0x100
constexpr uint32_t kAftertouchParam = ostrel_module::NoteSequencer::kAftertouch; // 16 floats

// The status window of the fixture's stack: the application names stacks from its rack, the
// fixture's stack column stands alone.
class TestRemoteCtlr : public ZCRemoteCtlr {
public:
    TestRemoteCtlr(ostrel_oc_ctl::ZCMainCtlr* main, ostrel_oc_ctl::ZCGroupCtlr* group, int32_t groupNum)
        : ZCRemoteCtlr(main), group_(group), groupNum_(groupNum)
    {
    }

protected:
    ostrel_oc_ctl::ZCGroupCtlr* groupCtlrForGroup(int32_t groupNum) override
    {
        return groupNum == groupNum_ ? group_ : nullptr;
    }

private:
    ostrel_oc_ctl::ZCGroupCtlr* group_;
    int32_t groupNum_;
};

// A MonoNote panel that shows four values of the aftertouch row, as a sequencer of four steps does.
class FourStepPanel : public TestModulePanel {
public:
    using TestModulePanel::TestModulePanel;
    uint32_t numIndexedItemsToDisplayForParamMeta(ParamMeta* meta) override
    {
        if (meta && meta->getParamId() == kAftertouchParam) return 4;
        return TestModulePanel::numIndexedItemsToDisplayForParamMeta(meta);
    }
};

class RemoteWindowsTest : public ModulePanelFixture {
protected:
    void SetUp() override
    {
        // A MIDI knob box the engine runs from start-up (its input never plays here).
        {
            ostrel_test::TestDomain dom;
            auto* spec = ostrel_model::KnobControllerSpec::create(dom.mm, 8, 1, 1,
                                                                  ostrel_model::KnobControllerSpec::kMidiForm);
            spec->setName(ostrel_base::String::create(dom.mm, "Knobs"));
            spec->setUuid(ostrel_base::String::create(dom.mm, "Knobs"));
            spec->setSetupType(5);
            ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(dom.mm, spec));
        }
        ModulePanelFixture::SetUp();
    }
    FourStepPanel* addFourStepPanel()
    {
        auto made = std::make_unique<FourStepPanel>(QStringLiteral("Mono 1"), QStringLiteral("MonoNote"),
                                                    QString::fromLatin1(ostrel_module::MonoNote::kRefStr), mono,
                                                    stack.get(), false);
        auto* p = static_cast<FourStepPanel*>(stack->insertModuleCtlr(std::move(made), -1, false));
        EXPECT_TRUE(pumpUntil([&] { return p->paramMetaForParamId(kGateAdjustParam) != nullptr; })) << logs.take();
        return p;
    }
    std::unique_ptr<TestRemoteCtlr> makeStatusWindow()
    {
        return std::make_unique<TestRemoteCtlr>(main.get(), group.get(), modelGroup->getGroupNumFromEid());
    }
    RemoteStatus* status(int32_t section, std::initializer_list<std::tuple<int32_t, int32_t, ParamValue>> knobs)
    {
        RemoteStatus* s = RemoteStatus::create(uiMemory());
        s->setGroupNum(uint32_t(modelGroup->getGroupNumFromEid()));
        s->setModuleNum(mono.id);
        s->setPage(0);
        s->setSection(section);
        for (const auto& [id, index, value] : knobs)
            s->addKnob(id, index, value);
        return s;
    }
    // The knob box's manager; its dispatch found no device and disabled it.
    ostrel_model::KnobRemoteManager* knobManager() const
    {
        ostrel_base::ArrayList* managers = engine->getRemoteManagers();
        return managers && managers->size() ? dynamic_cast<ostrel_model::KnobRemoteManager*>(managers->get(0)) : nullptr;
    }
    // What the dispatch sends its manager once the device is there.
    void enableKnobManager()
    {
        ostrel_model::KnobRemoteManager* manager = knobManager();
        ASSERT_NE(manager, nullptr);
        main->sendEvent(ostrel_model::RemoteManagerBase::kRmEnabled, nullptr, nullptr,
                        ostrel_views::OZR_Z3A_ZMEntityId(manager->getEntityId()));
    }
    static QString text(ostrel_views::ZVLabel* label) { return label ? label->label() : QStringLiteral("(none)"); }
    ostrel_model::StandardModule* module() { return standard(mono); }
    // The module's own detail of a value, as the engine holds it.
    ParamDetail* moduleDetail(uint32_t paramId, uint32_t index) { return module()->getParamDetail(paramId, index, 0); }
    // The first row of a plain parameter that has no detail yet.
    int firstRowWithoutDetail(TestModulePanel* panel)
    {
        const std::vector<ostrel_oc_ctl::ZMParamMapInfo>& rows = panel->paramMapInfoList();
        for (size_t i = 0; i < rows.size(); ++i)
            if (!rows[i].isIndexed() && !panel->paramDetailForParamId(rows[i].paramId(), 0, false)) return int(i);
        return -1;
    }
};

ostrel_views::ZVMenuPopper chooseMappingTag(int32_t tag)
{
    return [tag](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, tag); };
}

// ---- status window ----

TEST_F(RemoteWindowsTest, StatusWindowShowsPlaceholdersThenTheKnobManagersStatus)
{
    TestModulePanel* panel = addMonoPanel(false);
    auto hud = makeStatusWindow();
    EXPECT_EQ(text(hud->groupLbl()), QStringLiteral("<Stack>"));
    EXPECT_EQ(text(hud->moduleLbl()), QStringLiteral("<Mod>"));
    EXPECT_EQ(text(hud->pageLbl()), QStringLiteral("<Page>"));
    EXPECT_EQ(text(hud->sectionLbl()), QStringLiteral("Sec"));
    // Eight name and value labels across the 410-point box: 50 points apart from x 10, 40 wide.
    ASSERT_EQ(hud->numParams(), 8);
    for (int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(hud->paramNameLabel(i), nullptr);
        EXPECT_EQ(hud->paramNameLabel(i)->frame(), QRectF(10 + 50 * i, 45, 40, 20));
        EXPECT_EQ(hud->paramValueLabel(i)->frame(), QRectF(10 + 50 * i, 20, 40, 20));
        EXPECT_EQ(text(hud->paramNameLabel(i)), QStringLiteral("Param"));
        EXPECT_EQ(text(hud->paramValueLabel(i)), QStringLiteral("Val"));
    }

    // Without its device the box's manager is disabled: the engine names none.
    pumpFor(30);
    EXPECT_FALSE(hud->remoteMgrEid().has_value());
    EXPECT_EQ(text(hud->pageLbl()), QStringLiteral("<Page>"));
    // Its device comes: the engine announces the manager, the window follows it and its status
    // arrives.
    enableKnobManager();
    ASSERT_TRUE(pumpUntil([&] { return hud->remoteMgrEid().has_value(); })) << logs.take();
    EXPECT_EQ(hud->remoteMgrEid()->entityId(), knobManager()->getEntityId());
    ASSERT_TRUE(pumpUntil([&] { return text(hud->pageLbl()) == QStringLiteral("1"); })) << logs.take();

    // The box starts on the first stack (the clock's, not shown here): it steps to the shown one
    // (7532) and to the MonoNote (7537), as its dispatch sends them; the window follows 8005.
    EXPECT_EQ(text(hud->groupLbl()), QStringLiteral("?"));
    for (int i = 0; i < 8 && text(hud->groupLbl()) != group->groupName(); ++i) {
        main->sendEvent(ostrel_model::KnobRemoteDispatch::kRmStackForward, nullptr, nullptr, *hud->remoteMgrEid());
        pumpUntil([&] { return text(hud->groupLbl()) == group->groupName(); }, 2000);
    }
    ASSERT_EQ(text(hud->groupLbl()), group->groupName()) << logs.take();
    for (int i = 0; i < 6 && text(hud->moduleLbl()) != panel->moduleName(); ++i) {
        main->sendEvent(ostrel_model::KnobRemoteDispatch::kRmNextModule, nullptr, nullptr, *hud->remoteMgrEid());
        pumpUntil([&] { return text(hud->moduleLbl()) == panel->moduleName(); }, 2000);
    }
    ASSERT_EQ(text(hud->moduleLbl()), panel->moduleName()) << logs.take();
    // Its first page's knobs are named from the panel's definitions.
    EXPECT_NE(text(hud->paramNameLabel(0)), QStringLiteral("Param"));
    EXPECT_NE(text(hud->paramNameLabel(0)), QStringLiteral("?"));
}

TEST_F(RemoteWindowsTest, StatusRecordsAreShownByTheirRules)
{
    TestModulePanel* panel = addMonoPanel(false);
    auto hud = makeStatusWindow();
    ParamMeta* aftertouch = panel->paramMetaForParamId(kAftertouchParam);
    ParamMeta* range = panel->paramMetaForParamId(kRangeParam);
    ASSERT_TRUE(aftertouch && range);
    ASSERT_EQ(aftertouch->getArraySize(), 16u);
    ASSERT_TRUE(range->getFlags() & 0x100);
    ASSERT_EQ(range->getValueType(), ParamMeta::kValueInt);
    // A definition whose key name is "Step", as the step rows of the sequencers have.
    aftertouch->setKeyName("Step");

    hud->updateFromRemoteStatus(status(-1, {
                                               {int32_t(kRangeParam), 0, ParamValue::fromInt(4)},
                                               {int32_t(kAftertouchParam), 3, ParamValue::fromFloat(0.5f)},
                                               {-1, -1, ParamValue::fromInt(0)},
                                               {4242, 0, ParamValue::fromInt(1)},
                                               {int32_t(kAftertouchParam), 16, ParamValue::fromFloat(0.1f)},
                                               {int32_t(kGateAdjustParam), 0, ParamValue::fromFloat(1.25f)},
                                           }));
    EXPECT_EQ(text(hud->groupLbl()), QStringLiteral("Stack A"));
    EXPECT_EQ(text(hud->moduleLbl()), panel->moduleName());
    EXPECT_EQ(text(hud->pageLbl()), QStringLiteral("1"));
    EXPECT_TRUE(hud->sectionLbl()->isHidden());
    EXPECT_TRUE(hud->currSectionLbl()->isHidden());
    struct Knob {
        const char* name;
        const char* value;
    };
    // The 0x100 integer 4 shows as 5; the array index 3 as Step.4; no parameter "--"; an id the
    // module lacks "?"; an index past the array "--"; the knob's own text (Gate Adjust is bound to
    // the panel's knob); knobs the record does not hold "--".
    const Knob expected[] = {{"Range", "5"}, {"Step.4", " 0.50"}, {"--", "--"}, {"?", "?"}, {"--", "--"},
                             {nullptr, nullptr}, {"--", "--"}, {"--", "--"}};
    for (int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        if (!expected[i].name) continue;
        EXPECT_EQ(text(hud->paramNameLabel(i)), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(text(hud->paramValueLabel(i)), QString::fromLatin1(expected[i].value));
    }
    EXPECT_FALSE(text(hud->paramValueLabel(5)).isEmpty());

    hud->updateFromRemoteStatus(status(2, {}));
    EXPECT_EQ(text(hud->sectionLbl()), QStringLiteral("17-24"));
    EXPECT_FALSE(hud->sectionLbl()->isHidden());
    EXPECT_FALSE(hud->currSectionLbl()->isHidden());
    // Anything but a record changes nothing.
    hud->updateFromRemoteStatus(ostrel_base::Integer::create(uiMemory(), 3));
    hud->updateFromRemoteStatus(nullptr);
    EXPECT_EQ(text(hud->sectionLbl()), QStringLiteral("17-24"));
    // A stack the interface does not show is not named after another one.
    RemoteStatus* elsewhere = status(0, {});
    elsewhere->setGroupNum(999);
    hud->updateFromRemoteStatus(elsewhere);
    EXPECT_EQ(text(hud->groupLbl()), QStringLiteral("?"));
    EXPECT_EQ(text(hud->moduleLbl()), QStringLiteral("?"));
}

TEST_F(RemoteWindowsTest, StatusWindowTogglesAndIgnoresOtherManagersRecords)
{
    addMonoPanel(false);
    auto hud = makeStatusWindow();
    EXPECT_FALSE(hud->hudVisible());
    hud->toggleHUD();
    EXPECT_TRUE(hud->hudVisible());
    EXPECT_TRUE(hud->hudPanel()->isVisible());
    hud->toggleHUD();
    EXPECT_FALSE(hud->hudVisible());
    EXPECT_FALSE(hud->hudPanel()->isVisible());
    // A record of a manager the window does not follow is dropped.
    enableKnobManager();
    ASSERT_TRUE(pumpUntil([&] { return text(hud->pageLbl()) == QStringLiteral("1"); })) << logs.take();
    RemoteStatus* other = status(5, {});
    auto* message = ostrel_event::PropertyChangedMessage::create(uiMemory(), ostrel_base::EntityId{2, 0, 9, 999},
                                                                 hud->selfEid(), ZCRemoteCtlr::kPropRemoteStatus,
                                                                 nullptr, other);
    hud->handleEvent(message);
    EXPECT_NE(text(hud->sectionLbl()), QStringLiteral("41-48"));
    // A reference that is no EntityRef is ignored.
    const auto followed = hud->remoteMgrEid();
    hud->setupForRemoteManager(ostrel_base::Integer::create(uiMemory(), 1));
    EXPECT_EQ(hud->remoteMgrEid()->entityId(), followed->entityId());
}

// ---- mapping panel ----

TEST_F(RemoteWindowsTest, MappingRowsFollowThePanelsMapInfoList)
{
    FourStepPanel* panel = addFourStepPanel();
    panel->editMidiOscMappings();
    ZCMappingCtlr* mapping = panel->existingMappingCtlr();
    ASSERT_NE(mapping, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return panel->paramDetailMap() != nullptr; })) << logs.take();
    const std::vector<ostrel_oc_ctl::ZMParamMapInfo>& rows = panel->paramMapInfoList();
    ASSERT_EQ(mapping->rowCount(), int(rows.size()));
    EXPECT_TRUE(mapping->oscHeaderLbl()->isHidden());
    EXPECT_EQ(mapping->mappingListView()->selectionDrawStyle(), 2u);
    // Four rows for the four shown values of the aftertouch row, titled 1 to 4.
    std::vector<QString> titles;
    for (int i = 0; i < mapping->rowCount(); ++i)
        if (rows[size_t(i)].paramId() == kAftertouchParam) {
            ZVMappingListItem* item = mapping->rowItem(i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->paramIndex(), uint32_t(titles.size()));
            titles.push_back(item->title());
        }
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("Aftertouch : 1"), QStringLiteral("Aftertouch : 2"),
                                            QStringLiteral("Aftertouch : 3"), QStringLiteral("Aftertouch : 4")}));
    // A row has the MIDI controls and no OSC ones; without a detail the type is None and the
    // number box hidden, and showing made no detail.
    const int plain = firstRowWithoutDetail(panel);
    ASSERT_GE(plain, 0);
    ZVMappingListItem* item = mapping->rowItem(plain);
    EXPECT_EQ(item->idLbl()->label(), QString::number(rows[size_t(plain)].paramId()));
    EXPECT_EQ(item->midiTypeMenuBtn()->tag(), -100);
    EXPECT_EQ(item->midiDataNumBox()->tag(), -101);
    EXPECT_EQ(item->midiLearnBtn()->tag(), -102);
    EXPECT_EQ(item->midiLearnBtn()->label(), QStringLiteral("Learn"));
    EXPECT_EQ(item->oscTypeMenuBtn(), nullptr);
    EXPECT_EQ(item->oscAddrField(), nullptr);
    EXPECT_EQ(item->midiAssignType(), 0);
    EXPECT_TRUE(item->midiDataNumBox()->isHidden());
    EXPECT_EQ(panel->paramDetailForParamId(item->paramId(), 0, false), nullptr);
    // The layouts by type: 1 note names, 2 and 3 plain numbers.
    for (auto [type, display] : {std::pair{1, 2}, {2, 1}, {3, 1}}) {
        item->updateLayoutForMidiEventType(type);
        EXPECT_FALSE(item->midiDataNumBox()->isHidden()) << type;
        EXPECT_EQ(item->midiDataNumBox()->displayMode(), display) << type;
    }
    item->updateLayoutForMidiEventType(0);
    EXPECT_TRUE(item->midiDataNumBox()->isHidden());
}

TEST_F(RemoteWindowsTest, MappingChangesReachTheModuleAsParamDetails)
{
    TestModulePanel* panel = addMonoPanel(false);
    panel->editMidiOscMappings();
    ZCMappingCtlr* mapping = panel->existingMappingCtlr();
    ASSERT_TRUE(pumpUntil([&] { return panel->paramDetailMap() != nullptr; })) << logs.take();
    mapping->reload();
    const int row = firstRowWithoutDetail(panel);
    ASSERT_GE(row, 0);
    mapping->mappingListView()->scrollToItem(row);
    ZVMappingListItem* item = mapping->rowItem(row);
    const uint32_t p = item->paramId();
    ASSERT_EQ(moduleDetail(p, 0), nullptr);

    // "MIDI CC" from the menu: the detail is made, marked, sent.
    const int editsBefore = panel->edits;
    {
        ostrel_views::ZVScopedMenuPopper popper(chooseMappingTag(int32_t(ParamDetail::kAssignMidiController)));
        ostrel_views_test::click(item->midiTypeMenuBtn(), QPoint(20, 9));
    }
    ParamDetail* detail = panel->paramDetailForParamId(p, 0, false);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->getAssignType(), ParamDetail::kAssignMidiController);
    EXPECT_GT(panel->edits, editsBefore);
    EXPECT_FALSE(item->midiDataNumBox()->isHidden()) << "the row lays itself out for the type";
    ASSERT_TRUE(pumpUntil([&] { return moduleDetail(p, 0) && moduleDetail(p, 0)->getAssignType() == 3; })) << logs.take();
    EXPECT_NE(moduleDetail(p, 0), detail) << "the module gets a copy";

    // The number box: the new number is sent, the document marked edited.
    const int editsAtBox = panel->edits;
    ostrel_views::ZVNumberBox* box = item->midiDataNumBox();
    box->setIntValue(42);
    box->delegate()->viewChangedIntValue(box->tag(), 42);
    EXPECT_GT(panel->edits, editsAtBox);
    // (The module's echo of the first change may have replaced the panel's detail since.)
    EXPECT_EQ(panel->paramDetailForParamId(p, 0, false)->getMidiNumber(), 42u);
    ASSERT_TRUE(pumpUntil([&] { return moduleDetail(p, 0)->getMidiNumber() == 42; })) << logs.take();

    // "None" sends a detail of type 0.
    {
        ostrel_views::ZVScopedMenuPopper popper(chooseMappingTag(0));
        ostrel_views_test::click(item->midiTypeMenuBtn(), QPoint(20, 9));
    }
    EXPECT_TRUE(item->midiDataNumBox()->isHidden());
    ASSERT_TRUE(pumpUntil([&] { return moduleDetail(p, 0)->getAssignType() == 0; })) << logs.take();

    // A detail the module reports (its learning finished) reaches the row.
    auto* learnt = ParamDetail::create(uiMemory(), p, 0, 0);
    learnt->setAssignType(ParamDetail::kAssignMidiController);
    learnt->setMidiNumber(21);
    deliver(panel, ZCModuleCtlr::kPropParamDetail, learnt);
    EXPECT_EQ(item->midiAssignType(), 3);
    EXPECT_EQ(item->midiDataNum(), 21);
}

TEST_F(RemoteWindowsTest, MappingOscTagsAndChannelActByDirectCalls)
{
    TestModulePanel* panel = addMonoPanel(false);
    panel->editMidiOscMappings();
    ZCMappingCtlr* mapping = panel->existingMappingCtlr();
    ASSERT_TRUE(pumpUntil([&] { return panel->paramDetailMap() != nullptr; })) << logs.take();
    auto* ports = ostrel_base::ArrayList::create(uiMemory(), 2);
    ports->add(ostrel_base::Integer::create(uiMemory(), 9000));
    ports->add(ostrel_base::Integer::create(uiMemory(), 9001));
    main->buildOscPortsMenu(ports);
    pumpFor(10);
    const int row = firstRowWithoutDetail(panel);
    ASSERT_GE(row, 0);
    mapping->mappingListView()->scrollToItem(row);
    ZVMappingListItem* item = mapping->rowItem(row);
    const uint32_t p = item->paramId();

    // OSC on: the ports menu's first port, nothing sent yet.
    mapping->viewChangedIntValueListItem(ZVMappingListItem::kTagOscType, 1, item);
    // The panel's detail of the value (the module's echoes replace it).
    auto detail = [&] { return panel->paramDetailForParamId(p, 0, false); };
    ASSERT_NE(detail(), nullptr);
    EXPECT_EQ(detail()->getOscPort(), 9000u);
    EXPECT_EQ(item->oscPort(), 9000u);
    pumpFor(20);
    EXPECT_EQ(moduleDetail(p, 0), nullptr) << "switching on sends nothing";
    // The address as its editing ends, bounded.
    item->oscAddrEditingEnded(QStringLiteral("/synth/cutoff"));
    ASSERT_TRUE(pumpUntil([&] {
        ParamDetail* d = moduleDetail(p, 0);
        return d && d->getOscAddress() && QString::fromUtf8(d->getOscAddress()->getChars()) == "/synth/cutoff";
    })) << logs.take();
    EXPECT_EQ(moduleDetail(p, 0)->getOscPort(), 9000u);
    item->oscAddrEditingEnded(QString(400, QLatin1Char('a')));
    EXPECT_EQ(QString::fromUtf8(detail()->getOscAddress()->getChars()).size(), ZVMappingListItem::kMaxOscAddrLength);
    // Port 0 is no port; another is sent.
    mapping->viewChangedIntValueListItem(ZVMappingListItem::kTagOscPort, 0, item);
    EXPECT_EQ(detail()->getOscPort(), 9000u);
    mapping->viewChangedIntValueListItem(ZVMappingListItem::kTagOscPort, 9001, item);
    mapping->viewChangedIntValueListItem(ZVMappingListItem::kTagMidiChannel, 5, item);
    ASSERT_TRUE(pumpUntil([&] {
        ParamDetail* d = moduleDetail(p, 0);
        return d && d->getOscPort() == 9001 && d->getChannelWord() == 5;
    })) << logs.take();
    // OSC off clears the address and sends.
    mapping->viewChangedIntValueListItem(ZVMappingListItem::kTagOscType, 0, item);
    EXPECT_EQ(detail()->getOscAddress(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return moduleDetail(p, 0)->getOscAddress() == nullptr; })) << logs.take();
    // The learn buttons start learning only when on.
    logs.take();
    mapping->viewChangedIntValueListItem(ZVMappingListItem::kTagMidiLearn, 0, item);
    mapping->viewChangedIntValueListItem(ZVMappingListItem::kTagMidiLearn, 1, item);
    mapping->viewChangedIntValueListItem(ZVMappingListItem::kTagOscLearn, 1, item);
    pumpFor(20);
    // A row of a parameter the module does not have changes nothing.
    ZVMappingListItem stray(QRectF(0, 0, 500, 32), nullptr);
    stray.setParamId(4242);
    mapping->viewChangedIntValueListItem(ZVMappingListItem::kTagMidiType, 3, &stray);
    EXPECT_NE(logs.take().find("ZCMappingCtlr, view changed, no param detail for param: 4242"), std::string::npos);
}

TEST_F(RemoteWindowsTest, AnOscPortsMenuChangeReloadsEveryRow)
{
    TestModulePanel* panel = addMonoPanel(false);
    panel->editMidiOscMappings();
    ZCMappingCtlr* mapping = panel->existingMappingCtlr();
    ASSERT_TRUE(pumpUntil([&] { return panel->paramDetailMap() != nullptr; })) << logs.take();
    mapping->reload();
    const int row = firstRowWithoutDetail(panel);
    ASSERT_GE(row, 0);
    ZVMappingListItem* before = mapping->rowItem(row);
    const uint32_t p = before->paramId();
    // A detail that changed without a word to the rows.
    ParamDetail* detail = panel->paramDetailForParamId(p, 0, true);
    detail->setAssignType(ParamDetail::kAssignMidiController);
    detail->setMidiNumber(99);
    EXPECT_EQ(before->midiAssignType(), 0);
    auto* ports = ostrel_base::ArrayList::create(uiMemory(), 1);
    ports->add(ostrel_base::Integer::create(uiMemory(), 9500));
    main->buildOscPortsMenu(ports);
    ASSERT_TRUE(pumpUntil([&] {
        ZVMappingListItem* now = mapping->rowItem(row);
        return now && now->midiAssignType() == 3 && now->midiDataNum() == 99;
    })) << logs.take();
    ZVMappingListItem* after = mapping->rowItem(row);
    EXPECT_EQ(after->setDefaultOscPort(), 9500u) << "the rows have the new ports menu";
}

// ---- screenshots ----

TEST_F(RemoteWindowsTest, ScreenshotsOfTheStatusWindowAndTheMappingPanel)
{
    using ostrel_views_test::probe;
    using ostrel_views_test::sameColor;
    TestModulePanel* panel = addMonoPanel(false);
    auto hud = makeStatusWindow();
    hud->updateFromRemoteStatus(status(1, {{int32_t(kRangeParam), 0, ParamValue::fromInt(2)},
                                           {int32_t(kAftertouchParam), 2, ParamValue::fromFloat(0.25f)}}));
    hud->showHUD();
    QImage shot = ostrel_views_test::saveShot(hud->hudPanel(), QStringLiteral("RemoteWindows/remoteStatus"));
    const QColor gray1 = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray1Clr"));
    // The box's colour in the gap between the first two parameter columns, and at a corner.
    EXPECT_TRUE(sameColor(probe(shot, 55, 124 - 30), gray1, 12)) << probe(shot, 55, 94).name().toStdString();
    EXPECT_TRUE(sameColor(probe(shot, 2, 2), gray1, 12)) << probe(shot, 2, 2).name().toStdString();
    // Some white text in the first name label.
    bool white = false;
    for (int x = 10; x < 50 && !white; ++x)
        for (int y = 124 - 65; y < 124 - 45 && !white; ++y)
            white = probe(shot, x, y).lightness() > 200;
    EXPECT_TRUE(white);
    hud->hideHUD();

    panel->editMidiOscMappings();
    ZCMappingCtlr* mapping = panel->existingMappingCtlr();
    ASSERT_TRUE(pumpUntil([&] { return panel->paramDetailMap() != nullptr; })) << logs.take();
    const int row = firstRowWithoutDetail(panel);
    ASSERT_GE(row, 0);
    ParamDetail* detail = panel->paramDetailForParamId(panel->paramMapInfoList()[size_t(row)].paramId(), 0, true);
    detail->setAssignType(ParamDetail::kAssignMidiController);
    detail->setMidiNumber(74);
    mapping->reload();
    shot = ostrel_views_test::saveShot(mapping->window(), QStringLiteral("RemoteWindows/mappingPanel"));
    const QColor stackBg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3StackBg"));
    // The header strip above the rows, right of the titles.
    EXPECT_TRUE(sameColor(probe(shot, 545, 6), stackBg, 12)) << probe(shot, 545, 6).name().toStdString();
    // The first row's MIDI block, left of its menu.
    EXPECT_TRUE(sameColor(probe(shot, 292, 42), gray1, 16)) << probe(shot, 292, 42).name().toStdString();
    mapping->hide();
}

} // namespace
} // namespace ostrel_oc_ctl_test
