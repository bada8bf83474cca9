#pragma once
// The settings that the engine, the dispatcher and the interface share (audio devices and
// format, control rate, clock and sync choices, OSC ports, scheduling, start-up, auto-save and
// update checks), read and checked once from the user defaults at start-up, written back by the
// preferences window, and handed to the other domains as a streamed or cloned copy. Also the
// handful of free functions that other parts of the system use for single defaults keys.
//
// Threads: a UserPrefs object belongs to the domain that owns it; readPrefs and writePrefs do
// file I/O and run on that domain's thread (the interface's main thread at start-up), never on
// the engine's render thread. The free functions go through the platform store, which locks:
// any thread but the render thread.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_plat {
class UserDefaults;
}

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::String;

class UserPrefs : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("uprf");
    static constexpr const char* kClassName = "UserPrefs";

    // Header, the two device-name references and 36 four-byte values.
    static constexpr uint32_t kSegmentSize = 8 + 152;
    // An alternate output id that names no output.
    static constexpr int32_t kNoOutput = -999;
    // "StartupAction" values.
    static constexpr uint32_t kStartupNewSession = 1;
    static constexpr uint32_t kStartupReopenLast = 2;
    static constexpr uint32_t kStartupWelcome = 3;

    // A new object holding every default, autoreleased.
    static UserPrefs* create(MemoryManager* mm);
    static UserPrefs* cast(Object* o) { return ostrel_base::objectCast<UserPrefs>(o); }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Every setting at its default, no device names.
    void init(uint32_t autorelease) override;
    void deInit() override;
    // Every setting copied; the device names are cloned into `mm`.
    UserPrefs* clone() override;
    UserPrefs* cloneWithMemoryManager(MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // Stream form: one segment after the object's record header: the two device-name
    // references (null when not set), then the values in the stream order of kStreamOrder.
    // Reading takes the values as they stand, without the checks readPrefs applies.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + UserPrefs::localStreamSize(); }
    uint32_t totalStreamSize() override;

    // --- the defaults store ---
    // Fills every setting from the application's defaults domain; a missing key gives the
    // default, and the checked settings fall back to their defaults when the stored value is
    // not one they accept. Booleans are 1 only for the stored string "YES".
    void readPrefs();
    void readPrefs(const ostrel_plat::UserDefaults& defaults);
    // Stores every setting except the two output ids (the mixer writes those itself) and
    // saves the store. Device names are written only when set. False, with an error logged,
    // when the store could not be saved.
    bool writePrefs();
    bool writePrefs(ostrel_plat::UserDefaults& defaults);

    // --- settings ---
    String* getAudioInputDevice() const { return audioInputDevice; }
    // Retains the new name and releases the old one.
    void setAudioInputDevice(String* name);
    String* getAudioOutputDevice() const { return audioOutputDevice; }
    void setAudioOutputDevice(String* name);

    uint32_t getControlRate() const { return unsignedAt(kControlRate); }
    void setControlRate(uint32_t v) { setUnsigned(kControlRate, v); }
    uint32_t getAudioBufferSize() const { return unsignedAt(kAudioBufferSize); }
    void setAudioBufferSize(uint32_t v) { setUnsigned(kAudioBufferSize, v); }
    uint32_t getRecordDepth() const { return unsignedAt(kRecordDepth); }
    void setRecordDepth(uint32_t v) { setUnsigned(kRecordDepth, v); }
    uint32_t getRecordFormat() const { return unsignedAt(kRecordFormat); }
    void setRecordFormat(uint32_t v) { setUnsigned(kRecordFormat, v); }
    float getSampleRate() const { return floatAt(kSampleRate); }
    void setSampleRate(float v) { setFloat(kSampleRate, v); }
    uint32_t getAudioInputClockSource() const { return unsignedAt(kInputClockSource); }
    void setAudioInputClockSource(uint32_t v) { setUnsigned(kInputClockSource, v); }
    uint32_t getAudioOutputClockSource() const { return unsignedAt(kOutputClockSource); }
    void setAudioOutputClockSource(uint32_t v);
    int32_t getMainOutput() const { return signedAt(kMainOutput); }
    void setMainOutput(int32_t v) { setSigned(kMainOutput, v); }
    int32_t getAltOutput() const { return signedAt(kAltOutput); }
    void setAltOutput(int32_t v) { setSigned(kAltOutput, v); }
    uint32_t getSyncResponsiveness() const { return unsignedAt(kSyncResponsiveness); }
    void setSyncResponsiveness(uint32_t v) { setFlag(kSyncResponsiveness, v); }
    uint32_t getShutoffSongPosPtr() const { return unsignedAt(kShutoffSongPosPtr); }
    void setShutoffSongPosPtr(uint32_t v) { setFlag(kShutoffSongPosPtr, v); }
    uint32_t getMidiAudioSampleOffset() const { return unsignedAt(kMidiAudioSampleOffset); }
    void setMidiAudioSampleOffset(uint32_t v) { setUnsigned(kMidiAudioSampleOffset, v); }
    uint32_t getEnableVideo() const { return unsignedAt(kEnableVideo); }
    void setEnableVideo(uint32_t v) { setFlag(kEnableVideo, v); }
    uint32_t getResetOnStop() const { return unsignedAt(kResetOnStop); }
    void setResetOnStop(uint32_t v) { setFlag(kResetOnStop, v); }
    uint32_t getDisableSpacebar() const { return unsignedAt(kDisableSpacebar); }
    void setDisableSpacebar(uint32_t v) { setFlag(kDisableSpacebar, v); }
    uint32_t getDisableAutoRouting() const { return unsignedAt(kDisableAutoRouting); }
    void setDisableAutoRouting(uint32_t v) { setFlag(kDisableAutoRouting, v); }
    uint32_t getEnableLaunchpad() const { return unsignedAt(kEnableLaunchpad); }
    void setEnableLaunchpad(uint32_t v) { setFlag(kEnableLaunchpad, v); }
    uint32_t getEnableStyleEditor() const { return unsignedAt(kEnableStyleEditor); }
    void setEnableStyleEditor(uint32_t v) { setFlag(kEnableStyleEditor, v); }
    uint32_t getPrimarySeed() const { return unsignedAt(kPrimarySeed); }
    void setPrimarySeed(uint32_t v) { setUnsigned(kPrimarySeed, v); }
    uint32_t getEnableReWire() const { return unsignedAt(kEnableReWire); }
    void setEnableReWire(uint32_t v) { setFlag(kEnableReWire, v); }
    // "LogLevel": the name getLogLevel is the object's own log level, which this must not hide.
    int32_t getLogLevelSetting() const { return signedAt(kLogLevel); }
    void setLogLevelSetting(int32_t v) { setSigned(kLogLevel, v); }
    uint32_t getCaClockMode() const { return unsignedAt(kCaClockMode); }
    void setCaClockMode(uint32_t v) { setUnsigned(kCaClockMode, v); }
    uint32_t getReflectLearnedCc() const { return unsignedAt(kReflectLearnedCc); }
    void setReflectLearnedCc(uint32_t v) { setUnsigned(kReflectLearnedCc, v); }
    uint32_t getEnableOsc() const { return unsignedAt(kEnableOsc); }
    void setEnableOsc(uint32_t v) { setFlag(kEnableOsc, v); }
    uint32_t getOscOutboundPortNumber() const { return unsignedAt(kOscOutboundPortNumber); }
    void setOscOutboundPortNumber(uint32_t v) { setUnsigned(kOscOutboundPortNumber, v); }
    uint32_t getOscInboundPortNumber() const { return unsignedAt(kOscInboundPortNumber); }
    void setOscInboundPortNumber(uint32_t v) { setUnsigned(kOscInboundPortNumber, v); }
    uint32_t getStartupAction() const { return unsignedAt(kStartupAction); }
    void setStartupAction(uint32_t v) { setUnsigned(kStartupAction, v); }
    uint32_t getDisableAudioUnitIoChecking() const { return unsignedAt(kDisableAudioUnitIoChecking); }
    void setDisableAudioUnitIoChecking(uint32_t v) { setFlag(kDisableAudioUnitIoChecking, v); }
    uint32_t getEnableMidiScheduling() const { return unsignedAt(kEnableMidiScheduling); }
    void setEnableMidiScheduling(uint32_t v) { setFlag(kEnableMidiScheduling, v); }
    int32_t getSchedulingDeviceId() const { return signedAt(kSchedulingDeviceId); }
    void setSchedulingDeviceId(int32_t v) { setSigned(kSchedulingDeviceId, v); }
    uint32_t getSchedulingAutoAdjust() const { return unsignedAt(kSchedulingAutoAdjust); }
    void setSchedulingAutoAdjust(uint32_t v) { setFlag(kSchedulingAutoAdjust, v); }
    int32_t getSchedulingFineAdjust() const { return signedAt(kSchedulingFineAdjust); }
    void setSchedulingFineAdjust(int32_t v) { setSigned(kSchedulingFineAdjust, v); }
    uint32_t getCheckForUpdates() const { return unsignedAt(kCheckForUpdates); }
    void setCheckForUpdates(uint32_t v) { setFlag(kCheckForUpdates, v); }
    uint32_t getAutoSendCrashReports() const { return unsignedAt(kAutoSendCrashReports); }
    void setAutoSendCrashReports(uint32_t v) { setFlag(kAutoSendCrashReports, v); }
    uint32_t getAutoSaveMode() const { return unsignedAt(kAutoSaveMode); }
    void setAutoSaveMode(uint32_t v) { setUnsigned(kAutoSaveMode, v); }
    uint32_t getKeyboardLayout() const { return unsignedAt(kKeyboardLayout); }
    void setKeyboardLayout(uint32_t v) { setUnsigned(kKeyboardLayout, v); }

    // The checks readPrefs applies to a stored value: the value itself when it is one the
    // setting accepts, else what it stands for.
    static uint32_t checkedControlRate(int32_t stored);
    static uint32_t checkedAudioBufferSize(int32_t stored);
    static uint32_t checkedRecordDepth(int32_t stored);
    static uint32_t checkedRecordFormat(int32_t stored);
    static float checkedSampleRate(float stored);

private:
    // The 32-bit settings, in the order of the settings table (not the stream order).
    enum Field : uint8_t {
        kControlRate,
        kAudioBufferSize,
        kRecordDepth,
        kRecordFormat,
        kSampleRate,
        kInputClockSource,
        kOutputClockSource,
        kMainOutput,
        kAltOutput,
        kSyncResponsiveness,
        kShutoffSongPosPtr,
        kMidiAudioSampleOffset,
        kEnableVideo,
        kResetOnStop,
        kDisableSpacebar,
        kDisableAutoRouting,
        kEnableLaunchpad,
        kEnableStyleEditor,
        kPrimarySeed,
        kEnableReWire,
        kLogLevel,
        kCaClockMode,
        kReflectLearnedCc,
        kEnableOsc,
        kOscOutboundPortNumber,
        kOscInboundPortNumber,
        kStartupAction,
        kDisableAudioUnitIoChecking,
        kEnableMidiScheduling,
        kSchedulingDeviceId,
        kSchedulingAutoAdjust,
        kSchedulingFineAdjust,
        kCheckForUpdates,
        kAutoSendCrashReports,
        kAutoSaveMode,
        kKeyboardLayout,
        kFieldCount
    };

    // How a setting is stored in the defaults and in streams.
    enum class Kind : uint8_t {
        kFlag,     // 0 or 1; "YES"/"NO" in the defaults, unsigned in streams
        kUnsigned, // integer number; unsigned in streams
        kSigned,   // integer number; signed in streams
        kFloat,    // floating-point number
    };
    // Which check readPrefs applies.
    enum class Check : uint8_t { kNone, kControlRate, kBufferSize, kRecordDepth, kRecordFormat, kSampleRate };

    struct FieldSpec {
        Field field;
        const char* key;
        Kind kind;
        double defaultValue;
        Check check;
        bool written; // false for the ids the mixer stores itself
    };

    static const FieldSpec kFieldSpecs[kFieldCount];
    static const Field kStreamOrder[kFieldCount];
    static const char* const kAudioInputDeviceKey;
    static const char* const kAudioOutputDeviceKey;

    uint32_t unsignedAt(Field f) const { return slots[f]; }
    int32_t signedAt(Field f) const { return int32_t(slots[f]); }
    float floatAt(Field f) const;
    void setUnsigned(Field f, uint32_t v) { slots[f] = v; }
    void setSigned(Field f, int32_t v) { slots[f] = uint32_t(v); }
    void setFlag(Field f, uint32_t v) { slots[f] = v ? 1u : 0u; }
    void setFloat(Field f, float v);

    void applyDefaults();
    void readField(const FieldSpec& spec, const ostrel_plat::UserDefaults& defaults);
    void writeField(const FieldSpec& spec, ostrel_plat::UserDefaults& defaults) const;
    static const FieldSpec& specOf(Field f);

    String* audioInputDevice = nullptr;
    String* audioOutputDevice = nullptr;
    uint32_t slots[kFieldCount] = {}; // signed values and the float as their bit patterns
};

