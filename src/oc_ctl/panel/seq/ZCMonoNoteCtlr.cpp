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

namespace {
ostrel_base::String* modelString(ostrel_base::MemoryManager* mm, const QString& text)
{
    return ostrel_base::String::create(mm, text.toUtf8().constData());
}
} // namespace

ZCMonoNoteCtlr::ZCMonoNoteCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib)
    : ZCMonoNoteCtlr(name, title, refStr, eid, parent, bodyNib, QStringLiteral("MonoNoteDetail"))
{
}

ZCMonoNoteCtlr::ZCMonoNoteCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib,
                               const QString& detailNib)
    : ZCModuleCtlr(name, title, refStr, eid, bodyNib, detailNib, parent)
{
    findOutlets();
}

ZCMonoNoteCtlr::~ZCMonoNoteCtlr()
{
    if (bodyView() && bodyResizeFilter_) bodyView()->removeEventFilter(bodyResizeFilter_.get());
    for (ModeBinding& m : timing_)
        if (m.binding) m.binding->release();
    for (ModeBinding& m : timbre_)
        if (m.binding) m.binding->release();
    if (gateRowViewSpec_) gateRowViewSpec_->release();
    if (controlRowViewSpec_) controlRowViewSpec_->release();
}

QWidget* ZCMonoNoteCtlr::findOutlet(const char* role) const
{
    const QString name = QString::fromLatin1(role);
    if (bodyView())
        if (QWidget* found = bodyView()->findChild<QWidget*>(name)) return found;
    if (detailView())
        if (QWidget* found = detailView()->findChild<QWidget*>(name)) return found;
    return nullptr;
}

