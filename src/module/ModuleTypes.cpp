#include "module/ModuleTypes.h"

#include "model/device/CadmoDomain.h"
#include "model/framework/ModuleMeta.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "module/Placeholder.h"
#include "module/midi/CvIn.h"
#include "module/midi/CvOut.h"
#include "module/midi/CvToAudio.h"
#include "module/midi/GrooveClock.h"
#include "module/midi/MidiIn.h"
#include "module/midi/MidiOut.h"
#include "module/midi/BinaryOp.h"
#include "module/midi/ClockOffset.h"
#include "module/midi/CommentMod.h"
#include "module/midi/CvDelay.h"
#include "module/midi/CvSwitches.h"
#include "module/midi/GateGen.h"
#include "module/midi/MixerScope.h"
#include "module/midi/SampleHold.h"
#include "module/midi/ScaleOffset.h"
#include "module/midi/SignalProc.h"
#include "module/midi/TernaryCond.h"
#include "module/midi/UnaryOp.h"
#include "module/sequencer/GateSeq.h"

#include <cstring>

namespace ostrel_module {

namespace {

ostrel_model::StandardModule* createPlaceholder(ostrel_base::MemoryManager* mm) { return Placeholder::create(mm); }
ostrel_model::StandardModule* createGroupIn(ostrel_base::MemoryManager* mm) { return GroupIn::create(mm); }
ostrel_model::StandardModule* createGrooveClock(ostrel_base::MemoryManager* mm) { return GrooveClock::create(mm); }
ostrel_model::StandardModule* createGroupOut(ostrel_base::MemoryManager* mm)
{
    return GroupOut::create(mm);
}
ostrel_model::StandardModule* createMidiIn(ostrel_base::MemoryManager* mm) { return MidiIn::create(mm); }
ostrel_model::StandardModule* createMidiOut(ostrel_base::MemoryManager* mm) { return MidiOut::create(mm); }
ostrel_model::StandardModule* createCvIn(ostrel_base::MemoryManager* mm) { return CvIn::create(mm); }
ostrel_model::StandardModule* createCvOut(ostrel_base::MemoryManager* mm) { return CvOut::create(mm); }
ostrel_model::StandardModule* createCvToAudio(ostrel_base::MemoryManager* mm) { return CvToAudio::create(mm); }
// The CV building blocks (clock offset to switches) make themselves through one template.
template <class T>
ostrel_model::StandardModule* createCvBlock(ostrel_base::MemoryManager* mm)
{
    return T::create(mm);
}
ostrel_model::StandardModule* createGateSeq(ostrel_base::MemoryManager* mm) { return GateSeq::create(mm); }

constexpr ModuleType kModuleTypes[] = {
    {GrooveClock::kRefStr, &createGrooveClock, &GrooveClock::createModuleMeta},
    {Placeholder::kRefStr, &createPlaceholder, &Placeholder::createModuleMeta},
    {GroupIn::kRefStr, &createGroupIn, &GroupIn::createModuleMeta},
    {GroupOut::kRefStr, &createGroupOut, &GroupOut::createModuleMeta},
    {MidiIn::kRefStr, &createMidiIn, &MidiIn::createModuleMeta},
    {MidiOut::kRefStr, &createMidiOut, &MidiOut::createModuleMeta},
    {CvIn::kRefStr, &createCvIn, &CvIn::createModuleMeta},
    {CvOut::kRefStr, &createCvOut, &CvOut::createModuleMeta},
    {CvToAudio::kRefStr, &createCvToAudio, &CvToAudio::createModuleMeta},
    {CommentMod::kRefStr, &createCvBlock<CommentMod>, &CommentMod::createModuleMeta},
    {ScaleOffset::kRefStr, &createCvBlock<ScaleOffset>, &ScaleOffset::createModuleMeta},
    {ClockOffset::kRefStr, &createCvBlock<ClockOffset>, &ClockOffset::createModuleMeta},
    {GateGen::kRefStr, &createCvBlock<GateGen>, &GateGen::createModuleMeta},
    {UnaryOp::kRefStr, &createCvBlock<UnaryOp>, &UnaryOp::createModuleMeta},
    {BinaryOp::kRefStr, &createCvBlock<BinaryOp>, &BinaryOp::createModuleMeta},
    {TernaryCond::kRefStr, &createCvBlock<TernaryCond>, &TernaryCond::createModuleMeta},
    {CvSwitch::kRefStr, &createCvBlock<CvSwitch>, &CvSwitch::createModuleMeta},
    {"Ostl_CvSwitch2", &CvSwitch2::createOfSize<2>, &CvSwitch2::createModuleMetaOfSize<2>},
    {"Ostl_CvSwitch8", &CvSwitch2::createOfSize<8>, &CvSwitch2::createModuleMetaOfSize<8>},
    {"Ostl_CvSwitchOut2", &CvSwitchOut::createOfSize<2>, &CvSwitchOut::createModuleMetaOfSize<2>},
    {"Ostl_CvSwitchOut4", &CvSwitchOut::createOfSize<4>, &CvSwitchOut::createModuleMetaOfSize<4>},
    {"Ostl_CvSwitchOut8", &CvSwitchOut::createOfSize<8>, &CvSwitchOut::createModuleMetaOfSize<8>},
    {SignalProc::kRefStr, &createCvBlock<SignalProc>, &SignalProc::createModuleMeta},
    {SampleHold::kRefStr, &createCvBlock<SampleHold>, &SampleHold::createModuleMeta},
    {MixerScope::kRefStr, &createCvBlock<MixerScope>, &MixerScope::createModuleMeta},
    {CvDelay::kRefStr, &createCvBlock<CvDelay>, &CvDelay::createModuleMeta},
    {GateSeq::kRefStr, &createGateSeq, &GateSeq::createModuleMeta},
};

} // namespace

ModuleTypeList moduleTypes() { return ModuleTypeList{kModuleTypes, sizeof kModuleTypes / sizeof kModuleTypes[0]}; }

const ModuleType* findModuleType(const char* refStr)
{
    if (!refStr)
        return nullptr;
    for (const ModuleType& type : kModuleTypes)
        if (std::strcmp(type.refStr, refStr) == 0)
            return &type;
    return nullptr;
}

void registerModuleMetas(ostrel_model::CadmoDomain* domain)
{
    if (!domain)
        return;
    for (const ModuleType& type : kModuleTypes)
        if (ostrel_model::ModuleMeta* meta = type.createModuleMeta(domain->getMemoryManager()))
            domain->registerModuleMeta(meta);
}

} // namespace ostrel_module
