// The CV switches one render cycle at a time: the ports each of the five sized identifiers
// makes (also after a stream round trip, and from a damaged size), the Sequenced mode's program
// ranges (a trigger edge at the top of a range keeps the last input; only N wraps), trigger
// edges, the Clocked mode on a plain clock signal and on the real master
// clock, a reset that keeps the counted beats, and CvSwitchOut's unselected outputs at 0.

#include "module/midi/CvBlockFixture.h"

#include "base/Integer.h"
#include "base/Message.h"
#include "base/ParamValueArray.h"
#include "model/session/Group.h"
#include "module/midi/CvSwitches.h"
#include "module/midi/GateGen.h"
#include "module/midi/GrooveClock.h"

#include <cstring>
#include <string>

namespace ostrel_model_test {
namespace {

using ostrel_model::Port;
using ostrel_model::StandardModule;
using ostrel_module::CvSwitch;
using ostrel_module::CvSwitchBase;
using ostrel_module::CvSwitchOut;

class CvSwitchesTest : public CvBlockTest {
protected:
    // Inputs 2.. of a switch fed with 1, 2, 3 ... on every frame.
    void feedNumbered(StandardModule* m, uint32_t count)
    {
        for (uint32_t k = 0; k < count; ++k) {
            Port* s = feed(m, k + 2);
            std::fill(cv(s), cv(s) + ctlFrames(), float(k + 1));
        }
    }
    int32_t switchValue(StandardModule* m) { return m->getIntParam(CvSwitchBase::kSwitchValueParam); }
};

struct SizedRow {
    const char* ref;
    uint32_t size;
    bool outputs; // CvSwitchOut
};

constexpr SizedRow kSizedRows[] = {{"Ostl_CvSwitch2", 2, false},
                                   {"Ostl_CvSwitch8", 8, false},
                                   {"Ostl_CvSwitchOut2", 2, true},
                                   {"Ostl_CvSwitchOut4", 4, true},
                                   {"Ostl_CvSwitchOut8", 8, true}};

TEST_F(CvSwitchesTest, EachSizedIdentifierMakesItsPortsAlsoWhenReadBack)
{
    for (const SizedRow& row : kSizedRows) {
        SCOPED_TRACE(row.ref);
        StandardModule* m = makeByRef(row.ref);
        ASSERT_NE(nullptr, m);
        auto* size = dynamic_cast<ostrel_base::Integer*>(m->getProperty(CvSwitchBase::kPropSwitchSize, nullptr));
        ASSERT_NE(nullptr, size);
        EXPECT_EQ(int32_t(row.size), size->getValue());
        const uint32_t switched = row.outputs ? m->getNumPorts(Port::kTypeCv, Port::kDirOutput)
                                              : m->getNumPorts(Port::kTypeCv, Port::kDirInput) - 2;
        EXPECT_EQ(row.size, switched);
        for (uint32_t k = 1; k <= row.size; ++k)
            EXPECT_NE(nullptr, m->getPortById(row.outputs ? 1191 + k : 1127 + k)) << k;
        EXPECT_EQ(nullptr, m->getPortById(row.outputs ? 1192 + row.size : 1128 + row.size));

        const auto bytes = writeBinary(m);
        StandardModule* back = readBinary(bytes);
        ASSERT_NE(nullptr, back);
        back->fileWasLoaded(mm());
        auto* sw = dynamic_cast<CvSwitchBase*>(back);
        ASSERT_NE(nullptr, sw);
        EXPECT_EQ(row.size, sw->getSwitchSize());
        back->setEngineContext(ctx);
        back->preProdSetup(ctx);
        EXPECT_NE(nullptr, back->getPortById(row.outputs ? 1191 + row.size : 1127 + row.size));
        EXPECT_EQ(m->StandardModule::streamSize() + 12u, m->streamSize()) << "a segment holding N";
        auto* copy = dynamic_cast<CvSwitchBase*>(m->clone());
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(row.size, copy->getSwitchSize());
        EXPECT_EQ(m->getTypeCode(), copy->getTypeCode());

        // A stored size of 100 (the last field of the stream) reads back as the type's size.
        auto damaged = bytes;
        uint32_t stored = 0;
        std::memcpy(&stored, damaged.data() + damaged.size() - 4, 4);
        ASSERT_EQ(row.size, stored) << "N is the module's last field";
        const uint32_t huge = 100;
        std::memcpy(damaged.data() + damaged.size() - 4, &huge, 4);
        auto* fixed = dynamic_cast<CvSwitchBase*>(readBinary(damaged));
        ASSERT_NE(nullptr, fixed);
        EXPECT_EQ(row.size, fixed->getSwitchSize());
        EXPECT_NE(std::string::npos, logs.take().find("outside 2..8"));
    }
}

TEST_F(CvSwitchesTest, SequencedProgramRangesForFourAndEight)
{
    struct Row {
        int32_t range;
        float x;
        uint32_t m;
        int32_t sel;
    };
    const Row rows[] = {
        {0, -1.0f, 4, 0}, {0, -0.6f, 4, 0}, {0, -0.5f, 4, 1}, {0, 0.0f, 4, 2}, {0, 0.5f, 4, 3}, {0, 1.0f, 4, 3},
        {1, 0.24f, 4, 0}, {1, 0.25f, 4, 1}, {1, 1.0f, 4, 3}, {2, 1.0f, 4, 0}, {2, 2.9f, 4, 1}, {2, 4.0f, 4, 3},
        {2, 7.0f, 4, 3},  {0, 1.0f, 8, 7},  {0, -1.0f, 8, 0}, {0, 0.0f, 8, 4}, {1, 0.5f, 8, 4},
    };
    StandardModule* four = make<CvSwitch>();
    StandardModule* eight = makeByRef("Ostl_CvSwitch8");
    feedNumbered(four, 4);
    feedNumbered(eight, 8);
    Port* prog4 = feed(four, 1);
    Port* prog8 = feed(eight, 1);
    for (StandardModule* m : {four, eight})
        m->setIntParam(CvSwitchBase::kSwitchModeParam, CvSwitchBase::kSequenced);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.range) + " " + std::to_string(row.x) + " M " + std::to_string(row.m));
        StandardModule* m = row.m == 4 ? four : eight;
        Port* prog = row.m == 4 ? prog4 : prog8;
        m->setIntParam(CvSwitchBase::kProgRangeParam, row.range);
        std::fill(cv(prog), cv(prog) + ctlFrames(), row.x);
        cycle({m});
        // The selection is at most M - 1 once clamped.
        EXPECT_EQ(row.sel, std::min(CvSwitchBase::progValue(row.range, row.x, row.m), int32_t(row.m) - 1));
        EXPECT_EQ(float(row.sel + 1), out(m)[0]);
        EXPECT_EQ(float(row.sel + 1), out(m)[ctlFrames() - 1]);
        EXPECT_EQ(row.sel, switchValue(m));
    }
    // A trigger edge moves the selection for its one frame only.
    Port* trig = feed(four, 0);
    four->setIntParam(CvSwitchBase::kProgRangeParam, 0);
    std::fill(cv(prog4), cv(prog4) + ctlFrames(), 0.0f); // C
    cv(trig)[5] = 1.0f;
    cycle({four});
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        ASSERT_EQ(i == 5 ? 4.0f : 3.0f, out(four)[i]) << i;
    // NaN program values read as 0 after the clamp.
    four->setIntParam(CvSwitchBase::kProgRangeParam, 2);
    std::fill(cv(prog4), cv(prog4) + ctlFrames(), std::numeric_limits<float>::quiet_NaN());
    std::fill(cv(trig), cv(trig) + ctlFrames(), 0.0f);
    cycle({four});
    EXPECT_EQ(1.0f, out(four)[0]);
}

