/*
 * Turns a hosted SF2/DLS synth unit into a 16-channel module whose bank, instruments and settings
 * come from module parameters and a stored path. The bank open at set-up is judged in unitOpened
 * and reported in initProdData; a bank chosen later is written into a shared DlsBankLoad record,
 * served on the dispatcher's thread and collected by bankLoaded. That record's atomic state
 * decides which thread may touch its plain fields, and its holder count decides who frees it.
 * Instrument changes only set bits, which unitCycleBegan turns into MIDI; the other settings go to
 * the unit directly.
 */
#include "module/audio/DlsSynth.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/FileMessage.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/CadmoDomain.h"
#include "model/files/CadmoFile.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "module/audio/AuComponentScan.h"
#include "module/audio/AudioUnitMeta.h"
#include "plat/fluid/FluidUnit.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace ostrel_module {

// Shared by the module and a load on its way to the dispatcher; whichever lets go last deletes
// it. Made on the main thread when the unit opens, so the engine's thread never allocates one.
struct DlsBankLoad {
    // The state runs in a ring: sendBankRequest moves idle to asked, serveBankLoad asked to done,
    // bankLoaded done to idle. The engine's thread owns the plain fields in idle and done, the
    // dispatcher's in asked.
    static constexpr uint32_t kIdle = 0;
    static constexpr uint32_t kAsked = 1;
    static constexpr uint32_t kDone = 2;
    // Stored with release after the plain fields are written and loaded with acquire before they
    // are read; that pairing is what makes the non-atomic fields below visible across the two
    // threads.
    std::atomic<uint32_t> state{kIdle};
    // Starts at 1 for the module itself. Each posted request adds one, which serveBankLoad gives
    // back.
    std::atomic<uint32_t> holders{1};
    // Written by the engine's thread before it asks.
    ostrel_plat::FluidUnit* unit = nullptr;
    // Holds the resolved path with its terminator, so 4095 characters is the longest that fits.
    char path[4096] = {};
    // One packed instrument id per channel, copied when the load is asked for, so the dispatcher's
    // thread need not read the module's parameters.
    std::array<uint32_t, 16> instruments{};
    // Written by the dispatcher's thread before it answers.
    bool loaded = false;
    char error[256] = {};
};

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamValue;
using ostrel_model::Port;
using ostrel_model::PortMeta;

