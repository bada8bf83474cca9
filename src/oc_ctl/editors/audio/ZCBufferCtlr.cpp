/*
 * Runs the panel of one sample buffer: it builds the widgets from a registered layout, binds them
 * to the module's parameters and turns presses, menus and drops into events and property changes.
 * Waveform drawing goes through an owned cache, whose requests pass up to the parent with this
 * panel as the return address and come back through the forwarding methods here. Construction has
 * a fixed order: layout, cache, widgets with their bindings, then values, then visibility. The
 * buffer index decides which values reach the widgets, so changing it re-points the bindings. The
 * major mode chooses the visible control groups, and these set the waveform's width.
 */
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Event.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "model/files/FileUtils.h"
#include "model/viewspec/Binding.h"
#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/editors/audio/ZCBufferParent.h"
#include "oc_ctl/editors/audio/ZCNewAudioBufferCtlr.h"
#include "oc_ctl/editors/audio/ZVAudioOverview.h"
#include "oc_ctl/editors/audio/ZVBufferListItem.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "oc_ctl/windows/dialogs/ZCItemDetailCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVMSampBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVNumberBox.h"
#include "views/displays/ZVMeter.h"
#include "views/wells/ZVDragWells.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace ostrel_oc_ctl {

namespace {

using ostrel_views::ZVBlock;
using ostrel_views::ZVButton;
using ostrel_views::ZVLabel;
using ostrel_views::ZVMenuButton;
using ostrel_views::ZVMSampBox;
using ostrel_views::ZVView;
using ostrel_views::ZVViewManager;

// Sizes the layout builder starts from. The live main view may have another width later, so
// updateWaveformWidth() measures the view and does not use this constant.
constexpr float kBufMainWidth = 640;
constexpr float kBufMainHeight = ZVBufferListItem::kPreferredHeight;
constexpr float kBufSlicePrefsWidth = 180;

// The record group right of the waveform (140 wide) and the looper group left of it (115 more).
void buildBufferRecordWidgets(ZCLayout& layout, QWidget* main, float w)
{
    // All x positions hang off this right edge. With w = 640, right is 628 and the record group
    // starts at rx = 628 - 136 = 492. The widths subtracted in waveformWidthFor() depend on these
    // positions, so the two must change together.
    const float right = w - 12;
    // The null pointer passed as the first argument only carries the widget's type, which T takes
    // from it; it is not dereferenced.
    auto add = [&](auto* tag, const char* role, float x, float y, float bw, float bh) {
        using T = std::remove_pointer_t<decltype(tag)>;
        addKitView<T>(layout, QString::fromLatin1(role), main, QRectF(x, y, bw, bh));
    };
    const float rx = right - 136;
    add((ZVButton*)nullptr, "recBtn", rx, 80, 40, 20);
    add((ZVLabel*)nullptr, "feedbackLbl", rx + 44, 97, 34, 14);
    add((ostrel_views::ZVKnob*)nullptr, "feedbackKnob", rx + 48, 72, 26, 26);
    add((ostrel_views::ZVNumberBox*)nullptr, "feedbackNumBox", rx + 44, 56, 34, 14);
    add((ZVLabel*)nullptr, "inputLvlLbl", rx + 82, 97, 34, 14);
    add((ostrel_views::ZVKnob*)nullptr, "inputLvlKnob", rx + 86, 72, 26, 26);
    add((ostrel_views::ZVNumberBox*)nullptr, "inputLvlNumBox", rx + 82, 56, 34, 14);
    add((ostrel_views::ZVMeter*)nullptr, "levelMeter", right - 12, 14, 12, 86);
    add((ZVLabel*)nullptr, "bufferAudioInLabel", rx, 34, 40, 12);
    add((ZVMenuButton*)nullptr, "bufferAudioInMenu", rx, 14, 70, 16);
    // Three columns 36 wide (their four-letter captions need the width) 2 apart, ending 3 short
    // of the record button.
    const float lx = rx - 3 - (3 * 36 + 2 * 2);
    // The first three fill the upper row (y = 78) and the rest the lower one (y = 50), since y
    // grows upwards. With w = 640, lx = 492 - 3 - 112 = 377, so the columns start at 377, 415 and
    // 453 and the last one ends at 489.
    const char* looper[] = {"overdubBtn", "multiplyBtn", "replaceBtn", "undoBtn", "redoBtn", "clearBtn"};
    for (int i = 0; i < 6; ++i)
        add((ZVButton*)nullptr, looper[i], lx + float(i % 3) * 38, i < 3 ? 78 : 50, 36, 20);
}

// The record, looper and multiply settings of the buffer-settings view; the last five stay
// hidden (they follow the module, nobody changes them here).
void buildBufferRecordPrefs(ZCLayout& layout, QWidget* prefs, float ph)
{
    const char* rows[][2] = {{"recEnableLbl", "recEnableMenuBtn"},
                             {"recStyleLbl", "recStyleMenuBtn"},
                             {"autoSaveRecLabel", "autoSaveRecMenuBtn"}};
    for (int i = 0; i < 3; ++i) {
        const float y = ph - 48 - float(i) * 22;
        addKitView<ZVLabel>(layout, QString::fromLatin1(rows[i][0]), prefs, QRectF(10, y, 150, 16));
        addKitView<ZVMenuButton>(layout, QString::fromLatin1(rows[i][1]), prefs, QRectF(166, y, 60, 16));
    }
    const char* hidden[][2] = {{"autoSliceLbl", "autoSliceMenuBtn"},
                               {"allocMultBufferLbl", "allocMultBufferMenuBtn"},
                               {"multBufferFracLbl", "multBufferFracMenuBtn"},
                               {"multQuantizeLbl", "multQuantizeMenuBtn"}};
    for (int i = 0; i < 4; ++i) {
        const float y = ph - 48 - float(i) * 22;
        addKitView<ZVLabel>(layout, QString::fromLatin1(hidden[i][0]), prefs, QRectF(250, y, 120, 16));
        addKitView<ZVMenuButton>(layout, QString::fromLatin1(hidden[i][1]), prefs, QRectF(376, y, 60, 16));
    }
    addKitView<ZVLabel>(layout, QStringLiteral("recThresholdLbl"), prefs, QRectF(250, 4, 90, 16));
    addKitView<ostrel_views::ZVKnob>(layout, QStringLiteral("recThresholdKnob"), prefs, QRectF(346, 2, 26, 26));
    // How slices become zones: the note-assignment mode, the first note and the MIDI channel.
    const char* notes[][3] = {{"noteAssnModeLbl", "noteAssnModeMenuBtn", "m"},
                              {"noteStartLbl", "noteStartNumBox", "n"},
                              {"noteChannelLbl", "noteChannelMenuBtn", "m"}};
    for (int i = 0; i < 3; ++i) {
        const float y = ph - 48 - float(i) * 22;
        addKitView<ZVLabel>(layout, QString::fromLatin1(notes[i][0]), prefs, QRectF(444, y, 110, 16));
        // The third entry of a row picks the widget type: 'm' makes a menu button, anything else a
        // number box. The outlets are found by role and cast to a type later, so a wrong letter
        // here would leave that outlet null there.
        if (notes[i][2][0] == 'm')
            addKitView<ZVMenuButton>(layout, QString::fromLatin1(notes[i][1]), prefs, QRectF(558, y, 52, 16));
        else
            addKitView<ostrel_views::ZVNumberBox>(layout, QString::fromLatin1(notes[i][1]), prefs,
                                                  QRectF(558, y, 52, 16));
    }
}

// The three views of a buffer panel, each a box of its own in one holder (the row takes them
// out of it). Frames are y-up.
void buildBufferPanels(ZCLayout& layout)
{
    const float w = kBufMainWidth, h = kBufMainHeight;
    auto* holder = new ZCLayoutView();
    holder->resize(int(w), int(h));
    layout.addWindow(holder);
    auto* main = addKitView<ZVMSampBox>(layout, QStringLiteral("mainView"), holder, QRectF(0, 0, w, h));
    // Bottom of the title row. Because y grows upwards, later subtractions from top move down the
    // panel.
    const float top = h - 24;
    addKitView<ZVBlock>(layout, QStringLiteral("nameBlock"), main, QRectF(10, top + 2, 14, 14));
    addKitView<ZVLabel>(layout, QStringLiteral("nameLbl"), main, QRectF(30, top, 170, 18));
    const char* buttons[] = {"loadSampleBtn", "newBufferBtn", "speakBtn", "showPrefsBtn", "sliceModeBtn"};
    // Five buttons at a pitch of 50 start at 204, 254, 304, 354 and 404. The loop leaves x at 454,
    // which the clip well below uses, so adding a button moves the well as well.
    float x = 204;
    for (const char* role : buttons) {
        addKitView<ZVButton>(layout, QString::fromLatin1(role), main, QRectF(x, top + 1, 46, 16));
        x += 50;
    }
    addKitView<ZVMenuButton>(layout, QStringLiteral("actionMenu"), main, QRectF(w - 32, top - 1, 20, 20));
    // Clear of the "Slice" tab, whose rounded face reaches past its frame.
    addKitView<ostrel_views::ZVMidiClipWell>(layout, QStringLiteral("midiClipWell"), main, QRectF(x + 8, top, 18, 18));
    addKitView<ZVAudioOverview>(layout, QStringLiteral("audioOverview"), main, QRectF(10, top - 18, w - 22, 14));
    // The waveform ends at 8 + (top - 30) = top - 22, which is 4 below the overview's lower edge
    // at top - 18. The full width given here is the one for no controls beside it;
    // updateWaveformWidth() narrows it.
    addKitView<ZVAudioWaveView>(layout, QStringLiteral("audioWaveView"), main, QRectF(10, 8, w - 22, top - 30));

    buildBufferRecordWidgets(layout, main, w);

    // The settings views are smaller than the main view by the row's inset on both sides, and the
    // rows inside them are placed down from ph.
    const float pw = w - 2 * ZVBufferListItem::kInset, ph = h - 2 * ZVBufferListItem::kInset;
    auto* prefs = addKitView<ZVMSampBox>(layout, QStringLiteral("prefsView"), holder, QRectF(0, 0, pw, ph));
    buildBufferRecordPrefs(layout, prefs, ph);
    addKitView<ZVLabel>(layout, QStringLiteral("prefsTitleLbl"), prefs, QRectF(10, ph - 24, 200, 16));
    addKitView<ZVButton>(layout, QStringLiteral("hidePrefsBtn"), prefs, QRectF(pw - 62, 8, 52, 18));

    const float sw = kBufSlicePrefsWidth;
    auto* slice = addKitView<ZVMSampBox>(layout, QStringLiteral("slicePrefsView"), holder, QRectF(0, 0, sw, ph));
    addKitView<ZVLabel>(layout, QStringLiteral("slicePrefsTitleLbl"), slice, QRectF(8, ph - 22, 64, 16));
    // Slice analysis: mode, then the grid's count or the automatic analysis' sensitivity and
    // minimum length, the tail and the length in beats, and the tempo the slices give.
    const char* sliceRows[][3] = {{"sliceModeLbl", "sliceModeMenuBtn", "m"},
                                  {"numSlicesLbl", "numSlicesMenuBtn", "m"},
                                  {"sliceSenseLbl", "sliceSenseNumBox", "n"},
                                  {"sliceMinLengthLbl", "sliceMinLengthNumBox", "n"},
                                  {"sliceTailLbl", "sliceTailMenuBtn", "m"},
                                  {"sliceBeatLengthLbl", "sliceBeatLengthNumBox", "n"}};
    for (int i = 0; i < 6; ++i) {
        // The count shares its row with the sensitivity: one of them shows.
        const int row = i == 1 ? 1 : (i >= 2 ? i - 1 : i);
        // The six entries land on rows 0, 1, 1, 2, 3 and 4, so the last one sits at ph - 35 - 52 =
        // ph - 87. A further row would come 13 lower, towards the buttons at the bottom, which
        // reach up to y = 24.
        const float y = ph - 35 - float(row) * 13;
        addKitView<ZVLabel>(layout, QString::fromLatin1(sliceRows[i][0]), slice, QRectF(4, y, 86, 13));
        if (sliceRows[i][2][0] == 'm')
            addKitView<ZVMenuButton>(layout, QString::fromLatin1(sliceRows[i][1]), slice, QRectF(94, y, 60, 12));
        else
            addKitView<ostrel_views::ZVNumberBox>(layout, QString::fromLatin1(sliceRows[i][1]), slice,
                                                  QRectF(94, y, 60, 12));
    }
    addKitView<ZVLabel>(layout, QStringLiteral("calcTempoLbl"), slice, QRectF(74, ph - 22, sw - 80, 16));
    addKitView<ZVButton>(layout, QStringLiteral("sliceBtn"), slice, QRectF(4, 6, 104, 18));
    addKitView<ZVButton>(layout, QStringLiteral("hideSlicePrefsBtn"), slice, QRectF(114, 6, 56, 18));
}

// Registers the builder during static initialisation, under the same name that loadPrimaryNib()
// asks for. The constructor mentions the constant so that it counts as used.
const bool kBufferLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCBufferCtlr::kLayoutName), buildBufferPanels);
    return true;
}();

