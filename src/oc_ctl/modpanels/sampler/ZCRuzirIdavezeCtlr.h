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
#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <memory>
#include <vector>

namespace ostrel_views {
class ZVListView;
}

namespace ostrel_oc_ctl {

class ZCBufferCtlr;
class ZCItemDetailCtlr;

class ZCRuzirIdavezeCtlr : public ZCModuleCtlr, public ZCBufferParent {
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
    int32_t currentBuffer() const { return currentBuffer_; }
    void setMajorMode(int32_t mode);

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

    // ---- the buffer list's data source ----
    int32_t numRowsForListView(ostrel_views::ZVView* list) override;
    float heightForRow(int32_t row, ostrel_views::ZVView* list) override;
    ostrel_views::ZVView* listItemForRow(int32_t row, ostrel_views::ZVView* list) override;
    void itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* list) override;

protected:
    // The panel of buffer `index` (the sample kit makes its own kind).
    virtual std::unique_ptr<ZCBufferCtlr> createCtlrForBuffer(uint32_t index);
    // Sizes the body to the rows and reloads the list.
    virtual void reloadBufferList();

private:
    void handleWaveAnswer(ostrel_base::Event* event);
    void handleBufferProperty(uint32_t propertyId, ostrel_base::Object* args, ostrel_base::Object* value);

    ostrel_views::ZVListView* bufferListView_ = nullptr;
    std::vector<std::unique_ptr<ZCBufferCtlr>> buffers_;
    std::unique_ptr<ZCItemDetailCtlr> itemDetailCtlr_;
    int32_t majorMode_ = 0;
    int32_t currentBuffer_ = -1;
};

} // namespace ostrel_oc_ctl
