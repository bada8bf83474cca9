// The output module's definition: its ports and parameters as tables. The order of the
// parameter rows fixes the preset offsets ("Mute" is the first after the twenty port
// references), so rows are only ever appended.

#include "model/session/GroupOut.h"

#include "base/ClassRow.h"
#include "base/String.h"
#include "model/device/ModelRows.h"
#include "model/framework/BusPortMeta.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"

#include <cstdio>

namespace ostrel_module {

using namespace ostrel_model;

using ostrel_base::MemoryManager;
using ostrel_base::String;

namespace {

// Builds the definition of the output module and registers the class for streaming. Constant
// tables list the fixed ports, the port references and the value parameters, while loops generate
// the aux entries between them. GroupOut::createModuleMeta creates the definition, names it, adds
// ports, then parameters, and finalizes it last. makeGroupOut attaches such a definition to a
// fresh module and is the factory in the class row that groupOutRows hands out.
struct GroupOutMetaPortRow {
    const char* name;
    // The index counts within one type and direction, so both the CV input "CV 1" and the CV
    // output "CV 1" have 0. Rows are filled by position, and swapping two of these fields would
    // still compile while changing every port.
    uint32_t type, direction, index, portId, channels, flags;
    bool bus; // CV ports are bus ports
};

// Each portId here comes back as the paramId of a port reference below, with the port's index as
// that row's minimum: CV output 352 has index 1, and so has the "CV2 Dest Port" row. Change both
// together.
constexpr GroupOutMetaPortRow kGroupOutMetaPorts[] = {
    {"Clock", Port::kTypeClock, Port::kDirInput, 0, 211, 1, 0, false},
    {"MIDI", Port::kTypeMidi, Port::kDirInput, 0, 191, 1, 0, false},
    {"Audio", Port::kTypeAudio, Port::kDirInput, 0, 192, 2, 0, false},
    {"CV 1", Port::kTypeCv, Port::kDirInput, 0, 337, 1, 0, true},
    {"CV 2", Port::kTypeCv, Port::kDirInput, 1, 338, 1, 0, true},
    {"CV 3", Port::kTypeCv, Port::kDirInput, 2, 339, 1, 0, true},
    {"Clock Out", Port::kTypeClock, Port::kDirOutput, 0, 336, 1, 1, false},
    {"MIDI Out", Port::kTypeMidi, Port::kDirOutput, 0, 188, 1, 1, false},
    {"Audio Out", Port::kTypeAudio, Port::kDirOutput, 0, 193, 2, 1, false},
    {"CV 1", Port::kTypeCv, Port::kDirOutput, 0, 351, 1, 1, true},
    {"CV 2", Port::kTypeCv, Port::kDirOutput, 1, 352, 1, 1, true},
    {"CV 3", Port::kTypeCv, Port::kDirOutput, 2, 353, 1, 1, true},
};

struct GroupOutMetaPortRefRow {
    const char* name;
    uint32_t paramId;
    int32_t minimum; // the port's index
    uint32_t flags;
};

// The references before the aux sends, and those after them.
constexpr GroupOutMetaPortRefRow kInputRefs[] = {
    {"MIDI Src Port", 191, 0, 0xC8},  {"MIDI Dest Port", 188, 0, 0xC0C8}, {"Audio Src Port", 192, 0, 0xC0},
    {"Clock Src Port", 211, 0, 0x40C0}, {"CV 1", 337, 0, 0xC0},           {"CV 2", 338, 1, 0xC0},
    {"CV 3", 339, 2, 0xC0},           {"Audio Dest Port", 193, 0, 0xC0C0},
};
// Kept apart from the input table because the generated aux references go between the two: eight
// rows, then the aux sends, then these four.
constexpr GroupOutMetaPortRefRow kOutputRefs[] = {
    {"Clock Dest Port", 336, 0, 0xC0C0},
    {"CV1 Dest Port", 351, 0, 0xC0C0},
    {"CV2 Dest Port", 352, 1, 0xC0C0},
    {"CV3 Dest Port", 353, 2, 0xC0C0},
};

// One row shape serves both kinds of parameter. Limits and default are held as floats and cast to
// int32_t for integer rows, so an integer limit must be one that a float holds exactly, as 1000
// is.
struct ValueRow {
    uint32_t paramId;
    const char* name;
    bool isFloat;
    // Zero for a single value, otherwise the number of elements; the two aux rows have 8, one for
    // each send.
    uint32_t arraySize;
    float min, max, dflt;
    uint32_t flags;
    const char* keyName;
};

// Two rows share the name and key name "Audio Out Volume" but differ in id and range: 214 runs
// from -50 to 0, 437 from 0 to 110. Only the id tells them apart.
constexpr ValueRow kValues[] = {
    {58, "Mute", false, 0, 0, 1, 0, 0x800C, nullptr},
    {215, "Eff Mute", false, 0, 0, 1, 0, 0x8000, nullptr},
    {113, "Solo", false, 0, 0, 1, 0, 0x800C, nullptr},
    {214, "Audio Out Volume", true, 0, -50.0f, 0.0f, 0.0f, 0, "Audio Out Volume"},
    {437, "Audio Out Volume", true, 0, 0.0f, 110.0f, 100.0f, 0x800C, "Audio Out Volume"},
    {213, "Audio In Volume", true, 0, 0.0f, 1.0f, 0.75f, 0x800C, "Audio In Volume"},
    {208, "Midi Volume", true, 0, 0.0f, 1.0f, 0.75f, 0x800C, "Midi Volume"},
    {209, "Audio Pan", true, 0, -1.0f, 1.0f, 0.0f, 0x800C, "Audio Pan"},
    {210, "Midi Pan", true, 0, -1.0f, 1.0f, 0.0f, 0x800C, "Midi Pan"},
    {229, "Aux Pre/Post", false, 8, 0, 1, 1, 0x800C, nullptr},
    {228, "Aux Send Level", true, 8, 0.0f, 1.0f, 0.0f, 0x800C, "Aux Level"},
    {248, "Group On/Off", false, 0, 0, 1, 0, 0x800C, nullptr},
    {249, "Preset Sync Mode", false, 0, 0, 2, 2, 0x800C, nullptr},
    {250, "Arrange Mode", false, 0, 0, 2, 0, 0x800C, nullptr},
    {251, "Next Preset Num", false, 0, 0, 1000, 0, 0x10C, nullptr},
    {252, "Curr Preset Num", false, 0, 0, 1, 0, 0x1, nullptr},
    {333, "Audio Levels", true, 2, 0.0f, 2.0f, 0.0f, 0x41, nullptr},
    {762, "Track Delay Type", false, 0, 0, 1, 0, 0x8008, nullptr},
};

void groupOutMetaAddPorts(ModuleMeta* meta, MemoryManager* mm)
{
    meta->initPortMetaList(GroupOut::kPortListCapacity);
    auto add = [meta, mm](const char* name, uint32_t type, uint32_t direction, uint32_t index, uint32_t portId,
                          uint32_t channels, uint32_t flags, bool bus) {
        // Both kinds are handled through PortMeta, so the setters below serve bus ports as well.
        // When creation fails, just this port is left out and the loops go on with the next.
        PortMeta* p = bus ? BusPortMeta::create(mm) : PortMeta::create(mm);
        if (!p)
            return;
        p->setName(String::create(mm, name));
        p->setType(type);
        p->setDirection(direction);
        p->setIndex(index);
        p->setPortId(portId);
        p->setNumChannels(channels);
        p->setFlags(flags);
        meta->addPortMeta(p);
    };
    for (const GroupOutMetaPortRow& r : kGroupOutMetaPorts)
        add(r.name, r.type, r.direction, r.index, r.portId, r.channels, r.flags, r.bus);
    for (uint32_t a = 0; a < GroupOut::kAuxSends; ++a) {
        char name[24];
        std::snprintf(name, sizeof name, "Audio Aux %u", unsigned(a + 1));
        // Index 0 among the audio outputs belongs to "Audio Out", so send a sits at index a + 1:
        // the first send is "Audio Aux 1" at index 1. The render pass looks the sends up by the
        // same a + 1.
        add(name, Port::kTypeAudio, Port::kDirOutput, a + 1, GroupOut::kParamAuxDest1 + a, 2, 1, false);
    }
}

void addPortRef(ModuleMeta* meta, uint32_t* n, const GroupOutMetaPortRefRow& r)
{
    // The helper adds the reference flags 0xC0 to the row's own bits.
    StandardModule::definePortRefParamWithFlags(meta, n, r.name, r.paramId, r.minimum, r.flags & ~0xC0u);
}

void groupOutMetaAddParams(ModuleMeta* meta)
{
    // One counter runs through all the define calls, so the tables form a single sequence.
    // Counting from zero, the input references take places 0 to 7, the aux sends 8 to 15, the
    // output references 16 to 19, and "Mute" comes at 20.
    uint32_t n = 0;
    for (const GroupOutMetaPortRefRow& r : kInputRefs)
        addPortRef(meta, &n, r);
    for (uint32_t a = 0; a < GroupOut::kAuxSends; ++a) {
        char name[24];
        std::snprintf(name, sizeof name, "Audio Aux %u", unsigned(a + 1));
        // Id and minimum must match the aux port made in groupOutMetaAddPorts, kParamAuxDest1 + a
        // and a + 1, since the reference names that port by them.
        addPortRef(meta, &n, GroupOutMetaPortRefRow{name, GroupOut::kParamAuxDest1 + a, int32_t(a + 1), 0xC0C0});
    }
    for (const GroupOutMetaPortRefRow& r : kOutputRefs)
        addPortRef(meta, &n, r);
    for (const ValueRow& r : kValues) {
        ParamMeta* p = r.isFloat ? StandardModule::defineFloatParam(meta, &n, r.paramId, r.name, r.flags, r.arraySize,
                                                                    r.min, r.max, r.dflt)
                                 : StandardModule::defineIntParam(meta, &n, r.paramId, r.name, r.flags, r.arraySize,
                                                                  int32_t(r.min), int32_t(r.max), int32_t(r.dflt));
        // Rows with a null keyName get no key name set here.
        if (p && r.keyName)
            p->setKeyName(r.keyName);
    }
}

// An output module as a stack holds one: named, with its definition and preset 0 current, so
// that what is read back writes the same bytes again.
ostrel_base::Object* makeGroupOut(MemoryManager* mm)
{
    GroupOut* module = GroupOut::create(mm);
    if (!module)
        return nullptr;
    module->setUpAsNewModule(GroupOut::createModuleMeta(mm), GroupOut::kName);
    return module;
}

constexpr ostrel_base::ClassRow kGroupOutRows[] = {
    ostrel_base::streamableRow<GroupOut>(95, "GroupOut", &makeGroupOut),
};

} // namespace

ModuleMeta* GroupOut::createModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    // The names are told apart by position alone, so their order must not change.
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName, kRoutingProtoName,
                        kRoutingCtlrClassName});
    groupOutMetaAddPorts(meta, mm);
    groupOutMetaAddParams(meta);
    // Comes after the ports and parameters, so that it works on the complete definition.
    meta->finalize();
    return meta;
}

} // namespace ostrel_module

namespace ostrel_model {

// The list is a pointer and a count into a constant table with static storage, so it stays valid
// for the whole run and nobody has to free it. The count follows the table when rows are added.
ostrel_base::ClassRowList groupOutRows()
{
    return ostrel_base::ClassRowList{ostrel_module::kGroupOutRows,
                                     sizeof ostrel_module::kGroupOutRows / sizeof ostrel_module::kGroupOutRows[0]};
}

} // namespace ostrel_model