// Covers 5001 to 5998, with 5999 left out. construct() uses it to separate the bindings that
// follow a zone from those that follow the buffer.
bool isZoneMarkerParam(uint32_t id) { return id >= 5001 && id < 5999; }

} // namespace

// Builds the whole panel at once. A virtual call made from construct() at this point reaches this
// class's version, since no derived part exists yet; the deferring constructor leaves the call to
// construct() for later.
ZCBufferCtlr::ZCBufferCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                           const QString& refStr, uint32_t bufferIndex)
    : ZCBufferCtlr(moduleName, eid, parent, refStr, bufferIndex, DeferConstruction{})
{
    construct();
}

// Sets up identity only: no layout, widgets or cache exist until construct() has run. parent_ is
// null when the parent does not implement ZCBufferParent, which is why its uses in this code test
// it first.
ZCBufferCtlr::ZCBufferCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                           const QString& refStr, uint32_t bufferIndex, DeferConstruction)
    : ZCBindingCtlr(moduleName, eid, parent, refStr), parent_(dynamic_cast<ZCBufferParent*>(parent))
{
    (void)kBufferLayoutRegistered;
    bufferIndex_ = bufferIndex;
    if (bufferIndex > kMaxBufferIndex) {
        // A module holds at most 32 buffers: a panel for any other index binds nothing.
        error("ZCBufferCtlr, buffer index %u refused (0 to %u)\n", unsigned(bufferIndex), unsigned(kMaxBufferIndex));
        // valid_ records the refusal, while the index is clamped so that later uses of
        // bufferIndex_ stay in range. This differs from setBufferIndex(), which keeps the old
        // index.
        valid_ = false;
        bufferIndex_ = kMaxBufferIndex;
    }
}

