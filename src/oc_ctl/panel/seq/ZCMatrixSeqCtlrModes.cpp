// The matrix sequencer panel at run time: the timing tabs moving the gate row between eight step
// arrays, the step area following the sequence size, the module's values and events, the row
// action menus and the record button's blink.
#include "oc_ctl/panel/seq/ZCMatrixSeqCtlr.h"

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
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVStepLabelRow.h"

#include <algorithm>
#include <iterator>

namespace ostrel_oc_ctl {

using ostrel_views::ZVRow;

namespace {
constexpr uint32_t kMxmRecMode = 140, kMxmRecOn = 141, kMxmPlayMode = 143, kMxmRateMode = 168, kMxmSeqSize = 198;
constexpr uint32_t kMxmTimingMode = 230, kMxmMidiTrans = 410, kMxmLoopMode = 411, kMxmAutoReset = 412;
constexpr uint32_t kMxmStepLenMode = 433, kMxmRecVelocity = 492, kMxmTriggerQuantize = 501;
constexpr uint32_t kMxmPitchBitMap = 310, kMxmBaseNote = 54, kMxmPropertyChanged = 3001;
// The twelve rows' bits of a step's mask.
constexpr int32_t kMxmRowBits = (1 << ZCMatrixSeqCtlr::kRows) - 1;
// Per timing edit mode, the gate row's range mode.
constexpr int32_t kMxmModeRange[8] = {5, 4, 3, 7, 3, 5, 5, 5};
// The first value is an index into timing_, the one tab whose label mode depends on the step
// length mode. The second is the label mode the gate row gets on that tab when the step length
// mode is 0.
constexpr int32_t kMxmStepLenTab = 2, kMxmMusicDivLabels = 4;
// Per-step arrays whose mapping rows follow the step count.
constexpr uint32_t kMxmPerStepParams[] = {21, 22, 203, 233, 237, 239, 240, 241, 242, 493, 712};
} // namespace

// ---- modes and sizes ----

void ZCMatrixSeqCtlr::setTimingEditMode(int32_t mode)
{
    // All eight bindings share gateRowViewSpec_, so it is taken off every one before a single
    // binding gets it back at the end. Clearing all of them, not just the previous mode's, keeps
    // this right whatever timingEditMode_ held.
    for (ModeBinding& m : timing_)
        if (m.binding) m.binding->setViewSpec(nullptr);
    if (gateRow_) gateRow_->drawGateLabels(false);
    // Stored before the range check, so timingEditMode() reports an out-of-range mode too: -1 is
    // held as a large unsigned number and cast back to -1.
    timingEditMode_ = uint32_t(mode);
    // A mode past the eight tabs leaves the row without a binding until a tab is chosen.
    if (mode < 0 || mode >= kTimingModes) return;
    const ModeBinding& target = timing_[mode];
    if (gateRow_) {
        // The row gets the new tag, range and labels before the binding is attached below, so the
        // binding never meets a row still set up for the previous tab.
        gateRow_->setTag(target.tag);
        gateRow_->setRangeMode(kMxmModeRange[mode]);
        if (mode == 0) gateRow_->drawGateLabels(true);
        if (mode != kMxmStepLenTab)
            gateRow_->setLabelMode(0);
        else if (stepLengthModeShown() == 0)
            gateRow_->setLabelMode(kMxmMusicDivLabels);
        gateRow_->update();
    }
    if (target.binding) target.binding->setViewSpec(gateRowViewSpec_);
}

int32_t ZCMatrixSeqCtlr::stepLengthModeShown() const
{
    // The menu's value wins when there is a menu; the value last received in updateParamId()
    // stands in only when there is none.
    return stepLengthModeMenu_ ? stepLengthModeMenu_->intValue() : stepLengthMode_;
}

void ZCMatrixSeqCtlr::setSeqSize(int32_t size)
{
    // Keeps at least one column: a size of 0 becomes 1.
    size = std::clamp(size, 1, kMaxSeqSize);
    for (ZVRow* row : std::initializer_list<ZVRow*>{stepLabelRow_, gateRow_, muteRow_, skipRow_, selRow_})
        if (row) row->setNumColsNumRows(size, 1);
    if (pitchMatrixRow_) pitchMatrixRow_->setNumColsNumRows(size, kRows);
    // Must follow the resizing: currentStepCount() and numIndexedItemsToDisplayForParamMeta() read
    // the label row's columns, so an earlier reload could still find the old count.
    forceReloadMappingData();
}

void ZCMatrixSeqCtlr::resizeSeqScrollViewNumCols(int32_t size)
{
    resizeStepDocument(gateRow_ ? static_cast<ZVRow*>(gateRow_) : stepLabelRow_, size);
}

// ---- parameter values and events ----

void ZCMatrixSeqCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                   int32_t ignoreTag)
{
    // A null value reads as 0 in the cases below, so a null sequence size gives one step. The mask
    // and base note cases test the pointer itself and pass null on unchanged.
    const int32_t v = value ? value->getInt() : 0;
    // Declared outside the switch because value may point at it until the base class call at the
    // end.
    ostrel_base::ParamValue shown;
    switch (paramId) {
    case kMxmRecMode:
        recMode_ = v;
        if (recModeValueLbl_) recModeValueLbl_->setLabel(v != 0 ? QStringLiteral("RT") : QStringLiteral("STEP"));
        break;
    case kMxmRecOn:
        if (v == 1)
            showIfNotVisible(recModeValueLbl_);
        else
            hideIfVisible(recModeValueLbl_);
        break;
    case kMxmPlayMode:
        runMode_ = v;
        ZCSeqPlayModeLabels::showPlayMode(playModeValueLbl_, v);
        break;
    case kMxmRateMode: setupForDivMode(v); break;
    case kMxmSeqSize: {
        // A size outside what a sequence holds (a damaged file) is shown at the nearest one.
        const int32_t size = std::clamp(v, 1, kMaxSeqSize);
        // The size is bounded here because resizeSeqScrollViewNumCols() passes on what it gets
        // without a clamp of its own.
        setSeqSize(size);
        resizeSeqScrollViewNumCols(size);
        break;
    }
    case kMxmTimingMode: setTimingEditMode(v); break;
    case kMxmMidiTrans: midiTrans_ = v; break;
    case kMxmLoopMode: loopMode_ = v; break;
    case kMxmAutoReset: autoReset_ = v; break;
    case kMxmRecVelocity: recVelocity_ = v; break;
    case kMxmTriggerQuantize: triggerQuantize_ = v; break;
    case kMxmStepLenMode:
        stepLengthMode_ = v;
        // Uses v, not stepLengthModeShown(): the base class receives this value only after the
        // switch, so the menu may still show the old one. On other tabs the value is just stored,
        // and setTimingEditMode() looks it up when the tab is chosen.
        if (timingEditMode_ == uint32_t(kMxmStepLenTab) && gateRow_)
            gateRow_->setLabelMode(v == 0 ? kMxmMusicDivLabels : 0);
        break;
    case kMxmPitchBitMap:
        // Only the twelve rows exist: higher bits of a mask have no row to show them.
        if (value && (v & ~kMxmRowBits) != 0) {
            // For example 4099 (bits 0, 1 and 12) is shown as 3, leaving rows 0 and 1. The
            // caller's value is not altered.
            shown = ostrel_base::ParamValue::fromInt(v & kMxmRowBits);
            value = &shown;
        }
        break;
    case kMxmBaseNote:
        // The boxes show notes 1 to 127; a stored 0 (or a damaged value) shows as the nearest.
        if (value && (v < 1 || v > 127)) {
            // The replacement keeps the int or float type of the original; 0 becomes 1 and 200
            // becomes 127.
            shown = value->isFloat() ? ostrel_base::ParamValue::fromFloat(float(std::clamp(v, 1, 127)))
                                     : ostrel_base::ParamValue::fromInt(std::clamp(v, 1, 127));
            value = &shown;
        }
        break;
    default: break;
    }
    ZCSeqPanelBase::updateParamId(paramId, index, value, ignoreTag);
}

void ZCMatrixSeqCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == kMxmPropertyChanged
                        ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                        : nullptr;
    if (message) {
        const uint32_t property = message->getPropertyId();
        if (property == kPropGeneratorNames) {
            auto* list = dynamic_cast<ostrel_base::ArrayList*>(message->getValueObject());
            QStringList titles;
            for (uint32_t i = 0; list && i < list->size(); ++i) {
                auto* s = dynamic_cast<ostrel_base::String*>(list->get(i));
                // An entry that is not a string becomes an empty title instead of being skipped,
                // so later titles keep their positions.
                titles.append(s ? QString::fromUtf8(s->getChars()) : QString());
            }
            propertyMenu(genAlgMenuBtn_, kPropGeneratorIndex, buildMenuFromAlgNames(titles));
            // Requested only once the new menu is in place, because the index that comes back is
            // used to select an item in it by tag.
            getProperty(kPropGeneratorIndex);
            return;
        }
        if (property == kPropGeneratorIndex) {
            auto* value = dynamic_cast<ostrel_base::Integer*>(message->getValueObject());
            if (value && genAlgMenuBtn_) genAlgMenuBtn_->selectItemWithTag(value->getValue());
            return;
        }
    }
    ZCSeqPanelBase::handleEvent(event);
}

void ZCMatrixSeqCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    if (tag == kTagMuteAction) {
        // Item 1 sends event 5150, item 2 sends 5151 and so on; 0 or a value past kActionItems
        // sends nothing. The base class still gets the change in either case.
        if (value >= 1 && value <= kActionItems) sendEvent(kEventMuteActionBase + uint32_t(value));
    } else if (tag == kTagEvolveEdit) {
        if (value == 1) editEvolveSettings();
    }
    ZCSeqPanelBase::viewChangedIndexIntValue(tag, index, value, modFlags);
}

