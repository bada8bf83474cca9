// The Push's dispatch against the device's tables, byte for byte: pad notes both ways, the
// palette, the display line message (folded to ASCII, cut and padded to 77 bytes), the take-
// over's redraw 200 ms later on the run loop with pads still served meanwhile, the controllers
// by mode (mode select, controller 115's pan and send pages, encoders, the master encoder), the
// colour lists, the display pages, the reset, and a flood of random device messages.

#include "GridFixture.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/String.h"
#include "model/remote/grid/PushControllerSpec.h"
#include "model/remote/grid/PushRemoteDispatch.h"
#include "plat/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

namespace ostrel_grid_test {

namespace {

using D = GridRemoteDispatch;
using P = PushRemoteDispatch;

// The device's messages, split from the bytes sent.
std::vector<Bytes> pushMessages(const Bytes& all)
{
    // A system-exclusive message runs through its 0xF7: the test looks at the byte before `end`,
    // so `end` stops one past the terminator. Other messages are a first byte plus the data bytes
    // below 0x80 that follow, so 90 24 00 B0 55 7F splits into two messages of three. The first
    // byte is taken unconditionally, which keeps the loop advancing on a stray data byte, and an
    // unterminated message ends with the buffer.
    std::vector<Bytes> out;
    for (size_t at = 0; at < all.size();) {
        size_t end = at + 1;
        if (all[at] == 0xF0) {
            while (end < all.size() && all[end - 1] != 0xF7)
                ++end;
        } else {
            while (end < all.size() && all[end] < 0x80)
                ++end;
        }
        out.emplace_back(all.begin() + long(at), all.begin() + long(end));
        at = end;
    }
    return out;
}

// The display lines among them, as text (the 68 character bytes).
std::vector<std::string> pushLines(const Bytes& all)
{
    // Dropping the 8 header bytes and the closing 0xF7 from a 77-byte message leaves the 68
    // characters. Messages of other lengths are skipped without failing, so callers compare the
    // whole vector or check its size.
    std::vector<std::string> lines;
    for (const Bytes& m : pushMessages(all))
        if (m.size() == 77 && m[0] == 0xF0)
            lines.emplace_back(m.begin() + 8, m.end() - 1);
    return lines;
}

// Appending 68 blanks first guarantees that `substr` has enough to cut from, even for an empty
// string. It counts bytes, so expected text must already be plain ASCII.
std::string pushPad68(const std::string& s) { return (s + std::string(68, ' ')).substr(0, 68); }

// A line as the device's page layouts format it, cut or padded to 68.
template <class... Args>
std::string pushLayout(const char* format, Args... args)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return pushPad68(text);
}

// A column head: 17 characters.
std::string pushHead(const char* name) { return pushLayout("%-17s", name).substr(0, 17); }

// Control changes on channel 1.
Bytes pushCcs(std::initializer_list<uint32_t> numbers, uint8_t value)
{
    // 0xB0 is control change on channel 1. Messages come out in the order of `numbers`, which
    // matters because the tests compare whole byte streams.
    Bytes b;
    for (uint32_t n : numbers)
        append(b, {0xB0, uint8_t(n), value});
    return b;
}

// The lights of a mode from the device's table: scene and arrow buttons, controller 88, then
// the mode-select buttons.
Bytes pushModeLights(uint32_t mode)
{
    // Yields 12 buttons, controller 88 and 8 mode-select buttons: 21 messages, 63 bytes. Other
    // tests rely on that fixed length to find where the lights end and the display lines begin.
    Bytes b;
    for (uint32_t cc = 36; cc <= 47; ++cc) {
        // Mode 1 lights none of the twelve and mode 2 all of them. Mode 0 lights 44 to 47, the
        // arrows that move preset pages and sections, and mode 3 lights 41 to 45, which include
        // the three mixer page buttons.
        bool lit = mode == 2 || (mode == 0 && cc >= 44) || (mode == 3 && cc >= 41 && cc <= 45);
        append(b, {0xB0, uint8_t(cc), uint8_t(lit ? 127 : 0)});
    }
    append(b, {0xB0, 88, uint8_t(mode == 2 ? 127 : 0)});
    const Bytes select = pushCcs({85, 86, 89, 110, 111, 113, 114, 115}, 127);
    b.insert(b.end(), select.begin(), select.end());
    return b;
}

// Every light off, from the device's reset table: the button controllers, then the pads row by
// row from the top.
Bytes pushResetBytes()
{
    // The order is part of the expectation, since the result is compared byte for byte: 60
    // controllers, then 64 pads, 124 messages or 372 bytes in all.
    Bytes b = pushCcs({3, 9, 28, 29, 36, 37, 38, 39, 40, 41, 42, 43}, 0);
    for (uint32_t cc = 44; cc <= 63; ++cc)
        append(b, {0xB0, uint8_t(cc), 0});
    for (uint32_t cc : {85, 86, 87, 88, 89, 90, 110, 111, 112, 113, 114, 115, 20, 21, 22, 23, 24, 25, 26, 27, 102, 103,
                        104, 105, 106, 107, 108, 109})
        append(b, {0xB0, uint8_t(cc), 0});
    // Notes fall by 8 for each row down: row 0 gives 92 to 99 and row 7 gives 36 to 43. The
    // product never exceeds 56, so the unsigned subtraction cannot wrap.
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c)
            append(b, {0x90, uint8_t(92 - 8 * r + c), 0});
    return b;
}

