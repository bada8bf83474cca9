// The grid dispatch of every model, byte for byte against the device tables: registration,
// the mode lights, frames, columns and single pads, the decoding of pads and buttons both
// ways, the modes, arrows and their bounds, Session with a preset pad, the mixer's side
// buttons, the compatibility mode's take-over and its 1-s window in counted time, and frames
// whose counts do not fit their array.

#include "GridFixture.h"

#include <gtest/gtest.h>

namespace ostrel_grid_test {

namespace {

using D = GridRemoteDispatch;

// The MK2 palette, from the device's table.
uint8_t palette(uint32_t code)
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

// A frame with distinct colours: pads 1..64, right-hand 100..107, top 120..123.
std::vector<int32_t> distinctFrame()
{
    std::vector<int32_t> f{8, 8};
    for (int32_t i = 0; i < 64; ++i)
        f.push_back(i + 1);
    for (int32_t i = 0; i < 8; ++i)
        f.push_back(100 + i);
    for (int32_t i = 0; i < 4; ++i)
        f.push_back(120 + i);
    return f;
}

// A frame of classic codes (and one unknown) for the palette.
std::vector<int32_t> codeFrame()
{
    const int32_t codes[] = {12, 13, 15, 28, 29, 60, 62, 63, 99};
    std::vector<int32_t> f{8, 8};
    for (int32_t i = 0; i < 76; ++i)
        f.push_back(codes[i % 9]);
    return f;
}

struct Model {
    const char* name;
    uint32_t kind;           // 0 MK2, 1 X, 2 PRO, 3 PRO 3, 4 Mini 3
    Bytes setup;             // the programmer-mode switch at registration
    bool topNotes;           // top LEDs written as notes
    uint8_t topLed[8];       // the LED number of top buttons 0..7
    uint8_t topIn[8];        // the controller read as top buttons 0..7
};

class GridDispatchTest : public GridDeviceTest {
protected:
    std::vector<Model> models()
    {
        const Bytes x{0xF0, 0x00, 0x20, 0x29, 0x02, 0x0C, 0x0E, 0x01, 0xF7};
        const Bytes pro3{0xF0, 0x00, 0x20, 0x29, 0x02, 0x0E, 0x00, 0x11, 0x00, 0x00, 0xF7};
        const Bytes mini3{0xF0, 0x00, 0x20, 0x29, 0x02, 0x0D, 0x0E, 0x01, 0xF7};
        return {
            {"MK2", 0, {}, false,
             {104, 105, 106, 107, 108, 109, 110, 111}, {104, 105, 106, 107, 108, 109, 110, 111}},
            {"X", 1, x, true,
             {91, 92, 93, 94, 95, 96, 97, 98}, {91, 92, 93, 94, 95, 96, 97, 98}},
            {"PRO", 2, {}, true,
             {91, 92, 93, 94, 95, 96, 97, 98}, {91, 92, 93, 94, 95, 96, 97, 98}},
            {"PRO 3", 3, pro3, true,
             {80, 70, 91, 92, 93, 94, 95, 96}, {80, 70, 91, 92, 93, 94, 95, 96}},
            {"Mini 3", 4, mini3, true,
             {91, 92, 93, 94, 95, 96, 97, 98}, {91, 92, 93, 94, 95, 96, 97, 98}},
        };
    }
    // A set-up of the model (the later ones on channel 1).
    Lpad2ControllerSpec* make(const Model& m)
    {
        switch (m.kind) {
        case 1: return spec<LpadXControllerSpec>(1);
        case 2: return spec<LpadProControllerSpec>(1);
        case 3: return spec<LpadPro3ControllerSpec>(1);
        case 4: return spec<LpadMini3ControllerSpec>(1);
        default: return spec<Lpad2ControllerSpec>(0);
        }
    }
    // The top LED message of a model.
    static void topLed(Bytes& b, const Model& m, uint32_t index, uint32_t code)
    {
        append(b, {uint8_t(m.topNotes ? 0x90 : 0xB0), m.topLed[index], palette(code)});
    }
};

} // namespace

TEST_F(GridDispatchTest, ClassicRegistrationResetsAndLightsRackNavigation)
{
    GridRemoteDispatch* d = dispatchOf(spec<GridControllerSpec>());
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(take().empty());
    RequestLog* m = RequestLog::make(mm());
    signIn(d, m);
    // Reset and X-Y layout, then the mode buttons of rack navigation (4..7: off, yellow, off,
    // off).
    EXPECT_EQ((Bytes{0xB0, 0, 0, 0xB0, 0, 1, 0xB0, 108, 12, 0xB0, 109, 62, 0xB0, 110, 12, 0xB0, 111, 12}), take());
    EXPECT_EQ((std::vector<Request>{{D::kDeviceOwned, 1, 1, 0, 0}}), m->of(D::kDeviceOwned));
    EXPECT_EQ((std::vector<Request>{{D::kModeChanged, 1, 0, 0, 0}}), m->of(D::kModeChanged));
    EXPECT_EQ((std::vector<Request>{{D::kRackNavGrid, 99, 99, 0, 0}}), m->of(D::kRackNavGrid));
    d->shutdown();
    EXPECT_EQ((Bytes{0xB0, 0, 0, 0xB0, 0, 1}), take()) << "shutdown resets the device";
}

TEST_F(GridDispatchTest, EveryModelRegistersWithItsSetupAndModeLights)
{
    for (const Model& model : models()) {
        Lpad2ControllerSpec* s = make(model);
        GridRemoteDispatch* d = dispatchOf(s);
        ASSERT_NE(nullptr, d) << model.name;
        take();
        signIn(d, RequestLog::make(mm()));
        Bytes expected = model.setup;
        const uint32_t lights[4] = {12, 62, 12, 12};
        for (uint32_t i = 0; i < 4; ++i)
            topLed(expected, model, 4 + i, lights[i]);
        EXPECT_EQ(expected, take()) << model.name;
        // The set-up message again for each manager that registers.
        signIn(d, RequestLog::make(mm()));
        Bytes again(take());
        EXPECT_EQ(model.setup, Bytes(again.begin(), again.begin() + long(model.setup.size()))) << model.name;
        d->shutdown();
        EXPECT_TRUE(take().empty()) << model.name << ": no reset";
    }
}

TEST_F(GridDispatchTest, ClassicFrameIsTwoLedsAMessage)
{
    GridRemoteDispatch* d = dispatchOf(spec<GridControllerSpec>());
    signIn(d, RequestLog::make(mm()));
    take();
    toDispatch(d, frameMessage(D::kFrame, distinctFrame()));
    Bytes expected;
    for (uint8_t r = 0; r < 8; ++r)
        for (uint8_t k = 0; k < 8; k += 2)
            append(expected, {0x92, uint8_t(r * 8 + k + 1), uint8_t(r * 8 + k + 2)});
    for (uint8_t i = 0; i < 8; i += 2)
        append(expected, {0x92, uint8_t(100 + i), uint8_t(101 + i)});
    for (uint8_t i = 0; i < 4; ++i)
        append(expected, {0xB0, uint8_t(104 + i), uint8_t(120 + i)});
    EXPECT_EQ(expected.size(), 40u * 3);
    EXPECT_EQ(expected, take());
}

TEST_F(GridDispatchTest, MkTwoFamilyFramesOneLedAMessageInThePalette)
{
    for (const Model& model : models()) {
        GridRemoteDispatch* d = dispatchOf(make(model));
        signIn(d, RequestLog::make(mm()));
        take();
        const std::vector<int32_t> frame = codeFrame();
        toDispatch(d, frameMessage(D::kFrame, frame));
        Bytes expected;
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 8; ++c)
                append(expected, {0x90, uint8_t(81 + c - 10 * r), palette(uint32_t(frame[2 + 8 * r + c]))});
        const uint8_t side[8] = {89, 79, 69, 59, 49, 39, 29, 19};
        for (uint32_t i = 0; i < 8; ++i)
            append(expected, {0x90, side[i], palette(uint32_t(frame[66 + i]))});
        for (uint32_t i = 0; i < 4; ++i)
            topLed(expected, model, i, uint32_t(frame[74 + i]));
        EXPECT_EQ(expected, take()) << model.name;
    }
}

