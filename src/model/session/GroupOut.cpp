/*
 * Keeps the non-render side of a stack's output channel: its state, its reactions to parameters
 * and properties, its wiring defaults and the offline MIDI export. Parameter, preset, enable and
 * mute changes end in updateGains, which folds fader position and mute factor into one stored
 * output gain. Anything that concerns the whole stack goes through host() or groupEntity(), which
 * both answer null outside a stack. Preset offsets are cached when a definition is set and again
 * in preProdSetup, which also makes the capture clip and delay line. Export takes two steps:
 * preparation appends a clip to the event's list, then handling writes it to disk.
 */
#include "model/session/GroupOut.h"

#include "base/ArrayList.h"
#include "base/Entity.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/framework/LevelHelpers.h"
#include "model/framework/MidiTracker.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/Port.h"
#include "model/framework/Preset.h"
#include "model/session/Clip.h"
#include "model/session/ZMidiFile.h"

#include <initializer_list>

namespace ostrel_module {

using namespace ostrel_model;

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

namespace {

// Shared by every GroupOut. It is read only in preProdSetup, so a factory set later reaches a
// module at its next set-up.
GroupDelayLineFactory gDelayLineFactory = nullptr;

int32_t intOf(Object* value, int32_t fallback)
{
    // dynamic_cast of a null pointer gives null, so a missing value and one of another type both
    // end in the fallback.
    Integer* i = dynamic_cast<Integer*>(value);
    return i ? i->getValue() : fallback;
}

} // namespace

void GroupOut::setDelayLineFactory(GroupDelayLineFactory factory) { gDelayLineFactory = factory; }

GroupDelayLineFactory GroupOut::getDelayLineFactory() { return gDelayLineFactory; }

GroupOut* GroupOut::create(MemoryManager* mm)
{
    GroupOut* module = Object::construct<GroupOut>(mm);
    if (module)
        module->initInScope(-1);
    return module;
}

// --- structure ---

void GroupOut::initSelf()
{
    StandardModule::initSelf();
    // The pointers start out null, so this does nothing the first time; on a repeated initSelf it
    // drops the old objects before new trackers overwrite the pointers. The clips and the delay
    // line are not remade here: preProdSetup makes the MIDI clip and the line, and the audio clip
    // comes from setAudioClip.
    releaseOwnObjects();
    noteTracker = NoteTracker::create(MM());
    // The tracker is retained because this object keeps it beyond the current call;
    // releaseOwnObjects gives that reference back.
    if (noteTracker)
        noteTracker->retain();
    midiTracker = MidiTracker::create(MM());
    if (midiTracker)
        midiTracker->retain();
    prevGainFactor = 0.0f;
    presetChangeFrame = kNoPresetChange;
    rebuildMute = 0;
    soloMute = 0;
    outputGain = secondOutputGain = levelState = 0.0f;
    panStateLeft = panStateRight = 0.0f;
    for (uint32_t a = 0; a < kAuxSends; ++a)
        auxLevelStates[a] = auxActive[a] = 0.0f;
    pluginOutputIndex = 0xFFFFFFFFu;
    exportedFromPlugin = 0;
}

// Clears each pointer as it releases it, so running it again, as from initSelf and later deInit,
// releases nothing twice. A new owned object must be added here and in traverse.
void GroupOut::releaseOwnObjects()
{
    ostrel_base::releaseAndClear(noteTracker);
    ostrel_base::releaseAndClear(midiTracker);
    ostrel_base::releaseAndClear(delayLine);
    ostrel_base::releaseAndClear(midiClip);
    ostrel_base::releaseAndClear(audioClip);
}

void GroupOut::deInit()
{
    // Own references go first, while the base part of the module is still intact.
    releaseOwnObjects();
    StandardModule::deInit();
}

void GroupOut::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    // The objects differ in class, so each is cast to Object* to share one initializer list. Clips
    // and delay line can be null before set-up, hence the test before each visit.
    for (Object* o : {static_cast<Object*>(noteTracker), static_cast<Object*>(midiTracker),
                      static_cast<Object*>(midiClip), static_cast<Object*>(audioClip),
                      static_cast<Object*>(delayLine)})
        if (o)
            visitor->visit(o, arg);
}

