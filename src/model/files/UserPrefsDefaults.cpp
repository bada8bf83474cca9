// The settings as the user defaults hold them: keys, defaults and the checks applied when they
// are read, and the single-key functions the rest of the system uses.

#include "model/files/UserPrefs.h"

#include "base/String.h"
#include "plat/UserDefaults.h"

#include <algorithm>
#include <bit>
#include <string>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_plat::UserDefaults;

// Device names are strings, so they have no row in kFieldSpecs; readPrefs and writePrefs handle
// these two keys on their own.
const char* const UserPrefs::kAudioInputDeviceKey = "AudioInputDevice";
const char* const UserPrefs::kAudioOutputDeviceKey = "AudioOutputDevice";

// Indexed by Field: every 32-bit setting with its key, kind, default and check.
const UserPrefs::FieldSpec UserPrefs::kFieldSpecs[kFieldCount] = {
    {kControlRate, "ControlRate", Kind::kUnsigned, 8, Check::kControlRate, true},
    {kAudioBufferSize, "AudioBufferSize", Kind::kUnsigned, 512, Check::kBufferSize, true},
    {kRecordDepth, "AudioRecordDepth", Kind::kUnsigned, 16, Check::kRecordDepth, true},
    {kRecordFormat, "AudioRecordFormat", Kind::kUnsigned, 1, Check::kRecordFormat, true},
    {kSampleRate, "AudioSampleRate", Kind::kFloat, 44100, Check::kSampleRate, true},
    {kInputClockSource, "AudioInputClockSourceID", Kind::kUnsigned, 0, Check::kNone, true},
    {kOutputClockSource, "AudioOutputClockSourceID", Kind::kUnsigned, 0, Check::kNone, true},
    {kMainOutput, "AudioMainOutId", Kind::kSigned, 0, Check::kNone, false},
    {kAltOutput, "AudioAltOutId", Kind::kSigned, kNoOutput, Check::kNone, false},
    {kSyncResponsiveness, "SyncResponsiveness", Kind::kFlag, 0, Check::kNone, true},
    {kShutoffSongPosPtr, "ShutoffSongPosPtr", Kind::kFlag, 0, Check::kNone, true},
    {kMidiAudioSampleOffset, "MidiAudioSampleOffset", Kind::kUnsigned, 0, Check::kNone, true},
    {kEnableVideo, "EnableVideo", Kind::kFlag, 0, Check::kNone, true},
    {kResetOnStop, "ResetOnStop", Kind::kFlag, 1, Check::kNone, true},
    {kDisableSpacebar, "DisableSpacebar", Kind::kFlag, 0, Check::kNone, true},
    {kDisableAutoRouting, "DisableAutoRouting", Kind::kFlag, 0, Check::kNone, true},
    {kEnableLaunchpad, "EnableLaunchpad", Kind::kFlag, 1, Check::kNone, true},
    {kEnableStyleEditor, "EnableStyleEditor", Kind::kFlag, 0, Check::kNone, true},
    {kPrimarySeed, "PrimarySeed", Kind::kUnsigned, 0, Check::kNone, true},
    {kEnableReWire, "EnableReWire", Kind::kFlag, 1, Check::kNone, true},
    {kLogLevel, "LogLevel", Kind::kSigned, 1, Check::kNone, true},
    {kCaClockMode, "CaClockMode", Kind::kUnsigned, 1, Check::kNone, true},
    // A number, not "YES"/"NO", although it is used as a switch.
    {kReflectLearnedCc, "ReflectLearnedCc", Kind::kUnsigned, 0, Check::kNone, true},
    {kEnableOsc, "EnableOsc", Kind::kFlag, 0, Check::kNone, true},
    {kOscOutboundPortNumber, "OscOutboundPortNumber", Kind::kUnsigned, 7513, Check::kNone, true},
    {kOscInboundPortNumber, "OscInboundPortNumber", Kind::kUnsigned, 7512, Check::kNone, true},
    {kStartupAction, "StartupAction", Kind::kUnsigned, kStartupWelcome, Check::kNone, true},
    {kDisableAudioUnitIoChecking, "DisableAudioUnitIoChecking", Kind::kFlag, 0, Check::kNone, true},
    {kEnableMidiScheduling, "EnableMidiScheduling", Kind::kFlag, 0, Check::kNone, true},
    {kSchedulingDeviceId, "SchedulingDeviceId", Kind::kSigned, 0, Check::kNone, true},
    {kSchedulingAutoAdjust, "SchedulingAutoAdjust", Kind::kFlag, 0, Check::kNone, true},
    {kSchedulingFineAdjust, "SchedulingFineAdjust", Kind::kSigned, 0, Check::kNone, true},
    // Off until the user turns them on: nothing leaves the machine unasked.
    {kCheckForUpdates, "CheckForUpdates", Kind::kFlag, 0, Check::kNone, true},
    {kAutoSendCrashReports, "AutoSendCrashReports", Kind::kFlag, 0, Check::kNone, true},
    {kAutoSaveMode, "AutoSaveMode", Kind::kUnsigned, 2, Check::kNone, true},
    {kKeyboardLayout, "KeyboardLayout", Kind::kUnsigned, 0, Check::kNone, true},
};