// Drives a signed-in Push dispatch from the device side with notes and controllers, and from the
// manager side with `send()`. Results are read in two places: requests collected in `m`, and
// device bytes drained by `take()`. Both accumulate, so a test clears them before the step it
// wants to examine.
class PushDispatchTest : public GridDeviceTest {
protected:
    // Signs a manager in, then throws away the bytes and requests of the registration, so tests
    // begin with empty logs. The dispatch is then in mode 1, rack navigation.
    void start()
    {
        d = dispatchOf(spec<PushControllerSpec>());
        ASSERT_NE(nullptr, d);
        m = RequestLog::make(mm());
        signIn(d, m);
        take();
        m->got.clear();
    }
    // `d` is held by its base type; the cast is needed to reach Push-only calls such as
    // `isTakeOverPending()`.
    PushRemoteDispatch* push() { return dynamic_cast<PushRemoteDispatch*>(d); }
    ostrel_base::ArrayList* list() { return ostrel_base::ArrayList::create(mm(), 16); }
    ostrel_base::ArrayList* strings(std::initializer_list<const char*> texts)
    {
        ostrel_base::ArrayList* l = list();
        for (const char* t : texts)
            l->add(str(t));
        return l;
    }
    // Every entry carries the same colour code, so a test that needs a mixed list replaces entries
    // afterwards with `set()`.
    ostrel_base::ArrayList* colours(uint32_t count, int32_t colour)
    {
        ostrel_base::ArrayList* l = ostrel_base::ArrayList::create(mm(), count);
        for (uint32_t i = 0; i < count; ++i)
            l->add(ostrel_base::Integer::create(mm(), colour));
        return l;
    }
    // Both entity ids are left empty; the code and the two objects carry the content. Page
    // messages put an optional title in `first` and the list in `second`, while a single pad takes
    // its index and then its colour.
    void send(uint32_t code, ostrel_base::Object* first, ostrel_base::Object* second)
    {
        toDispatch(d, ostrel_base::StandardMessage::create(mm(), code, EntityId{}, EntityId{}, first, second));
    }
    // Spins this thread's run loop (the take-over's timer) for `seconds`.
    static void spin(double seconds)
    {
        ostrel_plat::RunLoop::current().runOnce(seconds);
    }

    // Null until `start()` runs or the test fetches the dispatch itself, as the registration test
    // does.
    GridRemoteDispatch* d = nullptr;
    RequestLog* m = nullptr;
};

} // namespace

TEST(PushTables, PadNotesBothWaysAndThePalette)
{
    // 9 lies outside the grid, so a call that returned true without writing its outputs would be
    // noticed.
    uint32_t row = 9, col = 9;
    // Note 36 is the bottom left pad: 92 - 8 x 7 + 0. Note 99 is the top right one: 92 - 0 + 7.
    ASSERT_TRUE(pushPadForNote(36, &row, &col));
    EXPECT_EQ(7u, row);
    EXPECT_EQ(0u, col);
    ASSERT_TRUE(pushPadForNote(99, &row, &col));
    EXPECT_EQ(0u, row);
    EXPECT_EQ(7u, col);
    // 35 and 100 are the direct neighbours of the valid range 36 to 99, so an off-by-one at either
    // end shows here.
    for (uint32_t note : {0u, 35u, 100u, 127u, 1000u})
        EXPECT_FALSE(pushPadForNote(note, &row, &col)) << note;
    // Going from pad to note and back over all 64 pads shows that no two pads share a note.
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c) {
            ASSERT_TRUE(pushPadForNote(pushPadNote(r, c), &row, &col));
            EXPECT_EQ(r, row);
            EXPECT_EQ(c, col);
        }
    // Pairs of colour code and the velocity that lights it. The last four codes have no light of
    // their own and give 0, including 1000, which is far past the other codes.
    const std::pair<uint32_t, uint8_t> palette[] = {{13, 6}, {15, 5}, {28, 22}, {29, 11}, {60, 21}, {62, 13},
                                                    {63, 10}, {12, 0},  {0, 0},   {47, 0},  {1000, 0}};
    for (const auto& [code, velocity] : palette)
        EXPECT_EQ(velocity, pushPadVelocity(code)) << code;
}

