// The panel classes of this tree by the controller class names their module types' metadata
// carries. A new panel adds its row here.
#include "oc_ctl/panel/ZCPanelClasses.h"

#include "oc_ctl/modpanels/ZCBlankCtlr.h"
#include "oc_ctl/modpanels/plugin/ZCCvInterfaceAuCtlr.h"
#include "oc_ctl/modpanels/plugin/ZCDlsSynthCtlr.h"
#include "oc_ctl/modpanels/plugin/ZCFixedAuCtlrs.h"
#include "oc_ctl/modpanels/plugin/ZCGenericAuCtlr.h"
#include "oc_ctl/modpanels/audio/ZCAudioDelayCtlr.h"
#include "oc_ctl/modpanels/audio/ZCAudioFeedbackCtlr.h"
#include "oc_ctl/modpanels/audio/ZCAudioMixerCtlr.h"
#include "oc_ctl/modpanels/audio/ZCLpFilterCtlr.h"
#include "oc_ctl/modpanels/audio/ZCMonoExtractCtlr.h"
#include "oc_ctl/modpanels/audio/ZCPanVolCtlr.h"
#include "oc_ctl/modpanels/audio/ZCRingModCtlr.h"
#include "oc_ctl/modpanels/modulation/ZCEnvelopeCtlr.h"
#include "oc_ctl/modpanels/modulation/ZCGrooveClockCtlr.h"
#include "oc_ctl/modpanels/modulation/ZCLfoCtlrs.h"
#include "oc_ctl/modpanels/modulation/ZCParamModCtlr.h"
#include "oc_ctl/modpanels/performance/ZCBoxCtlrs.h"
#include "oc_ctl/modpanels/performance/ZCCustomPanelCtlr.h"
#include "oc_ctl/modpanels/performance/ZCKeyboardCtlr.h"
#include "oc_ctl/modpanels/performance/ZCXyCloudCtlrs.h"
#include "oc_ctl/modpanels/player/ZCAudioPlayerCtlr.h"
#include "oc_ctl/modpanels/player/ZCAudioSamplerCtlrs.h"
#include "oc_ctl/modpanels/player/ZCDrumKitCtlr.h"
#include "oc_ctl/modpanels/player/ZCWaveOscilCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZarizaZezCtlr.h"
#include "oc_ctl/modpanels/stack/ZCDeviceIoCtlrs.h"
#include "oc_ctl/modpanels/stack/ZCGroupInCtlr.h"
#include "oc_ctl/modpanels/stack/ZCGroupOutCtlr.h"
#include "oc_ctl/modpanels/stack/ZCPlaceholderCtlr.h"
#include "oc_ctl/modpanels/utility/ZCCommentModCtlr.h"
#include "oc_ctl/modpanels/utility/ZCGeneratorCtlrs.h"
#include "oc_ctl/modpanels/utility/ZCNoteMapCtlrs.h"
#include "oc_ctl/modpanels/utility/ZCOperatorCtlrs.h"
#include "oc_ctl/modpanels/utility/ZCOscInCtlr.h"
#include "oc_ctl/modpanels/utility/ZCProcessorCtlrs.h"
#include "oc_ctl/modpanels/utility/ZCStackInfoModCtlr.h"
#include "oc_ctl/modpanels/utility/ZCSwitchCtlrs.h"
#include "oc_ctl/panel/seq/ZCChordSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCControlSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCDrumSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCGateSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCGridSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCMatrixSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCModulationSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "oc_ctl/panel/seq/ZCPhraseSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCPolyNoteCtlr.h"

