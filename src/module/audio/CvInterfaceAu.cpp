/*
 * Drives a hosted unit from control-value inputs and shapes what it puts out for the audio
 * interface. A table entry supplies the list of driven parameters, the channel count and the
 * output mode; makeModuleMeta turns list and channels into ports and parameters, and the list is
 * kept in the module and stored with it. In render the connected inputs are gathered into
 * `values`, written to the unit, MIDI is passed on, the unit runs and its buses are copied to the
 * output ports. In AC mode a last pass rewrites those ports in place. The position of a definition
 * in the list is also the index of its CV port, so the two must keep the same order.
 */
#include "module/audio/CvInterfaceAu.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/AuPresetMeta.h"
#include "node/Node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::Port;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;

namespace {

// The list capacity asked for in makeModuleMeta, not a limit this code checks: the Volta entry
// adds 39 ports (MIDI, audio in, 24 ramps, thru and 12 outputs).
constexpr uint32_t kCvPortCapacity = 4;
// The output pairs: with 13 of them the first passes the audio through.
constexpr uint32_t kCvThruPairs = 13;

// Names and ids are parallel arrays: position i of one belongs to position i of the other, and
// cvCount in the entry must not exceed the length of either. The ids need not be consecutive, as
// Pitch 5 and Gate 7 show.
const char* const kVoiceNames[] = {"Pitch", "Gate", "Pitch Bend", "Detune"};
const uint32_t kVoiceIds[] = {5, 7, 8, 9};
const char* const kDcNames[] = {"Positive L", "Symmetric L", "Positive R", "Symmetric R"};
const uint32_t kDcIds[] = {0, 1, 5, 6};
const char* const kRampNames[] = {"Ramp 1",  "Ramp 2",  "Ramp 3",  "Ramp 4",  "Ramp 5",  "Ramp 6",
                                  "Ramp 7",  "Ramp 8",  "Ramp 9",  "Ramp 10", "Ramp 11", "Ramp 12",
                                  "Ramp 13", "Ramp 14", "Ramp 15", "Ramp 16", "Ramp 17", "Ramp 18",
                                  "Ramp 19", "Ramp 20", "Ramp 21", "Ramp 22", "Ramp 23", "Ramp 24"};
const uint32_t kRampIds[] = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
                             36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};

// The first two rows stand for the same unit and differ in type identifier, library entry and
// output mode. Row order matters, since createStoredDefault picks index 1. The channel count
// decides the port layout: 26 gives 13 pairs and so an "Audio Thru", while 8 gives four plain
// pairs.
const CvInterfaceEntry kCvEntries[] = {
    {"aumu_SWvc_ExSl", "aumu_SWvc_ExSl", "Silent Way Voice Controller", "Silent Way Voice Ctlr [DC]", kVoiceNames,
     kVoiceIds, 4, 8, CvInterfaceAu::kOutputDc},
    {"aumu_SWvc_ExSl", "aumu_SWvc_ExSl_AC", "Silent Way Voice Controller", "Silent Way Voice Ctlr [AC]",
     kVoiceNames, kVoiceIds, 4, 8, CvInterfaceAu::kOutputAc},
    {"aumu_Volt_Motu", "aumu_Volt_Motu", "Volta", "Volta", kRampNames, kRampIds, 24, 26, CvInterfaceAu::kOutputDc},
    {"aumf_SWdc_ExSl", "aumf_SWdc_ExSl", "Silent Way DC", "Silent Way DC", kDcNames, kDcIds, 4, 2,
     CvInterfaceAu::kOutputDc},
};

PortMeta* cvPort(MemoryManager* mm, const char* name, uint32_t type, uint32_t direction, uint32_t index,
                 uint32_t portId, uint32_t channels, uint32_t flags)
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
    p->setFlags(flags);
    return p;
}

const char* cvNameOf(ParamMeta* p)
{
    // Falls back to an empty string for a missing definition, name or character data, so callers
    // can pass the result on as a C string without a check.
    String* name = p ? p->getName() : nullptr;
    return name && name->getChars() ? name->getChars() : "";
}

} // namespace

const CvInterfaceEntry* CvInterfaceAu::entries(uint32_t* count)
{
    *count = uint32_t(sizeof kCvEntries / sizeof kCvEntries[0]);
    // The table is static, so the caller gets a view of it and owns nothing.
    return kCvEntries;
}

