#pragma once
// The set-up of a performance controller (set-up type 20): a box of keys and knobs on its
// first MIDI input ("Controls") and a keyboard on its second ("Keys") that play the session's
// step sequencers live. The keys choose the keyboard's mode (off, real-time record, step
// record, transpose, thru), step or jump between stacks, fire sequencer operations and group
// preset changes; the stack and global knobs and buttons reach MIDI-learned parameters. A new
// MIDI spec holds an unassigned control for every key that has one by default; the key lights
// need a MIDI output, the controls work without one.
//
// Threads: the domain that holds it (dispatcher or engine); other domains get clones.

#include "model/remote/ControllerSpec.h"

namespace ostrel_model {

class PerfCtlrSpec : public ControllerSpec {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pfcs");
    static constexpr const char* kClassName = "PerfCtlrSpec";
    static constexpr uint32_t kPerfSegmentSize = 8 + 4;
    static constexpr uint32_t kMidiForm = 4006;
    static constexpr uint32_t kOscForm = 4500;
    static constexpr uint32_t kDefaultControlCount = 8;

    // The control keys.
    enum Key : uint32_t {
        kModeOff = 1,
        kModeRtRec = 2,
        kModeStepRec = 3,
        kModeTranspose = 4,
        kModeThru = 5,
        kModeOps = 6,
        kPickStack = 7,
        kReProg = 8,
        kSeqCtl = 9,
        kPrevStack = 48,
        kNextStack = 49,
        kFirstStackKey = 50,
        kLastStackKey = 66,
        kLastDefaultStackKey = 65,
        kOpClear = 70,
        kOpErase = 71,
        kOpMute = 72,
        kOpInvert = 73,
        kOpDouble = 74,
        kOpShiftLeft = 75,
        kOpShiftRight = 76,
        kOpGenerate = 77,
        kOpEvolveX = 78,
        kOpEvolveY = 79,
        kOpEvolveZ = 80,
        kOpPrevPreset = 90,
        kOpNextPreset = 91,
        kOpDupPreset = 92,
        kOpRevertPreset = 93,
        kFirstStackKnob = 100,
        kLastStackKnob = 115,
        kFirstStackButton = 116,
        kLastStackButton = 131,
        kFirstGlobalKnob = 132,
        kLastGlobalKnob = 147,
        kFirstGlobalButton = 148,
        kLastGlobalButton = 163,
    };

    // An empty spec (form 0), as a stream reader makes it.
    static PerfCtlrSpec* create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<PerfCtlrSpec>(mm); }
    // A new spec of form `eventKind`; the MIDI form gets its default controls.
    static PerfCtlrSpec* create(ostrel_base::MemoryManager* mm, uint32_t controlCount, uint32_t eventKind);

    // --- ControllerSpec ---
    PerfCtlrSpec* clone() override;
    RemoteDispatchInterface* createRemoteDispatch(uint32_t broadcast, ostrel_base::HashMap* sources,
                                                  ostrel_base::HashMap* destinations, ostrel_base::Object* ref1,
                                                  ostrel_base::Object* ref2) override;
    RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t index,
                                                ostrel_base::Object* ref1, ostrel_base::Object* ref2) override;
    ostrel_base::String* descriptionForKey(uint32_t key) override;
    uint32_t controlTypeForKey(uint32_t key) override;
    uint32_t needsMidiOutput() override { return 0; }
    uint32_t getIoMode() override { return 3; }
    uint32_t getNavIoType() override { return 1; }
    uint32_t getEditIoType() override { return 1; }
    uint32_t usesMidiChannel() override { return eventKind == kMidiForm ? 1 : 0; }

    uint32_t getControlCount() const { return controlCount; }
    uint32_t getEventKind() const { return eventKind; }
    // Whether `key` selects a keyboard mode at the dispatch (keys 1 to 5; see the .cpp).
    static bool isModeKey(uint32_t key) { return key >= kModeOff && key <= kModeThru; }

    // --- Object ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kPerfSegmentSize; }
    uint32_t streamSize() override { return ControllerSpec::streamSize() + kPerfSegmentSize; }
    void print() override;

private:
    uint32_t controlCount = 0;
    uint32_t eventKind = 0;
};

} // namespace ostrel_model
