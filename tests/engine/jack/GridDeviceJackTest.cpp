// Each Launchpad model on a real JACK server, the whole application booted: a JACK client of
// the test's own plays the device (its output is the set-up's MIDI input) and a reader of the
// test's own stands at the set-up's MIDI output (a full MK2 redraw is more messages in a cycle
// than jack_midi_dump's ring holds), both opened before the application starts so the bytes
// sent at registration are heard. What the system sends after each gesture is compared, byte
// for byte, with messages built here from the devices' own tables (pad and button numbering,
// palette, mode lights), never from the dispatch's code. Frames and single pads no gesture of
// an empty project lights (the corner pads, an unlisted colour) are sent to the dispatch as the
// grid managers send them; a flood of random device messages must leave the grid working.

#include "base/ArrayList.h"
#include "base/ParamValue.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/LaunchpadMessage.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"
#include "plat/UserDefaults.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_grid_jack_test {
namespace {

constexpr const char* kPads = "gd-pads";
constexpr const char* kPadsOut = "gd-pads:out";
constexpr const char* kMonitor = "gd-monitor";
constexpr const char* kMonitorIn = "gd-monitor:in";

using Msg = std::vector<uint8_t>;
using Msgs = std::vector<Msg>;

enum class Family { Classic, Mk2, Programmer };

// One model as the device tables give it.
struct GridModelRow {
    const char* name;
    Family family;
    uint32_t setupType;
    uint32_t channel; // the set-up's MIDI channel, 1..16, 0 for any
    Msg setupSysex;   // sent at registration (empty: none)
    uint8_t topIn[8]; // controllers read as top buttons 0..7
    uint8_t topLed[8]; // what lights top buttons 0..7 (controller or note)
};

// The test list (and so each CTest entry's name) shows the model, not the row's bytes, which
// hold pointers and would change from build to build.
void PrintTo(const GridModelRow& row, std::ostream* out) { *out << row.name; }

const GridModelRow kRows[] = {
    {"Classic", Family::Classic, 1, 0, {}, {104, 105, 106, 107, 108, 109, 110, 111},
     {104, 105, 106, 107, 108, 109, 110, 111}},
    {"Mk2", Family::Mk2, 18, 0, {}, {104, 105, 106, 107, 108, 109, 110, 111}, {104, 105, 106, 107, 108, 109, 110, 111}},
    {"X", Family::Programmer, 24, 1, {0xF0, 0x00, 0x20, 0x29, 0x02, 0x0C, 0x0E, 0x01, 0xF7},
     {91, 92, 93, 94, 95, 96, 97, 98}, {91, 92, 93, 94, 95, 96, 97, 98}},
    {"Pro", Family::Programmer, 19, 0, {}, {91, 92, 93, 94, 95, 96, 97, 98}, {91, 92, 93, 94, 95, 96, 97, 98}},
    {"Pro3", Family::Programmer, 22, 0, {0xF0, 0x00, 0x20, 0x29, 0x02, 0x0E, 0x00, 0x11, 0x00, 0x00, 0xF7},
     {80, 70, 91, 92, 93, 94, 95, 96}, {80, 70, 91, 92, 93, 94, 95, 96}},
    {"Mini3", Family::Programmer, 23, 0, {0xF0, 0x00, 0x20, 0x29, 0x02, 0x0D, 0x0E, 0x01, 0xF7},
     {91, 92, 93, 94, 95, 96, 97, 98}, {91, 92, 93, 94, 95, 96, 97, 98}},
};

// The classic colour codes the frames and lights use, and one the MK2 palette lacks (a classic
// code: green medium, red full).
constexpr uint8_t kOff = 12, kRedFull = 15, kGreenFull = 60, kYellow = 62, kAmberFull = 63, kUnlisted = 47;

// The MK2 palette of the codes (any other code is 0).
uint8_t palette(uint8_t code)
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

// What the device is sent and what it sends, from its tables.
struct Device {
    const GridModelRow& row;