CvInterfaceAu* CvInterfaceAu::create(MemoryManager* mm)
{
    CvInterfaceAu* module = Object::construct<CvInterfaceAu>(mm);
    if (module)
        module->initInScope(-1);
    return module;
}

// --- the definition ---

void CvInterfaceAu::defineParams(MemoryManager*, ModuleMeta* meta, ArrayList* list, uint32_t channels)
{
    meta->addDeprecatedParamId(192, kAudioInPort);
    meta->addDeprecatedParamId(193, kAudioOutPort);
    defineFloatParam(meta, nullptr, kDummyParam, "DummyParam", 0, 0, 0.0f, 0.0f, 0.0f);
    defineIntParam(meta, nullptr, kBypassParamId, "Bypass", 8, 0, 0, 1, 0);
    defineIntParam(meta, nullptr, kFactoryUserParam, "FactoryUser", 0, 0, 0, 1, 0);
    defineIntParam(meta, nullptr, kPresetTagParam, "PresetTag", 8, 0, 0, 1000, 0);
    definePortRefParam(meta, nullptr, "MIDI In", kMidiInPort, 0);
    definePortRefParamWithFlags(meta, nullptr, "Audio In", kAudioInPort, 0, kHiddenRefFlags);
    // Uses the same id arithmetic as the ports in makeModuleMeta: the third input is kFirstCvPort
    // + 2 = 1130 in both. A change to one loop needs the same change in the other.
    for (uint32_t i = 0; list && i < list->size(); ++i)
        definePortRefParam(meta, nullptr, cvNameOf(dynamic_cast<ParamMeta*>(list->get(i))), kFirstCvPort + i,
                           int32_t(i));
    // The pair layout here must match the one in makeModuleMeta, or a reference parameter would
    // name a port that does not exist.
    const uint32_t pairs = channels / 2;
    const bool thru = pairs == kCvThruPairs;
    if (thru)
        definePortRefParamWithFlags(meta, nullptr, "Audio Thru", kAudioOutPort, 0, kHiddenRefFlags);
    char label[64];
    for (uint32_t k = 1; k <= (thru ? pairs - 1 : pairs); ++k) {
        const uint32_t j = thru ? k : k - 1;
        std::snprintf(label, sizeof label, "Audio/CV Out %d\n", int(k));
        definePortRefParamWithFlags(meta, nullptr, label, kAudioOutPort + j, int32_t(j), kHiddenRefFlags);
    }
    defineFloatParam(meta, nullptr, kAcRangeMin, "AC Output Range Min", 0, 0, 0.0f, 1.0f, 0.0f);
    defineFloatParam(meta, nullptr, kAcRangeMax, "AC Output Range Max", 0, 0, 0.0f, 1.0f, 1.0f);
    // One value per pair for the first three pairs, with 1 (bipolar) as default. acTransform
    // treats later pairs as unipolar without asking for a value.
    defineIntParam(meta, nullptr, kPolarity, "Polarity", 0, kPolarityPairs, 0, 1, 1);
}

ModuleMeta* CvInterfaceAu::makeModuleMeta(MemoryManager* mm, ostrel_model::AudioUnitMeta*, const char* name,
                                          const char* typeId, ArrayList* list, uint32_t channels)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {name, name, typeId, kProtoName, kCtlrClassName});
    meta->initPortMetaList(kCvPortCapacity);
    meta->addPortMeta(cvPort(mm, "MIDI In", Port::kTypeMidi, Port::kDirInput, 0, kMidiInPort, 1, 0));
    meta->addPortMeta(cvPort(mm, "Audio In", Port::kTypeAudio, Port::kDirInput, 0, kAudioInPort, 2, kHiddenPort));
    // The port index i equals the position in the list, and readCvInputs depends on this when it
    // pairs port i with definition i.
    for (uint32_t i = 0; list && i < list->size(); ++i)
        meta->addPortMeta(cvPort(mm, cvNameOf(dynamic_cast<ParamMeta*>(list->get(i))), Port::kTypeCv,
                                 Port::kDirInput, i, kFirstCvPort + i, 1, 0));
    // With 26 channels there are 13 pairs: index 0 is "Audio Thru", and outputs 1 to 12 take
    // indexes 1 to 12. With 8 channels nothing is reserved, so output 1 takes index 0 and output 4
    // index 3. The index is also the unit bus that copyOutputs reads for the port.
    const uint32_t pairs = channels / 2;
    const bool thru = pairs == kCvThruPairs;
    if (thru)
        meta->addPortMeta(
            cvPort(mm, "Audio Thru", Port::kTypeAudio, Port::kDirOutput, 0, kAudioOutPort, 2, kHiddenPort));
    char label[64];
    for (uint32_t k = 1; k <= (thru ? pairs - 1 : pairs); ++k) {
        const uint32_t j = thru ? k : k - 1;
        std::snprintf(label, sizeof label, "Audio/CV Out %d", int(k));
        meta->addPortMeta(
            cvPort(mm, label, Port::kTypeAudio, Port::kDirOutput, j, kAudioOutPort + j, 2, kHiddenPort));
    }
    defineParams(mm, meta, list, channels);
    meta->finalize();
    return meta;
}