TEST_F(GridDispatchTest, SinglePadsAndColumnsPerModel)
{
    // Classic: a column of four; the MK2: pads (0, 7) and (7, 0), colour 12 and an unknown one.
    GridRemoteDispatch* classic = dispatchOf(spec<GridControllerSpec>());
    signIn(classic, RequestLog::make(mm()));
    take();
    toDispatch(classic, frameMessage(D::kColumn, {3, 4, 60, 12, 15, 63}));
    EXPECT_EQ((Bytes{0x90, 3, 60, 0x90, 19, 12, 0x90, 35, 15, 0x90, 51, 63}), take());

    GridRemoteDispatch* mk2 = dispatchOf(spec<Lpad2ControllerSpec>());
    signIn(mk2, RequestLog::make(mm()));
    take();
    auto pad = [&](uint32_t index, uint32_t colour) {
        toDispatch(mk2, LaunchpadMessage::create(mm(), EntityId{}, EntityId{}, D::kOnePad, index, colour, 0));
    };
    pad(7, 60);
    pad(56, 15);
    pad(0, 12);
    pad(63, 99);
    pad(64, 60); // no such pad
    EXPECT_EQ((Bytes{0x90, 88, 76, 0x90, 11, 5, 0x90, 81, 0, 0x90, 18, 0}), take());
    toDispatch(mk2, frameMessage(D::kColumn, {0, 2, 60, 63}));
    EXPECT_EQ((Bytes{0x90, 81, 76, 0x90, 71, 126}), take());
}