Object* GroupOut::clone() { return cloneWithMemoryManager(MM()); }

Object* GroupOut::cloneWithMemoryManager(MemoryManager* mm)
{
    GroupOut* copy = cloneAs<GroupOut>(mm);
    if (copy)
        copy->pluginOutputIndex = pluginOutputIndex;
    return copy;
}

void GroupOut::print() { ostrel_base::outPrintf("GroupOut[]"); }

uint32_t GroupOut::totalStreamSize() { return StandardModule::totalStreamSize() + kOwnSegmentSize; }

void GroupOut::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    // The segment size covers its header and the two 4-byte values below: 8 + 8 = 16. Another
    // field needs a larger kOwnSegmentSize and a matching read, in the same order, in
    // initFromStream.
    out->writeSegmentHeader(this, kOwnSegmentSize);
    out->writeUInt(pluginOutputIndex);
    out->writeUInt(exportedFromPlugin);
}

void GroupOut::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    in->nextSegment();
    // The fallbacks equal the values initSelf sets, so a stream without these fields leaves the
    // module as if newly made.
    pluginOutputIndex = in->readUIntOrDefault(0xFFFFFFFFu);
    exportedFromPlugin = in->readUIntOrDefault(0);
}

void GroupOut::setModuleMeta(ModuleMeta* meta)
{
    StandardModule::setModuleMeta(meta);
    cacheOffsets();
}

void GroupOut::cacheOffsets()
{
    ModuleMeta* meta = getModuleMeta();
    // Without a definition every offset is -1, which readers must test for: gainFactor then takes
    // mute and solo as off, and updateGains looks the volume up by its id instead.
    auto offsetOf = [meta](uint32_t id) { return meta ? meta->getOffsetForParamId(id) : -1; };
    muteOffset = offsetOf(kParamMute);
    soloOffset = offsetOf(kParamSolo);
    volumeOffset = offsetOf(kParamVolume);
    panOffset = offsetOf(kParamAudioPan);
    auxPrePostOffset = offsetOf(kParamAuxPrePost);
    auxLevelOffset = offsetOf(kParamAuxLevel);
}

void GroupOut::fileWasLoaded(MemoryManager* mm)
{
    StandardModule::fileWasLoaded(mm);
    // Files from before the fader kept the volume in dB; 0 dB is the earlier default.
    const float db = getFloatParam(kParamVolumeDb);
    if (db != 0.0f)
        setFloatParam(kParamVolume, dbToFaderPos(db));
}

// --- the stack ---

} // namespace ostrel_module

// Defined beside the stack output, the only module that asks for it.
ostrel_module::GroupOutHost* ostrel_model::ModuleGroup::asGroupOutHost()
{
    // A cast across to an interface that ModuleGroup itself need not derive from; it gives null
    // for a stack class that does not implement GroupOutHost, and callers test for that.
    return dynamic_cast<ostrel_module::GroupOutHost*>(this);
}

namespace ostrel_module {

GroupOutHost* GroupOut::host() const { return getGroup() ? getGroup()->asGroupOutHost() : nullptr; }

ostrel_base::Entity* GroupOut::groupEntity() const { return dynamic_cast<ostrel_base::Entity*>(getGroup()); }

float GroupOut::gainFactor()
{
    // Mute is decided first and nothing below raises the factor again, so a channel both muted and
    // soloed stays at 0.
    float g = (muteOffset >= 0 && getIntParamByOffset(muteOffset) != 0) ? 0.0f : 1.0f;
    if (rebuildMute)
        g = 0.0f;
    // soloMute says that another channel's solo silences this one. With it set, a channel whose
    // own solo is 0 gets factor 0, one whose solo is 1 keeps 1, and an aux stack keeps 1 whatever
    // its solo says.
    if (soloMute) {
        const bool soloed = soloOffset >= 0 && getIntParamByOffset(soloOffset) != 0;
        GroupOutHost* h = host();
        if (!soloed && !(h && h->isAuxGroup()))
            g = 0.0f;
    }
    return g;
}

void GroupOut::updateGains()
{
    // Outside a stack the gains keep their last values, which are 0 after initSelf.
    if (!getGroup())
        return;
    const float fader = volumeOffset >= 0 ? getFloatParamByOffset(volumeOffset) : getFloatParam(kParamVolume);
    // The fader position goes to dB and then to linear gain. With the fader at 0 dB the gain is 1
    // x the factor: 1 when audible, 0 when muted.
    outputGain = dbToGain(faderPosToDb(fader)) * gainFactor();
    secondOutputGain = outputGain;
}

void GroupOut::setRebuildMute(uint32_t flag)
{
    rebuildMute = flag;
    updateGains();
}

void GroupOut::publishMixerParam(uint32_t paramId)
{
    // The property carries the parameter's id, not its value, so a listener has to read the new
    // value from the module.
    if (ostrel_base::Entity* group = groupEntity())
        group->setProperty(kPropMixerParam, Integer::create(MM(), int32_t(paramId)), nullptr);
}

void GroupOut::reapplyCurrPreset() { updateGains(); }

void GroupOut::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    // The new preset may hold another fader position or mute: the gain follows at once.
    updateGains();
}