// Sequenced with a trigger edge: the program's value advances by one and only N wraps to 0, so
// the top of a range (a value of N before the clamp) stays on the last input or output; the
// four-input switch clamps first and wraps its last input to the first.
TEST_F(CvSwitchesTest, SequencedTriggerAdvanceWrapsOnlyAtTheSize)
{
    struct Row {
        const char* ref;
        uint32_t size;
        bool outputs;
        int32_t range;
        float x;
        int32_t plain;  // the selection without an edge
        int32_t edged;  // in the frame of a rising edge
    };
    const Row rows[] = {
        {"Ostl_CvSwitch2", 2, false, 1, 0.0f, 0, 1},     {"Ostl_CvSwitch2", 2, false, 1, 0.5f, 1, 0},
        {"Ostl_CvSwitch2", 2, false, 1, 1.0f, 1, 1},     {"Ostl_CvSwitch2", 2, false, 0, 1.0f, 1, 1},
        {"Ostl_CvSwitch2", 2, false, 2, 2.0f, 1, 0},     {"Ostl_CvSwitch8", 8, false, 1, 0.0f, 0, 1},
        {"Ostl_CvSwitch8", 8, false, 1, 0.5f, 4, 5},     {"Ostl_CvSwitch8", 8, false, 1, 0.875f, 7, 0},
        {"Ostl_CvSwitch8", 8, false, 1, 1.0f, 7, 7},     {"Ostl_CvSwitch8", 8, false, 0, 1.0f, 7, 7},
        {"Ostl_CvSwitch8", 8, false, 2, 8.0f, 7, 0},     {"Ostl_CvSwitchOut2", 2, true, 1, 0.0f, 0, 1},
        {"Ostl_CvSwitchOut2", 2, true, 1, 1.0f, 1, 1},   {"Ostl_CvSwitchOut4", 4, true, 1, 0.0f, 0, 1},
        {"Ostl_CvSwitchOut4", 4, true, 1, 0.5f, 2, 3},   {"Ostl_CvSwitchOut4", 4, true, 1, 0.75f, 3, 0},
        {"Ostl_CvSwitchOut4", 4, true, 1, 1.0f, 3, 3},   {"Ostl_CvSwitchOut4", 4, true, 0, 1.0f, 3, 3},
        {"Ostl_CvSwitchOut4", 4, true, 2, 4.0f, 3, 0},   {"Ostl_CvSwitchOut8", 8, true, 1, 0.5f, 4, 5},
        {"Ostl_CvSwitchOut8", 8, true, 1, 1.0f, 7, 7},   {"Ostl_CvSwitch", 4, false, 1, 0.0f, 0, 1},
        {"Ostl_CvSwitch", 4, false, 1, 0.5f, 2, 3},      {"Ostl_CvSwitch", 4, false, 1, 1.0f, 3, 0},
    };
    constexpr uint32_t kEdgeFrame = 5;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.ref) + " range " + std::to_string(row.range) + " x " + std::to_string(row.x));
        StandardModule* m = makeByRef(row.ref);
        ASSERT_NE(nullptr, m);
        if (row.outputs) {
            Port* in = feed(m, 2);
            std::fill(cv(in), cv(in) + ctlFrames(), 10.0f);
        } else {
            feedNumbered(m, row.size);
        }
        Port* trig = feed(m, 0);
        Port* prog = feed(m, 1);
        std::fill(cv(prog), cv(prog) + ctlFrames(), row.x);
        m->setIntParam(CvSwitchBase::kSwitchModeParam, CvSwitchBase::kSequenced);
        m->setIntParam(CvSwitchBase::kProgRangeParam, row.range);
        // The selected input (numbered from 0) or the one output carrying the input; -1 for none.
        auto selected = [&](uint32_t i) {
            if (!row.outputs)
                return int32_t(out(m)[i]) - 1;
            int32_t found = -1;
            for (uint32_t k = 0; k < row.size; ++k)
                if (out(m, k)[i] == 10.0f)
                    found = found < 0 ? int32_t(k) : -2;
            return found;
        };
        cv(trig)[kEdgeFrame] = 1.0f;
        cycle({m});
        EXPECT_EQ(row.plain, selected(0));
        EXPECT_EQ(row.edged, selected(kEdgeFrame)) << "the frame of the edge";
        EXPECT_EQ(row.plain, selected(kEdgeFrame + 1));
        EXPECT_EQ(row.plain, switchValue(m));
    }
}