namespace {

constexpr uint32_t kDlsPortCapacity = 4;
constexpr uint32_t kDlsFileWillBeSaved = 1016;
// An instrument takes two neighbouring list entries, its id and then its name; buildInstrumentList
// must add them in that order.
constexpr uint32_t kDlsListPerInstrument = 2;

const char* dlsText(String* s) { return s ? s->getChars() : ""; }

// Gives up one hold; a null record is accepted. fetch_sub returns the count before the
// subtraction, so the caller that sees 1 was the last holder and deletes. Acquire-release ordering
// makes the other holder's writes finish before the delete.
void dlsLetGo(DlsBankLoad* r)
{
    if (r && r->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete r;
}

PortMeta* dlsPort(MemoryManager* mm, const char* name, uint32_t type, uint32_t direction, uint32_t portId,
                  uint32_t channels)
{
    PortMeta* p = PortMeta::create(mm);
    if (!p)
        return nullptr;
    p->setName(String::create(mm, name));
    p->setType(type);
    p->setDirection(direction);
    p->setIndex(0);
    p->setPortId(portId);
    p->setNumChannels(channels);
    return p;
}

// The main thread's open: the synth with the bank of `path` ("" for the default General MIDI
// bank). Opened again at a new rate it takes the bank its predecessor plays.
ostrel_plat::HostedUnit* dlsOpenUnit(const std::string& path, const ostrel_plat::Lv2OpenSettings& settings,
                                     ostrel_plat::HostedUnit* current, std::string* failure)
{
    // Null both when there is no current unit and when it is of another kind; in either case the
    // given path is used.
    auto* playing = dynamic_cast<ostrel_plat::FluidUnit*>(current);
    const std::string bank = playing ? playing->bankPath() : path;
    // release() gives up the smart pointer's ownership, so the caller receives a raw pointer it
    // has to look after, or null when the open failed.
    return ostrel_plat::FluidUnit::open(settings.sampleRate, settings.maxBlockLength, bank, failure).release();
}

} // namespace

DlsSynth* DlsSynth::create(MemoryManager* mm)
{
    DlsSynth* module = Object::construct<DlsSynth>(mm);
    if (!module)
        return nullptr;
    module->initInScope(-1);
    module->setAuMeta(makeAuMeta(mm));
    return module;
}

ostrel_model::AudioUnitMeta* DlsSynth::makeAuMeta(MemoryManager* mm)
{
    ostrel_model::AudioUnitMeta* meta = ostrel_model::AudioUnitMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setComponentDescription({ostrel_model::AudioUnitMeta::kTypeInstrument,
                                   ostrel_model::AuComponentScan::kDlsSynthSubType,
                                   ostrel_model::AuComponentScan::kDlsSynthManufacturer, 0, 0});
    meta->setNamesFromFullName(String::create(mm, ostrel_model::AuComponentScan::kDlsSynthFullName));
    return meta;
}

ModuleMeta* DlsSynth::makeModuleMeta(MemoryManager* mm, ostrel_model::AudioUnitMeta*)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
    meta->initPortMetaList(kDlsPortCapacity);
    meta->addPortMeta(dlsPort(mm, "MIDI In", Port::kTypeMidi, Port::kDirInput, kMidiInPort, 1));
    meta->addPortMeta(dlsPort(mm, "Audio In", Port::kTypeAudio, Port::kDirInput, kAudioInPort, 2));
    meta->addPortMeta(dlsPort(mm, "Audio Out", Port::kTypeAudio, Port::kDirOutput, kAudioOutPort, 2));
    // The inherited parameters are defined first and this module's own are added to the same
    // definition, all of them before finalize.
    GenericAuModule::defineParams(mm, meta, nullptr);
    defineIntParam(meta, nullptr, kInstrument, "Instrument", 8, kChannels, 0, 1000, 0);
    defineIntParam(meta, nullptr, kMaxCpu, "Max CPU", 8, 0, 0, 100, 50);
    defineIntParam(meta, nullptr, kQuality, "Quality", 8, 0, 0, 4, 4);
    defineFloatParam(meta, nullptr, kTuning, "Tuning", 12, 0, -12.0f, 12.0f, 0.0f);
    defineFloatParam(meta, nullptr, kLevel, "Level", 12, 0, -120.0f, 40.0f, 10.0f);
    meta->finalize();
    return meta;
}

ModuleMeta* DlsSynth::createModuleMeta(MemoryManager* mm) { return makeModuleMeta(mm, nullptr); }

// The module offered as a ready-made default: a new one with its own definition and a relative
// bank path. The path is only stored here; unitToOpen resolves it when a unit is wanted.
Object* DlsSynth::createStoredDefault(MemoryManager* mm)
{
    DlsSynth* module = create(mm);
    if (!module)
        return nullptr;
    module->setUpAsNewModule(createModuleMeta(mm), kName);
    module->setBankPath(String::create(mm, "./Bank.sf2"));
    return module;
}

// --- Object ---

void DlsSynth::initSelf()
{
    GenericAuModule::initSelf();
    initOwnFields();
}

// Brings the object fields to their empty state, both for a new module and before a stream is
// read. It releases what was held, so running it on a module already filled leaks nothing.
void DlsSynth::initOwnFields()
{
    ostrel_base::releaseAndClear(bankPath);
    ostrel_base::releaseAndClear(instrumentList);
    ostrel_base::releaseAndClear(requestedPath);
    ostrel_base::releaseAndClear(queuedPath);
    setPresetStateEnabled(0);
}

// Only the module's own hold on the record is dropped. A request still on its way keeps the record
// alive until serveBankLoad lets go of it, so the dispatcher's thread never reads freed memory
// from it.
void DlsSynth::deInit()
{
    ostrel_base::releaseAndClear(bankPath);
    ostrel_base::releaseAndClear(instrumentList);
    ostrel_base::releaseAndClear(requestedPath);
    ostrel_base::releaseAndClear(queuedPath);
    dlsLetGo(load);
    load = nullptr;
    GenericAuModule::deInit();
}

Object* DlsSynth::clone() { return cloneWithMemoryManager(MM()); }

Object* DlsSynth::cloneWithMemoryManager(MemoryManager* mm) { return cloneAs<DlsSynth>(mm); }

