// The slicing side of the buffer panel: the slice settings (analysis mode, count, sensitivity,
// minimum length, tail, length in beats, the tempo the slices give), the list of slice starts the
// panel keeps for the waveform editor and edits on its behalf, the exchange of analyses with the
// module (1742, 1743, 1744, 1746) and the in-sync state of the edited slices.
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "oc_ctl/editors/audio/ZCBufferParent.h"
#include "oc_ctl/editors/audio/ZVBufferListItem.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/wells/ZVDragWells.h"

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_views::ZVLabel;
using ostrel_views::ZVMenuButton;
using ostrel_views::ZVNumberBox;
using ostrel_views::ZVView;

namespace {
// All three events carry the buffer index as their argument; only 1744 also carries the list of
// starts.
constexpr uint32_t kEvRunSliceAnalysis = 1742;
constexpr uint32_t kEvApplySliceEdits = 1744;
constexpr uint32_t kEvReloadSliceAnalysis = 1746;
// A per-buffer parameter, not an event: setSlicePrefsVisible writes 1 or 0 to it when the slice
// settings open or close.
constexpr uint32_t kShowSlicePanel = 6039;
} // namespace

void ZCBufferCtlr::setupSliceWidgets()
{
    auto w = [this](const char* role) { return recordWidget(role); };
    // As in the recording setup, every widget bound between here and the loop over the tags is
    // re-pointed when the buffer index changes.
    const int32_t firstTag = nextTagNum_;
    const int32_t index = int32_t(bufferIndex_);
    auto menu = [&](const char* role, int32_t param, const char* key) {
        auto* m = dynamic_cast<ZVMenuButton*>(w(role));
        if (m) setupMenu(m, param, index, QString::fromLatin1(key));
        return m;
    };
    sliceModeMenu_ = menu("sliceModeMenuBtn", 6014, "SliceModeMenu");
    numSlicesMenu_ = menu("numSlicesMenuBtn", 6015, "NumSlicesMenu");
    sliceTailMenu_ = menu("sliceTailMenuBtn", 6028, "yesNo");
    // Binds a number box to a parameter with its range and shows it without decimals; answers null
    // when the layout lacks the box.
    auto box = [&](const char* role, int32_t param, int32_t type, float min, float max) {
        auto* b = dynamic_cast<ZVNumberBox*>(w(role));
        if (b) {
            setupNumBox(b, param, index, type, min, max);
            b->setPrecision(0);
        }
        return b;
    };
    noteAssnMenu_ = menu("noteAssnModeMenuBtn", 6020, "SliceNoteAssn");
    if (auto* start = box("noteStartNumBox", 6030, 1, 0, 120)) start->setDisplayMode(2);
    menu("noteChannelMenuBtn", 6031, "ChannelOmni");
    sliceSenseBox_ = box("sliceSenseNumBox", 6016, 2, 10, 100);
    sliceMinLengthBox_ = box("sliceMinLengthNumBox", 6017, 2, 10, 1000);
    box("sliceBeatLengthNumBox", 6029, 1, 1, 128);
    for (int32_t tag = firstTag; tag < nextTagNum_; ++tag) bufferTags_.push_back(tag);

    const QColor text = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray9Clr"));
    const struct {
        const char* role;
        const char* text;
    } labels[] = {{"sliceModeLbl", "Mode"},      {"numSlicesLbl", "#Slices"},          {"sliceSenseLbl", "Sens."},
                  {"sliceMinLengthLbl", "Min Len. (ms)"}, {"sliceTailLbl", "Continue"}, {"sliceBeatLengthLbl", "Beats"},
                  {"noteAssnModeLbl", "Note Assign Mode"}, {"noteStartLbl", "Start Note"},
                  {"noteChannelLbl", "MIDI Channel"}};
    for (const auto& l : labels)
        if (auto* label = dynamic_cast<ZVLabel*>(w(l.role))) {
            setupLabel(label, QString::fromLatin1(l.text), 2);
            label->setTextColor(text);
        }
    calcTempoLbl_ = dynamic_cast<ZVLabel*>(w("calcTempoLbl"));
    if (calcTempoLbl_) {
        calcTempoLbl_->setJustification(1);
        calcTempoLbl_->setTextColor(text);
    }
    // A starting text only; the label is bound to no parameter and changes when setSliceTempo is
    // called.
    setSliceTempo(120.0f);
    // Must follow the creation of the mode menu, whose selected item decides which settings are
    // visible.
    updateSlicePrefsForSliceMode();
    for (const char* role : {"noteAssnModeLbl", "noteAssnModeMenuBtn", "noteStartLbl", "noteStartNumBox",
                             "noteChannelLbl", "noteChannelMenuBtn"})
        if (ZVView* v = w(role)) slicerPrefs_.push_back(v);
    // Runs once the note assignment menu exists, so that the note fields match its mode from the
    // start.
    updateNoteAssnCtls();

    midiClipWell_ = dynamic_cast<ostrel_views::ZVMidiClipWell*>(w("midiClipWell"));
    if (midiClipWell_) {
        midiClipWell_->setDelegate(this);
        midiClipWell_->setPasteboardDataType(QStringLiteral("NSFilenamesPboardType"));
        midiClipWell_->setAllowsDragging(true);
        // Starts as stale because no slices have been matched with the module yet;
        // setSliceEditsSyncd switches the state from then on.
        midiClipWell_->setState(ostrel_views::ZVMidiClipWell::kStale);
    }
}