namespace {

// True only for a stored string that is exactly "YES": "yes", the number 1 or a JSON true all give
// false. Both callers test contains first, because a false from here does not tell a stored "NO"
// from a missing key.
bool storedYes(const UserDefaults& defaults, const char* key)
{
    const nlohmann::json value = defaults.getValue(key);
    return value.is_string() && value.get_ref<const std::string&>() == "YES";
}

// Compares with plain equality, so nothing is rounded to a neighbour. T is deduced from both
// arguments, so the value and the list must have the same type.
template <class T, size_t N>
bool oneOf(T value, const T (&accepted)[N])
{
    return std::find(std::begin(accepted), std::end(accepted), value) != std::end(accepted);
}

} // namespace

// Indexes the table directly, without a search or a range test. The rows must therefore stand in
// the order of the Field values, and f must be below kFieldCount; a row in the wrong place would
// hand out another setting's key and check.
const UserPrefs::FieldSpec& UserPrefs::specOf(Field f) { return kFieldSpecs[f]; }

// --- checks ---

uint32_t UserPrefs::checkedControlRate(int32_t stored)
{
    // 44 is what an old build stored for 32. Below 4 a control frame is too short to be worth
    // its bookkeeping; a negative value would otherwise pass as a huge unsigned one.
    if (stored == 44)
        return 32;
    if (stored < 4)
        return 4;
    // At least 4 by now, so the cast cannot change the value. There is no upper limit: 1000 stays
    // 1000.
    return uint32_t(stored);
}

uint32_t UserPrefs::checkedAudioBufferSize(int32_t stored)
{
    // A size outside the list becomes 512, not the nearest entry: 500 gives 512, and so does 4096,
    // although 2048 is closer.
    static constexpr int32_t kSizes[] = {32, 64, 128, 256, 512, 1024, 2048};
    return oneOf(stored, kSizes) ? uint32_t(stored) : 512;
}

// Keeps 16 and 24 and turns anything else into 16, so a stored 32 comes back as 16.
uint32_t UserPrefs::checkedRecordDepth(int32_t stored) { return stored == 16 || stored == 24 ? uint32_t(stored) : 16; }

uint32_t UserPrefs::checkedRecordFormat(int32_t stored) { return stored == 1 || stored == 2 ? uint32_t(stored) : 1; }

float UserPrefs::checkedSampleRate(float stored)
{
    // These are whole numbers that a float holds exactly, which is why testing for equality works.
    // Other rates become 44100, even 47999, and so does a NaN, which equals nothing.
    static constexpr float kRates[] = {8000,  11025, 12000, 16000,  22050,  24000,  32000, 44100,
                                       48000, 64000, 88200, 96000, 128000, 176400, 192000};
    return oneOf(stored, kRates) ? stored : 44100.0f;
}