void ZCMatrixSeqCtlr::editRunMode() { openRunModeDialog(midiTrans_, recVelocity_, 0, 0); }

void ZCMatrixSeqCtlr::tweakRunModeCtlr()
{
    // The local shared pointer keeps the dialog alive during the call; with no dialog open nothing
    // happens.
    if (std::shared_ptr<ZCModRunModeCtlr> dialog = runModeCtlr()) dialog->setupForMatrixSeq();
}

void ZCMatrixSeqCtlr::animate(int32_t phase)
{
    if (recBtn_ && playStopMBtn_) {
        // While recording and playing, the icon alternates: 9 at phase 0, 23 at any other phase. A
        // negative phase never blinks. Once playing stops, the second branch puts 23 back, and its
        // icon check avoids setting it again on each tick.
        if (phase >= 0 && recBtn_->intValue() == 1 && playStopMBtn_->intValue() == 1)
            recBtn_->setOnIconType(phase != 0 ? 23 : 9);
        else if (recBtn_->onIconType() != 23 && playStopMBtn_->intValue() == 0)
            recBtn_->setOnIconType(23);
    }
    ZCSeqPanelBase::animate(phase);
}

bool ZCMatrixSeqCtlr::getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max)
{
    // The step marker range is tried first; the base class is asked only when it does not apply to
    // this parameter.
    if (stepMarkerRange(paramId, min, max)) return true;
    return ZCSeqPanelBase::getMinMaxValuesForParamId(paramId, index, min, max);
}

uint32_t ZCMatrixSeqCtlr::numIndexedItemsToDisplayForParamMeta(ostrel_model::ParamMeta* meta)
{
    // With 16 columns showing, a listed parameter gets 16 mapping rows. Without a label row, or
    // for a parameter not in the list, the base class decides.
    if (meta && stepLabelRow_ &&
        std::find(std::begin(kMxmPerStepParams), std::end(kMxmPerStepParams), meta->getParamId()) !=
            std::end(kMxmPerStepParams))
        return uint32_t(stepLabelRow_->numCols());
    return ZCSeqPanelBase::numIndexedItemsToDisplayForParamMeta(meta);
}

// The label row's columns serve as the step count, so it changes only when setSeqSize() has
// resized that row; it is 0 when there is no such row.
int32_t ZCMatrixSeqCtlr::currentStepCount() const { return stepLabelRow_ ? stepLabelRow_->numCols() : 0; }

} // namespace ostrel_oc_ctl