ArrayList* CvInterfaceAu::makeCvInParams(MemoryManager* mm, const CvInterfaceEntry& entry)
{
    // Only name and unit parameter id go into a definition; ranges are looked up in the unit when
    // a value is written. A definition that cannot be created is left out.
    ArrayList* list = ArrayList::create(mm, entry.cvCount);
    for (uint32_t i = 0; list && i < entry.cvCount; ++i)
        if (ParamMeta* p = ParamMeta::createWithNameAndId(mm, entry.cvNames[i], entry.cvParamIds[i]))
            list->add(p);
    return list;
}

CvInterfaceAu* CvInterfaceAu::createForEntry(MemoryManager* mm, const CvInterfaceEntry& entry,
                                             ostrel_model::AudioUnitMeta* unitMeta)
{
    CvInterfaceAu* module = create(mm);
    if (!module)
        return nullptr;
    // The module gets its own copy of the unit meta, so the caller can go on using the one passed
    // in, as createStoredDefault does for the definition.
    if (unitMeta)
        module->setAuMeta(static_cast<ostrel_model::AudioUnitMeta*>(unitMeta->cloneWithMemoryManager(mm)));
    module->setCvInParams(makeCvInParams(mm, entry));
    module->setOutputMode(entry.outputMode);
    return module;
}

Object* CvInterfaceAu::createStoredDefault(MemoryManager* mm)
{
    // Index 1 is the AC variant of the voice controller, so the stored default has output mode 1,
    // four CV inputs and 8 output channels.
    const CvInterfaceEntry& entry = kCvEntries[1];
    ostrel_model::AudioUnitMeta* unitMeta = ostrel_model::AudioUnitMeta::create(mm);
    unitMeta->setComponentDescription({ostrel_model::AudioUnitMeta::kTypeInstrument, ostrel_base::fourCC("SWvc"),
                                       ostrel_base::fourCC("ExSl"), 0, 0});
    unitMeta->setNamesFromFullName(String::create(mm, "CV Test Maker: CV Test Voice"));
    CvInterfaceAu* module = createForEntry(mm, entry, unitMeta);
    if (!module)
        return nullptr;
    // The definition is built from the module's own list, so createForEntry must have filled that
    // list first.
    module->setUpAsNewModule(makeModuleMeta(mm, unitMeta, entry.displayName, entry.typeId,
                                            module->getCvInParams(), entry.outputChannels),
                             entry.displayName);
    return module;
}

// --- Object ---

void CvInterfaceAu::setCvInParams(ArrayList* list) { ostrel_base::assignRetained(cvInParams, list); }

void CvInterfaceAu::initSelf()
{
    // Puts the two stored fields of this class back to their start state: no CV inputs and DC
    // output. A module without a list still renders, since the readers of the list take null as
    // zero inputs.
    GenericAuModule::initSelf();
    ostrel_base::releaseAndClear(cvInParams);
    outputMode = kOutputDc;
}

Object* CvInterfaceAu::clone() { return cloneWithMemoryManager(MM()); }

Object* CvInterfaceAu::cloneWithMemoryManager(MemoryManager* mm) { return cloneAs<CvInterfaceAu>(mm); }

