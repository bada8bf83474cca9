/*
 * Runs one hosted plug-in unit as a module of the engine: it finds and opens the unit, adds the
 * unit's parameters to the module definition, and in a cycle hands it time, MIDI and audio before
 * copying its output to the ports. preProdUISetup has to open and initialize the unit before
 * postPreProdSetup can take parameters and latency from it. A new sample rate needs a second
 * instance, which is opened on the main thread and exchanged through AuUnitReopen, whose atomic
 * state says which side may touch the other fields. The counts in heldNotes let panic and bypass
 * end what the unit still sounds. Parameter ids from kUnitParamBase upward belong to the unit,
 * lower ones to the framework.
 */
#include "module/audio/GenericAuModule.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "event/ParamChangeCommand.h"
#include "model/device/CadmoDomain.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleIoConfig.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/AuPresetMeta.h"
#include "node/Node.h"
#include "plat/PlatLog.h"
#include "plat/lv2/FixedUnitStandIns.h"
#include "plat/lv2/HostedUnit.h"
#include "plat/lv2/Lv2Unit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ostrel_module {

// Shared by the module and a reopen request on its way to the main thread; whichever lets go
// last deletes it (and a unit opened for a module that is gone by then).
struct AuUnitReopen {
    // A request goes from kIdle to kAsked on the render side, is answered with kReady or kFailed
    // on the main thread, and returns to kIdle when the render side takes the answer. The numeric
    // order matters: render looks for an answer of either kind with state >= kReady.
    static constexpr uint32_t kIdle = 0;
    static constexpr uint32_t kAsked = 1;
    static constexpr uint32_t kReady = 2;
    static constexpr uint32_t kFailed = 3;
    // The plain fields carry no lock. A side writes them first and then stores the new state with
    // release order; the other side loads the state with acquire order before it reads them. A
    // field written after the store could be seen half done.
    std::atomic<uint32_t> state{kIdle};
    // The initial 1 is the module's own hold. reinitializeBuffers adds one for a request before
    // posting it, and serveUnitReopen or refuseUnitReopen gives that one back.
    std::atomic<uint32_t> holders{1};
    // Set on the main thread when the module's unit is first opened.
    std::string uri;
    // The opener that unitToOpen chose at the first opening, so that the successor is opened in
    // the same way.
    GenericAuModule::UnitOpenFn open = nullptr;
    ostrel_plat::Lv2OpenSettings settings;
    // The unit's parameter values (port index order, NaN where none) and the new rate, written by
    // the render thread before it asks; room made on the main thread.
    std::vector<float> values;
    double rate = 0.0;
    // The instance playing now, whose whole state the new one takes (read on the main thread,
    // which may capture beside the render; it stays the module's until the swap).
    ostrel_plat::HostedUnit* current = nullptr;
    // Written by the main thread before it answers.
    ostrel_plat::HostedUnit* fresh = nullptr;
    std::string failure;
};


using ostrel_base::Integer;
using ostrel_event::ParamChangeCommand;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_event::MidiEvent;
using ostrel_model::AudioUnitMeta;
using ostrel_model::MediaBuffer;
using ostrel_model::ModuleIoConfig;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::ParamValue;
using ostrel_model::Port;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;
using ostrel_plat::HostedUnit;

namespace {

// One lookup serves all modules. It turns a unit's reference string into the URI to open; while it
// is null, unitToOpen fails and buildIoConfigList returns an empty list.
GenericAuModule::UnitLookup genAuUnitLookup = nullptr;
const void* genAuUnitLookupContext = nullptr;
// A static inside a function is built at the first call, so the path can be set from other static
// initializers without depending on the order in which files are initialized.
std::string& genAuSearchPath()
{
    static std::string path;
    return path;
}

// The state code in which render lets the unit play; in another state it writes silence to the
// outputs.
constexpr uint32_t kGenAuStateRendering = 5;
constexpr uint32_t kGenAuPresetBuckets = 16;
constexpr uint32_t kGenAuPortCapacity = 4;
// Port definition flag: left out of the port lists the interface offers.
constexpr uint32_t kGenAuPortHidden = 1;
// A raw event writes at most this many bytes; each message takes at least two.
constexpr uint32_t kGenAuRawBytes = 64;
// 64 bytes at two bytes a message give 32, so the message array cannot fill up before the densest
// raw run is used up.
constexpr uint32_t kGenAuMaxMessages = kGenAuRawBytes / 2;

const char* genAuText(String* s) { return s ? s->getChars() : ""; }

// A data byte from a value already scaled to 0..127: truncated toward zero, kept in range (NaN
// reads as 0), so it can never become a status byte inside the unit.
uint8_t genAuDataByte(float v)
{
    // Written as a negated comparison because comparisons with NaN are false: NaN, zero and
    // negative values all leave here with 0.
    if (!(v > 0.0f))
        return 0;
    // The upper bound is tested before the cast, since converting a float that does not fit into
    // uint8_t is undefined. A half, scaled to 63.5, becomes 63; 127 and more become 127.
    return v >= 127.0f ? 127 : uint8_t(v);
}

// A note number: nothing for a note outside 0..127.
bool genAuNote(float v, uint8_t* note)
{
    // The negation refuses NaN as well. 60.9 is note 60 and 127.9 is note 127, while 128 is
    // refused. On refusal *note is left untouched, so callers must test the result first.
    if (!(v >= 0.0f) || v >= 128.0f)
        return false;
    *note = uint8_t(v);
    return true;
}

// The portId has to equal the id under which defineParams defines the port's reference parameter.
// Both are made from the same base id plus the bus number, so a change to one numbering must be
// made to the other.
PortMeta* genAuPort(MemoryManager* mm, const char* name, uint32_t type, uint32_t direction, uint32_t index,
                    uint32_t portId, uint32_t channels)
{
    PortMeta* p = PortMeta::create(mm);
    if (!p)
        return nullptr;
    p->setName(String::create(mm, name));
    p->setType(type);
    p->setDirection(direction);
    p->setIndex(index);
    p->setPortId(portId);
    p->setNumChannels(channels);
    return p;
}

// The default opener. The unnamed argument is the instance playing now, which is not needed here
// because serveUnitReopen carries its state over afterwards. The caller owns the returned unit; on
// failure it gets null and the reason in *failure.
HostedUnit* genAuOpenLv2(const std::string& uri, const ostrel_plat::Lv2OpenSettings& settings, HostedUnit*,
                         std::string* failure)
{
    ostrel_plat::Lv2OpenResult result;
    std::unique_ptr<HostedUnit> unit = ostrel_plat::Lv2Host::open(uri, settings, &result);
    if (!unit && failure)
        *failure = result.message;
    return unit.release();
}

// fetch_sub returns the count before the subtraction, so 1 means that this was the last holder.
// The acquire-release order makes the other holder's writes visible before the deletion. A unit
// already taken by takeReopenedUnit is not deleted here, because fresh was set to null at the
// swap.
void genAuLetGo(AuUnitReopen* r)
{
    if (r && r->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete r->fresh;
        delete r;
    }
}

// The callback given to drainLog, with the module itself as context. Levels from kError upward go
// to the error log, the rest to the plain one, and a module without a description logs with an
// empty name.
void genAuUnitLog(void* context, uint32_t level, const char* text)
{
    auto* self = static_cast<GenericAuModule*>(context);
    self->logAt(level >= uint32_t(ostrel_plat::PlatLogLevel::kError) ? ostrel_base::kLogError : ostrel_base::kLogPlain,
                "GenAU %s: %s\n", self->getAuMeta() ? genAuText(self->getAuMeta()->getFullName()) : "", text);
}

} // namespace

void GenericAuModule::setUnitLookup(UnitLookup lookup, const void* context)
{
    genAuUnitLookup = lookup;
    genAuUnitLookupContext = context;
}

// Clears the lookup only for the context that set it, so an owner that goes away late cannot
// remove the lookup a newer owner has installed in the meantime.
void GenericAuModule::clearUnitLookup(const void* context)
{
    if (genAuUnitLookupContext == context) {
        genAuUnitLookup = nullptr;
        genAuUnitLookupContext = nullptr;
    }
}

void GenericAuModule::setUnitSearchPath(const char* path) { genAuSearchPath() = path ? path : ""; }

GenericAuModule* GenericAuModule::create(MemoryManager* mm)
{
    GenericAuModule* module = Object::construct<GenericAuModule>(mm);
    if (module)
        module->initInScope(-1);
    return module;
}

// --- the definition ---

ModuleMeta* GenericAuModule::buildModuleMeta(MemoryManager* mm, const char* name, const char* refStr,
                                             ModuleIoConfig* config)
{
    // With a config, ports follow the plug-in's buses; without one, the module gets a stereo input
    // and a stereo output. The MIDI input is there in both cases.
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, name, refStr, kProtoName, kCtlrClassName});
    meta->initPortMetaList(kGenAuPortCapacity);
    meta->addPortMeta(genAuPort(mm, "MIDI In", Port::kTypeMidi, Port::kDirInput, 0, kMidiInPort, 1));
    char label[64];
    if (!config) {
        meta->addPortMeta(genAuPort(mm, "Audio In", Port::kTypeAudio, Port::kDirInput, 0, kAudioInPort, 2));
        meta->addPortMeta(genAuPort(mm, "Audio Out", Port::kTypeAudio, Port::kDirOutput, 0, kAudioOutPort, 2));
    } else {
        for (uint32_t b = 0; b < config->getNumInputBuses(); ++b) {
            // A bus without channels gets no port, but the numbers of later buses do not close up:
            // input buses with 2, 0 and 1 channels give ports with ids kAudioInPort and
            // kAudioInPort + 2.
            const uint32_t n = config->getInputBusChannels(b);
            if (n == 0)
                continue;
            // Labels count from 1, so bus 0 with one channel is "Audio In 1 (m)". Channel counts
            // other than 1 are marked (s).
            std::snprintf(label, sizeof label, n == 1 ? "Audio In %d (m)" : "Audio In %d (s)", int(b + 1));
            meta->addPortMeta(genAuPort(mm, label, Port::kTypeAudio, Port::kDirInput, b, kAudioInPort + b, n));
        }
        for (uint32_t b = 0; b < config->getNumOutputBuses(); ++b) {
            const uint32_t n = config->getOutputBusChannels(b);
            std::snprintf(label, sizeof label, n == 1 ? "Audio Out %d (m)" : "Audio Out %d (s)", int(b + 1));
            meta->addPortMeta(genAuPort(mm, label, Port::kTypeAudio, Port::kDirOutput, b, kAudioOutPort + b, n));
        }
    }
    defineParams(mm, meta, config);
    meta->finalize();
    return meta;
}