// Of this class's own fields only the bank path is carried over, cloned into this module's memory
// manager so the two modules share no string. The instrument list, the queued paths and the load
// record belong to one module and its unit.
void DlsSynth::copyFrom(Module* other)
{
    GenericAuModule::copyFrom(other);
    if (auto* that = dynamic_cast<DlsSynth*>(other))
        setBankPath(that->bankPath ? static_cast<String*>(that->bankPath->cloneWithMemoryManager(MM())) : nullptr);
    // Set after the base copy, so the flag ends at 0 whatever the other module had.
    setPresetStateEnabled(0);
}

void DlsSynth::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    GenericAuModule::traverse(visitor, arg);
    visitor->visit(bankPath, arg);
    visitor->visit(instrumentList, arg);
}

void DlsSynth::print() { ostrel_base::outPrintf("DlsSynth[]"); }

// Has to count the same path object that writeReferencedObjects writes, or the announced size and
// the stream disagree.
uint32_t DlsSynth::totalStreamSize()
{
    return GenericAuModule::totalStreamSize() + ostrel_base::totalStreamSizeOf(bankPath);
}

void DlsSynth::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    GenericAuModule::writeReferencedObjects(out);
    out->writeObject(bankPath);
}

// The segment holds its header and one object reference, 12 bytes by kSegmentSize. A new field
// needs a larger kSegmentSize and a read at the same place in initFromStream.
void DlsSynth::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    GenericAuModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(bankPath);
}

void DlsSynth::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    GenericAuModule::initFromStream(in, refNum);
    initOwnFields();
    // Steps from the base class's segment to this one; the reference below can be read only after
    // that.
    in->nextSegment();
    Object* path = in->readObjectRefOrDefault(nullptr);
    if (path && !dynamic_cast<String*>(path))
        logError("DlsSynth.initFromStream, the bank path is not a String, dropped\n");
    // The cast turns an object of the wrong type into null, so a damaged reference leaves the
    // module without a stored bank instead of failing the whole load.
    setBankPath(dynamic_cast<String*>(path));
    // A project from before the unit had a description still opens the synth.
    if (!getAuMeta())
        setAuMeta(makeAuMeta(MM()));
    setPresetStateEnabled(0);
    log("DlsSynth.initFromStream\n");
}

// --- fields ---

void DlsSynth::setBankPath(String* path) { ostrel_base::assignRetained(bankPath, path); }

// Null when there is no unit or the unit is not a FluidUnit, so each caller has to check the
// result.
ostrel_plat::FluidUnit* DlsSynth::fluid() const { return dynamic_cast<ostrel_plat::FluidUnit*>(getUnit()); }

// The first call may build the list, which also publishes it. The module keeps the list, so
// callers that pass it on clone it; null is possible when the list could not be created.
ArrayList* DlsSynth::getInstrumentList()
{
    if (!instrumentList)
        buildInstrumentList();
    return instrumentList;
}

void DlsSynth::buildInstrumentList()
{
    ostrel_plat::FluidUnit* synth = fluid();
    const uint32_t count = synth ? synth->instrumentCount() : 0;
    // Two entries for each instrument and one spare: 128 instruments give 257. Without a synth the
    // capacity is 1 and the list stays empty.
    ArrayList* list = ArrayList::create(MM(), count * kDlsListPerInstrument + 1);
    // Returning here leaves the previous list in place and publishes nothing.
    if (!list)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const ostrel_plat::FluidInstrument& instrument = synth->instrumentAt(i);
        list->add(Integer::create(MM(), int32_t(instrument.id)));
        list->add(String::create(MM(), instrument.name.c_str()));
    }
    ostrel_base::assignRetained(instrumentList, list);
    // The list is stored before it is announced, and the announcement carries a clone, so a
    // receiver never shares the object held here.
    if (ostrel_base::Domain* domain = getDomain())
        domain->notifyPropertyChanged(getEntityId(), kPropInstrumentList, nullptr,
                                      static_cast<ArrayList*>(list->cloneWithMemoryManager(MM())));
}

void DlsSynth::publishBankPath()
{
    if (ostrel_base::Domain* domain = getDomain())
        if (bankPath)
            domain->notifyPropertyChanged(getEntityId(), kPropBankPath, nullptr,
                                          static_cast<String*>(bankPath->cloneWithMemoryManager(MM())));
}

// --- the settings ---

