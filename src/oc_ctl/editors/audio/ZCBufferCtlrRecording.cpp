// The recording and looper side of the buffer panel: the record, overdub, multiply, replace,
// undo, redo and clear buttons, feedback and input level with the input meter, the record
// settings, the warning labels on the waveform, and the per-buffer state the sampler panel
// passes on when the module reports it.
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"

#include "base/ParamValueArray.h"
#include "model/framework/LevelHelpers.h"
#include "oc_ctl/editors/audio/ZCBufferParent.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_views::ZVButton;
using ostrel_views::ZVKnob;
using ostrel_views::ZVLabel;
using ostrel_views::ZVMenuButton;
using ostrel_views::ZVNumberBox;
using ostrel_views::ZVView;

namespace {
// Written to both meter channels when the input changes, so that no level of the previous input
// stays on display.
constexpr float kBufMeterFloor = -90.0f;
} // namespace

// Answers null when there is no layout or the outlet is not a ZVView. Callers test each result, so
// a layout may leave widgets out; the slicing code looks its widgets up here too.
ZVView* ZCBufferCtlr::recordWidget(const char* role) const
{
    return layout_ ? dynamic_cast<ZVView*>(layout_->outlet(QString::fromLatin1(role))) : nullptr;
}

void ZCBufferCtlr::setupRecordAndLooperWidgets()
{
    auto w = [this](const char* role) { return recordWidget(role); };
    // The setup calls from here to the loop over the tags draw their binding tags from
    // nextTagNum_. Anything that must follow the panel to another buffer index has to be bound
    // between these two points.
    const int32_t firstTag = nextTagNum_;
    const int32_t index = int32_t(bufferIndex_);
    const QColor samplerBg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("SamplerBg1"));

    // Each row gives the outlet, the bound parameter, the mode handed to setupButton, three image
    // ids and the member that keeps the button.
    const struct {
        const char* role;
        int32_t param;
        int32_t mode;
        uint32_t off, on, disabled;
        ZVButton** out;
    } buttons[] = {
        {"recBtn", 6001, 0, 126, 125, 133, &recBtn_},       {"overdubBtn", 6003, 0, 128, 127, 134, &overdubBtn_},
        {"multiplyBtn", 6004, 0, 130, 129, 135, &multiplyBtn_}, {"replaceBtn", 6038, 0, 141, 140, 142, &replaceBtn_},
        {"undoBtn", 6024, 1, 132, 131, 136, &undoBtn_},     {"redoBtn", 6037, 1, 138, 137, 139, &redoBtn_},
        {"clearBtn", 6041, 1, 177, 176, 178, &clearBtn_},
    };
    for (const auto& b : buttons) {
        // The member is written even when the cast fails, so it is null for a button the layout
        // lacks; the enable setters below test for that.
        auto* button = dynamic_cast<ZVButton*>(w(b.role));
        *b.out = button;
        if (!button) continue;
        setupButton(button, b.param, index, QString(), uint32_t(b.mode));
        button->setOffImageId(b.off);
        button->setOnImageId(b.on);
        button->setDisabledImageId(b.disabled);
        button->setViewStyle(0);
        button->setDrawBorder(false);
        button->setBackgroundColor(samplerBg);
        button->setBorderColor(samplerBg);
        button->setMainColor(samplerBg);
    }
    auto knobBox = [&](const char* knob, const char* box, int32_t param, float min, float max) {
        auto* k = dynamic_cast<ZVKnob*>(w(knob));
        auto* n = dynamic_cast<ZVNumberBox*>(w(box));
        // The knob and its number box share one parameter and are bound only as a pair: if the
        // layout has just one of them, it stays unbound.
        if (k && n) setupKnobWithNumBox(k, n, param, index, min, max, 2, 0);
    };
    knobBox("feedbackKnob", "feedbackNumBox", 6006, 0, 100);
    knobBox("inputLvlKnob", "inputLvlNumBox", 6009, 0, 120);
    if (auto* k = dynamic_cast<ZVKnob*>(w("recThresholdKnob"))) setupKnob(k, 6019, index, -90, -10, 2);
    // Answers null for a missing menu. The members that keep the result are later compared by tag
    // or asked for their selected item, each time behind a null test.
    auto menu = [&](const char* role, int32_t param, const char* key) {
        auto* m = dynamic_cast<ZVMenuButton*>(w(role));
        if (m) setupMenu(m, param, index, QString::fromLatin1(key));
        return m;
    };
    recEnableMenu_ = menu("recEnableMenuBtn", 6002, "yesNo");
    recStyleMenu_ = menu("recStyleMenuBtn", 6010, "yesNo");
    autoSaveMenu_ = menu("autoSaveRecMenuBtn", 6022, "yesNo");
    menu("autoSliceMenuBtn", 6011, "yesNo");
    allocMultMenu_ = menu("allocMultBufferMenuBtn", 6025, "yesNo");
    multFracMenu_ = menu("multBufferFracMenuBtn", 6026, "MultBuffFrac");
    menu("multQuantizeMenuBtn", 6027, "MultQuant");
    menu("bufferAudioInMenu", 6021, "MultiSampInMenu");
    // Records the half-open range of tags just handed out, to be re-pointed when the buffer index
    // changes. If nextTagNum_ went from 40 to 58, tags 40 to 57 are added.
    for (int32_t tag = firstTag; tag < nextTagNum_; ++tag) bufferTags_.push_back(tag);

    // The meter is set up after the tags are recorded because it follows no per-buffer parameter
    // here: its levels come in through audioInputNewLevel. Its two channels show the two channels
    // of one input pair.
    if (auto* meter = dynamic_cast<ostrel_views::ZVMeter*>(w("levelMeter"))) {
        levelMeter_ = meter;
        meter->setNumChannels(2);
        meter->setTag(0);
        meter->setTagIndex(0);
        meter->setDelegate(this);
        setupAudioLevelMeter(meter);
    }
    const struct {
        const char* role;
        const char* text;
        int32_t just;
    } labels[] = {
        {"feedbackLbl", "Fbk", 1},
        {"inputLvlLbl", "Lvl", 1},
        {"bufferAudioInLabel", "Input", 1},
        {"recEnableLbl", "Enable Recording", 2},
        {"recStyleLbl", "Enable Looper Mode", 2},
        {"autoSaveRecLabel", "Auto-Save Recordings", 2},
        {"autoSliceLbl", "Auto Slice", 2},
        {"recThresholdLbl", "Rec Threshold", 2},
        {"allocMultBufferLbl", "Alloc Mult Buffer", 2},
        {"multBufferFracLbl", "Mult Buffer Size", 2},
        {"multQuantizeLbl", "Mult Quantize", 2},
    };
    const QColor text = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray9Clr"));
    for (const auto& l : labels)
        if (auto* label = dynamic_cast<ZVLabel*>(w(l.role))) {
            setupLabel(label, QString::fromLatin1(l.text), l.just);
            label->setTextColor(text);
        }
    // Kept as a plain view because only its visibility changes later, in recordViewChanged.
    autoSaveLabel_ = w("autoSaveRecLabel");

    // The five that stay hidden, still bound so their values follow the module.
    for (const char* role : {"recThresholdKnob", "recThresholdLbl", "autoSliceMenuBtn", "autoSliceLbl",
                             "allocMultBufferMenuBtn", "allocMultBufferLbl", "multBufferFracMenuBtn",
                             "multBufferFracLbl", "multQuantizeMenuBtn", "multQuantizeLbl"})
        if (ZVView* v = w(role)) v->hide();

    // The widgets hidden above are in none of the four groups, so showing a group cannot bring
    // them back. Entries are appended, so running this setup twice would list each widget twice.
    for (const char* role : {"recBtn", "feedbackLbl", "feedbackKnob", "feedbackNumBox", "inputLvlLbl", "inputLvlKnob",
                             "inputLvlNumBox", "levelMeter", "bufferAudioInLabel", "bufferAudioInMenu"})
        if (ZVView* v = w(role)) recControls_.push_back(v);
    for (const char* role : {"overdubBtn", "multiplyBtn", "replaceBtn", "undoBtn", "redoBtn", "clearBtn"})
        if (ZVView* v = w(role)) looperControls_.push_back(v);
    for (const char* role : {"recEnableLbl", "recEnableMenuBtn", "autoSaveRecLabel", "autoSaveRecMenuBtn"})
        if (ZVView* v = w(role)) recPrefs_.push_back(v);
    for (const char* role : {"recStyleLbl", "recStyleMenuBtn"})
        if (ZVView* v = w(role)) looperPrefs_.push_back(v);
}