TEST_F(CvSwitchesTest, TriggerEdgesAdvanceInEveryModeAndClockedCountsBeats)
{
    StandardModule* m = make<CvSwitch>();
    feedNumbered(m, 4);
    Port* trig = feed(m, 0);
    m->setIntParam(CvSwitchBase::kSwitchModeParam, CvSwitchBase::kManual);
    // Two edges in one cycle advance by two; a trigger held high into the next cycle does not.
    cv(trig)[3] = 1.0f;
    cv(trig)[9] = 0.5f;
    cv(trig)[10] = 1.0f;
    cv(trig)[ctlFrames() - 1] = 1.0f;
    cycle({m});
    EXPECT_EQ(1.0f, out(m)[2]);
    EXPECT_EQ(2.0f, out(m)[3]);
    EXPECT_EQ(3.0f, out(m)[9]);
    EXPECT_EQ(4.0f, out(m)[ctlFrames() - 1]);
    EXPECT_EQ(3, switchValue(m));
    std::fill(cv(trig), cv(trig) + ctlFrames(), 1.0f);
    cycle({m});
    EXPECT_EQ(3, switchValue(m)) << "held high across the cycles";
    cv(trig)[4] = 0.0f;
    cycle({m});
    EXPECT_EQ(0, switchValue(m)) << "fell to exactly 0 and rose: D wraps to A";
    std::fill(cv(trig), cv(trig) + ctlFrames(), 0.0f);

    // Manual ignores the clock; Switch Value 2 selects C in the next cycle.
    Port* clock = feed(m, 0, Port::kTypeClock);
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        beats(clock)[i] = double(i);
    m->setIntParam(CvSwitchBase::kSwitchValueParam, 2);
    cycle({m});
    EXPECT_EQ(3.0f, out(m)[ctlFrames() - 1]);

    // Clocked, Beat Length 1: every new beat advances; a clock that stands still never does.
    m->setIntParam(CvSwitchBase::kSwitchModeParam, CvSwitchBase::kClocked);
    m->setIntParam(CvSwitchBase::kBeatLengthParam, 1);
    m->setIntParam(CvSwitchBase::kSwitchValueParam, 0);
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        beats(clock)[i] = 100.0 + double(i) / 4.0;
    cycle({m});
    // The first frame only sets the reference; from then on a beat begins every fourth frame.
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(float((i / 4) % 4 + 1), out(m)[i]) << i;
    std::fill(beats(clock), beats(clock) + ctlFrames(), 200.0);
    cycle({m}); // the jump to 200 is one new beat
    const int32_t held = switchValue(m);
    cycle({m});
    cycle({m});
    EXPECT_EQ(held, switchValue(m)) << "a clock that stands still";
}

