// The standard module's remote pages as a controller uses them: the record made on first
// ask, the default page builder, page and section selection with its notifications, knobs
// and buttons setting parameters through their ranges, what a surface reads of a knob, and
// the pad-grid keyboard and colour helpers.

#include "model/framework/TestModuleType.h"

#include "base/ArrayList.h"
#include "model/framework/FakeRemoteManager.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/PageRemote.h"
#include "support/AllocCounter.h"

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::String;
using ostrel_model::ModuleRemoteInfo;
using ostrel_model::PageRemote;
using ostrel_model::SectionedPageRemote;
using ostrel_model::StandardPageRemote;

// Parameters of the module types built here.
namespace rp {
constexpr uint32_t kGain = 300;   // float 0..10, mappable
constexpr uint32_t kSteps = 301;  // 24 integers 0..100, mappable
constexpr uint32_t kMode = 302;   // integer 0..3, not mappable
constexpr uint32_t kPan = 303;    // float -1..1, mappable
constexpr uint32_t kSwitch = 304; // integer 0..1, not mappable (a button page shows it)
// Chosen to span several pages and sections: with eight knobs a page, 24 steps make exactly three
// sections, and Gain ahead of them in the default layout shifts them so that they straddle page
// boundaries.
constexpr uint32_t kStepCount = 24;
} // namespace rp

// One row of a module type's parameter table. arraySize is 0 for a single value and the number of
// values for an array. The range is held as float for both kinds; makeMeta casts it to int32_t for
// integers, so integer limits must be whole numbers small enough for a float to hold exactly.
struct RemoteParamDef {
    uint32_t id;
    const char* name;
    bool isFloat;
    uint32_t flags;
    uint32_t arraySize;
    float min, max;
};

// Builds a finished module type from a table, using ref both as its name and as its reference
// string. Each parameter's default is its minimum, so a new module starts with Gain at 0 and Pan
// at -1; tests that expect "nothing changed" compare against that. No reference is retained here,
// so a caller that needs the meta beyond the current scope must retain it, as SetUp does.
ModuleMeta* makeMeta(MemoryManager* mm, const char* ref, const std::vector<RemoteParamDef>& defs)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    meta->setName(String::create(mm, ref));
    meta->setRefStr(String::create(mm, ref));
    // Running counter shared by the float and integer definitions, so both kinds are numbered in
    // one sequence, in table order. The default page builder lays out its knobs in that same
    // order.
    uint32_t n = 0;
    for (const RemoteParamDef& d : defs) {
        if (d.isFloat)
            StandardModule::defineFloatParam(meta, &n, d.id, d.name, d.flags, d.arraySize, d.min, d.max, d.min);
        else
            StandardModule::defineIntParam(meta, &n, d.id, d.name, d.flags, d.arraySize, int32_t(d.min),
                                           int32_t(d.max), int32_t(d.min));
    }
    // Comes after the last definition; the meta is handed out only once it is complete.
    meta->finalize();
    return meta;
}

// Gain, 24 steps and Pan on knobs: 26 knobs, four pages of eight.
ModuleMeta* makeFourPageMeta(MemoryManager* mm)
{
    // Mode and Switch get no flags, so the default builder passes over them. That leaves 1 + 24 +
    // 1 = 26 knobs on 32 places, with the last six of page 3 unused.
    constexpr uint32_t kMap = ParamMeta::kFlagMappable;
    return makeMeta(mm, "Ostl_RemoteFour",
                    {{rp::kGain, "Gain", true, kMap, 0, 0.0f, 10.0f},
                     {rp::kSteps, "Steps", false, kMap, rp::kStepCount, 0.0f, 100.0f},
                     {rp::kMode, "Mode", false, 0, 0, 0.0f, 3.0f},
                     {rp::kPan, "Pan", true, kMap, 0, -1.0f, 1.0f},
                     {rp::kSwitch, "Switch", false, 0, 0, 0.0f, 1.0f}});
}

// A module type that lays out its own pages as sequencer types do: one named page, a
// sectioned page over the steps, and a button page.
class PagedModule : public TestModule {
public:
    // Repeats by hand the set-up a module needs before its parameters can be used: meta first,
    // then the reference string taken from it, then the presets, and last the choice of the
    // current one. The caller gets an unretained object and passes it to keep.
    static PagedModule* make(MemoryManager* mm, ModuleMeta* meta)
    {
        auto* m = Object::construct<PagedModule>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        return m;
    }
    // Replaces the default builder and hands both lists back through the out pointers. Knob page 0
    // is CTL and page 1 is GATE; the tests select them by these positions, so the order of the add
    // calls matters.
    void createPageRemotes(uint32_t pageSize, uint32_t buttonPageSize, ArrayList** knobList,
                           ArrayList** buttonList) override
    {
        MemoryManager* mm = MM();
        *knobList = ArrayList::create(mm, 4);
        // This page is written for eight knobs whatever pageSize says: two parameters, then zeros
        // for the places without one. The sectioned page below does follow pageSize.
        const uint32_t ids[8] = {rp::kGain, rp::kPan, 0, 0, 0, 0, 0, 0};
        (*knobList)->add(StandardPageRemote::createWithParams(mm, String::create(mm, "CTL"), ids));
        (*knobList)->add(
            SectionedPageRemote::create(mm, String::create(mm, "GATE"), pageSize, rp::kSteps, rp::kStepCount));
        *buttonList = ArrayList::create(mm, 1);
        // addParam takes the first free place, so Switch lands on button 0. Padding afterwards
        // fills the rest of the page with unused entries, which is why button 1 reports no
        // parameter.
        StandardPageRemote* buttons = StandardPageRemote::create(mm, buttonPageSize);
        buttons->addParam(rp::kSwitch, 0);
        buttons->padToKnobs(buttonPageSize);
        (*buttonList)->add(buttons);
    }
    // A plain page counts as one section rather than none, so section selection on it has index 0
    // as its only choice. The page itself knows its count: 24 steps at eight knobs give 3.
    uint32_t getNumSectionsForPage(uint32_t, PageRemote* page) override
    {
        return page->isSectioned() ? page->getNumSections() : 1;
    }
};

