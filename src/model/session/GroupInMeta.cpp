// The stack-input module's type definition (its ports and parameters as two tables) and its
// class row. Built once by the dispatcher at start-up; the stream order numbers and tags are
// constants of every stream the system writes.

#include "model/session/GroupIn.h"

#include "base/ClassRow.h"
#include "base/String.h"
#include "model/device/ModelRows.h"
#include "model/framework/BusPortMeta.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_model::BusPortMeta;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::Port;
using ostrel_model::PortMeta;

namespace {

struct PortRow {
    const char* name;
    bool bus; // a bus-port definition gives the module a BusPort
    uint32_t type, direction, index, portId, channels, flags;
};

// In definition order. The CV and clock ports are bus ports: a CV input and the CV output of
// the same number become the two sides of one bus at set-up.
constexpr PortRow kPorts[] = {
    {"Clock In", true, Port::kTypeClock, Port::kDirInput, 0, GroupIn::kClockInPort, 1, 1},
    {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, GroupIn::kMidiInPort, 1, 1},
    {"MIDI Ctlr", false, Port::kTypeMidi, Port::kDirInput, 1, GroupIn::kMidiCtlrPort, 1, 1},
    {"CV In 1", true, Port::kTypeCv, Port::kDirInput, 0, GroupIn::kCvIn1Port, 1, 1},
    {"CV In 2", true, Port::kTypeCv, Port::kDirInput, 1, GroupIn::kCvIn1Port + 1, 1, 1},
    {"CV In 3", true, Port::kTypeCv, Port::kDirInput, 2, GroupIn::kCvIn1Port + 2, 1, 1},
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, GroupIn::kAudioInPort, 2, 1},
    {"Clock", true, Port::kTypeClock, Port::kDirOutput, 0, GroupIn::kClockOutPort, 1, 0},
    {"MIDI", false, Port::kTypeMidi, Port::kDirOutput, 0, GroupIn::kMidiOutPort, 1, 0},
    {"Audio", false, Port::kTypeAudio, Port::kDirOutput, 0, GroupIn::kAudioOutPort, 2, 0},
    {"CV 1", true, Port::kTypeCv, Port::kDirOutput, 0, GroupIn::kCvOut1Port, 1, 0},
    {"CV 2", true, Port::kTypeCv, Port::kDirOutput, 1, GroupIn::kCvOut1Port + 1, 1, 0},
    {"CV 3", true, Port::kTypeCv, Port::kDirOutput, 2, GroupIn::kCvOut1Port + 2, 1, 0},
};

struct PortRefRow {
    uint32_t paramId;
    const char* name;
    int32_t minimum; // the port's index
    uint32_t extraFlags; // beyond the port-reference flags 0xC0
};

// The stored connections of each port, in definition order (their value offsets are 0 to 12).
constexpr PortRefRow kPortRefs[] = {
    {GroupIn::kMidiInPort, "MIDI Src Port", 0, 0xC000},
    {GroupIn::kMidiCtlrPort, "MIDI Src Port", 1, 0x8000},
    {GroupIn::kMidiOutPort, "MIDI Dest Port", 0, 0},
    {GroupIn::kAudioInPort, "Audio Src Port", 0, 0xC000},
    {GroupIn::kClockInPort, "Clock Src Port", 0, 0xC000},
    {GroupIn::kCvIn1Port, "CV1 Src Port", 0, 0xC000},
    {GroupIn::kCvIn1Port + 1, "CV2 Src Port", 1, 0xC000},
    {GroupIn::kCvIn1Port + 2, "CV3 Src Port", 2, 0xC000},
    {GroupIn::kAudioOutPort, "Audio Dest Port", 0, 0},
    {GroupIn::kClockOutPort, "Clock Dest Port", 0, 0},
    {GroupIn::kCvOut1Port, "CV1 Dest Port", 0, 0},
    {GroupIn::kCvOut1Port + 1, "CV2 Dest Port", 1, 0},
    {GroupIn::kCvOut1Port + 2, "CV3 Dest Port", 2, 0},
};

void addPorts(ModuleMeta* meta, MemoryManager* mm)
{
    meta->initPortMetaList(GroupIn::kPortListCapacity);
    for (const PortRow& row : kPorts) {
        PortMeta* p = row.bus ? BusPortMeta::create(mm) : PortMeta::create(mm);
        if (!p)
            continue;
        p->setName(String::create(mm, row.name));
        p->setType(row.type);
        p->setDirection(row.direction);
        p->setIndex(row.index);
        p->setPortId(row.portId);
        p->setNumChannels(row.channels);
        p->setFlags(row.flags);
        meta->addPortMeta(p);
    }
}

void addParams(ModuleMeta* meta)
{
    using ostrel_model::StandardModule;
    uint32_t n = 0;
    for (const PortRefRow& row : kPortRefs)
        StandardModule::definePortRefParamWithFlags(meta, &n, row.name, row.paramId, row.minimum, row.extraFlags);
    StandardModule::defineIntParam(meta, &n, GroupIn::kEnablePresetChangeParam, "EnablePresetChange", 0, 0, 0, 1, 0);
    StandardModule::defineIntParam(meta, &n, GroupIn::kMidiPresetModeParam, "MIDI Preset Mode", 0, 0, 0, 2, 0);
    StandardModule::defineIntParam(meta, &n, GroupIn::kEnableCcMapParam, "EnableCCMap", 0, 0, 0, 1, 0);
    StandardModule::defineIntParam(meta, &n, GroupIn::kMidiChannelParam, "MIDI Channel", 0, 0, 0, 15, 0);
    StandardModule::defineFloatParam(meta, &n, GroupIn::kClockOffsetBuffersParam, "Clock Offset (Buffers)",
                                     ParamMeta::kFlagNotifyAfterSet, 0, -100.0f, 100.0f, 0.0f);
    StandardModule::defineFloatParam(meta, &n, GroupIn::kClockOffsetMsParam, "Clock Offset (MS)",
                                     ParamMeta::kFlagNotifyAfterSet, 0, -1000.0f, 1000.0f, 0.0f);
}

// A stack-input module as a group holds one: named, with its definition and preset 0 current,
// so that what is read back writes the same bytes again.
ostrel_base::Object* makeGroupIn(MemoryManager* mm)
{
    GroupIn* module = GroupIn::create(mm);
    if (!module)
        return nullptr;
    module->setUpAsNewModule(GroupIn::createModuleMeta(mm), "Group In");
    return module;
}

constexpr ostrel_base::ClassRow kGroupInRows[] = {
    ostrel_base::streamableRow<GroupIn>(94, "GroupIn", &makeGroupIn),
};

} // namespace

ModuleMeta* GroupIn::createModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName, kRoutingProtoName,
                        kRoutingCtlrClassName});
    addPorts(meta, mm);
    addParams(meta);
    meta->finalize();
    return meta;
}

} // namespace ostrel_module

namespace ostrel_model {

ostrel_base::ClassRowList groupInRows()
{
    return ostrel_base::ClassRowList{ostrel_module::kGroupInRows,
                                     sizeof ostrel_module::kGroupInRows / sizeof ostrel_module::kGroupInRows[0]};
}

} // namespace ostrel_model