TEST(PushTables, DisplayLinesAreSeventySevenSevenBitBytes)
{
    struct Case {
        const char* text;
        uint32_t line;
        std::string shown;
    };
    // A named string, because the case table keeps only the pointer from `c_str()` and needs the
    // storage alive through the loop.
    const std::string seventy(70, 'x');
    // A null text is shown as an empty one. Letters with a plain base lose their accent, while
    // other characters and control codes become a single '?', however many bytes they took. The
    // literals are split after some hex escapes because a following letter such as 'e' or 'b'
    // would otherwise be read as another hex digit.
    const Case cases[] = {
        {"", 0, std::string(68, ' ')},
        {nullptr, 3, std::string(68, ' ')},
        {seventy.c_str(), 1, std::string(68, 'x')},
        {"Gr\xC3\xBC\xC3\x9F" "e/Bass", 2, pushPad68("Gru?e/Bass")},
        {"\xC3\x85" "se \xC5\x81\xC3\xB3" "d\xC5\xBA \xC3\x86", 0, pushPad68("Ase Lodz ?")},
        // A four-byte character, a lone continuation byte, a cut sequence at the end.
        {"a\xF0\x9F\x8E\xB9" "b\x80" "c\xC3", 1, pushPad68("a?b?c?")},
        {"tab\there\x7F", 2, pushPad68("tab?here?")},
    };
    for (const Case& c : cases) {
        uint8_t out[kPushDisplayLineBytes];
        pushDisplayLine(c.line, c.text, out);
        const Bytes b(out, out + kPushDisplayLineBytes);
        EXPECT_EQ((Bytes{0xF0, 0x47, 0x7F, 0x15, uint8_t(0x18 + c.line), 0x00, 0x45, 0x00}), Bytes(b.begin(), b.begin() + 8));
        EXPECT_EQ(0xF7, b.back());
        EXPECT_EQ(c.shown, std::string(b.begin() + 8, b.end() - 1)) << (c.text ? c.text : "(null)");
        // Skips the first and last byte, 0xF0 and 0xF7, the only ones allowed to have the top bit
        // set. A high byte in between would break the message for a MIDI receiver.
        for (size_t i = 1; i + 1 < b.size(); ++i)
            EXPECT_LT(b[i], 0x80) << i;
    }
}

// Repeats the steps of `start()` by hand, because `start()` discards the very requests and bytes
// checked here.
TEST_F(PushDispatchTest, RegistrationShowsRackNavigationAndItsLights)
{
    d = dispatchOf(spec<PushControllerSpec>());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->isLpad());
    m = RequestLog::make(mm());
    signIn(d, m);
    EXPECT_EQ(1u, d->getGridMode());
    EXPECT_EQ((std::vector<Request>{{D::kDeviceOwned, 1, 1, 0, 0}}), m->of(D::kDeviceOwned));
    EXPECT_EQ((std::vector<Request>{{D::kModeChanged, 1, 0, 0, 0}}), m->of(D::kModeChanged));
    EXPECT_EQ((std::vector<Request>{{D::kRackNavGrid, 99, 99, 0, 0}}), m->of(D::kRackNavGrid));
    // The first manager resets the device, then rack navigation's lights.
    Bytes expected = pushResetBytes();
    // The lights must follow the reset; in the other order the reset would switch them off again.
    const Bytes lights = pushModeLights(1);
    expected.insert(expected.end(), lights.begin(), lights.end());
    EXPECT_EQ(expected, take());
}