// Takes ownership and drops the layout held before. The view pointers are looked up once, in
// construct(), so a layout set after that does not change them, and this class's loadPrimaryNib()
// assigns the same member.
void ZCBufferCtlr::setPrimaryLayout(std::unique_ptr<ZCLayout> layout) { layout_ = std::move(layout); }

ZCBufferCtlr::~ZCBufferCtlr()
{
    // The views hold a plain pointer to the cache, which this object owns. Clearing it first keeps
    // a view from asking for points from a cache that is gone.
    if (audioWaveView_) audioWaveView_->setDataSource(nullptr);
    if (audioOverview_) audioOverview_->setDataSource(nullptr);
    // The row goes first (it hands the views back), then the views, then their holder.
    delete bufferListItem_.data();
    // Only views that were moved out of the holder are deleted here. One whose parent is still the
    // layout's root is left to go with that root, since deleting it here as well would mix two
    // owners.
    for (ZVMSampBox* v : {mainView_, prefsView_, slicePrefsView_}) {
        if (v && layout_ && layout_->root() && v->parentWidget() != layout_->root()) delete v;
    }
}

void ZCBufferCtlr::loadPrimaryNib() { layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName)); }

// Looks up each widget by role, configures it, binds it and then loads the module's values. A role
// that is missing or has another type gives a null pointer and its setup is skipped, so a layout
// may leave widgets out. Without any layout it stops early, with no cache made, and that is why
// the forwarding methods test audioCacheCtlr_.
void ZCBufferCtlr::construct()
{
    // 1. The layout.
    bufferListItem_ = nullptr;
    loadPrimaryNib();
    if (!layout_) return;
    auto outlet = [this](const char* role) { return layout_->outlet(QString::fromLatin1(role)); };
    mainView_ = dynamic_cast<ZVMSampBox*>(outlet("mainView"));
    prefsView_ = dynamic_cast<ZVMSampBox*>(outlet("prefsView"));
    slicePrefsView_ = dynamic_cast<ZVMSampBox*>(outlet("slicePrefsView"));
    ZVViewManager& vm = ZVViewManager::instance();
    const QColor samplerBg = vm.getColor(QStringLiteral("SamplerBg1"));
    const QColor gray0 = vm.getColor(QStringLiteral("Gray0Clr"));

    // 2. The three views.
    if (mainView_) mainView_->setDrawBackground(false);
    for (ZVMSampBox* v : {mainView_, prefsView_, slicePrefsView_}) {
        if (!v) continue;
        // The three boxes report to this object, so a touch on them can reach viewTouched(), which
        // makes this the current buffer.
        v->setDelegate(this);
        v->setBorderColor(gray0);
        v->setDrawTopBorder(false);
        v->setDrawLeftBorder(false);
        v->setDrawBottomBorder(false);
        v->setDrawRightBorder(false);
    }
    for (ZVMSampBox* v : {prefsView_, slicePrefsView_})
        if (v) {
            v->setBackgroundColor(samplerBg);
            v->setDrawBackground(true);
        }

    // 3. State.
    bufferLengthInSeconds_ = 0;
    bufferNumChannels_ = 0;
    audioInputIndex_ = 0;
    audioInputLevel_ = 1.0f;
    recControlsVisible_ = looperControlsVisible_ = false;
    needLoopMultiplyBufferRealloc_ = 0;
    sliceEditsSyncd_ = false;

    // 4. The cache, on the same module.
    audioCacheCtlr_ = std::make_unique<ZCAudioCacheCtlr>(moduleName(), moduleEid(), this, refString());
    // The cache must exist before steps 7 and 8, which hand it to both waveform views as their
    // data source. Its requests come back to this object through getWaveSegment() and
    // getWaveUpdateFrom().
    audioCacheCtlr_->setDelegate(this);

    // 5. Buttons.
    loadSampleBtn_ = dynamic_cast<ZVButton*>(outlet("loadSampleBtn"));
    speakBtn_ = dynamic_cast<ZVButton*>(outlet("speakBtn"));
    newBufferBtn_ = dynamic_cast<ZVButton*>(outlet("newBufferBtn"));
    showPrefsBtn_ = dynamic_cast<ZVButton*>(outlet("showPrefsBtn"));
    hidePrefsBtn_ = dynamic_cast<ZVButton*>(outlet("hidePrefsBtn"));
    hideSlicePrefsBtn_ = dynamic_cast<ZVButton*>(outlet("hideSlicePrefsBtn"));
    sliceModeBtn_ = dynamic_cast<ZVButton*>(outlet("sliceModeBtn"));
    sliceBtn_ = dynamic_cast<ZVButton*>(outlet("sliceBtn"));
    // These tags are fixed constants, unlike the ones taken in sequence for bindings.
    // viewChangedIntValue() switches on them before it consults any binding, so a tag listed here
    // needs a case there or it falls through to the bindings.
    const std::tuple<ZVButton*, int32_t, const char*, int32_t> buttons[] = {
        {showPrefsBtn_, kTagShowPrefs, "Prefs", 0},       {loadSampleBtn_, kTagLoad, "Load", 1},
        {speakBtn_, kTagSpeak, "Spk", 1},                 {newBufferBtn_, kTagNewBuffer, "New", 1},
        {hidePrefsBtn_, kTagHidePrefs, "Done", 1},        {hideSlicePrefsBtn_, kTagHideSlicePrefs, "Done", 1},
        {sliceBtn_, kTagSlice, "Update Slices", 1},       {sliceModeBtn_, kTagSliceMode, "Slice", 0},
    };
    for (const auto& [b, tag, text, mode] : buttons) {
        if (!b) continue;
        b->setTag(tag);
        b->setLabel(QString::fromLatin1(text));
        b->setMode(mode);
        b->setDelegate(this);
    }
    if (showPrefsBtn_) showPrefsBtn_->setIntValue(0);

    // 6. Name label and swatch.
    nameLbl_ = dynamic_cast<ZVLabel*>(outlet("nameLbl"));
    if (nameLbl_) {
        nameLbl_->setLabel(QString());
        nameLbl_->setJustification(0);
        nameLbl_->setEditable(true);
        nameLbl_->setFontAttrKey(QStringLiteral("ZGroupTitleFont"));
        nameLbl_->setTextColor(vm.getColor(QStringLiteral("Gray9Clr")));
        // A mouse press on the label has to be reported even when no text is edited, because
        // viewChangedIntValue() answers this tag by making the buffer current.
        nameLbl_->setNotifyOnMouseDown(true);
        // Names the drag type of the label. The bytes behind it come from
        // getPasteboardDataForViewWithTag(), which answers for this label's tag alone.
        nameLbl_->setPasteboardDataType(QStringLiteral("ZevovBufferRef"));
        nameLbl_->setTag(takeTag());
        nameLbl_->setDelegate(this);
    }
    nameBlock_ = dynamic_cast<ZVBlock*>(outlet("nameBlock"));
    if (nameBlock_) {
        setupBlock(nameBlock_);
        nameBlock_->setViewStyle(7);
        nameBlock_->setDrawBackground(true);
        nameBlock_->setBackgroundColor(QColor(128, 128, 128));
        nameBlock_->setMainColor(QColor(128, 128, 128));
    }

    // 7 and 8. Overview and waveform editor, each bound to this buffer and fed by the cache;
    // the tags their bindings take are kept for re-pointing.
    const int32_t viewTagsStart = nextTagNum_;
    audioOverview_ = dynamic_cast<ZVAudioOverview*>(outlet("audioOverview"));
    if (audioOverview_) {
        setupAudioOverviewZEvov(audioOverview_, int32_t(bufferIndex_));
        audioOverview_->setDataSource(audioCacheCtlr_.get());
        audioOverview_->setWaveDelegate(this);
        audioCacheCtlr_->setAudioOverview(audioOverview_);
    }
    audioWaveView_ = dynamic_cast<ZVAudioWaveView*>(outlet("audioWaveView"));
    if (audioWaveView_) {
        setupAudioWaveViewZEvov(audioWaveView_, int32_t(bufferIndex_));
        audioWaveView_->setDataSource(audioCacheCtlr_.get());
        audioWaveView_->setWaveDelegate(this);
        audioCacheCtlr_->setAudioWaveView(audioWaveView_);
        audioWaveView_->setUpperRightLabel(QString());
        audioWaveView_->setUpperCenterLabel(QString());
        audioWaveView_->setLowerCenterLabel(QString());
        audioWaveView_->setTextColor(vm.getColor(QStringLiteral("Gray3Clr")));
        audioWaveView_->setContextualMenu(vm.getMenuShared(QStringLiteral("ZEvovWaveView")));
        if (!allowContextualAudioMenu()) audioWaveView_->setAllowContextualMenu(false);
    }
    // Every tag from viewTagsStart up to nextTagNum_ was taken by the two view setups above, so
    // nothing else may take a tag in between or it would be sorted in here too. Zone marker
    // parameters go to one list, re-pointed by directSampleLoopMarkersToZone(); the rest go to the
    // list that follows the buffer index. Bindings that are not parameter bindings are passed
    // over.
    for (int32_t tag = viewTagsStart; tag < nextTagNum_; ++tag) {
        auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(bindingForTag(tag));
        if (!binding) continue;
        if (isZoneMarkerParam(binding->getParamId()))
            zoneMarkerTags_.push_back(tag);
        else
            zoomAndWaveTags_.push_back(tag);
    }

    // 9. "Slice" and the action menu.
    const QColor white(255, 255, 255);
    if (sliceModeBtn_) {
        sliceModeBtn_->setViewStyle(0);
        sliceModeBtn_->setDetail1Color(white);
        sliceModeBtn_->setAllCornerStyles(1);
        sliceModeBtn_->setCornerRadius(7.0f);
        sliceModeBtn_->setDrawBorder(false);
    }
    actionMenu_ = dynamic_cast<ZVMenuButton*>(outlet("actionMenu"));
    if (actionMenu_) {
        actionMenu_->setMenuMode(1);
        actionMenu_->setViewStyle(0);
        actionMenu_->setTag(kTagActionMenu);
        actionMenu_->setDelegate(this);
        actionMenu_->setMainColor(white);
        actionMenu_->setDetail1Color(white);
        actionMenu_->setAllCornerStyles(1);
        actionMenu_->setCornerRadius(7.0f);
        actionMenu_->setDrawBorder(false);
    }
    for (const char* role : {"prefsTitleLbl", "slicePrefsTitleLbl"})
        if (auto* l = dynamic_cast<ZVLabel*>(outlet(role))) {
            l->setJustification(0);
            l->setFontAttrKey(QStringLiteral("ZGroupTitleFont"));
            l->setTextColor(vm.getColor(QStringLiteral("Gray9Clr")));
            // The first letter tells the two roles apart: "prefsTitleLbl" gets "Buffer Settings"
            // and "slicePrefsTitleLbl" gets "Slices".
            l->setLabel(QString::fromLatin1(role[0] == 'p' ? "Buffer Settings" : "Slices"));
        }

    // 10. Record and looper widgets.
    setupRecordAndLooperWidgets();

    setupSliceWidgets();

    // 11. Values from the module.
    setupSubscriptionsAndModuleMeta();
    subscribeToChangedParamsProp();
    // Only the direct children of the three boxes are collected. A recursive search would also
    // return the inner parts of composite controls, which are not widgets of this panel.
    QList<QWidget*> views;
    for (ZVMSampBox* v : {mainView_, prefsView_, slicePrefsView_})
        if (v) views += v->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    updateSubViewsFromBindings(views);
    updateViewsFromBindings();
    setupParamDetailMenus();

    // 12. Colours.
    for (ZVButton* b : {loadSampleBtn_, speakBtn_, newBufferBtn_, showPrefsBtn_, hidePrefsBtn_, hideSlicePrefsBtn_,
                        sliceModeBtn_, sliceBtn_})
        if (b) b->setBackgroundColor(samplerBg);
    if (actionMenu_) actionMenu_->setBackgroundColor(samplerBg);
    if (audioWaveView_) audioWaveView_->setBorderColor(samplerBg);
    if (audioOverview_) audioOverview_->setBorderColor(samplerBg);
    // Hue runs from 0 to 1 here: 0.125 is 45 degrees, an amber for slices that no longer match
    // their settings, and 0.5 is 180 degrees, a cyan for slices that do.
    slicesNotSyncdColor_ = QColor::fromHsvF(0.125f, 0.85f, 1.0f, 1.0f);
    slicesSyncdColor_ = QColor::fromHsvF(0.5f, 0.9f, 1.0f, 1.0f);
    if (showPrefsBtn_) {
        showPrefsBtn_->setDrawBackground(false);
        showPrefsBtn_->setDrawBorder(false);
    }
    for (ZVButton* b : {loadSampleBtn_, speakBtn_, newBufferBtn_, hidePrefsBtn_, hideSlicePrefsBtn_})
        if (b) b->setDrawBorder(false);

    // 13. Visibility by mode.
    hideRecControls();
    hideLooperControls();
    setupAccordingToMajorMode();
    updateWaveformWidth();
    if (sliceBtn_) sliceBtn_->setMainColor(slicesNotSyncdColor_);
    setSliceEditsSyncd(false);
    subclassUpdateLayout();
}