// Fixture that owns what the tests build. Modules and managers pass through keep, which retains
// them until TearDown, so tests can use plain pointers without releasing anything.
class StandardModuleRemoteTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        // Retained because it is shared by several modules within a test and must outlast each of
        // them.
        fourMeta = makeFourPageMeta(mm());
        fourMeta->retain();
    }
    void TearDown() override
    {
        // Kept objects go first, then the meta that the modules refer to, and the base fixture
        // last, since the memory manager all of them were made from comes from there.
        for (Object* o : held)
            o->release();
        fourMeta->release();
        StandardModuleTest::TearDown();
    }
    template <class T>
    T* keep(T* o)
    {
        // Adds a reference of its own. An object that already carries one for the caller, as those
        // from makeModule do, needs one extra release after this call or it would outlive the
        // test.
        o->retain();
        held.push_back(o);
        return o;
    }
    // A manager with a number of its own.
    FakeRemoteManager* manager(uint32_t knobSurface = 1, uint32_t pageSize = 8)
    {
        // A module files its records by manager number, so two managers with the same number would
        // share one record. Counting up keeps them apart. A knobSurface of 0 gives a surface
        // without knobs, such as a pad grid.
        return keep(FakeRemoteManager::make(mm(), nextNumber++, knobSurface, pageSize));
    }
    TestModule* fourPageModule() { return keep(TestModule::make(mm(), fourMeta, 0)); }
    PagedModule* pagedModule() { return keep(PagedModule::make(mm(), fourMeta)); }
    // The knob page's pairs as (id, index) for every knob.
    static std::vector<std::pair<int32_t, int32_t>> pairsOf(PageRemote* page, uint32_t knobs)
    {
        // Reads the page through the same call a surface would use. An unused knob comes back as
        // (-1, -1); the zeros set before each call would show up if a call left its outputs alone.
        std::vector<std::pair<int32_t, int32_t>> out;
        for (uint32_t k = 0; k < knobs; ++k) {
            int32_t id = 0, index = 0;
            page->getParamForKnob(k, &id, &index);
            out.emplace_back(id, index);
        }
        return out;
    }
    static std::vector<uint32_t> notified(const uint32_t* list, uint32_t count)
    {
        // Turns the fake's fixed array and count into a vector, so that one comparison checks the
        // number of notifications, their values and their order.
        return std::vector<uint32_t>(list, list + count);
    }

    ModuleMeta* fourMeta = nullptr;
    std::vector<Object*> held;
    uint16_t nextNumber = 3;
};

// --- the record ---

TEST_F(StandardModuleRemoteTest, RecordIsMadeOnFirstAskAndFiledByManagerNumber)
{
    TestModule* m = fourPageModule();
    FakeRemoteManager* knobBox = manager(1, 8);
    FakeRemoteManager* grid = manager(0, 16);
    EXPECT_NE(knobBox->getManagerNumber(), grid->getManagerNumber());
    // Looking up never creates. Only the get call below makes the record, and asking again returns
    // the same one.
    EXPECT_EQ(nullptr, m->findModuleRemoteInfo(knobBox));

    ModuleRemoteInfo* info = m->getModuleRemoteInfo(knobBox);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(info, m->getModuleRemoteInfo(knobBox));
    EXPECT_EQ(info, m->findModuleRemoteInfo(knobBox));
    EXPECT_EQ(8u, info->getPageSize());
    EXPECT_EQ(m->getEntityId(), info->getModuleId());
    // 26 knobs at eight a page. The default builder makes no button list, and making a record does
    // not activate it.
    EXPECT_EQ(4u, info->getMaxPageCount());
    EXPECT_EQ(nullptr, info->getButtonPageList());
    EXPECT_EQ(0u, info->isActive());

    // A surface without knobs gets a record without pages.
    ModuleRemoteInfo* gridInfo = m->getModuleRemoteInfo(grid);
    ASSERT_NE(nullptr, gridInfo);
    EXPECT_NE(info, gridInfo);
    EXPECT_EQ(16u, gridInfo->getPageSize());
    EXPECT_EQ(nullptr, gridInfo->getKnobPageList());
    EXPECT_EQ(0u, gridInfo->getMaxPageCount());

    // Without a manager there is no number to file under, so nothing is made and the attempt is
    // logged.
    EXPECT_EQ(nullptr, m->getModuleRemoteInfo(nullptr));
    EXPECT_NE(std::string::npos, logs.take().find("StandardModule.createModuleRemoteInfo:"));
}

// Activation makes the record if there is none yet; no get call comes before it here. Deactivation
// clears the flag and the manager pointer but keeps the record, so the page and section can still
// be found when the surface returns.
TEST_F(StandardModuleRemoteTest, ActivationSetsTheManagerOnlyWhileActive)
{
    TestModule* m = fourPageModule();
    FakeRemoteManager* mgr = manager();
    m->setRemoteManagerActive(mgr, 1);
    ModuleRemoteInfo* info = m->findModuleRemoteInfo(mgr);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(1u, info->isActive());
    EXPECT_EQ(mgr, info->getRemoteManager());
    m->setRemoteManagerActive(mgr, 0);
    EXPECT_EQ(0u, info->isActive());
    EXPECT_EQ(nullptr, info->getRemoteManager());
    EXPECT_EQ(info, m->findModuleRemoteInfo(mgr));
}

// --- the default page builder ---

