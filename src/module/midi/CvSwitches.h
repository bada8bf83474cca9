#pragma once
// The CV switches. CvSwitch passes one of four inputs to its output, CvSwitch2 one of N
// inputs (N = 2 or 8 in the library), CvSwitchOut sends its one input to one of N outputs
// (N = 2, 4 or 8) and holds the others at 0. The selection advances by one every Beat Length
// beats of the clock input (Clocked), follows the CV program input (Sequenced) or stays where
// Switch Value puts it (Manual); every rising trigger edge advances it by one in every mode.
// The selection of each cycle's last frame is written back to Switch Value.
//
// CvSwitch2 and CvSwitchOut keep N in their stream segment (4 when a segment ends before it);
// a size read from a file outside 2..8 gives the size of the module's type identifier, with a
// log line, since the panels lay out one button per input and the routing reaches eight.
// Bypass is not read: a bypassed switch keeps switching.
//
// Threads: engine-domain modules; render and handleEvent run on the engine's thread and
// allocate only the Switch Value change they queue, from the domain's manager.

#include "module/midi/CvModuleKit.h"

namespace ostrel_model {
class ClockWatcher;
}

namespace ostrel_module {

// What the three switches share: the clock watcher, the beat count, the last trigger value,
// the switch size and the render.
class CvSwitchBase : public ostrel_model::StandardModule {
public:
    enum Routing : uint32_t { kFourToOne, kManyToOne, kOneToMany };

    static constexpr uint32_t kClockInPort = 28;
    static constexpr uint32_t kTrigInPort = 253;
    static constexpr uint32_t kProgInPort = 62;
    static constexpr uint32_t kCvOutPort = 254;
    static constexpr uint32_t kFirstInPort = 1128;  // CvSwitch2's "CV In 1", CvSwitchOut's "Cv In"
    static constexpr uint32_t kFirstOutPort = 1192; // CvSwitchOut's "CV Out 1"
    static constexpr uint32_t kSwitchModeParam = 178;
    static constexpr uint32_t kBeatLengthParam = 179;
    static constexpr uint32_t kProgRangeParam = 180;
    static constexpr uint32_t kSwitchValueParam = 181;
    static constexpr int32_t kSwitchModeOffset = 1;
    static constexpr int32_t kBeatLengthOffset = 2;
    static constexpr int32_t kProgRangeOffset = 3;
    static constexpr int32_t kSwitchValueOffset = 4;
    static constexpr uint32_t kPropSwitchSize = 1069;
    static constexpr uint32_t kMaxRouted = 8;
    static constexpr uint32_t kDefaultSize = 4;
    static constexpr uint32_t kClockWasReset = 7008;
    static constexpr uint32_t kSequencerReset = 5001;

    enum Mode : int32_t { kClocked = 0, kSequenced = 1, kManual = 2 };

    // The definition of a switch of `routing` and size `size` (4 for kFourToOne).
    static ostrel_model::ModuleMeta* buildMeta(ostrel_base::MemoryManager* mm, Routing routing, uint32_t size,
                                               const char* refStr, const char* shortName, const char* protoName,
                                               const char* ctlrClassName);
    // The Sequenced mode's selection from program value x for range `range` and size m, before
    // a trigger edge and the clamp.
    static int32_t progValue(int32_t range, float x, uint32_t m);

    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void autoConnect() override;
    void reset() override;
    void render(ostrel_model::RenderContext* context) override;

    uint32_t getSwitchSize() const { return switchSize; }
    int32_t getBeatCount() const { return beatCount; }
    float getLastTrig() const { return lastTrig; }
    ostrel_model::ClockWatcher* getClockWatcher() const { return clockWatcher; }

protected:
    CvSwitchBase() = default;
    virtual Routing routingKind() const = 0;
    void setSwitchSize(uint32_t n) { switchSize = n; }
    // The size a stream gave, checked against 2..8; `typeSize` when outside, with a log line.
    void takeStreamedSize(uint32_t n, uint32_t typeSize, const char* className);

private:
    uint32_t switchSize = kDefaultSize;
    int32_t beatCount = 0;
    ostrel_model::ClockWatcher* clockWatcher = nullptr; // retained
    float lastTrig = 0.0f;
};

// The switch types of one class and several sizes: each size is its own type identifier.
template <class Derived>
class SizedCvSwitch : public CvModule<Derived, CvSwitchBase> {
public:
    // Header and N.
    static constexpr uint32_t kSizedSegmentSize = 8 + 4;

