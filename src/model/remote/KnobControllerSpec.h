#pragma once
// The set-up of a knob box (set-up types 5 and 6): eight knobs or faders and eight buttons
// with navigation buttons (stack, module, page, section), master and alternate volume and
// mute, transport, bookmark buttons and, on an OSC surface, name and value labels and step
// lights. A new spec holds the default controller numbers (MIDI) or "/1/..." addresses (OSC)
// of its form; it makes the knob dispatch and the knob manager.
//
// Keys: 1..4 select knobs, 5..12 navigation, 13..21 outputs and transport, 22..25 labels,
// 30 + i knobs, 70 + i buttons, 110 + i bookmarks, 143 set bookmark, 190/230/270/310 + i
// the OSC labels and step lights.
//
// Threads: the domain that holds it (dispatcher or engine); other domains get clones.

#include "model/remote/ControllerSpec.h"

namespace ostrel_model {

class KnobControllerSpec : public ControllerSpec {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("kncs");
    static constexpr const char* kClassName = "KnobControllerSpec";
    // Header and four words.
    static constexpr uint32_t kKnobSegmentSize = 8 + 16;
    static constexpr uint32_t kMidiForm = 4006;
    static constexpr uint32_t kOscForm = 4500;
    static constexpr uint32_t kControlCount = 8;

    enum Key : uint32_t {
        kStackSelect = 1,
        kModuleSelect = 2,
        kPageSelect = 3,
        kSectionSelect = 4,
        kPrevStack = 5,
        kNextStack = 6,
        kPrevModule = 7,
        kNextModule = 8,
        kPrevPage = 9,
        kNextPage = 10,
        kPrevSection = 11,
        kNextSection = 12,
        kMasterVolume = 13,
        kLastTransport = 21,
        kGroupName = 22,
        kSectionName = 25,
        kFirstKnob = 30,
        kFirstButton = 70,
        kFirstBookmark = 110,
        kSetBookmark = 143,
        kFirstKnobName = 190,
        kFirstKnobValue = 230,
        kFirstButtonName = 270,
        kFirstStepLed = 310,
    };
    // Controller numbers of the MIDI defaults.
    static constexpr int32_t kFirstNavController = 24;  // keys 5..21
    static constexpr int32_t kFirstKnobController = 41; // keys 30..37
    static constexpr int32_t kFirstButtonController = 49;
    static constexpr int32_t kFirstBookmarkController = 57;
    static constexpr uint32_t kMidiBookmarks = 8;
    static constexpr uint32_t kOscBookmarks = 16;
    // Each labelled range covers this many keys.
    static constexpr uint32_t kRangeKeys = 33;
    static constexpr uint32_t kMaxKnobKey = kFirstStepLed + kRangeKeys - 1;

    // An empty spec (no controls, form 0), as a stream reader makes it.
    static KnobControllerSpec* create(ostrel_base::MemoryManager* mm)
    {
        return ostrel_base::create<KnobControllerSpec>(mm);
    }
    static KnobControllerSpec* cast(Object* o) { return dynamic_cast<KnobControllerSpec*>(o); }
    // A new spec with the defaults of `eventKind` (4006 or 4500); the count is always 8.
    static KnobControllerSpec* create(ostrel_base::MemoryManager* mm, uint32_t controlCount, uint32_t knobsFlag,
                                      uint32_t buttonsFlag, uint32_t eventKind);

    // --- ControllerSpec ---
    KnobControllerSpec* clone() override;
    RemoteDispatchInterface* createRemoteDispatch(uint32_t broadcast, ostrel_base::HashMap* sources,
                                                  ostrel_base::HashMap* destinations, ostrel_base::Object* ref1,
                                                  ostrel_base::Object* ref2) override;
    RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t index,
                                                ostrel_base::Object* ref1, ostrel_base::Object* ref2) override;
    ostrel_base::String* descriptionForKey(uint32_t key) override;
    uint32_t usesMidiChannel() override { return 1; }
    // Nothing is sent back to a MIDI box (the feedback is OSC's): it runs on an input alone.
    uint32_t needsMidiOutput() override { return 0; }
    // The step lights reach past 255.
    uint32_t maxEventKey() const override { return kMaxKnobKey; }

    // The first knob (0..7) whose control matches `event`, or -1.
    int32_t indexForParamKnobMatching(ostrel_base::Event* event);
    // The first button (0..7) whose control matches `event`, or -1.
    int32_t indexForButtonMatching(ostrel_base::Event* event);
    EventMeta* metaForParamKnobMatching(ostrel_base::Event* event);
    EventMeta* getParamKnobMeta(uint32_t i) { return getEventMeta(kFirstKnob + i); }
    // A control change's value (0..1) or an OSC event's first float; 0 for anything else or
    // with no control at `key`. controlKind (may be null) gets the control's kind.
    float valueForEvent(ostrel_base::Event* event, uint32_t key, uint32_t* controlKind);

    uint32_t getKnobsFlag() const { return knobsFlag; }
    uint32_t getButtonsFlag() const { return buttonsFlag; }
    uint32_t getControlCount() const { return controlCount; }
    uint32_t getEventKind() const { return eventKind; }

    // --- Object ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kKnobSegmentSize; }
    uint32_t streamSize() override { return ControllerSpec::streamSize() + kKnobSegmentSize; }
    void print() override;

private:
    void setupDefaultMidiMetas();
    void setupDefaultOscMetas();
    int32_t firstMatching(uint32_t firstKey, ostrel_base::Event* event);

    uint32_t knobsFlag = 1;
    uint32_t buttonsFlag = 1;
    uint32_t controlCount = kControlCount;
    uint32_t eventKind = 0;
};

} // namespace ostrel_model
