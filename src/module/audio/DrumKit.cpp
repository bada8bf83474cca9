// The drum kit's definition, stream form, per-part samples (set-up reads, the dispatcher's
// replies, saving), properties and events. Its voices, parameter changes and render are in
// DrumKitVoices.cpp.

#include "module/audio/DrumKit.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/FileMessage.h"
#include "model/device/EngineContext.h"
#include "model/files/CadmoFile.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "module/audio/SampleFileIo.h"
#include "module/midi/IoModuleMeta.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::MediaBufferAudio;
using ostrel_model::ParamValue;
using ostrel_model::Port;
using P = SampleVoiceParams;

namespace {

// Describes the drum kit to the framework and keeps the state that belongs to the kit alone, the
// list of eight sample paths. The port and parameter tables are built once per call and turned
// into the module's meta, and their row order has to agree with the Offset positions by which the
// rest of the class reads stored values. The path list is made by initSelf or initFromStream,
// filled through storePathAt, written as the kit's own stream segment and released in deInit.
// Setting a path goes out as a sample request, while property reads hand back copies or freshly
// built objects.
constexpr uint32_t kDrumKitMenu = 12;
constexpr uint32_t kDrumParts = DrumKit::kParts;
// The part outputs' names: their ports and their port-reference parameters.
constexpr const char* kDrumKitPartOuts[kDrumParts] = {"Out 1", "Out 2", "Out 3", "Out 4",
                                                      "Out 5", "Out 6", "Out 7", "Out 8"};

// Index 0 of the audio outputs is Main Out, so part p sits at index p + 1. The render code fetches
// its buffers by these same indexes, so a new output has to go after the existing ones.
std::vector<IoPortRow> drumKitPorts()
{
    std::vector<IoPortRow> rows = {
        {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, DrumKit::kMidiInPort, 1, 0},
        {"Main Out", false, Port::kTypeAudio, Port::kDirOutput, 0, DrumKit::kMainOutPort, 2, 0},
    };
    // Part 0 gives "Out 1" at index 1 with port id 445, and part 7 gives "Out 8" at index 8 with
    // port id 452.
    for (uint32_t p = 0; p < kDrumParts; ++p)
        rows.push_back({kDrumKitPartOuts[p], false, Port::kTypeAudio, Port::kDirOutput, p + 1, DrumKit::kFirstPartPort + p, 2, 0});
    return rows;
}

// The order of the rows is a contract with DrumKit::Offset. Tune, the first row, is offset 1
// because offset 0 is the bypass, which has no row here. Inserting or moving a row without the
// same change in the enum makes every later by-offset read return another parameter's value.
std::vector<IoParamRow> drumKitParams()
{
    using R = IoParamRow;
    // Rows with this count hold one value per part, indexed 0 to 7.
    const uint32_t n = kDrumParts;
    std::vector<IoParamRow> rows = {
        {P::kTune, "Tune", R::kFloat, kDrumKitMenu, n, -60, 60, 0},
        {DrumKit::kSampleStart, "Sample Start (%)", R::kFloat, kDrumKitMenu, n, 0, 100, 0},
        {DrumKit::kLoopStart, "Loop Start (%)", R::kFloat, kDrumKitMenu, n, 0, 100, 0},
        {DrumKit::kLoopEnd, "Loop End (%)", R::kFloat, kDrumKitMenu, n, 0, 100, 100},
        {P::kAttack, "Attack", R::kFloat, kDrumKitMenu, n, -40, 10, -40},
        {P::kHold, "Hold Time", R::kFloat, kDrumKitMenu, n, -40, 10, -20},
        {P::kDecay, "Decay", R::kFloat, kDrumKitMenu, n, -40, 10, -20},
        {P::kSustain, "Sustain", R::kFloat, kDrumKitMenu, n, 0, 1, 1},
        {P::kRelease, "Release", R::kFloat, kDrumKitMenu, n, -40, 10, 10},
        {DrumKit::kPan, "Pan", R::kFloat, kDrumKitMenu, n, -1, 1, 0},
        {DrumKit::kVolume, "Volume", R::kFloat, kDrumKitMenu, n, 0, 120, 100},
        {DrumKit::kMinNote, "MinNoteNum", R::kInt, 8, n, 0, 127, 0},
        {DrumKit::kMaxNote, "MaxNoteNum", R::kInt, 8, n, 0, 127, 127},
        {P::kVelocitySens, "Velocity Sensitivity", R::kFloat, kDrumKitMenu, n, 0, 1, 0.5f},
        {P::kCrossFade, "Cross Fade", R::kFloat, kDrumKitMenu, n, 0, 1, 0},
        {P::kLoopMode, "Loop Mode", R::kInt, kDrumKitMenu, n, 0, 1, 0},
        {P::kConstLoopPitch, "ConstLoopPitch", R::kInt, kDrumKitMenu, n, 0, 1, 1},
        {DrumKit::kPartMute, "Part Mute", R::kInt, kDrumKitMenu, n, 0, 1, 0},
        {DrumKit::kPartOn, "Part On/Off", R::kInt, kDrumKitMenu, n, 0, 1, 1},
        {DrumKit::kChoke, "Choke", R::kInt, kDrumKitMenu, n, 0, 1, 0},
        {DrumKit::kPlay, "Play", R::kInt, kDrumKitMenu, n, 0, 1, 0},
        {P::kEnv2Attack, "Env2 Attack", R::kFloat, kDrumKitMenu, n, -40, 10, -20},
        {P::kEnv2Hold, "Env2 Hold Time", R::kFloat, kDrumKitMenu, n, -40, 10, -20},
        {P::kEnv2Decay, "Env2Decay", R::kFloat, kDrumKitMenu, n, -40, 10, -20},
        {P::kEnv2Sustain, "Env2 Sustain", R::kFloat, kDrumKitMenu, n, 0, 1, 1},
        {P::kEnv2Release, "Env2Release", R::kFloat, kDrumKitMenu, n, -40, 10, -20},
        {P::kCutoff, "Cutoff", R::kFloat, kDrumKitMenu, n, 0, 120, 120},
        {P::kFilterEnvAmt, "Filter Env Amt", R::kFloat, kDrumKitMenu, n, -60, 60, 0},
        {P::kResonance, "Resonance", R::kFloat, kDrumKitMenu, n, 0, 1, 0},
        {P::kFilterMode, "Filter Mode", R::kInt, kDrumKitMenu, n, 0, 3, 0},
        {P::kLfoWaveform, "LFO Waveform", R::kInt, 8, n, 0, 4, 3},
        {P::kLfoUnit, "LFO Unit", R::kInt, 8, n, 0, 3, 2},
        {P::kLfoFreq, "LFO Freq/Period", R::kFloat, kDrumKitMenu, n, 0.01f, 100, 16},
        {DrumKit::kModSrc1, "Modulation Src 1", R::kInt, 8, n, 0, 100, 0},
        {DrumKit::kModDest1, "Modulation Dest 1", R::kInt, 8, n, 0, 100, 0},
        {DrumKit::kModAmount1, "Modulation Amount 1", R::kFloat, kDrumKitMenu, n, -1, 1, 0},
        {DrumKit::kModSrc2, "Modulation Src 2", R::kInt, 8, n, 0, 100, 0},
        {DrumKit::kModDest2, "Modulation Dest 2", R::kInt, 8, n, 0, 100, 0},
        {DrumKit::kModAmount2, "Modulation Amount 2", R::kFloat, kDrumKitMenu, n, -1, 1, 0},
        {DrumKit::kMidiInPort, "MIDI Src Port", R::kPortRef, 0xC0, 1, 0, 0, 0},
        {DrumKit::kMainOutPort, "Main Out", R::kPortRef, 0xC0, 1, 0, 0, 0},
    };
    // These eight rows take offsets 42 to 49, from kOffFirstPartPort on. The value p + 1 is the
    // same index that drumKitPorts gives the part's output.
    for (uint32_t p = 0; p < n; ++p)
        rows.push_back({DrumKit::kFirstPartPort + p, kDrumKitPartOuts[p], R::kPortRef, 0xC0, 1, float(p + 1), 0, 0});
    // Pushed after the part rows so that it lands on offset 50, which is kOffFirstPartPort +
    // kParts.
    rows.push_back({DrumKit::kMainVolume, "Main Volume", R::kFloat, kDrumKitMenu, 0, 0, 110, 100});
    return rows;
}

// Gives an empty text for a null string or one without characters, so callers can build a
// std::string from the result without a check.
const char* drumKitText(String* s) { return s && s->getChars() ? s->getChars() : ""; }

} // namespace