namespace ostrel_oc_ctl {

namespace {

// Makes a panel of class T from the bundled arguments and returns it as a ZCModuleCtlr that the
// caller owns. T has to derive from ZCModuleCtlr and take the arguments in this order, with the
// body layout fifth and the parent last; a class with another order does not compile here.
template <class T> std::unique_ptr<ZCModuleCtlr> makePanel(const ZCPanelArgs& a)
{
    // The layout name is passed on even when it is empty, so T has to cope with that. ZCBlankCtlr
    // and the delay and feedback panels ignore the argument and use a body layout of their own.
    return std::make_unique<T>(a.name, a.title, a.refStr, a.eid, a.nibFile, a.parent);
}

// The sequencer panels take the parent before the body layout, which has a default of their own.
template <class T> std::unique_ptr<ZCModuleCtlr> makeSeqPanel(const ZCPanelArgs& a)
{
    // A default argument applies only when the argument is left out, so passing an empty name on
    // would replace T's default layout with nothing. With nibFile empty the call therefore ends at
    // the parent, and T picks its own layout.
    if (a.nibFile.isEmpty())
        return std::make_unique<T>(a.name, a.title, a.refStr, a.eid, a.parent);
    // A layout named by the metadata takes the place of T's default as the sixth argument.
    return std::make_unique<T>(a.name, a.title, a.refStr, a.eid, a.parent, a.nibFile);
}

} // namespace

// Fills the table with one factory per class name. The key is a string typed apart from the class
// in its factory, and the compiler cannot check that the two agree. Assigning through operator[]
// replaces a factory already stored under the same name, so an entry a caller added earlier under
// one of these names is lost, while a second call leaves the table as it was.
void addBuiltInPanelClasses(std::map<QString, ZCPanelFactory>& table)
{
    // The row stores a function, not a panel: nothing is constructed until the factory is called,
    // and each call makes a new panel.
    table[QStringLiteral("ZCBlankCtlr")] = makePanel<ZCBlankCtlr>;
    // The modules that run a plug-in: the generic plug-in module, the fixed effects, the CV
    // interface, the General MIDI synth; and the ReWire device a project from elsewhere may hold.
    table[QStringLiteral("ZCGenericAuCtlr")] = makePanel<ZCGenericAuCtlr>;
    // One row serves any number of modules, because the module's own name, title and identifier
    // reach the factory through ZCPanelArgs.
    table[QStringLiteral("ZCPitchAuCtlr")] = makePanel<ZCPitchAuCtlr>;
    table[QStringLiteral("ZCReverbAuCtlr")] = makePanel<ZCReverbAuCtlr>;
    table[QStringLiteral("ZCDynamicsAuCtlr")] = makePanel<ZCDynamicsAuCtlr>;
    table[QStringLiteral("ZCCustomAuCtlr")] = makePanel<ZCCustomAuCtlr>;
    table[QStringLiteral("ZCCvInterfaceAuCtlr")] = makePanel<ZCCvInterfaceAuCtlr>;
    table[QStringLiteral("ZCDlsSynthCtlr")] = makePanel<ZCDlsSynthCtlr>;
    table[QStringLiteral("ZCReWireModuleCtlr")] = makePanel<ZCReWireModuleCtlr>;
    // A row here does not register a body layout. "PlaceholderProto", like "BlankProto", gets into
    // the layout table through addModPanelLayouts.
    table[QStringLiteral("ZCPlaceholderCtlr")] = makePanel<ZCPlaceholderCtlr>;
    // The stack's own input and output panels.
    table[QStringLiteral("ZCGroupInCtlr")] = makePanel<ZCGroupInCtlr>;
    table[QStringLiteral("ZCGroupOutCtlr")] = makePanel<ZCGroupOutCtlr>;
    // The rows from here to ZCMatrixSeqCtlr need makeSeqPanel, as these classes take the parent
    // fifth and the layout sixth. makePanel would offer them the layout name in the parent's
    // place, which does not compile.
    table[QStringLiteral("ZCMonoNoteCtlr")] = makeSeqPanel<ZCMonoNoteCtlr>;
    table[QStringLiteral("ZCPolyNoteCtlr")] = makeSeqPanel<ZCPolyNoteCtlr>;
    table[QStringLiteral("ZCGridSeqCtlr")] = makeSeqPanel<ZCGridSeqCtlr>;
    table[QStringLiteral("ZCChordSeqCtlr")] = makeSeqPanel<ZCChordSeqCtlr>;
    table[QStringLiteral("ZCControlSeqCtlr")] = makeSeqPanel<ZCControlSeqCtlr>;
    table[QStringLiteral("ZCModulationSeqCtlr")] = makeSeqPanel<ZCModulationSeqCtlr>;
    table[QStringLiteral("ZCGateSeqCtlr")] = makeSeqPanel<ZCGateSeqCtlr>;
    table[QStringLiteral("ZCDrumSeqCtlr")] = makeSeqPanel<ZCDrumSeqCtlr>;
    table[QStringLiteral("ZCMatrixSeqCtlr")] = makeSeqPanel<ZCMatrixSeqCtlr>;
    // Unlike the sequencer panels above, this class takes the layout before the parent, so it goes
    // through makePanel and receives an empty layout name as it is.
    table[QStringLiteral("ZCPhraseSeqCtlr")] = makePanel<ZCPhraseSeqCtlr>;
    // Switches and operators.
    table[QStringLiteral("ZCCvSwitchCtlr")] = makePanel<ZCCvSwitchCtlr>;
    table[QStringLiteral("ZCMidiSwitchCtlr")] = makePanel<ZCMidiSwitchCtlr>;
    // Keys match as whole strings, so this row and the "ZCCvSwitchCtlr" row never answer for each
    // other.
    table[QStringLiteral("ZCCvSwitch2Ctlr")] = makePanel<ZCCvSwitch2Ctlr>;
    table[QStringLiteral("ZCCvSwitchOutCtlr")] = makePanel<ZCCvSwitchOutCtlr>;
    table[QStringLiteral("ZCAudioSwitchCtlr")] = makePanel<ZCAudioSwitchCtlr>;
    table[QStringLiteral("ZCUnaryOpCtlr")] = makePanel<ZCUnaryOpCtlr>;
    table[QStringLiteral("ZCBinaryOpCtlr")] = makePanel<ZCBinaryOpCtlr>;
    table[QStringLiteral("ZCTernaryCondCtlr")] = makePanel<ZCTernaryCondCtlr>;
    // Stack info and comment.
    table[QStringLiteral("ZCStackInfoModCtlr")] = makePanel<ZCStackInfoModCtlr>;
    table[QStringLiteral("ZCCommentModCtlr")] = makePanel<ZCCommentModCtlr>;
    table[QStringLiteral("ZCAudioDelayCtlr")] = makePanel<ZCAudioDelayCtlr>;
    // For example, metadata naming "ZCPingPongCtlr" leads to make_unique<ZCPingPongCtlr>, whose
    // constructor drops a.nibFile and takes the layout from its own panel definition.
    table[QStringLiteral("ZCPingPongCtlr")] = makePanel<ZCPingPongCtlr>;
    // A layout named in this module's metadata has no effect either: the body comes from the
    // panel's row table.
    table[QStringLiteral("ZCAudioFeedbackCtlr")] = makePanel<ZCAudioFeedbackCtlr>;
    table[QStringLiteral("ZCLpFilterCtlr")] = makePanel<ZCLpFilterCtlr>;
    table[QStringLiteral("ZCMultiFilterCtlr")] = makePanel<ZCMultiFilterCtlr>;
    table[QStringLiteral("ZCRingModCtlr")] = makePanel<ZCRingModCtlr>;
    table[QStringLiteral("ZCPanVolCtlr")] = makePanel<ZCPanVolCtlr>;
    table[QStringLiteral("ZCSineOscCtlr")] = makePanel<ZCSineOscCtlr>;
    table[QStringLiteral("ZCMonoExtractCtlr")] = makePanel<ZCMonoExtractCtlr>;
    table[QStringLiteral("ZCEnvFollowerCtlr")] = makePanel<ZCEnvFollowerCtlr>;
    table[QStringLiteral("ZCCvAmpCtlr")] = makePanel<ZCCvAmpCtlr>;
    table[QStringLiteral("ZCCvToAudioCtlr")] = makePanel<ZCCvToAudioCtlr>;
    // This row and the next are needed although the module catalogue lists neither delay: a module
    // read from a file still looks for its panel class by name.
    table[QStringLiteral("ZCVarDelayCtlr")] = makePanel<ZCVarDelayCtlr>;
    table[QStringLiteral("ZCSimpleDelayCtlr")] = makePanel<ZCSimpleDelayCtlr>;
    table[QStringLiteral("ZCAudioEnvelopeCtlr")] = makePanel<ZCAudioEnvelopeCtlr>;
    table[QStringLiteral("ZCKeyboardCtlr")] = makePanel<ZCKeyboardCtlr>;
    // The performance panels.
    table[QStringLiteral("ZCButtonBoxCtlr")] = makePanel<ZCButtonBoxCtlr>;
    table[QStringLiteral("ZCFaderBoxCtlr")] = makePanel<ZCFaderBoxCtlr>;
    table[QStringLiteral("ZCTripleXYCtlr")] = makePanel<ZCTripleXYCtlr>;
    table[QStringLiteral("ZCNoteCloudCtlr")] = makePanel<ZCNoteCloudCtlr>;
    table[QStringLiteral("ZCCustomPanelCtlr")] = makePanel<ZCCustomPanelCtlr>;
    table[QStringLiteral("ZCAudioMixerCtlr")] = makePanel<ZCAudioMixerCtlr>;
    table[QStringLiteral("ZCMixerScopeCtlr")] = makePanel<ZCMixerScopeCtlr>;
    // MIDI and CV processors and the scale quantizer.
    table[QStringLiteral("ZCScaleOffsetCtlr")] = makePanel<ZCScaleOffsetCtlr>;
    table[QStringLiteral("ZCSignalProcCtlr")] = makePanel<ZCSignalProcCtlr>;
    table[QStringLiteral("ZCMidiToCtlCtlr")] = makePanel<ZCMidiToCtlCtlr>;
    table[QStringLiteral("ZCNoteProcessorCtlr")] = makePanel<ZCNoteProcessorCtlr>;
    table[QStringLiteral("ZCProgChangeCtlr")] = makePanel<ZCProgChangeCtlr>;
    table[QStringLiteral("ZCMidiFilterCtlr")] = makePanel<ZCMidiFilterCtlr>;
    table[QStringLiteral("ZCNoteFilterCtlr")] = makePanel<ZCNoteFilterCtlr>;
    table[QStringLiteral("ZCSampleHoldCtlr")] = makePanel<ZCSampleHoldCtlr>;
    table[QStringLiteral("ZCCvDelayCtlr")] = makePanel<ZCCvDelayCtlr>;
    table[QStringLiteral("ZCMidiDelayCtlr")] = makePanel<ZCMidiDelayCtlr>;
    table[QStringLiteral("ZCClockOffsetCtlr")] = makePanel<ZCClockOffsetCtlr>;
    table[QStringLiteral("ZCKestScaleCtlr")] = makePanel<ZCKestScaleCtlr>;
    table[QStringLiteral("ZCCompositeModCtlr")] = makePanel<ZCCompositeModCtlr>;
    table[QStringLiteral("ZCProgQuantizerCtlr")] = makePanel<ZCProgQuantizerCtlr>;
    table[QStringLiteral("ZCNoteQuantizerCtlr")] = makePanel<ZCNoteQuantizerCtlr>;
    // MIDI and CV generators.
    table[QStringLiteral("ZCNoteGenCtlr")] = makePanel<ZCNoteGenCtlr>;
    table[QStringLiteral("ZCCcGenCtlr")] = makePanel<ZCCcGenCtlr>;
    table[QStringLiteral("ZCNrpnGenCtlr")] = makePanel<ZCNrpnGenCtlr>;
    table[QStringLiteral("ZCPitchBenderCtlr")] = makePanel<ZCPitchBenderCtlr>;
    table[QStringLiteral("ZCGateGenCtlr")] = makePanel<ZCGateGenCtlr>;
    // MIDI, audio and CV inputs and outputs.
    table[QStringLiteral("ZCMidiOutCtlr")] = makePanel<ZCMidiOutCtlr>;
    // All factories have the same type, so crossing the input and output classes between two rows
    // would compile and open the wrong panel.
    table[QStringLiteral("ZCMidiInCtlr")] = makePanel<ZCMidiInCtlr>;
    table[QStringLiteral("ZCAudioOutCtlr")] = makePanel<ZCAudioOutCtlr>;
    table[QStringLiteral("ZCAudioInCtlr")] = makePanel<ZCAudioInCtlr>;
    table[QStringLiteral("ZCCvOutCtlr")] = makePanel<ZCCvOutCtlr>;
    table[QStringLiteral("ZCCvInCtlr")] = makePanel<ZCCvInCtlr>;
    table[QStringLiteral("ZCOscInCtlr")] = makePanel<ZCOscInCtlr>;
    // The sample players.
    table[QStringLiteral("ZCAudioPlayerCtlr")] = makePanel<ZCAudioPlayerCtlr>;
    // The key has to keep the spelling the metadata carries, letter case included, even if the C++
    // class is renamed.
    table[QStringLiteral("ZCRuzirIdavezeCtlr")] = makePanel<ZCRuzirIdavezeCtlr>;
    table[QStringLiteral("ZCZarizaZezCtlr")] = makePanel<ZCZarizaZezCtlr>;
    table[QStringLiteral("ZCAudioSamplerCtlr")] = makePanel<ZCAudioSamplerCtlr>;
    table[QStringLiteral("ZCAudioRecorderCtlr")] = makePanel<ZCAudioRecorderCtlr>;
    table[QStringLiteral("ZCDrumKitCtlr")] = makePanel<ZCDrumKitCtlr>;
    table[QStringLiteral("ZCWaveOscilCtlr")] = makePanel<ZCWaveOscilCtlr>;
    // The master clock.
    table[QStringLiteral("ZCGrooveClockCtlr")] = makePanel<ZCGrooveClockCtlr>;
    // The modulation sources and the parameter modulator.
    table[QStringLiteral("ZCDualLfoCtlr")] = makePanel<ZCDualLfoCtlr>;
    table[QStringLiteral("ZCLfoCtlr")] = makePanel<ZCLfoCtlr>;
    table[QStringLiteral("ZCEnvelopeCtlr")] = makePanel<ZCEnvelopeCtlr>;
    // The rows can stand in any order, since the map sorts by key and no key occurs twice here. A
    // repeated key would raise no error: the later row would silently replace the earlier one.
    table[QStringLiteral("ZCParamModCtlr")] = makePanel<ZCParamModCtlr>;
}

} // namespace ostrel_oc_ctl
