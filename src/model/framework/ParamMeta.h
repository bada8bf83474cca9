#pragma once
// The definition of one parameter of a module type: its names, the id its values are stored
// under, whether it holds one value or an array of them, its range and default, and the flag
// word that tells presets, panels, learn and randomize how to treat it.
//
// Threads: built by one thread while its module type is defined (the dispatcher at start-up);
// once its ModuleMeta is finalised and registered, modules of every domain read it without
// locks, so nothing may change it then (only ModuleMeta::finalize writes its offset).

#include "base/Object.h"
#include "base/ParamValue.h"

namespace ostrel_base {
class String;
}

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_base::String;

class ParamMeta : public Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prmm");
    static constexpr const char* kClassName = "ParamMeta";

    // --- value types: the ParamValue kinds a parameter holds ---
    static constexpr uint32_t kValueFloat = 0;
    static constexpr uint32_t kValueInt = 1;
    static constexpr uint32_t kValuePortRef = 2;

    // --- flag bits ---
    // Run-time status (current preset, beat, MIDI activity): never reset, not in settings.
    static constexpr uint32_t kFlagStatus = 0x1;
    // Listed in the parameter menu and mapping list, placed on remote pages, recorded into
    // the automation track when a controller changes it.
    static constexpr uint32_t kFlagMappable = 0x4;
    // A notified store calls the module's paramWasSet hook.
    static constexpr uint32_t kFlagNotifyAfterSet = 0x8;
    // Derived or display value (LEDs, activity, output ranges): never reset, not in settings.
    static constexpr uint32_t kFlagDisplay = 0x10;
    // A notified store calls the module's paramWillBeSet hook first.
    static constexpr uint32_t kFlagNotifyBeforeSet = 0x20;
    // Carried by port references and some display values; nothing depends on it.
    static constexpr uint32_t kFlagMarker = 0x40;
    // The array starts empty when a preset is initialised instead of filled with the default.
    static constexpr uint32_t kFlagStartsEmpty = 0x80;
    // An integer shown one-based.
    static constexpr uint32_t kFlagOneBased = 0x100;
    // Left out of the full refresh list and never reset (hosted unit parameters).
    static constexpr uint32_t kFlagNotInRefresh = 0x400;
    // No stored value: offset -1, in no preset.
    static constexpr uint32_t kFlagNotStored = 0x1000;
    // Taken over by a composite module's definition from one of its sub-modules.
    static constexpr uint32_t kFlagFromSubModule = 0x2000;
    // A port reference that holds one connection.
    static constexpr uint32_t kFlagSingleConnection = 0x4000;
    // Shared by all presets: every store writes every preset.
    static constexpr uint32_t kFlagShared = 0x8000;
    // Its (id, index) pairs are in the module type's randomizable list.
    static constexpr uint32_t kFlagRandomizable = 0x10000;
    // Action (Reset, Randomize, Clear Seq ...): never reset, not in settings.
    static constexpr uint32_t kFlagAction = 0x20000;
    // Transport or cursor command: never reset, not in settings.
    static constexpr uint32_t kFlagTransport = 0x80000;
    // Kept when all parameters are reset to their defaults (Bypass, sequence size).
    static constexpr uint32_t kFlagKeptOnReset = 0x100000;

    // The flags of a port-reference parameter (0x80 and 0x40).
    static constexpr uint32_t kFlagsPortRef = 0xC0;
    // Any of these (or being a port reference) keeps a parameter out of a reset to defaults.
    static constexpr uint32_t kSkipOnResetMask = 0x1A0411;
    // Any of these (or being a port reference) keeps a parameter out of the module settings.
    static constexpr uint32_t kNotInSettingsMask = 0xA0011;

    // Reported segment size: header plus 48 bytes of plain fields and three 12-byte values.
    static constexpr uint32_t kSegmentSize = 8 + 84;
    // A new parameter's chance of being changed by Randomize.
    static constexpr int32_t kDefaultRandomizePercent = 100;

    // --- creation ---
    // A new parameter with the defaults below, autoreleased.
    static ParamMeta* create(MemoryManager* mm);
    // As create, with a name (copied into a new String) and an id.
    static ParamMeta* createWithName(MemoryManager* mm, const char* name, uint32_t paramId);
    static ParamMeta* createWithNameAndId(MemoryManager* mm, const char* name, uint32_t paramId)
    {
        return createWithName(mm, name, paramId);
    }
    // Accepts ParamMeta and its subclasses; anything else logs "ParamMeta: illegal cast!".
    static ParamMeta* cast(Object* o);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // No names, id 0, scalar, flags 0, float, unit 0, minimum 0.0, maximum 1.0, default 0.0,
    // offset 0, AudioUnit flags 0, randomize percent 100.
    void init(uint32_t autorelease) override;
    void deInit() override;
    ParamMeta* clone() override;
    ParamMeta* cloneWithMemoryManager(MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    // Stream form: the names first, then one segment: name, key name, id, flags, value type,
    // unit, array size, reserved, minimum, maximum, default, offset, then AudioUnit flags,
    // group name and randomize percent, which older records lack (they read as the defaults).
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- names: setters release the old string and retain the new one; the C-string forms
    // copy the text into a new String of this parameter's memory manager; null clears ---
    void setName(const char* text);
    void setNameString(String* s);
    void setKeyName(const char* text);
    void setKeyNameString(String* s);
    void setGroupName(String* s);
    void setGroupNameCString(const char* text);
    void setMenuGroup(const char* text) { setGroupNameCString(text); }
    String* getName() const { return name; }
    // The key name, or the name when no key name is set.
    String* getKeyName() const { return keyName ? keyName : name; }
    String* getGroupName() const { return groupName; }
    // The name's text, or null.
    const char* getNameCStr() const;

    // --- plain fields ---
    void setParamId(uint32_t v) { paramId = v; }
    void setFlags(uint32_t v) { flags = v; }
    void setValueType(uint32_t v) { valueType = v; }
    void setUnit(uint32_t v) { unit = v; }
    void setAuUnit(uint32_t v) { unit = v; }
    void setArraySize(uint32_t v) { arraySize = v; }
    void setOffset(int32_t v) { offset = v; }
    void setAuFlags(uint32_t v) { auFlags = v; }
    void setRandomizePercent(uint32_t v) { randomizePercent = int32_t(v); }
    uint32_t getParamId() const { return paramId; }
    uint32_t getFlags() const { return flags; }
    uint32_t getValueType() const { return valueType; }
    uint32_t getUnit() const { return unit; }
    uint32_t getArraySize() const { return arraySize; }
    // Position of the value in a preset's storage; -1 for a parameter without stored value.
    int32_t getOffset() const { return offset; }
    uint32_t getAuFlags() const { return auFlags; }
    int32_t getRandomizePercent() const { return randomizePercent; }

    // --- range and default ---
    // Whole values. An object value is refused with a log line: the definition would hold a
    // pointer it does not own and could not write.
    void setMinValue(const ParamValue& v) { setBound(minValue, v, "setMinValue"); }
    void setMaxValue(const ParamValue& v) { setBound(maxValue, v, "setMaxValue"); }
    void setDefaultValue(const ParamValue& v) { setBound(defaultValue, v, "setDefaultValue"); }
    // Integer kind and the value.
    void setMinInt(int32_t v) { minValue.setInt(v); }
    void setMaxInt(int32_t v) { maxValue.setInt(v); }
    void setDefaultInt(int32_t v) { defaultValue.setInt(v); }
    // Float kind and the value.
    void setMinFloat(float v) { minValue.setFloat(v); }
    void setMaxFloat(float v) { maxValue.setFloat(v); }
    void setDefaultFloat(float v) { defaultValue.setFloat(v); }
    ParamValue getMinValue() const { return minValue; }
    ParamValue getMaxValue() const { return maxValue; }
    ParamValue getDefaultValue() const { return defaultValue; }
    ParamValue getDefault() const { return defaultValue; }
    // The 32-bit payload read as i32 or f32, whatever the kind.
    int32_t getMinInt() const { return minValue.getInt(); }
    int32_t getMaxInt() const { return maxValue.getInt(); }
    int32_t getDefaultInt() const { return defaultValue.getInt(); }
    float getMinFloat() const { return minValue.getFloat(); }
    float getMaxFloat() const { return maxValue.getFloat(); }
    float getDefaultFloat() const { return defaultValue.getFloat(); }
    // By value type: an integer parameter's bound converted, a float parameter's as it is,
    // 0.0 for any other value type.
    float getMinAsFloat() const { return asFloatByType(minValue); }
    float getMaxAsFloat() const { return asFloatByType(maxValue); }
    float getDefaultAsFloat() const { return asFloatByType(defaultValue); }

    // --- what the flags mean ---
    bool isStored() const { return (flags & kFlagNotStored) == 0; }
    bool isArray() const { return arraySize != 0; }
    // Values a preset holds for it: the array size, or 1 for a plain parameter.
    uint32_t getValueCount() const { return arraySize ? arraySize : 1; }
    bool isPortRef() const { return valueType == kValuePortRef; }
    bool isRandomizable() const { return (flags & kFlagRandomizable) != 0; }
    bool isShared() const { return (flags & kFlagShared) != 0; }
    // Left alone by a reset of all parameters to their defaults.
    bool isSkippedOnReset() const { return (flags & kSkipOnResetMask) != 0 || isPortRef(); }
    // Left out of the module settings.
    bool isLeftOutOfSettings() const { return (flags & kNotInSettingsMask) != 0 || isPortRef(); }

private:
    void setBound(ParamValue& slot, const ParamValue& v, const char* what);
    // Inline: render paths clamp stored values to the range every cycle.
    float asFloatByType(const ParamValue& v) const
    {
        switch (valueType) {
        case kValueFloat: return v.getFloat();
        case kValueInt: return float(v.getInt());
        default: return 0.0f;
        }
    }
    void copyInto(ParamMeta* copy, MemoryManager* mm) const;
    // A value of the record; an object value (never written by this class) gives `dflt`.
    ParamValue readBound(ostrel_base::ObjectInputStream* in, const ParamValue& dflt);
    // A name reference of the record; anything but a String is logged and dropped.
    String* readName(ostrel_base::ObjectInputStream* in, bool optional, const char* what);

    String* name = nullptr;
    String* keyName = nullptr;
    String* groupName = nullptr;
    uint32_t paramId = 0;
    uint32_t arraySize = 0;
    uint32_t flags = 0;
    uint32_t valueType = kValueFloat;
    uint32_t unit = 0;
    uint32_t reserved = 0;
    ParamValue minValue;
    ParamValue maxValue;
    ParamValue defaultValue;
    int32_t offset = 0;
    uint32_t auFlags = 0;
    int32_t randomizePercent = kDefaultRandomizePercent;
};

} // namespace ostrel_model