// --- definition ---

ostrel_model::ModuleMeta* DrumKit::createModuleMeta(MemoryManager* mm)
{
    // Both vectors stay alive as locals until the call below returns, because only their data
    // pointers and sizes are passed on.
    const std::vector<IoPortRow> ports = drumKitPorts();
    const std::vector<IoParamRow> params = drumKitParams();
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, ports.data(), ports.size(),
                             params.data(), params.size());
}

// --- object ---

void DrumKit::initSelf()
{
    // The base is set up first and the list replaced afterwards. Clearing before creating keeps a
    // repeated initSelf from leaking the earlier list.
    SampleModule::initSelf();
    ostrel_base::releaseAndClear(samplePaths);
    samplePaths = ArrayList::create(MM(), kParts);
    // The kit holds its own reference, which deInit releases. If the list could not be created the
    // kit goes on without paths: getSamplePath then gives null and storePathAt does nothing.
    if (samplePaths)
        samplePaths->retain();
    uiTicks = 0;
}

void DrumKit::deInit()
{
    // The kit's own list goes before the base is torn down, the reverse of initSelf.
    ostrel_base::releaseAndClear(samplePaths);
    SampleModule::deInit();
}

Object* DrumKit::cloneWithMemoryManager(MemoryManager* mm)
{
    // Each path is cloned with the target's memory manager, so the copy shares no string with this
    // kit. Parts without a path are skipped and stay empty in the copy.
    DrumKit* copy = cloneAs<DrumKit>(mm);
    for (uint32_t p = 0; copy && p < kParts; ++p)
        if (String* path = getSamplePath(p))
            copy->storePathAt(p, static_cast<String*>(path->cloneWithMemoryManager(mm)));
    return copy;
}

