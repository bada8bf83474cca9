// The note sequencer panel's creation, outlets and the building blocks of its set-up: bindings
// made directly or through the binding controller's set-up operations, so that a widget the
// layout does not have still takes its tag and its binding.
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"

#include "base/String.h"
#include "model/viewspec/EventBindings.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/PropertyBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "views/ZVMenu.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVScroller.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/steps/ZVVertKeyboard.h"
#include "views/wells/ZVDragWells.h"

#include <QScrollArea>

namespace ostrel_oc_ctl {

using ostrel_model::ParamBinding;
using ostrel_model::ViewSpec;
using ostrel_views::ZVView;

// Delegates to the constructor below with the standard detail layout; a panel with a detail view
// of its own names it there instead.
ZCMonoNoteCtlr::ZCMonoNoteCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib)
    : ZCMonoNoteCtlr(name, title, refStr, eid, parent, bodyNib, QStringLiteral("MonoNoteDetail"))
{
}

ZCMonoNoteCtlr::ZCMonoNoteCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib,
                               const QString& detailNib)
    : ZCSeqPanelBase(name, title, refStr, eid, parent, bodyNib, detailNib)
{
    // Runs once the base constructor has been given both layouts' names, since the outlets are
    // looked up in what those layouts provide.
    findOutlets();
}

// Gives up the references this panel holds on its bindings and view specs. Entries that were never
// filled are null and are skipped, so a panel destroyed before its set-up is finished goes through
// the same code. The pointers are not cleared, as the object ends here.
ZCMonoNoteCtlr::~ZCMonoNoteCtlr()
{
    for (ModeBinding& m : timing_)
        if (m.binding) m.binding->release();
    // Pointers handed out earlier by timingBinding and timbreBinding must not be used after these
    // loops unless the caller holds a reference of its own.
    for (ModeBinding& m : timbre_)
        if (m.binding) m.binding->release();
    if (gateRowViewSpec_) gateRowViewSpec_->release();
    if (controlRowViewSpec_) controlRowViewSpec_->release();
}

