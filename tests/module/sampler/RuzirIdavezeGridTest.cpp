// The sampler's pad-grid pages through the real grid dispatch and grid manager of a Launchpad
// MK2 set-up, both in the sampler's engine domain: the device's notes go into the dispatch, the
// manager hands rack-edit presses to the sampler, and what the device is sent is captured byte
// for byte and compared with frames and LEDs written here from the page layouts and the MK2's
// own tables (pad note 10 x (7 - row) + column + 11, right-hand note 89 - 10 x row, palette).

#include "module/sampler/SamplerPlayFixture.h"

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/GridRemoteManager.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"
#include "module/sampler/ZarizaZez.h"
#include "plat/MidiOutputPort.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace ostrel_sampler_test {
namespace {

using ostrel_model::GridRemoteDispatch;
using ostrel_model::GridRemoteManager;
using RzgBytes = std::vector<uint8_t>;
using RzgPads = std::array<uint8_t, 64>;

constexpr uint8_t kO = 12, kRl = 13, kRf = 15, kGl = 28, kAl = 29, kGf = 60, kYe = 62, kAf = 63;

// The MK2 palette of the classic codes (any other code is 0).
uint8_t rzgPalette(uint8_t code)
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
uint8_t rzgPadNote(uint32_t r, uint32_t c) { return uint8_t(10 * (7 - r) + c + 11); }
RzgBytes rzgLed(uint32_t r, uint32_t c, uint8_t code) { return {0x90, rzgPadNote(r, c), rzgPalette(code)}; }
RzgBytes operator+(RzgBytes a, const RzgBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// A whole frame: the 64 pads, the right-hand buttons (`scene` lit in `sceneCode`), the four
// top buttons off.
RzgBytes rzgFrame(const RzgPads& pads, int32_t scene, uint8_t sceneCode)
{
    RzgBytes out;
    for (uint32_t i = 0; i < 64; ++i)
        out = out + rzgLed(i / 8, i % 8, pads[i]);
    for (uint32_t r = 0; r < 8; ++r)
        out = out + RzgBytes{0x90, uint8_t(89 - 10 * r), rzgPalette(int32_t(r) == scene ? sceneCode : kO)};
    for (uint8_t i = 0; i < 4; ++i)
        out = out + RzgBytes{0xB0, uint8_t(104 + i), rzgPalette(kO)};
    return out;
}
RzgPads rzgFill(uint8_t code)
{
    RzgPads p;
    p.fill(code);
    return p;
}
void rzgRow(RzgPads& p, uint32_t row, std::initializer_list<uint8_t> codes)
{
    uint32_t c = 0;
    for (uint8_t code : codes)
        p[row * 8 + c++] = code;
}
// Readable bytes for a difference: one message a line.
std::string rzgText(const RzgBytes& b)
{
    std::string out;
    char hex[8];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02x%s", unsigned(b[i]), (i % 3 == 2) ? "\n" : " ");
        out += hex;
    }
    return out;
}

class RzgCapture : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t* data, uint32_t length, uint64_t) override { bytes.insert(bytes.end(), data, data + length); }
    RzgBytes bytes;
};