    bool classic() const { return row.family == Family::Classic; }
    uint8_t colour(uint8_t code) const { return classic() ? code : palette(code); }
    uint8_t padNote(uint32_t r, uint32_t c) const { return uint8_t(classic() ? 16 * r + c : 10 * (7 - r) + c + 11); }
    uint8_t sideNote(uint32_t r) const { return uint8_t(classic() ? 16 * r + 8 : 89 - 10 * r); }
    Msg led(uint32_t r, uint32_t c, uint8_t code) const { return {0x90, padNote(r, c), colour(code)}; }
    Msg sideLed(uint32_t r, uint8_t code) const { return {0x90, sideNote(r), colour(code)}; }
    Msg topLed(uint32_t i, uint8_t code) const
    {
        if (row.family == Family::Programmer)
            return {0x90, row.topLed[i], colour(code)};
        return {0xB0, row.topLed[i], colour(code)};
    }
    // A whole frame: the classic two LEDs a message on channel 3, the MK2 family one a note.
    Msgs frame(const uint8_t pads[64], const uint8_t sides[8], const uint8_t tops[4]) const
    {
        Msgs out;
        if (classic()) {
            for (uint32_t i = 0; i < 64; i += 2)
                out.push_back({0x92, pads[i], pads[i + 1]});
            for (uint32_t i = 0; i < 8; i += 2)
                out.push_back({0x92, sides[i], sides[i + 1]});
        } else {
            for (uint32_t i = 0; i < 64; ++i)
                out.push_back(led(i / 8, i % 8, pads[i]));
            for (uint32_t r = 0; r < 8; ++r)
                out.push_back(sideLed(r, sides[r]));
        }
        for (uint32_t i = 0; i < 4; ++i)
            out.push_back(topLed(i, tops[i]));
        return out;
    }
    // A frame dark but for the pads and buttons `lit` names: index 0..63 a pad (row-major),
    // 64..71 a right-hand button, 72..75 a top button.
    Msgs frameWith(std::initializer_list<std::pair<uint32_t, uint8_t>> lit) const
    {
        uint8_t all[76];
        std::fill(all, all + 76, kOff);
        for (const auto& [at, code] : lit)
            all[at] = code;
        return frame(all, all + 64, all + 72);
    }
    Msgs darkFrame() const
    {
        uint8_t pads[64], sides[8], tops[4];
        std::fill(pads, pads + 64, kOff);
        std::fill(sides, sides + 8, kOff);
        std::fill(tops, tops + 4, kOff);
        return frame(pads, sides, tops);
    }
    // The four mode buttons (top 4 to 7).
    Msgs modeLights(uint8_t a, uint8_t b, uint8_t c, uint8_t d) const
    {
        return {topLed(4, a), topLed(5, b), topLed(6, c), topLed(7, d)};
    }
    Msgs arrows(uint8_t up, uint8_t down, uint8_t left, uint8_t right) const
    {
        return {topLed(0, up), topLed(1, down), topLed(2, left), topLed(3, right)};
    }
    Msgs sides(int32_t lit) const
    {
        Msgs out;
        for (uint32_t r = 0; r < 8; ++r)
            out.push_back(sideLed(r, int32_t(r) == lit ? kAmberFull : kOff));
        return out;
    }
    // Press and release of top button i, as the device sends them.
    Msgs tapTop(uint32_t i, uint8_t status = 0xB0) const { return {{status, row.topIn[i], 0x7F}, {status, row.topIn[i], 0}}; }
    Msgs tapSide(uint32_t r) const
    {
        if (row.family == Family::Programmer)
            return {{0xB0, uint8_t(89 - 10 * r), 0x7F}, {0xB0, uint8_t(89 - 10 * r), 0}};
        return {{0x90, sideNote(r), 0x7F}, {0x90, sideNote(r), 0}};
    }
    Msgs tapPad(uint32_t r, uint32_t c) const { return {{0x90, padNote(r, c), 0x7F}, {0x90, padNote(r, c), 0}}; }
};

Msgs operator+(Msgs a, const Msgs& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string tail(const std::string& s, size_t n) { return s.size() > n ? s.substr(s.size() - n) : s; }

std::string text(const Msgs& messages)
{
    std::string out;
    char hex[4];
    for (const Msg& m : messages) {
        for (size_t i = 0; i < m.size(); ++i) {
            snprintf(hex, sizeof hex, "%02x", unsigned(m[i]));
            out += (i ? " " : "") + std::string(hex);
        }
        out += "\n";
    }
    return out;
}

class GridDeviceJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>,
                           public ::testing::WithParamInterface<GridModelRow> {
protected:
    using Base = ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>;

    // Every byte is compared from the registration on, before the server can freewheel (an
    // application cannot start on a freewheeling server). The server runs synchronously:
    // in its default mode a loaded machine has it run cycles without the application's client
    // or the reader, and what was written for such a cycle is never read (the registration's
    // frame went so under AddressSanitizer); synchronously each cycle waits for every client.
    static void SetUpTestSuite() { startSuiteServer({"-S"}); }

    void SetUp() override
    {
        ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
        Base::SetUp();
    }
    void beforeBoot() override
    {
        writeSetup(GetParam());
        ASSERT_TRUE(monitor.open(kMonitor));
        ASSERT_TRUE(pads.open(kPads));
    }
    void TearDown() override
    {
        Base::TearDown();
        pads.close();
        monitor.close();
    }
    static void writeSetup(const GridModelRow& row)
    {
        ostrel_test::TestDomain dom;
        ostrel_model::GridControllerSpec* spec = nullptr;
        switch (row.setupType) {
        case 1: spec = ostrel_model::GridControllerSpec::create(dom.mm); break;
        case 18: spec = ostrel_model::Lpad2ControllerSpec::create(dom.mm); break;
        case 24: spec = ostrel_model::LpadXControllerSpec::create(dom.mm); break;
        case 19: spec = ostrel_model::LpadProControllerSpec::create(dom.mm); break;
        case 22: spec = ostrel_model::LpadPro3ControllerSpec::create(dom.mm); break;
        default: spec = ostrel_model::LpadMini3ControllerSpec::create(dom.mm); break;
        }
        spec->setName(ostrel_base::String::create(dom.mm, "Pads"));
        spec->setUuid(ostrel_base::String::create(dom.mm, "Pads"));
        spec->setSetupType(row.setupType);
        spec->setMidiInputName(0, ostrel_base::String::create(dom.mm, kPadsOut));
        spec->setMidiOutputName(0, ostrel_base::String::create(dom.mm, kMonitorIn));
        spec->setMidiChannel(0, row.channel);
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(dom.mm, spec));
    }
    Msgs heard() { return monitor.messages(); }
    // How many messages were heard: polls ask this, never for a copy of them all (after a flood
    // that copy is tens of thousands of vectors, slow enough under a sanitizer on a busy machine
    // to starve the loop that waits for the output to settle).
    size_t heardCount() const { return monitor.count(); }
    // The last `n` messages heard, as text (for failure messages).
    std::string lastHeard(size_t n)
    {
        const Msgs all = heard();
        return text(Msgs(all.end() - long(std::min(n, all.size())), all.end()));
    }
    // Waits for `expected.size()` new messages and a quiet spell, then compares them.
    void expectNext(const Msgs& expected, const char* step)
    {
        pumpUntil([&] { return heardCount() >= seen + expected.size(); });
        quietSpell(150);
        const Msgs all = heard();
        const Msgs got(all.begin() + long(std::min(seen, all.size())), all.end());
        seen = all.size();
        EXPECT_EQ(text(expected), text(got)) << step << "\n" << logs.take();
        EXPECT_EQ(0u, monitor.lost());
    }
    void play(const Msgs& messages)
    {
        ASSERT_TRUE(pumpUntil([&] { return !pads.nowPending(); }));
        ASSERT_TRUE(pads.sendNow(messages));
        ASSERT_TRUE(pumpUntil([&] { return !pads.nowPending(); }));
    }

    // A quiet spell of the reader (BootedAppJackTest::quietSpell).
    bool quietSpell(int ms, int timeoutMs = kStepTimeoutMs)
    {
        return Base::quietSpell([&] { return heardCount(); }, ms, timeoutMs);
    }

    // Waits until something new was heard and then nothing more for a 300 ms spell.
    bool quiet() { return pumpUntil([&] { return heardCount() > seen; }) && quietSpell(300); }

    // Waits until nothing more was heard for a 300 ms spell, whether or not anything new came:
    // what the switch to freewheeling may bring passes. quiet() would wait out its whole
    // deadline when nothing comes (most runs), a minute and more with CI's deadlines.
    bool settle() { return quietSpell(300); }

    // The set-up's dispatch in the dispatcher (made at the start, kept for the whole run).
    ostrel_base::EntityId dispatchId()
    {
        ostrel_base::ArrayList* list = boot->getDispatcher()->getRemoteDispatches();
        auto* dispatch = list && list->size() == 1 ? dynamic_cast<ostrel_model::GridRemoteDispatch*>(list->get(0)) : nullptr;
        return dispatch ? dispatch->getEntityId() : ostrel_base::EntityId{};
    }
    // A frame as a grid manager sends it: the 78-integer array of a 7571 message, dark but for
    // `lit` (indexed as in Device::frameWith).
    void sendManagerFrame(std::initializer_list<std::pair<uint32_t, uint8_t>> lit)
    {
        const ostrel_base::EntityId target = dispatchId();
        ASSERT_FALSE(target == ostrel_base::EntityId{});
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui, const ostrel_base::EntityId&) {
            using Disp = ostrel_model::GridRemoteDispatch;
            ostrel_base::ParamValueArray* frame = ostrel_base::ParamValueArray::create(mm, Disp::kFrameSize);
            frame->setValue(0, ostrel_base::ParamValue::fromInt(8));
            frame->setValue(1, ostrel_base::ParamValue::fromInt(8));
            for (uint32_t i = 2; i < Disp::kFrameSize; ++i)
                frame->setValue(i, ostrel_base::ParamValue::fromInt(kOff));
            for (const auto& [at, code] : lit)
                frame->setValue(2 + at, ostrel_base::ParamValue::fromInt(code));
            return ostrel_base::StandardMessage::create(mm, Disp::kFrame, ui, target, nullptr, frame);
        });
    }
    // One pad as a grid manager of the MK2 family asks for it (7573, index row-major).
    void sendManagerPad(uint32_t index, uint8_t code)
    {
        const ostrel_base::EntityId target = dispatchId();
        ASSERT_FALSE(target == ostrel_base::EntityId{});
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui, const ostrel_base::EntityId&) {
            return ostrel_model::LaunchpadMessage::create(mm, ui, target, ostrel_model::GridRemoteDispatch::kOnePad, index, code);
        });
    }

    ostrel_test::JackMidiWriter pads{2};
    ostrel_test::JackMidiReader monitor;
    size_t seen = 0;
};

