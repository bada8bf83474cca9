#pragma once
// The set-up of an Ableton Push (set-up type 10): a pad grid of 8 x 8 velocity-sensitive pads,
// mode and arrow buttons, eight encoders and a master encoder, and a display of four lines of
// 68 characters. The dispatch numbers the pads and writes the lights and the display itself,
// so this set-up makes no LED events; it keeps the classic utilities only for the colour names.
// There is no compatibility mode, and the grid is always 8 x 8 with grid type 0 once read
// back, whatever a stored record says.
//
// Threads: the domain that holds it; other domains get clones.

#include "model/remote/grid/GridControllerSpec.h"

namespace ostrel_model {

class PushControllerSpec : public GridControllerSpec {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pucs");
    static constexpr const char* kClassName = "PushControllerSpec";
    static constexpr uint32_t kSetupType = 10;
    // An empty segment: its header only.
    static constexpr uint32_t kOwnSegmentSize = 8;

    static PushControllerSpec* create(ostrel_base::MemoryManager* mm)
    {
        return ostrel_base::create<PushControllerSpec>(mm);
    }
    // A spec with the given grid fields (compatibility mode off).
    static PushControllerSpec* create(ostrel_base::MemoryManager* mm, uint32_t gridType, uint32_t columns,
                                      uint32_t rows);

    PushControllerSpec* clone() override;
    RemoteDispatchInterface* createRemoteDispatch(uint32_t broadcast, ostrel_base::HashMap* sources,
                                                  ostrel_base::HashMap* destinations, ostrel_base::Object* ref1,
                                                  ostrel_base::Object* ref2) override;
    RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t index,
                                                ostrel_base::Object* ref1, ostrel_base::Object* ref2) override;
    // Always the classic utilities, for the colour names.
    void setupForRemoteControl() override;
    uint32_t getCompatMode() override { return 0; }
    // The dispatch writes every light itself.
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
    void init(uint32_t autorelease) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kOwnSegmentSize; }
    uint32_t streamSize() override { return GridControllerSpec::streamSize() + kOwnSegmentSize; }
    void print() override;

private:
    // The grid fields a set-up has when it is made fresh or read back.
    void setLoadedGridFields();
};

} // namespace ostrel_model
