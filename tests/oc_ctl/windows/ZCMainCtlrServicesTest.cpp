// The main controller's services on the model-only fixture: the operating-system check, the
// controllers made on first use, the module-type trees and their plug-in pieces, the OSC ports
// menu.
#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/files/UserPrefs.h"
#include "oc_ctl/support/ControllerFixture.h"
#include "oc_ctl/windows/DialogScript.h"
#include "plat/OsVersion.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"

#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>

namespace {

using namespace ostrel_oc_ctl_test;
using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::String;
using ostrel_oc_ctl::ZCMainCtlr;

// Adds nothing to the shared fixture, but gives these tests their own suite name and serves as the
// base for the tree tests below.
class ZCMainCtlrServices : public ControllerFixture {};

// ---------------- operating-system check ----------------

struct MainOsCase {
    const char* name;
    ostrel_plat::OsVersion version;
    // The expected answer of checkOsVersion. When it is false, the terminator must also have been
    // called exactly once.
    bool goesOn;
    // Not simply the opposite of `goesOn`: a version that is too old is explained in a dialog,
    // while an unreadable one ends the program without any.
    bool dialog;
};

TEST_F(ZCMainCtlrServices, TheOsCheckRefusesOldOrUnreadableKernels)
{
    // The last three arguments are error numbers for the matching parts, where 0 means that the
    // part was read.
    auto version = [](uint32_t a, uint32_t b, uint32_t c, int ea = 0, int eb = 0, int ec = 0) {
        ostrel_plat::OsVersion v;
        v.major = a, v.minor = b, v.bugFix = c, v.majorError = ea, v.minorError = eb, v.bugFixError = ec;
        return v;
    };
    // The limit is 3.2, compared by major and then minor number: 3.1.9 fails in spite of its high
    // bug-fix number, and 4.19 passes. An error in the bug-fix number alone does not matter, but
    // one in the major or minor number refuses the system.
    const MainOsCase cases[] = {
        {"current", version(6, 1, 0), true, false},
        {"the minimum", version(3, 2, 0), true, false},
        {"an unreadable bug-fix number only", version(4, 19, 0, 0, 0, EINVAL), true, false},
        {"below the minimum", version(3, 1, 9), false, true},
        {"far below", version(2, 6, 32), false, true},
        {"unreadable major", version(0, 0, 0, EINVAL, EINVAL, EINVAL), false, false},
        {"unreadable minor", version(5, 0, 0, 0, EINVAL, EINVAL), false, false},
    };
    for (const MainOsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> ended;
        // Both hooks capture locals of this loop pass by reference, so they must not stay
        // installed beyond it. Each install call returns the previous hook for putting back.
        auto previousReader = ZCMainCtlr::installOsVersionReader([&] { return c.version; });
        auto previousEnd = ZCMainCtlr::installTerminator([&](int status) { ended.push_back(status); });
        DialogScript script;
        const bool goesOn = main->checkOsVersion();
        // Restored before the first check, because a failing ASSERT leaves the test at once and
        // would otherwise leave hooks behind that refer to dead locals.
        ZCMainCtlr::installOsVersionReader(previousReader);
        ZCMainCtlr::installTerminator(previousEnd);
        EXPECT_EQ(goesOn, c.goesOn);
        // The replacement terminator returns, unlike a real end of the process, so the count also
        // shows that the check does not ask to end twice.
        EXPECT_EQ(ended.size(), c.goesOn ? 0u : 1u);
        if (!ended.empty()) {
            EXPECT_NE(ended[0], 0);
        }
        ASSERT_EQ(script.count(), c.dialog ? 1 : 0);
        if (c.dialog) {
            EXPECT_EQ(script.seen()[0].title, "Uh-Oh!!!");
            EXPECT_EQ(script.seen()[0].text, "Cadmora 4 requires Linux 3.2 or later!");
            // The user can only acknowledge the message, not choose to go on.
            EXPECT_FALSE(showsButton(script.seen()[0], "cancelButton"));
        }
        if (c.goesOn) {
            EXPECT_EQ(main->macVersionMajor(), c.version.major);
        }
    }
}

TEST_F(ZCMainCtlrServices, TheRealKernelPassesTheCheck)
{
    // Only the terminator is replaced, so the version comes from the running system and the test
    // needs a kernel of at least 3.2. A refusal would then show up as a failed check instead of
    // ending the test process.
    std::vector<int> ended;
    auto previousEnd = ZCMainCtlr::installTerminator([&](int status) { ended.push_back(status); });
    EXPECT_TRUE(main->checkOsVersion());
    ZCMainCtlr::installTerminator(previousEnd);
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(ostrel_test::contains(logs.take(), ".. mac version: "));
}

// ---------------- controllers made on first use ----------------

struct LazyMadeOrder {
    // Filled by the destructors of the two window types below, in the order in which they run.
    std::vector<std::string> gone;
};
// Two separate types are needed because the main controller keeps one object per type, with the
// type as the key.
struct LazyFirstWindow {
    explicit LazyFirstWindow(LazyMadeOrder* o) : order(o) {}
    ~LazyFirstWindow() { order->gone.push_back("first"); }
    LazyMadeOrder* order;
};
struct LazySecondWindow {
    explicit LazySecondWindow(LazyMadeOrder* o) : order(o) {}
    ~LazySecondWindow() { order->gone.push_back("second"); }
    LazyMadeOrder* order;
};

TEST_F(ZCMainCtlrServices, ControllersAreMadeOnFirstUseKeptAndGoLastMadeFirst)
{
    LazyMadeOrder order;
    int made = 0;
    EXPECT_EQ(main->existingCtlr<LazyFirstWindow>(), nullptr) << "asking whether it exists makes nothing";
    auto first = [&] {
        return main->lazyCtlr<LazyFirstWindow>([&] {
            ++made;
            return new LazyFirstWindow(&order);
        });
    };
    LazyFirstWindow* a = first();
    // The second request returns the kept object without running the factory again, so `made`
    // stays at 1.
    EXPECT_EQ(first(), a);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(main->existingCtlr<LazyFirstWindow>(), a);
    EXPECT_EQ(main->existingCtlr<LazySecondWindow>(), nullptr);
    main->lazyCtlr<LazySecondWindow>([&] { return new LazySecondWindow(&order); });
    // Destroyed here and not in the fixture's teardown, because the destructors of the windows
    // write into the local `order`, which would be gone by then.
    main.reset();
    EXPECT_EQ(order.gone, (std::vector<std::string>{"second", "first"}));
}

// ---------------- module-type trees ----------------

class MainProtoTrees : public ZCMainCtlrServices {
protected:
    // Builds a tree node in the layout the controller reads: key 0 holds the name and key 3 the
    // list of children. A leaf gets an empty list, not a missing one.
    HashMap* node(const char* name, std::vector<ostrel_base::Object*> children = {})
    {
        HashMap* map = HashMap::create(ui.mm, 7);
        map->set(ostrel_base::Integer::create(ui.mm, 0), String::create(ui.mm, name));
        ArrayList* list = ArrayList::create(ui.mm, 4);
        for (ostrel_base::Object* child : children)
            list->add(child);
        map->set(ostrel_base::Integer::create(ui.mm, 3), list);
        return map;
    }
    ArrayList* listOf(std::vector<ostrel_base::Object*> items)
    {
        ArrayList* list = ArrayList::create(ui.mm, 4);
        for (ostrel_base::Object* item : items)
            list->add(item);
        return list;
    }
    // Each call creates new nodes, so the two trees look alike but share no object, and the
    // pointer comparisons below can tell them apart. The two AudioUnit categories start empty for
    // the plug-in tests to fill.
    HashMap* tree(const char* name)
    {
        return node(name, {node("Effects", {node("Delay")}), node("AudioUnit Synth"), node("AudioUnit FX")});
    }
    // A null list gives an empty result, just as an empty list does. An entry that is no map or
    // has no string as its name shows as "?", so a malformed node fails a comparison instead of
    // crashing.
    std::vector<std::string> names(ArrayList* list)
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; list && i < list->size(); ++i) {
            auto* n = dynamic_cast<HashMap*>(list->get(i));
            auto* title = n ? dynamic_cast<String*>(n->get(ostrel_base::Integer::create(ui.mm, 0))) : nullptr;
            out.push_back(title ? title->getChars() : "?");
        }
        return out;
    }
    // The argument must be a node, since the cast result is used without a check. A key 3 that
    // holds no list gives null.
    ArrayList* childrenOf(ostrel_base::Object* n)
    {
        return dynamic_cast<ArrayList*>(HashMap::cast(n)->get(ostrel_base::Integer::create(ui.mm, 3)));
    }
    // The base must run first, since the nodes are allocated from its memory manager and handed to
    // its controller. Standard is tree 0 and Advanced is tree 1.
    void SetUp() override
    {
        ControllerFixture::SetUp();
        main->setTopLevelProtoTree(listOf({tree("Standard"), tree("Advanced")}));
    }
};