void GroupOut::setTrackEnabled(uint32_t enabled)
{
    StandardModule::setTrackEnabled(enabled);
    updateGains();
}

void GroupOut::clearStoredOutputConnections()
{
    // Stored presets are changed directly, not just the current one, so a later preset switch
    // cannot bring an old destination back.
    for (uint32_t p = 0; p < getNumPresets(); ++p)
        if (Preset* preset = getPreset(int32_t(p))) {
            clearPortRefParam(preset, kParamMidiDest);
            clearPortRefParam(preset, kParamAudioDest);
        }
}

void GroupOut::resetMidiClip()
{
    if (!midiClip)
        return;
    midiClip->reset();
    midiClip->setState(Clip::kIdle);
}

// The new clip is retained and the previous one released, so the caller keeps its own reference
// and must balance it itself.
void GroupOut::setMidiClip(MidiClip* clip) { ostrel_base::assignRetained(midiClip, clip); }

void GroupOut::setAudioClip(AudioClip* clip) { ostrel_base::assignRetained(audioClip, clip); }

void GroupOut::appendAudioMeterLevels(ostrel_base::ParamValueArray* array, uint32_t paramId)
{
    if (Port* out = getPortById(kPortAudioOut))
        out->appendMeterLevels(array, paramId);
}

void GroupOut::setAudioMeterIdle(bool idle)
{
    if (Port* out = getPortById(kPortAudioOut))
        out->setMeterIdle(idle);
}

void GroupOut::appendMidiActivity(ostrel_base::ParamValueArray* array, int32_t tag)
{
    if (midiTracker)
        midiTracker->appendActivityValues(array, tag);
}

uint32_t GroupOut::getMidiActivityState() { return midiTracker ? midiTracker->getActivityWord() : 0; }

MediaBuffer* GroupOut::getMasterClockBeats()
{
    GroupOutHost* h = host();
    return h ? h->getMasterClockBeats() : nullptr;
}

// The second argument is ignored.
void GroupOut::setDelayLength(uint32_t frames, uint32_t)
{
    if (delayLine)
        delayLine->setDelayLength(frames);
}

// --- parameters ---

void GroupOut::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    (void)index;
    (void)oldValue;
    // By the time this runs the parameter already holds its new value, so updateGains can read it
    // back. Cases that alter the gain recompute it; pan and aux level only publish, as they play
    // no part in outputGain.
    switch (paramId) {
    case kParamMute:
    case kParamVolume:
        updateGains();
        publishMixerParam(paramId);
        break;
    case kParamSolo:
        // Mute outranks solo in gainFactor, so a channel left muted would stay silent although
        // soloed.
        if (getIntParam(kParamMute) != 0)
            setIntParam(kParamMute, 0);
        if (GroupOutHost* h = host())
            h->updateSoloStatus();
        // Needed even if the session changes no soloMute flag, because gainFactor also reads this
        // channel's own solo parameter.
        updateGains();
        break;
    case kParamAudioPan:
    case kParamAuxLevel:
        publishMixerParam(paramId);
        break;
    case kParamArrangeMode:
        if (GroupOutHost* h = host())
            h->setArrangeMode(newValue.getInt());
        break;
    case kParamNextPresetNum:
        if (ostrel_base::Entity* group = groupEntity())
            group->setProperty(kPropNextPreset, Integer::create(MM(), newValue.getInt()), nullptr);
        break;
    case kParamUserTrackDelayMs:
        log("GroupOut.paramWasSet kParamUserTrackDelayMs: %f", double(newValue.getFloat()));
        if (GroupOutHost* h = host())
            h->setUserTrackDelayMs(newValue.getFloat());
        break;
    case kParamTrackDelayType:
        log("GroupOut, trackDelayType: %d", int(newValue.getInt()));
        break;
    default:
        break;
    }
}

