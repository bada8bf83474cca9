// The MIDI switch, Clocked with Beat Length 4, on the beat clock of a real master clock: inputs
// B, C, D, A every four beats, each switch in the frame where the fourth beat begins, the old
// input's held note ended in that frame before the new input's events.

#include "module/midi/ClockFixture.h"

#include "event/MidiEvent.h"
#include "model/framework/BusPort.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PortMeta.h"
#include "module/midi/MidiSwitch.h"

#include <cmath>

namespace ostrel_clock_test::midi_switch_clock {
namespace {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Patchbay;
using ostrel_model::Port;
using ostrel_module::MidiSwitch;

TEST_F(ClockTest, ClockedSwitchChangesEveryFourBeatsOfTheMasterClock)
{
    Patchbay* bay = Patchbay::create(mm, Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
    bay->retain();
    bay->setupZeroedPortsAndBuffers();
    MidiSwitch* sw = MidiSwitch::create(mm);
    sw->retain();
    sw->setUpAsNewModule(engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, MidiSwitch::kRefStr)),
                         MidiSwitch::kName);
    sw->setEngineContext(ctx);
    sw->preProdSetup(ctx);
    std::vector<std::pair<Port*, Port*>> links;
    auto link = [&](Port* a, Port* b) {
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        a->addConnection(b);
        b->addConnection(a);
        links.emplace_back(a, b);
    };
    link(sw->getPortById(MidiSwitch::kClockInPort), clock->getPort(Port::kTypeClock, Port::kDirOutput, 0));
    Port* sources[4];
    for (uint32_t k = 0; k < 4; ++k) {
        auto* meta = ostrel_model::PortMeta::create(mm);
        meta->setType(Port::kTypeMidi);
        meta->setDirection(Port::kDirOutput);
        meta->setNumChannels(1);
        sources[k] = ostrel_model::BusPort::create(
            mm, ostrel_model::PortKey::make(Port::kTypeMidi, Port::kDirOutput, int32_t(100 + k), Patchbay::kLevelMaster),
            meta, bay, ctx);
        bay->addPort(sources[k]);
        link(sw->getPortById(MidiSwitch::kMidiInAPort + k), sources[k]);
    }
    engine->drainAutoreleasePool();

    struct Switch {
        int32_t to;
        double beat;
        std::vector<std::string> frame; // the events of the switch's frame
    };
    std::vector<Switch> switches;
    clock->start();
    int32_t prev = sw->getIntParam(MidiSwitch::kSwitchValueParam);
    double lastBeat = -1.0; // of the previous cycle's last frame
    for (int c = 0; c < 1700 && switches.size() < 4; ++c) {
        // Each input holds its note through every cycle, struck again at each frame 0.
        for (uint32_t k = 0; k < 4; ++k) {
            MediaBuffer* b = sources[k]->getMediaBuffer();
            b->releaseMidiEvents();
            b->addMidiEvent(0, MidiEvent::createNoteOff(mm, k, float(60 + k), 0.0f));
            b->addMidiEvent(0, MidiEvent::createNoteOn(mm, k, float(60 + k), 0.5f));
        }
        ctx->setCycleFrames(cycleFrames);
        ctx->beginSession(clock->isRunning(), 120.0f, clock->getCurrentBeat(), 4);
        clock->render(ctx);
        sw->preRender(ctx);
        sw->render(ctx);
        sw->postRender(ctx);
        const int32_t sel = sw->getIntParam(MidiSwitch::kSwitchValueParam);
        const double* beats = clockOut(0);
        if (sel != prev) {
            MediaBuffer* out = sw->getPortBuffer(ctx, Port::kTypeMidi, Port::kDirOutput, 0);
            for (uint32_t f = 0; f < ctx->getNumCtlFrames(); ++f) {
                // The switch's frame: the first frame of the new beat.
                if (std::floor(beats[f]) == std::floor(f ? beats[f - 1] : lastBeat))
                    continue;
                Switch s{sel, beats[f], {}};
                for (MidiEvent* e = out->getFirstEvent(f); e; e = e->getNext())
                    s.frame.push_back(std::to_string(e->getType()) + "/" + std::to_string(e->getChannel()) + "/" +
                                      std::to_string(int(e->getData1())));
                switches.push_back(s);
            }
            prev = sel;
        }
        lastBeat = beats[ctx->getNumCtlFrames() - 1];
        ++engine->cycle;
        engine->drainAutoreleasePool();
    }
    ASSERT_EQ(4u, switches.size());
    const int32_t order[4] = {1, 2, 3, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(order[i], switches[i].to);
        EXPECT_EQ(4.0 * (i + 1), std::floor(switches[i].beat)) << "every four beats";
        // The old input's note ends in the frame of the switch, before anything of the new input.
        const uint32_t old = uint32_t(order[i] + 3) % 4;
        ASSERT_FALSE(switches[i].frame.empty());
        EXPECT_EQ(std::to_string(MidiEvent::kNoteOff) + "/" + std::to_string(old) + "/" + std::to_string(60 + old),
                  switches[i].frame.front());
    }

    for (auto& [a, b] : links) {
        a->removeConnection(b);
        b->removeConnection(a);
    }
    sw->release();
    bay->release();
    engine->drainAutoreleasePool();
}

} // namespace
} // namespace ostrel_clock_test::midi_switch_clock
