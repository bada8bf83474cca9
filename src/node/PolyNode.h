#pragma once
// The voices of one polyphonic sound source. Note events start and release voices; when no
// voice is free the newest sounding voice is faded out fast and the note waits for it. The
// owning module is called back when a voice starts a note, when a note-off reaches it and
// when a channel-99 voice is released, so it can set the voice up and join in its release.
// Its playing voices are mixed into the buffer it renders into; with more than one voice
// sounding it needs an output buffer of its own (setBuffer) to mix through, since a voice
// overwrites the buffer it renders into.
//
// Threads: engine domain. The voices are made in advance, between render calls; note
// handling, stealing, release and render run on the render thread and only move references
// between lists made in advance: they never allocate (except the list of a zone on its first
// note), lock or log to standard I/O directly.

#include "node/Node.h"

namespace ostrel_base {
class ArrayList;
class Stack;
}

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {
class Module;
}

namespace ostrel_node {

class SynthNode;

class PolyNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nply");
    static constexpr const char* kClassName = "PolyNode";
    static constexpr uint32_t kListCapacity = 16;
    // The owner's private channel: its voices tell the owner when they are released.
    static constexpr uint32_t kOwnerChannel = 99;

    // Without voices, key range 0 to 127. Autoreleased.
    static PolyNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph);
    static PolyNode* cast(Object* o) { return ostrel_base::objectCast<PolyNode>(o); }

    // --- Object and node operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the lists and the stack.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void setEngineContext(ostrel_model::EngineContext*) override {}
    uint32_t needsBeginCycle() override { return 0; }
    // Empties the waiting list; every voice is reset and stopped at once.
    void resetState() override;
    // Zeroes `buffer` and mixes every voice whose envelope is active into it.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    // --- voices ---
    // Appends the voice to the voices and pushes it on the free stack.
    void addVoice(SynthNode* voice);
    uint32_t getNumVoices() const;
    SynthNode* getVoice(uint32_t index) const;
    ostrel_base::ArrayList* getVoiceList() const { return voices; }
    uint32_t getNumActiveVoices() const;
    SynthNode* getActiveVoice(uint32_t index) const;
    ostrel_base::ArrayList* getActiveVoiceList() const { return playing; }
    uint32_t getNumFreeVoices() const;
    uint32_t getNumWaitingNotes() const;
    ostrel_event::MidiEvent* getWaitingNote(uint32_t index) const;

    // --- notes ---
    // Note-on starts (or steals) a voice, note-off releases the matching voices; only notes
    // inside the key range count.
    void handleNoteEvent(ostrel_event::MidiEvent* noteEvent, uint32_t startOffset);
    void startVoice(SynthNode* voice, ostrel_event::MidiEvent* noteEvent, uint32_t startOffset);
    // The voice has finished: it goes back on the free stack, or plays the first waiting note.
    void releaseVoice(SynthNode* voice);
    // Fast release of every playing voice.
    void allNotesOff();
    // The note-off of one voice: the owner's noteOffVoice, or the voice's own handler.
    void sendNoteOff(SynthNode* voice, ostrel_event::MidiEvent* noteEvent);
    // Takes the voice out of the playing and zone lists, nothing else.
    void removeVoice(SynthNode* voice);

    // --- settings ---
    void setKeyRangeLow(uint32_t note) { keyLow = note; }
    uint32_t getKeyRangeLow() const { return keyLow; }
    void setKeyRangeHigh(uint32_t note) { keyHigh = note; }
    uint32_t getKeyRangeHigh() const { return keyHigh; }
    // Not retained.
    void setChokeTarget(PolyNode* target) { chokeTarget = target; }
    PolyNode* getChokeTarget() const { return chokeTarget; }
    // Not retained.
    void setOwnerModule(ostrel_model::Module* module) { ownerModule = module; }
    ostrel_model::Module* getOwnerModule() const { return ownerModule; }
    float getLastPlayPosition() const { return lastPlayPosition; }
    void setLastPlayPosition(float fraction) { lastPlayPosition = fraction; }

    // At most `n` channels (0 reads as 1) of the buffer it renders into are cleared and mixed;
    // the further ones are left as they are, unread by a mono pan stage after the pool. Its
    // voices get the same limit.
    void setChannelLimit(uint32_t n) { channelLimit = n ? n : 1; }
    uint32_t getChannelLimit() const { return channelLimit; }

    // --- zones ---
    // Makes the list of `zone` when it has none; returns it (null for a negative zone).
    ostrel_base::ArrayList* addZoneList(int32_t zone);
    // The list of `zone`, or null.
    ostrel_base::ArrayList* getZoneList(int32_t zone) const;

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    void initPoly(NodeGraph* graph);
    void noteOff(ostrel_event::MidiEvent* noteEvent, float note);
    void noteOn(ostrel_event::MidiEvent* noteEvent, uint32_t startOffset);
    bool inKeyRange(float note) const;
    // Steals the newest voice that is not yet released; false when every one is.
    bool stealVoice();
    void leaveZone(SynthNode* voice);

    ostrel_base::ArrayList* voices = nullptr;
    ostrel_base::Stack* freeVoices = nullptr;
    ostrel_base::ArrayList* playing = nullptr;
    ostrel_base::ArrayList* zoneLists = nullptr;
    uint32_t keyLow = 0;
    uint32_t keyHigh = 127;
    float lastPlayPosition = 0.0f;
    ostrel_base::ArrayList* waitingNotes = nullptr;
    PolyNode* chokeTarget = nullptr;
    ostrel_model::Module* ownerModule = nullptr;
    uint32_t channelLimit = UINT32_MAX;
};

} // namespace ostrel_node
