// The module base: the protocol's defaults, the type identifiers of modules with a custom
// I/O configuration, the group, patchbay and session links, the module number and its
// renewal, the I/O configuration, and both stream forms (full, empty, short and damaged).

#include "model/framework/ModuleFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/ModuleIoConfig.h"

#include <functional>
#include <string>
#include <vector>

using namespace ostrel_base;
using ostrel_model::CadmoModelObject;
using ostrel_model::GridRemote;
using ostrel_model::ModuleIoConfig;

namespace ostrel_model_test {
namespace {

using Form = ostrel_test::StreamForm;
using ostrel_test::formName;

// A null string becomes "<null>", so a comparison fails with readable text instead of crashing,
// and null stays distinct from an empty string, which gives "".
std::string moduleText(String* s) { return s ? s->getChars() : "<null>"; }

class ModuleBaseTest : public ModuleTest {
protected:
    // Writes `original` in one form, gives its entity id up, and reads it back.
    FakeModule* roundTrip(Module* original, Form form)
    {
        // The helper takes a bool for the form: true for binary, false for text.
        return entityRoundTrip<FakeModule>(original, form == Form::kBinary);
    }
};

// --- the protocol's defaults ---

TEST_F(ModuleBaseTest, QueriesAnswerTheirNeutralDefaults)
{
    FakeModule* m = FakeModule::make(mm());
    FakeGridRemote grid(5);
    struct Case {
        // Each row wraps its call in a closure that answers int64_t, so hooks returning bools,
        // numbers and pointers can share one table.
        const char* hook;
        std::function<int64_t()> call;
        int64_t expected;
    };
    // Maps a pointer to 1 when it is null, so an expected 1 in the pointer rows means "no object",
    // while 0 in the other rows means false or zero.
    const auto isNull = [](const void* p) { return int64_t(p == nullptr); };
    // The latency row compares with 0.0 before converting, because a direct cast to an integer
    // would turn a latency of 0.5 into 0 and let it pass. In the section row the neutral answer is
    // -1, since 0 could be taken for a real section.
    const Case cases[] = {
        {"createCustomModuleMeta", [&] { return isNull(m->createCustomModuleMeta(nullptr, nullptr)); }, 1},
        {"isSequencer", [&] { return int64_t(m->isSequencer()); }, 0},
        {"isNoteSequencer", [&] { return int64_t(m->isNoteSequencer()); }, 0},
        {"isPerformanceModule", [&] { return int64_t(m->isPerformanceModule()); }, 0},
        {"getLatency", [&] { return int64_t(m->getLatency() != 0.0); }, 0},
        {"getIoConfigList", [&] { return isNull(m->getIoConfigList()); }, 1},
        {"findConnectedPortBySubType", [&] { return isNull(m->findConnectedPortBySubType(nullptr, 3)); }, 1},
        {"findPortBySubType", [&] { return isNull(m->findPortBySubType(2, 3, 1, 0)); }, 1},
        {"gridCapability", [&] { return int64_t(m->gridCapability(&grid)); }, 0},
        {"gr_getSlaveLinkages", [&] { return isNull(m->gr_getSlaveLinkages(&grid)); }, 1},
        {"gr_AcceptsRemoteMidi", [&] { return int64_t(m->gr_AcceptsRemoteMidi(&grid)); }, 0},
        {"hasGridPages", [&] { return int64_t(m->hasGridPages(&grid)); }, 0},
        {"getSection", [&] { return int64_t(m->getSection(&grid)); }, -1},
        {"handleSceneBtn", [&] { return int64_t(m->handleSceneBtn(&grid, 2, 1, nullptr, nullptr)); }, 0},
        {"gr_UsesFineAdjust", [&] { return int64_t(m->gr_UsesFineAdjust(&grid)); }, 0},
        {"gr_FineAdjustAvailable", [&] { return int64_t(m->gr_FineAdjustAvailable(&grid)); }, 0},
        {"gridHook27", [&] { return int64_t(m->gridHook27(&grid)); }, 0},
        {"gridHook28", [&] { return int64_t(m->gridHook28(&grid)); }, 0},
        {"gr_getModeName", [&] { return isNull(m->gr_getModeName(&grid)); }, 1},
        {"gridHook31", [&] { return int64_t(m->gridHook31(&grid)); }, 0},
        {"lpadHook34", [&] { return int64_t(m->lpadHook34(&grid)); }, 0},
        {"lpadHook44", [&] { return int64_t(m->lpadHook44(&grid)); }, 0},
        {"lpadHook45", [&] { return int64_t(m->lpadHook45(&grid)); }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.call()) << c.hook;
}

// The gr_ hooks colour with the calling manager's unlit value (the classic 12 without a
// manager); the lpad hooks always with 12.
TEST_F(ModuleBaseTest, ColourHooksFillTheUnlitColour)
{
    FakeModule* m = FakeModule::make(mm());
    // The 5 comes back below as the expected unlit colour. It differs from the fallback 12, so a
    // result shows whether the manager was asked or the fallback was used.
    FakeGridRemote grid(5);
    using PairHook = uint32_t (Module::*)(GridRemote*, uint32_t*, uint32_t*);
    struct PairCase {
        const char* hook;
        PairHook call;
        // True for hooks that return the unlit colour as well as writing it. The part and section
        // steps write both colours but return 0.
        bool answersColour; // else 0
    };
    const PairCase pairs[] = {
        {"gr_GetPartColors", &Module::gr_GetPartColors, true},
        {"getSectionButtonColors", &Module::getSectionButtonColors, true},
        {"incrPart", &Module::incrPart, false},
        {"decrPart", &Module::decrPart, false},
        {"incrSection", &Module::incrSection, false},
        {"decrSection", &Module::decrSection, false},
    };
    for (const PairCase& c : pairs) {
        // Both entries are cast to the base pointer because the braced list needs a single element
        // type, which a FakeGridRemote* and a nullptr do not give by themselves.
        for (GridRemote* manager : {static_cast<GridRemote*>(&grid), static_cast<GridRemote*>(nullptr)}) {
            SCOPED_TRACE(std::string(c.hook) + (manager ? " with manager" : " without manager"));
            const uint32_t unlit = manager ? 5u : 12u;
            // 99 is neither 5 nor 12, so an output that the hook leaves untouched fails the
            // comparison.
            uint32_t a = 99, b = 99;
            // A member pointer is called through the module. With the grid, gr_GetPartColors must
            // leave a = b = 5 and answer 5, while incrPart must leave the same colours and answer
            // 0.
            const uint32_t answer = (m->*c.call)(manager, &a, &b);
            EXPECT_EQ(unlit, a);
            EXPECT_EQ(unlit, b);
            EXPECT_EQ(c.answersColour ? unlit : 0u, answer);
        }
    }

    using LpadPairHook = uint32_t (Module::*)(uint32_t*, uint32_t*);
    // These four take no manager, so there is no unlit value to ask for and the fallback 12 is
    // expected.
    for (LpadPairHook call : {&Module::lpadIncrPart, &Module::lpadDecrPart, &Module::lpadIncrSection,
                              &Module::lpadDecrSection}) {
        uint32_t a = 99, b = 99;
        EXPECT_EQ(0u, (m->*call)(&a, &b));
        EXPECT_EQ(12u, a);
        EXPECT_EQ(12u, b);
    }

    uint32_t one = 99;
    EXPECT_EQ(5u, m->gridHook20(&grid, &one));
    EXPECT_EQ(5u, one);
    // Reset first, so the 12 checked below can only have come from the next call and not from a
    // value left by the one before.
    one = 99;
    m->lpadHook43(&one);
    EXPECT_EQ(12u, one);

    // Rows of colours: exactly the count asked for.
    uint32_t row[5] = {99, 99, 99, 99, 99};
    // Three of the five cells are asked for. The last two must still hold 99, which shows that the
    // hook stops at the count and does not fill on.
    m->getPageButtonColors(&grid, row, 3);
    EXPECT_EQ((std::vector<uint32_t>{5, 5, 5, 99, 99}), std::vector<uint32_t>(row, row + 5));
    uint32_t lpadRow[5] = {99, 99, 99, 99, 99};
    m->lpadHook36(lpadRow, 4);
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 12, 12, 99}), std::vector<uint32_t>(lpadRow, lpadRow + 5));

