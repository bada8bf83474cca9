#pragma once
// "DLS Synth": the plug-in module on the General MIDI synth unit (FluidSynth here), a 16-part
// player of SF2 (and DLS) banks. It adds the bank file the user chose (property 1023, stored
// with the project like a sample path), the loaded bank's instruments (property 1022: id and
// name pairs, id = bank MSB << 16 | LSB << 8 | program), one "Instrument" per MIDI channel and
// four settings: "Level" (dB, the synth's gain), "Tuning" (semitones, every channel's fine
// tune), "Quality" (interpolation) and "Max CPU" (polyphony, from the next bank loaded).
// Rendering, MIDI and the audio ports are the plug-in module's; the unit's own state is never
// captured (presetStateEnabled 0), so presets carry only the parameters and the bank path.
//
// The bank is never read on the render thread. At set-up the unit opens on the main thread
// with the stored bank; a bank chosen later goes to the dispatcher's thread (event 9029), which
// loads it into a second synth with the 16 instruments and the settings and offers it to the
// unit; the render thread swaps it in between two cycles and the answer (9030) brings the
// result back: the new path stored, the list rebuilt and published, 1024 set to 0, and every
// channel's instrument and the four settings sent again. A bank that cannot be loaded (missing,
// a folder, a pipe, damaged) sets 1024 to -100: the old bank keeps playing and the stored path
// stays. Instruments reach the unit as bank select and program change at frame 0 of the next
// cycle; an instrument the bank lacks plays the bank's fallback and is logged once.
//
// Threads: definition and stream in any domain; unitToOpen and unitOpened on the main thread;
// serveBankLoad on the dispatcher's; everything else on the engine's thread, where nothing
// allocates from the general heap, locks or prints.

#include "module/audio/GenericAuModule.h"

#include <atomic>
#include <cstdint>

namespace ostrel_plat {
class FluidUnit;
}

namespace ostrel_module {

// A bank load on its way to the dispatcher's thread (DlsSynth.cpp).
struct DlsBankLoad;

class DlsSynth : public GenericAuModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("dlss");
    static constexpr const char* kClassName = "DlsSynth";
    static constexpr uint32_t kSegmentSize = 8 + 4;
    static constexpr const char* kRefStr = "Ostl_DlsSynth";
    static constexpr const char* kName = "DLS Synth";
    static constexpr const char* kShortName = "DlsSynth";
    static constexpr const char* kProtoName = "DlsSynthProto";
    static constexpr const char* kCtlrClassName = "ZCDlsSynthCtlr";
    // The unit's reference string, which the catalogue offers as this type.
    static constexpr const char* kUnitRefStr = "aumu_dls _appl";

    static constexpr uint32_t kInstrument = 135;
    static constexpr uint32_t kMaxCpu = 136;
    static constexpr uint32_t kQuality = 137;
    static constexpr uint32_t kTuning = 138;
    static constexpr uint32_t kLevel = 112;
    static constexpr uint32_t kChannels = 16;

    static constexpr uint32_t kPropInstrumentList = 1022;
    static constexpr uint32_t kPropBankPath = 1023;
    static constexpr int32_t kBankFailed = -100;
    // To the dispatcher: load the bank of a request (a PointerWrapper); answered as kBankLoaded.
    static constexpr uint32_t kLoadBankEvent = 9029;
    static constexpr uint32_t kBankLoaded = 9030;

    static DlsSynth* create(ostrel_base::MemoryManager* mm);
    static DlsSynth* cast(Object* o) { return ostrel_base::objectCast<DlsSynth>(o); }
    // The definition; `unitMeta` is not used.
    static ostrel_model::ModuleMeta* makeModuleMeta(ostrel_base::MemoryManager* mm,
                                                    ostrel_model::AudioUnitMeta* unitMeta);
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    static ostrel_model::AudioUnitMeta* makeAuMeta(ostrel_base::MemoryManager* mm);
    static Object* createStoredDefault(ostrel_base::MemoryManager* mm);

    ostrel_base::String* getBankPath() const { return bankPath; }
    void setBankPath(ostrel_base::String* path);
    // The list, built first when there is none (an empty list without a unit).
    ostrel_base::ArrayList* getInstrumentList();
    // The unit's instruments as the list of 1022, published.
    void buildInstrumentList();
    // Every channel's instrument and the four settings to the unit.
    void applyAllSettings();
    void sendInstrument(uint32_t instrument, uint32_t channel);
    void setQuality(int32_t quality);
    void setMaxCpu(int32_t percent);
    void setLevel(float db);
    void setTuning(float semitones);
    // Asks for `path` (a stored path; resolved against the project) to be loaded. False when it
    // failed at once (no unit): 1024 is then -100.
    bool loadBank(ostrel_base::String* path);

    // The dispatcher's part of a load (its thread): the bank into a second synth, offered.
    static void serveBankLoad(void* request);
    // The module's load request while one is on its way (tests serve it).
    void* pendingBankLoad() const;
    // Events the module heard (tests read them): instruments sent, the last status set.
    uint32_t getInstrumentsSent() const { return instrumentsSent; }

    // --- Object ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    using GenericAuModule::init;
    void initSelf() override;
    void deInit() override;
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

    // --- set-up ---
    void preProdUISetup() override;
    void postPreProdSetup() override;
    void initProdData() override;
    // No channel configurations are offered.
    ostrel_base::ArrayList* getIoConfigList() override { return nullptr; }
    void presetWasSet(int32_t presetNum) override;

    // --- properties and events ---
    using GenericAuModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void olh_buildAllUiUpdateMessages(ostrel_base::MemoryManager* mm, ostrel_base::ArrayList* messageList,
                                      const ostrel_base::EntityId& uiEntityId) override;

protected:
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                     const ostrel_model::ParamValue& newValue) override;
    bool unitToOpen(std::string* key, UnitOpenFn* open) override;
    void unitOpened() override;
    void unitCycleBegan(uint32_t frames) override;

private:
    void initOwnFields();
    ostrel_plat::FluidUnit* fluid() const;
    void bankLoaded();
    void publishBankPath();
    void sendBankRequest(ostrel_base::String* path);

    ostrel_base::String* bankPath = nullptr;
    ostrel_base::ArrayList* instrumentList = nullptr;
    // The path of the load on its way and one asked for meanwhile.
    ostrel_base::String* requestedPath = nullptr;
    ostrel_base::String* queuedPath = nullptr;
    DlsBankLoad* load = nullptr;
    // Set on the main thread: 1 the stored bank opened with the unit, -1 it could not be read.
    int32_t openBankStatus = 0;
    // Channels whose instrument goes to the unit at the start of the next cycle.
    std::atomic<uint32_t> pendingChannels{0};
    ostrel_plat::HostedUnit* lastUnit = nullptr;
    uint32_t instrumentsSent = 0;
    // The last missing instrument logged per channel (logged once).
    uint32_t missingLogged[kChannels] = {};
};

} // namespace ostrel_module
