// The generic OSC controller and the mixer surface, each against doing its work by hand, in
// one run, in the application's engine (the dispatch posts to the manager in the same domain;
// each message is delivered by the engine's inbound pass, as in its cycle):
//
// - OscSetParamPath: a "/Ostrel/SetParam/Clock/245/0" datagram read by the bounded OSC
//   reader, kept by the OSC dispatch, flushed to the manager as one 4503 message, the module
//   found by name (cached) and its tempo set through setParamById; against OscSetParamDirect:
//   the same bytes read by hand (the float at its offset) and setParamById called directly.
//   Both sides end with the engine's inbound pass (what the set posts is delivered there).
// - MixerFader: a controller message of a mixer surface's volume fader through the dispatch's
//   matching to a 7598 command, the manager's group lookup and scaling, to the stack's output
//   module; against DirectGroupVolume: the same volume set on the output module directly,
//   followed by the same inbound pass.
//
// Per-item figures are per message. For instruction counts:
//
//   valgrind --tool=callgrind --toggle-collect='*oscSetParamPath*' --toggle-collect='*oscSetParamDirect*'
//       --toggle-collect='*mixerFaderMessage*' --toggle-collect='*directGroupVolume*' ./bench_OscMixerRemoteBench

#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/framework/ModuleMeta.h"
#include "model/remote/EventMeta.h"
#include "model/remote/MixerCtlrSpec.h"
#include "model/remote/MixerRemoteDispatch.h"
#include "model/remote/MixerRemoteManager.h"
#include "model/remote/OscCtlrSpec.h"
#include "model/remote/OscEventReader.h"
#include "model/remote/OscRemoteDispatch.h"
#include "model/remote/OscRemoteManager.h"
#include "model/session/Group.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"

#include "../tests/engine/audio/HygieneSession.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ostrel_model;
using ostrel_base::String;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;
using ostrel_event::OscEventReader;
using ostrel_module::GrooveClock;
using ostrel_module::GroupOut;

namespace {

constexpr uint32_t kOmbPort = 9800;

// An OSC message of one float: the address and ",f" padded to four bytes, the float big-endian.
std::vector<uint8_t> ombFloatMessage(const char* address, float value)
{
    std::vector<uint8_t> out;
    auto str = [&](const char* s) {
        const size_t n = std::strlen(s);
        out.insert(out.end(), s, s + n);
        out.push_back(0);
        while (out.size() % 4)
            out.push_back(0);
    };
    str(address);
    str(",f");
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(bits >> shift));
    return out;
}

struct OmbSetup {
    // The application's engine with a session of two stacks (the clock in the first), its
    // log lines kept in the engine's ring.
    OmbSetup() : rig({.stacks = 2})
    {
        rig.bindEngine();
        rig.engine->registerModuleMeta(GrooveClock::createModuleMeta(rig.mm));
        rig.buildStacks("Omb", 2, [&](Group* group, uint32_t index) {
            if (index != 0)
                return;
            clock = rig.makeModule<GrooveClock>(GrooveClock::kRefStr);
            clock->setName(String::create(clock->getMemoryManager(), "Clock"));
            group->addModule(clock, -1);
        });
        rig.settle(2);
        rig.bindEngine();
        mm = rig.mm;
        session = rig.session;
        // Mixer channel 0 is the session's group 1.
        out = dynamic_cast<GroupOut*>(session->getGroupAt(1)->getGroupOut());
        maps = ostrel_base::HashMap::create(mm, 0, 3);
        maps->retain();

        OscCtlrSpec* oscSpec = OscCtlrSpec::create(mm);
        oscSpec->setOscPortNum(kOmbPort);
        oscDispatch = dynamic_cast<OscRemoteDispatch*>(oscSpec->createRemoteDispatch(0, maps, maps, nullptr, nullptr));
        oscDispatch->retain();
        oscDispatch->setEnabled(1);
        oscManager = dynamic_cast<OscRemoteManager*>(oscSpec->createRemoteManager(mm, 0, nullptr, nullptr));
        oscManager->retain();
        oscManager->addSession(session);
        oscDispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, oscManager->getEntityId()));
        reader = OscEventReader::create(mm);
        reader->retain();

        MixerCtlrSpec* mixSpec = MixerCtlrSpec::create(mm, 8, MixerCtlrSpec::kMidiForm);
        mixSpec->setEventMeta(MixerCtlrSpec::kKeyVolume, MidiEventMeta::createControlChange(mm, 1, -1));
        mixDispatch = dynamic_cast<MixerRemoteDispatch*>(mixSpec->createRemoteDispatch(0, maps, maps, nullptr, nullptr));
        mixDispatch->retain();
        mixManager = dynamic_cast<MixerRemoteManager*>(mixSpec->createRemoteManager(mm, 0, nullptr, nullptr));
        mixManager->retain();
        mixManager->addSession(session);
        mixDispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, mixManager->getEntityId()));
        for (int i = 0; i < 128; ++i) {
            faders[i] = MidiEvent::createControlChange(mm, 0, 1, float(i) / 127.0f);
            faders[i]->retain();
        }
        for (int i = 0; i < 2; ++i)
            datagrams[i] = ombFloatMessage("/Ostrel/SetParam/Clock/245/0", i ? 140.0f : 130.0f);
        rig.engine->drainAutoreleasePool();
        if (!clock || !out || !oscDispatch || !oscManager || !mixDispatch || !mixManager)
            std::abort();
    }
    ~OmbSetup()
    {
        rig.bindEngine();
        for (MidiEvent* e : faders)
            e->release();
        oscManager->shutdown();
        mixManager->shutdown();
        oscDispatch->shutdown();
        mixDispatch->shutdown();
        oscManager->release();
        mixManager->release();
        oscDispatch->release();
        mixDispatch->release();
        reader->release();
        maps->release();
        rig.engine->drainAutoreleasePool();
    }
    // Delivery of what the dispatches posted, and the pool, as the engine's cycle does them.
    void turn()
    {
        rig.engine->processInboundEvents();
        rig.engine->drainAutoreleasePool();
    }

    ostrel_hygiene::HygieneRig rig;
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::HashMap* maps = nullptr;
    Session* session = nullptr;
    GrooveClock* clock = nullptr;
    GroupOut* out = nullptr;
    OscRemoteDispatch* oscDispatch = nullptr;
    OscRemoteManager* oscManager = nullptr;
    OscEventReader* reader = nullptr;
    MixerRemoteDispatch* mixDispatch = nullptr;
    MixerRemoteManager* mixManager = nullptr;
    MidiEvent* faders[128]{};
    std::vector<uint8_t> datagrams[2];
};