class SamplerGridTest : public SamplerPlayTest {
protected:
    void SetUp() override
    {
        SamplerPlayTest::SetUp();
        engine->bind();
        ostrel_base::MemoryManager* mm = engine->mm;
        auto str = [mm](const char* t) { return ostrel_base::String::create(mm, t); };
        sources = ostrel_base::HashMap::create(mm, 0, 7);
        destinations = ostrel_base::HashMap::create(mm, 0, 7);
        sources->retain();
        destinations->retain();
        input = ostrel_model::MidiEndpoint::create(mm);
        input->setupForPort(str("Pads In"), "Pads In", ostrel_model::MidiEndpoint::kDirInput);
        sources->set(str("Pads In"), input);
        out = ostrel_model::MidiOutputEndpoint::create(mm);
        out->setupForPort(str("Pads Out"), "Pads Out", ostrel_model::MidiEndpoint::kDirOutput);
        out->initBuffers();
        out->setOutputPort(&port);
        destinations->set(str("Pads Out"), out);
        ostrel_model::GridControllerSpec* spec = ostrel_model::Lpad2ControllerSpec::create(mm);
        spec->setName(str("Pads"));
        spec->setMidiInputName(0, str("Pads In"));
        spec->setMidiOutputName(0, str("Pads Out"));
        spec->setupForRemoteControl();
        dispatch = dynamic_cast<GridRemoteDispatch*>(spec->createRemoteDispatch(0, sources, destinations, nullptr, nullptr));
        manager = dynamic_cast<GridRemoteManager*>(spec->createRemoteManager(mm, 0, nullptr, nullptr));
        ASSERT_TRUE(dispatch && manager);
        manager->retain();
        dispatch->retain();
        // Counted time: each grid cycle is 100 ms later, past the manager's busy spell.
        manager->useCountedTime(&now);
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, manager->getEntityId()));
        gridCycle();
    }
    void TearDown() override
    {
        engine->bind();
        if (manager) {
            if (manager->isEnabled())
                manager->shutdown();
            manager->release();
            dispatch->shutdown();
            dispatch->release();
        }
        out->setOutputPort(nullptr);
        sources->releaseAll();
        destinations->releaseAll();
        sources->release();
        destinations->release();
        SamplerPlayTest::TearDown();
    }
    // A sampler of `zones` zones over `buffers` buffers in rack edit on the grid, page 0 drawn.
    RuzirIdaveze* edited(uint32_t zones, uint32_t buffers = 1)
    {
        RuzirIdaveze* m = player(zones, buffers);
        engine->bind();
        manager->selectModule(m);
        cc(110);
        take();
        return m;
    }
    void gridCycle()
    {
        engine->bind();
        now += 100'000'000;
        manager->serviceCycle(nullptr);
        dispatch->serviceCycle(nullptr);
    }
    void play(ostrel_event::MidiEvent* e)
    {
        engine->bind();
        if (dispatch->acceptsMidiEvent(input, e))
            dispatch->handleMidiEvent(input, e);
        gridCycle();
    }
    void cc(uint32_t number)
    {
        engine->bind();
        play(ostrel_event::MidiEvent::createControlChange(engine->mm, 0, float(number), 1.0f));
        play(ostrel_event::MidiEvent::createControlChange(engine->mm, 0, float(number), 0.0f));
    }
    void padDown(uint32_t r, uint32_t c)
    {
        engine->bind();
        play(ostrel_event::MidiEvent::createNoteOn(engine->mm, 0, float(rzgPadNote(r, c)), 1.0f));
    }
    void padUp(uint32_t r, uint32_t c)
    {
        engine->bind();
        play(ostrel_event::MidiEvent::createNoteOn(engine->mm, 0, float(rzgPadNote(r, c)), 0.0f));
    }
    void tap(uint32_t r, uint32_t c)
    {
        padDown(r, c);
        padUp(r, c);
    }
    void scene(uint32_t r)
    {
        engine->bind();
        play(ostrel_event::MidiEvent::createNoteOn(engine->mm, 0, float(89 - 10 * r), 1.0f));
        play(ostrel_event::MidiEvent::createNoteOn(engine->mm, 0, float(89 - 10 * r), 0.0f));
    }
    // What the device got since the last call, after one more quiet cycle (a marked grid is
    // redrawn there).
    RzgBytes take()
    {
        gridCycle();
        RzgBytes b;
        b.swap(port.bytes);
        return b;
    }
    // The page the sampler shows this grid.
    uint32_t page(RuzirIdaveze* m)
    {
        engine->bind();
        return m->getGridPage(manager);
    }
    void expectBytes(const RzgBytes& want, const char* step)
    {
        EXPECT_EQ(rzgText(take()), rzgText(want)) << step;
    }

    uint64_t now = 1'000'000'000;
    ostrel_base::HashMap* sources = nullptr;
    ostrel_base::HashMap* destinations = nullptr;
    ostrel_model::MidiEndpoint* input = nullptr;
    ostrel_model::MidiOutputEndpoint* out = nullptr;
    RzgCapture port;
    GridRemoteDispatch* dispatch = nullptr;
    GridRemoteManager* manager = nullptr;
};