TEST_F(StandardModuleRemoteTest, DefaultPagesOfTheTestModuleType)
{
    // Level is the test type's one mappable parameter.
    TestModule* m = keep(makeModule());
    // makeModule returns an object that already carries a reference and keep added another.
    // Dropping the first leaves the fixture as the one holder.
    m->release();
    for (uint32_t pageSize : {8u, 4u, 1u}) {
        ArrayList* knobs = nullptr;
        ArrayList* buttons = nullptr;
        // Calls the builder directly, without a manager or a record. The button list stays null
        // because the default builder never creates one.
        m->createPageRemotes(pageSize, 8, &knobs, &buttons);
        ASSERT_NE(nullptr, knobs);
        EXPECT_EQ(nullptr, buttons);
        // With one knob a page, Level fills the first page and an empty one follows.
        const uint32_t expectedPages = pageSize == 1 ? 2 : 1;
        ASSERT_EQ(expectedPages, knobs->size()) << pageSize;
        auto first = pairsOf(static_cast<PageRemote*>(knobs->get(0)), pageSize);
        EXPECT_EQ(std::make_pair(int32_t(tp::kLevel), 0), first[0]);
        for (uint32_t k = 1; k < pageSize; ++k)
            EXPECT_EQ(std::make_pair(-1, -1), first[k]);
        EXPECT_EQ(nullptr, static_cast<PageRemote*>(knobs->get(0))->getName());
    }
}

// Arrays are spread value by value in definition order, crossing page ends without a gap: page 0
// holds Gain and steps 0 to 6, page 1 steps 7 to 14, page 2 steps 15 to 22, and page 3 step 23 and
// Pan.
TEST_F(StandardModuleRemoteTest, DefaultPagesTakeEveryValueOfMappableArrays)
{
    TestModule* m = fourPageModule();
    ArrayList* knobs = nullptr;
    ArrayList* buttons = nullptr;
    m->createPageRemotes(8, 8, &knobs, &buttons);
    ASSERT_EQ(4u, knobs->size());
    std::vector<std::pair<int32_t, int32_t>> all;
    for (uint32_t p = 0; p < 4; ++p) {
        auto page = pairsOf(static_cast<PageRemote*>(knobs->get(p)), 8);
        EXPECT_EQ(8u, static_cast<StandardPageRemote*>(knobs->get(p))->getKnobCount());
        all.insert(all.end(), page.begin(), page.end());
    }
    std::vector<std::pair<int32_t, int32_t>> expected{{int32_t(rp::kGain), 0}};
    for (int32_t i = 0; i < int32_t(rp::kStepCount); ++i)
        expected.emplace_back(int32_t(rp::kSteps), i);
    expected.emplace_back(int32_t(rp::kPan), 0);
    // 26 real pairs padded to 4 * 8 = 32, so the comparison also proves that the last six knobs
    // are marked unused.
    while (expected.size() < 32)
        expected.emplace_back(-1, -1);
    EXPECT_EQ(expected, all);
}

// Filling the last place of a page opens the next one at once, even when no parameter follows.
// Eight parameters therefore give two pages, the second all unused, and a page count derived by
// rounding up 8 / 8 would be one short.
TEST_F(StandardModuleRemoteTest, ExactlyFullPagesAreFollowedByAnEmptyOne)
{
    std::vector<RemoteParamDef> defs;
    for (uint32_t i = 0; i < 8; ++i)
        defs.push_back({400 + i, "P", false, ParamMeta::kFlagMappable, 0, 0.0f, 1.0f});
    ModuleMeta* meta = makeMeta(mm(), "Ostl_RemoteEight", defs);
    TestModule* m = keep(TestModule::make(mm(), meta, 0));
    ArrayList* knobs = nullptr;
    ArrayList* buttons = nullptr;
    m->createPageRemotes(8, 8, &knobs, &buttons);
    ASSERT_EQ(2u, knobs->size());
    EXPECT_EQ(std::make_pair(400, 0), pairsOf(static_cast<PageRemote*>(knobs->get(0)), 8)[0]);
    EXPECT_EQ(std::make_pair(407, 0), pairsOf(static_cast<PageRemote*>(knobs->get(0)), 8)[7]);
    for (const auto& pair : pairsOf(static_cast<PageRemote*>(knobs->get(1)), 8))
        EXPECT_EQ(std::make_pair(-1, -1), pair);
}

// --- page selection ---

TEST_F(StandardModuleRemoteTest, KnobSpreadsOverThePages)
{
    // With autoScale the value is a knob position spread over the page indices and rounded: four
    // pages give 0.5 * 3 = 1.5, hence page 2, while 0.16 * 3 = 0.48 stays on 0 and 0.17 * 3 = 0.51
    // reaches 1. Without it the value is the page number itself, cut to a whole number, so 1.9 is
    // page 1.
    const struct {
        uint32_t autoScale;
        float value;
        uint32_t page;
    } cases[] = {
        {1, 1.0f, 3}, {1, 0.5f, 2}, {1, 0.0f, 0}, {1, 0.16f, 0}, {1, 0.17f, 1}, {0, 2.0f, 2}, {0, 1.9f, 1},
    };
    for (const auto& c : cases) {
        TestModule* m = fourPageModule();
        FakeRemoteManager* mgr = manager();
        // The record must exist first; selectPage does not create one and would do nothing.
        m->getModuleRemoteInfo(mgr);
        m->selectPage(mgr, c.autoScale, c.value);
        int32_t page = -5, section = -5;
        m->getPageAndSection(mgr, &page, &section);
        EXPECT_EQ(int32_t(c.page), page) << c.autoScale << " " << c.value;
        EXPECT_EQ(0, section);
        // Told only when the page changed.
        const std::vector<uint32_t> told = c.page ? std::vector<uint32_t>{c.page} : std::vector<uint32_t>{};
        EXPECT_EQ(told, notified(mgr->pages, mgr->pageCount)) << c.autoScale << " " << c.value;
    }
}

