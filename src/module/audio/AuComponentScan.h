#pragma once
// The dispatcher's list of hostable plug-in units: the installed LV2 plug-ins, turned into
// AudioUnitMetas, plus the built-in FluidSynth synth. Effects ('aufx', and 'aumf' for effects
// with a MIDI input) and instruments ('aumu') go to two lists, each sorted by
// AudioUnitMeta::compareTo; generators are not offered.
//
// LV2 names a plug-in by URI, the rest of the system names a unit by its reference string.
// The subtype code is made from the FNV-1a hash of the URI and the maker code from that of the
// author's name, four letters or digits each, so every unit has the plain reference string
// "type_subt_manu", the same in every run and on every machine with the same plug-ins. The
// URI stays beside the metas, in this object's map from reference string to URI
// (findPluginUri), so the stream record of a meta is unchanged and a meta read from a
// project finds its plug-in by its reference string alone.
//
// In the rare case that two plug-ins land on the same reference string, the one with the
// greater URI takes the next code of its hash sequence; a derived maker code that some other
// part of the system already means ('appl', 'Ostl', the numbered makers, the CV-interface
// makers) is skipped the same way. The system's own plug-ins (author "Ostrel") carry the
// maker code 'Ostl' and are never listed.
//
// A CV interface unit is the LV2 plug-in the alias list (CvUnitAliases) names for its reference
// string, listed a second time under that string.
//
// The DLS synth unit is FluidSynth, listed as 'aumu', 'dls ', 'appl' when the build has it.
//
// Threads: the dispatcher, at start-up. Not for the render thread (it allocates and the scan
// reads files). The lists hold objects of the memory manager given to the constructor and
// must be released on its domain's thread; the URI map is read-only after the scan.

#include "model/files/CvUnitAliases.h"
#include "module/audio/AudioUnitMeta.h"

#include <map>
#include <string>
#include <vector>

namespace ostrel_base {
class ArrayList;
class MemoryManager;
}

namespace ostrel_plat {
struct Lv2PluginRecord;
}

namespace ostrel_model {

class AuComponentScan {
public:
    static constexpr uint32_t kDlsSynthSubType = ostrel_base::fourCC("dls ");
    static constexpr uint32_t kDlsSynthManufacturer = ostrel_base::fourCC("appl");
    static constexpr const char* kDlsSynthFullName = "FluidSynth: DLS Synth";
    // The author name of the system's own plug-ins.
    static constexpr const char* kOwnAuthorName = "Ostrel";

    explicit AuComponentScan(ostrel_base::MemoryManager* mm);
    ~AuComponentScan();
    AuComponentScan(const AuComponentScan&) = delete;
    AuComponentScan& operator=(const AuComponentScan&) = delete;

    // Scans the installed plug-ins (LV2_PATH, else lilv's default folders) and builds both
    // lists, the DLS synth included when FluidSynth is there. Replaces an earlier scan.
    void readAUComponents();
    // The same from records already read (tests give their own), the DLS synth as asked, and
    // the plug-ins the CV interface alias list names listed again under the reference strings
    // they stand for (an alias whose plug-in is not installed gives nothing).
    void readAUComponents(const std::vector<ostrel_plat::Lv2PluginRecord>& records, bool withDlsSynth,
                          const std::vector<CvUnitAlias>& aliases = {});

    // The sorted lists of the last scan, held by this object (null before the first scan and
    // when memory ran out).
    ostrel_base::ArrayList* getEffectMetas() const { return effectMetas; }
    ostrel_base::ArrayList* getInstrumentMetas() const { return instrumentMetas; }
    // The URI of the plug-in behind a reference string; null for none (the DLS synth has none).
    const char* findPluginUri(const char* refStr) const;

    // Four letters or digits from a hash, first character in the most significant byte.
    static uint32_t codeFromHash(uint32_t hash);
    // The component type a plug-in of this kind is listed under; 0 for generators.
    static uint32_t componentTypeOf(const ostrel_plat::Lv2PluginRecord& record);
    // (minor << 16) | micro, each kept to 16 bits; 1 when the plug-in gives neither.
    static uint64_t versionOf(const ostrel_plat::Lv2PluginRecord& record);
    // "Author: Name", or the name alone for a plug-in without an author.
    static std::string fullNameOf(const ostrel_plat::Lv2PluginRecord& record);

private:
    struct Unit {
        const ostrel_plat::Lv2PluginRecord* record;
        AudioComponentDescription description;
    };

    // Gives every listed plug-in its description, resolving clashes (see above).
    std::vector<Unit> describeAll(const std::vector<ostrel_plat::Lv2PluginRecord>& records) const;
    // Adds a meta to `list` for every unit of `type` (the Part's per-type walk).
    void readAuComponents(uint32_t type, const std::vector<Unit>& units, ostrel_base::ArrayList* list);
    AudioUnitMeta* makeMeta(const AudioComponentDescription& d, const char* fullName, uint64_t version);
    void addDlsSynth();
    void addCvAliases(const std::vector<ostrel_plat::Lv2PluginRecord>& records,
                      const std::vector<CvUnitAlias>& aliases);
    void clear();

    ostrel_base::MemoryManager* mm;
    ostrel_base::ArrayList* effectMetas = nullptr;
    ostrel_base::ArrayList* instrumentMetas = nullptr;
    std::map<std::string, std::string> pluginUris;
};

} // namespace ostrel_model