TEST_F(MainProtoTrees, CategoriesAreFoundByNameInTheSecondTree)
{
    ArrayList* effects = main->getProtoTreeChildList("Effects");
    ASSERT_NE(effects, nullptr);
    // Leaving out the second argument means tree 1, so both calls must give the very same list,
    // while tree 0 has one of its own.
    EXPECT_EQ(effects, main->getProtoTreeChildList("Effects", main->protoTreeList()->get(1)));
    EXPECT_NE(effects, main->getProtoTreeChildList("Effects", main->protoTreeList()->get(0)));
    EXPECT_EQ(names(effects), (std::vector<std::string>{"Delay"}));
    EXPECT_EQ(main->getProtoTreeChildList("Mixers"), nullptr);
    EXPECT_EQ(main->getProtoTreeChildList("Effects", node("Empty")), nullptr) << "a tree without categories";
}

TEST_F(MainProtoTrees, PluginMakersJoinBothTreesAsSeparateObjects)
{
    main->addAuSynthProtoTrees(listOf({node("Acme", {node("Organ")})}));
    ArrayList* first = main->getProtoTreeChildList("AudioUnit Synth", main->protoTreeList()->get(0));
    ArrayList* second = main->getProtoTreeChildList("AudioUnit Synth");
    EXPECT_EQ(names(first), (std::vector<std::string>{"Acme"}));
    EXPECT_EQ(names(second), (std::vector<std::string>{"Acme"}));
    // Equal names are not enough: a node shared by both trees would let a change in one appear in
    // the other.
    EXPECT_NE(first->get(0), second->get(0)) << "the second tree holds a clone";
    EXPECT_TRUE(names(main->getProtoTreeChildList("AudioUnit FX")).empty());
}