TEST_F(GridDispatchTest, FramesAndColumnsThatDoNotFitAreDropped)
{
    GridRemoteDispatch* d = dispatchOf(spec<GridControllerSpec>());
    signIn(d, RequestLog::make(mm()));
    take();
    std::vector<int32_t> nine = distinctFrame();
    nine[0] = 9;
    std::vector<int32_t> shortFrame = distinctFrame();
    shortFrame.resize(60);
    for (const auto& f : {nine, shortFrame, std::vector<int32_t>{}, std::vector<int32_t>{8, 9}})
        toDispatch(d, frameMessage(D::kFrame, f));
    toDispatch(d, frameMessage(D::kColumn, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    toDispatch(d, frameMessage(D::kColumn, {0, 8, 1, 2}));
    toDispatch(d, ostrel_base::StandardMessage::create(mm(), D::kFrame, EntityId{}, EntityId{}, nullptr, nullptr));
    EXPECT_TRUE(take().empty());
}

TEST_F(GridDispatchTest, ClassicDecodingByMode)
{
    GridRemoteDispatch* d = dispatchOf(spec<GridControllerSpec>());
    RequestLog* m = RequestLog::make(mm());
    signIn(d, m);
    m->got.clear();
    note(d, 16 * 2 + 5);       // rack navigation pad (2, 5)
    note(d, 16 * 2 + 5, 0);    // its release
    for (uint32_t n : {9u, 10u, 15u, 16u * 7 + 12})
        note(d, n);            // columns 9 to 15: nothing
    EXPECT_EQ((std::vector<Request>{{D::kRackNavPad, 2, 5, 1, 0}, {D::kRackNavPad, 2, 5, 0, 0}}), m->of(D::kRackNavPad));
    cc(d, 110, 127); // User 2: rack edit
    cc(d, 110, 0);
    EXPECT_EQ(2u, d->getGridMode());
    note(d, 16 * 7 + 7, 20);
    ASSERT_EQ(1u, m->of(D::kRackEditPad).size());
    EXPECT_EQ((Request{D::kRackEditPad, 7, 7, 1, 0}), m->of(D::kRackEditPad)[0]);
    EXPECT_FLOAT_EQ(0.75f, m->of(D::kRackEditPad)[0].value) << "classic pads report no velocity";
    note(d, 16 * 3 + 8); // right-hand button 3
    EXPECT_EQ((std::vector<Request>{{D::kRackEditScene, 3, 0, 1, 0}}), m->of(D::kRackEditScene));
    tapCc(d, 104);
    tapCc(d, 105);
    tapCc(d, 106);
    tapCc(d, 107);
    std::vector<uint32_t> arrows;
    for (const Request& r : m->got)
        if (r.type >= D::kRackEditDown && r.type <= D::kRackEditLeft)
            arrows.push_back(r.type);
    EXPECT_EQ((std::vector<uint32_t>{D::kRackEditUp, D::kRackEditDown, D::kRackEditLeft, D::kRackEditRight}), arrows);
}

TEST_F(GridDispatchTest, MkTwoFamilyDecodingBothWays)
{
    for (const Model& model : models()) {
        GridRemoteDispatch* d = dispatchOf(make(model));
        RequestLog* m = RequestLog::make(mm());
        signIn(d, m);
        m->got.clear();
        struct Pad {
            uint32_t note, row, col;
        };
        for (const Pad& p : {Pad{11, 7, 0}, Pad{88, 0, 7}, Pad{18, 7, 7}, Pad{81, 0, 0}, Pad{45, 4, 4}})
            note(d, p.note);
        for (uint32_t n : {0u, 10u, 20u, 90u, 99u, 127u})
            note(d, n); // no pad there
        const auto nav = m->of(D::kRackNavPad);
        ASSERT_EQ(5u, nav.size()) << model.name;
        EXPECT_EQ((Request{D::kRackNavPad, 7, 0, 1, 0}), nav[0]) << model.name;
        EXPECT_EQ((Request{D::kRackNavPad, 0, 7, 1, 0}), nav[1]);
        EXPECT_EQ((Request{D::kRackNavPad, 7, 7, 1, 0}), nav[2]);
        EXPECT_EQ((Request{D::kRackNavPad, 0, 0, 1, 0}), nav[3]);
        EXPECT_EQ((Request{D::kRackNavPad, 4, 4, 1, 0}), nav[4]);
        // Top button 6 (User 2) by the model's own number: rack edit.
        cc(d, model.topIn[6], 127);
        cc(d, model.topIn[6], 0);
        EXPECT_EQ(2u, d->getGridMode()) << model.name;
        // A soft press reaches rack edit with its velocity.
        note(d, 11, 40);
        ASSERT_EQ(1u, m->of(D::kRackEditPad).size()) << model.name;
        EXPECT_NEAR(40.0f / 127.0f, m->of(D::kRackEditPad)[0].value, 1e-6f) << model.name;
        // Right-hand buttons: notes 89 and 19 on the MK2, controllers on the later models.
        if (model.topNotes) {
            cc(d, 89, 127);
            cc(d, 19, 127);
            cc(d, 20, 127); // not a button
        } else {
            note(d, 89);
            note(d, 19);
        }
        EXPECT_EQ((std::vector<Request>{{D::kRackEditScene, 0, 0, 1, 0}, {D::kRackEditScene, 7, 0, 1, 0}}),
                  m->of(D::kRackEditScene))
            << model.name;
        // Up and down by the model's numbers.
        m->got.clear();
        tapCc(d, model.topIn[0]);
        tapCc(d, model.topIn[1]);
        EXPECT_EQ(1u, m->of(D::kRackEditUp).size()) << model.name;
        EXPECT_EQ(1u, m->of(D::kRackEditDown).size()) << model.name;
    }
}

TEST_F(GridDispatchTest, ProThreeIgnoresNinetySevenAndNinetyEight)
{
    GridRemoteDispatch* d = dispatchOf(spec<LpadPro3ControllerSpec>(1));
    RequestLog* m = RequestLog::make(mm());
    signIn(d, m);
    m->got.clear();
    for (uint32_t n : {97u, 98u, 104u, 110u})
        tapCc(d, n);
    EXPECT_TRUE(m->of(D::kTopButton).empty());
    EXPECT_EQ(1u, d->getGridMode());
    tapCc(d, 80);
    tapCc(d, 70);
    EXPECT_EQ((std::vector<Request>{{D::kTopButton, 0, 0, 1, 0}, {D::kTopButton, 0, 0, 0, 0},
                                    {D::kTopButton, 0, 1, 1, 0}, {D::kTopButton, 0, 1, 0, 0}}),
              m->of(D::kTopButton));
}

TEST_F(GridDispatchTest, LaunchpadXChannel)
{
    // Set up on channel 1: LEDs on index 0, input on channel 1 only.
    GridRemoteDispatch* d = dispatchOf(spec<LpadXControllerSpec>(1));
    RequestLog* m = RequestLog::make(mm());
    signIn(d, m);
    m->got.clear();
    note(d, 11, 127, 1);
    EXPECT_TRUE(m->of(D::kRackNavPad).empty()) << "a channel-2 press on a channel-1 X";
    note(d, 11, 127, 0);
    EXPECT_EQ(1u, m->of(D::kRackNavPad).size());
    take();
    toDispatch(d, LaunchpadMessage::create(mm(), EntityId{}, EntityId{}, D::kOnePad, 0, 60, 0));
    EXPECT_EQ((Bytes{0x90, 81, 76}), take());

    // Without a channel: LEDs on index 0, every channel accepted.
    GridRemoteDispatch* any = dispatchOf(spec<LpadXControllerSpec>(0));
    RequestLog* m2 = RequestLog::make(mm());
    signIn(any, m2);
    m2->got.clear();
    note(any, 11, 127, 5);
    EXPECT_EQ(1u, m2->of(D::kRackNavPad).size());
    // Channel 3: LEDs on index 2.
    GridRemoteDispatch* three = dispatchOf(spec<LpadXControllerSpec>(3));
    signIn(three, RequestLog::make(mm()));
    take();
    toDispatch(three, LaunchpadMessage::create(mm(), EntityId{}, EntityId{}, D::kOnePad, 0, 60, 0));
    EXPECT_EQ((Bytes{0x92, 81, 76}), take());
}

TEST_F(GridDispatchTest, PresetModeArrowsStayInBoundsAndLight)
{
    GridRemoteDispatch* d = dispatchOf(spec<GridControllerSpec>());
    RequestLog* m = RequestLog::make(mm());
    signIn(d, m);
    tapCc(d, 108); // Session: preset grid
    ASSERT_EQ(0u, d->getGridMode());
    tapCc(d, 104); // up at page 0
    EXPECT_EQ(0u, d->getPresetPage());
    for (int i = 0; i < 5; ++i)
        tapCc(d, 105);
    EXPECT_EQ(3u, d->getPresetPage());
    m->got.clear();
    take();
    tapCc(d, 105); // down at page 3: nothing but the button's own report
    EXPECT_TRUE(m->of(D::kPresetGrid).empty());
    EXPECT_TRUE(take().empty());
    tapCc(d, 107); // right: section 1
    EXPECT_EQ(1u, d->getPresetSection());
    EXPECT_EQ((std::vector<Request>{{D::kPresetGrid, 3, 0, 1, 0}}), m->of(D::kPresetGrid));
    // Right-hand column off, then up/down for page 3, left off and right lit for section 1.
    Bytes expected;
    for (uint8_t r = 0; r < 8; ++r)
        append(expected, {0x90, uint8_t(16 * r + 8), 12});
    append(expected, {0xB0, 104, 12, 0xB0, 105, 60, 0xB0, 106, 12, 0xB0, 107, 60});
    EXPECT_EQ(expected, take());
    tapCc(d, 107);
    EXPECT_EQ(1u, d->getPresetSection());
}

TEST_F(GridDispatchTest, SessionHeldWithAPresetPadAndUserTwoWithSession)
{
    GridRemoteDispatch* d = dispatchOf(spec<GridControllerSpec>());
    RequestLog* m = RequestLog::make(mm());
    signIn(d, m);
    tapCc(d, 108);
    m->got.clear();
    note(d, 16 * 2 + 3);
    cc(d, 108, 127); // Session held
    note(d, 16 * 4 + 6);
    cc(d, 108, 0);
    EXPECT_EQ((std::vector<Request>{{D::kPresetPad, 2, 3, 1, 0}}), m->of(D::kPresetPad));
    EXPECT_EQ((std::vector<Request>{{D::kPlaylistExitLoop, 0, 6, 1, 0}}), m->of(D::kPlaylistExitLoop));
    // User 2 held, then Session: 7542 and no mode change.
    cc(d, 110, 127);
    EXPECT_EQ(2u, d->getGridMode());
    cc(d, 108, 127);
    EXPECT_EQ(1u, m->of(D::kUser2Session).size());
    EXPECT_EQ(2u, d->getGridMode());
}

TEST_F(GridDispatchTest, MixerSideButtonsChoosePages)
{
    GridRemoteDispatch* d = dispatchOf(spec<GridControllerSpec>());
    signIn(d, RequestLog::make(mm()));
    tapCc(d, 111);
    ASSERT_EQ(3u, d->getGridMode());
    note(d, 120); // row 7: no page
    EXPECT_EQ(0u, d->getMixerPage());
    note(d, 24);
    EXPECT_EQ(1u, d->getMixerPage());
    note(d, 40);
    EXPECT_EQ(2u, d->getMixerPage());
}

TEST_F(GridDispatchTest, CompatibilityModeTakesOverOnUserTwo)
{
    GridRemoteDispatch* d = dispatchOf(spec<GridControllerSpec>(0, 1));
    RequestLog* m = RequestLog::make(mm());
    signIn(d, m);
    EXPECT_TRUE(take().empty()) << "a shared device hears nothing";
    EXPECT_TRUE(m->of(D::kDeviceOwned).empty());
    note(d, 5);
    tapCc(d, 108);
    toDispatch(d, frameMessage(D::kFrame, distinctFrame()));
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(m->of(D::kRackNavPad).empty());
    EXPECT_TRUE(m->of(D::kTopButton).empty());

    cc(d, 110, 127);
    EXPECT_TRUE(take().empty()) << "the press only arms the take-over";
    cc(d, 110, 0);
    // Rack navigation drawn with the compatibility lights (User 2 yellow).
    EXPECT_EQ((Bytes{0xB0, 108, 12, 0xB0, 109, 12, 0xB0, 110, 62, 0xB0, 111, 12}), take());
    EXPECT_EQ((std::vector<Request>{{D::kDeviceOwned, 1, 1, 0, 0}}), m->of(D::kDeviceOwned));

    m->got.clear();
    cc(d, 111, 127); // Mixer hands the device back
    EXPECT_EQ((std::vector<Request>{{D::kDeviceOwned, 1, 0, 0, 0}}), m->of(D::kDeviceOwned));
    EXPECT_EQ(1u, d->getGridMode()) << "no mode change";
    EXPECT_EQ(0u, d->isCompatActive());
}

TEST_F(GridDispatchTest, UserTwoWithinOneSecondCyclesModes)
{
    struct Case {
        uint64_t waitNanos;
        uint32_t expectedMode;
    };
    // Taken over in rack navigation, then User 2 (rack edit), released at t; User 2 again at
    // t + wait: within the window rack edit cycles to the preset grid, after it stays.
    const Case cases[] = {
        {500 * kMs, 0},
        {1'000'000'000, 0},
        {1'000'000'001, 2},
        {3000 * kMs, 2},
    };
    for (const Case& c : cases) {
        GridRemoteDispatch* d = dispatchOf(spec<GridControllerSpec>(0, 1));
        signIn(d, RequestLog::make(mm()));
        tapCc(d, 110);
        tapCc(d, 110);
        ASSERT_EQ(2u, d->getGridMode());
        clock += c.waitNanos;
        d->serviceCycle(nullptr);
        cc(d, 110, 127);
        EXPECT_EQ(c.expectedMode, d->getGridMode()) << c.waitNanos;
        cc(d, 110, 0);
        // Another button in between closes the window.
        tapCc(d, 104);
        cc(d, 110, 127);
        EXPECT_EQ(2u, d->getGridMode()) << c.waitNanos;
        cc(d, 110, 0);
    }
    // The cycle: preset grid, rack navigation, rack edit.
    GridRemoteDispatch* d = dispatchOf(spec<GridControllerSpec>(0, 1));
    signIn(d, RequestLog::make(mm()));
    tapCc(d, 110);
    std::vector<uint32_t> modes;
    for (int i = 0; i < 4; ++i) {
        tapCc(d, 110);
        modes.push_back(d->getGridMode());
    }
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1, 2}), modes);
}

TEST_F(GridDispatchTest, UserTwoWithoutCompatibilityDoesNotRedrawRackEdit)
{
    GridRemoteDispatch* d = dispatchOf(spec<GridControllerSpec>());
    RequestLog* m = RequestLog::make(mm());
    signIn(d, m);
    tapCc(d, 110);
    m->got.clear();
    tapCc(d, 110);
    EXPECT_TRUE(m->of(D::kRackEditGrid).empty());
    tapCc(d, 109);
    tapCc(d, 109);
    EXPECT_EQ(2u, m->of(D::kRackNavGrid).size()) << "User 1 always redraws";
}

TEST_F(GridDispatchTest, BroadcastNavigationMovesTheCurrentManager)
{
    GridRemoteDispatch* d = dispatchOf(spec<GridControllerSpec>(), 1);
    RequestLog* a = RequestLog::make(mm());
    RequestLog* b = RequestLog::make(mm());
    signIn(d, a);
    signIn(d, b);
    a->got.clear();
    b->got.clear();
    note(d, 16 * 1 + 1); // column 1: manager 1
    EXPECT_EQ((std::vector<Request>{{D::kRackNavMoved, 1, 1, 1, 0}}), a->of(D::kRackNavMoved));
    EXPECT_EQ((std::vector<Request>{{D::kRackNavPad, 1, 1, 1, 0}}), b->of(D::kRackNavPad));
    EXPECT_EQ(1u, d->getCurrManagerIndex());
    note(d, 16 * 5 + 3); // manager 11: none, dropped
    EXPECT_EQ(1u, d->getCurrManagerIndex());
}

} // namespace ostrel_grid_test