void ZCMonoNoteCtlr::findOutlets()
{
    using namespace ostrel_views;
    playStopMBtn_ = outlet<ZVMultiButton>("playStopMBtn");
    resetBtn_ = outlet<ZVButton>("resetBtn");
    recBtn_ = outlet<ZVButton>("recBtn");
    editPlayRecModeBtn_ = outlet<ZVButton>("editPlayRecModeBtn");
    editRunModeBtn_ = outlet<ZVButton>("editRunModeBtn");
    recModeValueLbl_ = outlet<ZVLabel>("recModeValueLbl");
    playModeValueLbl_ = outlet<ZVLabel>("playModeValueLbl");
    inModeLbl_ = outlet<ZVLabel>("inModeLbl");
    inModeMenu_ = outlet<ZVMenuButton>("inModeMenu");
    clockDivLbl_ = outlet<ZVLabel>("clockDivLbl");
    hardSyncLbl_ = outlet<ZVLabel>("hardSyncLbl");
    seqDirLbl_ = outlet<ZVLabel>("seqDirLbl");
    divModeLbl_ = outlet<ZVLabel>("divModeLbl");
    clockDivMenu_ = outlet<ZVMenuButton>("clockDivMenu");
    hardSyncMenu_ = outlet<ZVMenuButton>("hardSyncMenu");
    seqDirMenu_ = outlet<ZVMenuButton>("seqDirMenu");
    divModeMenu_ = outlet<ZVMenuButton>("divModeMenu");
    divNmrMenu_ = outlet<ZVMenuButton>("divNmrMenu");
    divDnrMenu_ = outlet<ZVMenuButton>("divDnrMenu");
    percentNumBox_ = outlet<ZVNumberBox>("percentNumBox");
    speedNumBox_ = outlet<ZVNumberBox>("speedNumBox");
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
    shiftLeftBtn_ = outlet<ZVButton>("shiftLeftBtn");
    shiftRightBtn_ = outlet<ZVButton>("shiftRightBtn");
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
    stepLabelRow_ = outlet<ZVStepLabelRow>("stepLabelRow");
    gateRow_ = outlet<ZVGateRow2>("gateRow");
    pitchRow_ = outlet<ZVSliderRow2>("pitchRow");
    controlRow_ = outlet<ZVSliderRow2>("controlRow");
    skipRow_ = outlet<ZVMatrixRow>("skipRow");
    muteRow_ = outlet<ZVMatrixRow>("muteRow");
    selRow_ = outlet<ZVMatrixRow>("selRow");
    skipLbl_ = outlet<ZVLabel>("skipLbl");
    muteLbl_ = outlet<ZVLabel>("muteLbl");
    selLbl_ = outlet<ZVLabel>("selLbl");
    skipActionMenu_ = outlet<ZVMenuButton>("skipActionMenu");
    selectActionMenu_ = outlet<ZVMenuButton>("selectActionMenu");
    muteActionMenu_ = outlet<ZVMenuButton>("muteActionMenu");
    skipClearBtn_ = outlet<ZVButton>("skipClearBtn");
    selectClearBtn_ = outlet<ZVButton>("selectClearBtn");
    muteClearBtn_ = outlet<ZVButton>("muteClearBtn");
    seqScrollView_ = outlet<QScrollArea>("seqScrollView");
    seqDocument_ = seqScrollView_ ? seqScrollView_->widget() : nullptr;
    horizScroller_ = outlet<ZVScroller>("horizScroller");
    rndLbl_ = outlet<ZVLabel>("rndLbl");
    rndMenu_ = outlet<ZVMenuButton>("rndMenu");
    rndBtn_ = outlet<ZVButton>("rndBtn");
    generateLbl_ = outlet<ZVLabel>("generateLbl");
    genAlgMenuBtn_ = outlet<ZVMenuButton>("genAlgMenuBtn");
    generateBtn_ = outlet<ZVButton>("generateBtn");
    evolveLbl_ = outlet<ZVLabel>("evolveLbl");
    evolveXBtn_ = outlet<ZVButton>("evolveXBtn");
    evolveYBtn_ = outlet<ZVButton>("evolveYBtn");
    evolveZBtn_ = outlet<ZVButton>("evolveZBtn");
    evolveEditBtn_ = outlet<ZVButton>("evolveEditBtn");
    evolveAutoBtn_ = outlet<ZVButton>("evolveAutoBtn");
    seqSizeLbl_ = outlet<ZVLabel>("seqSizeLbl");
    seqSizeMenu_ = outlet<ZVMenuButton>("seqSizeMenu");
    doubleSeqBtn_ = outlet<ZVButton>("doubleSeqBtn");
    seqLenLbl_ = outlet<ZVLabel>("seqLenLbl");
    seqLenMenu_ = outlet<ZVMenuButton>("seqLenMenu");
    runModeLbl_ = outlet<ZVLabel>("runModeLbl");
    runModeMenu_ = outlet<ZVMenuButton>("runModeMenu");
    recModeLbl_ = outlet<ZVLabel>("recModeLbl");
    recModeMenu_ = outlet<ZVMenuButton>("recModeMenu");
    midiChannelLbl_ = outlet<ZVLabel>("midiChannelLbl");
    midiChannelMenu_ = outlet<ZVMenuButton>("midiChannelMenu");
    legatoModeLbl_ = outlet<ZVLabel>("legatoModeLbl");
    legatoModeMenu_ = outlet<ZVMenuButton>("legatoModeMenu");
    recVelocityLbl_ = outlet<ZVLabel>("recVelocityLbl");
    recVelocityMBtn_ = outlet<ZVMultiButton>("recVelocityMBtn");
    ccNum1Lbl_ = outlet<ZVLabel>("ccNum1Lbl");
    ccNum1NumBox_ = outlet<ZVNumberBox>("ccNum1NumBox");
    ccCdm2Lbl_ = outlet<ZVLabel>("ccCdm2Lbl");
    ccCdm2NumBox_ = outlet<ZVNumberBox>("ccCdm2NumBox");
    ccNum3Lbl_ = outlet<ZVLabel>("ccNum3Lbl");
    ccNum3NumBox_ = outlet<ZVNumberBox>("ccNum3NumBox");
    midiTransLbl_ = outlet<ZVLabel>("midiTransLbl");
    midiTransMBtn_ = outlet<ZVMultiButton>("midiTransMBtn");
    loopModeLbl_ = outlet<ZVLabel>("loopModeLbl");
    loopModeMBtn_ = outlet<ZVMultiButton>("loopModeMBtn");
    autoResetLbl_ = outlet<ZVLabel>("autoResetLbl");
    autoResetMBtn_ = outlet<ZVMultiButton>("autoResetMBtn");
    labelModeLbl_ = outlet<ZVLabel>("labelModeLbl");
    labelModeMenu_ = outlet<ZVMenuButton>("labelModeMenu");
    stepLengthModeLbl_ = outlet<ZVLabel>("stepLengthModeLbl");
    stepLengthModeMenu_ = outlet<ZVMenuButton>("stepLengthModeMenu");
    stripePatternLbl_ = outlet<ZVLabel>("stripePatternLbl");
    stripePatternMenu_ = outlet<ZVMenuButton>("stripePatternMenu");
    bendRangeLbl_ = outlet<ZVLabel>("bendRangeLbl");
    bendRangeNumBox_ = outlet<ZVNumberBox>("bendRangeNumBox");
    pitchGlideModeLbl_ = outlet<ZVLabel>("pitchGlideModeLbl");
    pitchGlideModeMenu_ = outlet<ZVMenuButton>("pitchGlideModeMenu");
    showTimingAndVelocity_ = outlet<ZVButton>("showTimingAndVelocity");
    midiClipWell_ = outlet<ZVMidiClipWell>("midiClipWell");
    static const char* const kSpacers[] = {"spacer1Block", "spacer2Block", "spacer3Block", "spacer4Block",
                                           "spacer5Block"};
    for (int i = 0; i < 5; ++i)
        spacerBlocks_[i] = outlet<ZVBlock>(kSpacers[i]);
    lhSideSeqBlock_ = outlet<ZVBlock>("lhSideSeqBlock");
    rhSideSeqBlock_ = outlet<ZVBlock>("rhSideSeqBlock");
    bottomSeqBlock_ = outlet<ZVBlock>("bottomSeqBlock");
    topSeqBlock_ = outlet<ZVBlock>("topSeqBlock");
    sequencerBlock_ = outlet<ZVBlock>("sequencerBlock");
}

// ---- building blocks ----