void CvInterfaceAu::copyFrom(Module* other)
{
    GenericAuModule::copyFrom(other);
    if (auto* that = dynamic_cast<CvInterfaceAu*>(other)) {
        // The list is cloned into this module's memory manager rather than shared, so later
        // changes to one module's definitions do not reach the other. A source without a list
        // clears this one.
        setCvInParams(that->cvInParams ? static_cast<ArrayList*>(that->cvInParams->cloneWithMemoryManager(MM()))
                                       : nullptr);
        outputMode = that->outputMode;
    }
}

void CvInterfaceAu::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    GenericAuModule::traverse(visitor, arg);
    visitor->visit(cvInParams, arg);
}

void CvInterfaceAu::print() { ostrel_base::outPrintf("CvInterfaceAu[]"); }

uint32_t CvInterfaceAu::totalStreamSize()
{
    // Counts the list as well, because writeReferencedObjects writes it as an object of its own
    // besides the fields in this class's segment.
    return GenericAuModule::totalStreamSize() + ostrel_base::totalStreamSizeOf(cvInParams);
}

void CvInterfaceAu::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    GenericAuModule::writeReferencedObjects(out);
    // The list itself is written here, while writeToStream stores only a reference to it. Both are
    // needed for the reference to be resolved on reading.
    out->writeObject(cvInParams);
}

void CvInterfaceAu::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    GenericAuModule::writeToStream(out);
    // The field order, list reference and then mode, is the order initFromStream reads them in. A
    // new field must also be added to kSegmentSize.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(cvInParams);
    out->writeUInt(outputMode);
}

void CvInterfaceAu::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    GenericAuModule::initFromStream(in, refNum);
    ostrel_base::releaseAndClear(cvInParams);
    // The base has read its own segments by now; this moves on to the segment of this class, and
    // only then do the reads below meet its fields.
    in->nextSegment();
    Object* list = in->readObjectRefOrDefault(nullptr);
    auto* params = dynamic_cast<ArrayList*>(list);
    // Only a list of parameter definitions, no longer than the render reads, is taken.
    for (uint32_t i = 0; params && i < params->size(); ++i)
        if (!dynamic_cast<ParamMeta*>(params->get(i)))
            params = nullptr;
    if (params && params->size() > kMaxCvInputs)
        params = nullptr;
    if (list && !params)
        logError("CvInterfaceAu.initFromStream, the CV-input list is damaged, dropped\n");
    setCvInParams(params);
    const uint32_t mode = in->readUIntOrDefault(kOutputDc);
    // A stored value other than 1 becomes DC, so after loading the mode is one of the two known
    // ones.
    outputMode = mode == kOutputAc ? kOutputAc : kOutputDc;
    log("CvInterfaceAu: cvInParams: %p\n", static_cast<void*>(cvInParams));
}

// --- set-up and stack ---

void CvInterfaceAu::preProdUISetup()
{
    log("CvInterfaceAu.preProdUISetup\n");
    GenericAuModule::preProdUISetup();
}

void CvInterfaceAu::postPreProdSetup()
{
    log("CvInterfaceAu.postPreProdSetup\n");
    GenericAuModule::postPreProdSetup();
}

void CvInterfaceAu::initProdData()
{
    log("CvInterfaceAu.initProductionData\n");
    GenericAuModule::initProdData();
}

void CvInterfaceAu::autoConnect()
{
    // Without a unit nothing is linked.
    if (getUnit())
        setPortRefParamToGroupPort(kMidiInPort, Port::kTypeMidi, 0, Port::kDirOutput, 1);
}

// This and the next two hooks call StandardModule by name, so anything GenericAuModule does in
// them is passed over.
void CvInterfaceAu::willBeDeleted() { StandardModule::willBeDeleted(); }

void CvInterfaceAu::moduleWillMove() { StandardModule::moduleWillMove(); }

void CvInterfaceAu::moduleWasMoved() { StandardModule::moduleWasMoved(); }

// --- properties ---

Object* CvInterfaceAu::getProperty(uint32_t propertyId, Object* args)
{
    if (propertyId == kPropOutputMode) {
        log("CvInterfaceAu, getProp: %d outputMode: %d\n", int(propertyId), int(outputMode));
        return Integer::create(MM(), int32_t(outputMode));
    }
    return GenericAuModule::getProperty(propertyId, args);
}

