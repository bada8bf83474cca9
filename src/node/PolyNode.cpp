#include "node/PolyNode.h"

#include "base/ArrayList.h"
#include "base/Stack.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Module.h"
#include "node/SynthNode.h"

#include <typeinfo>

namespace ostrel_node {

using ostrel_base::ArrayList;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

// Takes `obj` out of `list` by identity (equals might match another object).
bool removePointer(ArrayList* list, const void* obj)
{
    const int32_t index = list ? list->indexOfPointer(obj) : -1;
    if (index < 0)
        return false;
    list->removeAt(uint32_t(index));
    return true;
}

} // namespace

PolyNode* PolyNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph)
{
    PolyNode* node = Object::construct<PolyNode>(mm);
    if (node)
        node->initPoly(graph);
    return node;
}

void PolyNode::initPoly(NodeGraph* graph)
{
    initNode(graph);
    voices = ArrayList::create(MM(), 0, kListCapacity);
    freeVoices = ostrel_base::Stack::create(MM(), kListCapacity);
    if (freeVoices)
        freeVoices->retain();
    playing = ArrayList::create(MM(), 0, kListCapacity);
    zoneLists = ArrayList::create(MM(), 0, kListCapacity);
    waitingNotes = ArrayList::create(MM(), 0, kListCapacity);
}

void PolyNode::deInit()
{
    ostrel_base::releaseAndClear(waitingNotes);
    ostrel_base::releaseAndClear(zoneLists);
    ostrel_base::releaseAndClear(playing);
    ostrel_base::releaseAndClear(freeVoices);
    ostrel_base::releaseAndClear(voices);
    chokeTarget = nullptr;
    ownerModule = nullptr;
    Node::deInit();
}

void PolyNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    Object* parts[] = {voices, freeVoices, playing, zoneLists, waitingNotes};
    for (Object* part : parts)
        if (part)
            visitor->visit(part, arg);
}

// --- voices ---

void PolyNode::addVoice(SynthNode* voice)
{
    if (!voice)
        return;
    voices->add(voice);
    freeVoices->push(voice);
}

uint32_t PolyNode::getNumVoices() const { return voices->size(); }

SynthNode* PolyNode::getVoice(uint32_t index) const { return static_cast<SynthNode*>(voices->get(index)); }

uint32_t PolyNode::getNumActiveVoices() const { return playing->size(); }

SynthNode* PolyNode::getActiveVoice(uint32_t index) const { return static_cast<SynthNode*>(playing->get(index)); }

uint32_t PolyNode::getNumFreeVoices() const { return freeVoices->size(); }

uint32_t PolyNode::getNumWaitingNotes() const { return waitingNotes->size(); }

MidiEvent* PolyNode::getWaitingNote(uint32_t index) const
{
    return static_cast<MidiEvent*>(waitingNotes->get(index));
}

// --- notes ---

bool PolyNode::inKeyRange(float note) const { return note >= float(keyLow) && note <= float(keyHigh); }

void PolyNode::handleNoteEvent(MidiEvent* noteEvent, uint32_t startOffset)
{
    if (!noteEvent)
        return;
    const float note = noteEvent->getData1();
    if (noteEvent->isNoteOff()) {
        if (inKeyRange(note))
            noteOff(noteEvent, note);
    } else if (noteEvent->isNoteOn()) {
        if (inKeyRange(note))
            noteOn(noteEvent, startOffset);
    }
}

void PolyNode::noteOff(MidiEvent* noteEvent, float note)
{
    const int32_t tag = noteEvent->getTag();
    // Backwards: the owner's handler may release a voice and shorten the list.
    for (uint32_t i = playing->size(); i-- > 0;) {
        SynthNode* voice = getActiveVoice(i);
        if (!voice || voice->getNoteValue() != note || voice->getEnvelopeStage() == EnvelopeNode::kRelease)
            continue;
        if (tag != -1 && voice->getZone() != tag)
            continue;
        sendNoteOff(voice, noteEvent);
    }
    for (uint32_t i = 0; i < waitingNotes->size(); ++i) {
        if (getWaitingNote(i)->getData1() == note) {
            waitingNotes->removeAt(i);
            break;
        }
    }
}

void PolyNode::sendNoteOff(SynthNode* voice, MidiEvent* noteEvent)
{
    if (!voice)
        return;
    if (voice->hasModNodes()) {
        if (ownerModule)
            ownerModule->noteOffVoice(voice, noteEvent);
    } else {
        voice->handleMidiEvent(noteEvent);
    }
}

void PolyNode::noteOn(MidiEvent* noteEvent, uint32_t startOffset)
{
    if (chokeTarget && chokeTarget != this)
        chokeTarget->resetState();
    if (freeVoices->size() > 0) {
        startVoice(static_cast<SynthNode*>(freeVoices->pop()), noteEvent, startOffset);
        return;
    }
    // The stolen voice fades out fast; the note starts on it once it is back.
    if (stealVoice())
        waitingNotes->add(noteEvent);
}

bool PolyNode::stealVoice()
{
    for (uint32_t i = playing->size(); i-- > 0;) {
        SynthNode* voice = getActiveVoice(i);
        if (voice && !voice->isReleased()) {
            voice->abort();
            return true;
        }
    }
    return false;
}

