// ZCRuzirIdavezeCtlr: the sampler module's panel. A header strip (master volume, mute and level
// meter, the sample memory in use, the preferences-and-mode menu, the chooser of the zone area),
// the zone area (the zone list, the global-parameter row or the keymap, one at a time) and the
// buffer list, one buffer panel (ZCBufferCtlr) a buffer.
//
// The class is split by concern: ZCRuzirIdavezeCtlr.cpp (construction, header, major modes,
// zone area, global-parameter row, the buffer panels' parent), ZCRuzirIdavezeCtlrMenus.cpp
// (modulation menus and waveform requests), ZCRuzirIdavezeCtlrNotifications.cpp (what the
// module and the engine announce) and ZCRuzirIdavezeCtlrLists.cpp (zone and buffer lists).
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/editors/audio/ZCBufferParent.h"
#include "oc_ctl/modpanels/sampler/ZCZoneParent.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "views/displays/ZVKeymap.h"

#include <QByteArray>

#include <QColor>

#include <array>
#include <memory>
#include <vector>

namespace ostrel_base {
class ParamValueArray;
}

namespace ostrel_model {
class ParamBinding;
class ViewSpec;
} // namespace ostrel_model

namespace ostrel_views {
class ZVAudioMeter;
class ZVButton;
class ZVHorizListView;
class ZVLabel;
class ZVListView;
class ZVMenu;
class ZVMenuButton;
class ZVMultiButton;
class ZVNumberBox;
class ZVSlider;
class ZVSliderRow2;
} // namespace ostrel_views

class QScrollArea;