// The take-over is started by the release of controller 59 and finished by a timer, so the test
// checks three moments: the press, the release, and the time after the wait.
TEST_F(PushDispatchTest, ReleasingFiftyNineRedrawsAndWritesTheWelcomePageAfterTheWait)
{
    start();
    cc(d, 59, 127);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(m->got.empty()) << "the press does nothing";
    cc(d, 59, 0);
    EXPECT_EQ(1u, d->isCompatActive());
    EXPECT_EQ((std::vector<Request>{{D::kDeviceOwned, 1, 1, 0, 0}}), m->of(D::kDeviceOwned));
    EXPECT_TRUE(take().empty()) << "nothing before the wait";
    ASSERT_EQ(1u, push()->isTakeOverPending());
    // The dispatcher goes on serving the device meanwhile: a pad reaches the manager at once.
    note(d, 36);
    // Note 36 maps to row 7, column 0, and the request arrives while the take-over is still
    // pending.
    EXPECT_EQ((std::vector<Request>{{D::kRackNavPad, 7, 0, 1, 0}}), m->of(D::kRackNavPad));
    // Cleared so that the grid request expected below can only come from the redraw after the
    // wait.
    m->got.clear();
    // Allows up to 100 turns of 0.05 s, about 5 s against a 200 ms wait. A slow machine still
    // passes, and a timer that never fires ends in the assertion below instead of a hang.
    for (int i = 0; i < 100 && push()->isTakeOverPending(); ++i)
        spin(0.05);
    ASSERT_EQ(0u, push()->isTakeOverPending());
    EXPECT_EQ((std::vector<Request>{{D::kRackNavGrid, 99, 99, 0, 0}}), m->of(D::kRackNavGrid));
    const Bytes all = take();
    // The mode's lights and the mode-select buttons, then four display lines.
    const Bytes expected = pushModeLights(1);
    // 63 bytes of lights plus 4 x 77 of display make 371. The size is asserted first because the
    // slices below depend on it.
    ASSERT_EQ(expected.size() + 4 * 77, all.size());
    EXPECT_EQ(expected, Bytes(all.begin(), all.begin() + long(expected.size())));
    const std::vector<Bytes> messages = pushMessages(Bytes(all.begin() + long(expected.size()), all.end()));
    ASSERT_EQ(4u, messages.size());
    // The three bytes after the header are the ASCII codes of "Ost", which pins the text to offset
    // 8.
    EXPECT_EQ((Bytes{0xF0, 0x47, 0x7F, 0x15, 0x18, 0x00, 0x45, 0x00, 0x4F, 0x73, 0x74}),
              Bytes(messages[0].begin(), messages[0].begin() + 11));
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(77u, messages[i].size());
        EXPECT_EQ(0x18 + i, messages[i][4]);
    }
    // 6 + 56 + 6 characters fill the line exactly; the two middle lines also add up to 68.
    const std::string edge = "Ostrel" + std::string(56, ' ') + "Ostrel";
    EXPECT_EQ((std::vector<std::string>{edge,
                                        "Ostrel" + std::string(17, ' ') + "Welcome to Cadmora" + std::string(21, ' ') + "Ostrel",
                                        "Ostrel" + std::string(21, ' ') + "On the Ableton Push" + std::string(16, ' ') + "Ostrel",
                                        edge}),
              pushLines(all));
}

TEST_F(PushDispatchTest, PadsByModeAndNotesOutsideTheGrid)
{
    start();
    struct Case {
        uint32_t modeCc, mode, request;
    };
    // Each mode has its own select button and its own pad request type, so one sequence of notes
    // can be replayed in all four.
    const Case cases[] = {{113, 0, D::kPresetPad}, {111, 1, D::kRackNavPad}, {110, 2, D::kRackEditPad}, {114, 3, D::kMixerPad}};
    for (const Case& c : cases) {
        cc(d, c.modeCc, 127);
        ASSERT_EQ(c.mode, d->getGridMode());
        m->got.clear();
        // One note below the grid and one above it; both must be dropped and not clamped to an
        // edge pad.
        note(d, 35);
        note(d, 100);
        play(d, MidiEvent::createNoteOn(mm(), 0, 99.0f, 0.5f));
        note(d, 36, 0);
        // Only the first request is checked for every mode. The number of requests, and so what a
        // release does, is pinned for modes 1 and 2 alone.
        const std::vector<Request> got = m->of(c.request);
        ASSERT_FALSE(got.empty()) << c.mode;
        EXPECT_EQ(0u, got[0].v1) << "note 99 is row 0";
        EXPECT_EQ(7u, got[0].v2) << "and column 7";
        if (c.mode == 2) {
            // Rack edit carries the pad's velocity, the release too.
            ASSERT_EQ(2u, got.size());
            EXPECT_FLOAT_EQ(0.5f, got[0].value);
            EXPECT_EQ((Request{D::kRackEditPad, 7, 0, 0, 0}), got[1]);
        }
        if (c.mode == 1) {
            ASSERT_EQ(2u, got.size());
            EXPECT_EQ((Request{D::kRackNavPad, 7, 0, 0, 0}), got[1]);
        }
        // Notes 35 and 100 reached nobody: every request is of the two pads.
        for (const Request& r : m->got) {
            // Requests of other types are let through, since a mode may send more than the pad
            // request itself.
            if (r.type == c.request) {
                EXPECT_TRUE((r.v1 == 0 && r.v2 == 7) || (r.v1 == 7 && r.v2 == 0));
            }
        }
    }
}