TEST_P(GridDeviceJackTest, RegistrationFramesButtonsAndPadsAreTheDevicesOwnBytes)
{
    const Device dev{GetParam()};
    const uint8_t o = kOff;

    // Registration: the classic's reset and X-Y layout or the programmer-mode switch, then the
    // rack-navigation lights and frame (no project: every pad dark).
    Msgs reg;
    if (dev.classic())
        reg = {{0xB0, 0, 0}, {0xB0, 0, 1}};
    else if (!GetParam().setupSysex.empty())
        reg = {GetParam().setupSysex};
    expectNext(reg + dev.modeLights(o, kYellow, o, o) + dev.darkFrame(), "registration");

    // A project: the classic is reset again; rack navigation is drawn again (the default
    // project's stack has no module with pad pages). How the redraw interleaves with the
    // stack's arrival depends on the threads' timing: so every message up to the quiet spell
    // belongs to it, and the last is the dark frame (OpeningAProjectDrawsTheGridOnce counts it).
    ASSERT_NE(nullptr, newRenderedProject("Pads", 8));
    // The redraws may pause longer than a quiet spell on a loaded machine: the dark frame that
    // ends them is waited for, then the spell.
    const Msgs frameAfterProject = dev.darkFrame();
    ASSERT_TRUE(pumpUntil([&] {
        const Msgs all = heard();
        return all.size() >= seen + frameAfterProject.size() &&
               Msgs(all.end() - long(frameAfterProject.size()), all.end()) == frameAfterProject;
    })) << text(heard());
    ASSERT_TRUE(quiet());
    {
        const Msgs all = heard();
        const Msgs got(all.begin() + long(seen), all.end());
        seen = all.size();
        const Msgs lights = dev.modeLights(o, kYellow, o, o);
        const Msgs frame = dev.darkFrame();
        Msgs allowed = lights + frame;
        if (dev.classic())
            allowed = allowed + Msgs{{0xB0, 0, 0}, {0xB0, 0, 1}};
        for (const Msg& m : got)
            EXPECT_NE(allowed.end(), std::find(allowed.begin(), allowed.end(), m)) << text({m});
        ASSERT_GE(got.size(), frame.size());
        EXPECT_EQ(text(frame), text(Msgs(got.end() - long(frame.size()), got.end()))) << "a project";
        if (dev.classic()) {
            // The reset goes out as one pair; the registration's last redraw may still be
            // arriving ahead of it on a loaded machine.
            const Msgs reset{{0xB0, 0, 0}, {0xB0, 0, 1}};
            EXPECT_NE(got.end(), std::search(got.begin(), got.end(), reset.begin(), reset.end())) << text(got);
        }
    }
    freewheelServer();
    // The application can answer the switch to freewheeling with one more rack-navigation
    // redraw (seen under load): let whatever comes pass before the presses.
    ASSERT_TRUE(settle());
    seen = heardCount();

    // Session (top 4): the preset grid. A press on another channel first, which a channel-1
    // device ignores. The manager answers column by column: column 0 is the first stack, its
    // one preset current (green full); every other pad, (0, 7) and (7, 0) among them, dark.
    Msgs session = dev.tapTop(4);
    if (GetParam().channel == 1)
        session = dev.tapTop(4, 0xB1) + session;
    play(session);
    Msgs presetColumns;
    for (uint32_t c = 0; c < 8; ++c)
        for (uint32_t r = 0; r < 8; ++r)
            presetColumns.push_back(dev.led(r, c, c == 0 && r == 0 ? kGreenFull : o));
    expectNext(dev.modeLights(kRedFull, o, o, o) + dev.sides(-1) + dev.arrows(kGreenFull, o, kGreenFull, o) + presetColumns,
               "Session");

    // Down: preset page 1 (no presets there); right: section 1 (no stacks there).
    Msgs dark;
    for (uint32_t c = 0; c < 8; ++c)
        for (uint32_t r = 0; r < 8; ++r)
            dark.push_back(dev.led(r, c, o));
    play(dev.tapTop(1));
    expectNext(dev.sides(-1) + dev.arrows(kAmberFull, o, kGreenFull, o) + dark, "down");
    play(dev.tapTop(3));
    expectNext(dev.sides(-1) + dev.arrows(kAmberFull, o, o, kGreenFull) + dark, "right");

    // Mixer (top 7): its light, page 0 on the right-hand column, then the manager's eight
    // mixer columns (section 1 has no stacks: all dark); right-hand button 1 selects page 1
    // (the release selects it again and draws nothing).
    play(dev.tapTop(7));
    expectNext(dev.modeLights(o, o, o, kAmberFull) + dev.sides(0) + dev.arrows(o, o, o, kGreenFull) + dark, "Mixer");
    play(dev.tapSide(1));
    expectNext(dev.sides(1) + dev.arrows(o, o, o, kGreenFull) + dark, "right-hand 1");

    // User 2 (top 6): rack edit with no module picked is a dark frame.
    play(dev.tapTop(6));
    expectNext(dev.modeLights(o, o, kGreenFull, o) + dev.darkFrame(), "User 2");

    // User 1 (top 5): rack navigation again, always drawn.
    play(dev.tapTop(5));
    expectNext(dev.modeLights(o, kYellow, o, o) + dev.darkFrame(), "User 1");

    // Pads (0, 7) and (7, 0) and up and left in rack navigation with no module there: nothing.
    play(dev.tapPad(0, 7) + dev.tapPad(7, 0) + dev.tapTop(0) + dev.tapTop(2));
    expectNext({}, "pads on empty slots");

    // The corners and the colours no gesture of this project lights, sent to the dispatch as a
    // grid manager sends them (the frames of the managers' pages go the same way): a frame with
    // only (0, 7) lit, one with only (7, 0) lit, one with an unlisted colour on a pad, the
    // bottom right-hand button and the last top button; then single pads on the corners, one
    // of them in the unlisted colour and one put out again with 12. The MK2 family has no
    // palette entry for 12 or the unlisted code and sends both as velocity 0; the classic
    // sends the code itself.
    sendManagerFrame({{7, kGreenFull}});
    expectNext(dev.frameWith({{7, kGreenFull}}), "frame lighting (0, 7)");
    sendManagerFrame({{56, kRedFull}});
    expectNext(dev.frameWith({{56, kRedFull}}), "frame lighting (7, 0)");
    sendManagerFrame({{27, kUnlisted}, {71, kUnlisted}, {75, kUnlisted}});
    expectNext(dev.frameWith({{27, kUnlisted}, {71, kUnlisted}, {75, kUnlisted}}), "a frame with an unlisted colour");
    sendManagerPad(7, kAmberFull);
    expectNext({dev.led(0, 7, kAmberFull)}, "pad (0, 7) alone");
    sendManagerPad(56, kUnlisted);
    expectNext({dev.led(7, 0, kUnlisted)}, "pad (7, 0) in an unlisted colour");
    sendManagerPad(7, kOff);
    expectNext({dev.led(0, 7, kOff)}, "pad (0, 7) put out");
    if (!dev.classic()) {
        // From the table, not from the palette function above.
        EXPECT_EQ(text({{0x90, 88, 0}, {0x90, 11, 0}, {0x90, 11, 0}}),
                  text({dev.led(0, 7, kOff), dev.led(7, 0, kUnlisted), dev.led(7, 0, kOff)}));
    }
    EXPECT_EQ(std::string::npos, logs.take().find("dropped")) << "a well-formed frame is drawn";
    {
    }
}

