/*
 * Keeps one constant table that ties a module type's identifier to a function that makes a module
 * and a function that builds its definition. The small functions ahead of the table give the
 * differing create functions one common signature, so that their addresses fit its rows. Callers
 * reach the table in three ways: as a whole list, by looking up one identifier, or by having the
 * definitions built and registered in a domain. The table never changes at run time, so the
 * lookups share no mutable state and need no set-up call first.
 */
#include "module/ModuleTypes.h"

#include "model/device/CadmoDomain.h"
#include "model/framework/ModuleMeta.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "module/Placeholder.h"
#include "module/audio/AudioIo.h"
#include "module/audio/AudioMixer.h"
#include "module/audio/AudioPlayer.h"
#include "module/audio/AudioSwitch.h"
#include "module/audio/CustomAuTypes.h"
#include "module/audio/DlsSynth.h"
#include "module/audio/DelayModules.h"
#include "module/audio/DrumKit.h"
#include "module/audio/FilterModules.h"
#include "module/audio/WaveOscil.h"
#include "module/audio/AudioFeedback.h"
#include "module/audio/AudioRecorder.h"
#include "module/audio/AudioSampler.h"
#include "module/audio/MonoExtract.h"
#include "module/audio/SineModules.h"
#include "module/midi/CvIn.h"
#include "module/midi/OscIn.h"
#include "module/midi/CvOut.h"
#include "module/midi/CvToAudio.h"
#include "module/midi/ButtonBox.h"
#include "module/midi/FaderBox.h"
#include "module/midi/DualLfo.h"
#include "module/midi/Envelope.h"
#include "module/midi/GrooveClock.h"
#include "module/midi/MidiIn.h"
#include "module/midi/MidiOut.h"
#include "module/midi/BinaryOp.h"
#include "module/midi/ClockOffset.h"
#include "module/midi/CommentMod.h"
#include "module/midi/CustomPanel.h"
#include "module/midi/CtlGenerators.h"
#include "module/midi/CvDelay.h"
#include "module/midi/CvSwitches.h"
#include "module/midi/GateGen.h"
#include "module/midi/MidiFilters.h"
#include "module/midi/MidiSwitch.h"
#include "module/midi/Keyboard.h"
#include "module/midi/MidiToCtl.h"
#include "module/midi/MixerScope.h"
#include "module/midi/NoteGen.h"
#include "module/midi/NoteProcessor.h"
#include "module/midi/NoteQuantizers.h"
#include "module/midi/ParamMod.h"
#include "module/midi/SampleHold.h"
#include "module/midi/ScaleOffset.h"
#include "module/midi/SignalProc.h"
#include "module/midi/StackInfoMod.h"
#include "module/midi/TernaryCond.h"
#include "module/midi/TripleXY.h"
#include "module/midi/UnaryOp.h"
#include "module/sampler/RuzirIdaveze.h"
#include "module/sampler/ZarizaZez.h"
#include "module/sequencer/ChordSeq.h"
#include "module/sequencer/ControlSeq.h"
#include "module/sequencer/DrumSeq.h"
#include "module/sequencer/MatrixSeq.h"
#include "module/sequencer/GateSeq.h"
#include "module/sequencer/GridSeq.h"
#include "module/sequencer/MonoNote.h"
#include "module/sequencer/PhraseSeq.h"
#include "module/sequencer/PolyNote.h"

#include <cstring>