void GenericAuModule::defineParams(MemoryManager*, ModuleMeta* meta, ModuleIoConfig* config)
{
    meta->addDeprecatedParamId(192, kAudioInPort);
    meta->addDeprecatedParamId(193, kAudioOutPort);
    defineFloatParam(meta, nullptr, kDummyParam, "DummyParam", 0, 0, 0.0f, 0.0f, 0.0f);
    defineIntParam(meta, nullptr, kBypassParamId, "Bypass", 8, 0, 0, 1, 0);
    defineIntParam(meta, nullptr, kFactoryUserParam, "FactoryUser", 0, 0, 0, 1, 0);
    defineIntParam(meta, nullptr, kPresetTagParam, "PresetTag", 8, 0, 0, 1000, 0);
    definePortRefParamWithFlags(meta, nullptr, "MIDI Src Port", kMidiInPort, 0, 0);
    if (!config) {
        definePortRefParamWithFlags(meta, nullptr, "AUDIO Src Port", kAudioInPort, 0, 0);
        definePortRefParamWithFlags(meta, nullptr, "AUDIO Dest Port", kAudioOutPort, 0, 0);
        return;
    }
    char label[64];
    // Here a bus without channels is defined too, so the id of a reference parameter is found from
    // the bus number alone, as in buildModuleMeta.
    for (uint32_t b = 0; b < config->getNumInputBuses(); ++b) {
        std::snprintf(label, sizeof label, "Audio In %d\n", int(b + 1));
        definePortRefParamWithFlags(meta, nullptr, label, kAudioInPort + b, int32_t(b), 0);
    }
    for (uint32_t b = 0; b < config->getNumOutputBuses(); ++b) {
        std::snprintf(label, sizeof label, "Audio Out %d\n", int(b + 1));
        definePortRefParamWithFlags(meta, nullptr, label, kAudioOutPort + b, int32_t(b), 0);
    }
}

ModuleMeta* GenericAuModule::createModuleMetaForAu(MemoryManager* mm, AudioUnitMeta* unitMeta)
{
    if (!unitMeta)
        return nullptr;
    // The null config asks for the stereo default; a definition made for chosen buses comes from
    // createCustomModuleMeta instead.
    return buildModuleMeta(mm, genAuText(unitMeta->getFullName()), genAuText(unitMeta->refString()), nullptr);
}

ModuleMeta* GenericAuModule::createCustomModuleMeta(ModuleIoConfig* config, String* refStr)
{
    log("GenericAuModule.createCustomModuleMeta, ioConfig: %p ref: %s\n", static_cast<void*>(config),
        genAuText(refStr));
    return buildModuleMeta(MM(), genAuText(dynamic_cast<String*>(getName())), genAuText(refStr), config);
}

Object* GenericAuModule::createStoredDefault(MemoryManager* mm)
{
    GenericAuModule* module = create(mm);
    if (!module)
        return nullptr;
    AudioUnitMeta* unitMeta = AudioUnitMeta::create(mm);
    unitMeta->setComponentDescription({AudioUnitMeta::kTypeEffect, ostrel_base::fourCC("tst1"),
                                       ostrel_base::fourCC("Test"), 0, 0});
    unitMeta->setNamesFromFullName(String::create(mm, "Test: Unit"));
    module->setAuMeta(unitMeta);
    module->setUpAsNewModule(createModuleMetaForAu(mm, unitMeta), "Unit");
    module->inputChannelMode = 2;
    return module;
}

// --- MIDI translation ---

namespace {

// The one message of an event that is not a raw run; false for none (a note outside 0..127,
// an NRPN, a type without a message). Inlined into the cycle's event loop.
[[gnu::always_inline]] inline bool genAuTranslateOne(const MidiEvent* event, AuMidiMessage* out)
{
    const uint8_t c = uint8_t(event->getChannel());
    const float v1 = event->getData1();
    const float v2 = event->getData2();
    // Returns true so that a case can chain it after genAuNote with &&. The order matters: put
    // runs only when the note was accepted and `note` has been filled in.
    auto put = [&](uint8_t status, uint8_t d1, uint8_t d2, uint8_t length) {
        out->bytes[0] = status;
        out->bytes[1] = d1;
        out->bytes[2] = d2;
        out->length = length;
        return true;
    };
    uint8_t note = 0;
    switch (event->getType()) {
    case MidiEvent::kNoteOn: {
        // A quiet note-on must not truncate to velocity 0: the unit would read a note-off
        // while the note tracker counts the note held.
        const uint8_t velocity = genAuDataByte(v2 * 127.0f);
        // A velocity of 0.005 scales to 0.635 and truncates to 0, so it is sent as 1. An exact 0
        // stays 0.
        return genAuNote(v1, &note) && put(uint8_t(0x90 + c), note, velocity == 0 && v2 > 0.0f ? 1 : velocity, 3);
    }
    case MidiEvent::kNoteOff:
        return genAuNote(v1, &note) && put(uint8_t(0x80 + c), note, genAuDataByte(v2 * 127.0f), 3);
    case MidiEvent::kPolyPressure:
        return genAuNote(v1, &note) && put(uint8_t(0xA0 + c), note, genAuDataByte(v2 * 127.0f), 3);
    case MidiEvent::kPitchWheel: {
        // The wheel is a 14-bit number with its centre at 8192. Above the centre there are 8191
        // steps and below it 8192, hence the two scales: +1 gives 16383, -1 gives 0. NaN fails
        // both comparisons and stays at the centre.
        int32_t v = 8192;
        if (v2 > 0.0f)
            v = int32_t(std::min(v2, 1.0f) * 8191.0f + 8192.0f);
        else if (v2 < 0.0f)
            v = int32_t(std::max(v2, -1.0f) * 8192.0f + 8192.0f);
        v = std::min(std::max(v, 0), 16383);
        // The low seven bits go first, then the high seven: the centre 8192 is sent as 0 and 64,
        // the top 16383 as 127 and 127.
        return put(uint8_t(0xE0 + c), uint8_t(v & 127), uint8_t(v >> 7), 3);
    }
    case MidiEvent::kChannelPressure:
        return put(uint8_t(0xD0 + c), genAuDataByte(v2 * 127.0f), 0, 2);
    case MidiEvent::kControlChange:
        // The controller number in data 1 is used as it stands, while the value in data 2 runs
        // from 0 to 1 and is scaled.
        return put(uint8_t(0xB0 + c), genAuDataByte(v1), genAuDataByte(v2 * 127.0f), 3);
    case MidiEvent::kProgramChange:
        return put(uint8_t(0xC0 + c), genAuDataByte(v1), 0, 2);
    default:
        return false;
    }
}

// Whether events of `type` have a MIDI form for a unit: sent when they make a message, else
// dropped without a word (a note outside 0..127, an NRPN). Any other type is logged.
bool genAuMidiType(uint32_t type)
{
    switch (type) {
    case MidiEvent::kNoteOn:
    case MidiEvent::kNoteOff:
    case MidiEvent::kPolyPressure:
    case MidiEvent::kPitchWheel:
    case MidiEvent::kChannelPressure:
    case MidiEvent::kControlChange:
    case MidiEvent::kProgramChange:
    case MidiEvent::kNrpn:
    case MidiEvent::kMidiString:
        return true;
    default:
        return false;
    }
}

// The messages of a raw run, split as whole channel messages up to the first byte that
// does not fit one.
uint32_t genAuTranslateRaw(const MidiEvent* event, AuMidiMessage* out, uint32_t capacity)
{
    uint8_t raw[kGenAuRawBytes];
    uint32_t length = 0;
    // The cast is needed because writeMidiStringToBuffer is not a const method. At most 64 bytes
    // are taken from the run.
    const_cast<MidiEvent*>(event)->writeMidiStringToBuffer(raw, sizeof raw, &length);
    uint32_t n = 0;
    for (uint32_t at = 0; at < length && n < capacity;) {
        const uint8_t s = raw[at];
        // Three bytes are due after statuses 0x80 to 0x9F, 0xB0 to 0xBF and 0xE0 to 0xEF, two
        // after 0xC0 to 0xDF. Another byte in the status place, such as a data byte or 0xA0, gives
        // need 0 and ends the run.
        const bool three = (s >= 0x80 && s <= 0x9F) || (s >= 0xB0 && s <= 0xBF) || (s >= 0xE0 && s <= 0xEF);
        const bool two = s >= 0xC0 && s <= 0xDF;
        const uint32_t need = three ? 3 : (two ? 2 : 0);
        // This has to come before the data bytes are read below: a message cut off at the end of
        // the run would otherwise be read past `length`. The bytes 90 3C 64 C0 05 move `at` from 0
        // to 3 to 5 and give two messages.
        if (!need || at + need > length)
            break;
        // A status byte where a data byte is due ends the run as well.
        if (raw[at + 1] & 0x80 || (three && raw[at + 2] & 0x80))
            break;
        out[n].bytes[0] = s;
        out[n].bytes[1] = raw[at + 1];
        out[n].bytes[2] = three ? raw[at + 2] : 0;
        out[n].length = uint8_t(need);
        ++n;
        at += need;
    }
    return n;
}

} // namespace

