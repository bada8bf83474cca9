// ZCBufferCtlr: the panel of one sample buffer of the sampler module, shown as a row of the
// sampler panel's buffer list. It holds the buffer's name and colour swatch, the waveform editor
// and the overview strip (both drawn from the panel's own waveform cache, whose requests it
// passes to its parent and whose answers it passes back), the buttons that load, create and name
// the buffer, and three views: the main view, the buffer settings and the slice settings.
//
// Its widgets are bound to the module's per-buffer parameters (6001 to 6041, value index = the
// buffer index) and the waveform's markers to the current zone's parameters; when the buffers are
// moved the parent re-points them with setBufferIndex. Buffer-level commands go to the module:
// 1508 (load files), 1714 (a blank buffer), 1073 and 1075 (name and colour).
//
// The panel's code is split by concern: this file's .cpp holds construction and the commands;
// recording and looper controls and slicing come in files of their own.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/editors/audio/ZCAudioCacheCtlr.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel_views {
class ZVBlock;
class ZVBox;
class ZVButton;
class ZVLabel;
class ZVMenuButton;
class ZVMidiClipWell;
class ZVMSampBox;
class ZVView;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCBufferParent;
class ZCLayout;
class ZVAudioOverview;
class ZVBufferListItem;

class ZCBufferCtlr : public ZCBindingCtlr, public ZCAudioCacheDelegate, public ZVAudioWaveDelegate {
public:
    static constexpr const char* kLayoutName = "BufferPanelsProto";
    static constexpr uint32_t kMaxBufferIndex = 31;
    // Fixed widget tags.
    static constexpr int32_t kTagShowPrefs = -401;
    static constexpr int32_t kTagLoad = -402;
    static constexpr int32_t kTagSpeak = -403;
    static constexpr int32_t kTagActionMenu = -404;
    // The "New" button's own tag: it acts as the action menu's item 1, but on its press alone,
    // so that its release never reaches the menu's item 0 (which would open the load dialog).
    static constexpr int32_t kTagNewBuffer = -409;
    static constexpr int32_t kTagHidePrefs = -405;
    static constexpr int32_t kTagHideSlicePrefs = -406;
    static constexpr int32_t kTagSlice = -407;
    static constexpr int32_t kTagSliceMode = -408;
    // Module events and properties.
    static constexpr uint32_t kPropAudioFiles = 1508;
    static constexpr uint32_t kPropBufferName = 1073;
    static constexpr uint32_t kPropBufferColor = 1075;
    static constexpr uint32_t kEvBlankOfLength = 1714;
    static constexpr uint32_t kEvReallocMultiply = 1739;
    static constexpr uint32_t kEvSaveSliceAnalysis = 1743;
    static constexpr uint32_t kZoomStart = 6035;
    static constexpr uint32_t kZoomEnd = 6036;
    // Major modes of the module.
    enum MajorMode : int32_t { kModeNone = 0, kModeSampler = 1, kModeSlicer = 2, kModeLooper = 3, kModeCustom = 4 };
    // The action menu's items.
    enum ActionItem : int32_t { kActionLoad = 0, kActionNewBuffer = 1, kActionSpeak = 2, kActionSettings = 3 };