// Fills the widget pointers by name. A name has to match the layout's spelling exactly, and the
// type asked for has to be the class the layout creates, as with gateTabsMBtn, which the matrix
// body table lists as a Multi item. A widget the layout lacks leaves its pointer null, so later
// code must allow for that. Each line sets its own member and none depends on another.
void ZCMonoNoteCtlr::findOutlets()
{
    using namespace ostrel_views;
    recBtn_ = outlet<ZVButton>("recBtn");
    inModeLbl_ = outlet<ZVLabel>("inModeLbl");
    inModeMenu_ = outlet<ZVMenuButton>("inModeMenu");
    keyMenu_ = outlet<ZVMenuButton>("keyMenu");
    octaveMenu_ = outlet<ZVMenuButton>("octaveMenu");
    semitoneMenu_ = outlet<ZVMenuButton>("semitoneMenu");
    quantizeMenu_ = outlet<ZVMenuButton>("quantizeMenu");
    rangeMenu_ = outlet<ZVMenuButton>("rangeMenu");
    interpModeMenu_ = outlet<ZVMenuButton>("interpModeMenu");
    offsetsLbl_ = outlet<ZVLabel>("offsetsLbl");
    octaveLbl_ = outlet<ZVLabel>("octaveLbl");
    semitoneLbl_ = outlet<ZVLabel>("semitoneLbl");
    octaveOffsetLbl_ = outlet<ZVLabel>("octaveOffsetLbl");
    quantizeLbl_ = outlet<ZVLabel>("quantizeLbl");
    rangeLbl_ = outlet<ZVLabel>("rangeLbl");
    interpLbl_ = outlet<ZVLabel>("interpLbl");
    invertBtn_ = outlet<ZVButton>("invertBtn");
    zeroAllPitchBtn_ = outlet<ZVButton>("zeroAllPitchBtn");
    // The only keyboard view among these outlets; the other pitch controls here are menus, buttons
    // and labels.
    noteOffsetKbd_ = outlet<ZVVertKeyboard>("noteOffsetKbd");
    zeroAllGateBtn_ = outlet<ZVButton>("zeroAllGateBtn");
    normAllGateBtn_ = outlet<ZVButton>("normAllGateBtn");
    normAllVelocityBtn_ = outlet<ZVButton>("normAllVelocityBtn");
    muteBtn_ = outlet<ZVButton>("muteBtn");
    legatoBtn_ = outlet<ZVButton>("legatoBtn");
    gateAdjKnob_ = outlet<ZVKnob>("gateAdjKnob");
    velocityAdjKnob_ = outlet<ZVKnob>("velocityAdjKnob");
    humanizeKnob_ = outlet<ZVKnob>("humanizeKnob");
    gateAdjLbl_ = outlet<ZVLabel>("gateAdjLbl");
    velocityAdjLbl_ = outlet<ZVLabel>("velocityAdjLbl");
    humanizeLbl_ = outlet<ZVLabel>("humanizeLbl");
    gateTabsMBtn_ = outlet<ZVMultiButton>("gateTabsMBtn");
    velTabsMBtn_ = outlet<ZVMultiButton>("velTabsMBtn");
    // The step rows are of three classes: the gate row has its own, pitch and control rows are
    // slider rows, and the mute row is a matrix row. The gate and control rows also have view spec
    // members, which the destructor releases.
    gateRow_ = outlet<ZVGateRow2>("gateRow");
    pitchRow_ = outlet<ZVSliderRow2>("pitchRow");
    controlRow_ = outlet<ZVSliderRow2>("controlRow");
    muteRow_ = outlet<ZVMatrixRow>("muteRow");
    muteLbl_ = outlet<ZVLabel>("muteLbl");
    selLbl_ = outlet<ZVLabel>("selLbl");
    muteActionMenu_ = outlet<ZVMenuButton>("muteActionMenu");
    muteClearBtn_ = outlet<ZVButton>("muteClearBtn");
    generateLbl_ = outlet<ZVLabel>("generateLbl");
    genAlgMenuBtn_ = outlet<ZVMenuButton>("genAlgMenuBtn");
    generateBtn_ = outlet<ZVButton>("generateBtn");
    evolveLbl_ = outlet<ZVLabel>("evolveLbl");
    evolveXBtn_ = outlet<ZVButton>("evolveXBtn");
    evolveYBtn_ = outlet<ZVButton>("evolveYBtn");
    evolveZBtn_ = outlet<ZVButton>("evolveZBtn");
    evolveEditBtn_ = outlet<ZVButton>("evolveEditBtn");
    evolveAutoBtn_ = outlet<ZVButton>("evolveAutoBtn");
    midiChannelLbl_ = outlet<ZVLabel>("midiChannelLbl");
    midiChannelMenu_ = outlet<ZVMenuButton>("midiChannelMenu");
    legatoModeLbl_ = outlet<ZVLabel>("legatoModeLbl");
    legatoModeMenu_ = outlet<ZVMenuButton>("legatoModeMenu");
    recVelocityLbl_ = outlet<ZVLabel>("recVelocityLbl");
    recVelocityMBtn_ = outlet<ZVMultiButton>("recVelocityMBtn");
    ccNum1Lbl_ = outlet<ZVLabel>("ccNum1Lbl");
    ccNum1NumBox_ = outlet<ZVNumberBox>("ccNum1NumBox");
    // The name is matched as it is written, so a change of spelling here needs the same change in
    // the layout that creates the widget.
    ccCdm2Lbl_ = outlet<ZVLabel>("ccCdm2Lbl");
    ccCdm2NumBox_ = outlet<ZVNumberBox>("ccCdm2NumBox");
    ccNum3Lbl_ = outlet<ZVLabel>("ccNum3Lbl");
    ccNum3NumBox_ = outlet<ZVNumberBox>("ccNum3NumBox");
    midiTransLbl_ = outlet<ZVLabel>("midiTransLbl");
    midiTransMBtn_ = outlet<ZVMultiButton>("midiTransMBtn");
    labelModeLbl_ = outlet<ZVLabel>("labelModeLbl");
    labelModeMenu_ = outlet<ZVMenuButton>("labelModeMenu");
    stepLengthModeLbl_ = outlet<ZVLabel>("stepLengthModeLbl");
    stepLengthModeMenu_ = outlet<ZVMenuButton>("stepLengthModeMenu");
    bendRangeLbl_ = outlet<ZVLabel>("bendRangeLbl");
    bendRangeNumBox_ = outlet<ZVNumberBox>("bendRangeNumBox");
    pitchGlideModeLbl_ = outlet<ZVLabel>("pitchGlideModeLbl");
    pitchGlideModeMenu_ = outlet<ZVMenuButton>("pitchGlideModeMenu");
    // A button like the others, although its name lacks the usual Btn ending; the layout has to
    // use the name without it.
    showTimingAndVelocity_ = outlet<ZVButton>("showTimingAndVelocity");
    midiClipWell_ = outlet<ZVMidiClipWell>("midiClipWell");
    // The names count from 1 and the array from 0: spacerBlocks_[0] is spacer1Block and
    // spacerBlocks_[4] is spacer5Block.
    static const char* const kSpacers[] = {"spacer1Block", "spacer2Block", "spacer3Block", "spacer4Block",
                                           "spacer5Block"};
    // The bound of 5 has to agree with both the name list and the length of spacerBlocks_. A
    // layout with only three spacers, as in the matrix body table, would leave entries 3 and 4
    // null.
    for (int i = 0; i < 5; ++i)
        spacerBlocks_[i] = outlet<ZVBlock>(kSpacers[i]);
    // These five blocks are looked up under the same names that the matrix body table gives its
    // own blocks.
    lhSideSeqBlock_ = outlet<ZVBlock>("lhSideSeqBlock");
    rhSideSeqBlock_ = outlet<ZVBlock>("rhSideSeqBlock");
    bottomSeqBlock_ = outlet<ZVBlock>("bottomSeqBlock");
    topSeqBlock_ = outlet<ZVBlock>("topSeqBlock");
    sequencerBlock_ = outlet<ZVBlock>("sequencerBlock");
}

// ---- the timing and timbre bindings ----

int32_t ZCMonoNoteCtlr::timingTag(int32_t mode) const { return mode >= 0 && mode < 6 ? timing_[mode].tag : 0; }

// Valid modes are 0 to 7. Mode 7 reads the last entry, while 8 or -1 gives 0 without touching the
// array, so a caller can pass an unchecked mode and treat 0 as no tag.
int32_t ZCMonoNoteCtlr::timbreTag(int32_t mode) const { return mode >= 0 && mode < 8 ? timbre_[mode].tag : 0; }

// The pointer is lent, not handed over: the panel keeps its reference and releases it in the
// destructor, so a caller must not release it.
ParamBinding* ZCMonoNoteCtlr::timingBinding(int32_t mode) const
{
    // Valid modes are 0 to 5, two fewer than for timbre. Null can mean a mode out of range or one
    // whose binding has not been made, so the result needs a test before use.
    return mode >= 0 && mode < 6 ? timing_[mode].binding : nullptr;
}

// Follows the same rules as timingBinding, with eight modes: 5 is the last valid timing mode, but
// 6 and 7 are still valid here.
ParamBinding* ZCMonoNoteCtlr::timbreBinding(int32_t mode) const
{
    return mode >= 0 && mode < 8 ? timbre_[mode].binding : nullptr;
}

} // namespace ostrel_oc_ctl