TEST_F(CvSwitchesTest, SwitchOutCarriesTheInputOnlyInItsOwnFramesAndZerosElsewhere)
{
    StandardModule* m = makeByRef("Ostl_CvSwitchOut4");
    Port* in = feed(m, 2);
    Port* trig = feed(m, 0);
    m->setIntParam(CvSwitchBase::kSwitchModeParam, CvSwitchBase::kManual);
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        cv(in)[i] = 10.0f + float(i);
    cv(trig)[20] = 1.0f;
    for (uint32_t k = 0; k < 4; ++k)
        std::fill(out(m, k), out(m, k) + ctlFrames(), 99.0f);
    cycle({m});
    for (uint32_t i = 0; i < ctlFrames(); ++i) {
        const uint32_t selected = i < 20 ? 0 : 1;
        for (uint32_t k = 0; k < 4; ++k)
            ASSERT_EQ(k == selected ? cv(in)[i] : 0.0f, out(m, k)[i]) << "output " << k << " frame " << i;
    }
    EXPECT_EQ(1, switchValue(m));
}

TEST_F(CvSwitchesTest, ABypassedSwitchKeepsSwitching)
{
    StandardModule* m = makeByRef("Ostl_CvSwitch2");
    feedNumbered(m, 2);
    Port* trig = feed(m, 0);
    m->setIntParam(CvSwitchBase::kSwitchModeParam, CvSwitchBase::kManual);
    m->setIntParam(StandardModule::kBypassParamId, 1);
    cv(trig)[10] = 1.0f;
    cycle({m});
    EXPECT_EQ(1.0f, out(m)[9]);
    EXPECT_EQ(2.0f, out(m)[10]);
    EXPECT_EQ(1, switchValue(m));
    // A Switch Value beyond the size is clamped for the sized switches.
    cv(trig)[10] = 0.0f;
    m->setIntParamByOffset(CvSwitchBase::kSwitchValueOffset, 6);
    cycle({m});
    EXPECT_EQ(2.0f, out(m)[0]);
    EXPECT_EQ(1, switchValue(m));
}

