#pragma once
// The CV interface module: a plug-in module whose unit turns control values into audio-rate
// control voltages for a DC-coupled audio interface. It adds one CV input per chosen unit
// parameter, written into that parameter once per buffer; an output stage that can turn every
// output into the alternating form AC-coupled interfaces pass (output mode 1: each sample
// scaled into lo..hi, bipolar or unipolar per pair, and negated on odd frames, so the level
// rides on a square wave at half the sample rate); and stereo "Audio/CV Out" outputs.
//
// Types are made by the dispatcher for the units the catalogue knows by reference string
// (the table in CvInterfaceAu.cpp); on this system each stands for the LV2 plug-in the alias
// list (CvUnitAliases) names for it, and without an alias there is no entry.
//
// CV inputs are read once per buffer. With up to 20 of them the value of the first control
// frame is written when it differs from the unit's; an unconnected input leaves its parameter
// alone. With more (the ramp unit) each parameter moves from the first to the last value of
// the buffer: the cycle is run in pieces split at the control frames, each piece with the
// values interpolated at its start, since an LV2 plug-in takes no scheduled ramps. A value
// that is NaN is not written; one outside the parameter's range is kept inside it. MIDI
// reaches the unit at the sample offset of its control frame. Bypass silences every output,
// "Audio Thru" included.
//
// Threads: as GenericAuModule. The render allocates nothing, locks nothing and prints nothing.

#include "module/audio/GenericAuModule.h"

#include <cstdint>

namespace ostrel_module {

// One module type of this class: a unit's reference string, its entry and its CV inputs.
struct CvInterfaceEntry {
    const char* unitRefStr;  // the unit the type stands for
    const char* typeId;      // the module type identifier
    const char* displayName; // the definition's name
    const char* entryName;   // the library entry
    const char* const* cvNames;
    const uint32_t* cvParamIds;
    uint32_t cvCount;
    uint32_t outputChannels;
    uint32_t outputMode;
};

class CvInterfaceAu : public GenericAuModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cvip");
    static constexpr const char* kClassName = "CvInterfaceAu";
    // Header plus the CV-input list's reference and the output mode.
    static constexpr uint32_t kSegmentSize = 8 + 8;
    static constexpr const char* kProtoName = "CvInterfaceAuProto";
    static constexpr const char* kCtlrClassName = "ZCCvInterfaceAuCtlr";

    static constexpr uint32_t kFirstCvPort = 1128;
    static constexpr uint32_t kAcRangeMin = 257;
    static constexpr uint32_t kAcRangeMax = 258;
    static constexpr uint32_t kPolarity = 551;
    static constexpr uint32_t kPolarityPairs = 3;
    static constexpr uint32_t kPropOutputMode = 1063;
    static constexpr uint32_t kOutputDc = 0;
    static constexpr uint32_t kOutputAc = 1;
    // Up to this many inputs the values are set once per buffer; above it they ramp.
    static constexpr uint32_t kMaxPlainInputs = 20;
    // Port definition flag: left out of the normal port lists; port-reference extra flags.
    static constexpr uint32_t kHiddenPort = 1;
    static constexpr uint32_t kHiddenRefFlags = 49152;

    // The known types, in catalogue order; `count` set.
    static const CvInterfaceEntry* entries(uint32_t* count);

    static CvInterfaceAu* create(ostrel_base::MemoryManager* mm);
    static CvInterfaceAu* cast(Object* o) { return ostrel_base::objectCast<CvInterfaceAu>(o); }
    // The definition for `channels` output channels; `unitMeta` is not used.
    static ostrel_model::ModuleMeta* makeModuleMeta(ostrel_base::MemoryManager* mm,
                                                    ostrel_model::AudioUnitMeta* unitMeta, const char* name,
                                                    const char* typeId, ostrel_base::ArrayList* cvInParams,
                                                    uint32_t channels);
    static void defineParams(ostrel_base::MemoryManager* mm, ostrel_model::ModuleMeta* meta,
                             ostrel_base::ArrayList* cvInParams, uint32_t channels);
    // The CV-input list of an entry (ParamMeta: name and unit parameter id).
    static ostrel_base::ArrayList* makeCvInParams(ostrel_base::MemoryManager* mm, const CvInterfaceEntry& entry);
    // A prototype of an entry for the unit `unitMeta` (copied), with its list and output mode.
    static CvInterfaceAu* createForEntry(ostrel_base::MemoryManager* mm, const CvInterfaceEntry& entry,
                                         ostrel_model::AudioUnitMeta* unitMeta);
    static Object* createStoredDefault(ostrel_base::MemoryManager* mm);

    void setCvInParams(ostrel_base::ArrayList* list);
    ostrel_base::ArrayList* getCvInParams() const { return cvInParams; }
    void setOutputMode(uint32_t mode) { outputMode = mode; }
    uint32_t getOutputMode() const { return outputMode; }
    // Ramps are run in pieces split at the control frames (the default); off, a cycle is one run
    // with the first values (the benchmark's comparison).
    void setSplitRamps(bool on) { splitRamps = on; }
    // The AC form of one channel: every sample scaled and offset, odd frames negated.
    static void acChannel(float* samples, uint32_t frames, float scale, float offset);
    // Unit parameter writes made by CV inputs (tests read it).
    uint64_t getCvWrites() const { return cvWrites; }

    // --- Object ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    using GenericAuModule::init;
    void initSelf() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void copyFrom(Module* other) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return GenericAuModule::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- set-up and stack ---
    void preProdUISetup() override;
    void postPreProdSetup() override;
    void initProdData() override;
    ostrel_base::ArrayList* getIoConfigList() override { return nullptr; }
    // Only the MIDI input is linked; the module takes no place in the audio chain.
    void autoConnect() override;
    void willBeDeleted() override;
    void moduleWillMove() override;
    void moduleWasMoved() override;

    // --- properties ---
    using GenericAuModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void olh_buildAllUiUpdateMessages(ostrel_base::MemoryManager* mm, ostrel_base::ArrayList* messageList,
                                      const ostrel_base::EntityId& uiEntityId) override;

    // --- rendering (engine thread) ---
    void render(ostrel_model::RenderContext* context) override;

private:
    struct CvValue {
        uint32_t paramId;
        float first;
        float last;
    };
    void silenceAllOutputs(ostrel_model::RenderContext* context);
    void unitPresetStep();
    // The connected inputs' first and last values into `values`; their count.
    uint32_t readCvInputs(ostrel_model::RenderContext* context, uint32_t ctlFrames);
    void setIfChanged(uint32_t paramId, float value);
    void sendMidiOfFrames(ostrel_model::RenderContext* context, uint32_t fromFrame, uint32_t toFrame,
                          uint32_t framesPerCtl, uint32_t base);
    // The unit's buses into the output ports from frame `at`, `frames` long.
    void copyOutputs(ostrel_model::RenderContext* context, uint32_t at, uint32_t frames);
    void acTransform(ostrel_model::RenderContext* context, uint32_t frames);

    ostrel_base::ArrayList* cvInParams = nullptr;
    uint32_t outputMode = kOutputDc;
    bool splitRamps = true;
    uint64_t cvWrites = 0;
    // This cycle's connected inputs, filled by readCvInputs (room for every definition the
    // list may hold is made at set-up; more inputs than that are not read).
    static constexpr uint32_t kMaxCvInputs = 64;
    CvValue values[kMaxCvInputs] = {};
};

} // namespace ostrel_module