void CvInterfaceAu::olh_buildAllUiUpdateMessages(MemoryManager* mm, ArrayList* messageList,
                                                 const ostrel_base::EntityId& uiEntityId)
{
    // The output mode is added ahead of the messages of the base class. Without a list this
    // message is skipped, but the base is still called.
    if (messageList)
        messageList->add(ostrel_event::PropertyChangedMessage::create(mm, getEntityId(), uiEntityId, kPropOutputMode,
                                                                      nullptr, Integer::create(mm, int32_t(outputMode))));
    GenericAuModule::olh_buildAllUiUpdateMessages(mm, messageList, uiEntityId);
}

// --- rendering ---

void CvInterfaceAu::silenceAllOutputs(RenderContext* context)
{
    // Goes by the number of output ports and not by the unit's buses, so it also works while there
    // is no usable unit. The length is cut to the room in each buffer.
    const uint32_t ports = getNumPorts(Port::kTypeAudio, Port::kDirOutput);
    const uint32_t frames = context->getNumFrames();
    for (uint32_t b = 0; b < ports; ++b) {
        MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, b);
        for (uint32_t c = 0; c < ostrel_node::channelCountOf(out); ++c) {
            uint32_t room = 0;
            if (float* to = ostrel_node::channelSamples(out, c, &room))
                std::memset(to, 0, sizeof(float) * std::min(room, frames));
        }
    }
}

void CvInterfaceAu::unitPresetStep()
{
    if (!getUnitPresetChanged())
        return;
    log("GenAuMod, au changed on module...\n");
    // Cleared before the entry is looked up, so a change is handled once even if the current tag
    // has no entry and the step ends early.
    clearUnitPresetChanged();
    const int32_t tag = presetTagNow();
    ostrel_model::AuPresetMeta* entry = presetMetaForTag(tag);
    if (getStaticPresetMode()) {
        // One state for the module: the current tag's entry takes the name of what the unit
        // plays now; without an entry nothing changes.
        if (!entry)
            return;
        const char* name = getUnit() ? getUnit()->presentPresetName() : nullptr;
        entry->setName(name && *name ? name : "Unknown");
        entry->setFlags(entry->getFlags() | ostrel_model::AuPresetMeta::kFlagChanged);
    } else {
        // The per-preset states are captured on the main thread at preset changes: here the
        // entry is only marked, so the next change captures it.
        if (!entry)
            return;
        entry->setFlags(entry->getFlags() | ostrel_model::AuPresetMeta::kFlagChanged);
    }
    if (ostrel_base::Domain* domain = getDomain()) {
        // The message carries a clone of the name, so a later renaming of the entry does not alter
        // a message already handed over.
        String* name = entry->getName() ? static_cast<String*>(entry->getName()->cloneWithMemoryManager(MM()))
                                        : String::create(MM(), "Unknown");
        domain->notifyPropertyChanged(getEntityId(), kPropPresetName, nullptr, name);
    }
}

uint32_t CvInterfaceAu::readCvInputs(RenderContext* context, uint32_t ctlFrames)
{
    uint32_t n = 0;
    // The cap keeps `n` within the 64 places of `values`.
    const uint32_t defs = cvInParams ? std::min(cvInParams->size(), kMaxCvInputs) : 0;
    for (uint32_t i = 0; i < defs; ++i) {
        Port* port = getPort(Port::kTypeCv, Port::kDirInput, i);
        // An unconnected input is skipped, so the parameter keeps what the user or a preset set.
        // The results are packed: with only inputs 1 and 3 connected they land in values[0] and
        // values[1], each with its own parameter id.
        if (!port || port->getNumConnections() == 0)
            continue;
        MediaBuffer* buffer = getPortBuffer(context, Port::kTypeCv, Port::kDirInput, i);
        const float* cv = buffer ? buffer->getSamples() : nullptr;
        // The plain cast relies on the list holding nothing but ParamMeta, as makeCvInParams
        // builds it and initFromStream checks it. A list given to setCvInParams must keep to that.
        auto* def = static_cast<ParamMeta*>(cvInParams->get(i));
        if (!cv || !def || ctlFrames == 0)
            continue;
        // First and last control frame are all that is kept. The plain path uses only `first`, and
        // the split path draws a straight line between the two. With one control frame both are
        // the same sample.
        values[n++] = CvValue{def->getParamId(), cv[0], cv[ctlFrames - 1]};
    }
    return n;
}

