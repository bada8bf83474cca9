// The note sequencer panel at run time: the edit modes behind the gate and control rows, the rate
// controls, the reactions to parameter values, the step strip's size and scrolling, the widgets
// with fixed tags, the generator menu, the run-mode dialog and the record button's blink.
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ParamMeta.h"
#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "oc_ctl/panel/seq/ZCSeqPlayModeLabels.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVScroller.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"

#include <QScrollArea>

#include <algorithm>

namespace ostrel_oc_ctl {

namespace {
// Parameter ids that updateParamId switches on; they must agree with the ids the module sends, or
// the value falls through to the default case and the panel state goes stale.
constexpr uint32_t kParamRecMode = 140, kParamRecOn = 141, kParamPlayMode = 143, kParamRateMode = 168;
constexpr uint32_t kParamSeqSize = 198, kParamTimingMode = 230, kParamTimbreMode = 231;
constexpr uint32_t kParamMidiTranspose = 410, kParamLoopMode = 411, kParamAutoReset = 412;
constexpr uint32_t kParamStepLengthMode = 433, kParamRecVelocity = 492, kParamModWheelGate = 499;
constexpr uint32_t kParamPitchWheelCursor = 500, kParamTriggerQuantize = 501;
constexpr uint32_t kPropertyChanged = 3001;

// Timing mode to the slot of its binding in set-up order (slot 2, the arp step value, is shown
// by no mode of this panel), with the row's range mode.
struct TimingMode {
    // Index into timing_, which is not the same number as the edit mode.
    int32_t slot;
    int32_t rangeMode;
};
// Indexed by edit mode. Mode 2 gives slot 3 with range mode 3, and mode 4 gives slot 5 with the
// same range mode. A new mode needs an entry here and a wider range check in setTimingEditMode.
constexpr TimingMode kTimingModes[5] = {{0, 5}, {1, 4}, {3, 3}, {4, 7}, {5, 3}};
constexpr int32_t kStepLenMode = 2;
constexpr int32_t kMusicDivLabels = 4;

} // namespace

// ---- edit modes ----

void ZCMonoNoteCtlr::setTimingEditMode(int32_t mode)
{
    // The row's one spec is taken off the bindings before the tag moves, so two arrays never feed
    // the row at once.
    for (const TimingMode& m : kTimingModes)
        if (timing_[m.slot].binding) timing_[m.slot].binding->setViewSpec(nullptr);
    if (gateRow_) gateRow_->drawGateLabels(false);
    // A mode this panel does not know would leave the row on a binding without a spec, its drags
    // editing an array nobody sees: it shows the gate lengths instead.
    if (mode < 0 || mode > 4) mode = 0;
    // Stores the corrected mode, so an incoming 7 is remembered as 0 and later tests against
    // timingEditMode_ match what the row shows.
    timingEditMode_ = uint32_t(mode);
    const ModeBinding& target = timing_[kTimingModes[mode].slot];
    if (gateRow_) {
        gateRow_->setTag(target.tag);
        gateRow_->setRangeMode(kTimingModes[mode].rangeMode);
        if (mode == 0) gateRow_->drawGateLabels(true);
        // Modes other than step length use label mode 0. In step-length mode the row gets label
        // mode 4 when the step-length mode is 0; for other values the label mode stays as it is,
        // which is 0 when coming from another edit mode.
        if (mode != kStepLenMode)
            gateRow_->setLabelMode(0);
        else if (stepLengthModeShown() == 0)
            gateRow_->setLabelMode(kMusicDivLabels);
        gateRow_->update();
    }
    // Attached last, once the row already carries the tag and range of the new array.
    if (target.binding) target.binding->setViewSpec(gateRowViewSpec_);
}

int32_t ZCMonoNoteCtlr::stepLengthModeShown() const
{
    return stepLengthModeMenu_ ? stepLengthModeMenu_->intValue() : stepLengthMode_;
}

void ZCMonoNoteCtlr::setTimbreEditMode(int32_t mode)
{
    // Here the mode is the slot itself, so no table is needed: modes 0 to 7 map straight onto the
    // eight entries, and anything else falls back to 0.
    for (ModeBinding& m : timbre_)
        if (m.binding) m.binding->setViewSpec(nullptr);
    if (mode < 0 || mode > 7) mode = 0;
    timbreEditMode_ = uint32_t(mode);
    if (controlRow_) {
        controlRow_->setTag(timbre_[mode].tag);
        controlRow_->update();
    }
    if (timbre_[mode].binding) timbre_[mode].binding->setViewSpec(controlRowViewSpec_);
}

// ---- parameter values ----

void ZCMonoNoteCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                   int32_t ignoreTag)
{
    // A missing value is treated as 0 throughout the switch.
    const int32_t v = value ? value->getInt() : 0;
    switch (paramId) {
    case kParamRecMode:
        // Stored before the indicator is updated, because a later change of the record switch
        // passes recMode_ along.
        recMode_ = v;
        showRecordingIndicator(v, recOn_, true);
        break;
    case kParamRecOn:
        recOn_ = v;
        showRecordingIndicator(recMode_, v, false);
        break;
    case kParamPlayMode:
        runMode_ = v;
        ZCSeqPlayModeLabels::showPlayMode(playModeValueLbl_, v);
        break;
    case kParamRateMode: setupForDivMode(v); break;
    case kParamSeqSize:
        setSeqSize(v);
        resizeSeqScrollViewNumCols(v);
        break;
    case kParamTimingMode: setTimingEditMode(v); break;
    case kParamTimbreMode: setTimbreEditMode(v); break;
    // This and the similar cases below just remember the value, so that the run-mode dialog can
    // open with the current settings.
    case kParamMidiTranspose: midiTrans_ = v; break;
    case kParamLoopMode: loopMode_ = v; break;
    case kParamAutoReset: autoReset_ = v; break;
    case kParamStepLengthMode:
        stepLengthMode_ = v;
        // Works from v rather than stepLengthModeShown(), since the menu may still hold the old
        // value at this point. A v of 0 gives label mode 4, any other value 0.
        if (timingEditMode_ == uint32_t(kStepLenMode) && gateRow_) gateRow_->setLabelMode(v != 0 ? 0 : kMusicDivLabels);
        break;
    case kParamRecVelocity: recVelocity_ = v; break;
    case kParamModWheelGate: useMod_ = v; break;
    case kParamPitchWheelCursor: usePitch_ = v; break;
    case kParamTriggerQuantize: triggerQuantize_ = v; break;
    default: break;
    }
    // Reached for handled parameters too; the cases break rather than return so that the base
    // class still sees the value.
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
}