TEST_F(MainProtoTrees, PiecesOfOneMakerMergeIntoOneNode)
{
    // The second piece names Acme again, so its units join the existing node: Comp from the first
    // piece, then Limiter and Reverb. Zeta is not in the second piece and keeps only Gate.
    main->addAuEffectProtoTreeChunk(listOf({node("Acme", {node("Comp")}), node("Zeta", {node("Gate")})}));
    main->addAuEffectProtoTreeChunk(listOf({node("Acme", {node("Limiter"), node("Reverb")})}));
    for (uint32_t t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        ArrayList* makers = main->getProtoTreeChildList("AudioUnit FX", main->protoTreeList()->get(t));
        ASSERT_EQ(names(makers), (std::vector<std::string>{"Acme", "Zeta"}));
        EXPECT_EQ(names(childrenOf(makers->get(0))), (std::vector<std::string>{"Comp", "Limiter", "Reverb"}));
        EXPECT_EQ(names(childrenOf(makers->get(1))), (std::vector<std::string>{"Gate"}));
    }
    ArrayList* a = main->getProtoTreeChildList("AudioUnit FX", main->protoTreeList()->get(0));
    ArrayList* b = main->getProtoTreeChildList("AudioUnit FX", main->protoTreeList()->get(1));
    // Index 1 is Limiter, which came with the second piece, so this shows that units merged in
    // later are also cloned for the second tree.
    EXPECT_NE(childrenOf(a->get(0))->get(1), childrenOf(b->get(0))->get(1)) << "each tree has its own units";
}

TEST_F(MainProtoTrees, AnswersWithoutAListAreIgnoredAndOtherPropertiesAreNotTaken)
{
    ArrayList* before = main->protoTreeList();
    auto change = [&](uint32_t property, ostrel_base::Object* value) {
        return ostrel_event::PropertyChangedMessage::create(ui.mm, ZCMainCtlr::kDispatcherEid,
                                                            ui.domain->getEntityId(), property, nullptr, value);
    };
    // True means that the property was recognised, even though its value is unusable. The answer
    // is used up and the trees stay as they were.
    EXPECT_TRUE(main->handleMenuSourceMessage(change(6014, String::create(ui.mm, "not a list"))));
    EXPECT_TRUE(main->handleMenuSourceMessage(change(6015, nullptr)));
    EXPECT_EQ(main->protoTreeList(), before);
    EXPECT_TRUE(names(main->getProtoTreeChildList("AudioUnit Synth")).empty());
    // False leaves the message to other handlers, since 6002 is not a property of this one.
    EXPECT_FALSE(main->handleMenuSourceMessage(change(6002, nullptr)));
}

// ---------------- port menus ----------------

