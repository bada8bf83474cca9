/*
 * Holds the shared settings as an array of 32-bit slots plus two retained device names, and turns
 * them into copies and stream records. Each slot keeps a raw bit pattern, and the kind in the
 * field's spec decides how it is read and written. Writing and reading both walk kStreamOrder,
 * because the values carry no tags and are matched by position alone. An object starts with its
 * defaults from init, and reading a stream then overwrites them.
 */
#include "model/files/UserPrefs.h"

#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <bit>
#include <cstring>

namespace ostrel_model {

using namespace ostrel_base;

// The order the values take in a stream record. It is part of every stream written, so it
// never changes, whatever order the settings are listed in elsewhere.
const UserPrefs::Field UserPrefs::kStreamOrder[kFieldCount] = {
    kControlRate,
    kAudioBufferSize,
    kRecordDepth,
    kSampleRate,
    kInputClockSource,
    kOutputClockSource,
    kSyncResponsiveness,
    kShutoffSongPosPtr,
    kMidiAudioSampleOffset,
    kEnableVideo,
    kResetOnStop,
    kDisableSpacebar,
    kDisableAutoRouting,
    kMainOutput,
    kAltOutput,
    kPrimarySeed,
    kEnableReWire,
    kEnableStyleEditor,
    kLogLevel,
    kCaClockMode,
    kReflectLearnedCc,
    kEnableLaunchpad,
    kOscOutboundPortNumber,
    kStartupAction,
    kOscInboundPortNumber,
    kDisableAudioUnitIoChecking,
    kRecordFormat,
    kEnableMidiScheduling,
    kSchedulingDeviceId,
    kSchedulingAutoAdjust,
    kSchedulingFineAdjust,
    kEnableOsc,
    kCheckForUpdates,
    kAutoSaveMode,
    kAutoSendCrashReports,
    kKeyboardLayout,
};

namespace {

String* cloneName(String* name, MemoryManager* mm)
{
    return name ? static_cast<String*>(name->cloneWithMemoryManager(mm)) : nullptr;
}

// Narrows the pointer to fit the %x of the log lines. On a 64-bit system only the low 32 bits
// remain, so the number helps to match log lines but is not a full address.
unsigned shortAddress(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

} // namespace

UserPrefs* UserPrefs::create(MemoryManager* mm) { return ostrel_base::create<UserPrefs>(mm); }

// --- Object operations ---

void UserPrefs::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // The names are cleared without a release, so init must run on an object that holds none;
    // giving them up is the work of deInit.
    audioInputDevice = nullptr;
    audioOutputDevice = nullptr;
    applyDefaults();
}

void UserPrefs::deInit()
{
    releaseAndClear(audioInputDevice);
    releaseAndClear(audioOutputDevice);
    Object::deInit();
}

UserPrefs* UserPrefs::clone() { return cloneWithMemoryManager(MM()); }

UserPrefs* UserPrefs::cloneWithMemoryManager(MemoryManager* mm)
{
    UserPrefs* copy = create(mm);
    if (!copy)
        return nullptr;
    // Copies the bit patterns as they are, so signed and float settings need no case of their own.
    // This replaces the defaults that create has just filled in.
    std::memcpy(copy->slots, slots, sizeof slots);
    // The copy goes to another domain: it must not share the names with this one.
    assignRetained(copy->audioInputDevice, cloneName(audioInputDevice, mm));
    assignRetained(copy->audioOutputDevice, cloneName(audioOutputDevice, mm));
    return copy;
}

void UserPrefs::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(audioInputDevice, arg);
    visitor->visit(audioOutputDevice, arg);
}

// --- stream form ---

uint32_t UserPrefs::totalStreamSize()
{
    return streamSize() + totalStreamSizeOf(audioInputDevice) + totalStreamSizeOf(audioOutputDevice);
}

void UserPrefs::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    // The names go out here as whole objects; writeToStream puts only references to them in the
    // record.
    out->writeObject(audioInputDevice);
    out->writeObject(audioOutputDevice);
}

void UserPrefs::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The size must match what follows: 8 bytes of header, 2 references of 4 and 36 values of 4
    // make 160, which is kSegmentSize. The qualified call keeps a subclass's override out of this
    // segment's size.
    out->writeSegmentHeader(this, UserPrefs::localStreamSize());
    out->writeObjectRef(audioInputDevice);
    out->writeObjectRef(audioOutputDevice);
    for (Field f : kStreamOrder) {
        switch (specOf(f).kind) {
        case Kind::kSigned: out->writeInt(signedAt(f)); break;
        case Kind::kFloat: out->writeFloat(floatAt(f)); break;
        case Kind::kFlag:
        case Kind::kUnsigned: out->writeUInt(unsignedAt(f)); break;
        }
    }
}

void UserPrefs::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The object level runs init: a record cut short keeps the defaults for what it lacks.
    Object::initFromStream(in, refNum);
    in->nextSegment();
    // Stored without a retain, though deInit releases them, so the hold has to come with the read.
    audioInputDevice = in->readHeldObjectRefOf<String>();
    audioOutputDevice = in->readHeldObjectRefOf<String>();
    // Each slot's present value serves as the fallback. If a record ends after 35 values,
    // kKeyboardLayout, the last in the order, keeps its default, so a new setting can only go at
    // the end.
    for (Field f : kStreamOrder) {
        switch (specOf(f).kind) {
        case Kind::kSigned: setSigned(f, in->readIntOrDefault(signedAt(f))); break;
        case Kind::kFloat: setFloat(f, in->readFloatOrDefault(floatAt(f))); break;
        case Kind::kFlag:
        case Kind::kUnsigned: setUnsigned(f, in->readUIntOrDefault(unsignedAt(f))); break;
        }
    }
}

// --- settings ---

float UserPrefs::floatAt(Field f) const { return std::bit_cast<float>(slots[f]); }

// Keeps the bits rather than converting the number: 44100.0 is stored as 0x472C4400, and floatAt
// turns the same bits back into 44100.0.
void UserPrefs::setFloat(Field f, float v) { slots[f] = std::bit_cast<uint32_t>(v); }

void UserPrefs::setAudioInputDevice(String* name)
{
    log("UserPrefs.setAudioInputDevice, this: %x value: %x\n", shortAddress(this), shortAddress(name));
    assignRetained(audioInputDevice, name);
}

void UserPrefs::setAudioOutputDevice(String* name) { assignRetained(audioOutputDevice, name); }

void UserPrefs::setAudioOutputClockSource(uint32_t v)
{
    // Printed as signed, so 0xFFFFFFFF shows as -1 in the log, while the slot keeps the unsigned
    // value.
    log("UserPrefs.setAudioOutputClockSource: %d\n", int(v));
    setUnsigned(kOutputClockSource, v);
}

} // namespace ostrel_model