// Page 0 of a new zone (start 0, no zoom, loop length note 60), as drawn on entering.
RzgPads rzgStartPage(int32_t startPad, int32_t lengthPad)
{
    RzgPads p = rzgFill(kO);
    for (uint32_t i = 0; i < 32; ++i)
        p[i] = int32_t(i) == startPad ? kAf : kGl;
    for (uint32_t i = 0; i < 24; ++i)
        p[32 + i] = int32_t(i) == lengthPad ? kAf : kRl;
    return p;
}

TEST_F(SamplerGridTest, EnteringRackEditDrawsPageZero)
{
    RuzirIdaveze* m = player(1);
    engine->bind();
    manager->selectModule(m);
    port.bytes.clear();
    cc(110);
    const RzgBytes all = take();
    const RzgBytes frame = rzgFrame(rzgStartPage(0, 2), 0, kGf);
    ASSERT_GE(all.size(), frame.size());
    EXPECT_EQ(rzgText(RzgBytes(all.end() - long(frame.size()), all.end())), rzgText(frame));
    EXPECT_EQ(m->getLoopLengthPadRow(), 4u);
    EXPECT_EQ(m->getLoopLengthPadCol(), 2u);
}

// Scene buttons 2 to 7 choose their page; 0 and 1 toggle between a page and its alternate and
// come back to the one chosen last. Every press redraws with the page's button lit.
TEST_F(SamplerGridTest, SceneButtonsChoosePagesAndRememberTheAlternates)
{
    RuzirIdaveze* m = edited(1);
    scene(3);
    EXPECT_EQ(page(m), 3u);
    take();
    const uint32_t fromThree[] = {0, 8, 0};
    for (uint32_t want : fromThree) {
        scene(0);
        EXPECT_EQ(page(m), want);
    }
    // The frame of page 8 lights scene button 0 red.
    take();
    scene(0);
    ASSERT_EQ(page(m), 8u);
    expectBytes(rzgFrame(rzgFill(kAl), 0, kRf), "page 8 without a zoom: every pad lit");
    scene(5);
    EXPECT_EQ(page(m), 5u);
    scene(0);
    EXPECT_EQ(page(m), 8u) << "the alternate page chosen last";
    scene(1);
    EXPECT_EQ(page(m), 1u);
    scene(1);
    EXPECT_EQ(page(m), 9u);
    port.bytes.clear();
    engine->bind();
    manager->requestFullRedraw();
    expectBytes(rzgFrame([] {
        RzgPads p = rzgFill(kO);
        p[0] = kRf;
        return p;
    }(), 1, kRf), "page 9: the current zone red");
    scene(6);
    scene(1);
    EXPECT_EQ(page(m), 9u);
}

// Page 0 with the zoom range [20, 60]: its 32 steps start at 20 and end at 58.75; the loop
// length pads stand for notes 72 down in steps of 6 (60 is pad 2, 80 pad 0).
TEST_F(SamplerGridTest, PageZeroSetsTheStartInTheZoomRangeAndTheLoopLengthNote)
{
    RuzirIdaveze* m = edited(1);
    setFloat(m, RuzirIdaveze::kZoomStart, 0, 20.0f);
    setFloat(m, RuzirIdaveze::kZoomEnd, 0, 60.0f);
    engine->bind();
    manager->requestFullRedraw();
    // Start 0 lies below the range: no start pad is lit.
    expectBytes(rzgFrame(rzgStartPage(-1, 2), 0, kGf), "zoomed page 0");
    tap(0, 0);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kSampleStart, 0), 20.0f);
    expectBytes(rzgFrame(rzgStartPage(0, 2), 0, kGf), "the first pad: 20 %");
    tap(3, 7);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kSampleStart, 0), 58.75f);
    take();
    // The same pad again sets nothing and draws nothing.
    tap(3, 7);
    expectBytes({}, "the start it already has");

    // A loop-length pad: the stored pad back to red low, the pressed one amber.
    tap(5, 1);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kLoopLengthNote, 0), 72.0f - 6.0f * 9.0f);
    const RzgBytes leds = take();
    ASSERT_GE(leds.size(), 6u);
    EXPECT_EQ(rzgText(RzgBytes(leds.begin(), leds.begin() + 6)), rzgText(rzgLed(4, 2, kRl) + rzgLed(5, 1, kAf)));
    setFloat(m, RuzirIdaveze::kLoopLengthNote, 0, 80.0f);
    engine->bind();
    manager->requestFullRedraw();
    take();
    EXPECT_EQ(m->getLoopLengthPadRow(), 4u);
    EXPECT_EQ(m->getLoopLengthPadCol(), 0u);

    // Row 7 does nothing; with "Sample Bounds Mode" 1 neither do rows 4 to 6.
    tap(7, 3);
    expectBytes({}, "row 7");
    setInt(m, RuzirIdaveze::kBoundsMode, 0, 1);
    take();
    tap(6, 0);
    expectBytes({}, "bounds mode 1");
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kLoopLengthNote, 0), 80.0f);
}

