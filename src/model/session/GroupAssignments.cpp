// Preset assignments: a MIDI note, program change or controller, or a computer key, that asks
// for a preset. midiAssnMap files each assigned preset under the key an incoming MidiEvent
// hashes to (type x 100000 + channel x 1000 + number), keyAssnMap under its key code; MIDI
// learn binds the next note or program change to the preset a 3009 request named. Lookups
// use the group's reusable key object, so an incoming event costs no allocation.

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "event/PropertyCommand.h"
#include "model/session/PresetDetail.h"

namespace ostrel_model {

using ostrel_base::HashMap;
using ostrel_base::Integer;
using ostrel_event::MidiEvent;

Integer* Group::lookupKey(int32_t value)
{
    if (!assnKey) {
        assnKey = Integer::create(MM(), value);
        if (assnKey)
            assnKey->retain();
    }
    if (assnKey)
        assnKey->setValue(value);
    return assnKey;
}

PresetDetail* Group::presetForMidiKey(uint32_t key)
{
    Integer* probe = lookupKey(int32_t(key));
    if (!midiAssnMap || !probe)
        return nullptr;
    return dynamic_cast<PresetDetail*>(midiAssnMap->get(probe));
}

PresetDetail* Group::presetForKeyCode(int32_t keyCode)
{
    Integer* probe = lookupKey(keyCode);
    if (!keyAssnMap || !probe)
        return nullptr;
    return dynamic_cast<PresetDetail*>(keyAssnMap->get(probe));
}

// --- MIDI assignments ---

void Group::setupMidiAssn(PresetDetail* preset)
{
    const uint32_t key = preset ? preset->getMidiAssignKey() : 0;
    if (key == 0 || !midiAssnMap)
        return;
    log("Group.setupMidiAssn, add new, type: %d ev: %d ch: %d num: %d hash: %d\n", int(preset->getMidiAssignType()),
        int(preset->getMidiAssignEventType()), int(preset->getMidiAssignChannel()),
        int(preset->getMidiAssignNumber()), int(key));
    // The map keeps its key: a new Integer, never the reusable lookup key.
    midiAssnMap->set(Integer::create(MM(), int32_t(key)), preset);
}

void Group::removeMidiAssn(PresetDetail* preset)
{
    const uint32_t key = preset ? preset->getMidiAssignKey() : 0;
    if (key == 0 || !midiAssnMap)
        return;
    // Another preset may have taken the key since: its entry stays.
    if (presetForMidiKey(key) != preset)
        return;
    log("Group.updateMidiAssn, remove old event, hash: %d\n", int(key));
    midiAssnMap->removeKey(assnKey, 0);
}

void Group::updateMidiAssn(PresetDetail* oldPreset, PresetDetail* newPreset)
{
    if (!oldPreset || !newPreset)
        return;
    if (oldPreset->getMidiAssignType() == newPreset->getMidiAssignType() &&
        oldPreset->getMidiAssignNumber() == newPreset->getMidiAssignNumber() &&
        oldPreset->getMidiAssignChannel() == newPreset->getMidiAssignChannel()) {
        // Same assignment, new record: the entry must name the record that stays in the list.
        if (const uint32_t key = newPreset->getMidiAssignKey(); key != 0 && presetForMidiKey(key) == oldPreset)
            midiAssnMap->set(Integer::create(MM(), int32_t(key)), newPreset);
        return;
    }
    if (oldPreset->getMidiAssignType() != PresetDetail::kAssignNone)
        removeMidiAssn(oldPreset);
    if (newPreset->getMidiAssignType() != PresetDetail::kAssignNone)
        setupMidiAssn(newPreset);
}

void Group::autoRenumberPresetControllerAssignments()
{
    log("Group.autoRenumberPresetControllerAssignments\n");
    const int32_t count = int32_t(getNumPresets());
    if (autoAssign)
        for (int32_t i = 0; i < count; ++i)
            removeMidiAssn(getPresetDetail(i));
    for (int32_t i = 0; i < count; ++i) {
        PresetDetail* p = getPresetDetail(i);
        if (!p)
            continue;
        p->setAutoMidiAssign(autoAssign);
        if (!autoAssign)
            continue;
        p->setMidiAssignType(uint32_t(assignType));
        p->setMidiAssignNumber(uint32_t(assignBase + i));
        p->setMidiAssignChannel(uint32_t(assignChannel));
        log("Group.autoRenumber, type: %d num: %d ch: %d\n", int(assignType), int(assignBase + i), int(assignChannel));
        setupMidiAssn(p);
    }
}

// --- key assignments ---

void Group::setKeySubscription(int32_t keyCode, bool on)
{
    ostrel_base::Domain* domain = getDomain();
    if (!domain)
        return;
    // A key event files under its key code (the third part of the event key).
    if (on)
        domain->subscribeToEvent(getEntityId(), domain->getEntityId(), ostrel_base::StandardMessage::kComputerKey, 0,
                                 uint32_t(keyCode));
    else
        domain->unsubscribeFromEvent(getEntityId(), domain->getEntityId(),
                                     ostrel_base::StandardMessage::kComputerKey, 0, uint32_t(keyCode));
}

void Group::setupKeyAssn(PresetDetail* preset)
{
    const int32_t code = preset ? int32_t(preset->getKeyAssign()) : 0;
    if (code == 0 || !keyAssnMap)
        return;
    const bool subscribed = presetForKeyCode(code) != nullptr;
    keyAssnMap->set(Integer::create(MM(), code), preset);
    if (!subscribed)
        setKeySubscription(code, true);
}

void Group::removeKeyAssn(PresetDetail* preset)
{
    const int32_t code = preset ? int32_t(preset->getKeyAssign()) : 0;
    if (code == 0 || !keyAssnMap || presetForKeyCode(code) != preset)
        return;
    keyAssnMap->removeKey(assnKey, 0);
    setKeySubscription(code, false);
}

void Group::updateKeyAssn(PresetDetail* oldPreset, PresetDetail* newPreset)
{
    if (!oldPreset || !newPreset)
        return;
    const uint32_t code = newPreset->getKeyAssign();
    if (oldPreset->getKeyAssign() == code) {
        if (code != 0 && presetForKeyCode(int32_t(code)) == oldPreset)
            keyAssnMap->set(Integer::create(MM(), int32_t(code)), newPreset);
        return;
    }
    // A key selects one preset: whoever had the new key gives it up, and the interface hears.
    for (int32_t i = 0; code != 0 && i < int32_t(getNumPresets()); ++i) {
        PresetDetail* p = getPresetDetail(i);
        if (!p || p == oldPreset || p == newPreset || p->getKeyAssign() != code)
            continue;
        removeKeyAssn(p);
        p->setKeyAssign(0);
        publishPresetRecord(kPropPresetDetail, i, p);
    }
    removeKeyAssn(oldPreset);
    setupKeyAssn(newPreset);
}

void Group::setupPresetAssignments()
{
    for (int32_t i = 0; i < int32_t(getNumPresets()); ++i) {
        PresetDetail* p = getPresetDetail(i);
        if (!p)
            continue;
        if (p->getMidiAssignType() != PresetDetail::kAssignNone)
            setupMidiAssn(p);
        if (p->getKeyAssign() != 0)
            setupKeyAssn(p);
    }
}

void Group::handlePresetKeyEvent(ostrel_base::Event* event)
{
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* code = message ? dynamic_cast<Integer*>(message->getValueObject()) : nullptr;
    if (!code) {
        logError("Group.handlePresetKeyEvent, no key code\n");
        return;
    }
    handlePresetKey(code->getValue());
}

void Group::handlePresetKey(int32_t keyCode)
{
    if (PresetDetail* p = presetForKeyCode(keyCode))
        setNextPresetNumParam(p->getPresetNum());
}

// --- incoming MIDI ---

void Group::handlePresetMidiEvent(ostrel_base::Event* event)
{
    auto* midi = dynamic_cast<MidiEvent*>(event);
    if (!midi)
        return;
    if (midi->getType() == MidiEvent::kProgramChange)
        log("Group. got Midi PC event!\n");
    if (handleMidiLearn(midi))
        return;
    if (midi->getType() == MidiEvent::kProgramChange && midi->getNoteNumber() == int32_t(kExitLoopProgram)) {
        setExitLoop(1);
        return;
    }
    // A note-on of velocity 0 ends a note: it asks for nothing.
    if (midi->getType() == MidiEvent::kNoteOn && !midi->isNoteOn())
        return;
    if (PresetDetail* p = presetForMidiKey(uint32_t(midi->hash())))
        setNextPresetNumParam(p->getPresetNum());
}

bool Group::handleMidiLearn(ostrel_base::Event* event)
{
    auto* midi = dynamic_cast<MidiEvent*>(event);
    if (!lastCommand || !midi)
        return false;
    auto* request = dynamic_cast<ostrel_event::PropertyCommand*>(lastCommand);
    const int32_t presetNum = request ? int32_t(request->getPropertyId()) : -1;
    PresetDetail* preset = getPresetDetail(presetNum);
    if (!preset) {
        logError("Group.handleMidiLearn, invalid preset num: %d\n", int(presetNum));
        return false;
    }
    removeMidiAssn(preset);
    // The channel as the event's key carries it, so that the same event finds the preset.
    const uint32_t channel = midi->getChannelWord();
    if (midi->getType() == MidiEvent::kProgramChange) {
        preset->setMidiAssignType(PresetDetail::kAssignProgram);
    } else if (midi->isNoteOn()) {
        preset->setMidiAssignType(PresetDetail::kAssignNote);
    } else {
        preset->setMidiAssignType(PresetDetail::kAssignNone);
        return false;
    }
    preset->setMidiAssignChannel(channel);
    preset->setMidiAssignNumber(uint32_t(midi->getNoteNumber()));
    setupMidiAssn(preset);
    releaseAndClear(lastCommand);
    return true;
}

void Group::setLastCommand(ostrel_base::Event* command)
{
    if (command == lastCommand)
        return;
    if (command)
        command->retain();
    releaseAndClear(lastCommand);
    lastCommand = command;
}

} // namespace ostrel_model