// --- single keys of the application's defaults domain ---
// The integer value of the stored key, or `dflt` when it is absent.
int32_t getUserDefaultInt(const char* key, int32_t dflt);
int32_t getUserDefaultInt(const ostrel_plat::UserDefaults& defaults, const char* key, int32_t dflt);
// 1 when the stored value is the string "YES", 0 for any other stored value, `dflt` when absent.
uint32_t getUserDefaultBool(const char* key, uint32_t dflt);
uint32_t getUserDefaultBool(const ostrel_plat::UserDefaults& defaults, const char* key, uint32_t dflt);
// A new autoreleased String from the memory manager of `memoryOwner` (the general heap when the
// owner is null), or null when the key is absent.
String* getUserDefaultString(const char* key, ostrel_base::Object* memoryOwner);
String* getUserDefaultString(const ostrel_plat::UserDefaults& defaults, const char* key,
                             ostrel_base::Object* memoryOwner);
// Store the value and save the store; false when it could not be saved. A null string removes
// the key.
bool setUserDefaultInt(const char* key, int32_t value);
bool setUserDefaultInt(ostrel_plat::UserDefaults& defaults, const char* key, int32_t value);
bool setUserDefaultString(const char* key, const char* value);
bool setUserDefaultString(ostrel_plat::UserDefaults& defaults, const char* key, const char* value);

} // namespace ostrel_model
