/*
 * Holds an address, two floats and a list of arguments, and turns two forms of address into
 * commands. The creating functions go through make, which stores the address and values and then
 * calls parseAddr, so a recognised command's arguments are already in argList when a creator adds
 * its own payload. parseAddr picks a parser by prefix and value; the parser splits the address,
 * converts its numeric pieces and appends typed arguments. The outcome is left in command, which
 * clones and streams carry along with argList instead of parsing again.
 */
#include "event/OscEvent.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"

#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstring>

namespace ostrel_event {

namespace {

// The pieces of an address between slashes, empty ones dropped: "/a//b/" gives a and b.
// Pieces point into the address; lengths say where each ends.
struct Pieces {
    static constexpr int kMax = 8;
    const char* start[kMax];
    uint32_t length[kMax];
    int count = 0;
};

// Scans the text once without copying it, so the result is valid only while the address lives. A
// ninth piece stops the scan with count 9 but only 8 pieces stored, so a caller must check count
// before it indexes the arrays.
Pieces splitAddress(const char* text)
{
    Pieces p;
    const char* c = text;
    while (*c) {
        while (*c == '/')
            ++c;
        const char* begin = c;
        while (*c && *c != '/')
            ++c;
        // Reached only at the end of the text, after trailing slashes or for a text of slashes
        // alone; the outer loop then stops without recording an empty piece.
        if (c == begin)
            continue;
        if (p.count == Pieces::kMax) {
            ++p.count; // more than any command takes: the count alone tells
            break;
        }
        p.start[p.count] = begin;
        p.length[p.count] = uint32_t(c - begin);
        ++p.count;
    }
    return p;
}

// A decimal integer at the start of the piece (white space and a sign allowed, anything
// after the digits ignored); false when no number begins there.
bool readInt(const Pieces& p, int i, int32_t* out)
{
    char buf[64];
    // A piece has no terminator of its own, so it is copied out. Longer ones are cut to 63
    // characters, which leaves room for the closing zero.
    const uint32_t n = p.length[i] < sizeof buf - 1 ? p.length[i] : uint32_t(sizeof buf - 1);
    memcpy(buf, p.start[i], n);
    buf[n] = 0;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(buf, &end, 10);
    // strtol leaves end at the start of the buffer when it converts nothing: "7x" passes as 7,
    // "x7" is refused.
    if (end == buf)
        return false;
    *out = int32_t(v);
    return true;
}

// Works like readInt, with the same cut at 63 characters. strtof also accepts "inf" and "nan",
// which is why parseSetParam tests the result again with isfinite.
bool readFloat(const Pieces& p, int i, float* out)
{
    char buf[64];
    const uint32_t n = p.length[i] < sizeof buf - 1 ? p.length[i] : uint32_t(sizeof buf - 1);
    memcpy(buf, p.start[i], n);
    buf[n] = 0;
    char* end = nullptr;
    const float v = strtof(buf, &end);
    if (end == buf)
        return false;
    *out = v;
    return true;
}

bool startsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

} // namespace

OscEvent* OscEvent::make(MemoryManager* mm, String* addr, float v, float v2)
{
    OscEvent* e = ostrel_base::create<OscEvent>(mm);
    if (!e)
        return nullptr;
    e->eventType = kEventType;
    e->setAddress(addr);
    e->value = v;
    e->value2 = v2;
    // Has to follow the address and the value, since parseAddr reads both to decide whether a
    // command fires.
    e->parseAddr();
    return e;
}

OscEvent* OscEvent::create(MemoryManager* mm, const char* addr, float v)
{
    OscEvent* e = make(mm, addr ? String::create(mm, addr) : nullptr, v, 0.0f);
    if (e)
        e->argKind = kOscArgFloat;
    return e;
}

OscEvent* OscEvent::createWithAddress(MemoryManager* mm, String* addr, float v)
{
    OscEvent* e = make(mm, addr, v, 0.0f);
    if (e)
        e->argKind = kOscArgFloat;
    return e;
}

OscEvent* OscEvent::createWithString(MemoryManager* mm, const char* addr, const char* text)
{
    OscEvent* e = make(mm, addr ? String::create(mm, addr) : nullptr, 0.0f, 0.0f);
    if (e) {
        e->argKind = kOscArgString;
        // Lands behind whatever parseAddr added. The value is 0 here, which still lets a
        // five-piece SetParam address through, so the text is then argument 4; with no parsed
        // arguments it is argument 0. A null text becomes an empty string.
        e->addArg(String::create(mm, text ? text : ""));
    }
    return e;
}

OscEvent* OscEvent::createWithTwoFloats(MemoryManager* mm, String* addr, float v, float v2)
{
    OscEvent* e = make(mm, addr, v, v2);
    if (e)
        e->argKind = kOscArgTwoFloats;
    return e;
}

OscEvent* OscEvent::createWithList(MemoryManager* mm, String* addr, ostrel_base::ParamValueArray* list)
{
    OscEvent* e = make(mm, addr, 0.0f, 0.0f);
    if (e) {
        e->argKind = kOscArgList;
        // The list goes in as one argument; its entries are not spread over argList.
        e->addArg(list);
    }
    return e;
}

OscEvent* OscEvent::createWithMidi(MemoryManager* mm, String* addr, MidiEvent* midi)
{
    OscEvent* e = make(mm, addr, 0.0f, 0.0f);
    if (e) {
        e->argKind = kOscArgMidi;
        e->addArg(midi);
    }
    return e;
}

void OscEvent::initWithType(uint32_t type, String* newAddress, float newValue, float newValue2)
{
    eventType = type;
    setAddress(newAddress);
    value = newValue;
    value2 = newValue2;
    // Parsing appends, and parseSetParam reads the name back as argument 0, so arguments from an
    // earlier use must go first.
    setArgList(nullptr);
    parseAddr();
}

void OscEvent::parseAddr()
{
    command = kCommandNone;
    if (!address)
        return;
    const char* text = address->getChars();
    // A SetParam's value may be anything finite (a fader sent to 0 still sets); its six-piece
    // form, which names the value in the address, and SetPreset fire only on a positive first
    // float, so a released button (0) never sets anything.
    if (startsWith(text, kSetParamPrefix) && std::isfinite(value)) {
        // Set before the parser runs, so that a plain false return leaves the address marked as
        // recognised but unreadable. The parser overwrites it on success.
        command = kCommandUnreadable;
        log("OscEvent.parseAddr PARSE FOR: SetParam: %s %f\n", text, double(value));
        parseSetParam();
    } else if (startsWith(text, kSetPresetPrefix) && value > 0.0f) {
        command = kCommandUnreadable;
        log("OscEvent.parseAddr PARSE FOR: SetPreset: %s %f\n", text, double(value));
        parseSetPreset();
    }
}

// Pieces 2, 3 and 4 are the name, the parameter id and the index. Pieces a, b, Lead, 7, 0 with
// value 0.5 give the arguments "Lead", 7, 0 and 0.5; with a sixth piece 0.25 and a positive value,
// the last argument is 0.25 instead. Nothing is appended until the numbers have been read, so a
// false return leaves argList as it was.
bool OscEvent::parseSetParam()
{
    const Pieces p = splitAddress(address->getChars());
    if (p.count != 5 && p.count != 6)
        return false;
    int32_t paramId = 0;
    int32_t index = 0;
    float v = value;
    if (!readInt(p, 3, &paramId) || !readInt(p, 4, &index))
        return false;
    // In the six-piece form a value of zero or less, or a sixth piece that is no finite number,
    // counts as no command at all, so the unreadable mark set by parseAddr is taken back.
    if (p.count == 6 && (value <= 0.0f || !readFloat(p, 5, &v) || !std::isfinite(v))) {
        command = kCommandNone;
        return false;
    }
    MemoryManager* mm = MM();
    command = kCommandSetParam;
    addArg(String::createWithLength(mm, p.start[2], p.length[2]));
    addArg(ostrel_base::Integer::create(mm, paramId));
    addArg(ostrel_base::Integer::create(mm, index));
    addArg(ostrel_base::Float::create(mm, v));
    String* name = String::cast(getArg(0));
    log("OscEvent.parseAddr GOT SET PARAM: %s %d %d %f\n", name ? name->getChars() : "", int(paramId), int(index),
        double(v));
    return true;
}

// The event's value only decides in parseAddr whether this runs and does not become an argument.
// Pieces a, b, Lead and 12 give the arguments "Lead" and 12.
bool OscEvent::parseSetPreset()
{
    const Pieces p = splitAddress(address->getChars());
    if (p.count != 4)
        return false;
    int32_t presetNum = 0;
    if (!readInt(p, 3, &presetNum))
        return false;
    MemoryManager* mm = MM();
    command = kCommandSetPreset;
    String* name = String::createWithLength(mm, p.start[2], p.length[2]);
    addArg(name);
    addArg(ostrel_base::Integer::create(mm, presetNum));
    log("OscEvent.parseAddr GOT SET PRESET: %s %d\n", name ? name->getChars() : "", int(presetNum));
    return true;
}

void OscEvent::setAddress(String* s) { ostrel_base::assignRetained(address, s); }

void OscEvent::setArgList(ostrel_base::ArrayList* list) { ostrel_base::assignRetained(argList, list); }

// The list is made on first use, so an event without arguments has none. The retain is matched by
// the release in reset and deInit. If no list can be made, the argument is dropped without a
// message.
void OscEvent::addArg(Object* arg)
{
    if (!argList) {
        argList = ostrel_base::ArrayList::create(MM(), kArgListCapacity);
        if (!argList)
            return;
        argList->retain();
    }
    argList->add(arg);
}

Object* OscEvent::getArg(uint32_t index) const { return argList ? argList->get(index) : nullptr; }

uint32_t OscEvent::getArgCount() const { return argList ? argList->size() : 0; }

void OscEvent::reset()
{
    Event::reset();
    releaseAndClear(address);
    releaseAndClear(argList);
    value = 0.0f;
    value2 = 0.0f;
    port = 0;
    command = kCommandNone;
}

void OscEvent::deInit()
{
    releaseAndClear(address);
    releaseAndClear(argList);
    Event::deInit();
}

// Only the address text tells events apart here, so two that differ just in value or arguments
// hash alike. The sum is cut to 32 bits before it is widened to the return type.
uint64_t OscEvent::hash()
{
    const uint32_t textHash = address ? uint32_t(address->hash()) : 0u;
    return uint32_t(kEventType * 100000u + textHash);
}

Object* OscEvent::clone() { return cloneWithMemoryManager(MM()); }

Object* OscEvent::cloneWithMemoryManager(MemoryManager* mm)
{
    OscEvent* copy = ostrel_base::create<OscEvent>(mm);
    if (!copy)
        return nullptr;
    copy->eventType = eventType;
    if (address)
        copy->setAddress(static_cast<String*>(address->cloneWithMemoryManager(mm)));
    copy->argKind = argKind;
    copy->value = value;
    copy->value2 = value2;
    if (argList)
        copy->setArgList(static_cast<ostrel_base::ArrayList*>(argList->cloneWithMemoryManager(mm)));
    copy->port = port;
    // Copied rather than worked out again: the cloned argList already holds the parsed arguments,
    // and another parseAddr would append them a second time.
    copy->command = command;
    return copy;
}

void OscEvent::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(address, arg);
    visitor->visit(argList, arg);
}