// ---- identity ----

void ZCBufferCtlr::setBufferIndex(uint32_t index)
{
    // A refused index leaves the old one and its bindings as they were. An accepted one is stored
    // first, because updateIndexesForAllBindings() reads bufferIndex_.
    if (index > kMaxBufferIndex) {
        error("ZCBufferCtlr.setBufferIndex, index %u refused\n", unsigned(index));
        return;
    }
    bufferIndex_ = index;
    updateIndexesForAllBindings();
}

// Buffers are counted from 1 in text, so index 0 reads "Buffer 1". Without a parent the prefix
// part is empty.
QString ZCBufferCtlr::getParamDescriptionPrefix() const
{
    const QString prefix = parent_ ? parent_->bufferDescriptionPrefix() : QString();
    return QStringLiteral("%1 : Buffer %2 :").arg(prefix).arg(bufferIndex_ + 1);
}

// Makes the row on the first call and returns the same one afterwards. It starts without a parent
// widget, takes its size from the main view and is handed all three views. The destructor deletes
// it, and does so before the views it shows.
ZVBufferListItem* ZCBufferCtlr::bufferListItem()
{
    if (!bufferListItem_) {
        const QSizeF size = mainView_ ? mainView_->frame().size() : QSizeF(0, 0);
        auto* item = new ZVBufferListItem(QRectF(QPointF(0, 0), size), nullptr);
        item->setMainView(mainView_, prefsView_, slicePrefsView_);
        item->setNeonColor(color());
        item->layoutView();
        item->setEnableNeon(enableNeon());
        bufferListItem_ = item;
    }
    return bufferListItem_;
}