// Page 1: with "Latch" off a zone plays while its pad is held; with it on each press toggles.
// Either way the zone becomes the current zone. A pad without a zone does nothing.
TEST_F(SamplerGridTest, PageOnePlaysZonesHeldOrLatchedAndChoosesTheCurrentZone)
{
    RuzirIdaveze* m = edited(3);
    setInt(m, RuzirIdaveze::kLatch, 1, 0);
    scene(1);
    take();
    padDown(0, 1);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kPlay, 1), 1);
    EXPECT_EQ(m->getCurrZoneIndex(), 1);
    padUp(0, 1);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kPlay, 1), 0);
    RzgBytes leds = port.bytes;
    ASSERT_GE(leds.size(), 6u);
    EXPECT_EQ(rzgText(RzgBytes(leds.begin(), leds.begin() + 6)), rzgText(rzgLed(0, 1, kGf) + rzgLed(0, 1, kGl)));
    take();

    // Zone 2 latches (its default): a press plays, its release leaves it, the next press stops.
    tap(0, 2);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kPlay, 2), 1);
    EXPECT_EQ(m->getCurrZoneIndex(), 2);
    tap(0, 2);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kPlay, 2), 0);
    take();
    tap(0, 0);
    EXPECT_EQ(m->getCurrZoneIndex(), 0);
    m->setParamById(RuzirIdaveze::kPlay, 0, ostrel_base::ParamValue::fromInt(0), 1, 0, 0);
    take();
    // Pads past the last zone.
    tap(0, 3);
    tap(5, 5);
    expectBytes({}, "pads without a zone");
    EXPECT_EQ(m->getCurrZoneIndex(), 0);
}

// Page 9 chooses the current zone: the old pad amber low, the new one red.
TEST_F(SamplerGridTest, PageNineChoosesTheCurrentZone)
{
    RuzirIdaveze* m = edited(3);
    scene(1);
    scene(1);
    ASSERT_EQ(page(m), 9u);
    take();
    tap(0, 2);
    EXPECT_EQ(m->getCurrZoneIndex(), 2);
    RzgPads p = rzgFill(kO);
    rzgRow(p, 0, {kAl, kAl, kRf});
    // The two LEDs, then the redraw the new current zone asks for.
    expectBytes(rzgLed(0, 0, kAl) + rzgLed(0, 2, kRf) + rzgFrame(p, 1, kRf), "zone 2 chosen");
    tap(0, 2);
    expectBytes({}, "the current zone again");
}