void PolyNode::startVoice(SynthNode* voice, MidiEvent* noteEvent, uint32_t startOffset)
{
    if (!voice || !noteEvent)
        return;
    if (!voice->hasModNodes()) {
        playing->add(voice);
        voice->handleMidiEvent(noteEvent);
        return;
    }
    voice->resetState();
    voice->setNoteValue(noteEvent->getData1());
    if (noteEvent->getChannelWord() == kOwnerChannel)
        voice->setFlags(voice->getFlags() | SynthNode::kFlagChannel99);
    playing->add(voice);
    const int32_t zone = noteEvent->getTag();
    if (zone >= 0) {
        ArrayList* list = addZoneList(zone);
        if (list)
            list->add(voice);
    }
    voice->setZone(zone);
    if (ownerModule)
        ownerModule->prepareNote(voice, noteEvent);
    voice->setStartOffset(startOffset);
}

void PolyNode::releaseVoice(SynthNode* voice)
{
    // A voice that is not playing is free already: pushing it again would hand it out twice.
    if (!voice || playing->indexOfPointer(voice) < 0)
        return;
    if (ownerModule && (voice->getFlags() & SynthNode::kFlagChannel99))
        ownerModule->voiceReleased(voice, 0, 0, 0, 0);
    if (VoiceSample* sample = voice->getVoiceSample()) {
        const float frames = sample->getFrameCount();
        if (frames > 0.0f)
            lastPlayPosition = sample->getPlayPosition() / frames;
    }
    voice->retain(); // leaving the playing list must not end it
    removeVoice(voice);
    voice->setZone(-1);
    if (waitingNotes->size() == 0) {
        freeVoices->push(voice);
    } else {
        MidiEvent* next = getWaitingNote(0);
        next->retain();
        waitingNotes->removeAt(0);
        startVoice(voice, next, 0);
        next->release();
    }
    voice->release();
}

void PolyNode::removeVoice(SynthNode* voice)
{
    if (!voice)
        return;
    removePointer(playing, voice);
    leaveZone(voice);
}

void PolyNode::leaveZone(SynthNode* voice)
{
    const int32_t zone = voice->getZone();
    if (zone < 0)
        return;
    ArrayList* list = getZoneList(zone);
    if (!list) {
        log("PolyNode, no zoneList for zone: %d\n", int(zone));
        return;
    }
    removePointer(list, voice);
}

void PolyNode::allNotesOff()
{
    for (uint32_t i = playing->size(); i-- > 0;)
        if (SynthNode* voice = getActiveVoice(i))
            voice->abort();
}

// --- zones ---

ArrayList* PolyNode::addZoneList(int32_t zone)
{
    if (zone < 0)
        return nullptr;
    ArrayList* list = getZoneList(zone);
    if (list)
        return list;
    list = ArrayList::create(MM(), kListCapacity);
    if (list)
        zoneLists->set(uint32_t(zone), list);
    return list;
}

ArrayList* PolyNode::getZoneList(int32_t zone) const
{
    return zone < 0 ? nullptr : static_cast<ArrayList*>(zoneLists->get(uint32_t(zone)));
}

// --- state and rendering ---

void PolyNode::resetState()
{
    waitingNotes->removeAll();
    for (uint32_t i = 0; i < voices->size(); ++i) {
        SynthNode* voice = getVoice(i);
        voice->resetState();
        voice->abortHardStop();
    }
}

namespace {

// `buffer` as a plain audio buffer of the exact class, whose clearing and mixing the limited
// calls repeat channel for channel; null for anything else (a subclass may clear its own way).
ostrel_model::MediaBufferAudio* polyPlainAudio(MediaBuffer* buffer)
{
    return buffer && typeid(*buffer) == typeid(ostrel_model::MediaBufferAudio)
               ? static_cast<ostrel_model::MediaBufferAudio*>(buffer)
               : nullptr;
}

} // namespace

MediaBuffer* PolyNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!buffer)
        return buffer;
    // With a channel limit the channels past it are neither cleared nor mixed: nothing reads
    // them, and clearing them is a good share of a one-voice cycle.
    const uint32_t limit = channelLimit;
    ostrel_model::MediaBufferAudio* plainBuffer = limit != UINT32_MAX ? polyPlainAudio(buffer) : nullptr;
    if (plainBuffer)
        plainBuffer->releaseMidiEventsInChannels(limit);
    else
        buffer->releaseMidiEvents();
    MediaBuffer* own = outputBuffer;
    ostrel_model::MediaBufferAudio* plainOwn = plainBuffer ? polyPlainAudio(own) : nullptr;
    // The voice list is a plain ArrayList made here, filled between render calls: its count
    // and slots are read without the virtual calls, as every voice is asked every cycle.
    const uint32_t count = voices->ArrayList::size();
    for (uint32_t i = 0; i < count; ++i) {
        auto* voice = static_cast<SynthNode*>(voices->ArrayList::get(i));
        if (!voice->isEnvelopeActive())
            continue;
        if (!own) {
            voice->render(renderContext, buffer);
            continue;
        }
        if (plainOwn)
            plainOwn->clearChannels(limit);
        else
            own->clearBuffer();
        // A plain voice adds itself into `buffer` while it renders, when it can; otherwise,
        // and for the other voice classes, the own buffer is added after the render.
        bool mixed = false;
        if (typeid(*voice) == typeid(SynthNode))
            mixed = voice->renderMixing(renderContext, own, buffer, plainOwn != nullptr);
        else
            voice->render(renderContext, own);
        if (mixed)
            continue;
        if (plainOwn)
            plainBuffer->addFromChannels(own, limit);
        else
            buffer->addFrom(own);
    }
    return buffer;
}

} // namespace ostrel_node