// The label itself is the store for the name; no separate member keeps it. Without a label the
// name is empty and setName() does nothing.
QString ZCBufferCtlr::name() const { return nameLbl_ ? nameLbl_->label() : QString(); }

void ZCBufferCtlr::setName(const QString& name)
{
    if (!nameLbl_) return;
    nameLbl_->setLabel(name);
    nameLbl_->update();
}

// The swatch's background is the store for the colour. Without a swatch the result is an invalid
// QColor, which a caller can tell from a real one.
QColor ZCBufferCtlr::color() const { return nameBlock_ ? nameBlock_->backgroundColor() : QColor(); }

void ZCBufferCtlr::setColor(const QColor& color)
{
    if (nameBlock_) {
        nameBlock_->setBackgroundColor(color);
        nameBlock_->setMainColor(color);
    }
    // A row that does not exist yet needs no update: bufferListItem() reads color() when it makes
    // one.
    if (bufferListItem_) bufferListItem_->setNeonColor(color);
}

// Kept in the waveform view's upper left label, so there is no sample name without that view.
QString ZCBufferCtlr::sampleName() const { return audioWaveView_ ? audioWaveView_->upperLeftLabel() : QString(); }

void ZCBufferCtlr::setSampleName(const QString& name)
{
    if (audioWaveView_) audioWaveView_->setUpperLeftLabel(name);
}

int32_t ZCBufferCtlr::sampleNameLabelWidth() const
{
    return audioWaveView_ ? audioWaveView_->upperLeftLabelWidth() : 0;
}

void ZCBufferCtlr::updateBufferDesc(const QString& desc)
{
    if (audioWaveView_) audioWaveView_->setUpperRightLabel(desc);
}

void ZCBufferCtlr::setCurrZoneName(const QString& name)
{
    if (audioWaveView_) audioWaveView_->setLowerCenterLabel(QStringLiteral("Curr Zone: %1").arg(name));
}

void ZCBufferCtlr::runAddModulationDialogFor(uint32_t paramId, uint32_t index)
{
    if (parent_) parent_->runAddModulationDialogForParam(paramId, index);
}

// ---- waveform cache plumbing ----

void ZCBufferCtlr::getWaveSegment(uint32_t segment, uint32_t zoom, uint32_t segmentSize, uint32_t bufferFrames)
{
    // Passing this panel along lets the parent tell which buffer the points are for. The answer
    // returns through updateAudioWaveSegment(). Without a parent the request is dropped.
    if (parent_) parent_->getWaveSegment(segment, zoom, segmentSize, bufferFrames, this);
}

// The same route as getWaveSegment(), for a range of changed frames; the answer returns through
// handleAudioWaveUpdateFrom().
void ZCBufferCtlr::getWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                     uint32_t bufferFrames)
{
    if (parent_) parent_->getWaveUpdateFrom(start, size, zoom, segment, bufferFrames, this);
}

// First step after the buffer's contents change: the cache decides which parts it must ask for
// again, and those requests leave through getWaveUpdateFrom() or getWaveSegment().
void ZCBufferCtlr::updateWaveCacheFromStart(uint32_t start, uint32_t size, uint32_t totalSize)
{
    if (audioCacheCtlr_) audioCacheCtlr_->updateWaveCacheFromStart(start, size, totalSize);
}

void ZCBufferCtlr::updateAudioWaveSegment(const ostrel_model::MediaBuffer* buffer, uint32_t segment, uint32_t zoom,
                                          bool newFlag)
{
    if (audioCacheCtlr_) audioCacheCtlr_->updateAudioWaveSegment(buffer, segment, zoom, newFlag);
}

void ZCBufferCtlr::handleAudioWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                             const ostrel_model::MediaBuffer* buffer, uint32_t buffSize)
{
    if (audioCacheCtlr_) audioCacheCtlr_->handleAudioWaveUpdateFrom(start, size, zoom, segment, buffer, buffSize);
}

// ---- views' reports ----

ZVButton* ZCBufferCtlr::button(int32_t tag) const
{
    // Searches the buttons with fixed tags. The action menu is not among them, so its tag gives
    // null, as does that of a button the layout lacks.
    for (ZVButton* b : {showPrefsBtn_, loadSampleBtn_, speakBtn_, newBufferBtn_, hidePrefsBtn_, hideSlicePrefsBtn_,
                        sliceBtn_, sliceModeBtn_})
        if (b && b->tag() == tag) return b;
    return nullptr;
}

void ZCBufferCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    // The fixed tags end here with a return and do not reach the bindings. Other tags go to the
    // base class first and are then offered to the record and slice handlers. Buttons act on the
    // value 1 only, so the report of a release does not repeat the command.
    switch (tag) {
    case kTagSliceMode:
        if (value == 1) setSlicePrefsVisible(true);
        return;
    case kTagSlice:
        if (value == 1) applySliceEdits();
        return;
    case kTagHideSlicePrefs:
        if (value == 1) {
            setSlicePrefsVisible(false);
            // The button disappears with the settings, so its value is put back to 0 here;
            // otherwise it would still show as pressed when they open again.
            if (hideSlicePrefsBtn_) hideSlicePrefsBtn_->setIntValue(0);
        }
        return;
    case kTagHidePrefs:
        if (value == 1) {
            setPrefsVisible(false);
            if (hidePrefsBtn_) hidePrefsBtn_->setIntValue(0);
            updateWarningLabels();
            // A pending reallocation waits until the settings are closed, so several changes made
            // while they are open lead to one event. Clearing the flag after sending keeps the
            // next close from sending it again.
            if (needLoopMultiplyBufferRealloc_) {
                sendEvent(kEvReallocMultiply, nullptr, ostrel_base::Integer::create(mm(), int32_t(bufferIndex_)),
                          ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
                needLoopMultiplyBufferRealloc_ = 0;
            }
        }
        return;
    case kTagNewBuffer:
        // The press alone; the release is not a menu choice.
        if (value == 1) doNewBufferDialog();
        return;
    case kTagActionMenu:
        switch (value) {
        case kActionLoad: doLoadSampleDialog(); break;
        case kActionNewBuffer: doNewBufferDialog(); break;
        case kActionSpeak: doSpeakDialog(); break;
        case kActionSettings: setPrefsVisible(true); break;
        default: break;
        }
        return;
    // Presses of these two do nothing here, and returning keeps their tags away from the bindings.
    case kTagSpeak:
    case kTagShowPrefs:
        return;
    case kTagLoad:
        if (value == 1) doLoadSampleDialog();
        return;
    default:
        break;
    }
    ZCBindingCtlr::viewChangedIntValue(tag, value);
    // Runs after the base class has handled the tag. A press on the name label selects this
    // buffer, which the parent needs before a drag, as the drag data carries the parent's selected
    // row.
    if (nameLbl_ && tag == nameLbl_->tag()) setSelfAsCurrBuffer();
    recordViewChanged(tag, value);
    sliceViewChanged(tag, float(value), false);
}

void ZCBufferCtlr::viewChangedFloatValue(int32_t tag, float value)
{
    ZCBindingCtlr::viewChangedFloatValue(tag, value);
    // The last argument tells the slice handler that the value came as a float; the integer path
    // passes false with the value converted.
    sliceViewChanged(tag, value, true);
}

void ZCBufferCtlr::viewChangedContextualMenu(int32_t tag, int32_t index, const QString& menuKey, int32_t itemTag)
{
    if (menuKey != QLatin1String("ZEvovWaveView")) {
        ZCBindingCtlr::viewChangedContextualMenu(tag, index, menuKey, itemTag);
        return;
    }
    if (!audioWaveView_) return;
    const float a = audioWaveView_->selectionStart(), b = audioWaveView_->selectionEnd();
    // A selection can be dragged in either direction, so its ends are put in order: 70 and 30
    // become start 30 and end 70. The selection is ended below in any case, even when no parent
    // exists or the item is not handled.
    const float start = std::min(a, b), end = std::max(a, b);
    if (parent_) {
        switch (itemTag) {
        case 0: parent_->setRangeForCurrZoneOnBuffer(this, start, end); break;
        case 1: parent_->makeNewZoneOfTypeForBuffer(0, this, start, end); break;
        case 2: parent_->makeNewZoneOfTypeAndBufferFromBuffer(0, this, start, end); break;
        default: break; // "Export Audio From Selection" is not offered here
        }
    }
    audioWaveView_->endSelection();
}

void ZCBufferCtlr::viewChangedDraggedFiles(int32_t tag, int32_t index, const QStringList& paths, bool /*fromBrowser*/)
{
    // Only drops on the waveform count. Files that are not audio are left out, and if none remain
    // loadAudioFiles() changes nothing. The drop's index is passed on as the load action.
    if (!audioWaveView_ || tag != audioWaveView_->tag()) return;
    QStringList audio;
    for (const QString& path : paths)
        if (ostrel_model::FileUtils::isAudioFile(path.toUtf8().constData())) audio << path;
    loadAudioFiles(audio, index);
}

void ZCBufferCtlr::editViewItem(ZVView* /*view*/)
{
    ZCItemDetailCtlr* dialog = parent_ ? parent_->itemDetailCtlr() : nullptr;
    if (!dialog) return;
    dialog->setName(name());
    dialog->setColor(color());
    // Any result other than 1 leaves the name, the colour and the document's edited state alone.
    if (dialog->runModal() != 1) return;
    const QString newName = dialog->name();
    const QColor newColor = dialog->color();
    setName(newName);
    setColor(newColor);
    ostrel_base::MemoryManager* memory = mm();
    ostrel_base::Integer* which = ostrel_base::Integer::create(memory, int32_t(bufferIndex_));
    // The first property gets a clone of the index object and the second the original, so the two
    // changes do not share one key object.
    setProperty(kPropBufferName, static_cast<ostrel_base::Object*>(which->cloneWithMemoryManager(memory)),
                ostrel_base::String::create(memory, newName.toUtf8().constData()));
    setProperty(kPropBufferColor, which,
                ostrel_base::Color::create(memory, float(newColor.redF()), float(newColor.greenF()),
                                           float(newColor.blueF()), float(newColor.alphaF())));
    markEdited();
}

QByteArray ZCBufferCtlr::getPasteboardDataForViewWithTag(int32_t tag)
{
    if (!nameLbl_ || tag != nameLbl_->tag() || !parent_) return QByteArray();
    const uint32_t moduleIdValue = parent_->parentModuleId();
    const int32_t row = parent_->selectedBufferRow();
    // Eight bytes in the machine's own byte order: the module id in the first four and the
    // selected row in the last four. A reader of this drag type has to use the same layout. For
    // any tag but the label's the result is empty.
    QByteArray data(8, '\0');
    std::memcpy(data.data(), &moduleIdValue, 4);
    std::memcpy(data.data() + 4, &row, 4);
    return data;
}

