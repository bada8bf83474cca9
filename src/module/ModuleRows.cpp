// The class-record rows of the module types. The order numbers and short tags are constants
// of every stream the system writes: they never change.

#include "module/ModuleRows.h"

#include "base/String.h"
#include "model/framework/ModuleMeta.h"
#include "module/Placeholder.h"
#include "module/ReWireModule.h"
#include "module/audio/AudioIo.h"
#include "module/audio/AudioMixer.h"
#include "module/audio/AudioPlayer.h"
#include "module/audio/AudioSwitch.h"
#include "module/audio/DelayModules.h"
#include "module/audio/DrumKit.h"
#include "module/audio/WaveOscil.h"
#include "module/audio/AudioFeedback.h"
#include "module/audio/AudioRecorder.h"
#include "module/audio/AudioSampler.h"
#include "module/audio/MonoExtract.h"
#include "module/audio/SineModules.h"
#include "module/audio/FilterModules.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/AuPresetMessage.h"
#include "module/audio/AuPresetMeta.h"
#include "module/audio/GenericAuModule.h"
#include "module/audio/CustomAuTypes.h"
#include "module/audio/CvInterfaceAu.h"
#include "module/audio/DlsSynth.h"
#include "module/audio/WaveformSegment.h"
#include "module/midi/CvIn.h"
#include "module/midi/OscIn.h"
#include "module/midi/CvOut.h"
#include "module/midi/CvToAudio.h"
#include "module/midi/ButtonBox.h"
#include "module/midi/FaderBox.h"
#include "module/midi/DualLfo.h"
#include "module/midi/Envelope.h"
#include "module/midi/GrooveClock.h"
#include "module/midi/Keyboard.h"
#include "module/midi/MidiIn.h"
#include "module/midi/MidiOut.h"
#include "module/midi/BinaryOp.h"
#include "module/midi/ClockOffset.h"
#include "module/midi/CommentMod.h"
#include "module/midi/ControlSpec.h"
#include "module/midi/CustomPanel.h"
#include "module/midi/PanelSpec.h"
#include "module/midi/CtlGenerators.h"
#include "module/midi/CvDelay.h"
#include "module/midi/CvSwitches.h"
#include "module/midi/GateGen.h"
#include "module/midi/MidiFilters.h"
#include "module/midi/MidiSwitch.h"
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
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdaveze.h"
#include "module/sampler/ZarizaZez.h"
#include "module/sampler/ZoneInfo.h"
#include "module/sequencer/ChordSeq.h"
#include "module/sequencer/ControlSeq.h"
#include "module/sequencer/DrumSeq.h"
#include "module/sequencer/MatrixSeq.h"
#include "module/sequencer/GateSeq.h"
#include "module/sequencer/GridSeq.h"
#include "module/sequencer/MonoNote.h"
#include "module/sequencer/PhraseSeq.h"
#include "module/sequencer/PolyNote.h"
#include "module/sequencer/SeqMeta.h"