// ---- visibility ----

void ZCBufferCtlr::setRecControlsVisible(bool visible)
{
    // The present state is read from the button and not from recControlsVisible_, because the
    // slice settings hide the group without touching the flag. With those settings open and the
    // flag true, a call with false finds the button already hidden, clears only the flag, and the
    // group then stays hidden when the settings close.
    const bool shown = recBtn_ && !recBtn_->isHidden();
    if (visible == shown) {
        recControlsVisible_ = visible;
        return;
    }
    // Read before the group is shown or hidden, so the looper step goes by the state at the time
    // of the call. The looper buttons depend on the record controls and must be worked out again
    // after them; on hiding, this also clears looperControlsVisible_.
    const bool looper = looperControlsVisible_;
    if (visible) {
        showRecControls();
        if (looper) setLooperControlsVisible(true);
    } else {
        hideRecControls();
        if (looper) setLooperControlsVisible(false);
    }
}

// The flag stores what was asked for, while the buttons appear only if the record controls are
// visible and the slice settings are closed. A call with true while the slice settings are open
// therefore shows nothing yet; closing them calls this again with the stored flag. Widgets already
// destroyed are skipped through their QPointer.
void ZCBufferCtlr::setLooperControlsVisible(bool visible)
{
    looperControlsVisible_ = visible;
    for (const QPointer<ZVView>& v : looperControls_)
        if (v) v->setVisible(visible && recControlsVisible_ && !sliceControlsVisible_);
}