// Page 2: filter mode, cutoff, resonance and cross fade of the current zone.
TEST_F(SamplerGridTest, PageTwoShapesTheFilterAndCrossFade)
{
    RuzirIdaveze* m = edited(1);
    scene(2);
    RzgPads p = rzgFill(kO);
    // Mode 0, cutoff 127 (pad 15), resonance 0 (pad 0), cross fade 0 (pad 0).
    rzgRow(p, 0, {kGf, kGl, kGl, kGl, kO, kO, kO, kO});
    rzgRow(p, 1, {kAl, kAl, kAl, kAl, kAl, kAl, kAl, kAl});
    rzgRow(p, 2, {kAl, kAl, kAl, kAl, kAl, kAl, kAl, kRf});
    rzgRow(p, 3, {kYe, kRl, kRl, kRl, kRl, kRl, kRl, kRl});
    rzgRow(p, 6, {kYe, kGl, kGl, kGl, kGl, kGl, kGl, kGl});
    rzgRow(p, 7, {kGl, kGl, kGl, kGl, kGl, kGl, kGl, kGl});
    expectBytes(rzgFrame(p, 2, kGf), "page 2");
    tap(0, 2);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kFilterMode, 0), 2);
    tap(1, 3);
    EXPECT_NEAR(m->getZoneParmFloat(RuzirIdaveze::kFilterCutoff, 0), 3.0f * 117.0f / 15.0f + 10.0f, 1e-4f);
    tap(3, 7);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kFilterResonance, 0), 1.0f);
    tap(7, 7);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kCrossFade, 0), 1.0f);
    take();
    engine->bind();
    manager->requestFullRedraw();
    rzgRow(p, 0, {kGl, kGl, kYe, kGl, kO, kO, kO, kO});
    rzgRow(p, 1, {kAl, kAl, kAl, kRf, kAl, kAl, kAl, kAl});
    rzgRow(p, 2, {kAl, kAl, kAl, kAl, kAl, kAl, kAl, kAl});
    rzgRow(p, 3, {kRl, kRl, kRl, kRl, kRl, kRl, kRl, kYe});
    rzgRow(p, 6, {kGl, kGl, kGl, kGl, kGl, kGl, kGl, kGl});
    rzgRow(p, 7, {kGl, kGl, kGl, kGl, kGl, kGl, kGl, kYe});
    expectBytes(rzgFrame(p, 2, kGf), "page 2 after the presses");
}

// Page 3: buffers, toggles, octave and the two interval keyboards; the sharps-row pad between
// E and F is no key on either keyboard.
TEST_F(SamplerGridTest, PageThreeKeyboardsAndToggles)
{
    RuzirIdaveze* m = edited(1, 3);
    scene(3);
    RzgPads p = rzgFill(kO);
    rzgRow(p, 0, {kRf, kRl, kRl, kO, kO, kO, kO, kO});
    // Play off, direction 0, loop mode on (its default), palindrome off.
    rzgRow(p, 2, {kGl, kAf, kRf, kRl, kO, kO, kO, kO});
    rzgRow(p, 3, {kO, kO, kO, kO, kRf, kO, kO, kO});
    for (uint32_t r : {4u, 6u})
        rzgRow(p, r, {kO, kGl, kGl, kO, kGl, kGl, kGl, kO});
    for (uint32_t r : {5u, 7u})
        rzgRow(p, r, {kAl, kAl, kAl, kAl, kAl, kAl, kAl, kAl});
    p[5 * 8 + 0] = kRf;
    expectBytes(rzgFrame(p, 3, kGf), "page 3");

    for (uint32_t r : {4u, 6u})
        for (uint32_t c : {0u, 3u, 7u}) {
            tap(r, c);
            EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kInterval, 0), 0) << r << c;
        }
    expectBytes({}, "no key there");
    // E (4) on the upper keyboard, then the lower keyboard's C (-12) and F# (-6).
    const struct {
        uint32_t r, c;
        int32_t offset;
        uint32_t oldR, oldC;
        uint8_t oldCode;
    } keys[] = {{5, 2, 4, 5, 0, kAl}, {7, 0, -12, 5, 2, kAl}, {6, 4, -6, 7, 0, kAl}, {4, 1, 1, 6, 4, kGl}};
    for (const auto& k : keys) {
        tap(k.r, k.c);
        EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kInterval, 0), k.offset);
        const RzgBytes got = take();
        ASSERT_GE(got.size(), 6u);
        EXPECT_EQ(rzgText(RzgBytes(got.begin(), got.begin() + 6)),
                  rzgText(rzgLed(k.oldR, k.oldC, k.oldCode) + rzgLed(k.r, k.c, kRf)))
            << k.offset;
    }
    // Buffer 2, palindrome on, octave -4.
    tap(0, 2);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneBuffer, 0), 2);
    tap(2, 3);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kPalindrome, 0), 1);
    tap(3, 0);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kOctave, 0), -4);
    // A buffer pad past the buffers.
    tap(1, 0);
    EXPECT_EQ(m->getZoneParmInt(RuzirIdaveze::kZoneBuffer, 0), 2);
}