TEST_F(ZCMainCtlrServices, TheOscPortsMenuIsRebuiltAndItsSubscribersHear8007)
{
    auto view = makeController();
    view->subscribeToEvent(ZCMainCtlr::kOscPortsMenuChanged, main->uiDomainEid());
    // Lets the subscription take effect before the menu is built. The second cycle, after the
    // build, delivers the message.
    cycle();
    ArrayList* ports = ArrayList::create(ui.mm, 2);
    ports->add(ostrel_base::Integer::create(ui.mm, 9000));
    ports->add(ostrel_base::Integer::create(ui.mm, 57120));
    main->buildOscPortsMenu(ports);
    cycle();
    ostrel_views::ZVMenu* menu = main->oscPortsMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->numItems(), 2);
    EXPECT_EQ(menu->itemAtIndex(1)->title(), "57120");
    // The tag carries the port number itself, so a chosen item leads to its port without parsing
    // the title.
    EXPECT_EQ(menu->tagAtIndex(1), 57120);
    // One message for the whole rebuild, not one for each port.
    EXPECT_EQ(std::count(view->types.begin(), view->types.end(), ZCMainCtlr::kOscPortsMenuChanged), 1);
    main->buildOscPortsMenu(nullptr);
    EXPECT_EQ(main->oscPortsMenu()->numItems(), 0) << "an empty answer empties the menu";
}

TEST_F(ZCMainCtlrServices, TheBaseHasNoPatchbayPortsToRenameOrList)
{
    // Drops what the set-up logged, so that the search below sees only this call.
    logs.take();
    main->updatePatchayPortName("Keys", nullptr);
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "ERROR: ZCMainCtlr updatePatchayPortName:forPortRef:, subclass must implement!"));
    // Without ports the base still returns a menu, an empty one, so the result can be used without
    // a null check.
    EXPECT_EQ(main->externalMidiInputMenu()->numItems(), 0);
    EXPECT_EQ(main->externalMidiOutputMenu()->numItems(), 0);
}


// An application controller whose MIDI port menus hold a bus, a device and a disabled device.
class PortMenuMainCtlr : public ZCMainCtlr {
public:
    using ZCMainCtlr::ZCMainCtlr;
    // Notes each request and builds a new menu in which the tags equal the positions. The object
    // value on the keys item and the disabled last item are there to show what survives the
    // filtering.
    void* patchbayPortMenuForType(int32_t type, int32_t mode) override
    {
        asked.emplace_back(type, mode);
        auto* menu = new ostrel_views::ZVMenu(0, QSizeF(150, 15));
        menu->addItemWithTitle("None", 0);
        menu->addItemWithTitle(mode == 1 ? "MIDI Bus 1 In" : "MIDI Bus 1 Out", 1);
        ostrel_views::ZVMenuItem* keys = menu->addItemWithTitle(mode == 1 ? "Keys In" : "Keys Out", 2);
        keys->setObjectValue(QVariant(42));
        menu->addItemWithTitle("Pads", 3)->setEnabled(false);
        return menu;
    }
    std::vector<std::pair<int32_t, int32_t>> asked;
};

TEST_F(ZCMainCtlrServices, ExternalMidiMenusLeaveOutTheBusesAndKeepTheRest)
{
    // The fixture's controller goes before the replacement is made, so that two main controllers
    // never stand on the same domain.
    main.reset();
    auto ports = std::make_unique<PortMenuMainCtlr>(ui.domain);
    // Mode 1 asks for inputs and mode 0 for outputs. The list of requests checked at the end
    // depends on this order.
    for (int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode);
        std::unique_ptr<ostrel_views::ZVMenu> menu =
            mode == 1 ? ports->externalMidiInputMenu() : ports->externalMidiOutputMenu();
        // Four items less the bus leave three. The keys item moves from position 2 to 1 but keeps
        // tag 2, so position and tag no longer agree.
        ASSERT_EQ(menu->numItems(), 3);
        EXPECT_EQ(menu->itemAtIndex(0)->title(), "None");
        EXPECT_EQ(menu->itemAtIndex(1)->title(), mode == 1 ? "Keys In" : "Keys Out");
        EXPECT_EQ(menu->tagAtIndex(1), 2) << "items keep their tags";
        EXPECT_EQ(menu->itemAtIndex(1)->objectValue().toInt(), 42);
        EXPECT_FALSE(menu->itemAtIndex(2)->enabled()) << "a disabled port stays greyed";
        EXPECT_EQ(menu->size(), QSizeF(150, 15));
    }
    EXPECT_EQ(ports->asked, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 0}}));
    // Handed to the fixture, so that its teardown finds a main controller as in the other tests.
    main = std::move(ports);
}

// The version check, the news feed, feedback and crash reports run against a real server in
// windows/network/ZCWebServiceTest.cpp.

} // namespace
