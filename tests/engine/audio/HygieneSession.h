#pragma once
// A whole engine world for render-thread checks and timings: an AppEngine on a device (the
// null device unless told otherwise) with a master patchbay made from a set-up of our own
// (one MIDI device in, one MIDI device out, one audio output pair, the main and alternate mix
// busses), a hub (domain 1) that plays the dispatcher's part (offline set-up, returning
// record buffers) and an interface (domain 9) that subscribes to what the engine publishes.
//
// The session it builds has 8 stacks of 6 modules: stack input, tone, modulator, MIDI echo,
// level meter, stack output. Between them the four test modules use a node graph (two sines
// through a low-pass filter and a volume), modulation (an LFO driving the tone's cutoff
// through a parameter-modulation node), MIDI in from the master device input, MIDI out to
// the master device output, port meters (published by the level module and by the engine's
// bus meters) and recording (stack 0's output and the main bus record while the transport
// runs). Every stack's output feeds the main mix bus, which plays on the device's first pair.
//
// Used by the engine's hygiene tests (null device, JACK) and by bench/RenderCycleBench.cpp,
// so it includes nothing but the source tree.
//
// Threads: everything here is set-up on the calling thread, before audio starts or after it
// stopped (the module types, in HygieneModules.h, render on the render thread). The peers'
// cycles run on whichever thread plays the dispatcher and the interface (the test thread).

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Domain.h"
#include "base/LogRing.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/ModelEditCommand.h"
#include "event/OfflineCommand.h"
#include "event/ParamChangeCommand.h"
#include "event/PropertyChangedMessage.h"
#include "event/RecordCommand.h"
#include "model/framework/AudioDirectPort.h"
#include "model/device/CadmoDomain.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/RenderContext.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/Port.h"
#include "model/framework/PortSpec.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"
#include "model/files/UserPrefs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/MidiOutputPort.h"
#include "plat/audio/SystemAudioDevices.h"

// Found next to this file by both the tests and the benchmark.
#include "HygieneModules.h"

#include <algorithm>
#include <functional>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace ostrel_hygiene {

using ostrel_base::EntityId;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_model::AppEngine;
using ostrel_model::PortKey;

constexpr EntityId kHubEid{1, 0, 1, 1};
constexpr EntityId kUiEid{9, 0, 1, 1};
constexpr uint32_t kMainBus = 200;
constexpr uint32_t kAltBus = 201;
constexpr uint32_t kMeterProperty = 6111;
constexpr uint32_t kMainRecEnableProperty = 6112;
// The master patchbay's own ports carry module number -1 in their keys.
constexpr int32_t kMaster = -1;
constexpr const char* kKeysDevice = "Hygiene Keys";
constexpr const char* kSynthDevice = "Hygiene Synth";
constexpr const char* kOutputDevice = "Hygiene Out";

// --- the MIDI destination's sending side ---

// Stands in for the MIDI back-end's sender of the output device: counts what the engine's
// output endpoint hands it. Called on the render thread; atomics only.
class CountingMidiOut : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t*, uint32_t length, uint64_t) override
    {
        packets.fetch_add(1, std::memory_order_relaxed);
        bytes.fetch_add(length, std::memory_order_relaxed);
    }
    std::atomic<uint64_t> packets{0};
    std::atomic<uint64_t> bytes{0};
};

// --- the peers ---