// Page 8: a first pad moves the zoom range keeping its width and puts the play window in it; a
// second pad while the first is held sets the end.
TEST_F(SamplerGridTest, PageEightZooms)
{
    RuzirIdaveze* m = edited(1);
    scene(0);
    ASSERT_EQ(page(m), 8u);
    take();
    tap(2, 0); // pad 16: 25 %
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kZoomStart, 0), 25.0f);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kZoomEnd, 0), 100.0f);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kSampleStart, 0), 25.0f);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kLoopLength, 0), 75.0f);
    EXPECT_EQ(m->isZoomPressHeld(), 0u);
    padDown(1, 0); // pad 8: 12.5 %, width 75 kept
    EXPECT_EQ(m->isZoomPressHeld(), 1u);
    padDown(5, 0); // pad 40: 62.5 % as the end
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kZoomStart, 0), 12.5f);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kZoomEnd, 0), 62.5f);
    padUp(5, 0);
    padUp(1, 0);
    EXPECT_EQ(m->isZoomPressHeld(), 0u);
    take();
    engine->bind();
    manager->requestFullRedraw();
    RzgPads p = rzgFill(kO);
    for (uint32_t i = 8; i <= 40; ++i)
        p[i] = kAl;
    expectBytes(rzgFrame(p, 0, kRf), "zoom [12.5, 62.5]");
}

// A loop zone shows an L on pages 0 and 8 and ignores their pads; its other pages work.
// Pages 4 to 7 draw nothing and take no presses.
TEST_F(SamplerGridTest, LoopZonesAndEmptyPages)
{
    RuzirIdaveze* m = edited(1);
    setInt(m, RuzirIdaveze::kZoneType, 0, 1);
    RzgPads l = rzgFill(kO);
    for (uint32_t r = 2; r <= 5; ++r)
        l[r * 8 + 3] = kAl;
    l[5 * 8 + 4] = kAl;
    l[5 * 8 + 5] = kAl;
    engine->bind();
    manager->requestFullRedraw();
    expectBytes(rzgFrame(l, 0, kGf), "page 0 of a loop zone");
    tap(0, 5);
    tap(4, 0);
    expectBytes({}, "page 0 pads of a loop zone");
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kSampleStart, 0), 0.0f);
    scene(0);
    expectBytes(rzgFrame(l, 0, kRf), "page 8 of a loop zone");
    tap(3, 3);
    expectBytes({}, "page 8 pads of a loop zone");
    scene(2);
    take();
    tap(3, 7);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(RuzirIdaveze::kFilterResonance, 0), 1.0f);
    take();

    for (uint32_t empty : {4u, 5u, 6u, 7u}) {
        scene(empty);
        EXPECT_EQ(page(m), empty);
        expectBytes(rzgFrame(rzgFill(kO), int32_t(empty), kGf), "an empty page");
        tap(2, 2);
        expectBytes({}, "a press on an empty page");
    }
}

// A kit is not offered for pad-grid editing: rack navigation leaves its pad dark.
TEST_F(SamplerGridTest, AKitHasNoGridPages)
{
    engine->bind();
    ostrel_module::ZarizaZez* k = ostrel_module::ZarizaZez::create(engine->mm);
    EXPECT_EQ(k->hasGridPages(manager), 0u);
    RuzirIdaveze* m = player(1);
    EXPECT_EQ(m->hasGridPages(manager), 1u);
    k->removeFromDomain();
}

} // namespace
} // namespace ostrel_sampler_test