void DrumKit::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    SampleModule::traverse(visitor, arg);
    // The list is an object this class owns, so the base traversal does not know of it and it has
    // to be visited here.
    if (samplePaths)
        visitor->visit(samplePaths, arg);
}

String* DrumKit::getSamplePath(uint32_t part) const
{
    // A part past the end of the list, an empty entry and an entry that is not a String all give
    // null. The list may be shorter than eight entries, since storePathAt grows it only as far as
    // needed.
    return samplePaths && part < samplePaths->size() ? dynamic_cast<String*>(samplePaths->get(part)) : nullptr;
}

void DrumKit::storePathAt(uint32_t part, String* path)
{
    if (!samplePaths || part >= kParts)
        return;
    // Pads with empty entries up to the part. Storing part 3 in an empty list adds four entries, 0
    // to 3, and then sets the last one.
    while (samplePaths->size() <= part)
        samplePaths->add(nullptr);
    samplePaths->set(part, path);
}

void DrumKit::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    // The list itself is written here, and writeToStream later writes only a reference to it.
    StandardModule::writeReferencedObjects(out);
    if (samplePaths)
        out->writeObject(samplePaths);
}

void DrumKit::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    // The segment is an 8 byte header, a 4 byte list reference and eight 4 byte rates, 44 bytes in
    // all. A field added here needs kSegmentSize raised and a matching read, in the same order, in
    // initFromStream.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(samplePaths);
    for (float rate : rates)
        out->writeFloat(rate);
}

uint32_t DrumKit::totalStreamSize()
{
    // Counts the path list with its contents on top of the kit's segment, as
    // writeReferencedObjects writes the list outside that segment.
    return StandardModule::totalStreamSize() + kSegmentSize + ostrel_base::totalStreamSizeOf(samplePaths);
}

void DrumKit::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    // Reading a stream does not pass through this class's initSelf, so the sample state, the tick
    // counter and the path list are set up here as well.
    initSampleState();
    uiTicks = 0;
    ostrel_base::releaseAndClear(samplePaths);
    // An empty list is in place before the stream is read, so a stream without a list still leaves
    // a kit that can store paths.
    samplePaths = ArrayList::create(MM(), kParts);
    if (samplePaths)
        samplePaths->retain();
    in->nextSegment();
    if (ArrayList* read = in->readHeldObjectRefOf<ArrayList>()) {
        ostrel_base::releaseAndClear(samplePaths);
        // The reference read is already held, so it is taken over without another retain.
        samplePaths = read;
    }
    for (float& rate : rates) {
        const float r = in->readFloatOrDefault(kDefaultSampleRate);
        // A rate that is NaN, infinite, zero or negative is replaced by the default, so the stored
        // rates are always finite and above zero.
        rate = std::isfinite(r) && r > 0.0f ? r : kDefaultSampleRate;
    }
    logAt(ostrel_base::kLogTrace, "DrumKit.initFromStream\n");
}

// --- set-up ---

std::string DrumKit::savedSampleName(uint32_t part) const
{
    // Parts are numbered from 1 in the name: part 0 of a kit named "Kit" gives "Kit-Part1". An
    // unnamed kit gives "-Part1".
    return std::string(drumKitText(getName())) + "-Part" + std::to_string(part + 1);
}