uint32_t GenericAuModule::translateMidiEvent(const MidiEvent* event, AuMidiMessage* out, uint32_t capacity)
{
    // Returns how many messages were written, 0 for missing arguments or an event without a MIDI
    // form. It uses the same two translators as the render path, so its results match what the
    // unit is sent.
    if (!event || !out || capacity == 0)
        return 0;
    if (event->getType() == MidiEvent::kMidiString)
        return genAuTranslateRaw(event, out, capacity);
    return genAuTranslateOne(event, out) ? 1 : 0;
}

// --- fields and lifecycle ---

void GenericAuModule::setAuMeta(AudioUnitMeta* meta)
{
    ostrel_base::assignRetained(auMeta, meta);
    // Emptied first, so that a module without a description or reference holds an empty string and
    // not the former unit's. A longer reference is cut to the size of refText, which is the text
    // unitToOpen looks up.
    refText[0] = 0;
    if (String* ref = auMeta ? auMeta->refString() : nullptr)
        std::snprintf(refText, sizeof refText, "%s", ref->getChars());
}

bool GenericAuModule::isInstrumentOrGenerator() const
{
    // Without a description the module counts as an effect here. The answer decides whether
    // autoConnect wires it as a source or into the chain, and whether bypass passes the input on
    // or falls silent.
    if (!auMeta)
        return false;
    const uint32_t type = auMeta->getComponentDescription().componentType;
    return AudioUnitMeta::isInstrumentType(type) || AudioUnitMeta::isGeneratorType(type);
}

bool GenericAuModule::isBlank()
{
    // A module without a definition counts as blank as well, so render writes silence for it and
    // initProdData leaves before touching ports.
    ModuleMeta* meta = getModuleMeta();
    if (!meta)
        return true;
    // Asked every cycle: a unit's reference string seldom starts as the placeholder's does.
    const char* ref = meta->getRefCStr();
    return ref[0] == kBlankRefStr[0] && std::strcmp(ref, kBlankRefStr) == 0;
}

uint32_t GenericAuModule::heldNoteCount() const
{
    // Sums the counts and not the keys, so a key struck twice without a release adds 2. The
    // largest sum, 16 x 128 x 255 = 522240, fits easily.
    uint32_t n = 0;
    for (const auto& channel : heldNotes)
        for (uint8_t count : channel)
            n += count;
    return n;
}

void GenericAuModule::initSelf()
{
    StandardModule::initSelf();
    initOwnFields();
}

// Called for a new module and again by initFromStream before its own segment is read, so values
// absent from a stream keep these defaults. It does not touch unit or reopen and therefore cannot
// be used to close a unit.
void GenericAuModule::initOwnFields()
{
    ostrel_base::releaseAndClear(auMeta);
    ostrel_base::releaseAndClear(staticPresetMeta);
    ostrel_base::assignRetained(presetStateMap, ostrel_base::HashMap::create(MM(), kGenAuPresetBuckets));
    latency = 0.0;
    reportedLatency = 0.0;
    latencyUnpublished = 0;
    presetStateEnabled = 1;
    staticPresetMode = 1;
    outputBusCount = 1;
    inputBusCount = 0;
    inputChannelMode = 0;
    maxInputChannels = 0;
    maxOutputChannels = 0;
    unitParamsChanged = 0;
    notifyUnitParamsChanged = 0;
    firstPresetPending = 0;
    unitPresetChanged = 0;
    ignoreNextPresetNotice = 0;
    hasCurrentPresetMeta = 0;
    editBridgeBusy = 0;
    std::memset(heldNotes, 0, sizeof heldNotes);
}

// The unit is closed first, while the module it reports to as a listener is still whole; the base
// class comes last.
void GenericAuModule::deInit()
{
    log("GenericAuModule::deInit, this: %p au: %p\n", static_cast<void*>(this), static_cast<void*>(unit));
    closeUnit();
    ostrel_base::releaseAndClear(auMeta);
    ostrel_base::releaseAndClear(presetStateMap);
    ostrel_base::releaseAndClear(staticPresetMeta);
    ostrel_base::releaseAndClear(editBridge);
    ostrel_base::releaseAndClear(ioConfigList);
    StandardModule::deInit();
}

// Takes ownership of the unit but does not delete the one held before, which the caller must have
// deleted or kept a pointer to. The rate and the two abilities are stored beside it for the render
// path to read; null sets them to 0 and false.
void GenericAuModule::attachUnit(HostedUnit* fresh)
{
    unit = fresh;
    unitRate = fresh ? fresh->sampleRate() : 0.0;
    unitTakesTime = fresh && fresh->acceptsTimePosition();
    unitTakesMidi = fresh && fresh->acceptsMidi();
}

// Deletes the unit on the calling thread, unlike postProdTeardown and takeReopenedUnit, which hand
// it over to the main thread. Letting go of the reopen record drops the module's own hold only, so
// a request still on its way keeps its record.
void GenericAuModule::closeUnit()
{
    delete unit;
    attachUnit(nullptr);
    genAuLetGo(reopen);
    reopen = nullptr;
}

Object* GenericAuModule::clone() { return cloneWithMemoryManager(MM()); }

Object* GenericAuModule::cloneWithMemoryManager(MemoryManager* mm) { return cloneAs<GenericAuModule>(mm); }

// The description and the preset map are cloned with this module's memory manager instead of being
// retained. The running unit is not copied: the copy has none until its own set-up opens one. When
// the source has no description, the present one stays.
void GenericAuModule::copyFrom(Module* other)
{
    if (auto* that = dynamic_cast<GenericAuModule*>(other)) {
        if (that->auMeta)
            setAuMeta(that->auMeta->cloneWithMemoryManager(MM()));
        if (that->presetStateMap)
            ostrel_base::assignRetained(presetStateMap,
                                        static_cast<ostrel_base::HashMap*>(that->presetStateMap->cloneWithMemoryManager(MM())));
        presetStateEnabled = that->presetStateEnabled;
        staticPresetMode = that->staticPresetMode;
        inputChannelMode = that->inputChannelMode;
    }
    StandardModule::copyFrom(other);
}

void GenericAuModule::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    visitor->visit(auMeta, arg);
    visitor->visit(presetStateMap, arg);
    visitor->visit(staticPresetMeta, arg);
    visitor->visit(ioConfigList, arg);
}

void GenericAuModule::print()
{
    ostrel_base::outPrintf("GenericAuModule[%s]", auMeta ? genAuText(auMeta->getFullName()) : "");
}

// --- stream ---

uint32_t GenericAuModule::totalStreamSize()
{
    // Must count the same three objects that writeReferencedObjects writes, or the size announced
    // for the stream would not fit its contents.
    return StandardModule::totalStreamSize() + ostrel_base::totalStreamSizeOf(auMeta) +
           ostrel_base::totalStreamSizeOf(presetStateMap) +
           ostrel_base::totalStreamSizeOf(staticPresetMeta);
}

void GenericAuModule::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeReferencedObjects(out);
    out->writeObject(auMeta);
    out->writeObject(presetStateMap);
    out->writeObject(staticPresetMeta);
}

void GenericAuModule::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    log("GenAU, write to Stream, mod: %s ref: %s\n", genAuText(dynamic_cast<String*>(getName())),
        genAuText(getRefStr()));
    StandardModule::writeToStream(out);
    // The order of the writes below is the format: initFromStream reads the values back in exactly
    // this order. A new value belongs at the end, where a reader can give it a default when a
    // stream lacks it.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(auMeta);
    out->writeObjectRef(presetStateMap);
    out->writeUInt(presetStateEnabled);
    out->writeUInt(staticPresetMode);
    out->writeObjectRef(staticPresetMeta);
    out->writeInt(int32_t(inputChannelMode));
}

void GenericAuModule::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    // Runs after the base class has read its part and before this class's segment, so that it
    // cannot wipe a value just read.
    initOwnFields();
    in->nextSegment();
    // An object of another class is reported and then dropped by the cast below, which leaves the
    // module without a description; preProdUISetup will then open nothing.
    Object* meta = in->readObjectRef();
    if (meta && !dynamic_cast<AudioUnitMeta*>(meta))
        logError("GenAuMod.initFromStream, the unit description is not an AudioUnitMeta, dropped\n");
    setAuMeta(dynamic_cast<AudioUnitMeta*>(meta));
    // When the stream has no map, the empty one made by initOwnFields stays in place.
    if (auto* map = dynamic_cast<ostrel_base::HashMap*>(in->readObjectRefOrDefault(nullptr)))
        ostrel_base::assignRetained(presetStateMap, map);
    presetStateEnabled = in->readUIntOrDefault(1);
    staticPresetMode = in->readUIntOrDefault(1);
    ostrel_base::assignRetained(staticPresetMeta, in->readObjectRefOrDefault(nullptr));
    // A stored static preset settles the mode: it becomes 1 whatever number was read.
    if (staticPresetMeta)
        staticPresetMode = 1;
    // Read as a signed number so that a negative one is caught too: -1 or 3 becomes 0, the mode
    // that maps channels by position.
    const int32_t mode = in->readIntOrDefault(0);
    inputChannelMode = mode >= 0 && mode <= 2 ? uint32_t(mode) : 0;
    log("GenAuMod.initFromStream, mod: %s ref: %s\n", genAuText(dynamic_cast<String*>(getName())),
        genAuText(getRefStr()));
}

