/*
 * Turns plug-in records into two sorted lists of unit metas and a map from reference string to
 * plug-in URI. describeAll first gives each plug-in that is not a generator its own triple of
 * type, subtype and maker. readAuComponents then makes metas for one type at a time, while
 * addCvAliases and addDlsSynth add entries that do not pass through describeAll. Both lists must
 * exist before these run, and each is sorted after its last add. The units point into the caller's
 * records, which must therefore outlive the scan.
 */
#include "module/audio/AuComponentScan.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Log.h"
#include "base/String.h"
#include "plat/MidiEndpointId.h"
#include "plat/lv2/Lv2PluginScanner.h"

#include <algorithm>
#include <cstdarg>
#include <set>
#include <tuple>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_plat::Lv2PluginKind;
using ostrel_plat::Lv2PluginRecord;
using ostrel_plat::Lv2PluginScanner;

namespace {

constexpr char kCodeChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// sizeof counts the terminating zero, so one is taken off: 26 + 26 + 10 = 62 characters.
constexpr uint32_t kCodeCharCount = sizeof kCodeChars - 1;

// Maker codes that already mean something to the system: the DLS synth's, our own, the makers
// whose units are named by number and those of the CV-interface units.
constexpr uint32_t kReservedMakers[] = {fourCC("appl"), fourCC("Ostl"), fourCC("HpNo"), fourCC("PiMa"),
                                        fourCC("NVTa"), fourCC("ExSl"), fourCC("Motu")};

bool isReservedMaker(uint32_t code)
{
    return std::find(std::begin(kReservedMakers), std::end(kReservedMakers), code) != std::end(kReservedMakers);
}

uint32_t hashOf(const std::string& text) { return ostrel_plat::MidiEndpointId::fnv1a(text.data(), text.size()); }

// The next hash of a text's sequence, for when its code is taken: one more byte through FNV-1a.
uint32_t nextHash(uint32_t hash) { return (hash ^ uint32_t('#')) * ostrel_plat::MidiEndpointId::kPrime; }

using Triple = std::tuple<uint32_t, uint32_t, uint32_t>;

} // namespace

AuComponentScan::AuComponentScan(MemoryManager* memoryManager) : mm(memoryManager) {}

AuComponentScan::~AuComponentScan() { clear(); }

// Lists and map go together, so a reference string from an earlier scan cannot resolve once its
// metas are dropped. Runs before a new scan, when the lists cannot be made, and on destruction.
void AuComponentScan::clear()
{
    releaseAndClear(effectMetas);
    releaseAndClear(instrumentMetas);
    pluginUris.clear();
}

// Reads the hash as base-62 digits, lowest digit first. Hash 63 gives the remainders 1, 1, 0, 0
// and so the code "BBAA". There are 62^4 = 14776336 codes, far fewer than 32-bit hashes, so
// different hashes can share a code and describeAll has to check for clashes.
uint32_t AuComponentScan::codeFromHash(uint32_t hash)
{
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        code = (code << 8) | uint32_t(uint8_t(kCodeChars[hash % kCodeCharCount]));
        hash /= kCodeCharCount;
    }
    return code;
}

uint32_t AuComponentScan::componentTypeOf(const Lv2PluginRecord& record)
{
    switch (record.kind) {
    case Lv2PluginKind::kInstrument:
        return AudioUnitMeta::kTypeInstrument;
    case Lv2PluginKind::kMidiEffect:
        return AudioUnitMeta::kTypeMusicEffect;
    case Lv2PluginKind::kEffect:
        return AudioUnitMeta::kTypeEffect;
    case Lv2PluginKind::kGenerator:
        break;
    }
    // Reached by generators and by any kind the switch does not name; describeAll takes 0 as the
    // sign to leave the record out.
    return 0;
}

uint64_t AuComponentScan::versionOf(const Lv2PluginRecord& record)
{
    if (!record.hasVersion)
        return 1;
    // Clamping keeps a negative or oversized part from spilling into the other one: minor 2 and
    // micro 70000 give (2 << 16) | 65535 = 196607.
    auto part = [](int32_t v) { return uint64_t(std::clamp<int32_t>(v, 0, 0xffff)); };
    return (part(record.minorVersion) << 16) | part(record.microVersion);
}

std::string AuComponentScan::fullNameOf(const Lv2PluginRecord& record)
{
    return record.authorName.empty() ? record.name : record.authorName + ": " + record.name;
}