    static Derived* createSized(ostrel_base::MemoryManager* mm, uint32_t size)
    {
        Derived* module = CvModule<Derived, CvSwitchBase>::create(mm);
        if (module)
            module->setSwitchSize(size);
        return module;
    }
    template <uint32_t N>
    static ostrel_model::StandardModule* createOfSize(ostrel_base::MemoryManager* mm)
    {
        return createSized(mm, N);
    }
    template <uint32_t N>
    static ostrel_model::ModuleMeta* createModuleMetaOfSize(ostrel_base::MemoryManager* mm)
    {
        return CvSwitchBase::buildMeta(mm, Derived::kRouting, N, Derived::refStrFor(N), Derived::kShortName,
                                       Derived::kProtoName, Derived::kCtlrClassName);
    }
    // The stream audit's default instance: the smallest size of the library.
    static ostrel_base::Object* createStoredDefault(ostrel_base::MemoryManager* mm)
    {
        Derived* module = createSized(mm, Derived::kSizes[0]);
        if (module)
            module->setUpAsNewModule(createModuleMetaOfSize<Derived::kSizes[0]>(mm), Derived::kName);
        return module;
    }
    // The size the type identifier names; the default size for any other.
    static uint32_t sizeForRefStr(ostrel_base::String* refStr);

    ostrel_base::Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override
    {
        Derived* copy = ostrel_base::Object::construct<Derived>(mm);
        if (!copy)
            return nullptr;
        copy->initAutoreleased();
        copy->setSwitchSize(this->getSwitchSize());
        copy->copyFrom(this);
        return copy;
    }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSizedSegmentSize; }
    uint32_t streamSize() override { return CvSwitchBase::streamSize() + kSizedSegmentSize; }
    ostrel_base::Object* getProperty(uint32_t propertyId, ostrel_base::Object* args) override;

protected:
    SizedCvSwitch() = default;
};

class CvSwitch : public CvModule<CvSwitch, CvSwitchBase> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cvsw");
    static constexpr const char* kClassName = "CvSwitch";
    static constexpr const char* kRefStr = "Ostl_CvSwitch";
    static constexpr const char* kName = "CV Switch";
    static constexpr const char* kShortName = "CvSwitch";
    static constexpr const char* kProtoName = "CvSwitchProto";
    static constexpr const char* kCtlrClassName = "ZCCvSwitchCtlr";
    static constexpr uint32_t kCvInAPort = 337; // B 338, C 339, D 340

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

protected:
    Routing routingKind() const override { return kFourToOne; }
};

class CvSwitch2 : public SizedCvSwitch<CvSwitch2> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cvs2");
    static constexpr const char* kClassName = "CvSwitch2";
    static constexpr const char* kName = "CV Switch";
    static constexpr const char* kShortName = "CvSwitch2";
    static constexpr const char* kProtoName = "CvSwitch2Proto";
    static constexpr const char* kCtlrClassName = "ZCCvSwitch2Ctlr";
    static constexpr Routing kRouting = kManyToOne;
    static constexpr uint32_t kSizes[] = {2, 8};

    static const char* refStrFor(uint32_t size);

protected:
    Routing routingKind() const override { return kRouting; }
};

class CvSwitchOut : public SizedCvSwitch<CvSwitchOut> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cvso");
    static constexpr const char* kClassName = "CvSwitchOut";
    static constexpr const char* kName = "CV Switch";
    static constexpr const char* kShortName = "CvSwitchOut";
    static constexpr const char* kProtoName = "CvSwitchOutProto";
    static constexpr const char* kCtlrClassName = "ZCCvSwitchOutCtlr";
    static constexpr Routing kRouting = kOneToMany;
    static constexpr uint32_t kSizes[] = {2, 4, 8};

    static const char* refStrFor(uint32_t size);

protected:
    Routing routingKind() const override { return kRouting; }
};

} // namespace ostrel_module