TEST_F(StandardModuleRemoteTest, OnePageAndNoPagesKeepPageZero)
{
    // The test type has a single page; a surface without knobs has none at all.
    TestModule* single = keep(makeModule());
    single->release();
    TestModule* four = fourPageModule();
    FakeRemoteManager* knobBox = manager(1);
    FakeRemoteManager* grid = manager(0);
    single->getModuleRemoteInfo(knobBox);
    four->getModuleRemoteInfo(grid);
    // Even the full knob position must not move away from 0. With one page there is nothing to
    // scale over, and with no pages a last index computed as count minus one would fall below
    // zero.
    for (float v : {1.0f, 0.5f, 0.0f}) {
        single->selectPage(knobBox, 1, v);
        four->selectPage(grid, 1, v);
    }
    EXPECT_EQ(0u, single->findModuleRemoteInfo(knobBox)->getPageIndex());
    EXPECT_EQ(0u, four->findModuleRemoteInfo(grid)->getPageIndex());
    EXPECT_EQ(0u, knobBox->pageCount);
    EXPECT_EQ(0u, grid->pageCount);

    // Stepping has the same edge: the upper end must hold at 0 when the page count is 0.
    four->selectNextPage(grid);
    EXPECT_EQ(0u, four->findModuleRemoteInfo(grid)->getPageIndex());
}

// Stepping tells the manager each time, even when it is already at an end and the index stays.
// Five steps from page 0 report 1, 2, 3, 3, 3. This differs from selectPage, which reports only a
// change.
TEST_F(StandardModuleRemoteTest, PrevAndNextStopAtTheEnds)
{
    TestModule* m = fourPageModule();
    FakeRemoteManager* mgr = manager();
    ModuleRemoteInfo* info = m->getModuleRemoteInfo(mgr);
    m->selectPrevPage(mgr);
    EXPECT_EQ(0u, info->getPageIndex());
    for (int i = 0; i < 5; ++i)
        m->selectNextPage(mgr);
    EXPECT_EQ(3u, info->getPageIndex());
    m->selectPrevPage(mgr);
    EXPECT_EQ(2u, info->getPageIndex());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 3, 3, 2}), notified(mgr->pages, mgr->pageCount));
}

// None of these calls may create a record as a side effect. The odd start values of page and
// section show that the outputs are left untouched, and Gain still at its minimum shows that the
// full knob value went nowhere.
TEST_F(StandardModuleRemoteTest, SelectionWithoutRecordDoesNothing)
{
    TestModule* m = fourPageModule();
    FakeRemoteManager* mgr = manager();
    m->selectPage(mgr, 1, 1.0f);
    m->selectNextPage(mgr);
    m->selectSection(mgr, 1, 1.0f);
    m->selectNextSection(mgr);
    m->setParamForRemote(mgr, 0, 0, 1.0f);
    int32_t page = -5, section = -6;
    m->getPageAndSection(mgr, &page, &section);
    EXPECT_EQ(-5, page);
    EXPECT_EQ(-6, section);
    EXPECT_EQ(nullptr, m->findModuleRemoteInfo(mgr));
    EXPECT_EQ(0u, mgr->pageCount + mgr->sectionCount);
    EXPECT_FLOAT_EQ(0.0f, m->getFloatParam(rp::kGain));
}

// --- sections ---

TEST_F(StandardModuleRemoteTest, SectionsOfASectionedPage)
{
    PagedModule* m = pagedModule();
    FakeRemoteManager* mgr = manager();
    ModuleRemoteInfo* info = m->getModuleRemoteInfo(mgr);
    m->selectPage(mgr, 0, 1.0f); // the GATE page: 24 steps, three sections of eight
    // Sections scale as pages do: three of them give 1.0 * 2 = 2 and 0.5 * 2 = 1.
    m->selectSection(mgr, 1, 1.0f);
    EXPECT_EQ(2u, info->getSectionIndex());
    m->selectSection(mgr, 1, 0.5f);
    EXPECT_EQ(1u, info->getSectionIndex());
    m->selectSection(mgr, 1, 0.5f); // unchanged: not told again
    // From section 1 the two steps up report 2 and 2, and the four steps down report 1, 0, 0, 0.
    // As with pages, steps are reported at the ends too, while the repeated selectSection above
    // adds nothing to the list.
    m->selectNextSection(mgr);
    m->selectNextSection(mgr);
    m->selectPrevSection(mgr);
    m->selectPrevSection(mgr);
    m->selectPrevSection(mgr);
    m->selectPrevSection(mgr);
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 2, 2, 1, 0, 0, 0}), notified(mgr->sections, mgr->sectionCount));

    // The knobs follow the section selected.
    m->selectSection(mgr, 0, 2.0f);
    // The array index is section * page size + knob: knob 3 in section 2 is 2 * 8 + 3 = 19, and
    // knob 7 below is step 23, the last one.
    uint32_t id = 0, index = 0, kind = 9;
    String* name = m->getParamInfoForRemoteKnob(mgr, 3, &id, &index, &kind);
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("Steps", name->getChars());
    EXPECT_EQ(rp::kSteps, id);
    EXPECT_EQ(19u, index);
    EXPECT_EQ(ParamMeta::kValueInt, kind);
    m->setParamForRemote(mgr, 7, 0, 1.0f);
    EXPECT_EQ(100, m->getIndexedIntParam(rp::kSteps, 23));

    uint32_t sectioned = 9;
    int32_t section = -9;
    String* pageName = m->getKnobPageInfo(mgr, &sectioned, &section);
    ASSERT_NE(nullptr, pageName);
    EXPECT_STREQ("GATE", pageName->getChars());
    EXPECT_EQ(1u, sectioned);
    EXPECT_EQ(2, section);
}