TEST_F(PushDispatchTest, ControllerOneFifteenAlternatesPanAndSendFromVolume)
{
    start();
    cc(d, 114, 127);
    ASSERT_EQ(3u, d->getGridMode());
    EXPECT_EQ(0u, d->getMixerPage());
    m->got.clear();
    // Drops the lights sent on entering the mixer, so that only those of the three presses are
    // compared.
    take();
    std::vector<uint32_t> pages;
    for (int i = 0; i < 3; ++i) {
        // From volume, page 0, the presses give 1, 2, 1: after the first one the button alternates
        // between pan and send and does not return to volume.
        cc(d, 115, 127);
        cc(d, 115, 0); // the release changes nothing
        pages.push_back(d->getMixerPage());
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 1}), pages);
    EXPECT_EQ((std::vector<Request>{{D::kMixerGrid, 1, 0, 0, 0}, {D::kMixerGrid, 2, 0, 0, 0}, {D::kMixerGrid, 1, 0, 0, 0}}),
              m->of(D::kMixerGrid));
    Bytes lights;
    // Each press sends the full set of mode lights again, so 3 x 63 bytes are expected and the
    // releases add none.
    for (int i = 0; i < 3; ++i) {
        const Bytes once = pushModeLights(3);
        lights.insert(lights.end(), once.begin(), once.end());
    }
    EXPECT_EQ(lights, take());
    cc(d, 113, 0);
    EXPECT_EQ(3u, d->getGridMode()) << "a mode button's release does nothing";
}

TEST_F(PushDispatchTest, EncodersByModeAndTheMasterEncoderInEveryMode)
{
    start();
    struct Case {
        uint32_t modeCc, mode;
        std::vector<Request> encoders;
    };
    // Controllers 71 to 78 become encoders 0 to 7, and the raw controller value travels as the
    // second number: 71 with value 5 gives 0, 5.
    const Case cases[] = {
        {113, 0, {}},
        {111, 1, {}},
        {110, 2, {{D::kRackEditEncoder, 0, 5, 1, 0}, {D::kRackEditEncoder, 7, 0, 1, 0}}},
        {114, 3, {{P::kMixerKnob, 0, 5, 1, 0}, {P::kMixerKnob, 7, 0, 1, 0}}},
    };
    for (const Case& c : cases) {
        cc(d, c.modeCc, 127);
        ASSERT_EQ(c.mode, d->getGridMode());
        m->got.clear();
        cc(d, 71, 5);
        cc(d, 78, 0); // value 0 counts too
        cc(d, 79, 3);
        // Modes 0 and 1 fall into the rack edit branch and expect an empty list; the block below
        // checks that the mixer type is empty too.
        std::vector<Request> encoders = m->of(c.mode == 3 ? P::kMixerKnob : D::kRackEditEncoder);
        EXPECT_EQ(c.encoders, encoders) << c.mode;
        if (c.mode < 2) {
            EXPECT_TRUE(m->of(P::kMixerKnob).empty());
            EXPECT_TRUE(m->of(D::kRackEditEncoder).empty());
        }
        // Controller 79 is reported once in each of the four modes, with its raw value 3.
        EXPECT_EQ((std::vector<Request>{{P::kMasterVolumeKnob, 0, 3, 1, 0}}), m->of(P::kMasterVolumeKnob)) << c.mode;
    }
}