// --- reading and writing the store ---

void UserPrefs::applyDefaults()
{
    // Defaults go in without the checks that readField applies, so a row's default must itself be
    // a value its check accepts. The two device names are not in the table and stay as they are.
    for (const FieldSpec& spec : kFieldSpecs) {
        switch (spec.kind) {
        case Kind::kSigned: setSigned(spec.field, int32_t(spec.defaultValue)); break;
        case Kind::kFloat: setFloat(spec.field, float(spec.defaultValue)); break;
        // A flag's default is 0 or 1 and goes in as an unsigned number, so both kinds can share
        // this case.
        case Kind::kFlag:
        case Kind::kUnsigned: setUnsigned(spec.field, uint32_t(spec.defaultValue)); break;
        }
    }
}

// Moves one setting from the store into its field. The kind is looked at first because flags and
// floats are stored in forms of their own; what is left is read as a signed integer, and the row's
// check decides how it goes in.
void UserPrefs::readField(const FieldSpec& spec, const UserDefaults& defaults)
{
    const Field f = spec.field;
    if (spec.kind == Kind::kFlag) {
        // A missing key takes the default, while a key that is present counts only if it holds
        // "YES". EnableLaunchpad defaults to 1: missing gives true, "NO" gives false, and so does
        // any other stored value.
        setFlag(f, defaults.contains(spec.key) ? storedYes(defaults, spec.key) : spec.defaultValue != 0);
        return;
    }
    if (spec.kind == Kind::kFloat) {
        const float stored = defaults.getFloat(spec.key, float(spec.defaultValue));
        setFloat(f, spec.check == Check::kSampleRate ? checkedSampleRate(stored) : stored);
        return;
    }
    // Read as signed so that the check functions can see a negative number before it is turned
    // into an unsigned one.
    const int32_t stored = defaults.getInt(spec.key, int32_t(spec.defaultValue));
    switch (spec.check) {
    case Check::kControlRate: setUnsigned(f, checkedControlRate(stored)); break;
    case Check::kBufferSize: setUnsigned(f, checkedAudioBufferSize(stored)); break;
    case Check::kRecordDepth: setUnsigned(f, checkedRecordDepth(stored)); break;
    case Check::kRecordFormat: setUnsigned(f, checkedRecordFormat(stored)); break;
    // Unsigned settings without a check also come through here, as the same 32 bits. A PrimarySeed
    // of 4000000000 is stored as -294967296 and is 4000000000 again when read as unsigned.
    default: setSigned(f, stored); break;
    }
}

void UserPrefs::writeField(const FieldSpec& spec, UserDefaults& defaults) const
{
    switch (spec.kind) {
    // Any non-zero value is written as true. The read side accepts only the string "YES" for a set
    // flag, so the form setBool writes and storedYes have to agree.
    case Kind::kFlag: defaults.setBool(spec.key, unsignedAt(spec.field) != 0); break;
    // Widening a float to double is exact, so a listed rate such as 44100 still passes
    // checkedSampleRate on the next read.
    case Kind::kFloat: defaults.setDouble(spec.key, double(floatAt(spec.field))); break;
    // Unsigned settings go out as their signed bit pattern, the form they are read back in,
    // so a value survives any number of round trips unchanged.
    case Kind::kSigned:
    case Kind::kUnsigned: defaults.setInt(spec.key, signedAt(spec.field)); break;
    }
}

void UserPrefs::readPrefs() { readPrefs(UserDefaults::standard()); }

