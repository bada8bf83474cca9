/*
 * Holds the identity of one plug-in unit and turns it into the forms other code needs: a reference
 * string, a sortable name pair, a clone for another memory manager and a stream segment. The
 * reference string is computed from the description on each call and never stored, so it follows
 * setComponentDescription at once. Names and the configuration list are counted references changed
 * through assignRetained. The stream methods form one contract: writeReferencedObjects,
 * writeToStream, initFromStream and the size methods must agree on the same fields in the same
 * order.
 */
#include "module/audio/AudioUnitMeta.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/ModuleIoConfig.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// Makers whose units are named by number: their codes are not meant to be read as text.
constexpr uint32_t kNumberedMakers[] = {fourCC("HpNo"), fourCC("PiMa"), fourCC("NVTa")};

bool isNumberedMaker(uint32_t maker)
{
    for (uint32_t m : kNumberedMakers)
        if (m == maker)
            return true;
    return false;
}

// The four characters of a code, first character in the most significant byte.
std::string plainCode(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += char((code >> shift) & 0xff);
    return text;
}

// The code escaped byte by byte from the least significant byte up, so nothing unprintable
// reaches a file or a menu.
std::string escapedCode(uint32_t code)
{
    std::string text;
    // Going from the low byte up reverses the text compared with plainCode: 0x61756d75 gives
    // "aumu" there and "umua" here. Stored names depend on this order.
    for (int shift = 0; shift <= 24; shift += 8) {
        const unsigned char c = (code >> shift) & 0xff;
        // The byte is held as unsigned char because isprint is undefined for negative values. A
        // backslash is escaped although it prints, so that it cannot be mistaken for the start of
        // an escape.
        if (isprint(c) && c != '\\') {
            text += char(c);
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}


} // namespace

AudioUnitMeta* AudioUnitMeta::create(MemoryManager* mm) { return ostrel_base::create<AudioUnitMeta>(mm); }

// --- reference strings ---

uint32_t AudioUnitMeta::compDescHasOddChars(const AudioComponentDescription& d)
{
    for (uint32_t code : {d.componentType, d.componentSubType, d.componentManufacturer})
        for (int shift = 0; shift <= 24; shift += 8)
            if (!isprint(int((code >> shift) & 0xff)))
                return 1;
    return 0;
}

String* AudioUnitMeta::createRefString(MemoryManager* mm, const AudioComponentDescription& d)
{
    std::string text;
    // Numbered makers are tested first, so their codes take the hexadecimal form even when all
    // characters print. In this form every type other than kTypeInstrument is written as "aufx".
    if (isNumberedMaker(d.componentManufacturer)) {
        // The longest result is 22 characters: four for the type, two underscores and two numbers
        // of up to eight digits.
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%s_%x_%x", d.componentType == kTypeInstrument ? "aumu" : "aufx",
                 unsigned(d.componentSubType), unsigned(d.componentManufacturer));
        text = buffer;
    } else if (compDescHasOddChars(d)) {
        outPrintf("WARN: odd chars found in AU comp descr!\n");
        text = escapedCode(d.componentType) + "_" + escapedCode(d.componentSubType) + "_" +
               escapedCode(d.componentManufacturer);
    } else {
        text = plainCode(d.componentType) + "_" + plainCode(d.componentSubType) + "_" +
               plainCode(d.componentManufacturer);
    }
    return String::create(mm, text.c_str());
}

String* AudioUnitMeta::refString() { return createRefString(MM(), description); }

// --- fields ---

void AudioUnitMeta::setFullName(String* name) { assignRetained(fullName, name); }
void AudioUnitMeta::setAuName(String* name) { assignRetained(auName, name); }
void AudioUnitMeta::setManufacturerName(String* name) { assignRetained(manufacturerName, name); }
void AudioUnitMeta::setIoConfigList(ArrayList* list) { assignRetained(ioConfigList, list); }