// selectSection leaves the index at 0 and so stays silent; selectNextSection cannot move either
// but still reports, which accounts for the single 0 in the list.
TEST_F(StandardModuleRemoteTest, PlainPagesHaveOneSection)
{
    TestModule* m = fourPageModule();
    FakeRemoteManager* mgr = manager();
    ModuleRemoteInfo* info = m->getModuleRemoteInfo(mgr);
    m->selectSection(mgr, 1, 1.0f);
    m->selectNextSection(mgr);
    EXPECT_EQ(0u, info->getSectionIndex());
    EXPECT_EQ((std::vector<uint32_t>{0}), notified(mgr->sections, mgr->sectionCount));

    uint32_t sectioned = 9;
    int32_t section = 9;
    EXPECT_EQ(nullptr, m->getKnobPageInfo(mgr, &sectioned, &section)); // the default pages have no name
    EXPECT_EQ(0u, sectioned);
    // On a page without sections the position is -1, not 0, so a surface can tell it from the
    // first section of a sectioned page. The record's own section index is still 0.
    EXPECT_EQ(-1, section);
}

// --- knobs and buttons ---

TEST_F(StandardModuleRemoteTest, KnobsSetParametersThroughTheirRange)
{
    // A knob value from 0 to 1 is mapped to min + value * (max - min): 0.75 on Pan gives -1 + 0.75
    // * 2 = 0.5. Integers are rounded to the nearest, so 12.6 becomes 13 and 33.3 becomes 33.
    // Values past 1 end at the maximum.
    TestModule* m = fourPageModule();
    FakeRemoteManager* mgr = manager();
    m->getModuleRemoteInfo(mgr);
    // Page 0: Gain, Steps 0..6; page 3: Steps 23, Pan, then unused knobs.
    const struct {
        uint32_t page, knob;
        float value;
        uint32_t paramId, index;
        float expected;
    } cases[] = {
        {0, 0, 0.25f, rp::kGain, 0, 2.5f},   {0, 0, 1.0f, rp::kGain, 0, 10.0f},
        {0, 0, 0.0f, rp::kGain, 0, 0.0f},    {0, 1, 0.5f, rp::kSteps, 0, 50.0f},
        {0, 7, 0.333f, rp::kSteps, 6, 33.0f}, {3, 0, 0.126f, rp::kSteps, 23, 13.0f},
        {3, 1, 0.75f, rp::kPan, 0, 0.5f},    {3, 1, 2.0f, rp::kPan, 0, 1.0f}, // held to the range
    };
    for (const auto& c : cases) {
        m->selectPage(mgr, 0, float(c.page));
        m->setParamForRemote(mgr, c.knob, 0, c.value);
        // Read by id and index rather than through the remote calls, so a wrong knob assignment
        // cannot hide itself. The value is brought to float because the table mixes both kinds.
        const ParamValue v = m->getIndexedParamById(c.paramId, c.index);
        const float got = v.isFloat() ? v.getFloat() : float(v.getInt());
        EXPECT_FLOAT_EQ(c.expected, got) << "page " << c.page << " knob " << c.knob << " value " << c.value;
    }

    // Unused knobs and knobs past the page change nothing.
    m->getPendingChanges()->removeAll();
    m->selectPage(mgr, 0, 3.0f);
    // Page 3 uses knobs 0 and 1 only, so knob 2 is padding, while knob 8 lies beyond the eight of
    // the page.
    m->setParamForRemote(mgr, 2, 0, 1.0f);
    m->setParamForRemote(mgr, 8, 0, 1.0f);
    EXPECT_TRUE(pendingEntries(m).empty());
}

// Buttons go through the separate button page list and do not depend on the selected knob page. A
// place without a parameter returns null and sets the id to 0xFFFFFFFF, which is the page's -1
// seen as unsigned.
TEST_F(StandardModuleRemoteTest, ButtonsSetTheirButtonPageParameter)
{
    PagedModule* m = pagedModule();
    FakeRemoteManager* mgr = manager();
    m->getModuleRemoteInfo(mgr);
    m->setButtonParamForRemote(mgr, 0, 1);
    EXPECT_EQ(1, m->getIntParam(rp::kSwitch));
    m->setButtonParamForRemote(mgr, 0, 0);
    EXPECT_EQ(0, m->getIntParam(rp::kSwitch));

    uint32_t id = 0, index = 9, kind = 9;
    String* name = m->getParamInfoForRemoteButton(mgr, 0, &id, &index, &kind);
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("Switch", name->getChars());
    EXPECT_EQ(rp::kSwitch, id);
    EXPECT_EQ(0u, index);
    EXPECT_EQ(ParamMeta::kValueInt, kind);
    EXPECT_EQ(nullptr, m->getParamInfoForRemoteButton(mgr, 1, &id, &index, &kind));
    EXPECT_EQ(0xFFFFFFFFu, id);

    // The default pages have no buttons.
    TestModule* plain = fourPageModule();
    // The same manager now has a record in two modules. Each module keeps its own, so this one has
    // no button page although the other does, and Switch stays at 0.
    plain->getModuleRemoteInfo(mgr);
    plain->setButtonParamForRemote(mgr, 0, 1);
    EXPECT_EQ(nullptr, plain->getParamInfoForRemoteButton(mgr, 0, &id, &index, &kind));
    EXPECT_EQ(0, plain->getIntParam(rp::kSwitch));
}