// A domain of the test's own, connected to the engine as the dispatcher and the interface
// are. It counts what reaches its own entity and can post parameter commands.
class Peer : public ostrel_model::CadmoDomain {
public:
    template <class T>
    static T* make(MemoryManager* mm, uint32_t domainId)
    {
        T* d = Object::construct<T>(nullptr);
        d->memoryManager = mm;
        d->initDomain(domainId, 0);
        return d;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        ++byType[event->getType()];
        if (auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)) {
            ++byProperty[change->getPropertyId()];
            if (auto* values = dynamic_cast<ostrel_base::ParamValueArray*>(change->getValueObject())) {
                std::vector<ParamValue>& kept = lastValues[change->getPropertyId()];
                kept.clear();
                for (uint32_t i = 0; i < values->getCount(); ++i)
                    kept.push_back(values->getValue(i));
            }
        }
        handleOwn(event);
    }
    // One cycle on the calling thread: inbound, pool, outbound.
    void cycle()
    {
        setCurrentDomain(this);
        processInboundEvents();
        drainAutoreleasePool();
        sendAllOutbound();
        sendAllBackdoor();
    }
    // A set-parameter command to a module of the engine, sent at the end of the next cycle.
    void postParam(const EntityId& module, uint32_t paramId, float value)
    {
        // The command joins the pool of the domain bound while it is made: this one's.
        setCurrentDomain(this);
        sendEventToTarget(ostrel_event::ParamChangeCommand::create(MM(), getEntityId(), module, paramId, 0,
                                                                   ParamValue::fromFloat(value), 0));
    }
    // A changed MIDI environment (6046) to the engine, made here as the dispatcher makes it
    // on its own thread: the source and destination maps and the master set-up, in this
    // domain's memory; the engine only takes them. Sent at the end of the next cycle.
    void postMidiEnvironment(const EntityId& engine, ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations,
                             Object* setUp)
    {
        setCurrentDomain(this);
        ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(MM(), 3);
        list->add(sources);
        list->add(destinations);
        list->add(setUp);
        sendEventToTarget(ostrel_event::PropertyChangedMessage::create(MM(), getEntityId(), engine, 6046, nullptr, list));
    }
    uint64_t count(uint32_t type) const
    {
        auto it = byType.find(type);
        return it == byType.end() ? 0 : it->second;
    }
    uint64_t countProperty(uint32_t propertyId) const
    {
        auto it = byProperty.find(propertyId);
        return it == byProperty.end() ? 0 : it->second;
    }
    // The values of the last value array published for `propertyId` (empty when none came).
    std::vector<ParamValue> lastArray(uint32_t propertyId) const
    {
        auto it = lastValues.find(propertyId);
        return it == lastValues.end() ? std::vector<ParamValue>{} : it->second;
    }

protected:
    virtual void handleOwn(ostrel_base::Event*) {}

    std::map<uint32_t, uint64_t> byType;
    std::map<uint32_t, uint64_t> byProperty;
    std::map<uint32_t, std::vector<ParamValue>> lastValues;
};

// The dispatcher's part: runs the offline work the engine sends (the session's set-up) and
// hands it back done; gives every record buffer straight back, emptied, as the recorder
// would after writing it.
class HubPeer : public Peer {
protected:
    void handleOwn(ostrel_base::Event* event) override
    {
        if (auto* offline = dynamic_cast<ostrel_event::OfflineCommand*>(event)) {
            runOffline(offline);
            return;
        }
        if (auto* record = dynamic_cast<ostrel_event::RecordCommand*>(event))
            returnBuffer(record);
    }

private:
    void runOffline(ostrel_event::OfflineCommand* command)
    {
        if (command->isDone())
            return;
        if (ostrel_base::Entity* entity = command->getData())
            entity->handleOfflineEvent(command);
        command->setDone(1);
        command->setTarget(command->getEngineId());
        sendEvent(command, AppEngine::kDomainId);
    }
    void returnBuffer(ostrel_event::RecordCommand* record)
    {
        const uint32_t type = record->getType();
        if (type != ostrel_event::RecordCommand::kAudioBufferFull &&
            type != ostrel_event::RecordCommand::kStopAudioRecording)
            return;
        if (!record->getObject2())
            return;
        const EntityId owner = record->getSource();
        record->setType(ostrel_event::RecordCommand::kAudioBufferEmptied);
        record->setSource(getEntityId());
        record->setTarget(owner);
        sendEvent(record, AppEngine::kDomainId);
    }
};

