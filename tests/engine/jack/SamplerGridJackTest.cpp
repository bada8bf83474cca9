// The sampler's pad-grid pages in the whole application on a real JACK server: a Launchpad MK2
// set-up whose device is a JACK client of the test's own (its output the set-up's MIDI input,
// a reader of the test's own at the set-up's MIDI output). A sampler inserted into the first
// stack as the module menu inserts it shows in rack navigation; its pad takes the grid into
// rack edit on the sampler; scene buttons and pads then reach its pages. Every answer is
// compared byte for byte with messages written here from the MK2's tables (pad note
// 10 x (7 - row) + column + 11, right-hand note 89 - 10 x row, top controllers 104 to 111,
// palette) and the pages' layouts, never from the dispatch's or the module's code.

#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "model/framework/Module.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/sampler/RuzirIdaveze.h"
#include "plat/UserDefaults.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace ostrel_sampler_grid_jack_test {
namespace {

constexpr const char* kSgPads = "sg-pads";
constexpr const char* kSgPadsOut = "sg-pads:out";
constexpr const char* kSgMonitor = "sg-monitor";
constexpr const char* kSgMonitorIn = "sg-monitor:in";
// The name the catalogue gives a new sampler.
constexpr const char* kSgSamplerName = "B R E V A N E";

using SgMsg = std::vector<uint8_t>;
using SgMsgs = std::vector<SgMsg>;
using SgPads = std::array<uint8_t, 64>;
using ostrel_module::RuzirIdaveze;

constexpr uint8_t kO = 12, kRl = 13, kRf = 15, kGl = 28, kAl = 29, kGf = 60, kYe = 62, kAf = 63;

uint8_t sgPalette(uint8_t code)
{
    switch (code) {
    case 13: return 120;
    case 15: return 5;
    case 28: return 68;
    case 29: return 62;
    case 60: return 76;
    case 62: return 13;
    case 63: return 126;
    default: return 0;
    }
}
uint8_t sgPadNote(uint32_t r, uint32_t c) { return uint8_t(10 * (7 - r) + c + 11); }
SgMsg sgLed(uint32_t r, uint32_t c, uint8_t code) { return {0x90, sgPadNote(r, c), sgPalette(code)}; }
SgMsg sgTop(uint32_t i, uint8_t code) { return {0xB0, uint8_t(104 + i), sgPalette(code)}; }
SgMsgs operator+(SgMsgs a, const SgMsgs& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// A whole frame: 64 pads, the right-hand buttons with `scene` lit in `sceneCode`, top 0-3 off.
SgMsgs sgFrame(const SgPads& pads, int32_t scene, uint8_t sceneCode)
{
    SgMsgs out;
    for (uint32_t i = 0; i < 64; ++i)
        out.push_back(sgLed(i / 8, i % 8, pads[i]));
    for (uint32_t r = 0; r < 8; ++r)
        out.push_back({0x90, uint8_t(89 - 10 * r), sgPalette(int32_t(r) == scene ? sceneCode : kO)});
    for (uint32_t i = 0; i < 4; ++i)
        out.push_back(sgTop(i, kO));
    return out;
}
SgPads sgFill(uint8_t code)
{
    SgPads p;
    p.fill(code);
    return p;
}
void sgRow(SgPads& p, uint32_t row, std::initializer_list<uint8_t> codes)
{
    uint32_t c = 0;
    for (uint8_t code : codes)
        p[row * 8 + c++] = code;
}
SgMsgs sgTapPad(uint32_t r, uint32_t c) { return {{0x90, sgPadNote(r, c), 0x7F}, {0x90, sgPadNote(r, c), 0}}; }
SgMsgs sgTapScene(uint32_t r) { return {{0x90, uint8_t(89 - 10 * r), 0x7F}, {0x90, uint8_t(89 - 10 * r), 0}}; }
SgMsgs sgTapTop(uint32_t i) { return {{0xB0, uint8_t(104 + i), 0x7F}, {0xB0, uint8_t(104 + i), 0}}; }
SgMsgs sgModeLights(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return {sgTop(4, a), sgTop(5, b), sgTop(6, c), sgTop(7, d)}; }

std::string sgText(const SgMsgs& messages)
{
    std::string out;
    char hex[4];
    for (const SgMsg& m : messages) {
        for (size_t i = 0; i < m.size(); ++i) {
            std::snprintf(hex, sizeof hex, "%02x", unsigned(m[i]));
            out += (i ? " " : "") + std::string(hex);
        }
        out += "\n";
    }
    return out;
}

// Page 0 of a sample zone with start 0 (pad 0), no zoom and the loop length pad lit: a new
// zone's note 60 is pad 2 (a root note of 0 would be pad 12).
SgPads sgStartPage(uint32_t lengthPad = 2)
{
    SgPads p = sgFill(kO);
    for (uint32_t i = 0; i < 32; ++i)
        p[i] = i == 0 ? kAf : kGl;
    for (uint32_t i = 0; i < 24; ++i)
        p[32 + i] = i == lengthPad ? kAf : kRl;
    return p;
}

// Page 2 of a new zone: mode 0, cutoff 127, resonance `res` (pad), cross fade 0.
SgPads sgFilterPage(uint32_t resonancePad)
{
    SgPads p = sgFill(kO);
    sgRow(p, 0, {kGf, kGl, kGl, kGl, kO, kO, kO, kO});
    sgRow(p, 1, {kAl, kAl, kAl, kAl, kAl, kAl, kAl, kAl});
    sgRow(p, 2, {kAl, kAl, kAl, kAl, kAl, kAl, kAl, kRf});
    for (uint32_t c = 0; c < 8; ++c)
        p[3 * 8 + c] = c == resonancePad ? kYe : kRl;
    sgRow(p, 6, {kYe, kGl, kGl, kGl, kGl, kGl, kGl, kGl});
    sgRow(p, 7, {kGl, kGl, kGl, kGl, kGl, kGl, kGl, kGl});
    return p;
}

// Page 3 of a new zone on one buffer with interval offset `interval` lit.
SgPads sgBufferPage(uint32_t keyRow, uint32_t keyColumn)
{
    SgPads p = sgFill(kO);
    sgRow(p, 0, {kRf, kO, kO, kO, kO, kO, kO, kO});
    sgRow(p, 2, {kGl, kAf, kRf, kRl, kO, kO, kO, kO});
    sgRow(p, 3, {kO, kO, kO, kO, kRf, kO, kO, kO});
    for (uint32_t r : {4u, 6u})
        sgRow(p, r, {kO, kGl, kGl, kO, kGl, kGl, kGl, kO});
    for (uint32_t r : {5u, 7u})
        sgRow(p, r, {kAl, kAl, kAl, kAl, kAl, kAl, kAl, kAl});
    p[keyRow * 8 + keyColumn] = kRf;
    return p;
}

class SamplerGridJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    using Base = ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>;

    void SetUp() override
    {
        ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
        Base::SetUp();
    }
    void beforeBoot() override
    {
        const std::string missing = ostrel_test::missingProgram({"jack_freewheel"});
        if (!missing.empty())
            OSTREL_JACK_UNAVAILABLE(missing + " is not installed");
        ostrel_test::TestDomain dom;
        ostrel_model::GridControllerSpec* spec = ostrel_model::Lpad2ControllerSpec::create(dom.mm);
        spec->setName(ostrel_base::String::create(dom.mm, "Pads"));
        spec->setUuid(ostrel_base::String::create(dom.mm, "Pads"));
        spec->setSetupType(18);
        spec->setMidiInputName(0, ostrel_base::String::create(dom.mm, kSgPadsOut));
        spec->setMidiOutputName(0, ostrel_base::String::create(dom.mm, kSgMonitorIn));
        spec->setMidiChannel(0, 0);
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(dom.mm, spec));
        ASSERT_TRUE(monitor.open(kSgMonitor));
        ASSERT_TRUE(pads.open(kSgPads));
    }
    void TearDown() override
    {
        Base::TearDown();
        pads.close();
        monitor.close();
    }
    SgMsgs heard() { return monitor.messages(); }
    // Waits for `expected.size()` new messages and a quiet spell, then compares them.
    void expectNext(const SgMsgs& expected, const char* step)
    {
        pumpUntil([&] { return monitor.count() >= seen + expected.size(); });
        quietSpell([&] { return monitor.count(); }, 200);
        const SgMsgs all = heard();
        const SgMsgs got(all.begin() + long(std::min(seen, all.size())), all.end());
        seen = all.size();
        EXPECT_EQ(sgText(expected), sgText(got)) << step << "\n" << logs.take();
        EXPECT_EQ(0u, monitor.lost());
    }
    // Everything new up to a quiet spell of 300 ms, taken as seen.
    SgMsgs settleOutput()
    {
        if (pumpUntil([&] { return monitor.count() > seen; }))
            quietSpell([&] { return monitor.count(); }, 300);
        const SgMsgs all = heard();
        const SgMsgs got(all.begin() + long(std::min(seen, all.size())), all.end());
        seen = all.size();
        return got;
    }
    void play(const SgMsgs& messages)
    {
        ASSERT_TRUE(pumpUntil([&] { return !pads.nowPending(); }));
        ASSERT_TRUE(pads.sendNow(messages));
        ASSERT_TRUE(pumpUntil([&] { return !pads.nowPending(); }));
    }
    ostrel_model::Group* engineGroup(const std::string& name)
    {
        ostrel_model::Session* session = engine->getFirstSession();
        for (uint32_t g = 0; session && g < session->getNumGroups(); ++g) {
            ostrel_base::String* n = session->getGroupAt(g)->getName();
            if (n && name == n->getChars())
                return session->getGroupAt(g);
        }
        return nullptr;
    }
    RuzirIdaveze* engineSampler()
    {
        ostrel_model::Group* group = engineGroup("Stack 1");
        for (uint32_t m = 0; group && m < group->getNumModules(); ++m)
            if (auto* s = dynamic_cast<RuzirIdaveze*>(group->getModuleAt(m)))
                return s;
        return nullptr;
    }