int32_t AudioUnitMeta::setNamesFromFullName(String* name)
{
    // Retaining the full name first keeps `text` valid below, even when `name` is also the string
    // that one of the other two setters releases.
    setFullName(name);
    const char* text = textOf(name);
    const size_t length = strlen(text);
    size_t skip = 2;
    const char* separator = strstr(text, ": ");
    // "Maker: Unit" has its separator at 5, so the maker is the first five characters, the unit
    // name starts at 5 + 2 and 5 is returned. "Maker:Unit" has no ": " and goes through the second
    // search with a skip of 1. Only the first match of each search is tried.
    if (!separator || separator == text || size_t(separator - text) + 2 >= length) {
        skip = 1;
        separator = strchr(text, ':');
        if (separator && (separator == text || size_t(separator - text) + 1 >= length))
            separator = nullptr;
    }
    if (!separator) {
        // Without a usable separator all three fields hold a reference to the same string object.
        setAuName(name);
        setManufacturerName(name);
        return -1;
    }
    const uint32_t index = uint32_t(separator - text);
    setManufacturerName(String::createWithLength(MM(), text, index));
    setAuName(String::create(MM(), text + index + skip));
    return int32_t(index);
}

// --- Object operations ---

void AudioUnitMeta::init(uint32_t autorelease)
{
    Object::init(autorelease);
    description = AudioComponentDescription{};
    // The pointers are set without releasing what they held, so this must run only on an object
    // that owns nothing yet.
    fullName = nullptr;
    auName = nullptr;
    manufacturerName = nullptr;
    kindFlags = 0;
    version = 0;
    ioConfigList = nullptr;
}

void AudioUnitMeta::deInit()
{
    releaseAndClear(fullName);
    releaseAndClear(auName);
    releaseAndClear(manufacturerName);
    releaseAndClear(ioConfigList);
    Object::deInit();
}

void AudioUnitMeta::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(fullName, arg);
    visitor->visit(auName, arg);
    visitor->visit(manufacturerName, arg);
    visitor->visit(ioConfigList, arg);
}

AudioUnitMeta* AudioUnitMeta::clone() { return cloneWithMemoryManager(MM()); }

AudioUnitMeta* AudioUnitMeta::cloneWithMemoryManager(MemoryManager* mm)
{
    AudioUnitMeta* copy = create(mm);
    if (!copy)
        return nullptr;
    copy->description = description;
    // Each pair ties a source name to the address of the copy's field. A missing name stays null
    // in the copy.
    for (auto [from, to] : {std::pair{fullName, &copy->fullName}, std::pair{auName, &copy->auName},
                            std::pair{manufacturerName, &copy->manufacturerName}})
        if (from)
            assignRetained(*to, static_cast<String*>(from->cloneWithMemoryManager(mm)));
    copy->kindFlags = kindFlags;
    copy->version = version;
    return copy;
}

int32_t AudioUnitMeta::compareTo(Object* other)
{
    // The type code must match exactly. Any other object compares as 0, the same answer as for
    // equal names, so a mixed list gets no defined order from this.
    AudioUnitMeta* that = other && other->getTypeCode() == kTypeCode ? static_cast<AudioUnitMeta*>(other) : nullptr;
    if (!that) {
        logWarning("AudioUnitMeta.compareTo, other object is not an AudioUnitMeta\n");
        return 0;
    }
    // strcmp compares bytes, not letters of a language: "Zed" sorts before "apple", because 'Z' is
    // 90 and 'a' is 97.
    const int makers = strcmp(textOf(manufacturerName), textOf(that->manufacturerName));
    if (makers != 0)
        return makers < 0 ? -1 : 1;
    const int units = strcmp(textOf(auName), textOf(that->auName));
    // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
    return units < 0 ? -1 : (units > 0 ? 1 : 0);
}

void AudioUnitMeta::print()
{
    String* ref = refString();
    outPrintf("AudioUnitMeta[%s %s]", textOf(ref), textOf(fullName));
}

// --- stream form ---