// --- set-up ---

void GenericAuModule::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    firstPresetPending = 1;
    log("GenAU.preProdSetup: DONE\n");
}

void GenericAuModule::readBusChannelProps()
{
    // Needs an open unit. The input bus count taken here drives feedInputs and hides the input
    // port of a unit without audio input; the output count tells writeOutputs which ports the unit
    // can fill.
    inputBusCount = unit->busCount(HostedUnit::kScopeInput);
    outputBusCount = unit->busCount(HostedUnit::kScopeOutput);
    const auto pairs = unit->supportedChannelCounts();
    maxInputChannels = 2;
    maxOutputChannels = 2;
    if (pairs.empty())
        return;
    // Starts below the values a pair may use as wildcards, so the maximum is the largest count
    // really listed. The pairs (1,1) and (1,2) give 1 in and 2 out.
    maxInputChannels = -2;
    maxOutputChannels = -2;
    for (const auto& [in, out] : pairs) {
        maxInputChannels = std::max<int32_t>(maxInputChannels, in);
        maxOutputChannels = std::max<int32_t>(maxOutputChannels, out);
    }
    // Negative counts and counts above 2 both end as 2, so (-1,-1) and (6,6) are treated as
    // stereo. A listed 0 stays 0.
    for (int32_t* m : {&maxInputChannels, &maxOutputChannels})
        if (*m < 0 || *m > 2)
            *m = 2;
}

void GenericAuModule::preProdUISetup()
{
    log("GenAU preProdUISetup\n");
    if (!auMeta) {
        logError("GenAU: the module has no AudioUnit meta\n");
        return;
    }
    if (!getModuleMeta() || isBlank()) {
        logWarning(isBlank() ? "GenAU: error finding component\n" : "GenAU: no mod meta!\n");
        return;
    }
    // A second set-up keeps the unit that is already open.
    if (unit)
        return;
    std::string uri;
    UnitOpenFn open = nullptr;
    if (!unitToOpen(&uri, &open) || !open) {
        logError("GenAU: error finding component\n");
        return;
    }
    ostrel_plat::Lv2OpenSettings settings;
    ostrel_model::EngineContext* context = getEngineContext();
    // Without a context, or with one that has no rate or buffer size yet, the unit is opened for
    // 48000 Hz and blocks of 1024 frames. If the engine's rate turns out different,
    // reinitializeBuffers asks for another instance.
    settings.sampleRate = context && context->getAudioSampleRate() > 0 ? context->getAudioSampleRate() : 48000.0;
    settings.nominalBlockLength = context && context->getAudioBuffSize() ? context->getAudioBuffSize() : 1024;
    // The larger of the two numbers, so the unit has room for the present buffer size even when
    // that exceeds kMaxBlockLength.
    settings.maxBlockLength = std::max(kMaxBlockLength, settings.nominalBlockLength);
    settings.searchPath = genAuSearchPath();
    std::string failure;
    // Attached before the check: a failed open attaches null, which leaves the stored rate and
    // abilities cleared as well.
    attachUnit(open(uri, settings, nullptr, &failure));
    if (!unit) {
        logError("GenAU: error opening component: %d (%s)\n", -1, failure.c_str());
        // The user hears of a unit that cannot run once per module, by the plug-in's name.
        if (!unitWarned) {
            unitWarned = 1;
            warningPending = 1;
            std::snprintf(warningText, sizeof warningText, "%s", failure.c_str());
        }
        return;
    }
    for (const std::string& line : unit->descriptionRepairs())
        logWarning("GenAU: broken plug-in data mended: %s\n", line.c_str());
    readBusChannelProps();
    // On failure the unit is closed again, so the test for an open unit above does not stop a
    // later set-up from trying afresh.
    if (!unit->initialize()) {
        logError("GenAU: error initializing component: %d\n", -1);
        closeUnit();
        return;
    }
    unit->drainLog(&genAuUnitLog, this);
    // What a later sample-rate change needs to open the unit again, made here where the
    // heap may be used.
    genAuLetGo(reopen);
    // A record can be left from an earlier set-up, because postProdTeardown sends the unit away
    // but keeps the record; the module's hold on it was given back just above.
    reopen = new AuUnitReopen;
    reopen->uri = uri;
    reopen->open = open;
    reopen->settings = settings;
    // The values are indexed by parameter id and ids may have gaps, so the highest id decides the
    // size: ids 0, 1 and 4 need five slots, of which 2 and 3 stay NaN. reinitializeBuffers then
    // fills them without allocating.
    uint32_t slots = 0;
    for (const auto& p : unit->parameters())
        slots = std::max(slots, p.id + 1);
    reopen->values.assign(slots, NAN);
    unitOpened();
    log("GenAU preProdUISetup DONE, sample rate: %f\n", unit->sampleRate());
}

bool GenericAuModule::unitToOpen(std::string* key, UnitOpenFn* open)
{
    // Fails without touching the two results when no lookup is set or the lookup does not know the
    // reference.
    const char* uri = genAuUnitLookup ? genAuUnitLookup(genAuUnitLookupContext, refText) : nullptr;
    if (!uri)
        return false;
    *key = uri;
    *open = &genAuOpenLv2;
    return true;
}

void GenericAuModule::setupAuParams(ModuleMeta* meta)
{
    log("GenericAuModule.setupAuParams\n");
    const auto& params = unit->parameters();
    // The flag is set for a unit without parameters too, otherwise postPreProdSetup would come
    // back here at each set-up with the same definition.
    if (params.empty()) {
        logError("GenAuMod.setupAuParams, no params!\n");
        meta->setFlags(meta->getFlags() | ModuleMeta::kFlagAuParamsAdded);
        return;
    }
    for (const auto& p : params) {
        // The unit's own id is shifted by kUnitParamBase; the getters and setters below subtract
        // the same number. A parameter that cannot be created is left out and the rest are still
        // added.
        ParamMeta* pm = ParamMeta::createWithName(MM(), p.name.c_str(), kUnitParamBase + p.id);
        if (!pm)
            continue;
        pm->setFlags(kUnitParamFlags);
        pm->setValueType(ParamMeta::kValueFloat);
        pm->setMinValue(ParamValue::fromFloat(p.minimum));
        pm->setMaxValue(ParamValue::fromFloat(p.maximum));
        pm->setDefaultValue(ParamValue::fromFloat(p.defaultValue));
        // One bit per trait, so they combine: an integer parameter that is also an enumeration
        // gets 1 + 4 = 5.
        pm->setAuFlags((p.integer ? 1u : 0u) | (p.toggled ? 2u : 0u) | (p.enumeration ? 4u : 0u) |
                       (p.logarithmic ? 8u : 0u));
        meta->addParamMeta(pm);
    }
    meta->finalize();
    meta->setFlags(meta->getFlags() | ModuleMeta::kFlagAuParamsAdded);
    metaUpdated = 1;
}

// Reports an update once: reading the mark clears it, so a second call returns false until
// setupAuParams adds parameters again.
bool GenericAuModule::takeMetaUpdated()
{
    const bool updated = metaUpdated != 0;
    metaUpdated = 0;
    return updated;
}

void GenericAuModule::postPreProdSetup()
{
    log("GenericAuModule.postPreProdSetup\n");
    // Comes before the test for a unit, because the warning exists for the very case that there is
    // none. Without a domain it stays pending for a later call.
    if (warningPending && getDomain()) {
        warningPending = 0;
        getDomain()->userWarn("%s", warningText);
    }
    if (!unit) {
        logError("GenericAuModule.postPreProdSetup, no AU!\n");
        return;
    }
    ModuleMeta* meta = getModuleMeta();
    if (!meta) {
        logWarning("GenAU: no mod meta!\n");
        return;
    }
    // The flag sits on the definition and not on the module, so a definition that already carries
    // the unit's parameters does not get them twice.
    if (!(meta->getFlags() & ModuleMeta::kFlagAuParamsAdded))
        setupAuParams(meta);
    unit->setListener(this);
    takeLatency(unit->reportedLatencySeconds());
}

void GenericAuModule::takeLatency(double reported)
{
    // The raw report is kept beside the clamped latency because runUnit compares the next report
    // with it. Compared with the clamped value, a report beyond the limit would look like a change
    // in each cycle and be logged again and again.
    reportedLatency = reported;
    const double rate = unit ? unit->sampleRate() : 0.0;
    bool clamped = false;
    const uint32_t frames = ostrel_plat::clampedLatencyFrames(reported, rate, &clamped);
    // Turned back into seconds from whole frames: 480 frames at 48000 Hz are 0.01 s. Without a
    // known rate the latency is 0.
    latency = rate > 0.0 ? double(frames) / rate : 0.0;
    if (clamped)
        logWarning("GenericAuModule: %s reports a latency of %g s, held at %u frames\n", refText, reported,
                   unsigned(frames));
    log("GenericAuModule: %s latency %u frames (%.2f ms)\n", refText, unsigned(frames), latency * 1000.0);
    // Published from the render thread, in the module's own domain, at its next cycle.
    latencyUnpublished = 1;
}

void GenericAuModule::initProdData()
{
    log("GenericAuModule.initProductionData\n");
    StandardModule::initProdData();
    if (isBlank())
        return;
    // A unit without audio input offers no input port to connect to.
    if (inputBusCount == 0)
        if (Port* in = getPort(Port::kTypeAudio, Port::kDirInput, 0))
            if (PortMeta* def = in->getPortMeta())
                def->setFlags(def->getFlags() | kGenAuPortHidden);
    ostrel_model::EngineContext* context = getEngineContext();
    ostrel_base::Domain* domain = getDomain();
    bool named = false;
    const ostrel_base::EntityId engine = context ? context->getEngineEid(&named) : ostrel_base::EntityId{};
    // The subscription needs the engine's id, so a module without a domain, or whose context has
    // no engine named, is not subscribed to the panic event here.
    if (domain && named)
        domain->subscribeToEventType(getEntityId(), engine, kPanicEvent);
    log("GenericAuModule.initProductionData DONE\n");
}