// Called at setup and whenever the user changes the menu. The menu and its label stay visible in
// every mode, so the user can always change back.
void ZCBufferCtlr::updateNoteAssnCtls()
{
    // Notes by MIDI channel need neither a first note nor a channel.
    const bool byChannel = noteAssnMenu_ && noteAssnMenu_->selectedItemTag() == 2;
    for (const char* role : {"noteStartLbl", "noteStartNumBox", "noteChannelLbl", "noteChannelMenuBtn"})
        if (ZVView* v = recordWidget(role)) v->setVisible(!byChannel);
}

void ZCBufferCtlr::setMidiClipPath(const QString& path)
{
    if (midiClipWell_) midiClipWell_->setStringValue(path);
}

QStringList ZCBufferCtlr::getDraggingPropertyListForView(ZVView* well)
{
    // Any view but the clip well gets an empty list, and so does the well itself until
    // setMidiClipPath has given it a path.
    if (!midiClipWell_ || well != midiClipWell_ || midiClipWell_->stringValue().isEmpty()) return {};
    return {midiClipWell_->stringValue()};
}

void ZCBufferCtlr::setSliceTempo(float bpm)
{
    // Two decimals are shown, so 98.5 reads "BPM: 98.50".
    if (calcTempoLbl_) calcTempoLbl_->setLabel(QString::asprintf("BPM: %4.2f", double(bpm)));
}

void ZCBufferCtlr::updateSlicePrefsForSliceMode()
{
    // Item 0 is the automatic mode, which is also assumed when the layout has no mode menu. It
    // shows sensitivity and minimum length and hides the slice count; any other item does the
    // reverse.
    const bool automatic = !sliceModeMenu_ || sliceModeMenu_->selectedItemTag() == 0;
    for (const char* role : {"sliceSenseLbl", "sliceSenseNumBox", "sliceMinLengthLbl", "sliceMinLengthNumBox"})
        if (ZVView* v = recordWidget(role)) v->setVisible(automatic);
    for (const char* role : {"numSlicesLbl", "numSlicesMenuBtn"})
        if (ZVView* v = recordWidget(role)) v->setVisible(!automatic);
}