void DlsSynth::sendInstrument(uint32_t instrument, uint32_t channel)
{
    // Keeps the shift below within 0 to 15; a shift by 32 or more would be undefined for this
    // type.
    if (channel >= kChannels)
        return;
    (void)instrument;
    // The unit takes MIDI only inside its cycle: the channel's instrument goes at frame 0 of
    // the next one.
    pendingChannels.fetch_or(1u << channel, std::memory_order_acq_rel);
}

// With no unit the call does nothing; the value stays in its parameter and applyAllSettings hands
// it over once there is a unit. The Max CPU, level and tuning setters work the same way.
void DlsSynth::setQuality(int32_t quality)
{
    if (ostrel_plat::FluidUnit* synth = fluid())
        synth->setQuality(quality);
}

void DlsSynth::setMaxCpu(int32_t percent)
{
    if (ostrel_plat::FluidUnit* synth = fluid())
        synth->setMaxCpu(float(percent));
}

void DlsSynth::setLevel(float db)
{
    if (ostrel_plat::HostedUnit* unit = getUnit())
        unit->setParameter(ostrel_plat::FluidUnit::kParamLevel, db, this);
}

void DlsSynth::setTuning(float semitones)
{
    // The unit takes its tuning in cents: 1.5 semitones become 150, and the parameter's range of
    // -12 to 12 becomes -1200 to 1200.
    if (ostrel_plat::HostedUnit* unit = getUnit())
        unit->setParameter(ostrel_plat::FluidUnit::kParamTuning, semitones * 100.0f, this);
}

// Reads everything back from the parameters, so it can be repeated at no risk to their values. The
// four settings reach the unit at once, while the instruments wait as bits for the next
// unitCycleBegan.
void DlsSynth::applyAllSettings()
{
    for (uint32_t c = 0; c < kChannels; ++c)
        sendInstrument(uint32_t(getIndexedIntParam(kInstrument, c)), c);
    setQuality(getIntParam(kQuality));
    setMaxCpu(getIntParam(kMaxCpu));
    setLevel(getFloatParam(kLevel));
    setTuning(getFloatParam(kTuning));
}

void DlsSynth::unitCycleBegan(uint32_t)
{
    ostrel_plat::HostedUnit* unit = getUnit();
    // The first unit seen is only remembered, since initProdData has already asked for its
    // settings. A different pointer later means a replacement, which needs them again.
    if (unit != lastUnit) {
        // A unit opened again (a new sample rate) starts with every channel on program 0.
        const bool replaced = lastUnit != nullptr;
        lastUnit = unit;
        // Has to come before the exchange below, so the bits it sets are sent in this same cycle.
        if (replaced)
            applyAllSettings();
    }
    // Taking and clearing the bits is one atomic step; a bit set after it stays for the next cycle
    // and is not lost.
    uint32_t channels = pendingChannels.exchange(0, std::memory_order_acq_rel);
    ostrel_plat::FluidUnit* synth = channels ? fluid() : nullptr;
    // The mask shifts down as the channel counts up, and the loop ends when no bits are left. A
    // mask of 0x5 sends channels 0 and 2 and stops after the third pass.
    for (uint32_t c = 0; synth && channels; ++c, channels >>= 1) {
        if (!(channels & 1))
            continue;
        const uint32_t id = uint32_t(getIndexedIntParam(kInstrument, c));
        // Bank select high (controller 0), bank select low (controller 32), then program change.
        // The order matters because a bank select takes effect with the program change after it.
        // For id 0x010203 on channel index 1 the bytes are B1 00 01, B1 20 02 and C1 03.
        const uint8_t messages[3][3] = {{uint8_t(0xB0 + c), 0, uint8_t((id >> 16) & 127)},
                                        {uint8_t(0xB0 + c), 32, uint8_t((id >> 8) & 127)},
                                        {uint8_t(0xC0 + c), uint8_t(id & 127), 0}};
        unit->sendMidi(messages[0], 3, 0);
        unit->sendMidi(messages[1], 3, 0);
        // A program change has two bytes; the third in its row is only padding.
        unit->sendMidi(messages[2], 2, 0);
        ++instrumentsSent;
        // The id is kept plus one, so that 0 can mean nothing logged yet even though 0 is itself a
        // valid id. Only the latest missing id per channel is remembered.
        if (!synth->hasInstrument(id) && missingLogged[c] != id + 1) {
            missingLogged[c] = id + 1;
            logWarning("DlsSynth: the bank has no instrument %u (bank %u/%u, program %u) for channel %u; its "
                       "fallback plays\n",
                       id, (id >> 16) & 127, (id >> 8) & 127, id & 127, c + 1);
        }
    }
}