void GenericAuModule::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    log("GenericAuModule.reinitializeBuffers\n");
    // The unit was started for the largest block the engine renders: a new buffer size needs
    // nothing of it. A new sample rate needs a new instance, opened on the main thread.
    StandardModule::reinitializeBuffers(context);
    // An unknown rate is read as 0 and asks for nothing, like a rate the unit already has. Until
    // the swap the old unit stays attached, but render does not run it at a rate that is not its
    // own.
    const double rate = context ? context->getAudioSampleRate() : 0.0;
    if (!unit || !reopen || !(rate > 0.0) || rate == unit->sampleRate())
        return;
    // A request on its way or answered and not yet taken: the swap asks again if need be.
    if (reopen->state.load(std::memory_order_acquire) != AuUnitReopen::kIdle)
        return;
    // A snapshot for the case that the unit's whole state cannot be carried over. The slots were
    // made at set-up, and an id the unit does not know is marked NaN so that serveUnitReopen skips
    // it.
    for (uint32_t id = 0; id < reopen->values.size(); ++id) {
        float v = NAN;
        reopen->values[id] = unit->getParameter(id, &v) ? v : NAN;
    }
    reopen->rate = rate;
    reopen->current = unit;
    // Made before the hold is counted and the state changed, so a failure leaves nothing to undo:
    // the state is still kIdle and a later call can ask again.
    ostrel_base::Event* message = hubMessage(kReopenUnitEvent, reopen);
    if (!message) {
        logError("GenAU: cannot ask for the unit at %f Hz; it stays silent\n", rate);
        return;
    }
    // Counted before the message is posted, since the main thread may serve the request and drop
    // its hold before postEvent returns here. The state goes to kAsked last, once rate, values and
    // current are in place.
    reopen->holders.fetch_add(1, std::memory_order_acq_rel);
    reopen->state.store(AuUnitReopen::kAsked, std::memory_order_release);
    log("GenAU: sample rate %f, the unit runs at %f: opened again on the main thread\n", rate, unit->sampleRate());
    getDomain()->postEvent(message);
}

void* GenericAuModule::pendingUnitReopen() const
{
    // Gives the record while a request is on its way or answered but not yet taken. The caller
    // gets no hold of its own with it.
    return reopen && reopen->state.load(std::memory_order_acquire) != AuUnitReopen::kIdle ? reopen : nullptr;
}

void GenericAuModule::serveUnitReopen(void* request)
{
    auto* r = static_cast<AuUnitReopen*>(request);
    if (!r)
        return;
    // A request that is not in kAsked is not opened a second time; its hold is still given back at
    // the end.
    if (r->state.load(std::memory_order_acquire) == AuUnitReopen::kAsked) {
        // A copy, so the record keeps the settings of the first opening; the new rate is the one
        // thing that differs.
        ostrel_plat::Lv2OpenSettings settings = r->settings;
        settings.sampleRate = r->rate;
        std::string failure;
        std::unique_ptr<HostedUnit> fresh(r->open ? r->open(r->uri, settings, r->current, &failure) : nullptr);
        // The new instance starts where the old one was: its whole state, or at least its
        // parameter values when the state cannot be carried.
        const std::string state = fresh && r->current ? r->current->captureState(std::string()) : std::string();
        std::string error;
        // The tests run from left to right, so restoreState is reached only with a new unit and a
        // state to give it. If one of them fails, the snapshot is written parameter by parameter;
        // without a new unit the loop ends at once.
        if (!fresh || state.empty() || !fresh->restoreState(state, std::string(), &error))
            for (uint32_t id = 0; fresh && id < r->values.size(); ++id)
                if (!std::isnan(r->values[id]))
                    fresh->setParameter(id, r->values[id]);
        // The unit is started after its state is in place. One that does not start is deleted here
        // by the unique_ptr, on the main thread, and does not reach the module.
        if (fresh && fresh->initialize()) {
            r->fresh = fresh.release();
            // Stored after r->fresh, so that a render thread that sees kReady also sees the unit.
            r->state.store(AuUnitReopen::kReady, std::memory_order_release);
        } else {
            // A unit that was opened but did not start leaves no text from the opener, so it gets
            // one here; otherwise the opener's own text is passed on.
            r->failure = fresh ? "the plug-in did not start" : failure;
            r->state.store(AuUnitReopen::kFailed, std::memory_order_release);
        }
    }
    // Must stay the last step: if the module has gone meanwhile, this deletes the record together
    // with the unit just opened for it.
    genAuLetGo(r);
}

void GenericAuModule::refuseUnitReopen(void* request)
{
    auto* r = static_cast<AuUnitReopen*>(request);
    if (!r)
        return;
    // Answers in place of serveUnitReopen when nothing can open a unit. Without an answer the
    // state would stay at kAsked and later rate changes could not ask again.
    if (r->state.load(std::memory_order_acquire) == AuUnitReopen::kAsked) {
        r->failure = "no plug-in helper to open it";
        r->state.store(AuUnitReopen::kFailed, std::memory_order_release);
    }
    genAuLetGo(r);
}

bool GenericAuModule::takeReopenedUnit(RenderContext* context)
{
    const uint32_t state = reopen->state.load(std::memory_order_acquire);
    if (state == AuUnitReopen::kFailed) {
        logError("GenAU %s: the plug-in could not be opened at %f Hz (%s); it stays silent\n",
                 genAuText(auMeta ? auMeta->getFullName() : nullptr), reopen->rate, reopen->failure.c_str());
        // Back to kIdle, so another change of rate can ask again. The old unit stays attached with
        // its old rate, which is why render goes on treating it as not ready.
        reopen->state.store(AuUnitReopen::kIdle, std::memory_order_release);
        return false;
    }
    if (state != AuUnitReopen::kReady)
        return false;
    // Kept aside because attachUnit overwrites the pointer without deleting. The old instance had
    // to live until now, since the main thread read its state through reopen->current.
    HostedUnit* old = unit;
    attachUnit(reopen->fresh);
    reopen->fresh = nullptr;
    // Has to happen before the rate is compared at the end: reinitializeBuffers refuses to ask
    // while the state is anything but kIdle.
    reopen->state.store(AuUnitReopen::kIdle, std::memory_order_release);
    unit->setListener(this);
    // The new instance holds no notes and has heard no time yet.
    std::memset(heldNotes, 0, sizeof heldNotes);
    timeSent = false;
    takeLatency(unit->reportedLatencySeconds());
    // The old unit is not deleted here, on the render side, but goes to the main thread to be
    // closed.
    sendUnitToMainThread(old);
    // The rate moved again meanwhile: once more.
    if (getEngineContext() && getEngineContext()->getAudioSampleRate() != unit->sampleRate())
        reinitializeBuffers(getEngineContext());
    (void)context;
    return true;
}

void GenericAuModule::postProdTeardown()
{
    log(">>>GenericAuModule::postProdTeardown, au: %p mod: %s\n", static_cast<void*>(unit),
        genAuText(dynamic_cast<String*>(getName())));
    if (!unit)
        return;
    // The edit window goes first, while the unit is still attached. Then the unit is detached
    // before it is sent off, so nothing in the module can use it once the main thread may close
    // it.
    teardownEditWindow();
    HostedUnit* old = unit;
    attachUnit(nullptr);
    sendUnitToMainThread(old);
}

ostrel_base::Event* GenericAuModule::hubMessage(uint32_t type, void* pointer)
{
    ostrel_base::Domain* domain = getDomain();
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    // Without a domain there is no message, and callers have to deal with null. The wrapper
    // carries the bare pointer, so who owns the thing pointed to is settled by the caller: a hold
    // for a reopen request, the unit itself for a shutdown.
    ostrel_base::PointerWrapper* wrapped = domain ? ostrel_base::PointerWrapper::create(MM(), pointer) : nullptr;
    return wrapped ? ostrel_base::StandardMessage::create(MM(), type, getEntityId(), hub, wrapped, nullptr) : nullptr;
}

void GenericAuModule::sendUnitToMainThread(HostedUnit* old)
{
    ostrel_base::Domain* domain = getDomain();
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    // Nobody to hand it to: a module outside the running system, or one whose domain is already
    // cut off from the hub (the engine closing its sessions at shut-down, with no main thread
    // left to serve): closed here.
    const bool reachesHub = domain && (domain->getDomainId() == hub.domain || domain->getConnection(hub.domain));
    ostrel_base::Event* message = reachesHub ? hubMessage(kShutdownUnitEvent, old) : nullptr;
    if (!message) {
        delete old;
        return;
    }
    // From here on the unit belongs to the receiver of the message; nothing in this module may
    // touch it again.
    domain->postEvent(message);
}

void GenericAuModule::autoConnect()
{
    if (!auMeta || !unit)
        return;
    // A source takes its MIDI from the group's MIDI output and plays into the group's audio input.
    // An effect is put into the chain instead and marked as linked, which isChainLinkedEffect
    // later relies on when the module is moved or deleted.
    if (isInstrumentOrGenerator()) {
        setPortRefParamToGroupPort(kMidiInPort, Port::kTypeMidi, 0, Port::kDirOutput, 1);
        setPortRefParamToGroupPort(kAudioOutPort, Port::kTypeAudio, 0, Port::kDirInput, 2);
    } else {
        linkPortRefParams(kAudioInPort, kAudioOutPort, Port::kTypeAudio, 0);
        setPortRefsLinked(1);
        // Added to a stack that switches presets, the effect is heard only in the preset it
        // was added in until the user turns it on elsewhere.
        const int32_t current = getCurrPresetNum();
        // With three presets and the second one current, presets 0 and 2 get bypass 1 and preset 1
        // stays as it is.
        for (int32_t n = 0; n < int32_t(getNumPresets()); ++n)
            if (n != current)
                setParamByIdForPreset(kBypassParamId, n, ostrel_base::ParamValue::fromInt(1));
    }
}