// Picks the follow-up to a user's change of a slice setting by comparing tags. The value is not
// used, since the settings are read from the menus or are bound to the module's parameters.
void ZCBufferCtlr::sliceViewChanged(int32_t tag, float /*value*/, bool isFloat)
{
    // The panel's fixed buttons have negative tags and are not slice settings.
    if (tag <= 0) return;
    if (!isFloat) {
        // The tail setting asks for no new analysis; it only marks the slices as needing to be
        // applied again.
        if (sliceTailMenu_ && tag == sliceTailMenu_->tag()) setSliceEditsSyncd(false);
        if (sliceModeMenu_ && tag == sliceModeMenu_->tag()) {
            updateSlicePrefsForSliceMode();
            triggerNewAnalysis();
        }
        if (numSlicesMenu_ && tag == numSlicesMenu_->tag()) triggerNewAnalysis();
        if (noteAssnMenu_ && tag == noteAssnMenu_->tag()) updateNoteAssnCtls();
        return;
    }
    // The two boxes are looked at only for float reports, the menus above only for integer ones.
    if ((sliceSenseBox_ && tag == sliceSenseBox_->tag()) || (sliceMinLengthBox_ && tag == sliceMinLengthBox_->tag()))
        triggerNewAnalysis();
}

// ---- the slice settings ----

void ZCBufferCtlr::setSlicePrefsVisible(bool visible)
{
    if (ZVBufferListItem* row = bufferListItem()) row->setSlicePrefsVisible(visible);
    // The list row is told on every call, but the rest runs only on a real change. Otherwise a
    // repeated call with true would ask for the analysis again, and its answer would replace
    // slices the user has edited.
    if (visible != sliceControlsVisible_) {
        // Must be set before the groups are restored below: setLooperControlsVisible keeps the
        // looper buttons hidden as long as this flag is true.
        sliceControlsVisible_ = visible;
        setIntParam(visible ? 1 : 0, kShowSlicePanel, bufferIndex_);
        if (visible) {
            // The record and looper groups step aside; their flags stay as they are.
            for (const auto* group : {&recControls_, &looperControls_})
                for (const QPointer<ZVView>& v : *group)
                    if (v) v->hide();
            if (audioWaveView_) audioWaveView_->setEditMode(1);
            // Only sends the request. Analysis answers are taken in by handleSliceAnalysis, which
            // replaces the list of starts.
            reloadSliceAnalysis();
            if (sliceModeBtn_) sliceModeBtn_->hide();
        } else {
            if (audioWaveView_) audioWaveView_->setEditMode(0);
            if (sliceModeBtn_) {
                sliceModeBtn_->show();
                sliceModeBtn_->setIntValue(0);
            }
            // The flags were left alone while the settings were open, so they also hold any change
            // reported in the meantime.
            for (const QPointer<ZVView>& v : recControls_)
                if (v) v->setVisible(recControlsVisible_);
            setLooperControlsVisible(looperControlsVisible_);
        }
    }
    updateSlicePrefsForSliceMode();
    updateWaveformWidth();
}

// Shows in one place whether the module has the slices as edited here. Edits pass false,
// applySliceEdits passes true, and an analysis answer passes the module's own flag.
void ZCBufferCtlr::setSliceEditsSyncd(bool syncd)
{
    sliceEditsSyncd_ = syncd;
    if (audioWaveView_) audioWaveView_->setSliceColor(syncd ? slicesSyncdColor_ : slicesNotSyncdColor_);
    if (sliceBtn_) {
        sliceBtn_->setMainColor(syncd ? slicesSyncdColor_ : slicesNotSyncdColor_);
        // The button is shown only while there are edits to apply.
        sliceBtn_->setHidden(syncd);
    }
    if (midiClipWell_)
        midiClipWell_->setState(syncd ? ostrel_views::ZVMidiClipWell::kFresh : ostrel_views::ZVMidiClipWell::kStale);
}

// ---- exchange with the module ----

