#pragma once
// Two MIDI filters in a group's MIDI chain:
// - NoteFilter passes the notes whose number, velocity and channel lie in set ranges, moved to
//   another channel if asked; every other event passes untouched;
// - MidiFilter passes whole classes of events (notes, controllers, RPN, NRPN, program change,
//   pressure, pitch bend, system-exclusive byte strings), optionally only from one channel and
//   optionally moved to another.
// Both remember where each passing note went out (its output channel, by input channel and
// note): the note-off follows its note-on there and passes whatever the settings are by then,
// so a change of Midi Channel Out or of a filter setting while keys are held leaves no note
// sounding, and Bypass, which lets everything through unchanged, keeps that book too. A
// note-off whose note-on never passed meets the tests like any other event.
//
// Threads: engine domain; render allocates the passing copies from the engine's pools only.

#include "module/midi/MidiProcBase.h"

namespace ostrel_module {

class MidiFilterBase : public MidiChainModule {
public:
    static constexpr uint32_t kChannelInParam = 408;
    static constexpr uint32_t kChannelOutParam = 409;

    void render(ostrel_model::RenderContext* context) override;

protected:
    MidiFilterBase();
    virtual void beginCycle() = 0;
    // True when the event goes on.
    virtual bool passes(ostrel_event::MidiEvent* event) = 0;
    // Whether a passing event's copy takes Midi Channel Out.
    virtual bool rechannels(ostrel_event::MidiEvent* event) = 0;
    // Deleted: every held note that passed ends where it went out, at frame 0.
    void endSentNotes(ostrel_model::RenderContext* context) override;

    int32_t channelIn = 0;
    int32_t channelOut = 0;

private:
    static constexpr int8_t kNotHeld = -1;
    // The output channel of each held note that passed, by input channel and note; kNotHeld
    // when the note is not sounding downstream.
    int8_t heldOut[16][128];

    static int32_t noteIndex(const ostrel_event::MidiEvent* event);
    // Sends the note-off of a held note to where its note-on went; false when the note is not held.
    bool endHeldNote(ostrel_event::MidiEvent* event, ostrel_model::MediaBuffer* out, uint32_t frame);
    // Forgets the held notes that went out on `outChannel` (an All Notes Off went there).
    void forgetHeldOn(uint32_t outChannel);
};

class NoteFilter : public ProcType<NoteFilter, MidiFilterBase> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nflt");
    static constexpr const char* kClassName = "NoteFilter";
    static constexpr const char* kRefStr = "Ostl_NoteFilter";
    static constexpr const char* kName = "Note Filter";
    static constexpr const char* kShortName = "NoteFilter";
    static constexpr const char* kProtoName = "NoteFilterProto";
    static constexpr const char* kCtlrClassName = "ZCNoteFilterCtlr";

    static constexpr uint32_t kMinNoteParam = 404;
    static constexpr uint32_t kMaxNoteParam = 405;
    static constexpr uint32_t kMinVelocityParam = 406;
    static constexpr uint32_t kMaxVelocityParam = 407;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

protected:
    void beginCycle() override;
    bool passes(ostrel_event::MidiEvent* event) override;
    bool rechannels(ostrel_event::MidiEvent* event) override;

private:
    int32_t minNote = 0, maxNote = 127;
    float minVelocity = 0.0f, maxVelocity = 1.0f;
};

class MidiFilter : public ProcType<MidiFilter, MidiFilterBase> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mflt");
    static constexpr const char* kClassName = "MidiFilter";
    static constexpr const char* kRefStr = "Ostl_MidiFilter";
    static constexpr const char* kName = "MIDI Filter";
    static constexpr const char* kShortName = "MidiFilter";
    static constexpr const char* kProtoName = "MidiFilterProto";
    static constexpr const char* kCtlrClassName = "ZCMidiFilterCtlr";

    static constexpr uint32_t kPassNotesParam = 385;
    static constexpr uint32_t kPassCcParam = 386;
    static constexpr uint32_t kPassRpnParam = 387;
    static constexpr uint32_t kPassNrpnParam = 388;
    static constexpr uint32_t kPassProgChangeParam = 399;
    static constexpr uint32_t kPassChPressureParam = 400;
    static constexpr uint32_t kPassAftertouchParam = 401;
    static constexpr uint32_t kPassPitchBendParam = 402;
    static constexpr uint32_t kPassSysExsParam = 403;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

protected:
    void beginCycle() override;
    bool passes(ostrel_event::MidiEvent* event) override;
    bool rechannels(ostrel_event::MidiEvent* event) override;

private:
    enum Switch { kNotes, kCc, kRpn, kNrpn, kProg, kChPressure, kAftertouch, kBend, kSysEx, kSwitches };
    bool pass[kSwitches] = {};
};

} // namespace ostrel_module