// Handles two separate changes. A new record mode sets the label's text; a new record switch shows
// or hides the label. The label doubles as state: its visibility stands for armed and its text for
// the mode. Mode 0 arriving while the label is shown gives STEP and the cursor; a switch value of
// 0 then hides both.
void ZCMonoNoteCtlr::showRecordingIndicator(int32_t recMode, int32_t recOn, bool recModeChanged)
{
    // The step-record cursor shows only while step recording is armed.
    auto showCursor = [this](bool on) {
        if (stepLabelRow_) stepLabelRow_->setShowCursor(on ? 1 : 0);
    };
    if (recModeChanged) {
        if (recMode != 0) {
            if (recModeValueLbl_) recModeValueLbl_->setLabel(QStringLiteral("RT"));
            showCursor(false);
        } else {
            if (recModeValueLbl_) recModeValueLbl_->setLabel(QStringLiteral("STEP"));
            // isHidden reports the label's own hidden flag, so the test also holds while the panel
            // around it is not on screen.
            if (recModeValueLbl_ && !recModeValueLbl_->isHidden()) showCursor(true);
        }
        return;
    }
    if (recOn == 1) {
        showIfNotVisible(recModeValueLbl_);
        // Compares with the text written above, so the two literals must be changed together.
        if (recModeValueLbl_ && recModeValueLbl_->label() == QLatin1String("STEP")) showCursor(true);
    } else {
        hideIfVisible(recModeValueLbl_);
        showCursor(false);
    }
}