std::vector<AuComponentScan::Unit> AuComponentScan::describeAll(const std::vector<Lv2PluginRecord>& records) const
{
    std::vector<const Lv2PluginRecord*> byUri;
    for (const Lv2PluginRecord& r : records)
        byUri.push_back(&r);
    // Clashes go against the greater URI whatever order the records came in.
    std::sort(byUri.begin(), byUri.end(), [](const Lv2PluginRecord* a, const Lv2PluginRecord* b) { return a->uri < b->uri; });

    std::vector<Unit> units;
    std::set<Triple> taken;
    std::set<std::string> seenUris;
    for (const Lv2PluginRecord* r : byUri) {
        const uint32_t type = componentTypeOf(*r);
        // The type is tested first, so a skipped generator does not mark its URI as seen. Of
        // several listable records with one URI just one gets a unit, which keeps a duplicate from
        // taking a second code.
        if (!type || !seenUris.insert(r->uri).second)
            continue;
        uint32_t maker = AudioUnitMeta::kOwnManufacturer;
        if (r->authorName != kOwnAuthorName) {
            uint32_t hash = hashOf(r->authorName);
            // The assignment inside the condition leaves the accepted code in maker. Only the
            // author's name goes into the hash, so plug-ins by the same author share one maker
            // code.
            while (isReservedMaker(maker = codeFromHash(hash)))
                hash = nextHash(hash);
        }
        uint32_t hash = hashOf(r->uri);
        uint32_t subType = codeFromHash(hash);
        // The whole triple has to be free, so a subtype may recur under another type or maker. If
        // two URIs of the same type and maker both come out as "BBAA", the smaller URI, handled
        // first, keeps it and the other moves on to the code of its next hash.
        while (taken.count(Triple{type, subType, maker})) {
            hash = nextHash(hash);
            subType = codeFromHash(hash);
        }
        taken.insert(Triple{type, subType, maker});
        AudioComponentDescription d;
        d.componentType = type;
        d.componentSubType = subType;
        d.componentManufacturer = maker;
        units.push_back(Unit{r, d});
    }
    return units;
}

AudioUnitMeta* AuComponentScan::makeMeta(const AudioComponentDescription& d, const char* fullName, uint64_t version)
{
    AudioUnitMeta* meta = AudioUnitMeta::create(mm);
    // Each caller takes null as "skip this unit" and carries on, so a failed meta costs one entry
    // and not the scan.
    if (!meta)
        return nullptr;
    String* name = String::create(mm, fullName);
    const int32_t index = meta->setNamesFromFullName(name);
    logInCurrentDomain(kLogTrace, "auName: %s colonIndex: %d strlen: %d len: %d\n", meta->getAuName()->getChars(), int(index),
          int(name->length()), int(name->length()));
    meta->setComponentDescription(d);
    meta->setVersion(version);
    return meta;
}

void AuComponentScan::readAuComponents(uint32_t type, const std::vector<Unit>& units, ArrayList* list)
{
    logInCurrentDomain(kLogPlain, "Dispatcher.readAuComponents\n");
    int component = 0;
    for (const Unit& unit : units) {
        if (unit.description.componentType != type)
            continue;
        // The system's own plug-ins got their triple in describeAll like the rest and are dropped
        // here, before a meta or a URI entry is made for them.
        if (unit.description.componentManufacturer == AudioUnitMeta::kOwnManufacturer) {
            logInCurrentDomain(kLogPlain, "skip ozr plugin..\n");
            continue;
        }
        const std::string fullName = fullNameOf(*unit.record);
        AudioUnitMeta* meta = makeMeta(unit.description, fullName.c_str(), versionOf(*unit.record));
        if (!meta)
            continue;
        // component advances just for units that get a meta, so the logged numbers have no gaps
        // for skipped ones.
        logInCurrentDomain(kLogPlain, "comp: %d name: %s manuf: %s plugin: %s\n", component++, fullName.c_str(),
              meta->getManufacturerName()->getChars(), meta->getAuName()->getChars());
        String* ref = meta->refString();
        logInCurrentDomain(kLogPlain, "type: %08x subtype: %08x manuf: %08x refStr: %s uri: %s\n",
              unsigned(unit.description.componentType), unsigned(unit.description.componentSubType),
              unsigned(unit.description.componentManufacturer), ref->getChars(), unit.record->uri.c_str());
        list->add(meta);
        // The key is the meta's own reference string, the same text findPluginUri is later asked
        // for.
        pluginUris[ref->getChars()] = unit.record->uri;
    }
}

void AuComponentScan::addDlsSynth()
{
    AudioComponentDescription d;
    d.componentType = AudioUnitMeta::kTypeInstrument;
    d.componentSubType = kDlsSynthSubType;
    d.componentManufacturer = kDlsSynthManufacturer;
    const uint64_t version = Lv2PluginScanner::fluidSynthVersion();
    // A version of 0 is replaced by 1, the value versionOf also gives a plug-in without a version.
    // No URI is stored for this unit.
    if (AudioUnitMeta* meta = makeMeta(d, kDlsSynthFullName, version ? version : 1))
        instrumentMetas->add(meta);
}

void AuComponentScan::readAUComponents()
{
    // lilv's own reports on the bundles (duplicates, missing names) are for whoever debugs a
    // plug-in folder, not for every start: they go to our log at debug level.
    const auto toLog = [](const std::string& line) { logInCurrentDomain(kLogPlain, "lilv: %s\n", line.c_str()); };
    // The scanned records and the aliases are temporaries that live until this call returns, which
    // is long enough for the units pointing into the records.
    readAUComponents(Lv2PluginScanner::scan(toLog), Lv2PluginScanner::fluidSynthAvailable(),
                     CvUnitAliases::read(CvUnitAliases::defaultPath(mm)));
}

