// Port menus on made-up port definitions: order, tags, greyed offline ports, the audio inputs
// left out, a type never received, the master output menu's index limit and renames through a
// port reference.
#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/String.h"
#include "model/framework/PortMeta.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/ZCPortMenus.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_model::PortMeta;
using ostrel_oc_ctl::ZCPortMenus;
using ostrel_oc_ctl::ZMPortRefValue;

// Defaults on the last three fields let an entry stop after its index. The fields are filled by
// position, so an entry that needs a later one must spell out those before it: Pads writes a sub
// type of 0 to reach its flags and aux id.
struct Def {
    const char* name;
    uint32_t type;
    uint32_t direction;
    uint32_t index;
    uint32_t subType = 0;
    uint32_t flags = 0;
    int32_t auxId = 0;
};

class PortMenusTest : public ostrel_test::BaseTest {
protected:
    // Turns each entry into a PortMeta, keeping the order written in the test. That order matters,
    // because the expected tags follow it.
    ostrel_base::ArrayList* list(std::initializer_list<Def> defs)
    {
        auto* l = ostrel_base::ArrayList::create(mm(), 8);
        for (const Def& d : defs) {
            PortMeta* meta = PortMeta::create(mm());
            meta->setName(ostrel_base::String::create(mm(), d.name));
            meta->setType(d.type);
            meta->setDirection(d.direction);
            meta->setIndex(d.index);
            meta->setSubType(d.subType);
            meta->setFlags(d.flags);
            meta->setAuxId(d.auxId);
            l->add(meta);
        }
        return l;
    }
    // Plain copies of what an item shows, so the checks can go on after the menu that rows() read
    // is gone.
    struct Row {
        QString title;
        int32_t tag;
        bool enabled;
        int32_t portId;
        int32_t moduleId;
    };
    static std::vector<Row> rows(const ostrel_views::ZVMenu& menu)
    {
        std::vector<Row> out;
        for (int32_t i = 0; i < menu.numItems(); ++i) {
            ostrel_views::ZVMenuItem* item = menu.itemAtIndex(i);
            // An item without a port reference yields null here and is recorded as -1 for both
            // ids, which keeps it apart from a real port id of 0.
            auto* ref = dynamic_cast<const ZMPortRefValue*>(ostrel_views::zvPortRefIn(item->objectValue()));
            out.push_back({item->title(), item->tag(), item->enabled(), ref ? ref->portId() : -1, ref ? ref->moduleId() : -1});
        }
        return out;
    }
    ZCPortMenus menus;
};