    // `parent` is the sampler panel (it must implement ZCBufferParent). A buffer index above 31
    // is refused: the panel is made, logs the refusal and binds nothing (valid() answers false).
    ZCBufferCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                 const QString& refStr, uint32_t bufferIndex);
    ~ZCBufferCtlr() override;
    bool valid() const { return valid_; }

    // ---- hooks of the drum-kit variant ----
    virtual void loadPrimaryNib();
    virtual bool enableNeon() const { return true; }
    virtual bool allowContextualAudioMenu() const { return true; }
    virtual void setCurrZoneName(const QString& name);
    virtual void updateWaveformWidth();
    virtual void hideSampleLoopMarkers();
    virtual void subclassUpdateLayout() {}

    // ---- identity ----
    uint32_t bufferIndex() const { return bufferIndex_; }
    void setBufferIndex(uint32_t index);
    ZCBufferParent* parentRuzirIdavezeCtlr() const { return parent_; }
    QString getParamDescriptionPrefix() const override;
    bool supportsModuleSettings() const { return false; }
    QString moduleSettingsDirName() const { return QString(); }
    bool isMinimized() const { return minimized_; }
    void setMinimized(bool minimized) { minimized_ = minimized; }
    ZVBufferListItem* bufferListItem();

    QString name() const override;
    void setName(const QString& name);
    QColor color() const;
    void setColor(const QColor& color);
    QString sampleName() const;
    void setSampleName(const QString& name);
    int32_t sampleNameLabelWidth() const;
    void updateBufferDesc(const QString& desc);
    ZVAudioWaveView* audioWaveView() const { return audioWaveView_; }
    ZVAudioOverview* audioOverview() const { return audioOverview_; }
    ZCAudioCacheCtlr* audioCacheCtlr() const { return audioCacheCtlr_.get(); }
    void runAddModulationDialogFor(uint32_t paramId, uint32_t index) override;

    // ---- waveform cache plumbing ----
    void getWaveSegment(uint32_t segment, uint32_t zoom, uint32_t segmentSize, uint32_t bufferFrames) override;
    void getWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                           uint32_t bufferFrames) override;
    void updateWaveCacheFromStart(uint32_t start, uint32_t size, uint32_t totalSize);
    void updateAudioWaveSegment(const ostrel_model::MediaBuffer* buffer, uint32_t segment, uint32_t zoom,
                                bool newFlag);
    void handleAudioWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                   const ostrel_model::MediaBuffer* buffer, uint32_t buffSize);

    // ---- views' reports ----
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedFloatValue(int32_t tag, float value) override;
    void viewChangedContextualMenu(int32_t tag, int32_t index, const QString& menuKey, int32_t itemTag) override;
    void viewChangedDraggedFiles(int32_t tag, int32_t index, const QStringList& paths, bool fromBrowser) override;
    void editViewItem(ostrel_views::ZVView* view) override;
    QByteArray getPasteboardDataForViewWithTag(int32_t tag) override;
    QImage dragImageForViewWithTag(int32_t tag) override;
    QPointF dragPointForView(ostrel_views::ZVView* view) override;
    void viewTouched(ostrel_views::ZVView* view) override;
    void scrubPlayToLoc(float loc, ZVAudioWaveView* view) override;
    void scrollAudioView(ZVAudioWaveView* view, float dx, float dy) override;
    void setSelfAsCurrBuffer();
    void handleEvent(ostrel_base::Event* event) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;

    // ---- commands ----
    void doLoadSampleDialog();
    void doNewBufferDialog();
    void doSpeakDialog() {}
    // Sends 1508 with the paths and [buffer, load action]; an empty list sends nothing.
    void loadAudioFiles(const QStringList& paths, int32_t loadAction);

    // ---- modes and views ----
    void setupAccordingToMajorMode();
    void setupForMajorMode(int32_t mode);
    void setPrefsVisible(bool visible);
    bool prefsVisible() const;
    void setSlicePrefsVisible(bool visible);
    bool slicePrefsVisible() const;
    void updateWarningLabels();
    void showRecControls();
    void hideRecControls();
    void showLooperControls();
    void hideLooperControls();
    void setLooperPrefsVisible(bool visible);
    void setSlicerPrefsVisible(bool visible);
    void setRecPrefsVisible(bool visible);
    bool recControlsVisible() const { return recControlsVisible_; }
    bool looperControlsVisible() const { return looperControlsVisible_; }
    bool sliceControlsVisible() const { return sliceControlsVisible_; }
    void setSliceEditsSyncd(bool syncd);
    bool sliceEditsSyncd() const { return sliceEditsSyncd_; }
    // Waveform width for a main view width and the three visibility flags.
    static float waveformWidthFor(float mainWidth, bool sliceVisible, bool recVisible, bool looperVisible);
    // The zoom window after a vertical zoom drag of `y` from [zs, ze] (percent).
    static std::pair<float, float> zoomedWindow(float zs, float ze, float y);

    // ---- recording and looper (ZCBufferCtlrRecording.cpp) ----
    void setRecControlsVisible(bool visible);
    void setLooperControlsVisible(bool visible);
    void showRecPrefs() { setRecPrefsVisible(true); }
    void hideRecPrefs() { setRecPrefsVisible(false); }
    void showLooperPrefs() { setLooperPrefsVisible(true); }
    void hideLooperPrefs() { setLooperPrefsVisible(false); }
    void setMultiplyCount(int32_t count);
    void updateUndoCount(int32_t a, int32_t b);
    void setRecEnabled(bool on);
    void setOverdubEnabled(bool on);
    void setMultiplyEnabled(bool on);
    void setUndoEnabled(bool on);
    void setRedoEnabled(bool on);
    void setButtonEnableFlags(uint32_t flags);
    // Play positions (percent) of up to 16 taps; a value that is not a ParamValueArray changes none.
    void updateDisplayForPlaybackTaps(ostrel_base::Object* positions);
    void setAudioInputIndex(uint32_t index);
    void setAudioInputLevelMM(float faderPos);
    void audioInputNewLevel(int32_t channel, float levelDb);
    bool isInLoopMode() const;
    bool beatSync() const { return beatSync_; }
    uint32_t audioInputIndex() const { return audioInputIndex_; }
    float audioInputLevel() const { return audioInputLevel_; }
    ostrel_views::ZVView* recordWidget(const char* role) const;

    // ---- slicing (ZCBufferCtlrSlicing.cpp) ----
    // Slice starts in percent of the buffer, ascending once sorted.
    const std::vector<float>& sliceInfoList() const { return sliceInfoList_; }
    bool hasSliceInfoList() const { return hasSliceList_; }
    void setSliceInfoList(const std::vector<float>* starts);
    void triggerNewAnalysis();
    void reloadSliceAnalysis();
    void saveSliceAnalysis();
    void applySliceEdits();
    void updateSlicePrefsForSliceMode();
    void currentZoneChanged();
    void setSliceTempo(float bpm);
    void updateNoteAssnCtls();
    // The standard MIDI file of the slices, dragged out of the clip well.
    void setMidiClipPath(const QString& path);
    QStringList getDraggingPropertyListForView(ostrel_views::ZVView* well) override;
    ostrel_views::ZVMidiClipWell* midiClipWell() const { return midiClipWell_; }
    int32_t numAudioSlicesForView(ZVAudioWaveView* view) override;
    float startLocForSlice(int32_t slice, ZVAudioWaveView* view) override;
    void insertSliceForLoc(float loc, ZVAudioWaveView* view) override;
    void selectSlice(int32_t slice, ZVAudioWaveView* view) override;
    void moveSlice(int32_t slice, float loc, ZVAudioWaveView* view) override;
    void sortSlicesForView(ZVAudioWaveView* view) override;
    void playSlice(int32_t slice, ZVAudioWaveView* view) override;
    void deleteSlice(int32_t slice, ZVAudioWaveView* view) override;
    // Where a slice at `loc` goes: before the first greater start, else at the end.
    static size_t sliceInsertionIndex(const std::vector<float>& starts, float loc);

    // ---- bindings ----
    void updateIndexesForAllBindings();
    void directSampleLoopMarkersToZone(uint32_t zone);

    // ---- widgets (tests and the drum-kit variant) ----
    ostrel_views::ZVMSampBox* mainView() const { return mainView_; }
    ostrel_views::ZVMSampBox* prefsView() const { return prefsView_; }
    ostrel_views::ZVMSampBox* slicePrefsView() const { return slicePrefsView_; }
    ostrel_views::ZVLabel* nameLabel() const { return nameLbl_; }
    ostrel_views::ZVBlock* nameBlock() const { return nameBlock_; }
    ostrel_views::ZVMenuButton* actionMenu() const { return actionMenu_; }
    ostrel_views::ZVButton* button(int32_t tag) const;
    uint32_t needLoopMultiplyBufferRealloc() const { return needLoopMultiplyBufferRealloc_; }
    void setNeedLoopMultiplyBufferRealloc(uint32_t v) { needLoopMultiplyBufferRealloc_ = v; }
    const QColor& slicesSyncdColor() const { return slicesSyncdColor_; }
    const QColor& slicesNotSyncdColor() const { return slicesNotSyncdColor_; }