// The interface: only counts (Peer does that).
class UiPeer : public Peer {};

// A peer with its memory manager and log ring, connected to the engine as primary.
template <class T>
struct PeerSide {
    PeerSide(uint32_t domainId, ostrel_base::Domain* engine)
    {
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm = MemoryManager::create(1u << 20, false);
        domain = Peer::make<T>(mm, domainId);
        domain->setLogRing(&ring);
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->connectAsPrimaryToDomain(engine, 0, 0);
        domain->drainAutoreleasePool();
    }
    void disconnect(ostrel_base::Domain* engine)
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->disconnectAsPrimaryToDomain(engine);
        domain->drainAutoreleasePool();
    }
    void destroy()
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->drainAutoreleasePool();
        domain->setLogRing(nullptr);
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    MemoryManager* mm = nullptr;
    T* domain = nullptr;
    ostrel_base::LogRing ring{1024};
};

// --- the engine world ---

struct RigOptions {
    uint32_t frames = 256;
    uint32_t deviceId = AppEngine::kNullDeviceId;
    // True: libjack is pointed at a server nobody runs. False: the server the caller started
    // (JACK_DEFAULT_SERVER) stays the one the engine finds.
    bool pointJackNowhere = true;
    // Stacks of the hygiene session.
    uint32_t stacks = 8;
    // True: the session is built and set up in the hub's own memory and handed to the engine
    // in an add-session edit, as the dispatcher builds and hands over a project (the engine's
    // memory made ready for it first). False: built in the engine's memory on this thread.
    bool buildInHub = false;
};

// One stack's test modules.
struct Stack {
    ostrel_model::Group* group = nullptr;
    ToneModule* tone = nullptr;
    ModulatorModule* modulator = nullptr;
    MidiEchoModule* midi = nullptr;
    LevelModule* level = nullptr;
    StandardModule* out = nullptr;
};

class HygieneRig {
public:
    static constexpr uint32_t kStacks = 8;

    explicit HygieneRig(const RigOptions& options = {}) : stackCount(options.stacks), buildInHub(options.buildInHub)
    {
        ostrel_model::installAllLayers();
        pointJack(options.pointJackNowhere);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm = AppEngine::createMemoryManager();
        engine = AppEngine::create(mm, kHubEid, nullptr);
        bindEngine();
        classes = ostrel_model::CadmoObjectRegistrar::create(mm);
        classes->retain();
        classes->registerAll(0);
        engine->addObjectMetas(classes->getMetas());
        registerMetas();
        usePrefs(options.frames, options.deviceId);
        engine->setLogRing(&ring);
        hub = std::make_unique<PeerSide<HubPeer>>(1, engine);
        ui = std::make_unique<PeerSide<UiPeer>>(9, engine);
        bindEngine();
        setUpMidi();
        engine->setupForRendering(makeSetUp());
        if (auto* synth = dynamic_cast<ostrel_model::MidiOutputEndpoint*>(
                engine->getMidiOutputEndpointMap()->get(String::create(mm, kSynthDevice))))
            synth->setOutputPort(&midiOut);
        engine->drainAutoreleasePool();
    }
    ~HygieneRig()
    {
        engine->destroyOutputAU();
        bindEngine();
        engine->closeAllSessions();
        engine->drainAutoreleasePool();
        ostrel_base::releaseAndClear(session);
        engine->drainAutoreleasePool();
        settle(3);
        hub->disconnect(engine);
        ui->disconnect(engine);
        bindEngine();
        engine->drainAutoreleasePool();
        engine->setLogRing(nullptr);
        classes->release();
        engine->destroy();
        hub->destroy();
        ui->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        restoreJack();
        if (logFile)
            std::fclose(logFile);
    }
    HygieneRig(const HygieneRig&) = delete;
    HygieneRig& operator=(const HygieneRig&) = delete;