TEST_F(PushDispatchTest, ButtonsAndForwardedControllers)
{
    start();
    // Arrows in the preset grid move pages and sections.
    cc(d, 113, 127);
    // 47 and 46 step the page up and down, 45 and 44 the section. Each step is undone, so both
    // counters end at 0.
    cc(d, 47, 127);
    EXPECT_EQ(1u, d->getPresetPage());
    cc(d, 46, 127);
    EXPECT_EQ(0u, d->getPresetPage());
    cc(d, 45, 127);
    EXPECT_EQ(1u, d->getPresetSection());
    cc(d, 44, 127);
    EXPECT_EQ(0u, d->getPresetSection());
    // Rack edit: arrows to the module, scene buttons 43 down to 36, controller 88.
    cc(d, 110, 127);
    // The same four arrows now have to produce rack edit requests, so what the mode change sent is
    // cleared first.
    m->got.clear();
    cc(d, 46, 127);
    cc(d, 47, 127);
    cc(d, 44, 127);
    cc(d, 45, 127);
    cc(d, 43, 127);
    cc(d, 36, 0);
    cc(d, 88, 127);
    EXPECT_EQ(1u, m->of(D::kRackEditUp).size());
    EXPECT_EQ(1u, m->of(D::kRackEditDown).size());
    EXPECT_EQ(1u, m->of(D::kRackEditLeft).size());
    EXPECT_EQ(1u, m->of(D::kRackEditRight).size());
    // The scene index is 43 minus the controller: 43 gives 0 and 36 gives 7. The release is
    // forwarded as well, with value 0 where the press carries 1.
    EXPECT_EQ((std::vector<Request>{{D::kRackEditScene, 0, 0, 1, 0}, {D::kRackEditScene, 7, 0, 0, 0}}),
              m->of(D::kRackEditScene));
    EXPECT_EQ(1u, m->of(D::kUser2Session).size());
    // Sustain and controller 69 go to the manager as MIDI, in any mode and with any value.
    cc(d, 64, 0);
    cc(d, 69, 127);
    EXPECT_EQ(2u, m->of(ostrel_model::RemoteDispatch::kRmMidiList).size());
    // Transport, clock and recording toggles.
    cc(d, 85, 127);
    cc(d, 86, 127);
    cc(d, 89, 127);
    // A release of 85 must not toggle again, which is why the transport count below stays at 1.
    cc(d, 85, 0);
    EXPECT_EQ(1u, m->of(ostrel_model::RemoteDispatch::kRmToggleTransport).size());
    EXPECT_EQ(1u, m->of(ostrel_model::RemoteDispatch::kRmToggleClockParam).size());
    EXPECT_EQ(1u, m->of(ostrel_model::RemoteDispatch::kRmToggleRta).size());
    // The mixer's scene buttons choose its pages: 42 pan, 41 send, 43 volume.
    cc(d, 114, 127);
    // Unlike controller 115, these buttons go straight to a page whatever the current one is.
    cc(d, 42, 127);
    EXPECT_EQ(1u, d->getMixerPage());
    cc(d, 41, 127);
    EXPECT_EQ(2u, d->getMixerPage());
    cc(d, 43, 127);
    EXPECT_EQ(0u, d->getMixerPage());
    // A disabled dispatch reads nothing.
    d->disable();
    // On an enabled dispatch, 113 would select mode 0 and note 50 would be the pad at row 6,
    // column 6. The mode stays at 3, the mixer chosen above.
    m->got.clear();
    cc(d, 113, 127);
    note(d, 50);
    EXPECT_EQ(3u, d->getGridMode());
    EXPECT_TRUE(m->got.empty());
}

TEST_F(PushDispatchTest, ColourListsOfSixtyFourOrMoreLightThePads)
{
    start();
    struct Case {
        uint32_t count;
        bool drawn;
    };
    // The counts sit around the limit: a list of 63 draws nothing at all, not a partial grid, and
    // entries after the 64th are ignored.
    for (const Case& c : {Case{0, false}, Case{63, false}, Case{64, true}, Case{65, true}, Case{70, true}}) {
        send(P::kGridColours, nullptr, colours(c.count, 60));
        Bytes expected;
        if (c.drawn) {
            // Entry i belongs to row i / 8 and column i % 8, so entry 0 is note 92 and entry 63 is
            // note 43. Colour code 60 becomes velocity 21.
            for (uint32_t i = 0; i < 64; ++i)
                append(expected, {0x90, uint8_t(92 - 8 * (i / 8) + i % 8), 21});
        }
        EXPECT_EQ(expected, take()) << c.count;
    }
    // A list of unknown codes and of other objects: unlit.
    ostrel_base::ArrayList* mixed = colours(64, 47);
    // An entry that is not an integer must neither stop the drawing nor shift the pads after it.
    mixed->set(0, str("not a colour"));
    send(P::kGridColours, nullptr, mixed);
    const Bytes all = take();
    ASSERT_EQ(64u * 3, all.size());
    // Starts at 2 and steps by 3 to look at the velocity byte of each note message.
    for (size_t i = 2; i < all.size(); i += 3)
        EXPECT_EQ(0, all[i]);
    // One pad: index row x 8 + column; outside the grid nothing.
    send(P::kPadColour, ostrel_base::Integer::create(mm(), 8 * 2 + 5), ostrel_base::Integer::create(mm(), 15));
    // 64 and -1 lie just outside the valid indices 0 to 63. Only the earlier index 21 draws: row
    // 2, column 5, note 81, with colour 15 as velocity 5.
    send(P::kPadColour, ostrel_base::Integer::create(mm(), 64), ostrel_base::Integer::create(mm(), 15));
    send(P::kPadColour, ostrel_base::Integer::create(mm(), -1), ostrel_base::Integer::create(mm(), 15));
    EXPECT_EQ((Bytes{0x90, 92 - 16 + 5, 5}), take());
}