    // No outputs handed over: nothing written, the answers stay.
    EXPECT_EQ(5u, m->gr_GetPartColors(&grid, nullptr, nullptr));
    EXPECT_EQ(0u, m->lpadIncrPart(nullptr, nullptr));
    // These calls have no result to compare. They pass by returning without writing through the
    // null pointer, even though the first two ask for three cells.
    m->getPageButtonColors(&grid, nullptr, 3);
    m->lpadHook36(nullptr, 3);
    m->lpadHook43(nullptr);
}

TEST_F(ModuleBaseTest, ColourGridDefaultFillsRowsEightCellsApart)
{
    FakeModule* m = FakeModule::make(mm());
    struct Case {
        uint32_t rows;
        uint32_t columns;
        // Indices expected to be lit, in ascending order. A cell's index is row * 8 + column
        // whatever the requested width, so 2 rows of 3 columns light 0 to 2 and then 8 to 10, not
        // 3 to 5.
        std::vector<uint32_t> lit;
    };
    // Indices 0 to 63, the full grid, as expected when both requested dimensions are larger than
    // 8.
    std::vector<uint32_t> whole;
    for (uint32_t i = 0; i < 64; ++i)
        whole.push_back(i);
    const Case cases[] = {
        {2, 3, {0, 1, 2, 8, 9, 10}},
        {0, 3, {}},
        {2, 0, {}},
        {1, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        // More than the 8 x 8 grid: the grid, and nothing past it.
        {20, 20, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
        // Sixteen spare cells follow the 64 of the grid. A fill that ran one or two rows too far
        // would land in them and be reported, instead of damaging memory outside the buffer.
        std::vector<uint32_t> cells(64 + 16, 0);
        m->lpadHook35(cells.data(), c.rows, c.columns);
        std::vector<uint32_t> lit;
        for (uint32_t i = 0; i < cells.size(); ++i) {
            // A cell may hold 12 or its initial 0. A third value is reported with its index, and
            // the scan order keeps the collected list sorted for the comparison with the expected
            // one.
            if (cells[i] == 12)
                lit.push_back(i);
            else
                EXPECT_EQ(0u, cells[i]) << i;
        }
        EXPECT_EQ(c.lit, lit);
    }
    // A null grid must be accepted even with non-zero dimensions. There is nothing to compare, so
    // returning is the test.
    m->lpadHook35(nullptr, 2, 2);
}

TEST_F(ModuleBaseTest, GridButtonForwardsToTheGridPressWithTheSameArguments)
{
    FakeModule* m = FakeModule::make(mm());
    FakeGridRemote grid(7);
    uint32_t colour = 0, style = 0;
    EXPECT_EQ(0u, m->gr_HandleGridButton(&grid, 3, 5, 1, &colour, &style)) << "the default press answers 0";
    // From here the fake answers the press itself with pressAnswer. The first call above ran with
    // this off and so shows the base answer.
    m->answerPress = true;
    m->pressAnswer = 4;
    EXPECT_EQ(4u, m->gr_HandleGridButton(&grid, 6, 2, 0, &colour, &style));
    // The first three values are the button's arguments in their original order. The last is the 7
    // the remote was built with, which shows that the same manager was passed on.
    EXPECT_EQ((std::vector<uint32_t>{6, 2, 0, 7}), std::vector<uint32_t>(m->pressArgs, m->pressArgs + 4));
    // Addresses are compared, not values: the press must receive the caller's own output
    // variables, so that what it writes reaches the caller without copying.
    EXPECT_EQ(&colour, m->pressOut[0]);
    EXPECT_EQ(&style, m->pressOut[1]);
    // One recorded press for each of the two button calls, including the one that got the default
    // answer.
    EXPECT_EQ(2u, m->callList().size());
}

// --- type identifiers ---

TEST_F(ModuleBaseTest, CustomIdentifiersAreBuiltAndParsed)
{
    // The identifier is the base, a colon and the decimal module number.
    String* made = Module::makeCustomRefStr(mm(), String::create(mm(), "Ostl_DualLfo"), 7);
    EXPECT_EQ("Ostl_DualLfo:7", moduleText(made));
    EXPECT_EQ(mm(), made->ownerManager());
    // Without a base there is no identifier at all. The answer is null, not ":7".
    EXPECT_EQ(nullptr, Module::makeCustomRefStr(mm(), nullptr, 7));

    struct Case {
        const char* text;
        bool custom;
        // Null and "" mean different things here. "Ostl_MonoNote" has no colon and therefore no
        // base, while ":5" has a colon with an empty base in front of it.
        const char* base; // null: none
        int32_t modId;
    };
    // The first colon decides: its presence makes the text custom, and the base is what stands
    // before it. In "Ostl_AuFx:7:3" the number ends at the second colon, giving 7. A custom text
    // can still lack a usable number: a missing one, letters, or 99999999999, which exceeds the
    // int32_t maximum of 2147483647, all give -1.
    const Case cases[] = {
        {"Ostl_MonoNote", false, nullptr, -1},
        {"Ostl_MonoNote:12", true, "Ostl_MonoNote", 12},
        {"Ostl_AuFx:7:3", true, "Ostl_AuFx", 7},
        {":5", true, "", 5},
        {"Ostl_AuFx:", true, "Ostl_AuFx", -1},
        {"Ostl_AuFx:abc", true, "Ostl_AuFx", -1},
        {"Ostl_AuFx:99999999999", true, "Ostl_AuFx", -1},
        {"", false, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        String* text = String::create(mm(), c.text);
        EXPECT_EQ(c.custom, Module::isCustomRefStr(text));
        String* base = Module::getBaseRefStr(text);
        if (c.base) {
            ASSERT_NE(nullptr, base);
            EXPECT_EQ(c.base, moduleText(base));
            // The base is a string object of its own, so the identifier that was parsed is not
            // shortened in place.
            EXPECT_NE(text, base);
        } else {
            EXPECT_EQ(nullptr, base);
        }
        EXPECT_EQ(c.modId, Module::getRefStrModId(text));
    }
    // Null is accepted by all three queries and answers like a text without a colon.
    EXPECT_FALSE(Module::isCustomRefStr(nullptr));
    EXPECT_EQ(nullptr, Module::getBaseRefStr(nullptr));
    EXPECT_EQ(-1, Module::getRefStrModId(nullptr));
}

TEST_F(ModuleBaseTest, AMadeIdentifierParsesBackToItsParts)
{
    // Long enough to show that building and parsing do not cut the name to a short fixed length.
    const std::string longBase(200, 'x');
    struct Case {
        std::string base;
        int32_t modId;
    };
    for (const Case& c : {Case{"Ostl_Sampler", 1}, Case{"A", 65535}, Case{longBase, 42}}) {
        // The trace shows the length of the base (12, 1 or 200) instead of its text, which keeps
        // the message short for the long one.
        SCOPED_TRACE(c.base.size());
        String* made = Module::makeCustomRefStr(mm(), String::create(mm(), c.base.c_str()), c.modId);
        EXPECT_EQ(c.base + ":" + std::to_string(c.modId), moduleText(made));
        EXPECT_TRUE(Module::isCustomRefStr(made));
        EXPECT_EQ(c.base, moduleText(Module::getBaseRefStr(made)));
        EXPECT_EQ(c.modId, Module::getRefStrModId(made));
    }
}

// --- number, group, patchbay and session ---

TEST_F(ModuleBaseTest, ModulesAreEntitiesOfType2NumberedInTheirScope)
{
    // A scope of its own keeps other modules from taking numbers between the two made here, which
    // the check for consecutive numbers relies on.
    const int32_t scope = dom.domain->allocateScope();
    FakeModule* first = FakeModule::make(mm(), scope);
    FakeModule* second = FakeModule::make(mm(), scope);
    for (FakeModule* m : {first, second}) {
        EXPECT_EQ(Module::kEntityType, m->getEntityId().type);
        // allocateScope answers an int32_t, while the scope in an id is compared as 16 bits, hence
        // the conversion.
        EXPECT_EQ(uint16_t(scope), m->getEntityId().scope);
        EXPECT_EQ(m->getEntityId().id, m->getModId());
        // The test never registers the modules itself: making one is enough for the domain to find
        // it by its id.
        EXPECT_EQ(m, dom.domain->getEntity(m->getEntityId()));
        EXPECT_EQ(CadmoModelObject::kStateCreated, m->getStateCode());
        EXPECT_EQ(nullptr, m->getGroup());
        EXPECT_EQ(nullptr, m->getIoConfig());
    }
    EXPECT_EQ(first->getModId() + 1, second->getModId());

    EXPECT_EQ(first, Module::cast(first));
    // A cast of another class answers null and logs the refusal, so callers have to check the
    // result.
    EXPECT_EQ(nullptr, Module::cast(String::create(mm(), "x")));
    EXPECT_NE(std::string::npos, logs.take().find("Module: illegal cast!"));
}

TEST_F(ModuleBaseTest, PatchbayIsTheModulesOwnElseItsGroupsElseNone)
{
    FakeModule* m = FakeModule::make(mm());
    EXPECT_EQ(nullptr, m->getPatchbay()) << "no own patchbay, no group";

    FakeGroup group;
    // An Integer serves as the patchbay because only the identity of the object is compared.
    Integer* sessionPatchbay = Integer::create(mm(), 1);
    m->setGroup(&group);
    EXPECT_EQ(&group, m->getGroup());
    EXPECT_EQ(nullptr, m->getPatchbay()) << "a group without patchbay";
    // The module holds no copy of the group's patchbay. It was put in the group before this
    // assignment and still finds the new value at the next query.
    group.engine = sessionPatchbay;
    EXPECT_EQ(sessionPatchbay, m->getPatchbay());

    Integer* own = Integer::create(mm(), 2);
    m->setPatchbay(own);
    EXPECT_EQ(own, m->getPatchbay()) << "the module's own comes first";
    // Clearing the module's own patchbay does not leave it without one: the lookup falls back to
    // the group's.
    m->setPatchbay(nullptr);
    EXPECT_EQ(sessionPatchbay, m->getPatchbay());

    m->setGroup(nullptr);
    EXPECT_EQ(nullptr, m->getGroup());
    EXPECT_EQ(nullptr, m->getPatchbay());
}

TEST_F(ModuleBaseTest, SessionIsMarkedChangedOnlyThroughGroupAndSession)
{
    FakeModule* m = FakeModule::make(mm());
    FakeGroup group;
    FakeSession session;
    m->setSessionChanged(); // outside any group
    m->setGroup(&group);
    m->setSessionChanged(); // in a group without session
    // Both calls above ended early, the first for lack of a group and the second for lack of a
    // session, so nothing was counted.
    EXPECT_EQ(0, session.changes);
    group.session = &session;
    m->setSessionChanged();
    m->setSessionChanged();
    // Each call reaches the session. A second mark is not swallowed because the session is already
    // changed.
    EXPECT_EQ(2, session.changes);
}

TEST_F(ModuleBaseTest, RenewingGivesANewNumberAndRecordsOldAndNew)
{
    const int32_t from = dom.domain->allocateScope();
    const int32_t to = dom.domain->allocateScope();
    FakeModule* m = FakeModule::make(mm(), from);
    // Takes a number in the target scope first, so the renewed module must get the one after it
    // and cannot simply keep its old number by chance.
    FakeModule* other = FakeModule::make(mm(), to);
    dom.drain(); // from here on the directory holds the only references
    const EntityId old = m->getEntityId();
    HashMap* map = HashMap::create(mm(), 0, 103);

    m->renewEid(to, map);
    const EntityId renewed = m->getEntityId();
    EXPECT_EQ(uint16_t(to), renewed.scope);
    EXPECT_EQ(Module::kEntityType, renewed.type);
    EXPECT_EQ(other->getModId() + 1, renewed.id);
    EXPECT_EQ(m, dom.domain->getEntity(renewed));
    EXPECT_EQ(nullptr, dom.domain->getEntity(old)) << "the old number is given up";
    // The new registration holds a reference and the old one has been given back. If the old entry
    // had kept its reference, the count would be 2.
    EXPECT_EQ(1u, m->getRefCount()) << "registered once";

    ASSERT_EQ(1u, map->size());
    // The key is a newly made reference to the old id, not the object stored by the renewal, so
    // the map has to find it by value. Code that follows old ids after a renewal depends on this.
    auto* value = dynamic_cast<EntityRef*>(map->get(EntityRef::create(mm(), old)));
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(renewed, value->getEntityId());
    char line[160];
    snprintf(line, sizeof line, "Module renewEid from: %d.%d.%d.%d to %d.%d.%d.%d this: ", int(old.domain),
             int(old.scope), int(old.type), int(old.id), int(renewed.domain), int(renewed.scope),
             int(renewed.type), int(renewed.id));
    EXPECT_NE(std::string::npos, logs.take().find(line));

    // Again within the same scope: yet another number, and no map is fine.
    m->renewEid(to, nullptr);
    // Within one scope the next number is taken. The one just given up is not handed out again.
    EXPECT_EQ(renewed.id + 1, m->getModId());
    EXPECT_EQ(nullptr, dom.domain->getEntity(renewed));
    EXPECT_EQ(m, dom.domain->getEntity(m->getEntityId()));
    // The directory holds the only references to both modules, so neither pointer may be used
    // after its removal.
    m->removeFromDomain();
    other->removeFromDomain();
}

TEST_F(ModuleBaseTest, RenewingIntoAnImpossibleScopeKeepsTheOldNumber)
{
    FakeModule* m = FakeModule::make(mm());
    const EntityId old = m->getEntityId();
    HashMap* map = HashMap::create(mm(), 0, 103);
    // 70000 does not fit the 16-bit scope, whose largest value is 65535. The renewal has to fail
    // before it changes anything: the id, the directory entry and the map all stay as they were.
    m->renewEid(70000, map);
    EXPECT_EQ(old, m->getEntityId());
    EXPECT_EQ(m, dom.domain->getEntity(old));
    EXPECT_EQ(0u, map->size());
    EXPECT_NE(std::string::npos, logs.take().find("Module.renewEid, no new id in scope: 70000"));
}

// --- lifecycle ---

TEST_F(ModuleBaseTest, ShutdownDropsConnectionsThenClearsTheProductionFlag)
{
    FakeModule* m = FakeModule::make(mm());
    m->setProductionFlag(3);
    m->shutdown();
    // The list has exactly one entry, so shutdown makes no other recorded call on the module.
    EXPECT_EQ(std::vector<int>{FakeModule::kRemoveAllConnections}, m->callList());
    EXPECT_EQ(3u, m->flagAtRemove) << "connections go while the module is still in production";
    EXPECT_EQ(0u, m->getProductionFlag());
    // Only the flag goes back to 0. The state code still says production after a shutdown.
    EXPECT_EQ(CadmoModelObject::kStateProduction, m->getStateCode());

    FakeModule* doomed = FakeModule::make(mm());
    doomed->setProductionFlag(2);
    logs.take();
    doomed->willBeDeleted();
    EXPECT_EQ(0u, doomed->getProductionFlag());
    // Unlike shutdown, this path clears the flag without dropping the connections itself.
    EXPECT_TRUE(doomed->callList().empty());
    EXPECT_NE(std::string::npos, logs.take().find("Module.willBeDeleted\n"));
}

TEST_F(ModuleBaseTest, RecreatingPresetsReleasesThenCreates)
{
    FakeModule* m = FakeModule::make(mm());
    m->recreatePresets();
    // Comparing the whole list also checks the order. Creating first would let the release throw
    // away the new presets.
    EXPECT_EQ((std::vector<int>{FakeModule::kReleaseAllPresets, FakeModule::kCreateAuxPresets}), m->callList());
}

TEST_F(ModuleBaseTest, ExtraDataKeyNamesTheModuleNumberAndEndsWithALineFeed)
{
    FakeModule* m = FakeModule::make(mm());
    String* key = m->createExtraDataKey();
    // For module number 5 the key is "ModId5" followed by a line feed. The line feed is part of
    // the key itself, so a lookup without it would not match.
    const std::string expected = "ModId" + std::to_string(m->getModId()) + "\n";
    EXPECT_EQ(expected, moduleText(key));
    EXPECT_NE(std::string::npos, logs.take().find("Module.createExtraDataKey " + expected));
}

// --- I/O configuration ---

TEST_F(ModuleBaseTest, IoConfigurationIsHeldAndSharedByCopy)
{
    ModuleIoConfig* stereo = ModuleIoConfig::createWithChannels(mm(), "Stereo", 2, 2);
    ModuleIoConfig* mono = ModuleIoConfig::createWithChannels(mm(), "Mono", 1, 1);
    // The test keeps a reference to each configuration. After the drain this is the only one left,
    // so both counts start at 1 and the later numbers can be read exactly.
    stereo->retain();
    mono->retain();
    dom.drain();

    FakeModule* m = FakeModule::make(mm());
    m->retain();
    m->setIoConfig(stereo);
    EXPECT_EQ(stereo, m->getIoConfig());
    EXPECT_EQ(2u, stereo->getRefCount());
    m->setIoConfig(mono);
    EXPECT_EQ(1u, stereo->getRefCount()) << "the old one is released";
    EXPECT_EQ(2u, mono->getRefCount());

    // A copy shares the very configuration; copying a module without one clears it.
    FakeModule* copy = FakeModule::make(mm());
    copy->retain();
    // Copying adds a holder, not a second configuration: the test, the module and the copy make
    // the count of 3.
    copy->copyFrom(m);
    EXPECT_EQ(mono, copy->getIoConfig());
    EXPECT_EQ(3u, mono->getRefCount());
    FakeModule* bare = FakeModule::make(mm());
    // The source has no configuration, so the copy gives up its own and the count falls from 3 to
    // 2.
    copy->copyFrom(bare);
    EXPECT_EQ(nullptr, copy->getIoConfig());
    EXPECT_EQ(2u, mono->getRefCount());
    // A null source is accepted.
    copy->copyFrom(nullptr);

    // Ending the module releases its configuration.
    m->removeFromDomain();
    m->release();
    copy->removeFromDomain();
    copy->release();
    dom.drain();
    EXPECT_EQ(1u, mono->getRefCount());
    mono->release();
    stereo->release();
}

// --- stream form ---

TEST_F(ModuleBaseTest, StreamRoundTripKeepsTheIoConfigurationInBothForms)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        FakeModule* m = FakeModule::make(mm());
        m->setName(String::create(mm(), "Synth"));
        // Two input buses of 2 channels and one output bus of 6. The numbers differ between the
        // sides, so swapped fields would show after reading.
        m->setIoConfig(ModuleIoConfig::createforMulti(mm(), "2 x Stereo", 2, 2, 1, 6));
        // The parts add up to 96 bytes. The last 12 are the module's own segment, which
        // localStreamSize reports alone.
        EXPECT_EQ(16u + 16u + 52u + 12u, m->streamSize());
        EXPECT_EQ(12u, m->localStreamSize());
        // Drops the messages logged so far, so the text examined below comes from the round trip.
        logs.take();

        FakeModule* r = roundTrip(m, form);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(CadmoModelObject::kStateReadFromStream, r->getStateCode());
        EXPECT_EQ("Synth", moduleText(r->getName()));
        ModuleIoConfig* config = r->getIoConfig();
        ASSERT_NE(nullptr, config);
        // The configuration is rebuilt from the stream and is a new object, unlike copyFrom, which
        // shares the existing one.
        EXPECT_NE(m->getIoConfig(), config);
        EXPECT_EQ("2 x Stereo", moduleText(config->getName()));
        EXPECT_EQ(2u, config->getNumInputBuses());
        EXPECT_EQ(2u, config->getInputBusChannels(1));
        EXPECT_EQ(1u, config->getNumOutputBuses());
        EXPECT_EQ(6u, config->getOutputBusChannels(0));
        EXPECT_EQ(nullptr, r->getGroup());

        const std::string text = logs.take();
        // The expected line is built from the pointer of the configuration just read, so it also
        // shows that the log names the object the module really holds.
        char line[96];
        snprintf(line, sizeof line, "Module.initFromStream, name: Synth ioConfig: %p\n", static_cast<void*>(config));
        EXPECT_NE(std::string::npos, text.find(line)) << text;
        const EntityId& eid = r->getEntityId();
        snprintf(line, sizeof line, "Module.initFromStream, eid: %d.%d.%d.%d\n", int(eid.domain), int(eid.scope),
                 int(eid.type), int(eid.id));
        EXPECT_NE(std::string::npos, text.find(line)) << text;
        // The module that was read is registered too. Removing it in each pass keeps it out of the
        // way of the next form.
        r->removeFromDomain();
        dom.drain();
    }
}

TEST_F(ModuleBaseTest, BinaryRecordEndsWithTheModuleSegment)
{
    FakeModule* m = FakeModule::make(mm());
    m->setIoConfig(ModuleIoConfig::createWithChannels(mm(), "Mono", 1, 1));
    uint32_t error = 0;
    const Bytes bytes = writeBinary(m, &error);
    ASSERT_EQ(0u, error);
    EXPECT_EQ(m->totalStreamSize(), uint32_t(bytes.size())) << "the configuration is counted with the module";
    // The record of the module comes last; its own segment is the last 12 bytes: marker,
    // size 12 and the reference to the configuration written before it.
    ASSERT_GE(bytes.size(), size_t(m->streamSize()));
    // The module's record starts its own size before the end: the type code comes first and the
    // record size 4 bytes later.
    const size_t record = bytes.size() - m->streamSize();
    EXPECT_EQ(FakeModule::kTypeCode, loadU32(bytes, record));
    EXPECT_EQ(m->streamSize(), loadU32(bytes, record + 4));
    EXPECT_EQ(ostrel_base::ObjectOutputStream::kSegmentMarker, loadU32(bytes, bytes.size() - 12));
    EXPECT_EQ(12u, loadU32(bytes, bytes.size() - 8));
    // Only non-zero is checked, because 0 is the value that stands for "no configuration".
    EXPECT_NE(0u, loadU32(bytes, bytes.size() - 4));

    // Without a configuration the reference is 0 and nothing more is written.
    FakeModule* bare = FakeModule::make(mm());
    const Bytes bareBytes = writeBinary(bare, &error);
    ASSERT_EQ(0u, error);
    EXPECT_EQ(0u, loadU32(bareBytes, bareBytes.size() - 4));
    // With nothing referenced, the total is the module's own share and no configuration bytes
    // precede the record.
    EXPECT_EQ(bare->totalStreamSize(), uint32_t(bareBytes.size()));
}

TEST_F(ModuleBaseTest, RecordsWithoutAUsableConfigurationReadAsModulesWithoutOne)
{
    struct Case {
        const char* name;
        ForgedModule::Mode mode;
        // A function instead of an object, so each pass makes its own string. One made ahead of
        // the loop could be gone after the drain that ends a pass.
        std::function<Object*()> ref;
        const char* logged; // null: nothing to report
    };
    const Case cases[] = {
        {"empty reference", ForgedModule::kRef, [] { return nullptr; }, nullptr},
        {"segment of an older writer", ForgedModule::kEmpty, [] { return nullptr; }, nullptr},
        {"reference to a text", ForgedModule::kRef, [this] { return String::create(mm(), "not a config"); },
         "Module.initFromStream, ioConfig is not a ModuleIoConfig, dropped"},
    };
    for (const Case& c : cases) {
        for (Form form : {Form::kBinary, Form::kText}) {
            SCOPED_TRACE(std::string(c.name) + ", " + formName(form));
            // The mode and the reference are static, shared by all forged modules. They must be
            // set before the record is written.
            ForgedModule::mode = c.mode;
            ForgedModule::ref = c.ref();
            ForgedModule* forged = ForgedModule::make(mm());
            forged->setName(String::create(mm(), "Old"));
            logs.take();
            FakeModule* r = roundTrip(forged, form);
            // Cleared as soon as the record has been read, so the static pointer does not outlive
            // the string it names.
            ForgedModule::ref = nullptr;
            ASSERT_NE(nullptr, r);
            EXPECT_EQ("Old", moduleText(r->getName()));
            // A bad or missing reference costs only the configuration. The module is still read,
            // and so is its name.
            EXPECT_EQ(nullptr, r->getIoConfig());
            const std::string text = logs.take();
            // The pointer after "ioConfig: " is left out of the comparison, because the printed
            // form of a null pointer differs between C libraries.
            EXPECT_NE(std::string::npos, text.find("Module.initFromStream, name: Old ioConfig: ")) << text;
            if (c.logged) {
                EXPECT_NE(std::string::npos, text.find(c.logged)) << text;
            }
            r->removeFromDomain();
            dom.drain();
        }
    }
}

} // namespace
} // namespace ostrel_model_test