    void bindEngine() { ostrel_base::Domain::setCurrentDomain(engine); }

    // The engine's side of a cycle without rendering (set-up only, audio stopped): inbound
    // events, pool, outbound.
    void engineTurn()
    {
        bindEngine();
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
        engine->sendAllOutbound();
    }
    // Both peers' cycles.
    void peersTurn()
    {
        hub->domain->cycle();
        ui->domain->cycle();
    }
    // Rounds of peers and engine until the traffic of a set-up step has gone both ways.
    void settle(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            engineTurn();
            peersTurn();
        }
        drainLogs();
        bindEngine();
    }

    // --- sessions ---

    // The 8-stack session, wired, recording, with the interface subscribed.
    void buildHygieneSession()
    {
        startSession("Hygiene");
        for (uint32_t s = 0; s < stackCount; ++s)
            stacks.push_back(addStack(s, true));
        playSession();
        for (Stack& s : stacks)
            wire(s);
        startRecording();
        subscribeInterface();
    }
    // One stack whose tone plays `hz` at `db` (no filter, nothing modulated) straight into
    // the main mix bus.
    void buildToneSession(float hz, float db)
    {
        startSession("Tone");
        stacks.push_back(addStack(0, false));
        Stack& s = stacks.back();
        s.tone->setFloatParam(id::kFreq, hz);
        s.tone->setFloatParam(id::kLevelDb, db);
        s.tone->setIntParam(id::kFilterOn, 0);
        playSession();
        const PortKey mainMix = PortKey::make(Port::kTypeAudio, Port::kDirInput, kMainBus, kMaster);
        disconnect(s.out, ostrel_module::GroupOut::kPortAudioOut, mainMix);
        connect(s.tone, id::kToneOut, mainMix);
    }

    // A session of `count` stacks of the caller's own modules: `fill(group, index)` adds them
    // between each stack's input and output module; ports made and the session handed to the
    // engine until it plays, as buildHygieneSession does.
    template <class Fill>
    void buildStacks(const char* name, uint32_t count, Fill fill)
    {
        startSession(name);
        for (uint32_t index = 0; index < count; ++index) {
            MemoryManager* mm = builder();
            Stack s;
            s.group = ostrel_model::Group::create(mm, String::create(mm, ("Stack " + std::to_string(index + 1)).c_str()));
            s.group->addModule(newModule<ostrel_module::GroupIn>(ostrel_module::GroupIn::kRefStr, nullptr), -1);
            fill(s.group, index);
            s.out = newModule<ostrel_module::GroupOut>(ostrel_module::GroupOut::kRefStr, nullptr);
            s.group->addModule(s.out, -1);
            session->insertGroup(s.group, -1);
            stacks.push_back(s);
        }
        playSession();
    }
    // A connection made, or let go of, as a panel does it (see connect).
    static void link(StandardModule* module, uint32_t portId, const PortKey& key) { connect(module, portId, key); }
    static void unlink(StandardModule* module, uint32_t portId, const PortKey& key) { disconnect(module, portId, key); }

    // A module of a registered type, in the memory the session is built in.
    template <class T>
    T* makeModule(const char* ref)
    {
        return newModule<T>(ref, nullptr);
    }

    // The ports feeding the main mix bus (the bus's input side).
    Port* mainBusInput() const
    {
        return engine->getMasterPatchbay()->getPort(Port::kTypeAudio, Port::kDirInput, kMainBus);
    }

    // --- the MIDI environment, changed ---

    // The dispatcher's 6046 after a rebuild that found the same devices: new maps and a new
    // set-up from the hub's memory, the destination's sender the one the test counts.
    void postMidiEnvironment()
    {
        MemoryManager* hm = hub->mm;
        ostrel_base::Domain::setCurrentDomain(hub->domain);
        ostrel_base::HashMap* sources = ostrel_base::HashMap::create(hm, 29);
        auto* keys = ostrel_model::MidiEndpoint::create(hm);
        keys->setupForPort(String::create(hm, kKeysDevice), "hygiene:keys", ostrel_model::MidiEndpoint::kDirInput);
        sources->set(String::create(hm, kKeysDevice), keys);
        ostrel_base::HashMap* destinations = ostrel_base::HashMap::create(hm, 29);
        auto* synth = ostrel_model::MidiOutputEndpoint::create(hm);
        synth->setupForPort(String::create(hm, kSynthDevice), "hygiene:synth", ostrel_model::MidiEndpoint::kDirOutput);
        synth->setOutputPort(&midiOut);
        destinations->set(String::create(hm, kSynthDevice), synth);
        hub->domain->postMidiEnvironment(engine->getEntityId(), sources, destinations, makeSetUp(hm));
    }

    // --- MIDI in, as the back-end's receiver hands it over ---

    // `count` note-ons from the keys device into the engine's input ring, stamped "now" (no
    // stamp: the first control frame). The producer is the calling thread.
    void pushNotes(uint32_t count, uint8_t firstNote = 48)
    {
        ostrel_model::MidiPacketList<ostrel_model::MidiInputSlot::kListSize> list;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t bytes[3] = {0x90, uint8_t(firstNote + i % 24), 100};
            list.add(0, bytes, 3);
        }
        engine->getMidiInputQueue()->pushMidiInput(list.view(), 0, keysId);
    }

    // --- the log rings (read on the thread that plays the dispatcher) ---

    // Every ring's waiting lines into logFile.
    void drainLogs()
    {
        ring.drain(logFile);
        hub->ring.drain(logFile);
        ui->ring.drain(logFile);
    }
    // Everything drained so far.
    std::string logText()
    {
        std::string text;
        if (!logFile)
            return text;
        std::fflush(logFile);
        std::rewind(logFile);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, logFile)) > 0)
            text.append(buffer, n);
        std::fseek(logFile, 0, SEEK_END);
        return text;
    }

    // --- what the session did, summed over the stacks ---

    uint64_t notesHeard() const
    {
        uint64_t n = 0;
        for (const Stack& s : stacks)
            n += s.midi ? s.midi->getHeard() : 0;
        return n;
    }

    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    MemoryManager* mm = nullptr;
    AppEngine* engine = nullptr;
    ostrel_model::CadmoObjectRegistrar* classes = nullptr;
    ostrel_base::LogRing ring{4096};
    FILE* logFile = std::tmpfile();
    std::unique_ptr<PeerSide<HubPeer>> hub;
    std::unique_ptr<PeerSide<UiPeer>> ui;
    CountingMidiOut midiOut;
    int32_t keysId = 0;
    ostrel_model::Session* session = nullptr;
    uint32_t stackCount = kStacks;
    bool buildInHub = false;
    // The hand-over was refused (buildInHub): the set-up or the engine's memory said no.
    bool handOverRefused = false;
    // Called with the session built in the hub, the hub's domain bound, before its set-up.
    std::function<void(ostrel_model::Session*)> beforeHandOver;
    std::vector<Stack> stacks;