namespace ostrel_oc_ctl {

class ZCBufferCtlr;
class ZCConfirmationCtlr;
class ZCItemDetailCtlr;
class ZCZoneCtlr;
class ZCKeymapView;
class ZCLayout;
class ZCMSampGlobalPrefsCtlr;

class ZCRuzirIdavezeCtlr : public ZCModuleCtlr,
                           public ZCBufferParent,
                           public ZCZoneParent,
                           public ostrel_views::ZVKeymapDelegate {
public:
    static constexpr const char* kBodyLayout = "RuzirIdavezeProto";
    static constexpr const char* kGlobalsLayout = "ZEvovGlobalsProto";
    static constexpr const char* kKeymapLayout = "ZEvovKeymapProto";
    static constexpr float kBodyWidth = 640;
    // The fixed strips above the buffer list.
    static constexpr float kHeaderHeight = 30;
    static constexpr float kZoneAreaHeight = 190;
    // The zone area: a strip of list buttons over the box the area shows.
    static constexpr float kZoneButtonsHeight = 22;
    static constexpr float kZoneAreaBoxHeight = kZoneAreaHeight - kZoneButtonsHeight;
    static constexpr float kKeymapWidth = 1280;
    static constexpr uint32_t kMaxBuffers = 32;
    static constexpr int32_t kGlobalColumns = 16;
    static constexpr int32_t kNumGlobalBindings = 27;

    // Tags of the panel's own buttons (handled here, never passed to the bindings).
    static constexpr int32_t kTagAddZone = -104;
    static constexpr int32_t kTagDeleteZone = -105;
    static constexpr int32_t kTagDeleteBuffer = -109;
    static constexpr int32_t kTagExpandAllZones = -113;
    static constexpr int32_t kTagCollapseAllZones = -114;
    static constexpr int32_t kTagGlobalPrefs = -115;
    static constexpr int32_t kTagPrevKeymapZone = -118;
    static constexpr int32_t kTagNextKeymapZone = -119;
    static constexpr int32_t kTagExpandAllBuffers = -120;
    static constexpr int32_t kTagCollapseAllBuffers = -121;
    static constexpr int32_t kTagAddBuffer = -1084;

    // The module's reports.
    static constexpr uint32_t kPropModSources = 1064;
    static constexpr uint32_t kPropModDestinations = 1065;
    static constexpr uint32_t kPropNumBuffers = 1070;
    static constexpr uint32_t kPropNumZones = 1071;
    static constexpr uint32_t kPropZoneName = 1072;
    static constexpr uint32_t kPropZoneColor = 1074;
    // The current buffer and zone as the module announces them when they change on its side
    // (the panel sets them through kPropCurrentBuffer and kPropCurrentZone).
    static constexpr uint32_t kPropCurrentBufferChanged = 1079;
    static constexpr uint32_t kPropCurrentZoneChanged = 1080;
    static constexpr uint32_t kPropZoneDeleted = 1090;
    static constexpr uint32_t kPropZoneAdded = 1091;
    static constexpr uint32_t kPropBufferDesc = 1094;
    static constexpr uint32_t kPropNextBufferHue = 1096;
    static constexpr uint32_t kPropZoneTypes = 1110;
    static constexpr uint32_t kPropWholeWaveform = 1502;
    static constexpr uint32_t kPropNewBuffer = 1093;
    static constexpr uint32_t kPropBufferRemoved = 1092;
    static constexpr uint32_t kPropWaveChanged = 1503;
    static constexpr uint32_t kPropPlayPositions = 1507;
    static constexpr uint32_t kPropBufferName = 1073;
    static constexpr uint32_t kPropBufferColor = 1075;
    static constexpr uint32_t kPropBufferLength = 1076;
    static constexpr uint32_t kPropBufferSlot = 6043;
    static constexpr uint32_t kPropFileDescription = 6041;
    static constexpr uint32_t kPropMajorMode = 7005;
    static constexpr uint32_t kPropButtonEnable = 7007;
    static constexpr uint32_t kPropZoneButtonEnable = 7008;
    // The engine's sample memory (megabytes).
    static constexpr uint32_t kPropTotalSampleRamMB = 6044;
    static constexpr uint32_t kPropAvailableSampleRamMB = 6045;
    // The looper's and the slicer's per-buffer state (argument: the buffer index).
    static constexpr uint32_t kPropMultiplyCount = 1084;
    static constexpr uint32_t kPropMultiplyEnabled = 1085;
    static constexpr uint32_t kPropRecEnabled = 1086;
    static constexpr uint32_t kPropUndoEnabled = 1087;
    static constexpr uint32_t kPropOverdubEnabled = 1088;
    static constexpr uint32_t kPropRedoEnabled = 1089;
    static constexpr uint32_t kPropSliceEditsSyncd = 1095;
    static constexpr uint32_t kPropMidiClipPath = 1097;
    static constexpr uint32_t kPropSliceTempo = 1099;
    static constexpr uint32_t kPropUndoCounts = 1109;
    // Requests to the module: send every parameter of a buffer, of a zone.
    static constexpr uint32_t kEvSendBufferParams = 2017;
    static constexpr uint32_t kEvSendZoneParams = 2018;
    // Parameters the panel treats itself.
    static constexpr uint32_t kParamLatch = 5004;
    static constexpr uint32_t kParamMinNoteNum = 5028;
    static constexpr uint32_t kParamMaxNoteNum = 5029;
    static constexpr uint32_t kParamMinVelocity = 5030;
    static constexpr uint32_t kParamMaxVelocity = 5031;
    static constexpr uint32_t kParamZonesGlobals = 686;
    static constexpr uint32_t kParamGlobalParam = 687;
    static constexpr uint32_t kParamGlobalParamType = 688;
    static constexpr uint32_t kParamInputLevel = 6009;
    static constexpr uint32_t kParamBufferAudioInput = 6021;
    static constexpr uint32_t kParamAudioInputLevels = 677;
    static constexpr uint32_t kParamAudioOutputLevels = 678;
    // Meter channels of the outputs follow the inputs' sixteen.
    static constexpr int32_t kOutputMeterChannelBase = 16;
    static constexpr uint32_t kGetAudioWaveSegment = 1721;
    static constexpr uint32_t kAudioWaveSegmentDone = 1722;
    static constexpr uint32_t kGetDisplayWaveform = 1723;
    static constexpr uint32_t kDisplayWaveformDone = 1724;
    // The argument of a whole-waveform request.
    static constexpr int32_t kWholeWaveformArg = 727;

    // One entry of the global-parameter table: group, name, parameter, range, quantize.
    struct GlobalParam {
        int32_t group;
        const char* name;
        uint32_t paramId;
        float min, max;
        bool quantize;
    };
    static const std::array<GlobalParam, kNumGlobalBindings>& globalParamTable();
    static QStringList globalGroupNames();
    static QStringList globalParamNames(int32_t group);

    ZCRuzirIdavezeCtlr(const QString& name, const QString& title, const QString& refStr,
                       const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCRuzirIdavezeCtlr() override;

    void createBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedIndexFloatValue(int32_t tag, int32_t index, float value, uint32_t modFlags) override;
    bool usesAudioSamples() const override { return true; }
    bool isZarizaZez() const override { return false; }
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("Brevane"); }
    void updateModuleStackLayout();
    // Kept for the zone panels, which ask it.
    void setHidePanMuteSolo(bool hide) { hidePanMuteSolo_ = hide; }
    bool hidePanMuteSolo() const { return hidePanMuteSolo_; }

    // ---- header and zone area ----
    // An outlet of the body or of the two zone-area boxes by role name, for tests and subclasses.
    QWidget* outlet(const QString& role) const;
    int32_t currZonePanel() const { return int32_t(currZonePanel_); }
    void showZonePanel(int32_t panel);
    ostrel_views::ZVBox* globalsBox() const { return globalsBox_; }
    ostrel_views::ZVBox* keymapBox() const { return keymapBox_; }
    ZCKeymapView* keymapView() const { return keymap_; }
    float totalRamMB() const { return totalRamMB_; }
    void setTotalRamMB(float megabytes);
    void setAvailableRamMB(float megabytes);

    // ---- major modes ----
    static QString descForMajorMode(int32_t mode);
    void tryChangeMajorModeTo(int32_t mode);
    void changeMajorModeTo(int32_t mode);
    void setupMajorModeUI(int32_t mode);
    void setupSamplerMode();
    void setupSlicerMode();
    void setupLooperMode();
    void setupCustomMode() {}
    void setupBufferUI(int32_t buffer, int32_t mode);
    virtual void setupZoneUI(int32_t /*zone*/, int32_t /*mode*/) {}
    void runGlobalPrefsDialog();
    ZCMSampGlobalPrefsCtlr* globalPrefsCtlr() const { return globalPrefsCtlr_.get(); }

    // ---- global-parameter row ----
    void setupGlobalParamType(int32_t group);
    void setupGlobalParamSubType(int32_t index);
    void setupGlobalParamId(uint32_t paramId);
    int32_t currGlobalParamType() const { return currGlobalParamType_; }
    int32_t currGlobalParamSubType() const { return currGlobalParamSubType_; }
    ostrel_views::ZVSliderRow2* globalsRow() const { return globalsRow_; }
    // The tag of the global binding of a parameter, -1 for one outside the table.
    int32_t globalBindingTag(uint32_t paramId) const;
    ostrel_model::ParamBinding* globalBinding(uint32_t paramId) const;
    ostrel_model::ViewSpec* globalsRowViewSpec() const { return globalsRowViewSpec_; }

    // ---- modulation menus and waveform requests (ZCRuzirIdavezeCtlrMenus.cpp) ----
    void buildModSourceMenu(ostrel_base::ParamValueArray* ids);
    void buildModDestMenu(ostrel_base::ParamValueArray* ids);
    std::shared_ptr<ostrel_views::ZVMenu> modSourceMenu();
    std::shared_ptr<ostrel_views::ZVMenu> modDestMenu();
    static QString titleForModSrcId(int32_t id);
    static QString titleForModDestId(int32_t id);
    void getAudioWaveformForBuffer(int32_t buffer);
    void updateAudioWaveSegment(ostrel_base::Object* data, int32_t buffer, uint32_t segment, uint32_t zoom,
                                bool newFlag);
    void handleAudioWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                   ostrel_base::Object* data, uint32_t bufferSize, int32_t buffer);

