#pragma once
// A request about a plug-in unit's preset that travels from a plug-in module through the
// dispatcher to the plug-in helper on the main thread and back, its type changed to the reply:
// 1023 -> 1024 (a user preset file applied), 1025 -> 1026 (the state captured for the project's
// "AUPresets" folder), 1027 -> 1028 (a state applied), 1029 -> 1030 (the state captured for an
// export). It carries the preset (an AuPresetMeta, owned), the unit's component description,
// the unit (not owned: it stays the module's), a success word and a path (owned).
//
// It lives in memory: streaming one logs an error and carries only its type and address.
//
// Threads: made in the engine's domain, handed on by the dispatcher; the helper touches only
// the unit, the meta's class info and the success word, on the main thread.

#include "base/Message.h"
#include "module/audio/AudioUnitMeta.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_model {
class AuPresetMeta;
}

namespace ostrel_plat {
class HostedUnit;
}

namespace ostrel_event {

class AuPresetMessage : public ostrel_base::Message {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aprm");
    static constexpr const char* kClassName = "AuPresetMessage";
    static constexpr const char* kShortName = "AuPresetMsg";

    static constexpr uint32_t kSetUserPresetFromFile = 1023;
    static constexpr uint32_t kSetUserPresetFromFileDone = 1024;
    static constexpr uint32_t kSaveToMediaFolder = 1025;
    static constexpr uint32_t kSaveToMediaFolderDone = 1026;
    static constexpr uint32_t kSetUserPresetFromClassInfo = 1027;
    static constexpr uint32_t kSetUserPresetFromClassInfoDone = 1028;
    static constexpr uint32_t kExportUserPreset = 1029;
    static constexpr uint32_t kExportUserPresetDone = 1030;

    // A new message (autoreleased) without meta, unit or path; success 0.
    static AuPresetMessage* create(ostrel_base::MemoryManager* mm, uint32_t type, const ostrel_base::EntityId& source,
                                   const ostrel_base::EntityId& target);
    static AuPresetMessage* cast(Object* o) { return ostrel_base::objectCast<AuPresetMessage>(o); }

    void setPresetMeta(ostrel_model::AuPresetMeta* meta);
    ostrel_model::AuPresetMeta* getPresetMeta() const { return presetMeta; }
    void setComponentDescription(const ostrel_model::AudioComponentDescription& d) { description = d; }
    const ostrel_model::AudioComponentDescription& getComponentDescription() const { return description; }
    void setAudioUnit(ostrel_plat::HostedUnit* unit) { audioUnit = unit; }
    ostrel_plat::HostedUnit* getAudioUnit() const { return audioUnit; }
    void setSuccess(uint32_t s) { success = s; }
    uint32_t getSuccess() const { return success; }
    void setPath(const char* text);
    ostrel_base::String* getPath() const { return path; }

    // --- Message and Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void reset() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Type, source and target only.
    AuPresetMessage* clone() override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;

private:
    ostrel_model::AuPresetMeta* presetMeta = nullptr;
    ostrel_model::AudioComponentDescription description;
    ostrel_plat::HostedUnit* audioUnit = nullptr;
    uint32_t success = 0;
    ostrel_base::String* path = nullptr;
};

} // namespace ostrel_event