namespace ostrel_module {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::streamableRow;

// The base of the fixed effects, as a stream holds one: a reverb's unit and definition.
Object* makeCustomAuDefault(MemoryManager* mm)
{
    // CustomAu::create takes a unit description besides the memory manager, so the plain
    // create(mm) that ModuleKit::createStoredDefault relies on does not fit, and row 80 names this
    // function instead. The description comes from ReverbAu, but the object made is a CustomAu: it
    // is the default for row 80, while ReverbAu has its own default in row 83.
    CustomAu* module = CustomAu::create(mm, ReverbAu::makeAuMeta(mm));
    // The definition is built only when there is a module to give it to, so a failed create skips
    // this step. It is ReverbAu's definition, to match the unit description passed above, while
    // the name stays CustomAu's own. Create first and set up second is the same order
    // ModuleKit::createStoredDefault keeps for a type with a plain create.
    if (module)
        module->setUpAsNewModule(ReverbAu::createModuleMeta(mm), CustomAu::kName);
    // A failed create comes out as null, just as it does from ModuleKit::createStoredDefault, so a
    // caller that goes through the rows has one failure case to handle for both kinds of function.
    return module;
}

// A placeholder as the catalogue holds one: registered in the domain, named, with its
// definition, presets and preset 0 current, so that what is read back writes the same bytes
// again. The kind is not the initial one, so the kind's own segment is seen to travel.
Object* makePlaceholder(MemoryManager* mm)
{
    // Placeholder::create has already called initInScope(-1) on the new object, so nothing more is
    // needed here to register it. The remaining steps are those of ModuleKit::createStoredDefault
    // with one addition, the kind, and that addition is why row 96 has a function of its own.
    Placeholder* placeholder = Placeholder::create(mm);
    // Both calls below go through this pointer, so a failed construction has to leave here. Null
    // is passed on as the result and no definition is built for a module that does not exist.
    if (!placeholder)
        return nullptr;
    // The set-up runs before the kind is set, which makes the kind the last value written. Keep
    // that order: a set-up step that touched the module's fields would otherwise be able to undo
    // the kind this default is meant to carry.
    placeholder->setUpAsNewModule(Placeholder::createModuleMeta(mm), Placeholder::kName);
    // Placeholder::initFromStream first resets the kind to kKindNone and also falls back to
    // kKindNone when it reads the value. A default that kept kKindNone would therefore read back
    // equal even if its segment had been lost. With kKindSound the loss shows: the module written
    // has kKindSound, the one read back has kKindNone, and writing it again gives different bytes.
    placeholder->setPlaceholderKind(Placeholder::kKindSound);
    return placeholder;
}

// Each row ties a class to its order number and short tag, with a function that makes a default
// instance where one is given. The rows without that function are descriptions and messages from
// the model and event namespaces, not modules. Position carries no meaning and the numbers are not
// sorted: 158 stands between 151 and 152, and 92 comes last. A search must not assume order, and a
// new row needs a number that no other row uses. Numbers also have gaps, such as 86, so a number
// is not an index into this array.
constexpr ClassRow kModuleRows[] = {
    streamableRow<ReWireModule>(19, "ReWireModule", &ReWireModule::createStoredDefault),
    streamableRow<ostrel_model::AudioUnitMeta>(20, "AuMeta"),
    streamableRow<ostrel_model::AuPresetMeta>(21, "AuPresetMeta"),
    streamableRow<ostrel_event::AuPresetMessage>(59, "AuPresetMsg"),
    streamableRow<ostrel_model::SeqMeta>(37, "SeqMeta"),
    streamableRow<ControlSeq>(73, "CtlSeq", &ControlSeq::createStoredDefault),
    streamableRow<GateSeq>(74, "GateSeq", &GateSeq::createStoredDefault),
    streamableRow<NoteGen>(75, "NoteGen", &NoteGen::createStoredDefault),
    streamableRow<Keyboard>(76, "Keyboard", &Keyboard::createStoredDefault),
    streamableRow<GrooveClock>(77, "GrvClk", &GrooveClock::createStoredDefault),
    streamableRow<ParamMod>(78, "ParamMod", &ParamMod::createStoredDefault),
    streamableRow<GenericAuModule>(79, "AuMod", &GenericAuModule::createStoredDefault),
    streamableRow<CustomAu>(80, "CustomAu", &makeCustomAuDefault),
    streamableRow<PitchAu>(81, "PitchAu", &PitchAu::createStoredDefault),
    streamableRow<DynamicsAu>(82, "DynamicsAu", &DynamicsAu::createStoredDefault),
    streamableRow<ReverbAu>(83, "ReverbAu", &ReverbAu::createStoredDefault),
    streamableRow<DlsSynth>(84, "DlsSynth", &DlsSynth::createStoredDefault),
    streamableRow<CvInterfaceAu>(85, "CvInterfaceAu", &CvInterfaceAu::createStoredDefault),
    streamableRow<MonoNote>(87, "MonoNote", &MonoNote::createStoredDefault),
    streamableRow<PolyNote>(88, "PolyNote", &PolyNote::createStoredDefault),
    streamableRow<GridSeq>(89, "GridSeq", &GridSeq::createStoredDefault),
    streamableRow<ChordSeq>(90, "ChordSeq", &ChordSeq::createStoredDefault),
    streamableRow<DrumSeq>(91, "DrumSeq", &DrumSeq::createStoredDefault),
    streamableRow<PhraseSeq>(93, "PhraseSeq", &PhraseSeq::createStoredDefault),
    streamableRow<Placeholder>(96, "Placeholder", &makePlaceholder),
    streamableRow<MidiIn>(97, "MidiIn", &MidiIn::createStoredDefault),
    streamableRow<MidiOut>(98, "MidiOut", &MidiOut::createStoredDefault),
    streamableRow<AudioIn>(99, "AudioIn", &AudioIn::createStoredDefault),
    streamableRow<AudioOut>(100, "AudioOut", &AudioOut::createStoredDefault),
    streamableRow<CvIn>(101, "CvIn", &CvIn::createStoredDefault),
    streamableRow<CvOut>(102, "CvOut", &CvOut::createStoredDefault),
    streamableRow<OscIn>(103, "OscIn", &OscIn::createStoredDefault),
    streamableRow<TripleXY>(107, "TripleXY", &TripleXY::createStoredDefault),
    streamableRow<DualLfo>(108, "DualLfo", &DualLfo::createStoredDefault),
    streamableRow<CcGen>(109, "CcGen", &CcGen::createStoredDefault),
    streamableRow<NrpnGen>(110, "NrpnGen", &NrpnGen::createStoredDefault),
    streamableRow<PitchBender>(111, "PitchBender", &PitchBender::createStoredDefault),
    streamableRow<ProgChange>(112, "ProgChange", &ProgChange::createStoredDefault),
    streamableRow<FaderBox>(113, "FaderBox", &FaderBox::createStoredDefault),
    streamableRow<CommentMod>(114, "CommentMod", &CommentMod::createStoredDefault),
    streamableRow<StackInfoMod>(115, "StackInfoMod", &StackInfoMod::createStoredDefault),
    streamableRow<CustomPanel>(116, "CustomPanel", &CustomPanel::createStoredDefault),
    streamableRow<ostrel_model::PanelSpec>(117, "PanelSpec"),
    streamableRow<ostrel_model::ControlSpec>(118, "ControlSpec"),
    streamableRow<ButtonBox>(119, "ButtonBox", &ButtonBox::createStoredDefault),
    streamableRow<ScaleOffset>(120, "ScaleOffset", &ScaleOffset::createStoredDefault),
    streamableRow<ClockOffset>(121, "ClockOffset", &ClockOffset::createStoredDefault),
    streamableRow<GateGen>(122, "GateGen", &GateGen::createStoredDefault),
    streamableRow<UnaryOp>(123, "UnaryOp", &UnaryOp::createStoredDefault),
    streamableRow<BinaryOp>(124, "BinaryOp", &BinaryOp::createStoredDefault),
    streamableRow<CvToAudio>(125, "CvToAudio", &CvToAudio::createStoredDefault),
    streamableRow<TernaryCond>(126, "TernaryCond", &TernaryCond::createStoredDefault),
    streamableRow<CvSwitch>(127, "CvSwitch", &CvSwitch::createStoredDefault),
    streamableRow<CvSwitch2>(128, "CvSwitch2", &CvSwitch2::createStoredDefault),
    streamableRow<CvSwitchOut>(129, "CvSwitchOut", &CvSwitchOut::createStoredDefault),
    streamableRow<AudioSwitch>(130, "AudioSwitch", &AudioSwitch::createStoredDefault),
    streamableRow<MidiSwitch>(131, "MidiSwitch", &MidiSwitch::createStoredDefault),
    streamableRow<SignalProc>(132, "SignalProc", &SignalProc::createStoredDefault),
    streamableRow<SampleHold>(133, "SampleHold", &SampleHold::createStoredDefault),
    streamableRow<MidiToCtl>(134, "MidiToCtl", &MidiToCtl::createStoredDefault),
    streamableRow<EnvFollower>(135, "EnvFollower", &EnvFollower::createStoredDefault),
    streamableRow<CvAmp>(136, "CvAmp", &CvAmp::createStoredDefault),
    streamableRow<AudioEnvelope>(137, "AudioEnvelope", &AudioEnvelope::createStoredDefault),
    streamableRow<NoteCloud>(138, "NoteCloud", &NoteCloud::createStoredDefault),
    streamableRow<NoteProcessor>(139, "NoteProcessor", &NoteProcessor::createStoredDefault),
    streamableRow<MidiFilter>(140, "MidiFilter", &MidiFilter::createStoredDefault),
    streamableRow<NoteFilter>(141, "NoteFilter", &NoteFilter::createStoredDefault),
    streamableRow<NoteQuantizer>(142, "NoteQuantizer", &NoteQuantizer::createStoredDefault),
    streamableRow<ProgQuantizer>(143, "ProgQuantizer", &ProgQuantizer::createStoredDefault),
    streamableRow<KestScale>(144, "KestScale", &KestScale::createStoredDefault),
    streamableRow<MixerScope>(145, "MixerScope", &MixerScope::createStoredDefault),
    streamableRow<Envelope>(146, "Envelope", &Envelope::createStoredDefault),
    streamableRow<SimpleDelay>(148, "SimpleDelay", &SimpleDelay::createStoredDefault),
    streamableRow<AudioDelay>(149, "AudioDelay", &AudioDelay::createStoredDefault),
    streamableRow<PingPong>(150, "PingPong", &PingPong::createStoredDefault),
    streamableRow<CvDelay>(151, "CvDelay", &CvDelay::createStoredDefault),
    streamableRow<AudioMixer>(158, "AudioMixer", &AudioMixer::createStoredDefault),
    streamableRow<MidiDelay>(152, "MidiDelay", &MidiDelay::createStoredDefault),
    streamableRow<VarDelay>(153, "VarDelay", &VarDelay::createStoredDefault),
    streamableRow<LpFilter>(156, "LpFilter", &LpFilter::createStoredDefault),
    streamableRow<MultiFilter>(157, "MultiFilter", &MultiFilter::createStoredDefault),
    streamableRow<PanVol>(159, "PanVol", &PanVol::createStoredDefault),
    streamableRow<AudioPlayer>(160, "AudioPlayer", &AudioPlayer::createStoredDefault),
    streamableRow<ostrel_model::WaveformSegment>(167, ostrel_model::WaveformSegment::kShortName),
    streamableRow<DrumKit>(172, "DrumKit", &DrumKit::createStoredDefault),
    streamableRow<WaveOscil>(163, "WaveOscil", &WaveOscil::createStoredDefault),
    streamableRow<AudioSampler>(170, "AudioSampler", &AudioSampler::createStoredDefault),
    streamableRow<AudioRecorder>(171, "AudioRecorder", &AudioRecorder::createStoredDefault),
    streamableRow<SineOsc>(155, "SineOsc", &SineOsc::createStoredDefault),
    streamableRow<RingMod>(154, "RingMod", &RingMod::createStoredDefault),
    streamableRow<MonoExtract>(173, "MonoExtract", &MonoExtract::createStoredDefault),
    streamableRow<AudioFeedback>(147, "AudioFeedback", &AudioFeedback::createStoredDefault),
    streamableRow<RuzirIdaveze>(161, "RuzirIdaveze", &RuzirIdaveze::createStoredDefault),
    streamableRow<ZarizaZez>(162, "ZarizaZez", &ZarizaZez::createStoredDefault),
    streamableRow<ostrel_model::ZoneInfo>(177, "PrmMeta"),
    streamableRow<ostrel_model::BufferInfo>(178, "PrmMeta"),
    streamableRow<MatrixSeq>(92, "MatrixSeq", &MatrixSeq::createStoredDefault),
};

} // namespace

// The list points straight at the constant table, and nothing is copied or allocated. The table
// lives as long as the program, so the caller may keep the pointer but must not free it. Since the
// array is constexpr, its contents are ready before any run-time initialisation, and the call
// works at any point of start-up.
ostrel_base::ClassRowList moduleRows()
{
    // The count is the size of the whole array divided by the size of one row, worked out at
    // compile time: three rows of 24 bytes would give 72 / 24 = 3. A row added or removed is
    // counted without a change here. This holds only while kModuleRows is visible as an array;
    // through a pointer the same expression would give a wrong number.
    return ostrel_base::ClassRowList{kModuleRows, sizeof kModuleRows / sizeof kModuleRows[0]};
}

} // namespace ostrel_module