// Opening a project resets a classic Launchpad once (the MK2 family has no such reset) and
// draws rack navigation once: its mode lights and one frame, never a second copy of them.
// Whatever comes is waited for until the output stays quiet for a whole second, so a second
// redraw arriving late on a loaded machine is still counted.
TEST_P(GridDeviceJackTest, OpeningAProjectDrawsTheGridOnce)
{
    const Device dev{GetParam()};
    const uint8_t o = kOff;
    // The registration draws in real time at the start (the test above compares its bytes):
    // here it only has to have begun; the quiet second below lets the rest of it pass.
    ASSERT_TRUE(pumpUntil([&] { return heardCount() > 0; })) << logs.take();
    // Until the output stays quiet for a whole second.
    auto settled = [&] { return quietSpell(1000); };
    // Freewheeling, the reader runs in every cycle the application writes in: on a loaded
    // machine in real time it would miss some of what was sent. Whatever the switch brings
    // passes before the project.
    freewheelServer();
    ASSERT_TRUE(settled());
    seen = heardCount();

    ASSERT_NE(nullptr, newRenderedProject("Once", 8));
    const Msgs frame = dev.darkFrame();
    ASSERT_TRUE(pumpUntil([&] {
        const Msgs all = heard();
        return all.size() >= seen + frame.size() && Msgs(all.end() - long(frame.size()), all.end()) == frame;
    })) << text(heard());
    ASSERT_TRUE(settled());
    const Msgs all = heard();
    const Msgs got(all.begin() + long(seen), all.end());
    const Msgs reset = dev.classic() ? Msgs{{0xB0, 0, 0}, {0xB0, 0, 1}} : Msgs{};
    EXPECT_EQ(text(reset + dev.modeLights(o, kYellow, o, o) + frame), text(got)) << logs.take();
    EXPECT_EQ(0u, monitor.lost());
}