bool GenericAuModule::isChainLinkedEffect() const
{
    // True for an effect whose place in the chain has not been changed by hand; handleEvent keeps
    // that mark when other references are edited.
    return auMeta && !isInstrumentOrGenerator() && getPortRefsLinked();
}

void GenericAuModule::willBeDeleted()
{
    // The neighbours are joined before the framework drops the module's connections.
    if (isChainLinkedEffect())
        linkPortsById(kAudioInPort, kAudioOutPort);
    StandardModule::willBeDeleted();
}

void GenericAuModule::moduleWillMove()
{
    // Taking the effect out of the chain joins its two neighbours, so the old place leaves no gap
    // in the signal path; moduleWasMoved then links the module in at its new place.
    StandardModule::moduleWillMove();
    if (isChainLinkedEffect())
        linkPortsById(kAudioInPort, kAudioOutPort);
}

void GenericAuModule::moduleWasMoved()
{
    StandardModule::moduleWasMoved();
    if (isChainLinkedEffect())
        linkPortRefParams(kAudioInPort, kAudioOutPort, Port::kTypeAudio, 0);
}

// --- parameters ---

bool GenericAuModule::readUnitParam(uint32_t unitId, float* value)
{
    // Returns false without a unit, and *value then keeps what the caller put there, which is why
    // getParamById starts from 0.
    return unit && unit->getParameter(unitId, value);
}

void GenericAuModule::setUnitParam(uint32_t unitId, float value)
{
    float now = 0.0f;
    // A value the unit already has is not written again, so unitParamWrites counts real changes.
    // An id the unit does not know ends here too, because it cannot be read.
    if (!unit || !unit->getParameter(unitId, &now) || now == value)
        return;
    if (unit->setParameter(unitId, value, this))
        ++unitParamWrites;
}

ParamValue GenericAuModule::getParamById(uint32_t paramId)
{
    // The base id itself is already the unit's: kUnitParamBase is unit parameter 0 and
    // kUnitParamBase + 5 is parameter 5.
    if (paramId < kUnitParamBase)
        return StandardModule::getParamById(paramId);
    float v = 0.0f;
    readUnitParam(paramId - kUnitParamBase, &v);
    return ParamValue::fromFloat(v);
}

ParamValue GenericAuModule::getParamByIdForPreset(uint32_t paramId, int32_t presetNum)
{
    // A unit parameter has one value, the unit's, whatever preset is asked.
    return paramId < kUnitParamBase ? StandardModule::getParamByIdForPreset(paramId, presetNum)
                                    : getParamById(paramId);
}

float GenericAuModule::getFloatParam(uint32_t paramId)
{
    return paramId < kUnitParamBase ? StandardModule::getFloatParam(paramId) : getParamById(paramId).getFloat();
}

void GenericAuModule::setFloatParam(uint32_t paramId, float value)
{
    if (paramId < kUnitParamBase)
        StandardModule::setFloatParam(paramId, value);
    else
        setUnitParam(paramId - kUnitParamBase, value);
}

void GenericAuModule::setParamValue(uint32_t paramId, const ParamValue& value)
{
    // The unit takes floats only, so an integer value of 3 is passed on as 3.0.
    if (paramId < kUnitParamBase)
        StandardModule::setParamValue(paramId, value);
    else
        setUnitParam(paramId - kUnitParamBase, value.isFloat() ? value.getFloat() : float(value.getInt()));
}

void GenericAuModule::setParamById(uint32_t paramId, uint32_t index, const ParamValue& value, uint32_t notify,
                                   uint64_t source, uint32_t flags)
{
    // For a unit parameter index, notify, source and flags are not used. The change is announced
    // through the flags below, which the render side turns into a property notice.
    if (paramId < kUnitParamBase) {
        StandardModule::setParamById(paramId, index, value, notify, source, flags);
        return;
    }
    setUnitParam(paramId - kUnitParamBase, value.isFloat() ? value.getFloat() : float(value.getInt()));
    // A notice is asked for only by the first change since unitParamsChanged was last cleared, so
    // a run of knob movements does not produce one notice per step.
    if (!unitParamsChanged)
        notifyUnitParamsChanged = 1;
    unitParamsChanged = 1;
}

// --- what the unit tells ---

void GenericAuModule::unitParameterChanged(uint32_t, float)
{
    // Sets flags and nothing more; the notice itself is sent from render or
    // publishUnitParamsChanged, in the module's domain.
    if (!unitParamsChanged)
        notifyUnitParamsChanged = 1;
    unitParamsChanged = 1;
}

void GenericAuModule::unitStateChanged()
{
    // The mark swallows exactly one notice and clears itself, so the next change of state counts
    // as a preset change again.
    if (ignoreNextPresetNotice)
        ignoreNextPresetNotice = 0;
    else
        unitPresetChanged = 1;
}

// --- channel configurations ---

ostrel_base::ArrayList* GenericAuModule::buildIoConfigList(MemoryManager* mm, AudioUnitMeta* unitMeta)
{
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm, 4);
    ostrel_base::outPrintf("GenericAuModule.buildIoConfigList: %p\n", static_cast<void*>(unitMeta));
    if (!list)
        return nullptr;
    // Null is returned only when the list itself cannot be made. A missing description, an unknown
    // plug-in or a failed open all give an empty list.
    if (!unitMeta) {
        ostrel_base::outPrintf("GenericAuModule.buildIoConfigList, no AuMeta!\n");
        return list;
    }
    String* ref = unitMeta->refString();
    const char* uri = genAuUnitLookup && ref ? genAuUnitLookup(genAuUnitLookupContext, ref->getChars()) : nullptr;
    if (!uri) {
        ostrel_base::outPrintf("GenAU: auMeta->error finding component\n");
        return list;
    }
    ostrel_plat::Lv2OpenSettings settings;
    settings.searchPath = genAuSearchPath();
    ostrel_plat::Lv2OpenResult result;
    // Opened just to ask for its buses and channel counts: it is not initialized, does not become
    // the module's unit, and is closed as soon as the counts are read.
    std::unique_ptr<HostedUnit> probe = ostrel_plat::Lv2Host::open(uri, settings, &result);
    if (!probe) {
        ostrel_base::outPrintf("GenAU: auMeta->error opening component: %d\n", int(result.status));
        return list;
    }
    const uint32_t ins = probe->busCount(HostedUnit::kScopeInput);
    const uint32_t outs = probe->busCount(HostedUnit::kScopeOutput);
    ostrel_base::ArrayList* added = ostrel_base::ArrayList::create(mm, 4);
    // A plug-in's ports are fixed: neither bus count can be changed.
    for (const auto& [in, out] : probe->supportedChannelCounts())
        ModuleIoConfig::addConfigsForChannelInfo(mm, added, {in, out}, ins, false, outs, false);
    probe.reset();
    // Walks from the last entry to the first, so the config added last is offered first. Testing
    // before the decrement lets the unsigned index stop at 0, also for an empty list.
    for (uint32_t i = added ? added->size() : 0; i-- > 0;)
        if (Object* config = added->get(i))
            list->add(config);
    ostrel_base::outPrintf("GenericAuModule.buildIoConfigList, DONE\n");
    return list;
}

ostrel_base::ArrayList* GenericAuModule::getIoConfigList()
{
    // Built at the first request and kept, since building opens the plug-in. An empty list is kept
    // as well and is not tried again.
    if (!ioConfigList)
        ostrel_base::assignRetained(ioConfigList, buildIoConfigList(MM(), auMeta));
    return ioConfigList;
}

// --- properties and events ---

Object* GenericAuModule::getProperty(uint32_t propertyId, Object* args)
{
    switch (propertyId) {
    case kPropAudioUnitRef:
        return ostrel_model::AudioUnitRef::create(MM(), unit);
    case kPropAuMeta:
        // Hands out a clone, so the caller does not get the module's own object.
        return auMeta ? auMeta->cloneWithMemoryManager(MM()) : nullptr;
    case kPropOutputBusCount:
        return Integer::create(MM(), int32_t(outputBusCount));
    case kPropHasUnit:
        return Integer::create(MM(), unit ? 1 : 0);
    case kPropLatency:
        return ostrel_base::Float::create(MM(), float(latency));
    case kPropInputChannelMode:
        return Integer::create(MM(), int32_t(inputChannelMode));
    case kPropPresetStateEnabled:
        return Integer::create(MM(), int32_t(presetStateEnabled));
    case kPropFactoryPresets:
        return getFactoryPresets();
    default:
        return StandardModule::getProperty(propertyId, args);
    }
}