void OscEvent::print()
{
    ostrel_base::outPrintf("OscEvent[addr: %s value: %f value2: %f kind: %d port: %d cmd: %d]\n",
                           address ? address->getChars() : "", double(value), double(value2), int(argKind),
                           int(port), int(command));
}

void OscEvent::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Event::initFromStream(in, refNum);
    // reset also runs Event::reset, so the type read with the base part is put aside and restored
    // afterwards.
    const uint32_t type = eventType;
    reset();
    eventType = type;
    in->nextSegment();
    // The reads follow the order of writeToStream. Both references are taken as plain objects and
    // checked for their class only after the segment is read, so a wrong object costs just its own
    // field; a null one passes the check and leaves the field null.
    Object* addr = in->readObjectRefOrDefault(nullptr);
    value = in->readFloatOrDefault(0.0f);
    value2 = in->readFloatOrDefault(0.0f);
    Object* list = in->readObjectRefOrDefault(nullptr);
    port = in->readUIntOrDefault(0);
    command = in->readUIntOrDefault(kCommandNone);
    if (addr && !dynamic_cast<String*>(addr))
        logError("OscEvent.initFromStream, address is no String, dropped\n");
    else
        setAddress(static_cast<String*>(addr));
    if (list && !dynamic_cast<ostrel_base::ArrayList*>(list))
        logError("OscEvent.initFromStream, argument list is no ArrayList, dropped\n");
    else
        setArgList(static_cast<ostrel_base::ArrayList*>(list));
}

void OscEvent::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    Event::writeReferencedObjects(out);
    if (address)
        out->writeObject(address);
    if (argList)
        out->writeObject(argList);
}

void OscEvent::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Event::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(address);
    out->writeFloat(value);
    out->writeFloat(value2);
    out->writeObjectRef(argList);
    out->writeUInt(port);
    out->writeUInt(command);
}

uint32_t OscEvent::totalStreamSize()
{
    // Must count the same two objects that writeReferencedObjects writes, so a new referenced
    // field needs a change in both places.
    return streamSize() + ostrel_base::totalStreamSizeOf(address) + ostrel_base::totalStreamSizeOf(argList);
}

} // namespace ostrel_event
