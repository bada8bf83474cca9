/*
 * Gives three effect modules one shared implementation, filled in at compile time from constants
 * of each concrete class. CustomAuType takes its derived class as template argument and reads the
 * type code, names, unit subtype and parameter table from it, so a further type needs only those
 * constants and an auParamFor. The constants are read inside method bodies because Derived is
 * still incomplete while its base is being instantiated. Storage runs through CustomAu first and
 * then adds an empty segment, and the read, write and size methods must stay in step on that.
 */
#pragma once
// The three fixed effects: "Pitch Shifter" (PitchAu), "Reverb" (ReverbAu) and "Dynamics"
// (DynamicsAu), each a CustomAu with its own unit and its own table of unit parameters. Two
// defaults lie outside their ranges ("Large Size" 0.15, "Release" 0.003) and stay so: stored
// projects expect them. Each type writes one more segment of its own, a header only.
//
// Threads: as CustomAu.

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/CustomAu.h"

#include <cstdint>

namespace ostrel_module {

// What the three share but their tables and names.
template <class Derived>
class CustomAuType : public CustomAu {
public:
    static constexpr uint32_t kOwnSegmentSize = 8;

    // A module with a fresh meta of its unit, autoreleased.
    static Derived* create(ostrel_base::MemoryManager* mm)
    {
        // A failed construction ends here with null, before initialisation or the unit meta touch
        // the module.
        Derived* module = Object::construct<Derived>(mm);
        if (!module)
            return nullptr;
        module->initInScope(-1);
        module->setAuMeta(Derived::makeAuMeta(mm));
        return module;
    }
    static ostrel_model::AudioUnitMeta* makeAuMeta(ostrel_base::MemoryManager* mm)
    {
        // Unit subtype and unit name both come from Derived, so this gives an equal description on
        // each call, and create and createModuleMeta can each ask for their own.
        return makeFixedAuMeta(mm, Derived::kSubType, Derived::kUnitName);
    }
    static ostrel_model::ModuleMeta* makeModuleMeta(ostrel_base::MemoryManager* mm, ostrel_model::AudioUnitMeta* unitMeta)
    {
        // Derived::kName is passed for two of the names. The table goes in with its count because
        // the pointer alone carries no length.
        return buildModuleMeta(mm, unitMeta, Derived::kName, Derived::kName, Derived::kProtoName,
                               Derived::kCtlrClassName, Derived::kParams, Derived::kParamCount);
    }
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm)
    {
        return makeModuleMeta(mm, makeAuMeta(mm));
    }
    static ostrel_base::Object* createStoredDefault(ostrel_base::MemoryManager* mm)
    {
        // create puts one unit meta on the module, and createModuleMeta makes a second one for the
        // definition. A null module skips the set-up and is returned as null.
        Derived* module = create(mm);
        if (module)
            module->setUpAsNewModule(createModuleMeta(mm), Derived::kName);
        return module;
    }
    static Derived* cast(Object* o) { return ostrel_base::objectCast<Derived>(o); }

    uint32_t getTypeCode() const override { return Derived::kTypeCode; }
    ostrel_base::Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override
    {
        return this->template cloneAs<Derived>(mm);
    }
    void print() override { ostrel_base::outPrintf("%s[]", Derived::kClassName); }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override
    {
        // The base reads its own segments first, in the order writeToStream wrote them. The step
        // to the next segment then consumes this type's header, which has no fields behind it;
        // without it the reader would still stand on the base's segment.
        CustomAu::initFromStream(in, refNum);
        in->nextSegment();
    }
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        CustomAu::writeToStream(out);
        // The size written here is the same constant that localStreamSize and streamSize report. A
        // field added to this segment must raise it and be read in initFromStream.
        out->writeSegmentHeader(this, kOwnSegmentSize);
    }
    uint32_t localStreamSize() override { return kOwnSegmentSize; }
    // The qualified call counts the segments of the base, and the 8 bytes of this type's own
    // segment come on top.
    uint32_t streamSize() override { return CustomAu::streamSize() + kOwnSegmentSize; }

protected:
    const CustomAuParam* auParams(uint32_t* count) const override
    {
        *count = Derived::kParamCount;
        // The pointer refers to a static table, so callers must neither free it nor read past the
        // count.
        return Derived::kParams;
    }
};

// Two parameters with ids far apart, 419 and 573, which is why its auParamFor tests each id.
class PitchAu : public CustomAuType<PitchAu> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pcau");
    static constexpr const char* kClassName = "PitchAu";
    static constexpr const char* kName = "PitchShifter";
    static constexpr const char* kProtoName = "PitchAuProto";
    static constexpr const char* kCtlrClassName = "ZCPitchAuCtlr";
    static constexpr const char* kUnitName = "AUPitch";
    static constexpr uint32_t kSubType = ostrel_base::fourCC("tmpt");
    static constexpr const char* kRefStr = "Ostl_Cu_aufx_tmpt_appl";
    static constexpr uint32_t kDryWetMix = 419;
    static constexpr uint32_t kPitch = 573;
    static const CustomAuParam kParams[];
    static const uint32_t kParamCount;

protected:
    // On false `*auParam` is left untouched, so a caller may use it only after true. The same
    // holds for the other two types.
    bool auParamFor(uint32_t paramId, uint32_t* auParam) const override;
};

// Shares mix id 419 with PitchAu, but here it maps to unit parameter 0 and not 2, so an id has
// meaning only together with its type.
class ReverbAu : public CustomAuType<ReverbAu> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("rcau");
    static constexpr const char* kClassName = "ReverbAu";
    static constexpr const char* kName = "Reverb";
    static constexpr const char* kProtoName = "ReverbAuProto";
    static constexpr const char* kCtlrClassName = "ZCReverbAuCtlr";
    static constexpr const char* kUnitName = "AUMatrixReverb";
    static constexpr uint32_t kSubType = ostrel_base::fourCC("mrev");
    static constexpr const char* kRefStr = "Ostl_Cu_aufx_mrev_appl";
    static constexpr uint32_t kDryWetMix = 419;
    static constexpr uint32_t kLargeSize = 576;
    static const CustomAuParam kParams[];
    static const uint32_t kParamCount;

protected:
    bool auParamFor(uint32_t paramId, uint32_t* auParam) const override;
};

// Has no mix parameter. Its ids 590 to 596 are contiguous, and auParamFor relies on that by
// subtracting kThreshold.
class DynamicsAu : public CustomAuType<DynamicsAu> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("dcau");
    static constexpr const char* kClassName = "DynamicsAu";
    static constexpr const char* kName = "Dynamics";
    static constexpr const char* kProtoName = "DynamicsAuProto";
    static constexpr const char* kCtlrClassName = "ZCDynamicsAuCtlr";
    static constexpr const char* kUnitName = "AUDynamics";
    static constexpr uint32_t kSubType = ostrel_base::fourCC("dcmp");
    static constexpr const char* kRefStr = "Ostl_Cu_aufx_dcmp_appl";
    static constexpr uint32_t kThreshold = 590;
    static constexpr uint32_t kRelease = 595;
    static const CustomAuParam kParams[];
    static const uint32_t kParamCount;

protected:
    bool auParamFor(uint32_t paramId, uint32_t* auParam) const override;
};

} // namespace ostrel_module