void CvInterfaceAu::setIfChanged(uint32_t paramId, float value)
{
    // Used without a null check: render gets here only after unitReadyFor has agreed.
    ostrel_plat::HostedUnit* unit = getUnit();
    // NaN says nothing about where the parameter should be: it stays where it is.
    if (std::isnan(value))
        return;
    // Minimum and maximum are sorted first because std::clamp is undefined when the lower bound is
    // above the upper. The limit comes before the comparison below: an input held at 1.5 on a 0..1
    // parameter becomes 1, is written once and then counts as unchanged.
    if (const ostrel_plat::HostedParamInfo* info = unit->findParameter(paramId))
        value = std::clamp(value, std::min(info->minimum, info->maximum), std::max(info->minimum, info->maximum));
    float now = 0.0f;
    // A parameter whose present value cannot be read is not written either.
    if (!unit->getParameter(paramId, &now) || now == value)
        return;
    if (unit->setParameter(paramId, value, this))
        ++cvWrites;
}

void CvInterfaceAu::sendMidiOfFrames(RenderContext* context, uint32_t fromFrame, uint32_t toFrame,
                                     uint32_t framesPerCtl, uint32_t base)
{
    MediaBuffer* midiIn = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    if (!midiIn)
        return;
    // Walked chain by chain: an input with several sources gathers their chains, which the
    // buffer's own chain (getFirstEvent) does not hold.
    for (uint32_t f = fromFrame; f < toFrame; ++f) {
        ostrel_model::MidiFrameCursor cursor(midiIn, f);
        while (MidiEvent* event = cursor.next()) {
            noteHeard(event);
            // The offset counts from the start of the current run of the unit. With 64 frames per
            // control frame, an event in control frame 3 goes out at 192 when the cycle is one run
            // (base 0), and at 0 when it is split (base 192).
            sendMidiEventToAu(event, f * framesPerCtl - base);
        }
    }
}

void CvInterfaceAu::copyOutputs(RenderContext* context, uint32_t at, uint32_t frames)
{
    ostrel_plat::HostedUnit* unit = getUnit();
    const uint32_t buses = getOutputBusCount();
    for (uint32_t b = 0; b < buses; ++b) {
        MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, b);
        if (!out)
            continue;
        uint32_t unitChannels = 0;
        // The unit's channels are read from their start whatever `at` is, since each run renders
        // only its own piece; only the destination moves.
        const float* const* from = unit->outputChannels(b, &unitChannels);
        for (uint32_t c = 0; c < ostrel_node::channelCountOf(out); ++c) {
            uint32_t room = 0;
            float* to = ostrel_node::channelSamples(out, c, &room);
            if (!to || at >= room)
                continue;
            const uint32_t n = std::min(frames, room - at);
            // A port channel the unit does not supply is filled with zeros, so it does not keep
            // samples from an earlier cycle.
            if (c < unitChannels && from[c])
                std::memcpy(to + at, from[c], sizeof(float) * n);
            else
                std::memset(to + at, 0, sizeof(float) * n);
        }
    }
}

void CvInterfaceAu::acChannel(float* s, uint32_t n, float scale, float offset)
{
    // Works in pairs so that no sample needs a test for odd or even. Three samples of 1 with scale
    // 0.5 and offset 0.5 become 1, -1, 1.
    for (uint32_t i = 0; i + 1 < n; i += 2) {
        s[i] = s[i] * scale + offset;
        s[i + 1] = -(s[i + 1] * scale + offset);
    }
    // With an odd count the last index is even, so that sample is scaled but not negated.
    if (n & 1)
        s[n - 1] = s[n - 1] * scale + offset;
}

