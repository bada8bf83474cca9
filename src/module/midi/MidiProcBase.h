#pragma once
// What the MIDI processors and generators of this folder share (note generator, scale
// quantizers, note processor, filters, switch, controller generators, MIDI to CV):
// - their definitions as tables (ports, then parameters with key names, Bypass first for
//   the types that have it), turned into a ModuleMeta by one loop;
// - MidiProcModule: a standard module whose own stream segment is a header only and whose
//   live state is made anew by resetState whenever the module is made or read;
// - ProcType: the per-class boilerplate (create, stored default, clone, print, type code);
// - NoteMapModule: a processor that rewrites note numbers and keeps, per note sent, the note
//   it sent, so a note-off always ends the note that actually went out, and that ends those
//   notes when it is bypassed (or muted) while keys are held. The input notes it lets through
//   unchanged (bypassed, or passed beside the mapped ones) are kept too, so their note-offs
//   still go out after Bypass is turned off again; a note-off of anything else (a note it
//   mapped and has ended, one it swallowed) goes nowhere. Each ends what it sent, no more.
//
// Threads: definitions are built by whoever registers the types; a module's render,
// handleEvent and parameter hooks run on the engine domain's thread. The render paths take
// event copies and tracker records from the engine's pools; no lock, no I/O, log lines go to
// the domain's log ring.

#include "base/Log.h"
#include "model/framework/StandardModule.h"
#include "module/ModuleKit.h"
#include "module/midi/IoModuleMeta.h"

#include <cstddef>
#include <cstdint>

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {
class MediaBuffer;
class NoteTracker;
class RenderContext;
} // namespace ostrel_model

namespace ostrel_module {

struct ProcParamRow {
    uint32_t paramId;
    const char* name;
    const char* keyName; // null: the name
    IoParamRow::Kind kind;
    uint32_t flags; // a port reference's includes its 0xC0
    uint32_t arraySize;
    float min, max, dflt;
};

// A finalized, autoreleased definition: names, ports in row order, Bypass when `bypass`,
// then the parameters in row order. Null when memory ran out.
ostrel_model::ModuleMeta* buildProcModuleMeta(ostrel_base::MemoryManager* mm, const IoModuleNames& names,
                                              const IoPortRow* ports, size_t portCount, const ProcParamRow* params,
                                              size_t paramCount, bool bypass);

class MidiProcModule : public ostrel_model::StandardModule {
public:
    static constexpr uint32_t kSegmentSize = 8;

    using StandardModule::init;
    void initSelf() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }

protected:
    MidiProcModule() = default;
    // The state kept between cycles back to that of a new module (also after reading).
    virtual void resetState() {}
    virtual const char* streamLogName() const = 0;

    // The buffer of this module's port of that kind in this cycle; null when it has none.
    ostrel_model::MediaBuffer* buffer(ostrel_model::RenderContext* context, uint32_t type, uint32_t direction,
                                      uint32_t index);
    // An input's samples, null when the port is not connected.
    const float* connectedCv(ostrel_model::RenderContext* context, uint32_t index);
    // Subscribes to events of these types posted under the id of the engine rendering the group.
    void subscribeToEngine(const uint32_t* types, size_t count);
    // A retained new tracker in `slot` (the old one released).
    void remakeTracker(ostrel_model::NoteTracker*& slot);
};

// The kit's boilerplate, with the class name in the stream log lines.
template <class D, class B = MidiProcModule>
class ProcType : public ModuleKit<D, B> {
protected:
    const char* streamLogName() const override { return D::kClassName; }
};

// A processor linked into its group's MIDI chain, MIDI In (191) to MIDI Out (188): deleted
// or moved, the modules before and after it in the chain are joined again, as around an
// audio effect.
class MidiChainModule : public MidiProcModule {
public:
    static constexpr uint32_t kMidiInPort = 191;
    static constexpr uint32_t kMidiOutPort = 188;

    void autoConnect() override;
    void willBeDeleted() override;
    void moduleWillMove() override;
    void moduleWasMoved() override;

protected:
    MidiChainModule() = default;
};

// MIDI In to MIDI Out, note numbers rewritten through a note tracker.
class NoteMapModule : public MidiChainModule {
public:
    // The note-map set shared by the quantizers.
    static constexpr uint32_t kBaseNoteParam = 36;
    static constexpr uint32_t kNoteMapModeParam = 472;
    static constexpr uint32_t kAscendingMapParam = 470;
    static constexpr uint32_t kDescendingMapParam = 471;
    static constexpr uint32_t kNoteMuteParam = 381;
    // The value of a mapping that sends nothing.
    static constexpr float kNoNote = -999.0f;

    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void render(ostrel_model::RenderContext* context) override;

    ostrel_model::NoteTracker* getNoteTracker() const { return noteTracker; }
    // The input notes sent on unchanged and not yet ended.
    ostrel_model::NoteTracker* getPassTracker() const { return passTracker; }

protected:
    NoteMapModule() = default;
    void resetState() override;
    // True when the whole cycle is silenced (Bypass, or the type's own mute).
    virtual bool silenced();
    // Bypass copies the input; a muted type sends nothing.
    virtual bool passesWhenSilenced() { return true; }
    // Once per cycle before the events.
    virtual void beginCycle() {}
    // A note-on: the events it sends at `frame` (the tracker pairs them).
    virtual void noteOn(ostrel_event::MidiEvent* event, ostrel_model::MediaBuffer* out, uint32_t frame) = 0;
    // A note-off: the oldest record of its key gives the note that was sent; an input note
    // that went out unchanged gets its unchanged note-off.
    virtual void noteOff(ostrel_event::MidiEvent* event, ostrel_model::MediaBuffer* out, uint32_t frame);
    // Any other event: an unchanged copy (All Notes Off also forgets its channel's notes).
    virtual void otherEvent(ostrel_event::MidiEvent* event, ostrel_model::MediaBuffer* out, uint32_t frame);
    // Deleted: every note sent and not ended gets its note-off at frame 0.
    void endSentNotes(ostrel_model::RenderContext* context) override;
    // Silenced with notes held: their mapped note-offs at frame 0, the tracker emptied; a type
    // that sends nothing when silenced ends the unchanged notes too.
    virtual void endHeldNotes(ostrel_model::MediaBuffer* out);
    // A note-off for an input note sent on unchanged: its copy at `frame`; nothing for a note
    // that did not go out unchanged.
    void endPassedNote(ostrel_event::MidiEvent* event, ostrel_model::MediaBuffer* out, uint32_t frame);
    // An input note sent on unchanged: a copy at `frame`, kept until its note-off.
    void passNote(ostrel_event::MidiEvent* event, ostrel_model::MediaBuffer* out, uint32_t frame);
    // Sends a copy of the note-on with a new note number and records the pair.
    void sendMapped(ostrel_event::MidiEvent* event, float note, float velocity, ostrel_model::MediaBuffer* out,
                    uint32_t frame);

    ostrel_model::NoteTracker* noteTracker = nullptr; // retained
    ostrel_model::NoteTracker* passTracker = nullptr; // retained
};

} // namespace ostrel_module