private:
    void pointJack(bool nowhere)
    {
        if (const char* old = std::getenv("JACK_DEFAULT_SERVER"))
            savedServer = old;
        hadServer = std::getenv("JACK_DEFAULT_SERVER") != nullptr;
        if (nowhere)
            setenv("JACK_DEFAULT_SERVER", ("ostrel-none-" + std::to_string(getpid())).c_str(), 1);
    }
    void restoreJack()
    {
        if (hadServer)
            setenv("JACK_DEFAULT_SERVER", savedServer.c_str(), 1);
        else
            unsetenv("JACK_DEFAULT_SERVER");
    }
    void registerMetas()
    {
        engine->registerModuleMeta(ostrel_module::GroupIn::createModuleMeta(mm));
        engine->registerModuleMeta(ostrel_module::GroupOut::createModuleMeta(mm));
        engine->registerModuleMeta(ToneModule::makeMeta(mm));
        engine->registerModuleMeta(ModulatorModule::makeMeta(mm));
        engine->registerModuleMeta(MidiEchoModule::makeMeta(mm));
        engine->registerModuleMeta(LevelModule::makeMeta(mm));
    }
    void usePrefs(uint32_t frames, uint32_t deviceId)
    {
        ostrel_model::UserPrefs* prefs = ostrel_model::UserPrefs::create(mm);
        prefs->setAudioBufferSize(frames);
        prefs->setControlRate(8);
        prefs->setSampleRate(48000.0f);
        prefs->setAutoSaveMode(0);
        prefs->setMainOutput(0);
        prefs->setAltOutput(-999);
        engine->setUserPrefs(prefs);
        engine->updateFromUserPrefs();
        engine->setOutputDeviceId(deviceId);
    }
    // The MIDI environment the dispatcher would hand over: one source, one destination, no
    // MIDI client (the ring is fed by hand, the destination's sender counts).
    void setUpMidi()
    {
        ostrel_base::HashMap* sources = ostrel_base::HashMap::create(mm, 29);
        auto* keys = ostrel_model::MidiEndpoint::create(mm);
        keys->setupForPort(String::create(mm, kKeysDevice), "hygiene:keys", ostrel_model::MidiEndpoint::kDirInput);
        sources->set(String::create(mm, kKeysDevice), keys);
        keysId = keys->getUniqueId();
        ostrel_base::HashMap* destinations = ostrel_base::HashMap::create(mm, 29);
        auto* synth = ostrel_model::MidiOutputEndpoint::create(mm);
        synth->setupForPort(String::create(mm, kSynthDevice), "hygiene:synth", ostrel_model::MidiEndpoint::kDirOutput);
        destinations->set(String::create(mm, kSynthDevice), synth);
        engine->setMidiInputEndpointMap(sources);
        engine->setMidiOutputEndpointMap(destinations);
        engine->setupMidi();
    }
    ostrel_model::PortSpec* portSpec(MemoryManager* from, const char* name, uint32_t type, uint32_t mode,
                                     uint32_t index)
    {
        ostrel_model::PortSpec* ps = ostrel_model::PortSpec::create(from);
        ps->setName(String::create(from, name));
        ps->setType(type);
        ps->setDirection(mode);
        ps->setIndex(index);
        ps->setNumChannels(type == Port::kTypeAudio ? 2 : 1);
        ps->setAuxId(-1);
        ps->setEnabled(1);
        return ps;
    }
    ostrel_model::PatchbaySpec* makeSetUp() { return makeSetUp(mm); }
    ostrel_model::PatchbaySpec* makeSetUp(MemoryManager* from)
    {
        using ostrel_model::PatchbaySpec;
        PatchbaySpec* setUp = PatchbaySpec::create(from, 1);
        ostrel_model::PortSpec* keys = portSpec(from, "keys", Port::kTypeMidi, PatchbaySpec::kModeInput, 0);
        keys->setDeviceName(String::create(from, kKeysDevice));
        setUp->addPortSpec(keys);
        ostrel_model::PortSpec* synth = portSpec(from, "synth", Port::kTypeMidi, PatchbaySpec::kModeOutput, 0);
        synth->setDeviceName(String::create(from, kSynthDevice));
        setUp->addPortSpec(synth);
        String* device = String::create(from, kOutputDevice);
        setUp->setOutputDeviceName(device);
        setUp->addAudioSpec(true, device, portSpec(from, "Out 1-2", Port::kTypeAudio, PatchbaySpec::kModeOutput, 0));
        // The internal busses of the default set-up: 3 clock, 16 CV, 8 MIDI, 12 audio.
        struct BusRow {
            uint32_t type, count;
        };
        for (const BusRow& row : {BusRow{Port::kTypeClock, 3}, BusRow{Port::kTypeCv, 16}, BusRow{Port::kTypeMidi, 8},
                                  BusRow{Port::kTypeAudio, 12}})
            for (uint32_t i = 0; i < row.count; ++i) {
                ostrel_model::PortSpec* ps = portSpec(from, "Bus", row.type, PatchbaySpec::kModeBus, i);
                ps->setSubType(6);
                setUp->addPortSpec(ps);
            }
        for (uint32_t bus : {kMainBus, kAltBus}) {
            ostrel_model::PortSpec* ps = portSpec(from, bus == kMainBus ? "Main Mix" : "Alt Mix", Port::kTypeAudio,
                                                  PatchbaySpec::kModeBus, bus);
            ps->setSubType(7);
            setUp->addPortSpec(ps);
        }
        return setUp;
    }

    // The memory the session is built in, bound to the thread.
    MemoryManager* builder()
    {
        if (!buildInHub) {
            bindEngine();
            return mm;
        }
        ostrel_base::Domain::setCurrentDomain(hub->domain);
        return hub->mm;
    }
    template <class T>
    T* newModule(const char* ref, const char* name)
    {
        MemoryManager* mm = builder();
        T* m = Object::construct<T>(mm);
        m->initInScope(0);
        m->setUpAsNewModule(engine->lookupModuleMetaByRef(String::create(mm, ref)), name);
        return m;
    }
    void startSession(const char* name)
    {
        MemoryManager* mm = builder();
        session = ostrel_model::Session::create(mm, String::create(mm, name));
        session->retain();
        // Takes have a folder to go to (nothing is written: the hub only hands buffers back).
        session->setPathName(String::create(mm, "/tmp/ostrel-hygiene/Hygiene.zmp"));
    }
    Stack addStack(uint32_t index, bool full)
    {
        MemoryManager* mm = builder();
        Stack s;
        s.group = ostrel_model::Group::create(mm, String::create(mm, ("Stack " + std::to_string(index + 1)).c_str()));
        s.group->addModule(newModule<ostrel_module::GroupIn>(ostrel_module::GroupIn::kRefStr, nullptr), -1);
        s.tone = newModule<ToneModule>(ToneModule::kRef, "Tone");
        s.group->addModule(s.tone, -1);
        if (full) {
            s.modulator = newModule<ModulatorModule>(ModulatorModule::kRef, "Modulator");
            s.midi = newModule<MidiEchoModule>(MidiEchoModule::kRef, "MIDI Echo");
            s.level = newModule<LevelModule>(LevelModule::kRef, "Level");
            for (StandardModule* m : {static_cast<StandardModule*>(s.modulator), static_cast<StandardModule*>(s.midi),
                                      static_cast<StandardModule*>(s.level)})
                s.group->addModule(m, -1);
        }
        s.out = newModule<ostrel_module::GroupOut>(ostrel_module::GroupOut::kRefStr, nullptr);
        s.group->addModule(s.out, -1);
        session->insertGroup(s.group, -1);
        return s;
    }
    // Ports made, the session handed to the engine as the add-session edit does it, and the
    // set-up round trip through the hub until the session plays.
    void playSession()
    {
        if (buildInHub) {
            handOverFromHub();
            return;
        }
        bindEngine();
        session->setEngineContext(engine->getRenderContext());
        session->preProdSetup(engine->getRenderContext());
        uint64_t r1 = 0, r2 = 0;
        engine->handleEvent(ostrel_event::ModelEditCommand::create1002(mm, kUiEid, engine->getEntityId(), session, 7),
                            &r1, &r2);
        settle(4);
    }
    // What the dispatcher does with a project it has read: set up in its own memory, refused
    // when that failed, the engine's memory made ready for it, then handed over.
    void handOverFromHub()
    {
        MemoryManager* mm = builder();
        if (beforeHandOver)
            beforeHandOver(session);
        session->setEngineContext(engine->getRenderContext());
        uint32_t modules = 0;
        for (const Stack& s : stacks)
            modules += s.group->getNumModules();
        if (!session->prepareForProduction(engine->getRenderContext()) ||
            !engine->getMemoryManager()->prepareFor(ostrel_model::Dispatcher::engineBytesForModules(modules))) {
            handOverRefused = true;
            bindEngine();
            return;
        }
        session->removeFromDomain();
        hub->domain->sendEvent(ostrel_event::ModelEditCommand::create1002(mm, kHubEid, engine->getEntityId(), session, 7),
                               AppEngine::kDomainId);
        settle(4);
    }
    static ParamValue refOf(const PortKey& key)
    {
        return ParamValue::fromPortRef(uint8_t(key.type), uint8_t(key.direction), int16_t(key.index),
                                       int16_t(key.moduleNumber));
    }
    // The port `portId` of `module` connected to the port `key` names, as a connection made
    // in a panel is: stored in the port's reference parameter (at both ends), then made.
    static void connect(StandardModule* module, uint32_t portId, const PortKey& key)
    {
        Port* own = module->getPortById(portId);
        if (!own || own->findConnection(key))
            return; // the module's own wiring made it already
        module->addPortRefParam(portId, refOf(key));
        module->connectPortRefParam(portId);
    }
    static void disconnect(StandardModule* module, uint32_t portId, const PortKey& key)
    {
        Port* own = module->getPortById(portId);
        if (!own || !own->findConnection(key))
            return;
        module->removePortRefParam(portId, refOf(key));
        own->disconnectPorts(key);
    }
    void wire(Stack& s)
    {
        using ostrel_module::GroupOut;
        connect(s.level, id::kLevelIn, PortKey::make(Port::kTypeAudio, Port::kDirOutput, 0, s.tone->getModId()));
        connect(s.out, GroupOut::kPortAudioIn, PortKey::make(Port::kTypeAudio, Port::kDirOutput, 0, s.level->getModId()));
        connect(s.out, GroupOut::kPortAudioOut, PortKey::make(Port::kTypeAudio, Port::kDirInput, kMainBus, kMaster));
        connect(s.midi, id::kMidiIn, PortKey::make(Port::kTypeMidi, Port::kDirOutput, 0, kMaster));
        connect(s.midi, id::kMidiOut, PortKey::make(Port::kTypeMidi, Port::kDirInput, 0, kMaster));
        s.modulator->aimAt(s.tone, id::kCutoff, 60.0f, 120.0f);
    }
    // Stack 0's output and the main bus record from here on, as they do when the transport
    // starts with their record enables on (no clock module type exists yet to start it).
    void startRecording()
    {
        bindEngine();
        engine->getRenderContext()->setTrackRecState(1);
        stacks[0].group->armAudioRecording(1);
        stacks[0].group->transportChanged(ostrel_model::Group::kClockStartEvent);
        engine->setIntProperty(kMainRecEnableProperty, 1);
        engine->startMasterRecording();
        settle(2);
    }
    // The interface listens to the engine's bus meters and to every test module's parameter
    // changes (the level modules' meters among them).
    void subscribeInterface()
    {
        UiPeer* d = ui->domain;
        ostrel_base::Domain::setCurrentDomain(d);
        d->subscribeToProperty(d->getEntityId(), engine->getEntityId(), kMeterProperty);
        for (const Stack& s : stacks)
            for (StandardModule* m : {static_cast<StandardModule*>(s.tone), static_cast<StandardModule*>(s.modulator),
                                      static_cast<StandardModule*>(s.midi), static_cast<StandardModule*>(s.level)})
                d->subscribeToProperty(d->getEntityId(), m->getEntityId(), StandardModule::kPropParamChanges);
        settle(3);
    }

    std::string savedServer;
    bool hadServer = false;
};

} // namespace ostrel_hygiene