    // ---- buffer panels ----
    int32_t numBuffers() const { return int32_t(buffers_.size()); }
    ZCBufferCtlr* bufferCtlr(int32_t index) const;
    // A panel for buffer `index` and every missing one below it; an index of 32 or more is
    // refused (logged).
    ZCBufferCtlr* addBufferPanel(uint32_t index);
    void removeBufferPanel(uint32_t index);
    ostrel_views::ZVListView* bufferListView() const { return bufferListView_; }
    ostrel_views::ZVHorizListView* zoneListView() const { return zoneListView_; }
    int32_t currentBuffer() const { return currBufferIndex_; }
    bool haveSubscribedToChangedParams() const { return haveSubscribedToChangedParams_; }
    bool allowModuleResize() const { return allowModuleResize_; }
    // The zone area's height: its boxes' height, or more when the zone columns are taller.
    float zoneAreaHeight() const;
    // A zone's type as its panel reads it (-1 for no such zone).
    int32_t zoneType(int32_t zone) const;
    void setButtonEnableFlagsForZone(uint32_t flags, int32_t zone);
    void setPlayBtnModeForZone(int32_t mode, int32_t zone);

    // ---- the buffer panels' parent ----
    int32_t majorMode() const override { return majorMode_; }
    void setCurrentBuffer(int32_t bufferIndex, bool alsoSetZone) override;
    void scrubPlayToLoc(float loc) override;
    void setRangeForCurrZoneOnBuffer(ZCBufferCtlr* buffer, float start, float end) override;
    void makeNewZoneOfTypeForBuffer(int32_t type, ZCBufferCtlr* buffer, float start, float end) override;
    void makeNewZoneOfTypeAndBufferFromBuffer(int32_t type, ZCBufferCtlr* buffer, float start, float end) override;
    void runAddModulationDialogForParam(uint32_t paramId, uint32_t index) override;
    ZCItemDetailCtlr* itemDetailCtlr() override;
    uint32_t parentModuleId() const override { return moduleId(); }
    int32_t selectedBufferRow() const override;
    QImage selectedBufferRowImage() const override;
    QString bufferDescriptionPrefix() const override;
    void getWaveSegment(uint32_t segment, uint32_t zoom, uint32_t segmentSize, uint32_t bufferFrames,
                        ZCBufferCtlr* buffer) override;
    void getWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment, uint32_t bufferFrames,
                           ZCBufferCtlr* buffer) override;

    // ---- zone and buffer lists (ZCRuzirIdavezeCtlrLists.cpp) ----
    static constexpr int32_t kMaxZonesFromButton = 16;
    // The module's reports of zones and buffers.
    static constexpr uint32_t kPropZoneRemoved = kPropZoneDeleted;
    // The current buffer and zone, set by the panel and kept by the module.
    static constexpr uint32_t kPropCurrentBuffer = 1081;
    static constexpr uint32_t kPropCurrentZone = 1082;
    // Requests to the module.
    static constexpr uint32_t kEvAddZone = 1710;
    static constexpr uint32_t kEvAddZoneAndBuffer = 1728;
    static constexpr uint32_t kEvAddBuffer = 1720;
    static constexpr uint32_t kEvDeleteZone = 1733;
    static constexpr uint32_t kEvDeleteBuffer = 1735;
    static constexpr uint32_t kEvMoveZone = 1737;
    static constexpr uint32_t kEvMoveBuffer = 1738;

    // The module announced its zones (1110) or buffers (1070): panels are made or trimmed so that
    // there are exactly `count`; extra ones go from the end, sending nothing. With types, the
    // new zones' panels are made by type.
    void zonesAnnounced(int32_t count);
    void zonesAnnounced(const std::vector<int32_t>& types);
    void buffersAnnounced(int32_t count);
    // One zone added (1091; a type it does not know, or none (-1), gets a synth-zone panel,
    // logged) or removed (1090); one buffer added (1093) or removed (1092).
    void zoneAnnounced(int32_t index, int32_t type);
    void zoneRemoved(int32_t index);
    void bufferAnnounced(int32_t index);
    void bufferRemovedByModule(int32_t index);

    // Panels and the current items.
    int32_t numZones() const { return int32_t(zones_.size()); }
    ZCZoneCtlr* ctlrForZoneNum(int32_t index) const;
    ZCBufferCtlr* ctlrForBufferNum(int32_t index) const { return bufferCtlr(index); }
    ZCZoneCtlr* createCtlrForZone(int32_t zone, int32_t type);
    // The zone's panel swapped for a new one of the class its type shows (synth or loop), in the
    // same place of the zone list; nothing when the panel already fits its type.
    void replaceZonePanelForItsType(int32_t zone);
    int32_t currentZoneIndex() const override { return currZoneIndex_; }
    ZCZoneCtlr* currentZone() const { return ctlrForZoneNum(currZoneIndex_); }
    ZCBufferCtlr* currentBufferCtlr() const { return bufferCtlr(currBufferIndex_); }
    void setCurrentZone(int32_t zone, bool alsoSetBuffer, bool force) override;
    void setCurrentBuffer(int32_t buffer, bool alsoSetZone, bool force) override;
    void updateBufferBindingsForCurrZone(int32_t zone) override;

    // Adding, moving, deleting (each asks the module; the limits are told in words).
    void addNewZone(int32_t type);
    void addNewBuffer();
    void deleteCurrZone() { deleteZoneAtIndex(currZoneIndex_); }
    void deleteZoneAtIndex(int32_t index);
    // What a delete does once the user confirmed it: the panel goes, the ones above it move
    // down, the module is told, the list and the current zone follow. The last zone stays.
    void removeConfirmedZone(int32_t index);
    void deleteCurrBuffer() { deleteBufferAtIndex(currBufferIndex_, true); }
    void deleteBufferAtIndex(int32_t index, bool warnUser);
    void moveZoneAtIndex(int32_t from, int32_t to);
    void moveBufferAtIndex(int32_t from, int32_t to);
    void updateUIForAddedZone(int32_t zone, int32_t type);
    void updateUIForDeletedZone(int32_t zone);
    void updateUIForAddedBuffer(int32_t buffer);
    void updateUIForDeletedBuffer(int32_t buffer);
    void expandAllBuffers();
    void collapseAllBuffers();
    void setBufferMinimized(int32_t buffer, bool minimized);
    void expandAllZones();
    void collapseAllZones();

    // Colours and names.
    QColor genNextBufferColor();
    float nextBufferColorHue() const { return nextBufferColorHue_; }
    void setNextBufferColorHue(float hue) { nextBufferColorHue_ = hue; }
    void setColorForBuffer(const QColor& color, int32_t buffer);
    QColor colorForBuffer(int32_t buffer) const override;
    void setColorForZone(const QColor& color, int32_t zone);
    void setNameForZone(const QString& name, int32_t zone);
    void setNameForBuffer(const QString& name, int32_t buffer);
    std::shared_ptr<ostrel_views::ZVMenu> bufferNameMenu() override;
    std::shared_ptr<ostrel_views::ZVMenu> createBufferNameMenu() const;
    void updateBufferNameMenus();

    // The keymap's delegate.
    uint32_t numZonesForKeymap(ostrel_views::ZVKeymap* keymap) override;
    bool keymapIsActiveForZone(uint32_t zone, ostrel_views::ZVKeymap* keymap) override;
    QString nameForZone(uint32_t zone, ostrel_views::ZVKeymap* keymap) override;
    QColor colorForZone(uint32_t zone, ostrel_views::ZVKeymap* keymap) override;
    void newCurrentZone(uint32_t zone, ostrel_views::ZVKeymap* keymap) override;

    // Queries and requests of the zone and buffer panels.
    bool bufferIsInLoopMode(int32_t buffer) const override;
    bool bufferHasALoopZone(int32_t buffer, int32_t excludingZone) const override;
    int32_t sliceIndexOfCurrentZoneForBuffer(int32_t buffer) const override;
    int32_t zoneIndexForSliceOfBuffer(int32_t slice, int32_t buffer) const override;
    void playZone(int32_t zone) override;
    void focusBufferZoomStart(float start, float end, int32_t buffer) override;
    static bool isZoneParam(uint32_t paramId) { return paramId >= 5001 && paramId < 5999; }
    static bool isBufferParam(uint32_t paramId) { return paramId >= 6001 && paramId < 6999; }
    int32_t numIndexedValuesForParamId(uint32_t paramId);
    QByteArray getPasteboardDataForItemIndex(int32_t index, ostrel_views::ZVView* list) const;
    void setBindingForParamToIndex(uint32_t paramId, int32_t index);
    void printBuffersAndZones();

    // The zone panels' parent.
    void layoutZoneListView() override;
    int32_t selectedZoneColumn() const override;
    QImage selectedZoneColumnImage() const override;
    QString zoneDescriptionPrefix() const override { return getParamDescriptionPrefix(); }
    void showZoneMessage(const QString& text, const QString& title) override;
    void zoneTypeReported(int32_t zone, int32_t type) override;
    // Answers the confirmation dialog (true: go on).
    bool confirmZoneOrBufferDelete(const QString& prompt, const QString& title);

    // ---- the two lists' data source ----
    void layoutBufferListView() { reloadBufferList(); }
    int32_t numRowsForListView(ostrel_views::ZVView* list) override;
    float heightForRow(int32_t row, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForRow(int32_t row, ostrel_views::ZVView* list) override;
    int32_t numColumnsForListView(ostrel_views::ZVView* list) override;
    float widthForColumn(int32_t column, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForColumn(int32_t column, ostrel_views::ZVView* list) override;
    void itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* list) override;

protected:
    // The panel of buffer `index` (the sample kit makes its own kind).
    virtual std::unique_ptr<ZCBufferCtlr> createCtlrForBuffer(uint32_t index);
    // Lays the body out for the rows and reloads the list.
    virtual void reloadBufferList();

private:
    void loadZoneAreaBoxes();
    void setupButtons();
    void setupListViews();
    void setupColours();
    void setupCaptions();
    void setupHeaderBindings();
    void setupGlobalsBox();
    void setupKeymapBox();
    void setupParamMultiBtn(int32_t group);
    void createGlobalsBinding(size_t slot, uint32_t paramId);
    void layoutBody();
    ostrel_views::ZVKeymap* zoneKeymap() const;
    ostrel_views::ZVLabel* zoneNameLabel() const;
    void sendToModule(uint32_t type, int32_t arg, const int32_t* value);
    // ---- notifications (ZCRuzirIdavezeCtlrNotifications.cpp) ----
    void subscribeAndAskFirst();
    void handleWaveAnswer(ostrel_base::Event* event);
    // The panel's own handling of a property message (the base class sees it afterwards).
    void handlePanelProperty(uint32_t propertyId, int32_t index, ostrel_base::Object* args,
                             ostrel_base::Object* value);
    void handleBufferProperty(uint32_t propertyId, ostrel_base::Object* args, ostrel_base::Object* value);
    void zoneTypesAnnounced(ostrel_base::ParamValueArray* types);
    void bufferColorAnnounced(int32_t buffer, ostrel_base::Object* value);
    void samplePathAnnounced(int32_t buffer, const QString& path);
    void keymapLimitChanged(uint32_t paramId, const ostrel_base::ParamValue& value);

    template <class T> T* bodyOutlet(const char* role) const;

    ostrel_views::ZVListView* bufferListView_ = nullptr;
    ostrel_views::ZVHorizListView* zoneListView_ = nullptr;
    std::vector<std::unique_ptr<ZCBufferCtlr>> buffers_;
    std::unique_ptr<ZCItemDetailCtlr> itemDetailCtlr_;
    std::unique_ptr<ZCMSampGlobalPrefsCtlr> globalPrefsCtlr_;
    int32_t majorMode_ = 0;
    // ---- zone and buffer lists ----
    std::vector<std::unique_ptr<ZCZoneCtlr>> zones_;
    std::shared_ptr<ostrel_views::ZVMenu> bufferNameMenu_;
    // The delete questions' dialog, made on the first question.
    std::unique_ptr<ZCConfirmationCtlr> confirmCtlr_;
    int32_t currZoneIndex_ = 0;
    int32_t currBufferIndex_ = 0;
    float nextBufferColorHue_ = 42.0f;
    uint32_t currZonePanel_ = 0;
    float totalRamMB_ = 250.0f;
    bool allowModuleResize_ = true;
    bool haveSubscribedToChangedParams_ = false;
    bool hidePanMuteSolo_ = false;

    // The two zone-area boxes and their layouts (each box lives in its layout's holder while
    // it is not shown).
    std::unique_ptr<ZCLayout> globalsLayout_;
    std::unique_ptr<ZCLayout> keymapLayout_;
    ostrel_views::ZVBox* globalsBox_ = nullptr;
    ostrel_views::ZVBox* keymapBox_ = nullptr;
    ZCKeymapView* keymap_ = nullptr;
    QScrollArea* keymapScrollView_ = nullptr;

    // Header outlets.
    ostrel_views::ZVMenuButton* globalPrefsMenuBtn_ = nullptr;
    ostrel_views::ZVMultiButton* zonesGlobalsMBtn_ = nullptr;
    ostrel_views::ZVLabel* ram2Lbl_ = nullptr;
    ostrel_views::ZVLabel* ram3Lbl_ = nullptr;
    ostrel_views::ZVButton* addZoneBtn_ = nullptr;
    ostrel_views::ZVButton* deleteZoneBtn_ = nullptr;

    // The global-parameter row.
    ostrel_views::ZVMultiButton* globalParamTypesMBtn_ = nullptr;
    ostrel_views::ZVMultiButton* globalParamsMBtn_ = nullptr;
    ostrel_views::ZVSliderRow2* globalsRow_ = nullptr;
    ostrel_model::ViewSpec* globalsRowViewSpec_ = nullptr; // retained
    std::array<ostrel_model::ParamBinding*, kNumGlobalBindings> globalBindings_{}; // retained
    std::array<int32_t, kNumGlobalBindings> globalTags_{};
    int32_t currGlobalParamType_ = 0;
    int32_t currGlobalParamSubType_ = 0;

    // The keymap's number boxes and their bindings (not owned).
    ostrel_views::ZVNumberBox* kmMinVelocityNumBox_ = nullptr;
    ostrel_views::ZVNumberBox* kmMaxVelocityNumBox_ = nullptr;
    ostrel_views::ZVNumberBox* kmMinNoteNumNumBox_ = nullptr;
    ostrel_views::ZVNumberBox* kmMaxNoteNumNumBox_ = nullptr;
    ostrel_model::Binding* kmMinVelBinding_ = nullptr;
    ostrel_model::Binding* kmMaxVelBinding_ = nullptr;
    ostrel_model::Binding* kmMinNoteNumBinding_ = nullptr;
    ostrel_model::Binding* kmMaxNoteNumBinding_ = nullptr;

    // The modulation menus, made anew by each announcement.
    std::shared_ptr<ostrel_views::ZVMenu> modSrcMenu_;
    std::shared_ptr<ostrel_views::ZVMenu> modDestMenu_;

};

} // namespace ostrel_oc_ctl