protected:
    // For subclasses whose hooks must take part in construction: the subclass's constructor runs
    // construct() itself, once its own overrides are in place (a base constructor would reach
    // only the base's hooks).
    struct DeferConstruction {};
    ZCBufferCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                 const QString& refStr, uint32_t bufferIndex, DeferConstruction);
    void construct();
    // What a subclass's loadPrimaryNib loads in place of the base layout.
    void setPrimaryLayout(std::unique_ptr<ZCLayout> layout);
    ZCLayout* primaryLayout() const { return layout_.get(); }

    // Widgets of the later concerns, shown and hidden by group.
    std::vector<QPointer<ostrel_views::ZVView>> recControls_, looperControls_, looperPrefs_, slicerPrefs_, recPrefs_;
    ostrel_views::ZVMenuButton* recEnableMenu_ = nullptr;
    ostrel_views::ZVMenuButton* recStyleMenu_ = nullptr;
    ostrel_views::ZVMenuButton* allocMultMenu_ = nullptr;
    ostrel_views::ZVMenuButton* multFracMenu_ = nullptr;
    ostrel_views::ZVButton *recBtn_ = nullptr, *overdubBtn_ = nullptr, *multiplyBtn_ = nullptr,
                           *replaceBtn_ = nullptr, *undoBtn_ = nullptr, *redoBtn_ = nullptr, *clearBtn_ = nullptr;
    ostrel_views::ZVView* levelMeter_ = nullptr;
    std::vector<float> sliceInfoList_;
    bool hasSliceList_ = false;
    ostrel_views::ZVMenuButton *sliceModeMenu_ = nullptr, *numSlicesMenu_ = nullptr, *sliceTailMenu_ = nullptr;
    ostrel_views::ZVView *sliceSenseBox_ = nullptr, *sliceMinLengthBox_ = nullptr;
    ostrel_views::ZVLabel* calcTempoLbl_ = nullptr;
    ostrel_views::ZVMenuButton* noteAssnMenu_ = nullptr;
    ostrel_views::ZVMidiClipWell* midiClipWell_ = nullptr;
    ostrel_views::ZVMenuButton* autoSaveMenu_ = nullptr;
    ostrel_views::ZVView* autoSaveLabel_ = nullptr;