TEST_F(PushDispatchTest, DisplayPages)
{
    start();
    // Rack navigation: names padded to 16, not cut (the line is).
    send(P::kLcdRackNav, nullptr,
         strings({"Bass", "Dr\xC3\xBCms", "", "A very long stack name", "E", "F", "G", "H"}));
    // "Drums" is padded to 16 after folding; padding the six UTF-8 bytes first would leave the
    // column one short. With the long name the third line comes to 74 characters and loses its
    // last 6.
    EXPECT_EQ((std::vector<std::string>{
                  "Ostrel" + std::string(15, ' ') + "**  RACK NAVIGATION **" + std::string(18, ' ') + "Cadmora",
                  std::string(68, ' '),
                  pushLayout("%-16s %-16s %-16s %-16s ", "Bass", "Drums", "", "A very long stack name"),
                  pushLayout("%-16s %-16s %-16s %-16s ", "E", "F", "G", "H"),
              }),
              pushLines(take()));
    // Rack edit with and without a page, with a section and without one.
    send(P::kLcdRackEdit, nullptr, [&] {
        // The list holds stack, module, section index and page name in that order, though the
        // display shows the page before the section. Section 1 covers 1 x 8 + 1 to 1 x 8 + 8,
        // shown as "9 - 16".
        ostrel_base::ArrayList* l = strings({"Bass", "Mono"});
        l->add(ostrel_base::Integer::create(mm(), 1));
        l->add(str("Gates"));
        return l;
    }());
    const std::string editHead = "Ostrel" + std::string(21, ' ') + "** RACKEDIT **" + std::string(20, ' ') + "Cadmora";
    EXPECT_EQ((std::vector<std::string>{editHead,
                                        pushPad68(pushHead("STACK") + pushHead("MODULE") + pushHead("PAGE") + pushHead("SECTION")),
                                        pushLayout("%-16s %-16s %-16s %-16s ", "Bass", "Mono", "Gates", "9 - 16"),
                                        std::string(68, ' ')}),
              pushLines(take()));
    send(P::kLcdRackEdit, nullptr, [&] {
        ostrel_base::ArrayList* l = strings({"Bass", "Mono"});
        // -1 stands for no section, and the list ends before the page name. Both column heads then
        // disappear along with their values.
        l->add(ostrel_base::Integer::create(mm(), -1));
        return l;
    }());
    EXPECT_EQ((std::vector<std::string>{editHead, pushPad68(pushHead("STACK") + pushHead("MODULE")),
                                        pushLayout("%-16s %-16s %-16s %-16s ", "Bass", "Mono", " ", std::string(21, ' ').c_str()),
                                        std::string(68, ' ')}),
              pushLines(take()));
}

TEST_F(PushDispatchTest, NamedValuesPage)
{
    start();
    // Alternates name and value, so 16 entries make 8 columns. Column 1 is the special one, with
    // an empty name and -1; the others hold i x 0.5, from 0.50 in column 0 to 7.50 in column 7.
    auto values = [&](uint32_t count) {
        ostrel_base::ArrayList* l = list();
        for (uint32_t i = 0; i < count; ++i) {
            if (i % 2 == 0)
                l->add(str(i == 2 ? "" : "Stack"));
            else
                l->add(ostrel_base::Float::create(mm(), i == 3 ? -1.0f : float(i) * 0.5f));
        }
        return l;
    };
    const std::string head = pushLayout("%-16s %-33s %16s", "Ostrel", "        ** Stack  Presets **", "Cadmora");
    // Four groups of 8 + 1 + 8 characters fill 68; the trailing blank makes 69 and is cut by the
    // layout.
    const char* eight = "%-8s %-8s%-8s %-8s%-8s %-8s%-8s %-8s ";
    send(P::kLcdParamPage, str("        ** Stack  Presets **"), values(16));
    const std::vector<std::string> lines = pushLines(take());
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(head, lines[0]);
    EXPECT_EQ(std::string(68, ' '), lines[1]);
    EXPECT_EQ(pushLayout(eight, "Stack", "", "Stack", "Stack", "Stack", "Stack", "Stack", "Stack"), lines[2]);
    // A value is "  %5.2f " beside a name, eight blanks beside none.
    EXPECT_EQ(pushLayout(eight, "   0.50 ", "        ", "   2.50 ", "   3.50 ", "   4.50 ", "   5.50 ", "   6.50 ", "   7.50 "),
              lines[3]);
    // One entry too few or too many: the title is still written, but the name and value lines stay
    // blank, with no attempt at a partial page.
    for (uint32_t count : {15u, 17u}) {
        send(P::kLcdParamPage, str("        ** Stack  Presets **"), values(count));
        EXPECT_EQ((std::vector<std::string>{head, std::string(68, ' '), std::string(68, ' '), std::string(68, ' ')}),
                  pushLines(take()))
            << count;
    }
    // In mixer mode the page's own title, whatever the manager sent.
    cc(d, 114, 127);
    // Moves the mixer from volume to pan, so the title sent below, "Volume", disagrees with the
    // current page.
    cc(d, 115, 127);
    take();
    send(P::kLcdParamPage, str("        ** Mixer  Volume **"), values(16));
    const std::vector<std::string> mixer = pushLines(take());
    ASSERT_EQ(4u, mixer.size());
    EXPECT_EQ(pushLayout("%-16s %-33s %16s", "Ostrel", "        ** Mixer  Pan **", "Cadmora"), mixer[0]);
}