// Brings the panel in line with a reported parameter value; ids not listed here are ignored. The
// waveform width is worked out last because it depends on which control groups are visible.
void ZCBufferCtlr::recordParamChanged(uint32_t paramId, const ostrel_base::ParamValue& value)
{
    const bool on = value.asInt() != 0;
    switch (paramId) {
    case 6002:
        setRecControlsVisible(on);
        updateWaveformWidth();
        break;
    case 6010:
        setLooperControlsVisible(on);
        // The menu must be set before the labels are updated: updateWarningLabels asks
        // isInLoopMode, which reads the menu's selected item, and would otherwise show the
        // previous mode.
        if (recStyleMenu_) recStyleMenu_->selectItemWithTag(value.asInt());
        updateWarningLabels();
        updateWaveformWidth();
        break;
    case 6022:
        // Same order as for the looper menu, since the lower right label is taken from this menu's
        // selected item.
        if (autoSaveMenu_) autoSaveMenu_->selectItemWithTag(value.asInt());
        updateWarningLabels();
        break;
    case 6040:
        beatSync_ = on;
        updateWarningLabels();
        break;
    default:
        break;
    }
}

void ZCBufferCtlr::recordViewChanged(int32_t tag, int32_t value)
{
    // In custom mode the looper and auto-save settings follow this menu at once. The return keeps
    // a change of it from setting the reallocation flag below.
    if (recEnableMenu_ && tag == recEnableMenu_->tag()) {
        if (parent_ && parent_->majorMode() == kModeCustom) {
            setLooperPrefsVisible(value != 0);
            if (autoSaveLabel_) autoSaveLabel_->setVisible(value != 0);
            if (autoSaveMenu_) autoSaveMenu_->setVisible(value != 0);
        }
        return;
    }
    // Only notes that a reallocation is needed; nothing is sent from here.
    for (ZVMenuButton* m : {recStyleMenu_, allocMultMenu_, multFracMenu_})
        if (m && tag == m->tag()) needLoopMultiplyBufferRealloc_ = 1;
}

// The menu's selected item is the only record of the looper mode in this panel; without the menu
// the answer is false.
bool ZCBufferCtlr::isInLoopMode() const { return recStyleMenu_ && recStyleMenu_->selectedItemTag() == 1; }

void ZCBufferCtlr::updateWarningLabels()
{
    if (!audioWaveView_) return;
    // Beat sync shows only as an addition to looper mode. With beatSync_ true but the menu on item
    // 0, the label is cleared.
    if (isInLoopMode())
        audioWaveView_->setLowerLeftLabel(beatSync_ ? QStringLiteral("LOOPER MODE, BEAT SYNC") : QStringLiteral("LOOPER MODE"));
    else
        audioWaveView_->setLowerLeftLabel(QString());
    const bool autoSave = autoSaveMenu_ && autoSaveMenu_->selectedItemTag() == 1;
    audioWaveView_->setLowerRightLabel(autoSave ? QStringLiteral("AUTO SAVE REC") : QString());
}