TEST_F(PortMenusTest, MenusListTheDefinitionsOfTheirTypeAndDirectionAfterNone)
{
    // The type 2 inputs are ordered so that the one left out, Sidechain, sits between two that
    // stay. Only then does a gap in the tags show: In 3 is the second port listed but keeps tag 3,
    // its place among the definitions.
    menus.buildPatchbayPortMetaMap(list({{"Keys", 1, 1, 0},
                                         {"Pads", 1, 1, 1, 0, PortMeta::kFlagOffline, -3},
                                         {"Synth", 1, 0, 0},
                                         {"In 1", 2, 1, 0},
                                         {"Sidechain", 2, 1, 1, 7},
                                         {"In 3", 2, 1, 2, 2},
                                         {"Out 1", 2, 0, 4},
                                         {"Out 100", 2, 0, 100}}));
    // Both lists need the same length: only the titles' size is checked against the menu, and the
    // tags are read with the same index.
    struct Expect {
        int type, mode;
        std::vector<const char*> titles;
        std::vector<int32_t> tags;
    };
    const Expect cases[] = {
        {1, 1, {"None", "Keys", "Pads"}, {0, 1, 2}},
        {1, 0, {"None", "Synth"}, {0, 1}},
        {2, 1, {"None", "In 1", "In 3"}, {0, 1, 3}}, // secondary type 7 left out, tags keep places
        {2, 0, {"None", "Out 1", "Out 100"}, {0, 1, 2}},
        {4, 0, {"None"}, {0}},                      // a type never received
    };
    for (const Expect& c : cases) {
        const std::vector<Row> got = rows(*menus.makePortMenuForType(c.type, c.mode));
        // Must be an ASSERT, since a longer menu would otherwise index past the end of the
        // expected lists.
        ASSERT_EQ(got.size(), c.titles.size()) << c.type << "/" << c.mode;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].title, c.titles[i]) << c.type << "/" << c.mode;
            EXPECT_EQ(got[i].tag, c.tags[i]) << c.type << "/" << c.mode;
        }
    }
    const std::vector<Row> midiIn = rows(*menus.makePortMenuForType(1, 1));
    EXPECT_TRUE(midiIn[1].enabled);
    EXPECT_FALSE(midiIn[2].enabled) << "an offline port is greyed";
    // The reference takes its port id from the definition's index (1) and its module id from the
    // aux id (-3).
    EXPECT_EQ(midiIn[2].portId, 1);
    EXPECT_EQ(midiIn[2].moduleId, -3);
    // Here "None" does carry a reference, with port id 0; a missing one would read -1.
    EXPECT_EQ(midiIn[0].portId, 0);

    // The master output menu leaves out indexes above 99; its "None" names no port (-999).
    const std::vector<Row> master = rows(*menus.makeMasterOutputMenuForType(2));
    // "None" and Out 1 (index 4) remain; Out 100 has index 100 and is dropped.
    ASSERT_EQ(master.size(), 2u);
    EXPECT_EQ(master[0].portId, ZCPortMenus::kNoMasterPort);
    EXPECT_EQ(master[1].title, "Out 1");
    EXPECT_EQ(rows(*menus.makeMasterOutputMenuForType(4)).size(), 1u);
}

TEST_F(PortMenusTest, RenamesGoThroughThePortReferencesModeAndUpdatesReplaceAKeysListAndTellIt)
{
    // Keys and Synth share type and index, so only the reference's mode can decide which is
    // renamed.
    menus.buildPatchbayPortMetaMap(list({{"Keys", 1, 1, 3}, {"Synth", 1, 0, 3}, {"Bus A", 1, 0, 104}, {"Bus A", 1, 1, 104}}));
    ZMPortRefValue fromOutput(0, 1, 3, 0);
    menus.updatePatchayPortName("Piano", &fromOutput);
    EXPECT_EQ(rows(*menus.makePortMenuForType(1, 1))[1].title, "Piano") << "mode 0 renames the mode-1 entry";
    EXPECT_EQ(rows(*menus.makePortMenuForType(1, 0))[1].title, "Synth");
    // Mode 2 with port id 4 is expected to reach index 104, that is 100 + 4, in both directions.
    ZMPortRefValue bus(2, 1, 4, 0);
    menus.updatePatchayPortName("Bus B", &bus);
    EXPECT_EQ(rows(*menus.makePortMenuForType(1, 0))[2].title, "Bus B");
    EXPECT_EQ(rows(*menus.makePortMenuForType(1, 1))[2].title, "Bus B");

    std::vector<int32_t> told;
    // Set after the first build, so only the later updates are recorded.
    menus.setRebuildListener([&](int32_t key) { told.push_back(key); });
    menus.updatePatchbayPortMetaMap(list({{"New Keys", 1, 1, 0}}), 1, 1);
    // The key is type times ten plus direction: 1 * 10 + 1 = 11.
    EXPECT_EQ(told, std::vector<int32_t>({11}));
    const std::vector<Row> inputs = rows(*menus.makePortMenuForType(1, 1));
    // The new list replaces the old one rather than joining it: Piano and Bus B are gone.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1].title, "New Keys");
    // Type 2 has no definitions in this test, yet both of its keys are reported, direction 0
    // first.
    menus.rebuildPatchbayPortMenusForType(2, 2);
    EXPECT_EQ(told, std::vector<int32_t>({11, 20, 21})) << "mode 2 rebuilds both directions";
    // An index that no definition has gives null, so a caller must check the result.
    EXPECT_EQ(menus.patchbayPortMetaForType(1, 1, 7), nullptr);
}

} // namespace
} // namespace ostrel_oc_ctl_test