void ZCBufferCtlr::triggerNewAnalysis()
{
    // The current starts stay in place and on display until an answer arrives.
    sendEvent(kEvRunSliceAnalysis, ostrel_base::Integer::create(mm(), int32_t(bufferIndex_)), nullptr,
              ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
}

void ZCBufferCtlr::reloadSliceAnalysis()
{
    sendEvent(kEvReloadSliceAnalysis, ostrel_base::Integer::create(mm(), int32_t(bufferIndex_)), nullptr,
              ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
}

ostrel_base::ArrayList* ZCBufferCtlr::sliceListObject()
{
    ostrel_base::MemoryManager* memory = mm();
    // The requested size is at least 1, so create is not called with 0 when there are no slices;
    // the list then simply stays empty. The starts go out in their present order, so a caller that
    // needs them ascending must sort first.
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(memory, uint32_t(std::max<size_t>(1, sliceInfoList_.size())));
    for (float start : sliceInfoList_) list->add(ostrel_base::Float::create(memory, start));
    return list;
}

void ZCBufferCtlr::saveSliceAnalysis()
{
    // hasSliceList_ tells "no analysis yet" from "an analysis with no slices": the first sends
    // nothing, the second sends an empty list.
    if (!hasSliceList_) return;
    sendEvent(kEvSaveSliceAnalysis, ostrel_base::Integer::create(mm(), int32_t(bufferIndex_)), sliceListObject(),
              ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
}

void ZCBufferCtlr::applySliceEdits()
{
    if (!hasSliceList_) return;
    // Moving a slice can leave the starts out of order, so they are sorted before they are sent.
    // The save that follows does not sort by itself and relies on this.
    std::sort(sliceInfoList_.begin(), sliceInfoList_.end());
    sendEvent(kEvApplySliceEdits, ostrel_base::Integer::create(mm(), int32_t(bufferIndex_)), sliceListObject(),
              ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
    saveSliceAnalysis();
    setSliceEditsSyncd(true);
    markEdited();
}

void ZCBufferCtlr::handleSliceAnalysis(ostrel_base::Event* event)
{
    // A malformed answer returns early and leaves the current slices untouched. A well-formed one
    // without a list of starts still counts as an analysis, with no slices.
    auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* where = message ? dynamic_cast<ostrel_base::ParamValueArray*>(message->getArgObject()) : nullptr;
    // Anything but (buffer, in-sync flag) as numbers is not an analysis answer.
    if (!where || where->getCount() != 2) return;
    for (uint32_t i = 0; i < 2; ++i) {
        const ostrel_base::ParamValue v = where->getValue(i);
        if (!v.isFloat() && !v.isInt()) return;
    }
    std::vector<float> starts;
    if (auto* list = dynamic_cast<ostrel_base::ArrayList*>(message->getValueObject()))
        for (uint32_t i = 0; i < list->size(); ++i)
            if (auto* f = dynamic_cast<ostrel_base::Float*>(list->get(i))) {
                const float v = f->getValue();
                // Starts outside the buffer (or not numbers) are dropped.
                if (std::isfinite(v) && v >= 0.0f && v <= 100.0f) starts.push_back(v);
            }
    // The insertion search needs ascending starts. An answer of 50, 0 and 120 becomes 0 and 50:
    // 120 is dropped above, the rest is put in order here.
    std::sort(starts.begin(), starts.end());
    setSliceInfoList(&starts);
    setSliceEditsSyncd(where->getValue(1).asInt() != 0);
}

void ZCBufferCtlr::setSliceInfoList(const std::vector<float>* starts)
{
    // A null pointer means no analysis, while a pointer to an empty vector means an analysis
    // without slices. The vector is copied, so the caller's may be a local one.
    hasSliceList_ = starts != nullptr;
    sliceInfoList_ = starts ? *starts : std::vector<float>();
    if (audioWaveView_) audioWaveView_->update();
}

// ---- the waveform editor's slices ----

size_t ZCBufferCtlr::sliceInsertionIndex(const std::vector<float>& starts, float loc)
{
    // Relies on ascending starts. An equal start is passed over: for 0, 25, 50 a location of 25
    // gives index 2, and 60 gives 3, the end.
    for (size_t i = 0; i < starts.size(); ++i)
        if (starts[i] > loc) return i;
    return starts.size();
}

int32_t ZCBufferCtlr::numAudioSlicesForView(ZVAudioWaveView* /*view*/) { return int32_t(sliceInfoList_.size()); }

float ZCBufferCtlr::startLocForSlice(int32_t slice, ZVAudioWaveView* /*view*/)
{
    // An index past the last slice answers 100, the end of the buffer in percent. With starts 0
    // and 40, asking for slice 2 thus gives the end of slice 1.
    if (slice < 0 || size_t(slice) >= sliceInfoList_.size()) return 100.0f;
    return sliceInfoList_[size_t(slice)];
}

void ZCBufferCtlr::moveSlice(int32_t slice, float loc, ZVAudioWaveView* /*view*/)
{
    // The list is not sorted here, so the slice keeps its index while it is being moved, even past
    // a neighbour. An index out of range changes no start but still marks the slices as not in
    // sync.
    setSliceEditsSyncd(false);
    if (slice >= 0 && size_t(slice) < sliceInfoList_.size()) sliceInfoList_[size_t(slice)] = loc;
}

// Indexes held from before this call may now name another slice: when 0, 60, 50 becomes 0, 50, 60,
// the slice moved to 60 goes from index 1 to 2.
void ZCBufferCtlr::sortSlicesForView(ZVAudioWaveView* /*view*/) { std::sort(sliceInfoList_.begin(), sliceInfoList_.end()); }

void ZCBufferCtlr::deleteSlice(int32_t slice, ZVAudioWaveView* /*view*/)
{
    // Checked first, so that without an analysis the sync state stays as it was.
    if (!hasSliceList_) return;
    setSliceEditsSyncd(false);
    if (slice >= 0 && size_t(slice) < sliceInfoList_.size()) sliceInfoList_.erase(sliceInfoList_.begin() + slice);
}

void ZCBufferCtlr::insertSliceForLoc(float loc, ZVAudioWaveView* /*view*/)
{
    setSliceEditsSyncd(false);
    if (!hasSliceList_) return;
    if (audioWaveView_) audioWaveView_->update();
    // Inserting at the found index keeps the list ascending without a sort: 20 put into 0, 50 goes
    // in at index 1.
    sliceInfoList_.insert(sliceInfoList_.begin() + std::ptrdiff_t(sliceInsertionIndex(sliceInfoList_, loc)), loc);
}

void ZCBufferCtlr::selectSlice(int32_t slice, ZVAudioWaveView* /*view*/)
{
    if (!parent_) return;
    // The parent knows which zone plays a slice of this buffer; a negative answer means there is
    // none, and the current zone stays as it is.
    const int32_t zone = parent_->zoneIndexForSliceOfBuffer(slice, int32_t(bufferIndex_));
    if (zone >= 0) parent_->setCurrentZone(zone, false, false);
}

void ZCBufferCtlr::playSlice(int32_t slice, ZVAudioWaveView* /*view*/)
{
    if (!parent_) return;
    const int32_t zone = parent_->zoneIndexForSliceOfBuffer(slice, int32_t(bufferIndex_));
    // Plays the zone without making it the current one here, unlike selectSlice.
    if (zone >= 0) parent_->playZone(zone);
}

void ZCBufferCtlr::currentZoneChanged()
{
    // The reverse of selectSlice: marks the slice that belongs to the parent's current zone, but
    // only while the slice settings are open.
    if (!sliceControlsVisible_ || !parent_ || !audioWaveView_) return;
    const int32_t s = parent_->sliceIndexOfCurrentZoneForBuffer(int32_t(bufferIndex_));
    // The parent's index can lie beyond the panel's own list, for example 5 with four slices; that
    // and a negative index both become -1.
    audioWaveView_->selectSliceAtIndex(s >= 0 && size_t(s) < sliceInfoList_.size() ? s : -1);
}

} // namespace ostrel_oc_ctl