// Two ways of returning null differ in the outputs: without a record the id keeps the caller's
// value, here 7, while an unused knob on an existing page overwrites it with 0xFFFFFFFF. A caller
// should go by the returned name, not by the id.
TEST_F(StandardModuleRemoteTest, KnobInfoNamesTheParameterOrNothing)
{
    TestModule* m = fourPageModule();
    FakeRemoteManager* mgr = manager();
    uint32_t id = 7, index = 7, kind = 7;
    EXPECT_EQ(nullptr, m->getParamInfoForRemoteKnob(mgr, 0, &id, &index, &kind));
    EXPECT_EQ(7u, id);

    m->getModuleRemoteInfo(mgr);
    String* name = m->getParamInfoForRemoteKnob(mgr, 0, &id, &index, &kind);
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("Gain", name->getChars());
    EXPECT_EQ(rp::kGain, id);
    EXPECT_EQ(ParamMeta::kValueFloat, kind);

    m->selectPage(mgr, 0, 3.0f);
    EXPECT_EQ(nullptr, m->getParamInfoForRemoteKnob(mgr, 5, &id, &index, &kind));
    EXPECT_EQ(0xFFFFFFFFu, id);
}

// The inverse of setting by knob: (value - min) / (max - min), so Pan at 0.5 gives 1.5 / 2 = 0.75.
// Values beyond the range are held to it, and an unknown id gives 0 instead of failing.
TEST_F(StandardModuleRemoteTest, RemoteValueIsThePositionInTheRange)
{
    TestModule* m = fourPageModule();
    EXPECT_FLOAT_EQ(0.25f, m->getRemoteValue(rp::kGain, 0, ParamValue::fromFloat(2.5f)));
    EXPECT_FLOAT_EQ(0.5f, m->getRemoteValue(rp::kSteps, 4, ParamValue::fromInt(50)));
    EXPECT_FLOAT_EQ(0.75f, m->getRemoteValue(rp::kPan, 0, ParamValue::fromFloat(0.5f)));
    EXPECT_FLOAT_EQ(1.0f, m->getRemoteValue(rp::kGain, 0, ParamValue::fromFloat(20.0f)));
    EXPECT_FLOAT_EQ(0.0f, m->getRemoteValue(999, 0, ParamValue::fromFloat(1.0f)));
}

// Everything that may allocate once has to happen before the counter starts: the record and its
// pages, the pending array, and room in the test type's own call list, whose growth would
// otherwise be counted against the module.
TEST_F(StandardModuleRemoteTest, ServingAManagerTakesNoHeap)
{
    TestModule* m = fourPageModule();
    m->calls.reserve(64); // the test type records controller changes for automation
    FakeRemoteManager* mgr = manager();
    m->setRemoteManagerActive(mgr, 1);
    // Warm: the first change makes the pending array.
    m->setParamForRemote(mgr, 0, 0, 0.5f);
    disp.domain->setLogLevel(ostrel_base::kLogInfo);
    uint32_t id = 0, index = 0, kind = 0, sectioned = 0;
    int32_t page = 0, section = 0;
    ostrel_test::AllocCounter c;
    for (int i = 0; i < 4; ++i) {
        m->selectNextPage(mgr);
        // Returns to page 0 on each round, so the step before it always causes a real page change
        // and knob 0 is Gain each time.
        m->selectPage(mgr, 1, 0.0f);
        m->selectNextSection(mgr);
        m->setParamForRemote(mgr, 0, 0, 0.1f * float(i));
        m->getParamInfoForRemoteKnob(mgr, 1, &id, &index, &kind);
        m->getKnobPageInfo(mgr, &sectioned, &section);
        m->getPageAndSection(mgr, &page, &section);
    }
    EXPECT_TRUE(c.clean()) << c.counts().describe();
}

// --- value updates ---

TEST_F(StandardModuleRemoteTest, PendingChangesShowOnTheKnobsOfTheCurrentPage)
{
    // Four managers, of which one may be told: inactive has a record but was never activated, busy
    // is active with its updates switched off, and grid has no knob pages.
    PagedModule* m = pagedModule();
    m->calls.reserve(64);
    FakeRemoteManager* shown = manager();
    FakeRemoteManager* inactive = manager();
    FakeRemoteManager* busy = manager();
    FakeRemoteManager* grid = manager(0);
    busy->updates = 0;
    for (FakeRemoteManager* mgr : {shown, busy, grid})
        m->setRemoteManagerActive(mgr, 1);
    m->getModuleRemoteInfo(inactive);
    m->selectPage(shown, 0, 1.0f);                      // the GATE page, section 1: steps 8..15
    m->selectSection(shown, 0, 1.0f);
    // Selecting pages is done by now; starting from an empty queue ensures that what the knobs
    // show comes from the four changes below.
    m->getPendingChanges()->removeAll();
    m->queueParamChange(rp::kSteps, 9, ParamValue::fromInt(25), 0);
    m->queueParamChange(rp::kSteps, 3, ParamValue::fromInt(40), 0); // another section
    m->queueParamChange(rp::kGain, 0, ParamValue::fromFloat(5.0f), 0); // another page
    m->queueParamChange(rp::kSteps, 15, ParamValue::fromInt(100), 0);

    ostrel_test::AllocCounter c;
    m->updatePendingRemotes();
    EXPECT_TRUE(c.clean()) << c.counts().describe();

    // Section 1 starts at step 8, so step 9 is on knob 1 and step 15 on knob 7. Each entry carries
    // both the raw value and the position in the range: 25 out of 0 to 100 is 0.25.
    ASSERT_EQ(2u, shown->knobCount);
    EXPECT_EQ(1u, shown->knobs[0].knob);
    EXPECT_EQ(25, shown->knobs[0].value.getInt());
    EXPECT_EQ(ParamMeta::kValueInt, shown->knobs[0].valueKind);
    EXPECT_FLOAT_EQ(0.25f, shown->knobs[0].position);
    EXPECT_EQ(7u, shown->knobs[1].knob);
    EXPECT_FLOAT_EQ(1.0f, shown->knobs[1].position);
    EXPECT_EQ(0u, inactive->knobCount + busy->knobCount + grid->knobCount);

    // On the first page, Gain's knob shows its float value.
    FakeRemoteManager* second = manager();
    m->setRemoteManagerActive(second, 1);
    // The queue is not emptied by an update, so a manager activated later still gets the Gain
    // change: 5 out of 0 to 10 is 0.5. Its record starts on page 0, where Gain is knob 0.
    m->updatePendingRemotes();
    ASSERT_EQ(1u, second->knobCount);
    EXPECT_EQ(0u, second->knobs[0].knob);
    EXPECT_EQ(ParamMeta::kValueFloat, second->knobs[0].valueKind);
    EXPECT_FLOAT_EQ(0.5f, second->knobs[0].position);
}