// 10,000 random messages from the device, the way a faulty or foreign device sends them: its
// own notes and controllers at any velocity on any channel, any channel message, system-
// exclusive messages, and broken ones (lone data bytes, a status byte in a data byte's place,
// real-time bytes, truncated messages). They go in batches of 100, each in one cycle, the
// engine given cycles to drain between batches. The application stays up, every byte it sends
// the device is a well-formed LED message of the device's own map, and afterwards the grid
// answers User 1 with exactly the rack-navigation lights and frame.
TEST_P(GridDeviceJackTest, TenThousandRandomMessagesLeaveTheGridWorking)
{
    const Device dev{GetParam()};
    const uint8_t o = kOff;
    ASSERT_NE(nullptr, newRenderedProject("Flood", 8));
    ASSERT_TRUE(quiet());
    freewheelServer();
    ASSERT_TRUE(settle());
    seen = heardCount();

    std::mt19937 rng(0x6d5u + GetParam().setupType);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    auto randomMessage = [&]() -> Msg {
        const uint32_t kind = pick(10);
        if (kind < 4) {
            // The device's own kinds: note-ons (velocity 0 among them), note-offs and
            // controllers, mostly on channel index 0, the top-button controllers often.
            const uint8_t channel = uint8_t(pick(4) == 0 ? pick(16) : 0);
            const uint8_t status = uint8_t((pick(3) == 0 ? 0xB0 : pick(4) == 0 ? 0x80 : 0x90) | channel);
            uint8_t number = uint8_t(pick(128));
            if ((status & 0xF0) == 0xB0 && pick(2) == 0)
                number = dev.row.topIn[pick(8)];
            const uint8_t value = uint8_t(pick(3) == 0 ? 0 : pick(3) == 0 ? 127 : pick(128));
            return {status, number, value};
        }
        if (kind < 7) {
            const uint8_t status = uint8_t(0x80 + pick(0x70));
            const uint8_t hi = status & 0xF0;
            if (hi == 0xC0 || hi == 0xD0)
                return {status, uint8_t(pick(128))};
            return {status, uint8_t(pick(128)), uint8_t(pick(128))};
        }
        if (kind < 9) {
            // System exclusive, sometimes the head of the devices' own.
            Msg m{0xF0};
            if (pick(2) == 0)
                m.insert(m.end(), {0x00, 0x20, 0x29, 0x02});
            const uint32_t n = pick(24);
            for (uint32_t i = 0; i < n; ++i)
                m.push_back(uint8_t(pick(128)));
            m.push_back(0xF7);
            return m;
        }
        // Broken: one to four bytes of anything.
        Msg m(1 + pick(4));
        for (uint8_t& b : m)
            b = uint8_t(pick(256));
        return m;
    };
    constexpr uint32_t kFloodMessages = 10000, kFloodBatch = 100;
    for (uint32_t sent = 0; sent < kFloodMessages; sent += kFloodBatch) {
        Msgs batch;
        for (uint32_t i = 0; i < kFloodBatch; ++i)
            batch.push_back(randomMessage());
        play(batch);
        ASSERT_TRUE(cyclesPass(4)) << "the engine stopped after " << sent + kFloodBatch << " messages\n" << logs.take();
    }
    // Drained: nothing more for a whole second (longer than any timed gesture a press may have
    // begun), however long the dispatcher takes to work through the flood on a busy machine.
    ASSERT_TRUE(quietSpell(1000, 120000)) << "the output never went quiet; the last messages:\n"
                 << lastHeard(40)
                 << "the log's end:\n" << tail(logs.take(), 6000);
    ASSERT_TRUE(cyclesPass(8)) << "the engine is still rendering";

    // Every message sent meanwhile is an LED message of the device's map.
    const Msgs all = heard();
    EXPECT_EQ(0u, monitor.lost());
    auto padOrSideNote = [&](uint8_t n) {
        if (dev.classic())
            return (n & 0x0F) <= 8;
        return n >= 11 && n <= 89 && n % 10 >= 1 && n % 10 <= 9;
    };
    const uint8_t* topLeds = GetParam().topLed;
    size_t malformed = 0;
    for (size_t i = seen; i < all.size(); ++i) {
        const Msg& m = all[i];
        bool ok = m.size() == 3 && m[1] < 0x80 && m[2] < 0x80;
        if (ok) {
            const bool top = std::find(topLeds, topLeds + 8, m[1]) != topLeds + 8;
            if (m[0] == 0x92)
                ok = dev.classic(); // two LED colours, any codes
            else if (m[0] == 0x90)
                ok = padOrSideNote(m[1]) || (GetParam().family == Family::Programmer && top);
            else if (m[0] == 0xB0)
                ok = GetParam().family != Family::Programmer && (top || (dev.classic() && m[1] == 0 && m[2] <= 1));
            else
                ok = false;
        }
        if (!ok && ++malformed <= 5)
            ADD_FAILURE() << "not an LED message of the device: " << text({m});
    }
    EXPECT_EQ(0u, malformed);
    // The presses among them reached the grid: it changed modes and redrew many times.
    EXPECT_GT(all.size() - seen, 10 * dev.darkFrame().size()) << "the flood drew too little";
    seen = all.size();

    // Every top button let go, then User 1: rack navigation, exactly.
    Msgs releases;
    for (uint32_t i = 0; i < 8; ++i)
        releases.push_back({0xB0, GetParam().topIn[i], 0});
    play(releases);
    quietSpell(300);
    seen = heardCount();
    play(dev.tapTop(5));
    expectNext(dev.modeLights(o, kYellow, o, o) + dev.darkFrame(), "User 1 after the flood");
}

INSTANTIATE_TEST_SUITE_P(Models, GridDeviceJackTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<GridModelRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ostrel_grid_jack_test
