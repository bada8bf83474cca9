// Remote pages and the per-manager record: knob resolution both ways on explicit and
// sectioned pages, section counts, names, page lists and the record's guarded arrays.

#include "base/BaseFixture.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/PageRemote.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

namespace {

using ostrel_base::ArrayList;
using ostrel_base::String;
using ostrel_model::ModuleRemoteInfo;
using ostrel_model::PageRemote;
using ostrel_model::SectionedPageRemote;
using ostrel_model::StandardPageRemote;

// Remote pages are checked by asking the same mapping in both directions: which parameter a knob
// edits, and which knob shows a parameter. Explicit pages carry their own list of pairs, while
// sectioned pages compute the pair from the current section, so those tests set a section before
// they look anything up. A second fixture further down covers the record that holds the knob and
// button page lists, the row flags and the page button states. Objects come from the fixture's
// memory manager; where a test drains the domain or compares reference counts, it first retains
// what it still needs.
class PageRemoteTest : public ostrel_test::BaseTest {
protected:
    struct Knob {
        int32_t paramId;
        int32_t index;
    };
    static Knob knob(PageRemote* page, uint32_t k)
    {
        // 99 is not an answer the tests expect, so a lookup that leaves its outputs untouched
        // shows up as a mismatch.
        Knob out{99, 99};
        page->getParamForKnob(k, &out.paramId, &out.index);
        return out;
    }
    // (found, knob) of getKnobForParam.
    static std::pair<uint32_t, uint32_t> find(PageRemote* page, int32_t paramId, int32_t index)
    {
        // A miss is expected as {0, 0}, so the starting 77 proves that the lookup writes the knob
        // even when it finds nothing.
        uint32_t k = 77;
        const uint32_t found = page->getKnobForParam(paramId, index, &k);
        return {found, k};
    }
};

TEST_F(PageRemoteTest, StandardPageResolvesItsPairsAndUnusedKnobs)
{
    StandardPageRemote* page = StandardPageRemote::create(mm(), 4);
    page->addParam(200, 0);
    page->addParam(202, 3);
    page->addParam(202, 3); // a repeat: the lookup answers the first knob
    // Three pairs were added, so padding to 4 appends one unused knob, number 3.
    page->padToKnobs(4);
    EXPECT_EQ(4u, page->getKnobCount());
    EXPECT_EQ(nullptr, page->getName());
    EXPECT_EQ(0u, page->isSectioned());
    EXPECT_EQ(PageRemote::kNoSections, page->getNumSections());
    EXPECT_EQ(PageRemote::kNoSections, page->getCurrentSection());

    // The index tells two kinds of empty answer apart: the padded knob 3 gives (-1, -1), while
    // knobs 4 and 1000 lie past the end and give (-1, 0).
    const struct {
        uint32_t knob;
        int32_t paramId, index;
    } cases[] = {{0, 200, 0}, {1, 202, 3}, {3, -1, -1}, {4, -1, 0}, {1000, -1, 0}};
    for (const auto& c : cases) {
        const Knob k = knob(page, c.knob);
        EXPECT_EQ(c.paramId, k.paramId) << "knob " << c.knob;
        EXPECT_EQ(c.index, k.index) << "knob " << c.knob;
    }
    EXPECT_EQ(std::make_pair(1u, 1u), find(page, 202, 3));
    EXPECT_EQ(std::make_pair(1u, 0u), find(page, 200, 0));
    // Parameter and index must both match: 200 is on the page at index 0, so asking for it at
    // index 1 is a miss.
    EXPECT_EQ(std::make_pair(0u, 0u), find(page, 200, 1));
    EXPECT_EQ(std::make_pair(0u, 0u), find(page, 999, 0));

    // Padding never shrinks a page that is already long enough.
    page->padToKnobs(2);
    EXPECT_EQ(4u, page->getKnobCount());
}

TEST_F(PageRemoteTest, NamedPageHoldsEightParamsAtIndexZero)
{
    const uint32_t ids[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    StandardPageRemote* page = StandardPageRemote::createWithParams(mm(), String::create(mm(), "SEQ CTL 1"), ids);
    ASSERT_NE(nullptr, page->getName());
    EXPECT_STREQ("SEQ CTL 1", page->getName()->getChars());
    EXPECT_EQ(8u, page->getKnobCount());
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(int32_t(ids[k]), knob(page, k).paramId);
        EXPECT_EQ(0, knob(page, k).index);
    }
    // Knob 8 is one past the eight ids, the first number that must give no parameter.
    EXPECT_EQ(-1, knob(page, 8).paramId);
}

TEST_F(PageRemoteTest, SectionedPageWalksTheArrayASectionAtATime)
{
    // 20 values, 8 knobs: sections of 8, 8 and 4.
    SectionedPageRemote* page = SectionedPageRemote::create(mm(), String::create(mm(), "GATE"), 8, 21, 20);
    EXPECT_EQ(1u, page->isSectioned());
    EXPECT_EQ(3u, page->getNumSections());
    EXPECT_EQ(0u, page->getCurrentSection());
    EXPECT_EQ(8u, page->getKnobsPerPage());

    // The index is section * 8 + knob. Section 2 knob 3 gives 19, the last of the 20 values, and
    // knob 4 would give 20, so it answers (-1, 0). Section 5 is not pulled back to the last
    // section: 5 * 8 = 40 is past the values too.
    const struct {
        uint32_t section, knob;
        int32_t paramId, index;
    } cases[] = {
        {0, 0, 21, 0}, {0, 7, 21, 7}, {1, 0, 21, 8}, {2, 0, 21, 16}, {2, 3, 21, 19},
        {2, 4, -1, 0}, {2, 7, -1, 0}, {5, 0, -1, 0}, // past the values
    };
    for (const auto& c : cases) {
        page->setCurrentSection(c.section);
        const Knob k = knob(page, c.knob);
        EXPECT_EQ(c.paramId, k.paramId) << "section " << c.section << " knob " << c.knob;
        EXPECT_EQ(c.index, k.index) << "section " << c.section << " knob " << c.knob;
    }

    // The reverse lookup answers only for values of the current section.
    page->setCurrentSection(1);
    EXPECT_EQ(std::make_pair(1u, 0u), find(page, 21, 8));
    EXPECT_EQ(std::make_pair(1u, 7u), find(page, 21, 15));
    EXPECT_EQ(std::make_pair(0u, 0u), find(page, 21, 7));
    EXPECT_EQ(std::make_pair(0u, 0u), find(page, 21, 16));
    EXPECT_EQ(std::make_pair(0u, 0u), find(page, 22, 8));
}

TEST_F(PageRemoteTest, SectionCountsRoundUp)
{
    // 17 values on 4 knobs fill four sections and start a fifth. No values means no sections. A
    // page with 0 knobs counts as if it had one knob per section, so 3 values give 3 sections
    // instead of a division by zero.
    const struct {
        uint32_t knobs, values, sections;
    } cases[] = {{8, 0, 0}, {8, 1, 1}, {8, 8, 1}, {8, 9, 2}, {8, 16, 2}, {4, 17, 5}, {0, 3, 3}};
    for (const auto& c : cases) {
        SectionedPageRemote* page = SectionedPageRemote::create(mm(), nullptr, c.knobs, 5, c.values);
        EXPECT_EQ(c.sections, page->getNumSections()) << c.knobs << " knobs, " << c.values << " values";
    }
}

TEST_F(PageRemoteTest, NamesAreRetainedAndReplaced)
{
    String* first = String::create(mm(), "A");
    String* second = String::create(mm(), "B");
    // The test's own reference keeps the first name alive after the page lets go of it, so its
    // count can still be read.
    first->retain();
    const uint32_t before = first->getRefCount();
    StandardPageRemote* page = StandardPageRemote::create(mm(), 1);
    page->retain();
    page->setName(first);
    EXPECT_EQ(before + 1, first->getRefCount());
    page->setName(second);
    // There is no drain before this check: setName must drop the old name's reference at once.
    EXPECT_EQ(before, first->getRefCount());
    EXPECT_EQ(second, page->getName());
    page->release();
    first->release();
}

TEST_F(PageRemoteTest, PrintNamesTheClass)
{
    // Empties the log, so that the text taken below holds just the two prints.
    logs.take();
    StandardPageRemote::create(mm(), 1)->print();
    SectionedPageRemote::create(mm(), nullptr, 8, 1, 1)->print();
    const std::string text = logs.take();
    EXPECT_NE(std::string::npos, text.find("StandardPageRemote[]"));
    EXPECT_NE(std::string::npos, text.find("SectionedPageRemote[]"));
}

TEST_F(PageRemoteTest, KnobLookupsTakeNoHeap)
{
    StandardPageRemote* page = StandardPageRemote::create(mm(), 8);
    page->padToKnobs(8);
    SectionedPageRemote* sectioned = SectionedPageRemote::create(mm(), nullptr, 8, 3, 20);
    // The counter starts after the pages are built, so their own allocations are not counted.
    ostrel_test::AllocCounter c;
    int32_t id = 0, index = 0;
    uint32_t k = 0;
    // Sixteen rounds run past the eight knobs, so hits, misses and numbers past the end are all
    // measured.
    for (uint32_t i = 0; i < 16; ++i) {
        page->getParamForKnob(i, &id, &index);
        page->getKnobForParam(3, int32_t(i), &k);
        sectioned->getParamForKnob(i, &id, &index);
        sectioned->getKnobForParam(3, int32_t(i), &k);
    }
    EXPECT_TRUE(c.clean()) << c.counts().describe();
}

// --- the record ---

class ModuleRemoteInfoTest : public ostrel_test::BaseTest {
protected:
    ModuleRemoteInfo* makeInfo()
    {
        ModuleRemoteInfo* info = ModuleRemoteInfo::create(mm(), nullptr);
        return info;
    }
    // Each page is a separate object, so the tests can tell by pointer which one a lookup
    // returned. With n = 0 the list is empty.
    ArrayList* pagesList(uint32_t n)
    {
        ArrayList* list = ArrayList::create(mm(), 4);
        for (uint32_t i = 0; i < n; ++i)
            list->add(StandardPageRemote::create(mm(), 1));
        return list;
    }
};

TEST_F(ModuleRemoteInfoTest, NewRecordStartsEmpty)
{
    ModuleRemoteInfo* info = makeInfo();
    EXPECT_EQ(nullptr, info->getRemoteManager());
    EXPECT_EQ(0u, info->isActive());
    EXPECT_EQ(0u, info->getPageSize());
    EXPECT_EQ(0u, info->getPageIndex());
    EXPECT_EQ(0u, info->getSectionIndex());
    EXPECT_EQ(0u, info->getLpadPart());
    EXPECT_EQ(0, info->getRangeStart());
    EXPECT_EQ(0u, info->getMaxPageCount());
    // With no list set, the lookup must answer null rather than reach into a list.
    EXPECT_EQ(nullptr, info->getKnobPageRemote(0));
    EXPECT_EQ(nullptr, info->getButtonPageRemote(0));
}

TEST_F(ModuleRemoteInfoTest, PageListsAnswerTheLastPageForIndexesPastTheEnd)
{
    ModuleRemoteInfo* info = makeInfo();
    ArrayList* knobs = pagesList(3);
    ArrayList* buttons = pagesList(1);
    info->setKnobPageList(knobs);
    info->setButtonPageList(buttons);
    // The larger of the two lists counts, 3 against 1.
    EXPECT_EQ(3u, info->getMaxPageCount());
    EXPECT_EQ(knobs->get(0), info->getKnobPageRemote(0));
    EXPECT_EQ(knobs->get(2), info->getKnobPageRemote(2));
    // Index 10 falls back to page 2 of the knob list. The button list does so by its own length,
    // so index 5 gives its page 0.
    EXPECT_EQ(knobs->get(2), info->getKnobPageRemote(10));
    EXPECT_EQ(buttons->get(0), info->getButtonPageRemote(5));

    // An empty list has no page to fall back on.
    info->setKnobPageList(ArrayList::create(mm(), 1));
    EXPECT_EQ(nullptr, info->getKnobPageRemote(0));
    // The knob list now counts 0, so the single button page decides.
    EXPECT_EQ(1u, info->getMaxPageCount());
}

TEST_F(ModuleRemoteInfoTest, ReplacingAListReleasesTheOldOne)
{
    ModuleRemoteInfo* info = makeInfo();
    // Held by the test, because the drain below would otherwise end a record nobody has retained.
    info->retain();
    ArrayList* first = pagesList(1);
    first->retain();
    dom.drain(); // only the test's own reference is left
    const uint32_t before = first->getRefCount();
    info->setKnobPageList(first);
    EXPECT_EQ(before + 1, first->getRefCount());
    info->setKnobPageList(pagesList(2));
    EXPECT_EQ(before, first->getRefCount());
    // Set once more, so that the end of the record, and not a replacement, has to release it.
    info->setKnobPageList(first);
    info->release();
    dom.drain();
    EXPECT_EQ(before, first->getRefCount());
    first->release();
}

TEST_F(ModuleRemoteInfoTest, RowFlagsKeepEightRowsAndClearAll)
{
    ModuleRemoteInfo* info = makeInfo();
    // Rows 8 and 100 must be ignored and not wrapped: modulo 8 they would land in rows 0 and 4,
    // which the loop reads as still 0.
    info->setRowPlaying(8, 1);
    info->setRowPlaying(100, 1);
    for (uint32_t row = 0; row < 16; ++row)
        EXPECT_EQ(0u, info->getRowPlaying(row)) << row;
    info->setRowPlaying(7, 1);
    // The general playing flag shares row 0: setting it makes getRowPlaying(0) answer 1, although
    // that row was not set by number.
    info->setPlaying(1);
    EXPECT_EQ(1u, info->getRowPlaying(7));
    EXPECT_EQ(1u, info->isPlaying());
    EXPECT_EQ(1u, info->getRowPlaying(0));
    info->clearRowPlaying();
    EXPECT_EQ(0u, info->getRowPlaying(7));
    EXPECT_EQ(0u, info->isPlaying());
}

TEST_F(ModuleRemoteInfoTest, PageButtonStatesRefuseIndexesPastSeven)
{
    ModuleRemoteInfo* info = makeInfo();
    // The values 10 to 17 differ from each other and from 0, so a mixed-up slot or a refused read
    // cannot pass for a good one.
    for (uint32_t i = 0; i < 8; ++i)
        info->setPageButtonState(i, i + 10);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(i + 10, info->getPageButtonState(i));
    logs.take();
    info->setPageButtonState(8, 5);
    EXPECT_EQ(0u, info->getPageButtonState(8));
    // The largest unsigned value is what an index of -1 turns into; it must be refused like 8.
    EXPECT_EQ(0u, info->getPageButtonState(0xFFFFFFFFu));
    const std::string text = logs.take();
    EXPECT_NE(std::string::npos, text.find("ModuleRemoteInfo.getPageButtonState invalid index: 8"));
    EXPECT_NE(std::string::npos, text.find("ModuleRemoteInfo.setPageButtonState invalid index: 8"));
    // Nothing written next to the array.
    EXPECT_EQ(17u, info->getPageButtonState(7));
}

} // namespace