uint32_t AudioUnitMeta::totalStreamSize()
{
    return streamSize() + totalStreamSizeOf(fullName) + totalStreamSizeOf(auName) +
           totalStreamSizeOf(manufacturerName) + totalStreamSizeOf(ioConfigList);
}

void AudioUnitMeta::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(fullName);
    out->writeObject(auName);
    out->writeObject(manufacturerName);
    out->writeObject(ioConfigList);
}

void AudioUnitMeta::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The fields below must fill kSegmentSize exactly: three codes and three references of 4 bytes
    // make 24, the kind bits 4, the version 8 and the list reference 4, which is 40 after the
    // 8-byte header.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(description.componentType);
    out->writeUInt(description.componentSubType);
    out->writeUInt(description.componentManufacturer);
    out->writeObjectRef(fullName);
    out->writeObjectRef(auName);
    out->writeObjectRef(manufacturerName);
    out->writeUInt(kindFlags);
    out->writeULong(version);
    out->writeObjectRef(ioConfigList);
}

ArrayList* AudioUnitMeta::checkedIoConfigList(Object* read)
{
    if (!read)
        return nullptr;
    ArrayList* list = dynamic_cast<ArrayList*>(read);
    // The exact type code is required besides the cast, so a subclass of ArrayList with a code of
    // its own is dropped as well.
    if (!list || list->getTypeCode() != ArrayList::kTypeCode) {
        logError("AudioUnitMeta.initFromStream, io config list is not a list, dropped\n");
        return nullptr;
    }
    const uint32_t n = list->size();
    bool clean = true;
    // A first pass looks for a null or foreign entry and stops at the first one. A list without
    // any is returned as it is, with no copy made.
    for (uint32_t i = 0; clean && i < n; ++i)
        clean = list->get(i) && list->get(i)->getTypeCode() == ModuleIoConfig::kTypeCode;
    if (clean)
        return list;
    // The list that was read is left unchanged and the good entries go into a new one. If that
    // cannot be created, the loop is skipped and null is returned, which means no list.
    ArrayList* kept = ArrayList::create(MM(), n);
    for (uint32_t i = 0; kept && i < n; ++i) {
        Object* entry = list->get(i);
        if (entry && entry->getTypeCode() == ModuleIoConfig::kTypeCode)
            kept->add(entry);
        else
            logError("AudioUnitMeta.initFromStream, io config %u is not a ModuleIoConfig, skipped\n", i);
    }
    return kept;
}

void AudioUnitMeta::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    description = AudioComponentDescription{};
    description.componentType = in->readUInt();
    description.componentSubType = in->readUInt();
    description.componentManufacturer = in->readUInt();
    // The reads must happen in stream order. Braced initialisers are evaluated left to right,
    // which function arguments would not guarantee. The first name is always expected, while the
    // other two may be absent from a shorter segment.
    Object* names[3] = {in->readObjectRef(), in->readObjectRefOrDefault(nullptr), in->readObjectRefOrDefault(nullptr)};
    String* texts[3] = {};
    for (int i = 0; i < 3; ++i) {
        texts[i] = dynamic_cast<String*>(names[i]);
        // A null reference is an ordinary missing name and is not logged; only an object of
        // another type is.
        if (names[i] && !texts[i])
            logError("AudioUnitMeta.initFromStream, a name that is not a String was dropped\n");
    }
    setFullName(texts[0]);
    setAuName(texts[1]);
    setManufacturerName(texts[2]);
    kindFlags = in->readUIntOrDefault(0);
    version = in->readULongOrDefault(0);
    setIoConfigList(checkedIoConfigList(in->readObjectRefOrDefault(nullptr)));
}

AudioUnitRef* AudioUnitRef::create(ostrel_base::MemoryManager* mm, void* unit)
{
    AudioUnitRef* ref = ostrel_base::create<AudioUnitRef>(mm);
    if (ref)
        ref->unit = unit;
    return ref;
}

void AudioUnitRef::print() { ostrel_base::outPrintf("AudioUnitRef[%p]", unit); }

} // namespace ostrel_model
