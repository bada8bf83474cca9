#pragma once
// The set-up of a Livid Ohm RGB (set-up type 2): an 8 x 8 grid of buttons and a few function
// buttons, all read as notes, whose LEDs are lit by one system-exclusive message that carries
// every LED at once. The dispatch numbers the pads and writes that message itself, so the spec
// builds no LED events; it keeps the classic utilities only for the colour names, and has no
// compatibility mode. A stored grid segment is read and then replaced by the device's own
// shape (grid type 0, 8 x 8).
//
// Threads: the domain that holds it; other domains get clones.

#include "model/remote/grid/GridControllerSpec.h"

namespace ostrel_model {

class OhmControllerSpec : public GridControllerSpec {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ogcs");
    static constexpr const char* kClassName = "OhmControllerSpec";
    // An empty segment: its header only.
    static constexpr uint32_t kOwnSegmentSize = 8;

    static OhmControllerSpec* create(ostrel_base::MemoryManager* mm)
    {
        return ostrel_base::create<OhmControllerSpec>(mm);
    }

    OhmControllerSpec* clone() override;
    RemoteDispatchInterface* createRemoteDispatch(uint32_t broadcast, ostrel_base::HashMap* sources,
                                                  ostrel_base::HashMap* destinations, ostrel_base::Object* ref1,
                                                  ostrel_base::Object* ref2) override;
    RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t index,
                                                ostrel_base::Object* ref1, ostrel_base::Object* ref2) override;
    // Always the classic utilities, for the colour names.
    void setupForRemoteControl() override;
    uint32_t getCompatMode() override { return 0; }
    // The dispatch writes every LED itself: no events here.
    ostrel_event::MidiEvent* makeGridNoteEvent(ostrel_base::MemoryManager*, uint32_t, uint32_t, uint32_t) override
    {
        return nullptr;
    }
    ostrel_event::MidiEvent* makeTopButtonEvent(ostrel_base::MemoryManager*, uint32_t, uint32_t) override
    {
        return nullptr;
    }
    ostrel_event::MidiEvent* makeSceneButtonEvent(ostrel_base::MemoryManager*, uint32_t, uint32_t) override
    {
        return nullptr;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kOwnSegmentSize; }
    uint32_t streamSize() override { return GridControllerSpec::streamSize() + kOwnSegmentSize; }
    void print() override;
};

} // namespace ostrel_model