// The latest value replaces the earlier one, and records that are not active are skipped, so the
// idle one keeps its initial 0.
TEST_F(StandardModuleRemoteTest, ValueUpdatesAreRememberedPerActiveRecord)
{
    TestModule* m = fourPageModule();
    FakeRemoteManager* active = manager(0);
    FakeRemoteManager* idle = manager(0);
    m->setRemoteManagerActive(active, 1);
    m->getModuleRemoteInfo(idle);
    m->updateRemotesForValue(5);
    m->updateRemotesForValue(9);
    EXPECT_EQ(9u, m->findModuleRemoteInfo(active)->getLastGridValue());
    EXPECT_EQ(0u, m->findModuleRemoteInfo(idle)->getLastGridValue());
}

// --- pad-grid keyboard ---

TEST_F(StandardModuleRemoteTest, KeyboardPlacesEverySemitone)
{
    // Each octave takes two rows, counted from the bottom: the seven white keys on row 7 - 2 *
    // octave and the black ones on the row above. Octave 1, semitone 6 is therefore row 4. The C
    // above the top octave sits in column 7 of row 1, reached as 3/12 or 4/0; in a lower octave
    // semitone 12 falls back to column 0.
    TestModule* m = fourPageModule();
    const struct {
        uint32_t octave, semitone;
        uint32_t result;
        int32_t column, row;
    } cases[] = {
        {0, 0, 1, 0, 7},  {0, 1, 1, 1, 6},  {0, 2, 1, 1, 7},  {0, 3, 1, 2, 6},  {0, 4, 1, 2, 7},
        {0, 5, 1, 3, 7},  {0, 6, 1, 4, 6},  {0, 7, 1, 4, 7},  {0, 8, 1, 5, 6},  {0, 9, 1, 5, 7},
        {0, 10, 1, 6, 6}, {0, 11, 1, 6, 7}, {1, 6, 1, 4, 4},  {2, 0, 1, 0, 3},  {3, 11, 1, 6, 1},
        {3, 12, 1, 7, 1}, {4, 0, 1, 7, 1},  {1, 12, 1, 0, 5}, {0, 13, 1, 0, 7}, // other semitones: column 0
        {4, 5, 0, -9, -9}, {5, 0, 0, -9, -9},                                   // off the grid
    };
    for (const auto& c : cases) {
        // Off the grid the result is 0 and the outputs are not written, so the -9 set here must
        // still be there.
        int32_t column = -9, row = -9;
        EXPECT_EQ(c.result, m->gr_KeyboardColAndRowFor(c.octave, c.semitone, &column, &row))
            << c.octave << "/" << c.semitone;
        EXPECT_EQ(c.column, column) << c.octave << "/" << c.semitone;
        EXPECT_EQ(c.row, row) << c.octave << "/" << c.semitone;
    }
}

// Odd rows are white keys, even rows black ones, and -1 marks a pad without a key. The two lookups
// differ in column 7 of the white rows: a pad plays the upper C, semitone 12, on all four of them,
// a cell only on row 1.
TEST_F(StandardModuleRemoteTest, PadsAndCellsPlaySemitones)
{
    const int32_t white[8] = {0, 2, 4, 5, 7, 9, 11, 12};
    const int32_t black[8] = {-1, 1, 3, -1, 6, 8, 10, -1};
    for (uint32_t row = 0; row < 8; ++row) {
        for (uint32_t column = 0; column < 8; ++column) {
            const int32_t pad = (row & 1) ? white[column] : black[column];
            EXPECT_EQ(pad, StandardModule::gr_keyNoteForPad(row, column)) << row << "," << column;
            const int32_t cell = (column == 7 && (row & 1)) ? (row == 1 ? 12 : -1) : pad;
            EXPECT_EQ(cell, StandardModule::gr_keyNoteForCell(row, column)) << row << "," << column;
        }
    }
    EXPECT_EQ(-1, StandardModule::gr_keyNoteForPad(1, 8));
    EXPECT_EQ(-1, StandardModule::gr_keyNoteForCell(1, 8));
}

// The row is the key's row within its pair, 0 for black and 1 for white, plus 2 * octaveRow - 2.
// Semitone 0 with octaveRow 3 gives 1 + 6 - 2 = 5. With octaveRow 0 the row is negative, so a
// caller must check it before using it as a grid index.
TEST_F(StandardModuleRemoteTest, KeyCellOfEverySemitone)
{
    const int32_t kind[13] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1};
    const int32_t column[13] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7};
    for (int32_t octaveRow : {0, 1, 3}) {
        for (uint32_t s = 0; s <= 12; ++s) {
            int32_t row = -50, col = -50;
            const int32_t result = StandardModule::gr_keyCellForNote(s, &row, &col, octaveRow);
            EXPECT_EQ(kind[s] + 2 * octaveRow - 2, row) << s;
            EXPECT_EQ(row, result);
            EXPECT_EQ(column[s], col) << s;
        }
    }
    // Out of range: the outputs stay, the row formula still applies to the old row.
    int32_t row = 10, col = 4;
    EXPECT_EQ(10, StandardModule::gr_keyCellForNote(13, &row, &col, 1));
    EXPECT_EQ(4, col);
    // The first call gave 10 + 2 - 2 = 10; this one starts from that row and gives 10 + 4 - 2 =
    // 12.
    EXPECT_EQ(12, StandardModule::gr_keyCellForNote(20, &row, &col, 2));
}

