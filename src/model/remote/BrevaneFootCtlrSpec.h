#pragma once
// The set-up of a looper pedal board (set-up type 8, offered when the user default
// "EnableBrevane" is on): foot switches and expression pedals that step through the session's
// sampler modules and record, overdub, multiply, replace, undo, redo and clear the current
// buffer of the selected one, switch its buffer, toggle half speed and reverse of its current
// zone, and set feedback, input level and filter cutoff. A new MIDI spec holds unassigned
// controls (learnt in the set-up dialog) for its keys, a new OSC spec the "/1/..." addresses.
// It makes the pedal board's dispatch and manager.
//
// Keys: 2 next module, 4 next buffer, 10..18 the looper's switches, 20..22 the continuous
// controls; the board never gets MIDI back.
//
// Threads: the domain that holds it (dispatcher or engine); other domains get clones.

#include "model/remote/ControllerSpec.h"

namespace ostrel_model {

class BrevaneFootCtlrSpec : public ControllerSpec {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("bfcs");
    static constexpr const char* kClassName = "BrevaneFootCtlrSpec";
    // Header and four words.
    static constexpr uint32_t kBfSegmentSize = 8 + 16;
    static constexpr uint32_t kMidiForm = 4006;
    static constexpr uint32_t kOscForm = 4500;
    static constexpr uint32_t kControlCount = 8;

    enum Key : uint32_t {
        kNextModule = 2,
        kNextBuffer = 4,
        kRecord = 10,
        kOverdub = 11,
        kMultiply = 12,
        kReplace = 13,
        kUndo = 14,
        kRedo = 15,
        kClearBuffer = 16,
        kHalfspeed = 17,
        kReverse = 18,
        kFeedbackLvl = 20,
        kInputLvl = 21,
        kFilterCutoff = 22,
    };

    // The keys a new spec describes, in key order.
    static constexpr uint32_t kKeys[] = {2, 4, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22};
    // The order in which the dispatch tries the keys on an incoming event: the looper's
    // controls before navigation.
    static constexpr uint32_t kMatchOrder[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 2, 4};

    // An empty spec (no controls), as a stream reader makes it.
    static BrevaneFootCtlrSpec* create(ostrel_base::MemoryManager* mm)
    {
        return ostrel_base::create<BrevaneFootCtlrSpec>(mm);
    }
    static BrevaneFootCtlrSpec* cast(Object* o) { return dynamic_cast<BrevaneFootCtlrSpec*>(o); }
    // A new spec with the default controls of `eventKind` (4006 or 4500; others get none);
    // the count is always 8.
    static BrevaneFootCtlrSpec* create(ostrel_base::MemoryManager* mm, uint32_t controlCount, uint32_t knobsFlag,
                                       uint32_t buttonsFlag, uint32_t eventKind);

    // Keys whose press acts once (never a toggle): next module, next buffer, undo, redo, clear.
    static bool isTriggerKey(uint32_t key);
    // The default OSC address of `key`, or null.
    static const char* defaultOscAddress(uint32_t key);

    // --- ControllerSpec ---
    BrevaneFootCtlrSpec* clone() override;
    RemoteDispatchInterface* createRemoteDispatch(uint32_t broadcast, ostrel_base::HashMap* sources,
                                                  ostrel_base::HashMap* destinations, ostrel_base::Object* ref1,
                                                  ostrel_base::Object* ref2) override;
    RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t index,
                                                ostrel_base::Object* ref1, ostrel_base::Object* ref2) override;
    ostrel_base::String* descriptionForKey(uint32_t key) override;
    uint32_t needsMidiOutput() override { return 0; }
    uint32_t usesMidiChannel() override { return 1; }

    // The value `event` carries for `key`: a controller's value, 1 for a trigger key pressed
    // by a program change or note-on, otherwise the flipped toggle state (0 or 1) of the
    // program or note number; an OSC event's first float; 0 for anything else (a note-off
    // included) or with no control at `key`. controlKind (may be null) gets the control's kind.
    float valueForEvent(ostrel_base::Event* event, uint32_t key, uint32_t* controlKind);

    uint32_t getKnobsFlag() const { return knobsFlag; }
    uint32_t getButtonsFlag() const { return buttonsFlag; }
    uint32_t getControlCount() const { return controlCount; }
    uint32_t getEventKind() const { return eventKind; }

    // --- Object ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kBfSegmentSize; }
    uint32_t streamSize() override { return ControllerSpec::streamSize() + kBfSegmentSize; }
    void print() override;

private:
    void setupDefaultMetas();

    uint32_t knobsFlag = 1;
    uint32_t buttonsFlag = 1;
    uint32_t controlCount = kControlCount;
    uint32_t eventKind = kMidiForm;
};

} // namespace ostrel_model