private:
    void setupRecordAndLooperWidgets();
    void recordParamChanged(uint32_t paramId, const ostrel_base::ParamValue& value);
    void recordViewChanged(int32_t tag, int32_t value);
    void setupSliceWidgets();
    void sliceViewChanged(int32_t tag, float value, bool isFloat);
    void handleSliceAnalysis(ostrel_base::Event* event);
    ostrel_base::ArrayList* sliceListObject();
    void sendParam(uint32_t paramId, float value);
    void markEdited();

    ZCBufferParent* parent_ = nullptr;
    bool valid_ = true;
    uint32_t bufferIndex_ = 0;
    std::unique_ptr<ZCLayout> layout_;
    QPointer<ZVBufferListItem> bufferListItem_;
    ostrel_views::ZVMSampBox* mainView_ = nullptr;
    ostrel_views::ZVMSampBox* prefsView_ = nullptr;
    ostrel_views::ZVMSampBox* slicePrefsView_ = nullptr;
    bool minimized_ = false;
    ZVAudioWaveView* audioWaveView_ = nullptr;
    ZVAudioOverview* audioOverview_ = nullptr;
    std::unique_ptr<ZCAudioCacheCtlr> audioCacheCtlr_;
    ostrel_views::ZVLabel* nameLbl_ = nullptr;
    ostrel_views::ZVBlock* nameBlock_ = nullptr;
    ostrel_views::ZVButton *loadSampleBtn_ = nullptr, *speakBtn_ = nullptr, *newBufferBtn_ = nullptr,
                           *showPrefsBtn_ = nullptr, *hidePrefsBtn_ = nullptr, *hideSlicePrefsBtn_ = nullptr,
                           *sliceModeBtn_ = nullptr, *sliceBtn_ = nullptr;
    ostrel_views::ZVMenuButton* actionMenu_ = nullptr;
    float bufferLengthInSeconds_ = 0;
    int32_t bufferNumChannels_ = 0;
    uint32_t audioInputIndex_ = 0;
    float audioInputLevel_ = 1.0f;
    bool recControlsVisible_ = false, looperControlsVisible_ = false, sliceControlsVisible_ = false;
    bool beatSync_ = false, sliceEditsSyncd_ = false;
    uint32_t needLoopMultiplyBufferRealloc_ = 0;
    QColor slicesSyncdColor_, slicesNotSyncdColor_;
    // The binding tags of the wave view's zone markers (re-pointed at the current zone).
    std::vector<int32_t> zoneMarkerTags_;
    // The binding tags re-pointed at a new buffer index (zoom and waveform bindings included).
    std::vector<int32_t> bufferTags_;
    std::vector<int32_t> zoomAndWaveTags_;
};

} // namespace ostrel_oc_ctl