void AuComponentScan::addCvAliases(const std::vector<Lv2PluginRecord>& records,
                                   const std::vector<CvUnitAlias>& aliases)
{
    for (const CvUnitAlias& alias : aliases) {
        const Lv2PluginRecord* record = nullptr;
        // The search covers the raw records, not the units, so an alias can also name a plug-in
        // that the ordinary walk leaves out, such as a generator.
        for (const Lv2PluginRecord& r : records)
            if (r.uri == alias.uri)
                record = &r;
        // 14 is the length of "type_subt_manu": 4 + 1 + 4 + 1 + 4. Testing it here keeps code(10),
        // which reads up to index 13, inside the string.
        if (!record || alias.refStr.size() != 14) {
            logInCurrentDomain(kLogWarning, "Dispatcher.readAUComponents, no plug-in %s for %s\n", alias.uri.c_str(),
                               alias.refStr.c_str());
            continue;
        }
        // Packs four characters with the first in the highest byte: "aumf" becomes 0x61756d66. The
        // uint8_t casts stop a char above 127 from sign-extending into the higher bytes.
        auto code = [&](size_t at) {
            return uint32_t(uint8_t(alias.refStr[at])) << 24 | uint32_t(uint8_t(alias.refStr[at + 1])) << 16 |
                   uint32_t(uint8_t(alias.refStr[at + 2])) << 8 | uint32_t(uint8_t(alias.refStr[at + 3]));
        };
        AudioComponentDescription d;
        d.componentType = code(0);
        d.componentSubType = code(5);
        d.componentManufacturer = code(10);
        const std::string fullName = fullNameOf(*record);
        AudioUnitMeta* meta = makeMeta(d, fullName.c_str(), versionOf(*record));
        if (!meta)
            continue;
        (d.componentType == AudioUnitMeta::kTypeInstrument ? instrumentMetas : effectMetas)->add(meta);
        // This adds a second key for the URI; an entry under the plug-in's derived reference
        // string stays as it is.
        pluginUris[alias.refStr] = alias.uri;
        logInCurrentDomain(kLogPlain, "Dispatcher.readAUComponents, %s stands for %s\n", alias.uri.c_str(),
                           alias.refStr.c_str());
    }
}

void AuComponentScan::readAUComponents(const std::vector<Lv2PluginRecord>& records, bool withDlsSynth,
                                       const std::vector<CvUnitAlias>& aliases)
{
    clear();
    const std::vector<Unit> units = describeAll(records);
    auto countOf = [&units](uint32_t type) {
        return uint32_t(std::count_if(units.begin(), units.end(),
                                      [type](const Unit& u) { return u.description.componentType == type; }));
    };

    // These sums are upper bounds for the list sizes, not final counts. Own plug-ins are counted
    // although they are skipped later, and an alias counts towards both lists because its type is
    // known only once its string is decoded. With 3 effects, 1 music effect and 2 aliases the
    // effect list is made for 6.
    const uint32_t effects =
        countOf(AudioUnitMeta::kTypeEffect) + countOf(AudioUnitMeta::kTypeMusicEffect) + uint32_t(aliases.size());
    const uint32_t instruments =
        countOf(AudioUnitMeta::kTypeInstrument) + (withDlsSynth ? 1 : 0) + uint32_t(aliases.size());
    effectMetas = retainedOrNull(ArrayList::create(mm, std::max(effects, 1u)));
    instrumentMetas = retainedOrNull(ArrayList::create(mm, std::max(instruments, 1u)));
    // One missing list is treated like two: clear releases whichever was made, and both getters
    // then return null.
    if (!effectMetas || !instrumentMetas) {
        logInCurrentDomain(kLogError, "Dispatcher.readAUComponents, no memory for the lists\n");
        clear();
        return;
    }
    logInCurrentDomain(kLogPlain, "Dispatcher.readAUComponents, AU Effects, num:%d\n", int(effects));
    readAuComponents(AudioUnitMeta::kTypeEffect, units, effectMetas);
    readAuComponents(AudioUnitMeta::kTypeMusicEffect, units, effectMetas);
    // An alias may be an instrument, so this call can add to instrumentMetas too. It has to come
    // after both lists are made and before either is sorted.
    addCvAliases(records, aliases);
    effectMetas->sort();
    logInCurrentDomain(kLogPlain, ">> num effect metas: %d\n", int(effectMetas->size()));

    readAuComponents(AudioUnitMeta::kTypeInstrument, units, instrumentMetas);
    if (withDlsSynth)
        addDlsSynth();
    logInCurrentDomain(kLogPlain, ">> count music device: %d num music device metas: %d\n", int(instruments),
          int(instrumentMetas->size()));
    instrumentMetas->sort();
}

// The returned characters belong to the map entry, so the pointer must not be kept across another
// scan or past this object's life.
const char* AuComponentScan::findPluginUri(const char* refStr) const
{
    if (!refStr)
        return nullptr;
    auto it = pluginUris.find(refStr);
    return it == pluginUris.end() ? nullptr : it->second.c_str();
}

} // namespace ostrel_model