QImage ZCBufferCtlr::dragImageForViewWithTag(int32_t /*tag*/)
{
    if (!parent_) return QImage();
    const QImage row = parent_->selectedBufferRowImage();
    // The picture is 16 pixels narrower than the row, so a row image that is not wider than that
    // would leave nothing to draw and gives a null image. A 640 pixel row gives one of 624, with
    // the cut at the right edge.
    if (row.isNull() || row.width() <= 16) return QImage();
    QImage picture(row.width() - 16, row.height(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(row.devicePixelRatio());
    // A new QImage has undefined contents, so it is cleared before the row is blended in at 85 %
    // opacity.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setOpacity(0.85);
    p.drawImage(QPointF(0, 0), row);
    return picture;
}

QPointF ZCBufferCtlr::dragPointForView(ZVView* view)
{
    if (!view) return QPointF(0, 0);
    // The negated origin moves the drag picture back from the label to the corner of the row: a
    // label at (30, 100) gives (-30, -100).
    const QPointF origin = view->frame().topLeft();
    return QPointF(-origin.x(), -origin.y());
}

void ZCBufferCtlr::viewTouched(ZVView* /*view*/) { setSelfAsCurrBuffer(); }

void ZCBufferCtlr::setSelfAsCurrBuffer()
{
    if (parent_) parent_->setCurrentBuffer(int32_t(bufferIndex_), true);
}

void ZCBufferCtlr::scrubPlayToLoc(float loc, ZVAudioWaveView* /*view*/)
{
    // The parent's scrub call carries only a location and no buffer, so this one must be made
    // current first or another buffer would be played.
    setSelfAsCurrBuffer();
    if (parent_) parent_->scrubPlayToLoc(loc);
}

// Turns a scroll distance into a new zoom window, in percent of the buffer, with 100 as the full
// effect. Scrolling up narrows the window around its centre to a width of 1: from 20 to 60, h is
// 19.5 and y = 100 gives 39.5 to 40.5. Scrolling down widens it.
std::pair<float, float> ZCBufferCtlr::zoomedWindow(float zs, float ze, float y)
{
    const float amount = std::min(std::fabs(y), 100.0f) * 0.01f;
    if (y >= 0) {
        const float h = (ze - zs) * 0.5f - 0.5f;
        return {zs + h * amount, ze - h * amount};
    }
    // The larger of the two gaps is used for both ends, so that y = -100 reaches the whole buffer.
    // From 20 to 60 the gap is 40: y = -50 moves each end by 20 and gives 0 to 80, while y = -100
    // gives 0 to 100 after the limits.
    const float e = std::max(100.0f - ze, zs);
    return {std::max(zs - e * amount, 0.0f), std::min(ze + e * amount, 100.0f)};
}

void ZCBufferCtlr::scrollAudioView(ZVAudioWaveView* view, float /*dx*/, float dy)
{
    if (!view) return;
    // The distance applies to the view's origZoomStart() and origZoomEnd(), so the result depends
    // on those two and dy, not on the values sent by earlier calls.
    const auto [start, end] = zoomedWindow(view->origZoomStart(), view->origZoomEnd(), dy);
    sendParam(kZoomStart, start);
    sendParam(kZoomEnd, end);
}

void ZCBufferCtlr::sendParam(uint32_t paramId, float value)
{
    // Through the bound widgets' own path, so that the view and the module agree.
    setFloatParam(value, paramId, bufferIndex_);
    const ostrel_base::ParamValue v = ostrel_base::ParamValue::fromFloat(value);
    // The value is also run through updateParamId(), as if the module had reported it, so widgets
    // bound to this parameter follow. The tag to ignore is 0 here.
    updateParamId(paramId, bufferIndex_, &v, 0);
}

void ZCBufferCtlr::handleEvent(ostrel_base::Event* event)
{
    // This event is used up here and is not offered to the base class, which gets all the others.
    if (event && event->getType() == kEvSaveSliceAnalysis) {
        handleSliceAnalysis(event);
        return;
    }
    ZCBindingCtlr::handleEvent(event);
}

void ZCBufferCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                 int32_t ignoreTag)
{
    // Values of other buffers reach the bindings' own index check untouched.
    if (value && index == bufferIndex_) {
        recordParamChanged(paramId, *value);
        // Parameter 6039 shows the slice settings for any non-zero value and hides them for 0, so
        // a change made elsewhere opens or closes them here too.
        if (paramId == 6039) setSlicePrefsVisible(value->asInt() != 0);
    }
    ZCBindingCtlr::updateParamId(paramId, index, value, ignoreTag);
}

// ---- commands ----

void ZCBufferCtlr::doLoadSampleDialog()
{
    ZCFileDialogRequest request;
    request.title = QStringLiteral("Load Audio Sample");
    request.nameFilters = {QStringLiteral("Audio Files (*.aiff *.aif *.AIF *.wav *.WAV *.sd2 *.SD2 *.mp3 *.MP3 "
                                          "*.m4a *.M4A)")};
    std::optional<QStringList> chosen = ZCFileDialogs::runForFiles(request);
    // A cancelled dialog returns no value, which is different from an empty list; loadAudioFiles()
    // deals with the latter.
    if (!chosen) return;
    loadAudioFiles(*chosen, 0);
}

void ZCBufferCtlr::loadAudioFiles(const QStringList& paths, int32_t loadAction)
{
    // A replace with nothing would empty the buffer: an empty list changes nothing.
    if (paths.isEmpty()) return;
    ostrel_base::MemoryManager* memory = mm();
    ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(memory, uint32_t(paths.size()));
    for (const QString& path : paths) list->add(ostrel_base::String::create(memory, path.toUtf8().constData()));
    // The key holds two integers in a fixed order, the buffer index and then the load action:
    // buffer 2 with action 0 gives 2, 0. The value holds the paths as UTF-8 strings.
    ostrel_base::ParamValueArray* where = ostrel_base::ParamValueArray::create(memory, 2);
    where->addInt(int32_t(bufferIndex_));
    where->addInt(loadAction);
    setProperty(kPropAudioFiles, where, list);
    markEdited();
}

void ZCBufferCtlr::doNewBufferDialog()
{
    ZCMainCtlr* main = mainCtlr();
    ZCNewAudioBufferCtlr* dialog = main ? main->newAudioBufferCtlr() : nullptr;
    if (!dialog) return;
    // The tempo is refreshed before each run, because the dialog belongs to the main controller
    // and the song's tempo may have changed since its last use.
    dialog->setTempo(float(main->tempo()));
    if (dialog->runModal() != 1) return;
    // The event carries the length in seconds and the index of the buffer to fill. Only a result
    // of 1 gets this far, so cancelling leaves the buffer and the edited state alone.
    sendEvent(kEvBlankOfLength, ostrel_base::Float::create(mm(), dialog->bufferLenInSeconds()),
              ostrel_base::Integer::create(mm(), int32_t(bufferIndex_)), ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
    markEdited();
}

void ZCBufferCtlr::markEdited()
{
    // Uses the general parent rather than parent_, so the document is marked even when the parent
    // does not implement ZCBufferParent.
    if (ZCController* p = parent()) p->setDocEdited(true);
}

// ---- modes and views ----

void ZCBufferCtlr::setupAccordingToMajorMode() { setupForMajorMode(parent_ ? parent_->majorMode() : kModeNone); }

// Shows the control and settings groups that belong to a mode and rebuilds the action menu. The
// custom mode sets the settings groups only and an unknown mode sets none, so in both the record
// and looper controls stay as they were.
void ZCBufferCtlr::setupForMajorMode(int32_t mode)
{
    // Shown first for every mode because only the slicer case hides it; switching away from the
    // slicer thus brings it back.
    if (hideSlicePrefsBtn_) hideSlicePrefsBtn_->show();
    switch (mode) {
    case kModeSampler:
        showRecControls();
        hideLooperControls();
        setLooperPrefsVisible(false);
        setSlicerPrefsVisible(false);
        setRecPrefsVisible(true);
        break;
    case kModeSlicer:
        hideRecControls();
        hideLooperControls();
        setLooperPrefsVisible(false);
        setSlicerPrefsVisible(true);
        setRecPrefsVisible(false);
        if (hideSlicePrefsBtn_) hideSlicePrefsBtn_->hide();
        break;
    case kModeLooper:
        showRecControls();
        showLooperControls();
        setLooperPrefsVisible(true);
        setSlicerPrefsVisible(false);
        setRecPrefsVisible(true);
        break;
    case kModeCustom:
        setLooperPrefsVisible(true);
        setSlicerPrefsVisible(true);
        setRecPrefsVisible(true);
        break;
    default:
        break;
    }
    // The menu is built anew because its items depend on the mode: the slicer has no "New Audio
    // Buffer" item, in step with the hidden button below.
    auto menu = std::make_shared<ostrel_views::ZVMenu>(80, QSizeF(20, 20));
    menu->addItemWithTitle(QStringLiteral("Load Audio File"), kActionLoad);
    if (mode != kModeSlicer) menu->addItemWithTitle(QStringLiteral("New Audio Buffer"), kActionNewBuffer);
    menu->addItemWithTitle(QStringLiteral("Buffer Settings"), kActionSettings);
    if (actionMenu_) actionMenu_->setZVMenu(menu);
    if (newBufferBtn_) newBufferBtn_->setHidden(mode == kModeSlicer);
    // Must come after the switch, since the width is worked out from the visibility flags set
    // there.
    updateWaveformWidth();
}

namespace {
// The entries are QPointers, so a widget that has been destroyed reads as null and is passed over.
void setGroupVisible(const std::vector<QPointer<ZVView>>& group, bool visible)
{
    for (const QPointer<ZVView>& v : group)
        if (v) v->setVisible(visible);
}
} // namespace

// Sets the flag and the widgets together but does not resize the waveform. A caller has to follow
// with updateWaveformWidth(), as setupForMajorMode() does, or the controls and the waveform may
// overlap.
void ZCBufferCtlr::showRecControls()
{
    recControlsVisible_ = true;
    setGroupVisible(recControls_, true);
}

void ZCBufferCtlr::hideRecControls()
{
    recControlsVisible_ = false;
    setGroupVisible(recControls_, false);
}

void ZCBufferCtlr::showLooperControls()
{
    looperControlsVisible_ = true;
    setGroupVisible(looperControls_, true);
}

void ZCBufferCtlr::hideLooperControls()
{
    looperControlsVisible_ = false;
    setGroupVisible(looperControls_, false);
}

void ZCBufferCtlr::setLooperPrefsVisible(bool visible) { setGroupVisible(looperPrefs_, visible); }
void ZCBufferCtlr::setSlicerPrefsVisible(bool visible) { setGroupVisible(slicerPrefs_, visible); }
void ZCBufferCtlr::setRecPrefsVisible(bool visible) { setGroupVisible(recPrefs_, visible); }

void ZCBufferCtlr::setPrefsVisible(bool visible)
{
    // In the custom mode the looper and auto-save settings depend on the record menu, so they are
    // worked out again here from its current item. The other modes keep what setupForMajorMode()
    // chose.
    if (parent_ && parent_->majorMode() == kModeCustom) {
        const bool recEnabled = recEnableMenu_ && recEnableMenu_->selectedItemTag() != 0;
        setLooperPrefsVisible(recEnabled);
        if (autoSaveLabel_) autoSaveLabel_->setVisible(recEnabled);
        if (autoSaveMenu_) autoSaveMenu_->setVisible(recEnabled);
    }
    if (ZVBufferListItem* row = bufferListItem()) row->setPrefsVisible(visible);
}

// Asks an existing row only. Calling bufferListItem() here would create the row merely to answer a
// question; without one the settings count as hidden.
bool ZCBufferCtlr::prefsVisible() const { return bufferListItem_ && bufferListItem_->prefsVisible(); }

bool ZCBufferCtlr::slicePrefsVisible() const { return bufferListItem_ && bufferListItem_->slicePrefsVisible(); }

// The slice settings win over the record controls, and the looper counts only while the record
// controls show. For a main width of 640 the results are 618 with nothing beside it, 429 with the
// slices, 478 with the record group and 363 with the looper too. The waveform starts at x = 10, so
// 478 ends at 488, 4 short of the record button at 492.
float ZCBufferCtlr::waveformWidthFor(float mainWidth, bool sliceVisible, bool recVisible, bool looperVisible)
{
    float width = mainWidth - 22;
    if (sliceVisible)
        width -= 189;
    else if (recVisible)
        width -= looperVisible ? 255 : 140;
    return width;
}

void ZCBufferCtlr::updateWaveformWidth()
{
    if (!audioWaveView_ || !mainView_) return;
    const float width = waveformWidthFor(float(mainView_->frame().width()), sliceControlsVisible_, recControlsVisible_,
                                         looperControlsVisible_);
    QRectF frame = audioWaveView_->frame();
    // A narrow panel can give a negative width: 200 with the record and looper groups is 200 - 22
    // - 255 = -77, which becomes 0. Position and height are kept.
    frame.setWidth(std::max(0.0f, width));
    audioWaveView_->setFrame(frame);
    // The overview above keeps to the waveform's width, clear of the controls beside it.
    if (audioOverview_) {
        QRectF strip = audioOverview_->frame();
        strip.setWidth(std::max(0.0f, width));
        audioOverview_->setFrame(strip);
    }
}

// ---- bindings ----

void ZCBufferCtlr::updateIndexesForAllBindings()
{
    auto point = [this](int32_t tag, uint32_t index) {
        if (auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(bindingForTag(tag)))
            binding->setIndex(int32_t(index));
    };
    // The general buffer bindings stay where they are when the parent reports isZarizaZez(); the
    // zoom and waveform bindings follow the buffer in either case. Zone marker bindings are left
    // out, since their index is a zone and not a buffer.
    if (!parent_ || !parent_->isZarizaZez())
        for (int32_t tag : bufferTags_) point(tag, bufferIndex_);
    for (int32_t tag : zoomAndWaveTags_) point(tag, bufferIndex_);
}

void ZCBufferCtlr::directSampleLoopMarkersToZone(uint32_t zone)
{
    // The bindings are pointed at the new zone before its values are asked for. In the other order
    // a value could meet a binding still set to the old zone and be turned away by its index
    // check.
    for (int32_t tag : zoneMarkerTags_)
        if (auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(bindingForTag(tag)))
            binding->setIndex(int32_t(zone));
    // Asks the module for the zone's current marker values, because changing a binding's index
    // does not by itself bring the views up to date.
    for (uint32_t id : {5012u, 5013u, 5014u, 5015u, 5011u, 5074u, 5070u}) getParam(id, zone, 0);
    if (audioWaveView_) audioWaveView_->setSampleLoopMarkersVisible(true);
}

void ZCBufferCtlr::hideSampleLoopMarkers()
{
    if (!audioWaveView_) return;
    audioWaveView_->setSampleLoopMarkersVisible(false);
    // The lower centre label holds the zone name written by setCurrZoneName(), so it is cleared
    // along with the markers it belongs to.
    audioWaveView_->setLowerCenterLabel(QString());
}

} // namespace ostrel_oc_ctl