// The switches and the gate generator take their clock from the nearest clock output above.
TEST_F(CvSwitchesTest, ClockedModulesWireTheirClockToTheNearestClockAbove)
{
    ostrel_model::Group* group = ostrel_model::Group::create(mm(), ostrel_base::String::create(mm(), "Stack"));
    group->retain();
    auto* far = make<ostrel_module::GrooveClock>();
    auto* near = make<ostrel_module::GrooveClock>();
    StandardModule* sw = make<CvSwitch>();
    StandardModule* gate = make<ostrel_module::GateGen>();
    const std::vector<StandardModule*> stack = {far, near, sw, gate};
    for (StandardModule* m : stack)
        group->addModule(m, -1);
    for (StandardModule* m : {sw, gate}) {
        m->autoConnect();
        ostrel_base::ParamValueArray* refs = m->getParamValueArray(CvSwitchBase::kClockInPort);
        ASSERT_NE(nullptr, refs);
        ASSERT_GE(refs->getCount(), 1u);
        const ostrel_base::ParamValue ref = refs->getValue(0);
        EXPECT_EQ(Port::kTypeClock, uint32_t(ref.getPortType()));
        EXPECT_EQ(Port::kDirOutput, uint32_t(ref.getPortMode()));
        EXPECT_EQ(int16_t(near->getModId()), ref.getModuleId()) << "the nearest clock, not the farther one";
    }
    for (StandardModule* m : stack)
        m->setGroup(nullptr);
    group->release();
}

// The real master clock drives the Clocked mode: the new input takes over in the frame where
// the clock reaches beat 4.0; a reset with two beats counted advances on the second new beat.
TEST_F(CvSwitchesTest, ClockedFollowsTheMasterClockAndAResetKeepsTheCountedBeats)
{
    setFrames(2048);
    auto* clock = make<ostrel_module::GrooveClock>();
    StandardModule* m = make<CvSwitch>();
    feedNumbered(m, 4);
    link(m->getPort(Port::kTypeClock, Port::kDirInput, 0),
         clock->getPortById(ostrel_module::GrooveClock::kStandardClockPort));
    clock->start();
    auto run = [&] {
        ctx->beginSession(clock->isRunning(), 120.0f, clock->getCurrentBeat(), 4);
        cycle({clock, m});
    };
    const double* pos = static_cast<const double*>(
        clock->getPortById(ostrel_module::GrooveClock::kStandardClockPort)->getMediaBuffer()->getView());
    auto switchFrame = [&](double whole, uint32_t* frame) {
        for (uint32_t i = 1; i < ctlFrames(); ++i)
            if (std::trunc(pos[i]) == whole && std::trunc(pos[i - 1]) < whole) {
                *frame = i;
                return true;
            }
        return false;
    };
    uint32_t frame = 0;
    int guard = 0;
    for (;;) {
        run();
        ASSERT_LT(++guard, 1000) << "the clock never reached beat 4";
        if (std::trunc(pos[ctlFrames() - 1]) < 4.0) {
            EXPECT_EQ(1.0f, out(m)[ctlFrames() - 1]) << "A for the first four beats";
            continue;
        }
        ASSERT_TRUE(switchFrame(4.0, &frame));
        break;
    }
    EXPECT_EQ(1.0f, out(m)[frame - 1]);
    EXPECT_EQ(2.0f, out(m)[frame]) << "B from the frame where beat 4 begins";
    EXPECT_EQ(1, switchValue(m));

    // Two more beats counted (5 and 6), then a clock reset from the group.
    while (std::trunc(pos[ctlFrames() - 1]) < 6.0)
        run();
    auto* reset = ostrel_base::Message::create(mm(), m->getEntityId(), m->getEntityId(), CvSwitchBase::kClockWasReset, 0);
    m->handleEvent(reset, nullptr, nullptr);
    EXPECT_EQ(0, switchValue(m));
    EXPECT_EQ(2, dynamic_cast<CvSwitchBase*>(m)->getBeatCount());
    while (std::trunc(pos[ctlFrames() - 1]) < 7.0) {
        run();
        EXPECT_EQ(0, switchValue(m)) << "the first new beat after the reset only counts";
    }
    while (std::trunc(pos[ctlFrames() - 1]) < 8.0)
        run();
    ASSERT_TRUE(switchFrame(8.0, &frame) || frame == 0);
    EXPECT_EQ(1, switchValue(m)) << "advanced on the second new beat";
}

} // namespace
} // namespace ostrel_model_test
