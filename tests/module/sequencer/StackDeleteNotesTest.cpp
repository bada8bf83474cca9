// Deleting a module of a real stack while a note sounds: a group on a patchbay, its modules
// wired by their own automatic connections, a MIDI device at the end whose sent bytes a
// synthesizer's count judges (velocity 0 ends a note, controller 123 a channel). Whatever module
// goes, every note that reached the device gets its note-off there, on the pitch it sounds at,
// in the cycle after the delete, and the stack keeps playing through what is left.

#include "module/sequencer/MonoNoteFixture.h"
#include "module/sequencer/NoteLedger.h"

#include "base/String.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/MidiDirectPort.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PortMeta.h"
#include "model/session/Group.h"
#include "module/midi/Keyboard.h"
#include "module/midi/MidiOut.h"
#include "module/midi/MidiSwitch.h"
#include "module/midi/NoteQuantizers.h"
#include "plat/MidiOutputPort.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_mono_test {
namespace {

using ostrel_model::Patchbay;
using ostrel_module::Keyboard;
using ostrel_module::MidiOut;
using ostrel_module::MidiSwitch;
using ostrel_module::NoteQuantizer;

// What the device was sent, one message a send.
struct StackDeleteDevice final : ostrel_plat::MidiOutputPort {
    void send(const uint8_t* bytes, uint32_t length, uint64_t) override
    {
        if (length < 3)
            return;
        const uint32_t kind = bytes[0] & 0xF0u;
        const uint32_t type = kind == 0x90 ? MidiEvent::kNoteOn
                              : kind == 0x80 ? MidiEvent::kNoteOff
                              : kind == 0xB0 ? MidiEvent::kControlChange
                                             : 0;
        if (type)
            sent.emplace_back(0, type, bytes[0] & 0x0Fu, float(bytes[1]), float(bytes[2]) / 127.0f);
    }
    std::vector<MonoOut> sent;
};

enum class Doomed { kSequencer, kQuantizer, kMidiOut, kKeyboard, kSwitch };

class StackDeleteNotesTest : public MonoNoteTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        bufferFrames = GetParam();
        MonoNoteTest::SetUp();
        master = Patchbay::create(mm, Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
        master->retain();
        master->setupZeroedPortsAndBuffers();
        bay = Patchbay::create(mm, Patchbay::kModuleBuckets, ctx, master, Patchbay::kLevelSession);
        bay->retain();
        bay->setupZeroedPortsAndBuffers();
        endpoint = ostrel_model::MidiOutputEndpoint::create(mm);
        endpoint->retain();
        endpoint->setDirection(ostrel_model::MidiEndpoint::kDirOutput);
        endpoint->setOutputPort(&device);
        endpoint->initBuffers();
        ostrel_model::PortMeta* pm = ostrel_model::PortMeta::create(mm);
        pm->setType(Port::kTypeMidi);
        pm->setDirection(Port::kDirInput);
        pm->setNumChannels(1);
        devicePort = ostrel_model::MidiDirectPort::create(
            mm, ostrel_model::PortKey::make(Port::kTypeMidi, Port::kDirInput, 0, Patchbay::kLevelMaster), pm, master,
            ctx);
        devicePort->setMidiOutputEndpoint(endpoint);
        master->addPort(devicePort);
        group = ostrel_model::Group::create(mm, ostrel_base::String::create(mm, "Stack 1"));
        group->retain();
        group->setPatchbay(bay);
        group->setEngineContext(ctx);
        engine->drainAutoreleasePool();
    }
    void TearDown() override
    {
        ostrel_base::Domain::setCurrentDomain(engine);
        for (uint32_t i = group->getNumModules(); i-- > 0;)
            group->deleteModule(group->getModuleAt(i)->getEntityId(), 0);
        group->release();
        endpoint->release();
        bay->release();
        master->release();
        MonoNoteTest::TearDown();
    }

    template <class T>
    T* made(const char* name)
    {
        return setUp(T::create(mm), engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, T::kRefStr)), name);
    }
    // Added at `index` (-1: last) and wired by its own automatic connections, as a module
    // dropped into a stack is.
    void add(ostrel_model::StandardModule* m, int32_t index = -1)
    {
        group->addModule(m, index);
        bay->addModule(m);
        m->setProductionFlag(1);
        m->autoConnect();
    }
    // MIDI Out's destination is the device.
    void toDevice(MidiOut* out) { ASSERT_NE(nullptr, out->setPortRefParamToPatchbayPort(188, Port::kTypeMidi, Port::kDirInput, 0)); }

    // One engine cycle: the clock, the patchbay's cycle start, the stack, the device's send;
    // what the render took from the heap or locked is added to `taken`.
    void stackCycle(ostrel_test::AllocCounts* taken = nullptr)
    {
        device.sent.reserve(4096);
        ostrel_test::AllocCounter counter;
        ctx->setCycleFrames(cycleFrames);
        ctx->beginSession(clock->isRunning(), 120.0f, clock->getCurrentBeat(), 4);
        clock->render(ctx);
        master->preRender(ctx);
        group->render(ctx);
        master->postRender(ctx);
        if (taken)
            *taken += counter.counts();
        for (const MonoOut& e : device.sent)
            ledger.add(e);
        onsSeen += countOns(device.sent);
        device.sent.clear();
        ++engine->cycle;
        engine->drainAutoreleasePool();
    }
    static int countOns(const std::vector<MonoOut>& events)
    {
        int n = 0;
        for (const MonoOut& e : events)
            n += std::get<1>(e) == MidiEvent::kNoteOn && std::get<4>(e) > 0.0f ? 1 : 0;
        return n;
    }
    // Cycles until a note sounds at the device and the cycle ends inside its gate.
    bool runUntilSounding(int limit = 2000)
    {
        for (int i = 0; i < limit; ++i) {
            stackCycle();
            if (ledger.soundingCount() > 0)
                return true;
        }
        return false;
    }

    Patchbay* master = nullptr;
    Patchbay* bay = nullptr;
    ostrel_model::MidiOutputEndpoint* endpoint = nullptr;
    ostrel_model::MidiDirectPort* devicePort = nullptr;
    StackDeleteDevice device;
    ostrel_model::Group* group = nullptr;
    ostrel_seq_test::NoteLedger ledger;
    int onsSeen = 0;
};