// --- properties ---

Object* GroupOut::getProperty(uint32_t propertyId, Object* args)
{
    // The stack owns these three values, so they are read from it and no copy is held here;
    // outside a stack the answer is null.
    if (propertyId == kPropBypass || propertyId == kPropAudioRecEnable || propertyId == kPropMidiRecEnable) {
        ostrel_base::Entity* group = groupEntity();
        return group ? group->getProperty(propertyId, args) : nullptr;
    }
    return StandardModule::getProperty(propertyId, args);
}

void GroupOut::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    if (propertyId == kPropBypass || propertyId == kPropAudioRecEnable || propertyId == kPropMidiRecEnable) {
        if (ostrel_base::Entity* group = groupEntity())
            group->setProperty(propertyId, value, args);
        // Sent even without a stack, so observers of this module hear of a change whose value is
        // stored elsewhere.
        notifyProperty(propertyId, value);
        return;
    }
    if (propertyId == kPropSoloMute) {
        // Any non-zero integer becomes 1; null or a non-Integer object counts as 0 and lifts the
        // solo mute.
        soloMute = uint32_t(intOf(value, 0) != 0);
        updateGains();
        return;
    }
    CadmoModelObject::setProperty(propertyId, value, args);
}

// --- set-up ---

void GroupOut::preProdSetup(EngineContext* context)
{
    StandardModule::preProdSetup(context);
    // Generation 0 matches none that Port hands out, so the next wiring() call looks the
    // connections up afresh.
    wired = Wiring{};
    log("GroupOut.preProdSetup");
    cacheOffsets();
    // The clip gets its full capacity here, off the render thread, because capture must not
    // allocate while rendering. Each set-up replaces the earlier clip, so events still held only
    // by that one are lost.
    MidiClip* clip = MidiClip::create(MM(), kMidiClipCapacity);
    setMidiClip(clip);
    presetChangeFrame = kNoPresetChange;
    ostrel_base::releaseAndClear(delayLine);
    if (gDelayLineFactory && context) {
        // The result is kept without a retain yet released by releaseOwnObjects, so a factory must
        // hand over a reference of its own. With no factory or no context the line stays null, and
        // later uses test for that.
        delayLine = gDelayLineFactory(MM(), context);
        if (delayLine)
            delayLine->setDelayLength(1);
    }
    if (Port* out = getPortById(kPortAudioOut))
        out->setMeteringEnabled(1);
    buildPortRenderLists();
    updateGains();
}

void GroupOut::reinitializeBuffers(EngineContext* context)
{
    StandardModule::reinitializeBuffers(context);
    wired = Wiring{};
    if (delayLine)
        delayLine->reinitializeBuffers(context);
}

void GroupOut::autoConnect()
{
    // The first MIDI device may be started or plugged in only after the project is set up: the
    // stack names it all the same, and its MIDI reaches the device once it is there.
    setPortRefParamToDevicePort(kParamMidiDest, Port::kTypeMidi, Port::kDirInput, 0);
    setPortRefParamToPatchbayPort(kParamAudioDest, Port::kTypeAudio, Port::kDirInput, 200);
    setPortRefParamToPatchbayPort(kParamClockDest, Port::kTypeClock, Port::kDirInput, 100);
    // Consecutive parameters pair with consecutive patchbay ports: send 0 sets parameter 8500 to
    // port 100, send 7 sets 8507 to port 107. The CV loop below does the same with 351 to 353 and
    // ports 100 to 102.
    for (uint32_t a = 0; a < kAuxSends; ++a)
        setPortRefParamToPatchbayPort(kParamAuxDest1 + a, Port::kTypeAudio, Port::kDirInput, 100 + a);
    for (uint32_t c = 0; c < 3; ++c)
        setPortRefParamToPatchbayPort(kParamCvDest1 + c, Port::kTypeCv, Port::kDirInput, 100 + c);
}

