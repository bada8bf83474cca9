// ZCRuzirIdavezeCtlr: the sampler module's panel, in the form that makes its buffers reachable:
// the buffer list, one buffer panel (ZCBufferCtlr) a buffer, made from the module's buffer
// announcements; the module's waveform answers, changed ranges, names, colours, descriptions,
// major mode, looper state (multiply, undo, the buttons' enable flags) and slice state (in sync,
// tempo, MIDI file) routed to the buffer they name, as are each buffer's chosen input and input
// level, while the input and output meter levels go to every buffer; and the parent's face the
// buffer panels call. The zone list, the keymap and the sampler's own controls are not here yet.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/editors/audio/ZCBufferParent.h"
#include "oc_ctl/modpanels/sampler/ZCZoneParent.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "views/displays/ZVKeymap.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace ostrel_views {
class ZVHorizListView;
class ZVLabel;
class ZVListView;
class ZVMenu;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCBufferCtlr;
class ZCConfirmationCtlr;
class ZCItemDetailCtlr;
class ZCZoneCtlr;

class ZCRuzirIdavezeCtlr : public ZCModuleCtlr,
                           public ZCBufferParent,
                           public ZCZoneParent,
                           public ostrel_views::ZVKeymapDelegate {
public:
    static constexpr const char* kBodyLayout = "RuzirIdavezeProto";
    static constexpr float kBodyWidth = 640;
    static constexpr uint32_t kMaxBuffers = 32;
    // The module's reports.
    static constexpr uint32_t kPropNewBuffer = 1093;
    static constexpr uint32_t kPropBufferRemoved = 1092;
    static constexpr uint32_t kPropWaveChanged = 1503;
    static constexpr uint32_t kPropPlayPositions = 1507;
    static constexpr uint32_t kPropBufferName = 1073;
    static constexpr uint32_t kPropBufferColor = 1075;
    static constexpr uint32_t kPropBufferLength = 1076;
    static constexpr uint32_t kPropFileDescription = 6041;
    static constexpr uint32_t kPropMajorMode = 7005;
    static constexpr uint32_t kPropButtonEnable = 7007;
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
    // Parameters the panel passes on to the buffer panels.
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

    ZCRuzirIdavezeCtlr(const QString& name, const QString& title, const QString& refStr,
                       const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCRuzirIdavezeCtlr() override;

    void createBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    bool usesAudioSamples() const override { return true; }

    // ---- buffer panels ----
    int32_t numBuffers() const { return int32_t(buffers_.size()); }
    ZCBufferCtlr* bufferCtlr(int32_t index) const;
    // A panel for buffer `index` and every missing one below it; an index of 32 or more is
    // refused (logged).
    ZCBufferCtlr* addBufferPanel(uint32_t index);
    void removeBufferPanel(uint32_t index);
    ostrel_views::ZVListView* bufferListView() const { return bufferListView_; }
    int32_t currentBuffer() const { return currBufferIndex_; }
    void setMajorMode(int32_t mode);

    // ---- the buffer panels' parent ----
    int32_t majorMode() const override { return majorMode_; }
    bool isZarizaZez() const override { return false; }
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
    static constexpr uint32_t kPropZoneRemoved = 1090;
    static constexpr uint32_t kPropZoneAdded = 1091;
    static constexpr uint32_t kPropNumBuffers = 1070;
    static constexpr uint32_t kPropZoneTypes = 1110;
    static constexpr uint32_t kPropZoneName = 1072;
    static constexpr uint32_t kPropZoneColor = 1074;
    static constexpr uint32_t kPropCurrentBuffer = 1081;
    static constexpr uint32_t kPropCurrentZone = 1082;
    static constexpr uint32_t kPropNextBufferHue = 1096;
    // Requests to the module.
    static constexpr uint32_t kEvAddZone = 1710;
    static constexpr uint32_t kEvAddZoneAndBuffer = 1728;
    static constexpr uint32_t kEvAddBuffer = 1720;
    static constexpr uint32_t kEvDeleteZone = 1733;
    static constexpr uint32_t kEvDeleteBuffer = 1735;
    static constexpr uint32_t kEvMoveZone = 1737;
    static constexpr uint32_t kEvMoveBuffer = 1738;
    static constexpr uint32_t kEvSendBufferParams = 2017;
    static constexpr uint32_t kEvSendZoneParams = 2018;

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
    ZCBufferCtlr* createCtlrForBuffer(int32_t buffer);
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
    // Answers the confirmation dialog (true: go on).
    bool confirmZoneOrBufferDelete(const QString& prompt, const QString& title);

    // ---- the two lists' data source ----
    ostrel_views::ZVHorizListView* zoneListView() const { return zoneListView_; }
    void layoutBufferListView() { reloadBufferList(); }
    int32_t numRowsForListView(ostrel_views::ZVView* list) override;
    float heightForRow(int32_t row, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForRow(int32_t row, ostrel_views::ZVView* list) override;
    int32_t numColumnsForListView(ostrel_views::ZVView* list) override;
    float widthForColumn(int32_t column, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForColumn(int32_t column, ostrel_views::ZVView* list) override;
    void itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* list) override;

private:
    void reloadBufferList();
    // The panel's height follows its two lists.
    void updateListFrames();
    ostrel_views::ZVKeymap* zoneKeymap() const;
    ostrel_views::ZVLabel* zoneNameLabel() const;
    void sendToModule(uint32_t type, int32_t arg, const int32_t* value);
    void handleWaveAnswer(ostrel_base::Event* event);
    void handleBufferProperty(uint32_t propertyId, ostrel_base::Object* args, ostrel_base::Object* value);

    ostrel_views::ZVListView* bufferListView_ = nullptr;
    std::vector<std::unique_ptr<ZCBufferCtlr>> buffers_;
    std::unique_ptr<ZCItemDetailCtlr> itemDetailCtlr_;
    int32_t majorMode_ = 0;
    // ---- zone and buffer lists ----
    ostrel_views::ZVHorizListView* zoneListView_ = nullptr;
    std::vector<std::unique_ptr<ZCZoneCtlr>> zones_;
    std::shared_ptr<ostrel_views::ZVMenu> bufferNameMenu_;
    // The delete questions' dialog, made on the first question.
    std::unique_ptr<ZCConfirmationCtlr> confirmCtlr_;
    int32_t currZoneIndex_ = 0;
    int32_t currBufferIndex_ = 0;
    float nextBufferColorHue_ = 42.0f;
    bool haveSubscribedToChangedParams_ = false;
};

} // namespace ostrel_oc_ctl