void GenericAuModule::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    // Null when the value is missing or not an Integer. The channel mode then reports an error and
    // keeps its value, while the preset state switch ignores the call without a word.
    auto* number = dynamic_cast<Integer*>(value);
    switch (propertyId) {
    case kPropClassInfo:
        logError("GenericAuModule, setProp kCurrClassInfo NO LONGER SUPPORTED!\n");
        return;
    case kPropInputChannelMode:
        if (!number || number->getValue() < 0 || number->getValue() > 2) {
            logError("GenericAuModule, input channel mode needs an Integer 0 to 2, refused\n");
            return;
        }
        inputChannelMode = uint32_t(number->getValue());
        log("GenericAuModule, set input channel mode: %d\n", int(inputChannelMode));
        return;
    case kPropPresetStateEnabled:
        if (number)
            presetStateEnabled = number->getValue() ? 1 : 0;
        return;
    case kPropFactoryPreset:
        setAuFactoryPreset(dynamic_cast<ostrel_model::AuPresetMeta*>(value));
        return;
    case kPropUserPresetFile:
        setAuUserPresetFromFile(dynamic_cast<String*>(value));
        return;
    case kPropExportPreset:
        exportAuUserPreset(dynamic_cast<ostrel_model::AuPresetMeta*>(value));
        return;
    default:
        StandardModule::setProperty(propertyId, value, args);
    }
}

void GenericAuModule::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case kPanicEvent:
        panic();
        return;
    // Ends here on purpose of the code path: it is not passed on to the framework.
    case kClockResetEvent:
        return;
    case ParamChangeCommand::kAddPortRef:
    case ParamChangeCommand::kRemovePortRef:
    case ParamChangeCommand::kClearPortRef: {
        // Only a hand edit of the chain's own references ends the effect's place in the chain.
        const uint32_t linked = getPortRefsLinked();
        // The mark is read before the framework handles the command and put back afterwards unless
        // the command names the main audio input or output. Editing the MIDI source, for example,
        // leaves an effect linked in its chain.
        StandardModule::handleEvent(event, result1, result2);
        auto* command = dynamic_cast<ParamChangeCommand*>(event);
        const uint32_t paramId = command ? command->getParamId() : 0;
        if (paramId != kAudioInPort && paramId != kAudioOutPort)
            setPortRefsLinked(linked);
        return;
    }
    default:
        // Presets are asked first, then the editor; the framework gets the event only when neither
        // has taken it.
        if (handlePresetEvent(event) || handleEditorEvent(event))
            return;
        StandardModule::handleEvent(event, result1, result2);
    }
}

// --- rendering ---

void GenericAuModule::sendMidiEventToAu(const MidiEvent* event, uint32_t sampleOffset)
{
    // Sends without counting notes. A caller that wants the note ended later by panic or bypass
    // has to pass the event to trackNote or noteHeard as well.
    if (!unit || !event)
        return;
    const uint32_t type = event->getType();
    if (type != MidiEvent::kMidiString) {
        // One message at most: the cycle's usual case, without room for a whole raw run.
        AuMidiMessage message;
        if (genAuTranslateOne(event, &message))
            unit->sendMidi(message.bytes, message.length, sampleOffset);
        else if (!genAuMidiType(type))
            logError("GenAU, illegal MIDI eventType: %d\n", int(type));
        return;
    }
    AuMidiMessage messages[kGenAuMaxMessages];
    // The messages of one run share a single sample offset, so their order in time rests on the
    // order of the sendMidi calls below.
    const uint32_t n = genAuTranslateRaw(event, messages, kGenAuMaxMessages);
    for (uint32_t i = 0; i < n; ++i)
        unit->sendMidi(messages[i].bytes, messages[i].length, sampleOffset);
}

// Counts notes with the same range test as the translation, so a note too high or too low to be
// sent is not counted either. The channel indexes heldNotes directly and therefore has to be below
// 16.
[[gnu::always_inline]] inline void GenericAuModule::trackNote(const MidiEvent* event)
{
    uint8_t note = 0;
    if (!genAuNote(event->getData1(), &note))
        return;
    uint8_t& held = heldNotes[event->getChannel()][note];
    if (event->isNoteOn()) {
        // Stops at 255, because an eight-bit count would wrap to 0 and forget a key held that
        // often. In the other direction a stray note-off leaves 0 alone instead of wrapping it to
        // 255.
        if (held < 255)
            ++held;
    } else if (event->isNoteOff()) {
        if (held)
            --held;
    }
}

void GenericAuModule::panic()
{
    if (!unit) {
        std::memset(heldNotes, 0, sizeof heldNotes);
        return;
    }
    // Every note the unit still holds is ended by name first, for units that ignore the
    // all-notes-off controller, then all notes off on all sixteen channels.
    unit->beginCycle(unit->maxBlockLength());
    for (uint8_t c = 0; c < 16; ++c)
        for (uint8_t n = 0; n < 128; ++n)
            for (; heldNotes[c][n]; --heldNotes[c][n]) {
                // One note-off per counted note-on: a key counted twice on channel 2 gets two
                // messages with status 0x82. The loop itself brings the count down to 0.
                const uint8_t off[3] = {uint8_t(0x80 + c), n, 0};
                unit->sendMidi(off, 3, 0);
            }
    for (uint8_t c = 0; c < 16; ++c) {
        const uint8_t allOff[3] = {uint8_t(0xB0 + c), MidiEvent::kAllNotesOffController, 0};
        unit->sendMidi(allOff, 3, 0);
    }
}

void GenericAuModule::sendTimeIfChanged(RenderContext* context, uint32_t frames)
{
    if (!unitTakesTime)
        return;
    const bool playing = context->getTransportState() != 0;
    // A tempo of 0 or less would mean a song that does not advance, so 120 is used in its place.
    const float tempo = context->getTempo() > 0.0f ? context->getTempo() : 120.0f;
    const double beat = context->getBeat();
    const double sr = unitRate > 0.0 ? unitRate : 48000.0;
    // The beat is compared with the one predicted from the last cycle, and a thousandth of a beat,
    // half a millisecond at 120 beats per minute, is allowed for rounding. Steady playback thus
    // sends nothing, while a jump or a loop does.
    const bool moved = std::fabs(beat - nextBeat) > 1.0e-3;
    if (!timeSent || playing != lastPlaying || tempo != lastTempo || (playing && moved)) {
        ostrel_plat::HostedTimePosition pos;
        pos.frame = int64_t(context->getSampleTime());
        pos.beat = beat;
        pos.beatsPerBar = context->getEffectiveBeatsPerBar();
        // Rounds down and not toward zero, so the beat within the bar stays positive before the
        // start: with four beats a bar, beat 9.5 is bar 2 and 1.5, beat -1 is bar -1 and 3.
        pos.bar = int64_t(std::floor(beat / pos.beatsPerBar));
        pos.barBeat = beat - double(pos.bar) * pos.beatsPerBar;
        pos.beatsPerMinute = tempo;
        pos.playing = playing;
        unit->sendTimePosition(pos, 0);
        timeSent = true;
    }
    lastPlaying = playing;
    lastTempo = tempo;
    // At 48000 Hz and 120 beats per minute a cycle of 512 frames advances 512 / 48000 * 120 / 60,
    // about 0.0213 beats. While stopped, no advance is expected; a jump made then is not sent at
    // once, but starting changes the playing state and sends the full position.
    nextBeat = playing ? beat + double(frames) / sr * double(tempo) / 60.0 : beat;
}

void GenericAuModule::feedInputs(RenderContext* context, uint32_t frames)
{
    for (uint32_t b = 0; b < inputBusCount; ++b) {
        uint32_t unitChannels = 0;
        float* const* channels = unit->inputChannels(b, &unitChannels);
        MediaBuffer* port = getPortBuffer(context, Port::kTypeAudio, Port::kDirInput, b);
        const uint32_t portChannels = ostrel_node::channelCountOf(port);
        for (uint32_t j = 0; j < unitChannels; ++j) {
            float* to = channels[j];
            if (!to)
                continue;
            // Which of the port's channels feeds unit channel j: all by position (a mono input
            // feeds every side), or only the left or only the right one into channel 0.
            int32_t from = -1;
            // With a stereo port, mode 1 feeds the left and mode 2 the right channel into unit
            // channel 0 and leaves the others silent. Mode 2 with a mono port has no right channel
            // and falls back to mapping by position.
            if (portChannels > 0) {
                if (inputChannelMode == 1)
                    from = j == 0 ? 0 : -1;
                else if (inputChannelMode == 2 && portChannels >= 2)
                    from = j == 0 ? 1 : -1;
                else
                    from = j < portChannels ? int32_t(j) : 0;
            }
            uint32_t room = 0;
            const float* src = from >= 0 ? ostrel_node::channelSamples(port, uint32_t(from), &room) : nullptr;
            const uint32_t n = src ? std::min(room, frames) : 0;
            if (n)
                std::memcpy(to, src, sizeof(float) * n);
            // What the port cannot supply is cleared, otherwise the unit would hear samples left
            // in its input buffer from an earlier cycle. Without a source this clears the whole
            // block.
            if (n < frames)
                std::memset(to + n, 0, sizeof(float) * (frames - n));
        }
    }
}

void GenericAuModule::writeOutputs(RenderContext* context, uint32_t frames)
{
    const uint32_t ports = getNumPorts(Port::kTypeAudio, Port::kDirOutput);
    for (uint32_t b = 0; b < ports; ++b) {
        MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, b);
        const uint32_t portChannels = ostrel_node::channelCountOf(out);
        uint32_t unitChannels = 0;
        // A port beyond the unit's buses gets no channels, so the copy below fills it with zeros
        // instead of leaving old samples in it.
        const float* const* channels = b < outputBusCount ? unit->outputChannels(b, &unitChannels) : nullptr;
        for (uint32_t c = 0; c < portChannels; ++c) {
            uint32_t room = 0;
            float* to = ostrel_node::channelSamples(out, c, &room);
            const uint32_t n = std::min(room, frames);
            if (!to || !n)
                continue;
            // A mono unit plays on both sides.
            const float* src = c < unitChannels ? channels[c] : (unitChannels == 1 ? channels[0] : nullptr);
            if (src)
                std::memcpy(to, src, sizeof(float) * n);
            else
                std::memset(to, 0, sizeof(float) * n);
        }
    }
}