uint32_t GroupOut::forceAutoconnect()
{
    // The flag works once: the first call clears it and answers 1, and later calls fall back to
    // getNeedsConn.
    if (exportedFromPlugin) {
        log("GroupOut.forceAutoconnect, (exported from AU)");
        exportedFromPlugin = 0;
        return 1;
    }
    return getNeedsConn();
}

// --- offline MIDI export ---

namespace {

// The payload list of an export command: its argument or its value object.
ArrayList* payloadList(ostrel_base::Event* event)
{
    // An event that is no StandardCommand has no payload; both callers take the null as failure.
    auto* command = dynamic_cast<ostrel_base::StandardCommand*>(event);
    if (!command)
        return nullptr;
    // The argument wins when both objects are lists. Preparation and handling must pick the same
    // list, since one appends the clip that the other reads.
    if (auto* list = dynamic_cast<ArrayList*>(command->getArgObject()))
        return list;
    return dynamic_cast<ArrayList*>(command->getValueObject());
}

} // namespace

int32_t GroupOut::prepForOfflineEvent(ostrel_base::Event* event)
{
    if (!event || event->getType() != kExportMidiEvent)
        return 1;
    GroupOutHost* h = host();
    ArrayList* list = payloadList(event);
    if (!h || !list) {
        log("GroupOut.prepForOfflineEvent: no MIDI clip!");
        return 0;
    }
    MidiClip* clip = h->extractMidiClipForPresetWRetain();
    if (!clip)
        return 0;
    list->add(clip);
    // Gives back the reference extractMidiClipForPresetWRetain returned, leaving the clip to the
    // list.
    clip->release();
    return 1;
}

int32_t GroupOut::handleOfflineEvent(ostrel_base::Event* event)
{
    if (!event)
        return 0;
    log("GroupOut.handleOfflineEvent, type: %d", int(event->getType()));
    if (event->getType() != kExportMidiEvent)
        return StandardModule::handleOfflineEvent(event);
    ArrayList* list = payloadList(event);
    // Without the clip that preparation appended there is nothing to export: answering 1
    // would tell the interface a file was written.
    if (!list || list->size() < 2)
        return 0;
    // The path is the first entry and the clip the last, where preparation added it, so entries in
    // between do no harm. The casts reject a list whose ends are of other types.
    auto* path = dynamic_cast<String*>(list->get(0));
    auto* clip = dynamic_cast<MidiClip*>(list->get(list->size() - 1));
    if (!path || !clip)
        return 0;
    if (!olh_exportMidi(MM(), path, clip))
        return 0;
    // The type changes only after the file was written, so the same event, passed back, tells its
    // receiver that the export succeeded.
    event->setType(kExportMidiDone);
    return 1;
}

int32_t GroupOut::olh_exportMidi(MemoryManager* mm, String* path, MidiClip* clip)
{
    log("GroupOut export MIDI (OL), path: %s", path ? path->getChars() : "");
    ZMidiFile* file = ZMidiFile::create(mm, path, kExportTicksPerQuarter, 0.0);
    // A file object that could not be made counts as error 1 and takes the same way out as a
    // failed open.
    const int32_t error = file ? file->open() : 1;
    if (error) {
        log("GroupOut.olh_exportMidi, error creating file: %d path: %s", int(error), path ? path->getChars() : "");
        return 0;
    }
    if (clip) {
        log("GroupOut write MIDI Clip, size: %d", int(clip->getNumItems()));
        file->writeClip(clip);
    }
    // The track size is known only once the clip's events are written, so this must come last. The
    // clip's length in beats goes along; a null clip closes the file with length 0.
    file->updateTrackSizeAndClose(clip ? double(clip->getLengthBeats()) : 0.0);
    return 1;
}

} // namespace ostrel_module