// ---- widgets with fixed tags ----

void ZCMonoNoteCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    // The action menus' items are 1 to 11; anything else names no action of the module.
    const bool actionItem = value >= 1 && value <= kActionItems;
    switch (tag) {
    case kTagMidiClipWell: setupMidiFileExport(); break;
    case kTagMuteAction:
        // The item number is the offset from the base: item 3 sends event 5152.
        if (actionItem) sendEvent(kEventMuteActionBase + uint32_t(value));
        break;
    case kTagEvolveEdit:
        if (value == 0) editEvolveSettings();
        break;
    default: break;
    }
    // The base class receives the tags handled above as well.
    ZCSeqPanelBase::viewChangedIndexIntValue(tag, index, value, modFlags);
}

// ---- module notifications ----

void ZCMonoNoteCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    // Dropped here, before the base class can react to it.
    if (event->getType() == kEventIgnored) return;
    if (event->getType() == kPropertyChanged) {
        // Property changes other than the two generator ones fall through to the base class.
        if (auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)) {
            if (message->getPropertyId() == kPropGeneratorNames) {
                buildGeneratorMenu(message->getValueObject());
                return;
            }
            if (message->getPropertyId() == kPropGeneratorIndex) {
                selectGenerator(message->getValueObject());
                return;
            }
        }
    }
    ZCSeqPanelBase::handleEvent(event);
}

void ZCMonoNoteCtlr::buildGeneratorMenu(ostrel_base::Object* names)
{
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(names);
    QStringList titles;
    const uint32_t count = list ? list->size() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        auto* name = dynamic_cast<ostrel_base::String*>(list->get(i));
        // An entry that is not a string still adds an empty title, so the titles after it keep
        // their positions in the list.
        titles.append(name ? QString::fromUtf8(name->getChars()) : QString());
    }
    propertyMenu(genAlgMenuBtn_, kPropGeneratorIndex, buildMenuFromAlgNames(titles));
    // Asked for after the menu is rebuilt, so that selectGenerator finds the new items when the
    // index arrives.
    getProperty(kPropGeneratorIndex);
}

void ZCMonoNoteCtlr::selectGenerator(ostrel_base::Object* index)
{
    auto* value = dynamic_cast<ostrel_base::Integer*>(index);
    // A null or non-integer index leaves the present selection alone.
    if (!value || !genAlgMenuBtn_) return;
    genAlgMenuBtn_->selectItemWithTag(value->getValue());
}

// ---- run-mode dialog ----

void ZCMonoNoteCtlr::editRunMode()
{
    openRunModeDialog(midiTrans_, recVelocity_, usePitch_, useMod_);
}

void ZCMonoNoteCtlr::tweakRunModeCtlr()
{
    // The local shared_ptr keeps the dialog alive during the call, and nothing happens when no
    // dialog exists.
    if (std::shared_ptr<ZCModRunModeCtlr> dialog = runModeCtlr()) dialog->setupForMonoNote();
}

// ---- record button ----

void ZCMonoNoteCtlr::animate(int32_t phase)
{
    if (recBtn_ && playStopMBtn_) {
        const bool recordingWhilePlaying = recBtn_->intValue() == 1 && playStopMBtn_->intValue() == 1;
        // While recording and playing, phase 0 shows icon 9 and phase 1 icon 23, which makes the
        // blink; other phases leave the icon alone. If play stops on icon 9, the branch below puts
        // 23 back at the next call.
        if ((phase == 0 || phase == 1) && recordingWhilePlaying)
            recBtn_->setOnIconType(phase == 1 ? 23 : 9);
        else if (recBtn_->onIconType() != 23 && playStopMBtn_->intValue() == 0)
            recBtn_->setOnIconType(23);
    }
    // Polls for an exported clip on each tick, whether or not the layout has the transport
    // buttons; this is how a file written late still reaches the well.
    checkExportedClip();
    ZCModuleCtlr::animate(phase);
}

} // namespace ostrel_oc_ctl