TEST_F(PushDispatchTest, ResetTurnsEveryLightOff)
{
    start();
    // Shutdown sends the same byte sequence that the first registration starts with, and nothing
    // after it.
    d->shutdown();
    EXPECT_EQ(pushResetBytes(), take());
}

TEST_F(PushDispatchTest, RandomDeviceMessagesLeaveTheDispatchValid)
{
    start();
    // A fixed seed makes every run send the same messages, so a failure can be repeated.
    uint32_t seed = 2024;
    // The unsigned multiplication wraps by definition. The upper bits are used, giving 0 to 32767.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const uint32_t types[] = {MidiEvent::kNoteOn,       MidiEvent::kNoteOff,     MidiEvent::kControlChange,
                              MidiEvent::kPitchWheel,   MidiEvent::kPolyPressure, MidiEvent::kProgramChange,
                              MidiEvent::kChannelPressure};
    // Negative, huge, not-a-number and infinite values cannot serve as a note or controller
    // number, so the dispatch must reject them before using one as an index.
    const float odd[] = {-1.0f, 1e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 10000; ++i) {
        const uint32_t type = types[next() % 7];
        // Numbers run to 139, past MIDI's 127, and the second value covers 0 to 1. About one
        // message in fifty then has either value replaced by an odd one.
        float data1 = float(next() % 140), data2 = float(next() % 128) / 127.0f;
        if (next() % 50 == 0)
            data1 = odd[next() % 4];
        if (next() % 50 == 0)
            data2 = odd[next() % 4];
        play(d, MidiEvent::create(mm(), type, next() % 16, data1, data2));
        if (i % 500 == 0)
            play(d, MidiEvent::createMidiString(mm(), str("F0 47 7F 15 18 00 45 00 41 F7")));
        // Draining every 64 messages keeps each check small and ties a malformed message to a
        // short stretch of input.
        if (i % 64 == 0) {
            d->serviceCycle(nullptr);
            // What the device is sent stays well formed: every system-exclusive message a
            // display line of 7-bit bytes.
            for (const Bytes& message : pushMessages(take())) {
                if (message[0] == 0xF0) {
                    ASSERT_EQ(77u, message.size());
                    for (size_t k = 1; k + 1 < message.size(); ++k)
                        ASSERT_LT(message[k], 0x80);
                } else {
                    // Everything but display lines must be a full three-byte message with its own
                    // status byte; data bytes sent without one would be joined to the previous
                    // message and fail here.
                    ASSERT_EQ(3u, message.size());
                }
            }
            // Lets a take-over timer started by a random release of controller 59 fire between
            // messages without making the test wait for it.
            spin(0.0);
        }
    }
    // The position counters must stay in range after any sequence: modes 0 to 3, preset pages 0 to
    // 3, sections 0 and 1, mixer pages 0 to 2.
    EXPECT_LE(d->getGridMode(), 3u);
    EXPECT_LE(d->getPresetPage(), 3u);
    EXPECT_LE(d->getPresetSection(), 1u);
    EXPECT_LE(d->getMixerPage(), 2u);
    // Looks through all requests of the whole run, so a single pad outside the 8 x 8 grid fails
    // the test.
    for (const Request& r : m->got) {
        if (r.type == D::kPresetPad || r.type == D::kRackNavPad || r.type == D::kRackEditPad ||
            r.type == D::kMixerPad) {
            EXPECT_LT(r.v1, 8u);
            EXPECT_LT(r.v2, 8u);
        }
    }
}

} // namespace ostrel_grid_test