void DrumKit::initProdData()
{
    StandardModule::initProdData();
    static constexpr uint32_t kTypes[] = {kEvPanic};
    // The second argument is the number of entries in kTypes and has to grow with it.
    subscribeToEngine(kTypes, 1);
}

// --- events and properties ---

void DrumKit::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (event && (event->getType() == kEvPanic || event->getType() == kEvClockReset)) {
        // Stops the voices of all parts and ends the handling here; neither event type is passed
        // on to SampleModule.
        resetAllVoices();
        return;
    }
    SampleModule::handleEvent(event, result1, result2);
}

Object* DrumKit::getIndexedProperty(uint32_t propertyId, int32_t index, Object* args)
{
    MemoryManager* mm = MM();
    switch (propertyId) {
    case kPropSamplePath: {
        String* path = index >= 0 ? getSamplePath(uint32_t(index)) : nullptr;
        // The caller gets a clone, so changing it leaves the stored path alone.
        return path ? path->cloneWithMemoryManager(mm) : nullptr;
    }
    case kPropOverview: {
        auto* count = dynamic_cast<ostrel_base::Integer*>(args);
        // Without an Integer argument the overview has 600 points. A negative count is turned down
        // below, before the cast could make it a huge unsigned number.
        const int32_t n = count ? count->getValue() : int32_t(kDefaultOverviewPoints);
        return index >= 0 && n >= 0 ? getWaveformOverview(uint32_t(index), uint32_t(n)) : nullptr;
    }
    case kPropAnnounce:
        // The range is checked here because announcePart uses the part as a parameter index
        // without checking it.
        if (index >= 0 && index < int32_t(kParts))
            announcePart(uint32_t(index));
        // The request works through the changes it queues, so there is no object to return.
        return nullptr;
    case kPropModSources:
    case kPropModDests:
        return modulationOffer(mm, propertyId);
    default:
        return StandardModule::getIndexedProperty(propertyId, index, args);
    }
}

void DrumKit::setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args)
{
    if (propertyId != kPropSamplePath) {
        StandardModule::setIndexedProperty(propertyId, index, value, args);
        return;
    }
    auto* path = dynamic_cast<String*>(value);
    // A null or non-String value is refused, so this property cannot be used to clear a part's
    // path.
    if (!path || index < 0 || index >= int32_t(kParts)) {
        logError("DrumKit.setProperty 1501, no path or part %d\n", int(index));
        return;
    }
    // Only a request is made here; the part's sample is not necessarily in place when this
    // returns.
    requestSample(uint32_t(index), path);
}

ostrel_base::ParamValueArray* DrumKit::getWaveformOverview(uint32_t part, uint32_t points)
{
    MediaBufferAudio* s = getSample(part);
    // getSample gives null for a part past the last one, so that case ends here as an empty part
    // does.
    return s ? minMaxBuckets(MM(), s, 0, points, points) : nullptr;
}

void DrumKit::announcePart(uint32_t part)
{
    // Positions, not ids: each entry serves both to find the parameter's meta and to read its
    // value. Sample and loop points, volume, Part On/Off, Choke and Play are not in the list and
    // so are not announced.
    static constexpr int32_t kAnnounced[] = {
        kOffTune,         kOffLoopMode,     kOffConstLoopPitch, kOffCrossFade,    kOffVelocitySens, kOffAttack,
        kOffHold,         kOffDecay,        kOffSustain,        kOffRelease,      kOffFilterMode,   kOffCutoff,
        kOffResonance,    kOffFilterEnvAmt, kOffEnv2Attack,     kOffEnv2Hold,     kOffEnv2Decay,    kOffEnv2Sustain,
        kOffEnv2Release,  kOffMinNote,      kOffMaxNote,        kOffPan,          kOffPartMute,     kOffLfoWaveform,
        kOffLfoUnit,      kOffLfoFreq,      kOffModSrc1,        kOffModDest1,     kOffModAmount1,   kOffModSrc2,
        kOffModDest2,     kOffModAmount2,
    };
    ostrel_model::ModuleMeta* meta = getModuleMeta();
    if (!meta)
        return;
    // A position without meta is skipped, and the others are still queued.
    for (int32_t offset : kAnnounced)
        if (ostrel_model::ParamMeta* param = meta->getParamMetaAt(uint32_t(offset)))
            queueParamChange(param->getParamId(), part, getIndexedParamByOffset(offset, part), 0);
}

} // namespace ostrel_module