namespace ostrel_module {

namespace {

// ModuleType::create is a pointer to a function returning StandardModule*. Placeholder::create
// returns Placeholder*, and although that result converts to the base pointer, a pointer to the
// function itself does not. Each of these wrappers makes the call and lets the compiler convert
// the result, which a cast of the function pointer would not do properly.
ostrel_model::StandardModule* createPlaceholder(ostrel_base::MemoryManager* mm) { return Placeholder::create(mm); }
// GroupIn and GroupOut come from the session model's headers, not from the module folders. They
// are offered in this table like the others, but moduleRows() has no row for them.
ostrel_model::StandardModule* createGroupIn(ostrel_base::MemoryManager* mm) { return GroupIn::create(mm); }
ostrel_model::StandardModule* createGrooveClock(ostrel_base::MemoryManager* mm) { return GrooveClock::create(mm); }
ostrel_model::StandardModule* createGroupOut(ostrel_base::MemoryManager* mm)
{
    // A null from create stays null through the conversion to the base pointer, so a failed
    // construction reaches the caller of the row's function unchanged. The same goes for the other
    // wrappers here.
    return GroupOut::create(mm);
}
ostrel_model::StandardModule* createMidiIn(ostrel_base::MemoryManager* mm) { return MidiIn::create(mm); }
ostrel_model::StandardModule* createMidiOut(ostrel_base::MemoryManager* mm) { return MidiOut::create(mm); }
ostrel_model::StandardModule* createCvIn(ostrel_base::MemoryManager* mm) { return CvIn::create(mm); }
ostrel_model::StandardModule* createCvOut(ostrel_base::MemoryManager* mm) { return CvOut::create(mm); }
ostrel_model::StandardModule* createOscIn(ostrel_base::MemoryManager* mm) { return OscIn::create(mm); }
ostrel_model::StandardModule* createCvToAudio(ostrel_base::MemoryManager* mm) { return CvToAudio::create(mm); }
ostrel_model::StandardModule* createNoteGen(ostrel_base::MemoryManager* mm) { return NoteGen::create(mm); }
ostrel_model::StandardModule* createCcGen(ostrel_base::MemoryManager* mm) { return CcGen::create(mm); }
ostrel_model::StandardModule* createNrpnGen(ostrel_base::MemoryManager* mm) { return NrpnGen::create(mm); }
ostrel_model::StandardModule* createPitchBender(ostrel_base::MemoryManager* mm) { return PitchBender::create(mm); }
ostrel_model::StandardModule* createProgChange(ostrel_base::MemoryManager* mm) { return ProgChange::create(mm); }
ostrel_model::StandardModule* createMidiSwitch(ostrel_base::MemoryManager* mm) { return MidiSwitch::create(mm); }
ostrel_model::StandardModule* createMidiToCtl(ostrel_base::MemoryManager* mm) { return MidiToCtl::create(mm); }
ostrel_model::StandardModule* createNoteCloud(ostrel_base::MemoryManager* mm) { return NoteCloud::create(mm); }
ostrel_model::StandardModule* createNoteProcessor(ostrel_base::MemoryManager* mm) { return NoteProcessor::create(mm); }
ostrel_model::StandardModule* createMidiFilter(ostrel_base::MemoryManager* mm) { return MidiFilter::create(mm); }
ostrel_model::StandardModule* createNoteFilter(ostrel_base::MemoryManager* mm) { return NoteFilter::create(mm); }
ostrel_model::StandardModule* createNoteQuantizer(ostrel_base::MemoryManager* mm) { return NoteQuantizer::create(mm); }
ostrel_model::StandardModule* createProgQuantizer(ostrel_base::MemoryManager* mm) { return ProgQuantizer::create(mm); }
ostrel_model::StandardModule* createKestScale(ostrel_base::MemoryManager* mm) { return KestScale::create(mm); }
ostrel_model::StandardModule* createDualLfo(ostrel_base::MemoryManager* mm) { return DualLfo::create(mm); }
ostrel_model::StandardModule* createEnvelope(ostrel_base::MemoryManager* mm) { return Envelope::create(mm); }
ostrel_model::StandardModule* createParamMod(ostrel_base::MemoryManager* mm) { return ParamMod::create(mm); }
ostrel_model::StandardModule* createFaderBox(ostrel_base::MemoryManager* mm) { return FaderBox::create(mm); }
ostrel_model::StandardModule* createButtonBox(ostrel_base::MemoryManager* mm) { return ButtonBox::create(mm); }
ostrel_model::StandardModule* createTripleXY(ostrel_base::MemoryManager* mm) { return TripleXY::create(mm); }
// The CV building blocks (clock offset to switches) make themselves through one template.
template <class T>
ostrel_model::StandardModule* createCvBlock(ostrel_base::MemoryManager* mm)
{
    // Any T works whose create(mm) returns a pointer that converts to StandardModule*; another T
    // fails to compile when its row is added. Each instantiation is a separate function, so
    // &createCvBlock<ScaleOffset> fits a row just as &createNoteGen does. CommentMod,
    // StackInfoMod, CustomPanel, MixerScope and CvDelay are made through it as well.
    return T::create(mm);
}
ostrel_model::StandardModule* createGateSeq(ostrel_base::MemoryManager* mm) { return GateSeq::create(mm); }
ostrel_model::StandardModule* createKeyboard(ostrel_base::MemoryManager* mm) { return Keyboard::create(mm); }
ostrel_model::StandardModule* createControlSeq(ostrel_base::MemoryManager* mm) { return ControlSeq::create(mm); }
ostrel_model::StandardModule* createAudioPlayer(ostrel_base::MemoryManager* mm) { return AudioPlayer::create(mm); }
ostrel_model::StandardModule* createDrumKit(ostrel_base::MemoryManager* mm) { return DrumKit::create(mm); }
ostrel_model::StandardModule* createAudioIn(ostrel_base::MemoryManager* mm) { return AudioIn::create(mm); }
ostrel_model::StandardModule* createAudioOut(ostrel_base::MemoryManager* mm) { return AudioOut::create(mm); }
ostrel_model::StandardModule* createAudioMixer(ostrel_base::MemoryManager* mm) { return AudioMixer::create(mm); }

// The delay, filter, amplifier and envelope modules the catalogue offers.
template <class T>
ostrel_model::StandardModule* createAudioEffect(ostrel_base::MemoryManager* mm)
{
    // The body equals that of createCvBlock, so choosing one or the other for a new row changes
    // nothing in behaviour. Sources such as WaveOscil and SineOsc, the sampler and recorder, and
    // ReverbAu, PitchAu, DynamicsAu and DlsSynth also go through here. CustomAu could not, because
    // its create wants a unit description as a second argument.
    return T::create(mm);
}

ostrel_model::StandardModule* createMonoNote(ostrel_base::MemoryManager* mm) { return MonoNote::create(mm); }
ostrel_model::StandardModule* createPolyNote(ostrel_base::MemoryManager* mm) { return PolyNote::create(mm); }
ostrel_model::StandardModule* createGridSeq(ostrel_base::MemoryManager* mm) { return GridSeq::create(mm); }
// Plain like its neighbours, but the row that uses it is listed under PhraseSeq::kCatalogueRefStr,
// where the other classes with a named constant use kRefStr.
ostrel_model::StandardModule* createPhraseSeq(ostrel_base::MemoryManager* mm) { return PhraseSeq::create(mm); }
ostrel_model::StandardModule* createChordSeq(ostrel_base::MemoryManager* mm) { return ChordSeq::create(mm); }
ostrel_model::StandardModule* createDrumSeq(ostrel_base::MemoryManager* mm) { return DrumSeq::create(mm); }
ostrel_model::StandardModule* createRuzirIdaveze(ostrel_base::MemoryManager* mm) { return RuzirIdaveze::create(mm); }
ostrel_model::StandardModule* createZarizaZez(ostrel_base::MemoryManager* mm) { return ZarizaZez::create(mm); }
ostrel_model::StandardModule* createMatrixSeq(ostrel_base::MemoryManager* mm) { return MatrixSeq::create(mm); }

// A row holds the identifier, the create function and the definition builder, and all three must
// belong to the same type and size. One class can fill several rows: AudioSwitch appears for sizes
// 2, 4 and 8, each with a literal identifier and functions instantiated for that size. Identifiers
// must be unique, since findModuleType stops at the first match and would never reach a second row
// of the same name. A type that streams can carry need not be here: SimpleDelay and VarDelay have
// class-record rows but none in this table.
constexpr ModuleType kModuleTypes[] = {
    {GrooveClock::kRefStr, &createGrooveClock, &GrooveClock::createModuleMeta},
    {Placeholder::kRefStr, &createPlaceholder, &Placeholder::createModuleMeta},
    {GroupIn::kRefStr, &createGroupIn, &GroupIn::createModuleMeta},
    {GroupOut::kRefStr, &createGroupOut, &GroupOut::createModuleMeta},
    {MidiIn::kRefStr, &createMidiIn, &MidiIn::createModuleMeta},
    {MidiOut::kRefStr, &createMidiOut, &MidiOut::createModuleMeta},
    {CvIn::kRefStr, &createCvIn, &CvIn::createModuleMeta},
    {CvOut::kRefStr, &createCvOut, &CvOut::createModuleMeta},
    {OscIn::kRefStr, &createOscIn, &OscIn::createModuleMeta},
    {CvToAudio::kRefStr, &createCvToAudio, &CvToAudio::createModuleMeta},
    {NoteGen::kRefStr, &createNoteGen, &NoteGen::createModuleMeta},
    {CcGen::kRefStr, &createCcGen, &CcGen::createModuleMeta},
    {NrpnGen::kRefStr, &createNrpnGen, &NrpnGen::createModuleMeta},
    {PitchBender::kRefStr, &createPitchBender, &PitchBender::createModuleMeta},
    {ProgChange::kRefStr, &createProgChange, &ProgChange::createModuleMeta},
    {MidiSwitch::kRefStr, &createMidiSwitch, &MidiSwitch::createModuleMeta},
    {MidiToCtl::kRefStr, &createMidiToCtl, &MidiToCtl::createModuleMeta},
    {NoteCloud::kRefStr, &createNoteCloud, &NoteCloud::createModuleMeta},
    {NoteProcessor::kRefStr, &createNoteProcessor, &NoteProcessor::createModuleMeta},
    {MidiFilter::kRefStr, &createMidiFilter, &MidiFilter::createModuleMeta},
    {NoteFilter::kRefStr, &createNoteFilter, &NoteFilter::createModuleMeta},
    {NoteQuantizer::kRefStr, &createNoteQuantizer, &NoteQuantizer::createModuleMeta},
    {ProgQuantizer::kRefStr, &createProgQuantizer, &ProgQuantizer::createModuleMeta},
    {KestScale::kRefStr, &createKestScale, &KestScale::createModuleMeta},
    {DualLfo::kRefStr, &createDualLfo, &DualLfo::createModuleMeta},
    {Envelope::kRefStr, &createEnvelope, &Envelope::createModuleMeta},
    {ParamMod::kRefStr, &createParamMod, &ParamMod::createModuleMeta},
    {FaderBox::kRefStr, &createFaderBox, &FaderBox::createModuleMeta},
    {ButtonBox::kRefStr, &createButtonBox, &ButtonBox::createModuleMeta},
    {TripleXY::kRefStr, &createTripleXY, &TripleXY::createModuleMeta},
    {CommentMod::kRefStr, &createCvBlock<CommentMod>, &CommentMod::createModuleMeta},
    {StackInfoMod::kRefStr, &createCvBlock<StackInfoMod>, &StackInfoMod::createModuleMeta},
    {CustomPanel::kRefStr, &createCvBlock<CustomPanel>, &CustomPanel::createModuleMeta},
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
    {Keyboard::kRefStr, &createKeyboard, &Keyboard::createModuleMeta},
    {ControlSeq::kRefStr, &createControlSeq, &ControlSeq::createModuleMeta},
    {AudioPlayer::kRefStr, &createAudioPlayer, &AudioPlayer::createModuleMeta},
    {DrumKit::kRefStr, &createDrumKit, &DrumKit::createModuleMeta},
    {MonoNote::kRefStr, &createMonoNote, &MonoNote::createModuleMeta},
    {PolyNote::kRefStr, &createPolyNote, &PolyNote::createModuleMeta},
    {GridSeq::kRefStr, &createGridSeq, &GridSeq::createModuleMeta},
    {PhraseSeq::kCatalogueRefStr, &createPhraseSeq, &PhraseSeq::createModuleMeta},
    {ChordSeq::kRefStr, &createChordSeq, &ChordSeq::createModuleMeta},
    {DrumSeq::kRefStr, &createDrumSeq, &DrumSeq::createModuleMeta},
    {AudioIn::kRefStr, &createAudioIn, &AudioIn::createModuleMeta},
    {AudioOut::kRefStr, &createAudioOut, &AudioOut::createModuleMeta},
    {AudioMixer::kRefStr, &createAudioMixer, &AudioMixer::createModuleMeta},
    {"Ostl_AudioSwitch2", &AudioSwitch::createOfSize<2>, &AudioSwitch::createModuleMetaOfSize<2>},
    {"Ostl_AudioSwitch4", &AudioSwitch::createOfSize<4>, &AudioSwitch::createModuleMetaOfSize<4>},
    {"Ostl_AudioSwitch8", &AudioSwitch::createOfSize<8>, &AudioSwitch::createModuleMetaOfSize<8>},
    {AudioDelay::kRefStr, &createAudioEffect<AudioDelay>, &AudioDelay::createModuleMeta},
    {PingPong::kRefStr, &createAudioEffect<PingPong>, &PingPong::createModuleMeta},
    {LpFilter::kRefStr, &createAudioEffect<LpFilter>, &LpFilter::createModuleMeta},
    {MultiFilter::kRefStr, &createAudioEffect<MultiFilter>, &MultiFilter::createModuleMeta},
    {CvAmp::kRefStr, &createAudioEffect<CvAmp>, &CvAmp::createModuleMeta},
    {PanVol::kRefStr, &createAudioEffect<PanVol>, &PanVol::createModuleMeta},
    {EnvFollower::kRefStr, &createAudioEffect<EnvFollower>, &EnvFollower::createModuleMeta},
    {WaveOscil::kRefStr, &createAudioEffect<WaveOscil>, &WaveOscil::createModuleMeta},
    {SineOsc::kRefStr, &createAudioEffect<SineOsc>, &SineOsc::createModuleMeta},
    {RingMod::kRefStr, &createAudioEffect<RingMod>, &RingMod::createModuleMeta},
    {MonoExtract::kRefStr, &createAudioEffect<MonoExtract>, &MonoExtract::createModuleMeta},
    {AudioFeedback::kRefStr, &createAudioEffect<AudioFeedback>, &AudioFeedback::createModuleMeta},
    {AudioSampler::kRefStr, &createAudioEffect<AudioSampler>, &AudioSampler::createModuleMeta},
    {AudioRecorder::kRefStr, &createAudioEffect<AudioRecorder>, &AudioRecorder::createModuleMeta},
    {RuzirIdaveze::kRefStr, &createRuzirIdaveze, &RuzirIdaveze::createModuleMeta},
    {ZarizaZez::kRefStr, &createZarizaZez, &ZarizaZez::createModuleMeta},
    {MatrixSeq::kRefStr, &createMatrixSeq, &MatrixSeq::createModuleMeta},
    {ReverbAu::kRefStr, &createAudioEffect<ReverbAu>, &ReverbAu::createModuleMeta},
    {PitchAu::kRefStr, &createAudioEffect<PitchAu>, &PitchAu::createModuleMeta},
    {DynamicsAu::kRefStr, &createAudioEffect<DynamicsAu>, &DynamicsAu::createModuleMeta},
    {DlsSynth::kRefStr, &createAudioEffect<DlsSynth>, &DlsSynth::createModuleMeta},
};

} // namespace

// Hands out the table itself, not a copy, so the rows stay valid for the whole run and are not the
// caller's to free. The count comes from the array's size at compile time and follows each added
// row. Walking the list gives the rows in table order, starting with GrooveClock.
ModuleTypeList moduleTypes() { return ModuleTypeList{kModuleTypes, sizeof kModuleTypes / sizeof kModuleTypes[0]}; }

// Compares the identifier with each row from the top until one is equal. The match is exact and
// minds upper and lower case: "Ostl_CvSwitch8" fits the row that makes a CvSwitch2 of size 8,
// while "ostl_cvswitch8" does not fit it. The result points into the constant table, so it stays
// valid and must not be freed.
const ModuleType* findModuleType(const char* refStr)
{
    // strcmp may not be given a null pointer, so a missing identifier is answered here in the same
    // way as an unknown one.
    if (!refStr)
        return nullptr;
    // The loop variable has to be a reference. Its address is returned, and the address of a
    // by-value copy would dangle as soon as the loop ended.
    for (const ModuleType& type : kModuleTypes)
        if (std::strcmp(type.refStr, refStr) == 0)
            return &type;
    // An unknown identifier is an ordinary result and is not logged, so the caller has to test for
    // null before it uses the row's functions.
    return nullptr;
}

// Definitions are built afresh on each call with the memory manager of the given domain, so two
// domains never share a definition object made here. Only the builders run; no module is created.
void registerModuleMetas(ostrel_model::CadmoDomain* domain)
{
    // Without a domain there is neither a memory manager nor a registry to work with. The call
    // then does nothing and reports nothing.
    if (!domain)
        return;
    // A builder that returns null is skipped and the loop goes on, so one failure does not keep
    // the later types from being registered. The failure is not reported, which means a domain can
    // end up with fewer definitions than the table has rows.
    for (const ModuleType& type : kModuleTypes)
        if (ostrel_model::ModuleMeta* meta = type.createModuleMeta(domain->getMemoryManager()))
            domain->registerModuleMeta(meta);
}

} // namespace ostrel_module