TEST_P(StackDeleteNotesTest, EveryNoteAtTheDeviceEndsWhicheverModuleIsDeleted)
{
    struct Case {
        const char* what;
        Doomed doomed;
        bool quantized; // the quantizer sends another pitch than the sequencer's 62
    };
    const Case cases[] = {
        {"the sequencer", Doomed::kSequencer, true},
        {"the quantizer", Doomed::kQuantizer, true},
        {"MIDI Out", Doomed::kMidiOut, true},
        {"a keyboard", Doomed::kKeyboard, false},
        {"a MIDI switch", Doomed::kSwitch, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ledger = {};
        onsSeen = 0;
        clock->stop();
        ostrel_model::StandardModule* doomed = nullptr;
        MonoNote* mono = nullptr;
        Keyboard* keys = nullptr;
        NoteQuantizer* quant = nullptr;
        if (c.doomed == Doomed::kKeyboard) {
            keys = made<Keyboard>("Keys");
            add(keys);
            doomed = keys;
        } else {
            mono = makeMono(0.5f);
            mono->setIntParam(M::kBaseNoteNumber, 62);
            add(mono);
            doomed = mono;
        }
        if (c.doomed == Doomed::kSwitch) {
            auto* sw = made<MidiSwitch>("Switch");
            sw->setIntParam(MidiSwitch::kSwitchModeParam, MidiSwitch::kManual);
            add(sw);
            mono->autoConnect();
            doomed = sw;
        }
        MidiOut* out = made<MidiOut>("Out");
        add(out);
        toDevice(out);
        if (c.doomed == Doomed::kMidiOut)
            doomed = out;
        if (c.quantized) {
            // Dropped between the two: D (62) is not in C# major, so it goes out as another note.
            quant = made<NoteQuantizer>("Quant");
            quant->setIntParam(NoteQuantizer::kQuantizeModeParam, 1);
            quant->setIntParam(NoteQuantizer::kBaseNoteParam, 1);
            add(quant, 1);
            if (c.doomed == Doomed::kQuantizer)
                doomed = quant;
        }
        if (keys) {
            stackCycle();
            keys->addNote(62.0f, 0.8f);
        } else {
            stackCycle();
            clock->start();
        }
        ASSERT_TRUE(runUntilSounding());
        const std::string sounding = ledger.stillSounding();
        if (c.quantized)
            EXPECT_EQ(std::string::npos, sounding.find(":62x")) << sounding;
        else
            EXPECT_NE(std::string::npos, sounding.find(":62x")) << sounding;

        group->deleteModule(doomed->getEntityId(), 1);
        // The cycle that reads the parting note-offs and the one that lets them go.
        ostrel_test::AllocCounts taken;
        stackCycle(&taken);
        stackCycle(&taken);
        if (ostrel_test::AllocCounter::available()) {
            EXPECT_EQ(0u, taken.total()) << taken.describe();
        }
        EXPECT_LE(ledger.maxCopies, 1);
        EXPECT_EQ(std::string::npos, ledger.stillSounding().find(sounding)) << "left: " << ledger.stillSounding();

        if (c.doomed == Doomed::kQuantizer) {
            // The chain joined around the gap: the sequencer's own note goes out now.
            const int before = onsSeen;
            for (uint64_t i = 0; i < 2 * kMonoStepFrames / (cycleFrames / kControlRate) + 2; ++i)
                stackCycle();
            EXPECT_GT(onsSeen, before);
        }
        clock->stop();
        if (keys && doomed != keys)
            keys->removeNote(62.0f);
        for (int i = 0; i < 8; ++i)
            stackCycle();
        EXPECT_EQ(0, ledger.soundingCount()) << ledger.stillSounding() << ledger.firstFault;
        for (uint32_t i = group->getNumModules(); i-- > 0;)
            group->deleteModule(group->getModuleAt(i)->getEntityId(), 0);
        for (int i = 0; i < 2; ++i)
            stackCycle();
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, StackDeleteNotesTest, ::testing::Values(64u, 2048u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Frames" + std::to_string(info.param);
                         });

} // namespace
} // namespace ostrel_mono_test