void DlsSynth::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    // The base class goes first; the cases below then read the value back from the parameter and
    // do not use newValue.
    GenericAuModule::paramWasSet(paramId, index, oldValue, newValue);
    switch (paramId) {
    case kLevel:
        setLevel(getFloatParam(kLevel));
        break;
    case kInstrument:
        // For this parameter the index is the MIDI channel, counted from 0.
        sendInstrument(uint32_t(getIndexedIntParam(kInstrument, index)), index);
        break;
    case kMaxCpu:
        setMaxCpu(getIntParam(kMaxCpu));
        break;
    case kQuality:
        setQuality(getIntParam(kQuality));
        break;
    case kTuning:
        setTuning(getFloatParam(kTuning));
        break;
    default:
        break;
    }
}

void DlsSynth::presetWasSet(int32_t presetNum)
{
    // The parameters alone: the unit keeps no state of its own per preset.
    StandardModule::presetWasSet(presetNum);
    // A preset may change several parameters together, so all of them are sent again.
    applyAllSettings();
}

// --- set-up ---

bool DlsSynth::unitToOpen(std::string* key, UnitOpenFn* open)
{
    // Cleared first, so the key stays empty when there is no stored path or it cannot be resolved.
    key->clear();
    if (bankPath) {
        String* resolved = ostrel_model::CadmoFile::resolveMediaPathFor(MM(), bankPath->getChars(),
                                                                        getProjectPath() ? getProjectPath()->getChars()
                                                                                         : nullptr);
        *key = resolved ? resolved->getChars() : "";
    }
    *open = &dlsOpenUnit;
    // A unit is wanted in every case, with or without a stored bank.
    return true;
}

// Compares the bank the new unit reports with the one the stored path resolves to. The verdict is
// only noted in openBankStatus; initProdData turns it into properties later. 0 means there was no
// synth or no stored path to judge.
void DlsSynth::unitOpened()
{
    ostrel_plat::FluidUnit* synth = fluid();
    openBankStatus = 0;
    if (synth && bankPath) {
        std::string error;
        std::string resolved;
        UnitOpenFn unused = nullptr;
        // Called again just for the resolved path; the open function it also returns is not needed
        // here.
        unitToOpen(&resolved, &unused);
        if (!resolved.empty() && synth->bankPath() == resolved) {
            openBankStatus = 1;
        } else {
            // Called for its error text alone. When it finds nothing to complain of, the message
            // blames the reading of the bank.
            ostrel_plat::FluidUnit::bankFileUsable(resolved, &error);
            logError("DlsSynth MakeFileRef, err: %d file: %s (%s)\n", -43, dlsText(bankPath),
                     error.empty() ? "the library could not read the bank" : error.c_str());
            openBankStatus = -1;
        }
    }
    // Every opened unit gets a fresh record, as a request for the old unit may still hold the old
    // one. A late answer to that request then meets an idle record, and bankLoaded ignores it.
    dlsLetGo(load);
    load = synth ? new DlsBankLoad : nullptr;
}

void DlsSynth::preProdUISetup()
{
    log("DlsSynth.preProdUISetup\n");
    GenericAuModule::preProdUISetup();
}

void DlsSynth::postPreProdSetup()
{
    log("DlsSynth.postPreProdSetup\n");
    GenericAuModule::postPreProdSetup();
}

void DlsSynth::initProdData()
{
    log("DlsSynth.initProductionData\n");
    GenericAuModule::initProdData();
    // Without a unit there is no bank to report and nothing to receive the settings.
    if (!getUnit())
        return;
    // A status of 0 takes neither branch and leaves the error property as it was.
    if (openBankStatus > 0) {
        buildInstrumentList();
        publishBankPath();
        setIntProperty(kPropModuleError, 0);
    } else if (openBankStatus < 0) {
        setIntProperty(kPropModuleError, kBankFailed);
    }
    applyAllSettings();
}

// --- banks ---