    ostrel_test::JackMidiWriter pads{2};
    ostrel_test::JackMidiReader monitor;
    size_t seen = 0;
};

TEST_F(SamplerGridJackTest, RackEditOnTheSamplerReachesItsPages)
{
    ASSERT_NE(nullptr, newRenderedProject("Sampler", 8));
    settleOutput();
    // Marked first: the fixture's tear-down asks the server back to real time even when this
    // request did not end in time on a loaded machine but switched the server over all the same.
    serverFreewheels = true;
    const ostrel_test::PeerResult on = ostrel_test::runJackPeer({"jack_freewheel", "y"});
    ASSERT_EQ(0, on.exitStatus) << on.output;
    settleOutput();

    // The sampler into the first stack, as the module menu inserts it.
    ostrel_model::Group* stack = engineGroup("Stack 1");
    ASSERT_NE(stack, nullptr);
    const ostrel_base::EntityId stackId = stack->getEntityId();
    const size_t from = inbox.entries.size();
    sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui,
                          const ostrel_base::EntityId& hub) {
        ostrel_event::ModelEditCommand* cmd = ostrel_event::ModelEditCommand::create1201(
            mm, ui, hub, ostrel_base::String::create(mm, RuzirIdaveze::kRefStr), stackId, 0);
        cmd->setIndex(2);
        return cmd;
    });
    ASSERT_TRUE(pumpUntil([&] {
        return !(inbox.moduleAddedSince(from, kSgSamplerName) == ostrel_base::EntityId{}) &&
               engineSampler() != nullptr;
    })) << logs.take();
    const ostrel_base::EntityId samplerId = inbox.moduleAddedSince(from, kSgSamplerName);
    // A new sampler holds zone 0 from the start: the panel's "add zone" (1710) makes zone 1.
    sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui,
                          const ostrel_base::EntityId&) {
        return ostrel_base::StandardMessage::create(mm, RuzirIdaveze::kEvAddZone, ui, samplerId, nullptr, nullptr);
    });
    ASSERT_TRUE(pumpUntil([&] { return engineSampler()->getNumZones() == 2 && engineSampler()->getZoneInfo(1); }));
    settleOutput();

    // User 1: rack navigation, the sampler's pad amber low in column 0 (stack 1), row 0.
    play(sgTapTop(5));
    SgPads nav = sgFill(kO);
    nav[0] = kAl;
    expectNext(sgModeLights(kO, kYe, kO, kO) + sgFrame(nav, -1, kO), "rack navigation");

    // Its pad: rack edit on the sampler, page 0 drawn with scene button 0 lit. The current
    // zone is zone 0, the new sampler's own: the page shows a new zone's values.
    play(sgTapPad(0, 0));
    const SgMsgs entered = settleOutput();
    const SgMsgs page0 = sgFrame(sgStartPage(), 0, kGf);
    ASSERT_GE(entered.size(), page0.size()) << sgText(entered);
    EXPECT_EQ(sgText(page0), sgText(SgMsgs(entered.end() - long(page0.size()), entered.end())));
    const SgMsgs edit = sgModeLights(kO, kO, kGf, kO);
    EXPECT_NE(std::search(entered.begin(), entered.end(), edit.begin(), edit.end()), entered.end())
        << "User 2 lit for rack edit\n" << sgText(entered);

    // Scene button 1 twice: the zone page; zone 0's pad red (the current zone), zone 1's amber
    // low.
    play(sgTapScene(1));
    settleOutput();
    play(sgTapScene(1));
    SgPads zones = sgFill(kO);
    zones[0] = kRf;
    zones[1] = kAl;
    expectNext(sgFrame(zones, 1, kRf), "scene 1 twice: page 9");
    // Zone 1 chosen: its pad red, then the page again for the new current zone.
    play(sgTapPad(0, 1));
    zones[0] = kAl;
    zones[1] = kRf;
    expectNext(SgMsgs{sgLed(0, 0, kAl), sgLed(0, 1, kRf)} + sgFrame(zones, 1, kRf), "zone 1 current");
    RuzirIdaveze* sampler = engineSampler();
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->getCurrZoneIndex(), 1);

    // Scene button 2: the filter page.
    play(sgTapScene(2));
    expectNext(sgFrame(sgFilterPage(0), 2, kGf), "scene 2: the filter page");
    // Resonance pad 7: the row redrawn at once; the grid follows the sampler's changes with
    // no panel open too, so the page marked by the change is drawn again once the pads rest.
    play(sgTapPad(3, 7));
    SgMsgs row;
    for (uint32_t c = 0; c < 8; ++c)
        row.push_back(sgLed(3, c, c == 7 ? kYe : kRl));
    expectNext(row + sgFrame(sgFilterPage(7), 2, kGf), "resonance 1");
    EXPECT_FLOAT_EQ(sampler->getZoneParmFloat(RuzirIdaveze::kFilterResonance, 1), 1.0f);

    // Scene button 3: the buffer page; E on the upper keyboard, the gap between E and F nothing.
    play(sgTapScene(3));
    expectNext(sgFrame(sgBufferPage(5, 0), 3, kGf), "scene 3: the buffer page");
    play(sgTapPad(4, 3));
    expectNext({}, "no key between E and F");
    play(sgTapPad(5, 2));
    expectNext(SgMsgs{sgLed(5, 0, kAl), sgLed(5, 2, kRf)} + sgFrame(sgBufferPage(5, 2), 3, kGf), "E: interval 4");
    // Drawn again from the module: the same picture.
    play(sgTapScene(3));
    expectNext(sgFrame(sgBufferPage(5, 2), 3, kGf), "scene 3 again");
    play(sgTapScene(2));
    expectNext(sgFrame(sgFilterPage(7), 2, kGf), "scene 2 again");
    play(sgTapScene(3));
    settleOutput();
    EXPECT_EQ(sampler->getZoneParmInt(RuzirIdaveze::kInterval, 1), 4);

    // Scene button 0 from page 3: page 0, then its alternate page 8, then page 0 again.
    play(sgTapScene(0));
    expectNext(sgFrame(sgStartPage(), 0, kGf), "scene 0: page 0");
    play(sgTapScene(0));
    expectNext(sgFrame(sgFill(kAl), 0, kRf), "scene 0 again: page 8");
    play(sgTapScene(0));
    expectNext(sgFrame(sgStartPage(), 0, kGf), "scene 0 a third time: page 0");
}

} // namespace
} // namespace ostrel_sampler_grid_jack_test