__attribute__((noinline)) void oscSetParamPath(OmbSetup& s, const std::vector<uint8_t>& datagram)
{
    s.reader->setData(datagram.data(), uint32_t(datagram.size()));
    uint32_t status = 0;
    if (OscEvent* e = s.reader->readEvent(&status)) {
        e->setPort(kOmbPort);
        s.oscDispatch->handleOscEvent(e, nullptr);
    }
    s.oscDispatch->update(nullptr);
    s.rig.engine->processInboundEvents();
}

__attribute__((noinline)) void oscSetParamDirect(OmbSetup& s, const std::vector<uint8_t>& datagram)
{
    // The float follows the 28-byte address and the 4-byte type tags.
    const uint8_t* p = datagram.data() + datagram.size() - 4;
    const uint32_t bits = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    float value = 0;
    std::memcpy(&value, &bits, 4);
    s.clock->setParamById(GrooveClock::kTempo, 0, ostrel_base::ParamValue::fromFloat(value), 1, 0, 0);
    s.rig.engine->processInboundEvents();
}

__attribute__((noinline)) void mixerFaderMessage(OmbSetup& s, MidiEvent* fader)
{
    s.mixDispatch->handleMidiEvent(nullptr, fader);
    s.rig.engine->processInboundEvents();
}

__attribute__((noinline)) void directGroupVolume(OmbSetup& s, float value)
{
    s.out->setIndexedParamValue(GroupOut::kParamVolume, 0, ostrel_base::ParamValue::fromFloat(value));
    s.rig.engine->processInboundEvents();
}

OmbSetup& ombSetup()
{
    static OmbSetup s;
    return s;
}

void BM_OscSetParamPath(benchmark::State& state)
{
    OmbSetup& s = ombSetup();
    uint32_t i = 0;
    for (auto _ : state) {
        oscSetParamPath(s, s.datagrams[i & 1]);
        if ((++i & 255) == 0)
            s.rig.engine->drainAutoreleasePool();
    }
    s.rig.engine->drainAutoreleasePool();
    if (s.clock->getFloatParam(GrooveClock::kTempo) != (i & 1 ? 130.0f : 140.0f))
        state.SkipWithError("the datagram did not reach the clock's tempo");
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_OscSetParamDirect(benchmark::State& state)
{
    OmbSetup& s = ombSetup();
    uint32_t i = 0;
    for (auto _ : state) {
        oscSetParamDirect(s, s.datagrams[i & 1]);
        if ((++i & 255) == 0)
            s.rig.engine->drainAutoreleasePool();
    }
    s.rig.engine->drainAutoreleasePool();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_MixerFader(benchmark::State& state)
{
    OmbSetup& s = ombSetup();
    uint32_t i = 0;
    for (auto _ : state) {
        mixerFaderMessage(s, s.faders[i & 127]);
        if ((++i & 255) == 0)
            s.rig.engine->drainAutoreleasePool();
    }
    s.rig.engine->drainAutoreleasePool();
    const float expected = 110.0f * float((i - 1) & 127) / 127.0f;
    if (i && std::abs(s.out->getFloatParam(GroupOut::kParamVolume) - expected) > 1e-3f)
        state.SkipWithError("the fader did not reach the stack's volume");
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_DirectGroupVolume(benchmark::State& state)
{
    OmbSetup& s = ombSetup();
    uint32_t i = 0;
    for (auto _ : state) {
        directGroupVolume(s, 110.0f * float(i & 127) / 127.0f);
        if ((++i & 255) == 0)
            s.rig.engine->drainAutoreleasePool();
    }
    s.rig.engine->drainAutoreleasePool();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

BENCHMARK(BM_OscSetParamPath);
BENCHMARK(BM_OscSetParamDirect);
BENCHMARK(BM_MixerFader);
BENCHMARK(BM_DirectGroupVolume);