bool DlsSynth::loadBank(String* path)
{
    if (!path) {
        setIntProperty(kPropModuleError, kBankFailed);
        return false;
    }
    // A finished load that bankLoaded has not collected counts as busy too, because its result and
    // path are still to be read from the record.
    if (load && load->state.load(std::memory_order_acquire) != DlsBankLoad::kIdle) {
        // One load at a time: the newest choice follows when this one is answered.
        ostrel_base::assignRetained(queuedPath, path);
        // True means the request was accepted. The outcome shows later in kPropModuleError, and a
        // newer choice made before then replaces the queued one.
        return true;
    }
    sendBankRequest(path);
    return load != nullptr && fluid() != nullptr;
}

// Prepares everything that can fail before it touches the record, so a refused request leaves the
// record idle and adds no holder. Callers must make sure the record is idle, as this is not
// checked here.
void DlsSynth::sendBankRequest(String* path)
{
    ostrel_plat::FluidUnit* synth = fluid();
    String* resolved = ostrel_model::CadmoFile::resolveMediaPathFor(
        MM(), path->getChars(), getProjectPath() ? getProjectPath()->getChars() : nullptr);
    ostrel_base::Domain* domain = getDomain();
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    ostrel_base::PointerWrapper* wrapped =
        domain && load ? ostrel_base::PointerWrapper::create(MM(), load) : nullptr;
    ostrel_base::Event* message =
        wrapped ? ostrel_base::StandardMessage::create(MM(), kLoadBankEvent, getEntityId(), hub, wrapped, nullptr)
                : nullptr;
    // A path of 4095 characters passes and one of 4096 is refused, because snprintf would cut it
    // short and name a different file.
    if (!synth || !resolved || !message || std::strlen(resolved->getChars()) >= sizeof load->path) {
        logError("DlsSynth MakeFileRef, err: %d file: %s\n", -43, dlsText(path));
        setIntProperty(kPropModuleError, kBankFailed);
        return;
    }
    std::snprintf(load->path, sizeof load->path, "%s", resolved->getChars());
    load->unit = synth;
    for (uint32_t c = 0; c < kChannels; ++c)
        load->instruments[c] = uint32_t(getIndexedIntParam(kInstrument, c));
    load->loaded = false;
    load->error[0] = 0;
    // Keeps the path as it was given, not the resolved one, since this is what becomes the stored
    // bank path if the load succeeds.
    ostrel_base::assignRetained(requestedPath, path);
    // The hold for the journey is taken before the event is posted. Taken afterwards, the
    // dispatcher could already have dropped the count to zero.
    load->holders.fetch_add(1, std::memory_order_acq_rel);
    // Has to follow all the field writes above; from here the record belongs to the dispatcher's
    // thread until it answers.
    load->state.store(DlsBankLoad::kAsked, std::memory_order_release);
    log("DlsSynth: the bank %s is loaded on the dispatcher's thread\n", load->path);
    domain->postEvent(message);
}

// Returns the record without adding a hold, and null once the request has been answered.
void* DlsSynth::pendingBankLoad() const
{
    return load && load->state.load(std::memory_order_acquire) == DlsBankLoad::kAsked ? load : nullptr;
}

void DlsSynth::serveBankLoad(void* request)
{
    auto* r = static_cast<DlsBankLoad*>(request);
    if (!r)
        return;
    // A record in another state is not loaded again, but the hold that came with the request is
    // still given back below.
    if (r->state.load(std::memory_order_acquire) == DlsBankLoad::kAsked) {
        std::string error;
        // A missing unit gives no core and leaves the error text empty, which the fallback message
        // below covers.
        ostrel_plat::FluidCore* core = r->unit ? r->unit->prepareBank(r->path, r->instruments, &error) : nullptr;
        if (core) {
            r->unit->offerBank(core);
            r->loaded = true;
        } else {
            r->loaded = false;
            std::snprintf(r->error, sizeof r->error, "%s", error.empty() ? "no synth to load it into" : error.c_str());
        }
        // The last write to the record: it publishes the result and the error text to the engine's
        // thread.
        r->state.store(DlsBankLoad::kDone, std::memory_order_release);
    }
    // Must stay the final step, as the record may be deleted here if the module has already let
    // go.
    dlsLetGo(r);
}