// ---- the module's reports ----

void ZCBufferCtlr::setMultiplyCount(int32_t count)
{
    if (audioWaveView_)
        audioWaveView_->setCenterLabel(count >= 1 ? QStringLiteral("Multiply: %1\n").arg(count) : QString());
}

void ZCBufferCtlr::updateUndoCount(int32_t a, int32_t b)
{
    // A first number below 1 clears the label whatever the second is; 2 and 5 give "UNDO: 2 of 5".
    if (audioWaveView_)
        audioWaveView_->setUpperCenterLabel(a >= 1 ? QStringLiteral("UNDO: %1 of %2").arg(a).arg(b) : QString());
}

void ZCBufferCtlr::setRecEnabled(bool on)
{
    if (recBtn_) recBtn_->setViewEnabled(on);
}
void ZCBufferCtlr::setOverdubEnabled(bool on)
{
    if (overdubBtn_) overdubBtn_->setViewEnabled(on);
}
void ZCBufferCtlr::setMultiplyEnabled(bool on)
{
    if (multiplyBtn_) multiplyBtn_->setViewEnabled(on);
}
void ZCBufferCtlr::setUndoEnabled(bool on)
{
    if (undoBtn_) undoBtn_->setViewEnabled(on);
}
void ZCBufferCtlr::setRedoEnabled(bool on)
{
    if (redoBtn_) redoBtn_->setViewEnabled(on);
}

// Only bit 3 is read, and it drives the multiply button alone: flags 12 enable it, flags 7 disable
// it.
void ZCBufferCtlr::setButtonEnableFlags(uint32_t flags) { setMultiplyEnabled((flags & 8u) != 0); }

void ZCBufferCtlr::updateDisplayForPlaybackTaps(ostrel_base::Object* positions)
{
    auto* values = dynamic_cast<ostrel_base::ParamValueArray*>(positions);
    if (!values || !audioWaveView_) return;
    const int32_t count = int32_t(std::min<uint32_t>(values->getCount(), ZVAudioWaveView::kNumTaps));
    // Runs over every tap, not just those supplied, so that taps without a value are reset to -1.
    // With three values, taps 0 to 2 take them and the rest get -1.
    for (int32_t i = 0; i < ZVAudioWaveView::kNumTaps; ++i) {
        float v = -1.0f;
        if (i < count) {
            const ostrel_base::ParamValue pv = values->getValue(uint32_t(i));
            // Positions may arrive as integers or floats; both end up as float.
            v = pv.isFloat() ? pv.getFloat() : float(pv.asInt());
        }
        // The view is called only for a tap whose position has changed.
        if (audioWaveView_->playbackTap(i) != v) audioWaveView_->setPlaybackTap(i, v);
    }
}

void ZCBufferCtlr::setAudioInputIndex(uint32_t index)
{
    audioInputIndex_ = index;
    if (levelMeter_) {
        levelMeter_->setFloatValueIndexForTag(kBufMeterFloor, 0, 0);
        levelMeter_->setFloatValueIndexForTag(kBufMeterFloor, 1, 0);
    }
}

// Kept in dB so that audioInputNewLevel can apply it by plain addition.
void ZCBufferCtlr::setAudioInputLevelMM(float faderPos) { audioInputLevel_ = ostrel_model::faderPosToDb(faderPos); }

void ZCBufferCtlr::audioInputNewLevel(int32_t channel, float levelDb)
{
    if (!levelMeter_ || channel < 0) return;
    // Input index n covers channels 2n and 2n + 1. For index 1, channel 2 goes to meter channel 0
    // and channel 3 to meter channel 1, and other channels are ignored. A level of -20 with an
    // input level of 6 is shown as -14.
    const int32_t first = int32_t(2 * audioInputIndex_);
    if (channel == first)
        levelMeter_->setFloatValueIndexForTag(levelDb + audioInputLevel_, 0, 0);
    else if (channel == first + 1)
        levelMeter_->setFloatValueIndexForTag(levelDb + audioInputLevel_, 1, 0);
}

} // namespace ostrel_oc_ctl