ParamBinding* ZCMonoNoteCtlr::bindDirect(ZVView* view, int32_t paramId, int32_t index, ViewSpec* spec)
{
    const int32_t tag = takeTag();
    if (view) {
        view->setTag(tag);
        view->setTagIndex(index);
        view->setDelegate(this);
    }
    return bindParamAt(tag, paramId, index, spec);
}

void ZCMonoNoteCtlr::bindEventDirect(ZVView* view, int32_t eventId, ViewSpec* spec)
{
    const int32_t tag = takeTag();
    if (view) {
        view->setTag(tag);
        view->setDelegate(this);
    }
    auto* binding = ostrel_model::EventBinding::create(mm(), selfEid(), uint32_t(tag), targetEid(), uint32_t(eventId), 0);
    if (!binding) return;
    binding->setViewSpec(spec);
    addBinding(binding);
}

void ZCMonoNoteCtlr::labelDirect(ostrel_views::ZVLabel* lbl, const QString& text)
{
    const int32_t tag = takeTag();
    if (!lbl) return;
    lbl->setTag(tag);
    lbl->setLabel(text);
}

void ZCMonoNoteCtlr::label(ostrel_views::ZVLabel* lbl, const QString& text, int32_t justification)
{
    if (lbl)
        setupLabel(lbl, text, justification);
    else
        takeTag();
}

void ZCMonoNoteCtlr::menu(ostrel_views::ZVMenuButton* button, int32_t paramId, const QString& key)
{
    if (button) {
        setupMenu(button, paramId, 0, key);
        return;
    }
    auto* spec = ostrel_model::MenuSpec::create(mm());
    spec->setMenuKey(modelString(mm(), key));
    bindParam(paramId, 0, spec);
}

void ZCMonoNoteCtlr::button(ostrel_views::ZVButton* b, int32_t paramId, const QString& text, uint32_t mode)
{
    if (b)
        setupButton(b, paramId, 0, text, mode);
    else
        bindParam(paramId, 0, ostrel_model::ButtonSpec::createWithLabel(mm(), modelString(mm(), text), mode));
}

void ZCMonoNoteCtlr::multi(ostrel_views::ZVMultiButton* b, int32_t paramId, const QStringList& labels)
{
    if (b)
        setupMultiButton(b, paramId, 0, labels);
    else
        bindParam(paramId, 0, ostrel_model::MultiButtonSpec::create(mm()));
}

void ZCMonoNoteCtlr::numBox(ostrel_views::ZVNumberBox* box, int32_t paramId, int32_t index, int32_t type, float min,
                            float max)
{
    if (box)
        setupNumBox(box, paramId, index, type, min, max);
    else
        bindParam(paramId, index, ostrel_model::NumberBoxSpec::createWithRange(mm(), uint32_t(type), min, max));
}

void ZCMonoNoteCtlr::knob(ostrel_views::ZVKnob* k, int32_t paramId, float min, float max)
{
    if (k)
        setupKnob(k, paramId, 0, min, max, 2);
    else
        bindParam(paramId, 0, ostrel_model::KnobSpec::create(mm(), 2, min, max));
}

void ZCMonoNoteCtlr::fixedTag(ZVView* view, int32_t tag)
{
    if (!view) return;
    view->setTag(tag);
    view->setDelegate(this);
}

void ZCMonoNoteCtlr::propertyMenu(ostrel_views::ZVMenuButton* b, uint32_t propertyId,
                                  std::shared_ptr<ostrel_views::ZVMenu> menuModel)
{
    if (b) {
        setupMenuProperty(b, int32_t(propertyId), 0, std::move(menuModel));
        return;
    }
    auto* binding = ostrel_model::PropertyBinding::createEmpty(mm(), selfEid());
    const int32_t tag = takeTag();
    if (!binding) return;
    binding->setTag(uint32_t(tag));
    binding->setTargetEid(targetEid());
    binding->setPropertyId(propertyId);
    binding->setIndex(0);
    binding->setViewSpec(ostrel_model::MenuSpec::create(mm()));
    addBinding(binding);
}

void ZCMonoNoteCtlr::extraTag(void (ostrel_views::ZVRow::*setter)(int32_t), ostrel_views::ZVRow* row,
                              int32_t paramId, int32_t index, ViewSpec* spec)
{
    if (row) (row->*setter)(nextTagNum_);
    bindParam(paramId, index, spec);
}

// ---- the timing and timbre bindings ----

int32_t ZCMonoNoteCtlr::timingTag(int32_t mode) const { return mode >= 0 && mode < 6 ? timing_[mode].tag : 0; }

int32_t ZCMonoNoteCtlr::timbreTag(int32_t mode) const { return mode >= 0 && mode < 8 ? timbre_[mode].tag : 0; }

ParamBinding* ZCMonoNoteCtlr::timingBinding(int32_t mode) const
{
    return mode >= 0 && mode < 6 ? timing_[mode].binding : nullptr;
}

ParamBinding* ZCMonoNoteCtlr::timbreBinding(int32_t mode) const
{
    return mode >= 0 && mode < 8 ? timbre_[mode].binding : nullptr;
}

} // namespace ostrel_oc_ctl
