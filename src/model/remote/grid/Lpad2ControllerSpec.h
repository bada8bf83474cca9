#pragma once
// The set-up of the Launchpad MK2 (type 18) and, through `LpadModelSpec`, of the X (24), PRO
// (19), PRO 3 (22) and Mini 3 (23). The family numbers its pads itself (in the dispatch) and
// keeps the classic utilities only for the colour names; it has no compatibility mode: a
// stored grid segment is read and then replaced by the family's own values. The later models
// use the set-up's MIDI channel.
//
// Threads: the domain that holds it; other domains get clones.

#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/LpadModel.h"

namespace ostrel_model {

class Lpad2ControllerSpec : public GridControllerSpec {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("l2cs");
    static constexpr const char* kClassName = "Lpad2ControllerSpec";
    // An empty segment: its header only.
    static constexpr uint32_t kOwnSegmentSize = 8;

    static Lpad2ControllerSpec* create(ostrel_base::MemoryManager* mm)
    {
        return ostrel_base::create<Lpad2ControllerSpec>(mm);
    }

    // The numbers of this model.
    virtual const LpadModel& model() const { return LpadModel::kMk2; }
    // A fresh spec of the same class (autoreleased).
    virtual Lpad2ControllerSpec* makeSameClass() { return create(MM()); }

    Lpad2ControllerSpec* clone() override;
    RemoteDispatchInterface* createRemoteDispatch(uint32_t broadcast, ostrel_base::HashMap* sources,
                                                  ostrel_base::HashMap* destinations, ostrel_base::Object* ref1,
                                                  ostrel_base::Object* ref2) override;
    RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t index,
                                                ostrel_base::Object* ref1, ostrel_base::Object* ref2) override;
    // Always the classic utilities, for the colour names.
    void setupForRemoteControl() override;
    uint32_t getCompatMode() override { return 0; }
    uint32_t mapColor(uint32_t colour) override { return lpad2PaletteIndex(colour); }
    // The dispatch numbers pads and right-hand buttons itself: none here.
    ostrel_event::MidiEvent* makeGridNoteEvent(ostrel_base::MemoryManager*, uint32_t, uint32_t, uint32_t) override
    {
        return nullptr;
    }
    ostrel_event::MidiEvent* makeSceneButtonEvent(ostrel_base::MemoryManager*, uint32_t, uint32_t) override
    {
        return nullptr;
    }
    // Control change of the model's top-button number on channel index 0, mapped colour.
    ostrel_event::MidiEvent* makeTopButtonEvent(ostrel_base::MemoryManager* mm, uint32_t index,
                                                uint32_t colour) override;
    uint32_t usesMidiChannel() override { return model().usesChannel ? 1 : 0; }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kOwnSegmentSize; }
    uint32_t streamSize() override { return GridControllerSpec::streamSize() + kOwnSegmentSize; }
    void print() override;

protected:
    virtual const char* specName() const { return kClassName; }
};

// A later model's set-up: the MK2's with its own class record and numbers.
template <class Traits>
class LpadModelSpec : public Lpad2ControllerSpec {
public:
    static constexpr uint32_t kTypeCode = Traits::kSpecCode;
    static constexpr const char* kClassName = Traits::kSpecName;

    static LpadModelSpec* create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<LpadModelSpec>(mm); }
    const LpadModel& model() const override { return Traits::model(); }
    Lpad2ControllerSpec* makeSameClass() override { return create(MM()); }
    uint32_t getTypeCode() const override { return kTypeCode; }

protected:
    const char* specName() const override { return kClassName; }
};

using LpadXControllerSpec = LpadModelSpec<LpadXTraits>;
using LpadProControllerSpec = LpadModelSpec<LpadProTraits>;
using LpadPro3ControllerSpec = LpadModelSpec<LpadPro3Traits>;
using LpadMini3ControllerSpec = LpadModelSpec<LpadMini3Traits>;

} // namespace ostrel_model
