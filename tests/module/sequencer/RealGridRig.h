#pragma once
// A classic pad grid for the sequencers' page tests: the real grid dispatch and grid manager of
// one set-up, both in the test's engine domain, the device's output captured byte for byte. The
// test plays the device's notes and controllers into the dispatch and runs a grid cycle (the
// manager's, then the dispatch's) where the engine would.
//
// Classic bytes: a pad (r, c) is note 16r + c; a frame is 36 two-LED note-ons on channel 3
// (32 for the pads, 4 for the right-hand buttons) and 4 top controllers; a column or a single
// LED is one note-on a pad on channel 1.

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/Module.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/GridRemoteManager.h"
#include "module/sequencer/Sequencer.h"
#include "plat/MidiOutputPort.h"
#include "support/GridGolden.h"

#include <cstdint>
#include <vector>

namespace ostrel_seq_test {

class RealGridRig {
public:
    using Bytes = std::vector<uint8_t>;

    class Capture : public ostrel_plat::MidiOutputPort {
    public:
        void send(const uint8_t* data, uint32_t length, uint64_t) override
        {
            bytes.insert(bytes.end(), data, data + length);
        }
        Bytes bytes;
    };

    // The set-up, its dispatch and manager, the dispatch registered with the manager and the
    // registration's bytes sent.
    void open(ostrel_base::MemoryManager* memory)
    {
        mm = memory;
        auto str = [this](const char* t) { return ostrel_base::String::create(mm, t); };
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
        ostrel_model::GridControllerSpec* spec = ostrel_model::GridControllerSpec::create(mm);
        spec->setName(str("Pads"));
        spec->setMidiInputName(0, str("Pads In"));
        spec->setMidiOutputName(0, str("Pads Out"));
        spec->setupForRemoteControl();
        dispatch = dynamic_cast<ostrel_model::GridRemoteDispatch*>(
            spec->createRemoteDispatch(0, sources, destinations, nullptr, nullptr));
        manager = dynamic_cast<ostrel_model::GridRemoteManager*>(spec->createRemoteManager(mm, 0, nullptr, nullptr));
        manager->retain();
        // Counted time from the start: the busy spell after a message is measured in it.
        manager->useCountedTime(&countedNow);
        dispatch->retain();
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, manager->getEntityId()));
        cycle();
    }
    void close()
    {
        dropManager();
        if (dispatch) {
            dispatch->shutdown();
            out->setOutputPort(nullptr);
            dispatch->release();
            dispatch = nullptr;
        }
        if (sources) {
            sources->releaseAll();
            destinations->releaseAll();
            sources->release();
            destinations->release();
            sources = destinations = nullptr;
        }
    }
    // The set-up goes as the engine lets a manager go: shut down, then its last reference
    // released. The dispatch stays (a deleted set-up's dispatch is only disabled).
    void dropManager()
    {
        if (!manager)
            return;
        if (manager->isEnabled())
            manager->shutdown();
        manager->release();
        manager = nullptr;
    }

    void cycle()
    {
        if (manager)
            manager->serviceCycle(nullptr);
        dispatch->serviceCycle(nullptr);
    }
    void play(ostrel_event::MidiEvent* e)
    {
        if (dispatch->acceptsMidiEvent(input, e))
            dispatch->handleMidiEvent(input, e);
    }
    void pad(uint32_t row, uint32_t col, float velocity)
    {
        play(ostrel_event::MidiEvent::createNoteOn(mm, 0, float(16 * row + col), velocity));
    }
    // A press and its release, then a grid cycle.
    void tap(uint32_t row, uint32_t col)
    {
        pad(row, col, 1.0f);
        pad(row, col, 0.0f);
        cycle();
    }
    void button(uint32_t controller)
    {
        play(ostrel_event::MidiEvent::createControlChange(mm, 0, float(controller), 1.0f));
        play(ostrel_event::MidiEvent::createControlChange(mm, 0, float(controller), 0.0f));
        cycle();
    }
    // `m` in rack edit (User 1, then User 2: User 2 alone redraws nothing while in rack edit),
    // its first frame sent.
    void edit(ostrel_model::Module* m)
    {
        manager->selectModule(m);
        button(109);
        button(110);
    }
    // The frame of the edited module's page as it is now.
    void redraw()
    {
        manager->requestFullRedraw();
        cycle();
    }
    Bytes take()
    {
        Bytes b;
        b.swap(port.bytes);
        return b;
    }

    // The classic pad bytes of a page: two LEDs a message on channel 3.
    static Bytes framePads(const ostrel_grid_test::GridPads& pads)
    {
        Bytes b;
        for (uint32_t i = 0; i < 64; i += 2)
            b.insert(b.end(), {0x92, uint8_t(pads[i]), uint8_t(pads[i + 1])});
        return b;
    }
    // The pad part of the last frame among `all` (empty when there is none).
    static Bytes lastFramePads(const Bytes& all)
    {
        const size_t frame = 36 * 3 + 4 * 3;
        if (all.size() < frame || all[all.size() - frame] != 0x92)
            return {};
        return Bytes(all.end() - long(frame), all.end() - long(frame) + 32 * 3);
    }
    // The pads of a frame's pad bytes, for a readable difference.
    static ostrel_grid_test::GridPads padsOf(const Bytes& framePadBytes)
    {
        ostrel_grid_test::GridPads pads{};
        for (size_t k = 0; k + 2 < framePadBytes.size() && k / 3 * 2 + 1 < 64; k += 3) {
            pads[k / 3 * 2] = framePadBytes[k + 1];
            pads[k / 3 * 2 + 1] = framePadBytes[k + 2];
        }
        return pads;
    }
    static Bytes columnBytes(uint8_t col, const std::vector<uint8_t>& colours)
    {
        Bytes b;
        for (uint8_t r = 0; r < colours.size(); ++r)
            b.insert(b.end(), {0x90, uint8_t(16 * r + col), colours[r]});
        return b;
    }
    static Bytes ledBytes(uint8_t row, uint8_t col, uint8_t colour) { return {0x90, uint8_t(16 * row + col), colour}; }
    // Frame messages (two LEDs each) and single-LED messages among `b`.
    static void countMessages(const Bytes& b, uint32_t& frames, uint32_t& leds)
    {
        for (size_t k = 0; k + 2 < b.size(); k += 3) {
            if (b[k] == 0x92)
                ++frames;
            else if (b[k] == 0x90)
                ++leds;
        }
    }

    // What the device got over render cycles: frame messages, single-LED messages, the most
    // single LEDs of one cycle, the steps `seq` took, and the LEDs of a cycle on a column that
    // shows neither the step left nor the step entered (column = step mod 8).
    struct Traffic {
        uint32_t frames = 0;
        uint32_t leds = 0;
        uint32_t most = 0;
        uint32_t steps = 0;
        uint32_t stray = 0;
    };
    // `cycles` render cycles of 64 frames at 48 kHz in counted time, each followed by a grid
    // cycle; `render` renders the modules once.
    template <class Render>
    Traffic run(int cycles, ostrel_module::Sequencer* seq, Render render)
    {
        Traffic t;
        for (int i = 0; i < cycles; ++i) {
            countedNow += 1'333'333;
            const int32_t before = seq->currStep();
            render();
            const int32_t after = seq->currStep();
            t.steps += after != before ? 1 : 0;
            cycle();
            const Bytes b = take();
            uint32_t frames = 0, leds = 0;
            countMessages(b, frames, leds);
            for (size_t k = 0; k + 2 < b.size(); k += 3) {
                const int32_t col = b[k + 1] & 15;
                if (b[k] == 0x90 && col != (before & 7) && col != (after & 7))
                    ++t.stray;
            }
            t.frames += frames;
            t.leds += leds;
            t.most = leds > t.most ? leds : t.most;
        }
        return t;
    }

    uint64_t countedNow = 1'000'000'000;
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::HashMap* sources = nullptr;
    ostrel_base::HashMap* destinations = nullptr;
    ostrel_model::MidiEndpoint* input = nullptr;
    ostrel_model::MidiOutputEndpoint* out = nullptr;
    Capture port;
    ostrel_model::GridRemoteDispatch* dispatch = nullptr;
    ostrel_model::GridRemoteManager* manager = nullptr;
};

} // namespace ostrel_seq_test