// Sets each table field whether or not its key is stored, since readField falls back to the row's
// default; applyDefaults need not run first.
void UserPrefs::readPrefs(const UserDefaults& defaults)
{
    log("UserPrefs.readPrefs\n");
    // A missing name arrives here as null. Passing this makes the new String come from this
    // object's memory manager.
    setAudioInputDevice(getUserDefaultString(defaults, kAudioInputDeviceKey, this));
    setAudioOutputDevice(getUserDefaultString(defaults, kAudioOutputDeviceKey, this));
    for (const FieldSpec& spec : kFieldSpecs)
        readField(spec, defaults);
    // Shows the value after its check: a stored 44 is logged as 32.
    log(".. controlRate: %d\n", int(getControlRate()));
}

bool UserPrefs::writePrefs() { return writePrefs(UserDefaults::standard()); }

bool UserPrefs::writePrefs(UserDefaults& defaults)
{
    // A null name is not written, so a name already stored under the key stays there. The same
    // holds for the output device.
    if (audioInputDevice)
        defaults.setString(kAudioInputDeviceKey, audioInputDevice->getChars());
    if (audioOutputDevice)
        defaults.setString(kAudioOutputDeviceKey, audioOutputDevice->getChars());
    // Rows with written set to false, AudioMainOutId and AudioAltOutId, are read by readPrefs but
    // not put back here.
    for (const FieldSpec& spec : kFieldSpecs)
        if (spec.written)
            writeField(spec, defaults);
    // One synchronize after all the sets, so the whole group is saved by a single call and the
    // result stands for all of it.
    if (defaults.synchronize())
        return true;
    logError("UserPrefs.writePrefs, the preferences could not be saved to %s\n", defaults.filePath().c_str());
    return false;
}

// --- single keys ---

int32_t getUserDefaultInt(const char* key, int32_t dflt) { return getUserDefaultInt(UserDefaults::standard(), key, dflt); }

// Returns the stored number without the table's checks: a ControlRate of 44 is 44 here, while
// readPrefs would make it 32.
int32_t getUserDefaultInt(const UserDefaults& defaults, const char* key, int32_t dflt)
{
    return defaults.getInt(key, dflt);
}

uint32_t getUserDefaultBool(const char* key, uint32_t dflt)
{
    return getUserDefaultBool(UserDefaults::standard(), key, dflt);
}

uint32_t getUserDefaultBool(const UserDefaults& defaults, const char* key, uint32_t dflt)
{
    // The default is handed back unchanged, so a caller that passes 5 can get 5; a stored value
    // gives only 1 or 0.
    if (!defaults.contains(key))
        return dflt;
    return storedYes(defaults, key) ? 1 : 0;
}

String* getUserDefaultString(const char* key, Object* memoryOwner)
{
    return getUserDefaultString(UserDefaults::standard(), key, memoryOwner);
}

String* getUserDefaultString(const UserDefaults& defaults, const char* key, Object* memoryOwner)
{
    // The optional keeps a missing key, which returns null, apart from a stored empty string,
    // which still goes to String::create. Without an owner the manager passed on is null.
    const std::optional<std::string> stored = defaults.getString(key);
    if (!stored)
        return nullptr;
    return String::create(memoryOwner ? memoryOwner->MM() : nullptr, stored->c_str());
}

bool setUserDefaultInt(const char* key, int32_t value) { return setUserDefaultInt(UserDefaults::standard(), key, value); }

// Synchronizes on every call and returns that result. For many settings at once, writePrefs does
// the same with one synchronize.
bool setUserDefaultInt(UserDefaults& defaults, const char* key, int32_t value)
{
    defaults.setInt(key, value);
    return defaults.synchronize();
}

bool setUserDefaultString(const char* key, const char* value)
{
    return setUserDefaultString(UserDefaults::standard(), key, value);
}

bool setUserDefaultString(UserDefaults& defaults, const char* key, const char* value)
{
    // Null removes the key, so the next getUserDefaultString returns null. An empty string is a
    // value like any other and is stored.
    if (value)
        defaults.setString(key, value);
    else
        defaults.remove(key);
    return defaults.synchronize();
}

} // namespace ostrel_model
