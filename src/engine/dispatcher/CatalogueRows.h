#pragma once
// The module catalogue as data: every module type the library offers, in library order, with
// the category (prototype group and library folder) it belongs to, its library label and how
// it is catalogued; and the parameter values some prototypes start with. The dispatcher's
// readLibrary walks these tables once. A type whose module class has not been built yet keeps
// its row: the walk skips it with a log line until its type appears in the module-type table.
//
// Threads: constant data, read by the dispatcher at start-up (and by tests).

#include <cstddef>
#include <cstdint>

namespace ostrel_model {

struct CatalogueRow {
    // Row flags.
    static constexpr uint32_t kNoEntry = 0x1;    // catalogued, creatable by identifier, not shown
    static constexpr uint32_t kStandard = 0x2;   // the category's folder is also in the Standard tree
    static constexpr uint32_t kPluginSynths = 0x4;  // the installed instrument plug-ins
    static constexpr uint32_t kPluginEffects = 0x8; // the installed effect plug-ins
    static constexpr uint32_t kSingleLfo = 0x10;    // the one-LFO variant of the dual LFO
    static constexpr uint32_t kModulationCtlr = 0x20; // the control sequencer as a modulation sequencer
    static constexpr uint32_t kSineTable = 0x40;    // the shared LFO sine table is filled before it

    const char* category;
    // The identifier the prototype and its definition are registered under (null for the
    // plug-in rows, whose identifiers are the units' reference strings).
    const char* refStr;
    const char* label;
    uint32_t flags;
    // The module type whose create and definition functions build the prototype; null when
    // it is the row's own identifier.
    const char* factoryRefStr;
    // The boolean user default that must read "YES" for the row to be catalogued; null when
    // the row is always catalogued.
    const char* prefKey;
};

struct CatalogueRowList {
    const CatalogueRow* rows;
    size_t count;
};

CatalogueRowList catalogueRows();

// A value a prototype starts with, or a default of its definition.
struct ProtoSetting {
    static constexpr uint32_t kValue = 0;       // stored into the current preset at `index`
    static constexpr uint32_t kMetaDefault = 1; // the definition's default of the parameter
    static constexpr uint32_t kPowersOfTwo = 2; // index i of the range holds the integer 2 to the power i

    const char* refStr;
    uint32_t paramId;
    uint32_t what;
    uint32_t index;
    uint32_t lastIndex; // equal to index for a single value
    bool isFloat;
    float value;
    // For each index i of [index, lastIndex]: value + i * step (rows of note numbers).
    float step;
};

struct ProtoSettingList {
    const ProtoSetting* settings;
    size_t count;
};

ProtoSettingList protoSettings();

// The parameters of the one-LFO variant that hold a single value instead of one per LFO.
struct IdList {
    const uint32_t* ids;
    size_t count;
};
IdList singleLfoParams();

} // namespace ostrel_model