// The first port to clear is an argument so that bypassOutputs can write port 0 itself and silence
// the ones after it.
void GenericAuModule::silenceOutputs(RenderContext* context, uint32_t fromPort)
{
    const uint32_t ports = getNumPorts(Port::kTypeAudio, Port::kDirOutput);
    const uint32_t frames = context->getNumFrames();
    for (uint32_t b = fromPort; b < ports; ++b) {
        MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, b);
        for (uint32_t c = 0; c < ostrel_node::channelCountOf(out); ++c) {
            uint32_t room = 0;
            if (float* to = ostrel_node::channelSamples(out, c, &room))
                std::memset(to, 0, sizeof(float) * std::min(room, frames));
        }
    }
}

void GenericAuModule::bypassOutputs(RenderContext* context, uint32_t frames)
{
    // An instrument or generator has no signal to pass through, so its bypass is silence.
    if (isInstrumentOrGenerator()) {
        silenceOutputs(context, 0);
        return;
    }
    MediaBuffer* in = getPortBuffer(context, Port::kTypeAudio, Port::kDirInput, 0);
    MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
    const uint32_t inChannels = ostrel_node::channelCountOf(in);
    const uint32_t outChannels = ostrel_node::channelCountOf(out);
    for (uint32_t c = 0; c < outChannels; ++c) {
        uint32_t room = 0;
        float* to = ostrel_node::channelSamples(out, c, &room);
        if (!to)
            continue;
        uint32_t inRoom = 0;
        // Channels are matched by number. A mono input on a stereo output reaches the left side
        // only: channel 1 has no source, nothing is copied and the whole channel is cleared.
        const float* from = c < inChannels ? ostrel_node::channelSamples(in, c, &inRoom) : nullptr;
        const uint32_t n = std::min(room, frames);
        const uint32_t copied = from ? std::min(inRoom, n) : 0;
        if (copied)
            std::memcpy(to, from, sizeof(float) * copied);
        std::memset(to + copied, 0, sizeof(float) * (n - copied));
    }
    silenceOutputs(context, 1);
}

void GenericAuModule::render(RenderContext* context)
{
    if (!context)
        return;
    const uint32_t frames = context->getNumFrames();
    if (isBlank() || getStateCode() != kGenAuStateRendering) {
        silenceOutputs(context, 0);
        return;
    }
    // The flag is cleared before the notice goes out, so a change reported while the notice is
    // being sent is not lost.
    if (notifyUnitParamsChanged) {
        notifyUnitParamsChanged = 0;
        if (ostrel_base::Domain* domain = getDomain())
            domain->notifyPropertyChanged(getEntityId(), kPropUnitParamsChanged, nullptr, Integer::create(MM(), 1));
    }
    const bool bypassed = getIntParamByOffset(kBypassOffset) != 0;
    // Taken before the rate is compared below, so that a new instance that has just arrived can
    // play in this very cycle.
    if (reopen && reopen->state.load(std::memory_order_acquire) >= AuUnitReopen::kReady)
        takeReopenedUnit(context);
    // A unit started for another sample rate waits, silent, for its successor.
    const bool rateMatches = !unit || !(context->getAudioSampleRate() > 0.0) ||
                             context->getAudioSampleRate() == unitRate;
    // Bypass still passes the input on while no unit can play, so a bypassed effect does not cut
    // the chain during a reopening.
    if (!unit || !unit->isInitialized() || !rateMatches) {
        if (bypassed)
            bypassOutputs(context, frames);
        else
            silenceOutputs(context, 0);
        return;
    }
    if (bypassed) {
        renderBypassed(context, frames);
        return;
    }
    // Opens the cycle to which the sample offsets of time and MIDI refer, so it comes before
    // anything is sent. Inputs must be filled before runUnit, and outputs are copied after it.
    unit->beginCycle(frames);
    unitCycleBegan(frames);
    sendTimeIfChanged(context, frames);
    MediaBuffer* midiIn = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    const uint32_t ctlFrames = context->getNumCtlFrames();
    // Events are placed by control frame: 512 frames with 8 control frames make 64 samples each,
    // so an event in control frame 3 is sent at sample 192. With no control frames the division is
    // avoided.
    const uint32_t framesPerCtl = ctlFrames ? frames / ctlFrames : frames;
    if (midiIn)
        midiIn->forEachChainHead(ctlFrames, [&](uint32_t f, MidiEvent* head) __attribute__((always_inline)) {
            for (MidiEvent* event = head; event;) {
                MidiEvent* next = event->getNext();
                trackNote(event);
                // A message of one event goes straight to the unit; a raw run, or an event
                // that makes none, takes the whole way (splitting, the log). A unit without
                // a MIDI input is spared the translation, not the log of a stray type.
                AuMidiMessage message;
                const uint32_t type = event->getType();
                if (!unitTakesMidi) {
                    if (!genAuMidiType(type))
                        sendMidiEventToAu(event, f * framesPerCtl);
                } else if (type != MidiEvent::kMidiString && genAuTranslateOne(event, &message)) {
                    unit->sendMidi(message.bytes, message.length, f * framesPerCtl);
                } else {
                    sendMidiEventToAu(event, f * framesPerCtl);
                }
                event = next;
            }
        });
    feedInputs(context, frames);
    runUnit(frames);
    writeOutputs(context, frames);
}

void GenericAuModule::publishUnitParamsChanged()
{
    // The same step that render does inline, for use where the unit is driven without that method;
    // calling it with nothing to report costs one test.
    if (!notifyUnitParamsChanged)
        return;
    notifyUnitParamsChanged = 0;
    if (ostrel_base::Domain* domain = getDomain())
        domain->notifyPropertyChanged(getEntityId(), kPropUnitParamsChanged, nullptr, Integer::create(MM(), 1));
}

bool GenericAuModule::unitReadyFor(RenderContext* context)
{
    // As in render, an answered request is taken first, so the rate test below judges the new
    // instance and not the one it replaces.
    if (reopen && reopen->state.load(std::memory_order_acquire) >= AuUnitReopen::kReady)
        takeReopenedUnit(context);
    const bool rateMatches = !unit || !(context->getAudioSampleRate() > 0.0) ||
                             context->getAudioSampleRate() == unitRate;
    return unit && unit->isInitialized() && rateMatches;
}

// A callable form of trackNote, which is itself forced inline.
void GenericAuModule::noteHeard(const MidiEvent* event) { trackNote(event); }

void GenericAuModule::runUnit(uint32_t frames)
{
    const int32_t status = unit->render(frames);
    if (status == HostedUnit::kRenderNonFinite) {
        ++nonFiniteCycles;
        // A plug-in that fails in each cycle would flood the log, so messages are spaced by
        // rendered time while the counter goes on. The number in the message is the total so far,
        // not the count since the last message.
        if (renderedSeconds - lastNonFiniteLog >= kNonFiniteLogSeconds) {
            lastNonFiniteLog = renderedSeconds;
            logError("GenAU %s: the plug-in wrote NaN or infinity; its output was silenced (%llu cycles)\n",
                     genAuText(auMeta->getFullName()), static_cast<unsigned long long>(nonFiniteCycles));
        }
    }
    // Time as the unit has rendered it: 480 frames at 48000 Hz add 0.01 s. It stands still while
    // the unit is not run.
    renderedSeconds += double(frames) / (unitRate > 0.0 ? unitRate : 48000.0);
    unit->drainLog(&genAuUnitLog, this);
    // A plug-in may change its latency with its settings: the panel and the log hear of it
    // once per change (a NaN is no change from a NaN).
    const double reported = unit->reportedLatencySeconds();
    if (reported != reportedLatency && !(std::isnan(reported) && std::isnan(reportedLatency)))
        takeLatency(reported);
    // Also publishes a latency taken at set-up or at a swap of instances, at the first cycle that
    // runs the unit afterwards.
    if (latencyUnpublished) {
        latencyUnpublished = 0;
        notifyProperty(kPropLatency, ostrel_base::Float::create(MM(), float(latency)));
    }
}

void GenericAuModule::renderBypassed(RenderContext* context, uint32_t frames)
{
    // The unit hears where the transport is again when bypass ends.
    timeSent = false;
    // True only in the first bypassed cycle after notes were played: the counts are cleared at the
    // end and render does not track notes during bypass, so later cycles skip the unit altogether.
    bool held = false;
    for (const auto& channel : heldNotes)
        for (uint8_t count : channel)
            held = held || count != 0;
    if (held && unitTakesMidi) {
        // The notes the unit holds end now, once: a key let go during bypass must not leave
        // its note hanging. The unit hears them in one cycle of silence, whose output is not
        // used; nothing of the bypassed audio reaches it.
        unit->beginCycle(frames);
        for (uint8_t c = 0; c < 16; ++c)
            for (uint8_t n = 0; n < 128; ++n)
                for (uint8_t k = heldNotes[c][n]; k > 0; --k) {
                    const uint8_t off[3] = {uint8_t(0x80 + c), n, 0};
                    unit->sendMidi(off, 3, 0);
                }
        // The buffers may still hold the last block heard before bypass, which the unit would
        // otherwise process once more.
        for (uint32_t b = 0; b < inputBusCount; ++b) {
            uint32_t channels = 0;
            float* const* to = unit->inputChannels(b, &channels);
            for (uint32_t j = 0; j < channels; ++j)
                if (to[j])
                    std::memset(to[j], 0, sizeof(float) * frames);
        }
        runUnit(frames);
    }
    // Cleared for a unit without a MIDI input as well, whose notes were counted but not sent.
    // Otherwise old counts would still stand when bypass ends.
    if (held)
        std::memset(heldNotes, 0, sizeof heldNotes);
    bypassOutputs(context, frames);
}

} // namespace ostrel_module
