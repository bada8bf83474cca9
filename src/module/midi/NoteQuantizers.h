#pragma once
// Three MIDI modules that renumber the notes passing through them and send each note-off to
// the note actually sent for its note-on (NoteMapModule's tracker):
// - KestScale: between a 64-note octatonic keyboard set and every second MIDI note, four ways;
// - NoteQuantizer: onto one of the fifteen scales of ScaleHelpers about a key note;
// - ProgQuantizer ("Custom Scale"): a drawn offset per pitch class above the key note, a
//   second map for falling melodies, and a mute per pitch class.
// Everything that is not a note passes unchanged at its frame.
//
// Threads: as NoteMapModule; the per-event trace lines go to the engine domain's log ring.

#include "module/midi/MidiProcBase.h"

namespace ostrel_module {

class KestScale : public ProcType<KestScale, NoteMapModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("kest");
    static constexpr const char* kClassName = "KestScale";
    static constexpr const char* kRefStr = "Ostl_KestScale";
    static constexpr const char* kName = "Kestrin Scale Quantizer";
    static constexpr const char* kShortName = "KestScale";
    static constexpr const char* kProtoName = "KestScaleProto";
    static constexpr const char* kCtlrClassName = "ZCKestScaleCtlr";

    static constexpr uint32_t kModeParam = 759;
    enum Mode : int32_t { kEncodeUpper = 0, kEncodeLower = 1, kDecodeUpper = 2, kDecodeLower = 3 };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // The four mappings: the note sent for `note`, or kNoNote (-999) when `note` is not a
    // whole member of the mode's input set. Pure; the member forms log their trace line.
    static float encodeUpper(float note);
    static float encodeLower(float note);
    static float decodeUpper(float note);
    static float decodeLower(float note);
    static float map(int32_t mode, float note);
    float quantEncodeUpper(float note);
    float quantEncodeLower(float note);
    float quantDecodeUpper(float note);
    float quantDecodeLower(float note);

protected:
    void noteOn(ostrel_event::MidiEvent* event, ostrel_model::MediaBuffer* out, uint32_t frame) override;
    void otherEvent(ostrel_event::MidiEvent* event, ostrel_model::MediaBuffer* out, uint32_t frame) override;
    void noteOff(ostrel_event::MidiEvent* event, ostrel_model::MediaBuffer* out, uint32_t frame) override;

private:
    void traceEvent(ostrel_event::MidiEvent* event, uint32_t frame);
};

class NoteQuantizer : public ProcType<NoteQuantizer, NoteMapModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nqnt");
    static constexpr const char* kClassName = "NoteQuantizer";
    static constexpr const char* kRefStr = "Ostl_NoteQuantizer";
    static constexpr const char* kName = "Note Quantizer";
    static constexpr const char* kShortName = "NoteQuantizer";
    static constexpr const char* kProtoName = "NoteQuantizerProto";
    static constexpr const char* kCtlrClassName = "ZCNoteQuantizerCtlr";

    static constexpr uint32_t kQuantizeModeParam = 56;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

protected:
    void beginCycle() override;
    void noteOn(ostrel_event::MidiEvent* event, ostrel_model::MediaBuffer* out, uint32_t frame) override;

private:
    int32_t mode = 0;
    int32_t baseNote = 0;
};

class ProgQuantizer : public ProcType<ProgQuantizer, NoteMapModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pqnt");
    static constexpr const char* kClassName = "ProgQuantizer";
    static constexpr const char* kRefStr = "Ostl_ProgQuantizer";
    static constexpr const char* kName = "Custom Scale";
    static constexpr const char* kShortName = "CustomScale";
    static constexpr const char* kProtoName = "ProgQuantizerProto";
    static constexpr const char* kCtlrClassName = "ZCProgQuantizerCtlr";

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // The mapped note (not limited to 0..127), or kNoNote for a muted pitch class. Reads the
    // maps, mutes and map mode against lastNoteIn; does not update it.
    float quantizeNoteByMap(int32_t baseNote, float note);
    float getLastNoteIn() const { return lastNoteIn; }

protected:
    void resetState() override;
    void beginCycle() override;
    void noteOn(ostrel_event::MidiEvent* event, ostrel_model::MediaBuffer* out, uint32_t frame) override;

private:
    float lastNoteIn = 0.0f;
    int32_t baseNote = 0;
};

} // namespace ostrel_module