// Colours match the cells rather than the pads: places without a key, columns 0, 3 and 7 of the
// black rows, get 12, and column 7 of the white rows is coloured as a key only on row 1. Column 8
// checks the fallback past the edge.
TEST_F(StandardModuleRemoteTest, KeyColoursAndOctaveRows)
{
    const uint32_t black[8] = {12, 28, 28, 12, 28, 28, 28, 12};
    for (uint32_t row = 0; row < 8; ++row) {
        for (uint32_t column = 0; column < 9; ++column) {
            uint32_t expected;
            if (row & 1)
                expected = column < 7 ? 62 : 12;
            else
                expected = column < 8 ? black[column] : 12;
            if (row == 1 && column == 7)
                expected = 62;
            EXPECT_EQ(expected, StandardModule::gr_keyColor(column, row)) << column << "," << row;
        }
    }
    // Two rows share an octave, falling from the top: 1 - row / 2 in whole numbers.
    const int32_t octaves[8] = {1, 1, 0, 0, -1, -1, -2, -2};
    for (int32_t row = 0; row < 8; ++row)
        EXPECT_EQ(octaves[row], StandardModule::gr_octaveForRow(row)) << row;
}

// --- pad colours ---

TEST_F(StandardModuleRemoteTest, GridColumnsGoDownTheRows)
{
    TestModule* m = fourPageModule();
    // The grid is 8 by 8, stored row by row; the eight extra places catch writes past its end.
    uint32_t grid[64 + 8];
    for (uint32_t& g : grid)
        g = 0;
    const uint32_t colours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m->setGridColumn(grid, colours, 3);
    StandardModule::copyGridColumn(grid, colours, 7);
    for (uint32_t row = 0; row < 8; ++row) {
        // Entry i of the colours lands in row i, at column + 8 * row. The neighbouring column 4
        // must stay clear.
        EXPECT_EQ(row + 1, grid[3 + 8 * row]);
        EXPECT_EQ(row + 1, grid[7 + 8 * row]);
        EXPECT_EQ(0u, grid[4 + 8 * row]);
    }
    // A column off the grid writes nothing.
    m->setGridColumn(grid, colours, 8);
    for (uint32_t i = 64; i < 72; ++i)
        EXPECT_EQ(0u, grid[i]);
    EXPECT_EQ(0u, grid[8]);
}

// Mode 1 lights three places, mode 2 five and mode 3 all of them, centred on the row and shifted
// to stay inside the column. For mode 2, row 4 starts at 4 - 2 = 2, while row 7 is held to start
// at 3. Other modes write nothing, so the 99s remain. With four places, a width of five fills them
// all.
TEST_F(StandardModuleRemoteTest, TrumpetColumns)
{
    TestModule* m = fourPageModule();
    const struct {
        uint32_t count, row, mode;
        const char* lit; // '#' 62, '.' 12, '?' untouched
    } cases[] = {
        {8, 0, 1, "###....."}, {8, 3, 1, "..###..."}, {8, 7, 1, ".....###"}, {8, 6, 1, ".....###"},
        {8, 0, 2, "#####..."}, {8, 4, 2, "..#####."}, {8, 7, 2, "...#####"}, {8, 5, 3, "########"},
        {8, 3, 0, "????????"}, {8, 3, 4, "????????"}, {4, 1, 2, "####"},
    };
    for (const auto& c : cases) {
        uint32_t colours[8] = {99, 99, 99, 99, 99, 99, 99, 99};
        m->getColColorsForTrumpet(colours, c.count, c.row, c.mode);
        std::string got;
        for (uint32_t i = 0; i < c.count; ++i)
            got += colours[i] == 62 ? '#' : colours[i] == 12 ? '.' : '?';
        EXPECT_EQ(c.lit, got) << "row " << c.row << " mode " << c.mode;
    }
}

TEST_F(StandardModuleRemoteTest, FineAdjustColumnShowsTheEighthStep)
{
    TestModule* m = fourPageModule();
    const struct {
        float value;
        const char* lit; // '#' 15, '.' 12
    } cases[] = {
        {0.0f, ".......#"},         {0.125f, ".......#"},  // whole steps
        {0.5f / 8.0f, "....###."},  // fraction 0.5: above 0.375, 0.25 and 0.125
        {0.1f / 8.0f, ".......#"},  {0.2f / 8.0f, "......#."}, {0.8f / 8.0f, ".######."},
        {0.7f / 8.0f, "..#####."},  {1.3f / 8.0f, ".....##."},
    };
    for (const auto& c : cases) {
        uint32_t colours[8] = {};
        m->getColColorsForFineAdjValue(colours, 8, c.value);
        std::string got;
        for (uint32_t col : colours)
            got += col == 15 ? '#' : col == 12 ? '.' : '?';
        EXPECT_EQ(c.lit, got) << c.value;
    }
    uint32_t other[4] = {1, 1, 1, 1};
    // The pattern is defined for eight places; with another count the array is left as it was.
    m->getColColorsForFineAdjValue(other, 4, 0.5f);
    EXPECT_EQ(1u, other[0]);

    uint32_t cleared[5] = {0, 1, 2, 3, 4};
    // Clearing writes 12, the same value the helpers above use for an unlit place, and not 0.
    StandardModule::clearGridColors(cleared, 5);
    for (uint32_t col : cleared)
        EXPECT_EQ(12u, col);
}

} // namespace
} // namespace ostrel_model_test