void CvInterfaceAu::acTransform(RenderContext* context, uint32_t frames)
{
    const float lo = getFloatParam(kAcRangeMin);
    const float hi = getFloatParam(kAcRangeMax);
    const uint32_t buses = getOutputBusCount();
    for (uint32_t b = 0; b < buses; ++b) {
        MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, b);
        if (!out)
            continue;
        // The index check comes first, so kPolarity is never asked for a pair beyond the three it
        // is defined for.
        const bool bipolar = b < kPolarityPairs && getIndexedIntParam(kPolarity, b) != 0;
        // Bipolar scales by hi / 2 - lo, not by half the range: the stored projects' levels
        // were set against that.
        const float scale = bipolar ? hi / 2.0f - lo : hi - lo;
        // With the default range 0..1, bipolar has scale 0.5 and offset 0.5, so -1 becomes 0 and 1
        // stays 1. Unipolar has scale 1 and offset 0 and leaves the level as it is before the sign
        // changes.
        const float offset = bipolar ? (hi + lo) / 2.0f : lo;
        for (uint32_t c = 0; c < ostrel_node::channelCountOf(out); ++c) {
            uint32_t room = 0;
            float* s = ostrel_node::channelSamples(out, c, &room);
            const uint32_t n = s ? std::min(room, frames) : 0;
            acChannel(s, n, scale, offset);
        }
    }
}

void CvInterfaceAu::render(RenderContext* context)
{
    if (!context)
        return;
    const uint32_t frames = context->getNumFrames();
    if (isBlank()) {
        silenceAllOutputs(context);
        return;
    }
    // Comes before the bypass test, so parameter changes of the unit are still published while the
    // module is silenced by bypass.
    publishUnitParamsChanged();
    // The early returns also skip the AC stage, so a silenced output is a true zero and not the
    // offset on a square wave.
    if (getIntParamByOffset(kBypassOffset) != 0 || !unitReadyFor(context)) {
        silenceAllOutputs(context);
        return;
    }
    ostrel_plat::HostedUnit* unit = getUnit();
    // At least one control frame is assumed, which keeps the division below valid and readCvInputs
    // supplied with a value to read.
    const uint32_t ctlFrames = std::max<uint32_t>(context->getNumCtlFrames(), 1);
    const uint32_t framesPerCtl = frames / ctlFrames;
    unitPresetStep();
    const uint32_t defs = cvInParams ? cvInParams->size() : 0;
    const uint32_t n = readCvInputs(context, ctlFrames);
    // The choice goes by the length of the list, not by how many inputs are connected: a 24-ramp
    // module is split even with one cable. With fewer frames than control frames the pieces would
    // have length zero, so that case runs whole.
    if (defs <= kMaxPlainInputs || !splitRamps || framesPerCtl == 0) {
        for (uint32_t i = 0; i < n; ++i)
            setIfChanged(values[i].paramId, values[i].first);
        // Values are written before the cycle begins, MIDI is queued between beginCycle and
        // render, and the outputs are copied once render has filled them.
        unit->beginCycle(frames);
        sendMidiOfFrames(context, 0, ctlFrames, framesPerCtl, 0);
        unit->render(frames);
        copyOutputs(context, 0, frames);
    } else {
        // The plug-in takes no ramps: the cycle runs in one piece per control frame, each with
        // the values where the ramps stand at its first frame.
        for (uint32_t f = 0; f < ctlFrames; ++f) {
            const uint32_t at = f * framesPerCtl;
            // The last piece takes the remainder of the division. 500 frames over 8 control frames
            // give 62 per piece, and the last starts at 434 and has 66, so the pieces cover the
            // buffer exactly.
            const uint32_t length = f + 1 == ctlFrames ? frames - at : framesPerCtl;
            // The position is that of the first frame of the piece. With four equal pieces t is 0,
            // 0.25, 0.5 and 0.75, so a ramp from 0 to 1 is written as 0, 0.25, 0.5 and 0.75.
            const float t = float(at) / float(frames);
            for (uint32_t i = 0; i < n; ++i)
                setIfChanged(values[i].paramId, values[i].first + (values[i].last - values[i].first) * t);
            unit->beginCycle(length);
            sendMidiOfFrames(context, f, f + 1, framesPerCtl, at);
            unit->render(length);
            copyOutputs(context, at, length);
        }
    }
    // Done once over the whole buffer after all pieces are copied. acChannel counts odd frames
    // from the start of its call, so running it per piece would break the alternation wherever a
    // piece has an odd length.
    if (outputMode == kOutputAc)
        acTransform(context, frames);
}

} // namespace ostrel_module
