// Group: audio and MIDI recording through the stack-output module's first audio and MIDI
// outputs (arming, the transport changes that start and stop takes, record buffers coming
// back), and the clips of the current preset that the output module records into.

#include "model/session/Group.h"

#include "base/Integer.h"
#include "base/String.h"
#include "event/RecordCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleSession.h"
#include "model/framework/Module.h"
#include "model/framework/Port.h"
#include "model/framework/SaveGuard.h"
#include "model/framework/StandardModule.h"
#include "model/session/Clip.h"
#include "model/files/FileUtils.h"
#include "model/session/GroupOut.h"
#include "model/session/PresetDetail.h"

#include <cstdio>

namespace ostrel_model {

namespace {

// Play state of a preset whose clip was just recorded.
constexpr int32_t kPlayStateRecorded = 2;

} // namespace

// --- arming ---

Port* Group::recordPort(uint32_t mediaType)
{
    // The port is null without an output module, and callers take that as nothing to record.
    return groupOut ? groupOut->getPort(mediaType, Port::kDirOutput, 0) : nullptr;
}

double Group::currentBeat() { return engineContext ? engineContext->getBeat() : 0.0; }

void Group::armAudioRecording(int32_t value)
{
    log("Group.setAudioRecEnable: %d\n", int(value));
    // Stored before the branch below, because updateAudioRecording() reads this flag to decide.
    // Disarming with 0 during a take therefore makes disableAudioRecording() stop it.
    audioRecEnable = value;
    publish(kPropAudioRecEnable, ostrel_base::Integer::create(MM(), value));
    if (value)
        enableAudioRecording();
    else
        disableAudioRecording();
}

void Group::enableAudioRecording()
{
    if (!groupOut) {
        logError("Group enableAudioRec, no group out mod!\n");
        return;
    }
    Port* port = recordPort(Port::kTypeAudio);
    ostrel_base::String* recName = getRecName();
    log("Group.enableAudioRecording, port: %p recName: %s\n", static_cast<void*>(port),
        recName ? recName->getChars() : "");
    if (!port)
        return;
    // The target goes in before the update, since that call may start a take at once when the
    // transport is already running.
    port->setRecordTarget(recName, getEntityId());
    updateAudioRecording(engineContext ? engineContext->getTransportState() : 0);
}

void Group::disableAudioRecording()
{
    if (!groupOut) {
        logError("Group disableAudioRec, no group out mod!\n");
        return;
    }
    // The flag is already 0 when armAudioRecording() gets here, so this ends a running take. It
    // comes before clearRecordTarget() so that the take is stopped while the port still has its
    // target.
    updateAudioRecording(engineContext ? engineContext->getTransportState() : 0);
    if (Port* port = recordPort(Port::kTypeAudio))
        port->clearRecordTarget();
}

void Group::armMidiRecording(int32_t value)
{
    const uint32_t running = engineContext ? engineContext->getTransportState() : 0;
    ostrel_base::String* name = getName();
    log("Group.setMidiRecEnable: %d group: %s transrunning: %d\n", int(value), name ? name->getChars() : "",
        int(running));
    // Kept from before the overwrite: the stop below applies only to a group that was armed until
    // now.
    const int32_t wasArmed = midiRecEnable;
    midiRecEnable = value;
    publish(kPropMidiRecEnable, ostrel_base::Integer::create(MM(), value));
    if (value) {
        enableMidiRecording();
        return;
    }
    Port* port = recordPort(Port::kTypeMidi);
    // The take has to be stopped here, because disableMidiRecording() only clears the target and
    // rebuilds the render lists.
    if (running && wasArmed && port && port->isRecording()) {
        log("Group.setMidiRecEnable, stop midi rec at beat: %f\n", currentBeat());
        port->stopRecording(currentBeat());
    }
    disableMidiRecording();
}

void Group::enableMidiRecording()
{
    if (!groupOut) {
        logError("Group enableMidiRec, no group out mod!\n");
        return;
    }
    Port* port = recordPort(Port::kTypeMidi);
    log("Group.enableMidiRecording, port: %p\n", static_cast<void*>(port));
    if (!port)
        return;
    port->setRecordTarget(getRecName(), getEntityId());
    // The port records only while it is on the output module's post-render list.
    if (auto* out = dynamic_cast<StandardModule*>(groupOut))
        out->buildPortRenderLists();
    // Arming in mid-playback starts a take at the current beat. A port that is already recording
    // is left alone, so arming twice does not cut a take in two.
    if (engineContext && engineContext->getTransportState() && !port->isRecording()) {
        log("Group.startMidiRecording\n");
        port->startRecording(getRecPath(), sessionTakeNumber(), currentBeat());
    }
}

void Group::disableMidiRecording()
{
    if (!groupOut) {
        logError("Group disableMidiRec, no group out mod!\n");
        return;
    }
    Port* port = recordPort(Port::kTypeMidi);
    if (!port)
        return;
    // Cleared first, so that the lists rebuilt next are made from the port's disarmed state.
    port->clearRecordTarget();
    if (auto* out = dynamic_cast<StandardModule*>(groupOut))
        out->buildPortRenderLists();
}

// --- transport ---

void Group::transportChanged(uint32_t eventType)
{
    uint32_t running = 0;
    switch (eventType) {
    case kClockStartEvent:
        running = 1;
        break;
    case kClockStopEvent:
        running = 0;
        break;
    case kRecordStartedEvent:
    case kRecordEndedEvent:
        // These two events say nothing about whether the clock runs, so the state is read from the
        // engine. Start and stop carry the answer themselves, and other events leave both takes as
        // they are.
        running = engineContext ? engineContext->getTransportState() : 0;
        break;
    default:
        return;
    }
    updateAudioRecording(running);
    updateMidiRecording(running);
}

bool Group::recordingWanted(uint32_t running, int32_t armed)
{
    // All conditions must hold together. With running 1 and armed 1 but a track record state of 0
    // the answer is false, and the update methods then stop a take in progress.
    return running && armed && engineContext && engineContext->getTrackRecState();
}

uint32_t Group::sessionTakeNumber()
{
    RenderSession* rs = renderSession();
    return rs ? rs->getTakeNumber() : 0;
}

// Brings the port into line with what is wanted, acting only on a difference. Repeated events are
// harmless: a recording port is not started again and an idle one is not stopped. The take number
// and path come from the render session at the moment of starting.
void Group::updateAudioRecording(uint32_t running)
{
    Port* port = recordPort(Port::kTypeAudio);
    if (!port)
        return;
    if (recordingWanted(running, audioRecEnable)) {
        if (!port->isRecording())
            port->startRecording(getRecPath(), sessionTakeNumber(), currentBeat());
    } else if (port->isRecording()) {
        port->stopRecording(currentBeat());
    }
}

void Group::updateMidiRecording(uint32_t running)
{
    Port* port = recordPort(Port::kTypeMidi);
    if (!port)
        return;
    // Same rule as for audio, but with the MIDI flag, so either kind can record without the other.
    if (recordingWanted(running, midiRecEnable)) {
        if (!port->isRecording()) {
            log("Group.startMidiRecording\n");
            port->startRecording(getRecPath(), sessionTakeNumber(), currentBeat());
        }
    } else if (port->isRecording()) {
        port->stopRecording(currentBeat());
    }
}

ostrel_base::String* Group::getRecName()
{
    ostrel_base::String* name = getName();
    // A group named Bass at session index 3 gives "Bass-3" before sanitizing; without a session
    // the number is 1. snprintf cuts a long result to 511 characters plus the terminator.
    const int32_t place = session ? sessionIndex() : 1;
    char text[512];
    std::snprintf(text, sizeof text, "%s-%d", name ? name->getChars() : "", int(place));
    return FileUtils::sanitize(ostrel_base::String::create(MM(), text));
}

ostrel_base::String* Group::getRecPath()
{
    log("Group.getRecPath, session: %p\n", static_cast<void*>(session));
    RenderSession* rs = renderSession();
    // Null when the group has no render session.
    return rs ? rs->getRecordingPath() : nullptr;
}

void Group::returnRecordBuffer(ostrel_base::Event* command)
{
    auto* record = dynamic_cast<ostrel_event::RecordCommand*>(command);
    if (!record)
        return;
    const uint32_t type = record->getType();
    // The event type tells which port the emptied buffer goes back to. Any other type yields no
    // port and is ignored.
    Port* port = type == kAudioBufferEmptied ? recordPort(Port::kTypeAudio)
                 : type == kMidiBufferEmptied ? recordPort(Port::kTypeMidi)
                                              : nullptr;
    if (port)
        port->returnRecordBuffer(dynamic_cast<MediaBuffer*>(record->getObject2()));
}

// --- clips of the current preset ---

// The preset keeps `newClip`; answers what the output module records into next: the clip the
// preset held, unless it is out for export (or there was none), then a new empty one. The
// answer is autoreleased: the module retains what it keeps.
MidiClip* Group::handOverMidiClip(MidiClip* newClip)
{
    PresetDetail* preset = getCurrentPresetDetail();
    if (!preset) {
        log("Group::swapMidiClip, no preset detail!!\n");
        return nullptr;
    }
    SaveGuard::WriteScope writing;
    if (!writing) {
        // A save is writing the presets: the finished clip is held for the first render after
        // it, and recording goes on into a fresh clip.
        holdClipSwap(preset, newClip);
        return MidiClip::create(MM(), kEmptyClipCapacity);
    }
    // Older held clips go in before this one. Applied later, they would replace the newer clip in
    // the same preset.
    applyHeldClipSwaps();
    MidiClip* old = preset->getMidiClip();
    // Keeps the old clip alive across setMidiClip(), which replaces it in the preset.
    if (old)
        old->retain();
    preset->setMidiClip(newClip);
    preset->setPlayState(kPlayStateRecorded);
    MidiClip* next = nullptr;
    if (old && old->getState() != Clip::kExporting) {
        // Balances the retain above while leaving the clip valid for the caller to pick up.
        old->autorelease();
        next = old;
    } else {
        // A clip out for export must not be recorded over, so only our own reference is dropped
        // and a new clip takes its place.
        if (old)
            old->release();
        next = MidiClip::create(MM(), kEmptyClipCapacity);
    }
    publishPresetInt(kPropPlayState, kPlayStateRecorded);
    return next;
}

void Group::holdClipSwap(PresetDetail* preset, MidiClip* clip)
{
    // One slot per preset. With A held in slot 0, a clip for B goes to slot 1 and the count
    // becomes 2; another clip for A then replaces the one in slot 0 and the count stays 2.
    uint32_t slot = 0;
    while (slot < heldClipSwaps && heldClipPresets[slot] != preset)
        ++slot;
    // Past the last slot only the newest clip of the last preset is kept.
    if (slot == kHeldClipSwaps)
        slot = kHeldClipSwaps - 1;
    else if (slot == heldClipSwaps)
        ++heldClipSwaps;
    // Both are retained, so clip and preset outlive the wait until applyHeldClipSwaps() lets them
    // go.
    assignRetained(heldMidiClips[slot], clip);
    assignRetained(heldClipPresets[slot], preset);
}

// Runs at the start of each render pass and from handOverMidiClip(), there inside the caller's own
// write scope. If writing is still refused, the swaps stay held for the next try.
void Group::applyHeldClipSwaps()
{
    if (heldClipSwaps == 0)
        return;
    SaveGuard::WriteScope writing;
    if (!writing)
        return;
    bool current = false;
    for (uint32_t i = 0; i < heldClipSwaps; ++i) {
        heldClipPresets[i]->setMidiClip(heldMidiClips[i]);
        heldClipPresets[i]->setPlayState(kPlayStateRecorded);
        // Only noted here, so that the play state is published once after the loop, and only if
        // the current preset was among those changed.
        current = current || heldClipPresets[i] == getCurrentPresetDetail();
        // Released after the preset has been given the clip, as the slot may hold the last
        // reference.
        releaseAndClear(heldMidiClips[i]);
        releaseAndClear(heldClipPresets[i]);
    }
    heldClipSwaps = 0;
    if (current)
        publishPresetInt(kPropPlayState, kPlayStateRecorded);
}

void Group::swapMidiClip(MidiClip* newClip, Module* outModule)
{
    MidiClip* next = handOverMidiClip(newClip);
    // Without a current preset there is no next clip, and the module keeps the one it has.
    if (auto* out = dynamic_cast<ostrel_module::GroupOut*>(outModule); out && next)
        out->setMidiClip(next);
}

// For a caller that installs the answer itself; it is null when there is no current preset.
MidiClip* Group::swapMidiClip(MidiClip* finished) { return handOverMidiClip(finished); }

void Group::swapAudioClip(AudioClip* newClip, Module* outModule)
{
    PresetDetail* preset = getCurrentPresetDetail();
    if (!preset) {
        log("Group::swapAudioClip, no preset detail!!\n");
        return;
    }
    AudioClip* old = preset->getAudioClip();
    // Held until the output module has been given its next clip, because setAudioClip() on the
    // preset replaces the old one. The release at the end matches this whether or not the clip is
    // reused.
    if (old)
        old->retain();
    preset->setAudioClip(newClip);
    preset->setPlayState(kPlayStateRecorded);
    // The preset's former clip is recycled unless it is being exported; then, or if there was
    // none, a new empty one is used.
    AudioClip* next = old && old->getState() != Clip::kExporting ? old : AudioClip::create(MM(), kEmptyClipCapacity);
    if (auto* out = dynamic_cast<ostrel_module::GroupOut*>(outModule))
        out->setAudioClip(next);
    if (old)
        old->release();
}

MidiClip* Group::extractMidiClipForPresetWRetain()
{
    PresetDetail* preset = getCurrentPresetDetail();
    MidiClip* clip = preset ? preset->getMidiClip() : nullptr;
    if (!clip) {
        log("Group.extractMidiClipForPresetWRetain, pn: %d NULL CLIP!\n", int(currPresetNum));
        return nullptr;
    }
    clip->setLengthBeats(float(preset->getLengthBeats()));
    // This state makes the swap methods pass over the clip, so recording cannot reuse it while the
    // export reads it.
    clip->setState(Clip::kExporting);
    // This reference belongs to the caller, who must release it.
    clip->retain();
    return clip;
}

// Sets the state without publishing it, unlike the clip swaps for MIDI.
void Group::setCurrentPlayState(int32_t state)
{
    if (PresetDetail* preset = getCurrentPresetDetail())
        preset->setPlayState(state);
}

} // namespace ostrel_model