void DlsSynth::bankLoaded()
{
    // An answer that matches no finished load is ignored. The acquire makes the dispatcher's
    // result readable below.
    if (!load || load->state.load(std::memory_order_acquire) != DlsBankLoad::kDone)
        return;
    if (load->loaded) {
        // Only a successful load changes the stored path, and it does so before the path is
        // published.
        setBankPath(requestedPath);
        buildInstrumentList();
        publishBankPath();
        setIntProperty(kPropModuleError, 0);
        // The new synth has every channel's instrument already; sent again, as a new bank
        // always gets them, with the settings.
        applyAllSettings();
    } else {
        logError("DlsSynth MakeFileRef, err: %d file: %s (%s)\n", -43, load->path, load->error);
        setIntProperty(kPropModuleError, kBankFailed);
    }
    // Cleared before the queue is served, because sendBankRequest stores the next path in the same
    // field.
    ostrel_base::releaseAndClear(requestedPath);
    // The record is free again before the queued request is tried, so if that one is refused later
    // loads are not blocked.
    load->state.store(DlsBankLoad::kIdle, std::memory_order_release);
    if (String* next = queuedPath) {
        // The queue's hold on the string moves to the local pointer. sendBankRequest retains the
        // path itself where it needs it, and the release afterwards drops the queue's hold.
        queuedPath = nullptr;
        sendBankRequest(next);
        next->release();
    }
}

// --- properties and events ---

Object* DlsSynth::getProperty(uint32_t propertyId, Object* args)
{
    // Objects are handed out as clones, so the receiver cannot change or release the ones the
    // module holds. Asking for the list may build and publish it first.
    switch (propertyId) {
    case kPropInstrumentList: {
        ArrayList* list = getInstrumentList();
        return list ? list->cloneWithMemoryManager(MM()) : nullptr;
    }
    case kPropBankPath:
        return bankPath ? bankPath->cloneWithMemoryManager(MM()) : nullptr;
    default:
        return GenericAuModule::getProperty(propertyId, args);
    }
}

void DlsSynth::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    if (propertyId != kPropBankPath) {
        GenericAuModule::setProperty(propertyId, value, args);
        return;
    }
    auto* path = dynamic_cast<String*>(value);
    if (!path) {
        logError("DlsSynth, the bank path needs a String, refused\n");
        setIntProperty(kPropModuleError, kBankFailed);
        return;
    }
    // Setting the property only asks for the load. The stored path, and so what getProperty
    // returns, changes once bankLoaded sees a success.
    loadBank(static_cast<String*>(path->cloneWithMemoryManager(MM())));
}

void DlsSynth::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case kBankLoaded:
        bankLoaded();
        // The answer concerns this class alone and is not passed to the base class, unlike the
        // save event below.
        return;
    case kDlsFileWillBeSaved:
        if (auto* message = dynamic_cast<ostrel_event::FileMessage*>(event)) {
            // An autosave changes neither the bank path nor the project path. In a real save the
            // bank file is prepared while the old project path is still set, and the new one is
            // stored after that.
            if (bankPath && !message->getIsAutosave())
                if (String* stored = prepareSampleFileForSave(bankPath, event, getProjectPath()))
                    setBankPath(stored);
            if (auto* project = dynamic_cast<String*>(message->getPathName()))
                if (!message->getIsAutosave())
                    setProjectPath(static_cast<String*>(project->cloneWithMemoryManager(MM())));
        }
        break;
    default:
        break;
    }
    GenericAuModule::handleEvent(event, result1, result2);
}

void DlsSynth::olh_buildAllUiUpdateMessages(MemoryManager* mm, ArrayList* messageList,
                                            const ostrel_base::EntityId& uiEntityId)
{
    if (messageList) {
        // Taken before the messages are made, since it may have to build the list. Both values are
        // then cloned with the caller's memory manager, and a missing bank path is sent as null so
        // that the UI hears of that too.
        ArrayList* list = getInstrumentList();
        messageList->add(ostrel_event::PropertyChangedMessage::create(
            mm, getEntityId(), uiEntityId, kPropInstrumentList, nullptr,
            list ? list->cloneWithMemoryManager(mm) : nullptr));
        messageList->add(ostrel_event::PropertyChangedMessage::create(
            mm, getEntityId(), uiEntityId, kPropBankPath, nullptr,
            bankPath ? bankPath->cloneWithMemoryManager(mm) : nullptr));
    }
    StandardModule::olh_buildAllUiUpdateMessages(mm, messageList, uiEntityId);
}

} // namespace ostrel_module
