// ZVAudioWaveView: the large waveform editor of a sample buffer's panel. Over a zoomable window
// of the buffer it draws the sample-start and loop markers with their handles, the record line,
// up to 16 playback positions, the slicer's slices, a mouse selection, seven labels and, while
// files are dragged over it, a drop overlay of zones (replace or append, with or without new
// zones). Markers, slices and drops are edited with the mouse and reported to the delegate (the
// buffer panel), which turns them into parameter changes and commands.
//
// Every location the view stores or reports is a percentage of the whole buffer; only the
// selection is kept in percent of the visible window. Main thread only.
#pragma once

#include "oc_ctl/editors/audio/ZVAudioView.h"
#include "oc_ctl/panel/ZCAudioViewTags.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace ostrel_oc_ctl {

class ZVAudioWaveView;

// What the waveform editor asks of and reports to its panel beyond the kit's common messages
// (marker values go by viewChangedFloatValue, drops by viewChangedDraggedFiles with the drop
// zone as index). Slice locations are percentages of the whole buffer.
class ZVAudioWaveDelegate {
public:
    virtual ~ZVAudioWaveDelegate() = default;
    virtual void viewTouched(ostrel_views::ZVView* /*view*/) {}
    virtual void selectionChanged(ZVAudioWaveView* /*view*/) {}
    virtual void scrubPlayToLoc(float /*loc*/, ZVAudioWaveView* /*view*/) {}
    virtual void scrollAudioView(ZVAudioWaveView* /*view*/, float /*dx*/, float /*dy*/) {}
    virtual int32_t numAudioSlicesForView(ZVAudioWaveView* /*view*/) { return 0; }
    virtual float startLocForSlice(int32_t /*slice*/, ZVAudioWaveView* /*view*/) { return 0.0f; }
    virtual void insertSliceForLoc(float /*loc*/, ZVAudioWaveView* /*view*/) {}
    virtual void selectSlice(int32_t /*slice*/, ZVAudioWaveView* /*view*/) {}
    virtual void moveSlice(int32_t /*slice*/, float /*loc*/, ZVAudioWaveView* /*view*/) {}
    virtual void sortSlicesForView(ZVAudioWaveView* /*view*/) {}
    virtual void playSlice(int32_t /*slice*/, ZVAudioWaveView* /*view*/) {}
    virtual void deleteSlice(int32_t /*slice*/, ZVAudioWaveView* /*view*/) {}
};

class ZVAudioWaveView : public ZVAudioView, public ZCWaveViewTags {
    Q_OBJECT

public:
    static constexpr int32_t kNumTaps = 16;
    enum DragMode : int32_t {
        kDragNone = 0,
        kDragSampleStart = 1,
        kDragLoopStart = 2,
        kDragLoopEnd = 3,
        kDragLoopLength = 4,
        kDragSelection = 5,
        kDragSlice = 6,
        kDragZoom = 7,
    };

    explicit ZVAudioWaveView(QWidget* parent = nullptr);
    ZVAudioWaveView(const QRectF& frame, QWidget* parent);
    void initialize() override;

    // The panel's side of the view (null: nothing is reported beyond the kit's messages).
    void setWaveDelegate(ZVAudioWaveDelegate* delegate) { waveDelegate_ = delegate; }
    ZVAudioWaveDelegate* waveDelegate() const { return waveDelegate_; }

    // ---- values by tag ----
    int32_t getNumTags() const override { return 15; }
    int32_t getTagAtIndex(int32_t index) const override;
    void setIntValueForTag(int32_t value, int32_t tag) override;
    void setFloatValueForTag(float value, int32_t tag) override;
    void setIntValueIndexForTag(int32_t value, int32_t /*index*/, int32_t tag) override { setIntValueForTag(value, tag); }
    void setFloatValueIndexForTag(float value, int32_t /*index*/, int32_t tag) override
    {
        setFloatValueForTag(value, tag);
    }
    void setSampleBoundsModeTag(int32_t t) override { sampleBoundsModeTag_ = t; }
    void setSampleStartTag(int32_t t) override { sampleStartTag_ = t; }
    void setLoopStartTag(int32_t t) override { loopStartTag_ = t; }
    void setLoopEndTag(int32_t t) override { loopEndTag_ = t; }
    void setLoopLengthTag(int32_t t) override { loopLengthTag_ = t; }
    void setRecLocTag(int32_t t) override { recLocTag_ = t; }
    void setEnableRecTag(int32_t t) override { enableRecTag_ = t; }
    void setBoundsQuantTag(int32_t t) override { boundsQuantTag_ = t; }
    void setZoneLockedToRecTag(int32_t t) override { zoneLockedToRecTag_ = t; }
    void setLooperModeTag(int32_t t) override { looperModeTag_ = t; }
    void setRecOnTag(int32_t t) override { recOnTag_ = t; }
    void setClearedTag(int32_t t) override { clearedTag_ = t; }
    void setZoomStartTag(int32_t t) override { ZVAudioView::setZoomStartTag(t); }
    void setZoomEndTag(int32_t t) override { ZVAudioView::setZoomEndTag(t); }

    // ---- setters (each redraws unless said) ----
    void setSampleBoundsMode(int32_t v);
    void setSampleStart(float v);
    void setLoopStart(float v);
    void setLoopEnd(float v);
    void setLoopLength(float v);
    void setRecLoc(float v);
    void setEnableRec(int32_t v);
    void setZoneLockedToRec(int32_t v);
    void setLooperMode(int32_t v);
    void setEditMode(uint32_t v);
    void selectSliceAtIndex(int32_t v);
    void setSliceColor(const QColor& c);
    void setSampleLoopMarkersVisible(bool v);
    void setUpperLeftLabel(const QString& s);
    void setUpperRightLabel(const QString& s);
    void setLowerLeftLabel(const QString& s);
    void setLowerRightLabel(const QString& s);
    void setUpperCenterLabel(const QString& s);
    void setLowerCenterLabel(const QString& s);
    void setCenterLabel(const QString& s);
    // Stored without a redraw.
    void setBoundsQuant(float v) { boundsQuant_ = v; }
    void setAllowNewZonesOnDrop(bool v) { allowNewZonesOnDrop_ = v; }
    void setAllowContextualMenu(bool v) { allowContextualMenu_ = v; }
    // A non-zero value also ends the cleared state.
    void setRecOn(int32_t v);
    // Only a non-zero value sets the cleared state; zero leaves it.
    void setCleared(int32_t v);
    // Taps 0 to 15; other indexes are ignored.
    void setPlaybackTap(int32_t index, float value);
    void reloadSlices() {}

    // ---- queries ----
    int32_t sampleBoundsMode() const { return sampleBoundsMode_; }
    float sampleStart() const { return sampleStart_; }
    float loopStart() const { return loopStart_; }
    float loopEnd() const { return loopEnd_; }
    float loopLength() const { return loopLength_; }
    float recLoc() const { return recLoc_; }
    float boundsQuant() const { return boundsQuant_; }
    int32_t cleared() const { return cleared_; }
    int32_t recOn() const { return recOn_; }
    uint32_t editMode() const { return editMode_; }
    int32_t selectedSlice() const { return selectedSlice_; }
    bool sampleLoopMarkersVisible() const { return sampleLoopMarkersVisible_; }
    const QString& upperLeftLabel() const { return labels_[0]; }
    // 0 upper left, 1 upper right, 2 lower left, 3 lower right, 4 upper centre, 5 lower centre,
    // 6 centre.
    const QString& labelText(int32_t which) const { return labels_[size_t(std::clamp(which, 0, 6))]; }
    int32_t upperLeftLabelWidth() const { return int32_t(float(bounds().width()) * 0.333f); }
    float playbackTap(int32_t index) const { return index >= 0 && index < kNumTaps ? taps_[size_t(index)] : -1.0f; }
    // The selection in whole-buffer percent, within 0 to 100.
    float selectionStart() const;
    float selectionEnd() const;
    float zoomedSelectionStart() const { return selectionStart_; }
    float zoomedSelectionEnd() const { return selectionEnd_; }
    bool selectionValid() const;
    uint32_t dndType() const { return dndType_; }
    bool allowNewZonesOnDrop() const { return allowNewZonesOnDrop_; }

    // ---- zoom ----
    void setZoomStart(float value) override;
    void setZoomEnd(float value) override;
    void updateWaveform() override;

    // ---- conversions ----
    float fullRangeLocToZoomedLoc(float loc) const;
    float zoomedLocToFullRangeLoc(float zoomed) const;
    static float endLocForStart(float start, float length) { return std::min(start + length, 100.0f); }
    // The x of a whole-buffer location.
    float xForLoc(float loc) const { return pixelForValue(fullRangeLocToZoomedLoc(loc)); }
    // Where a playback tap's line at `loc` is drawn (what a move of the tap repaints).
    QRectF tapLineRect(float loc) const;
    QRectF sampleStartThumbRect() const;
    QRectF loopStartThumbRect() const;
    QRectF loopEndThumbRect() const;
    QRectF dragRectForSlice(int32_t slice) const;
    QRectF rectForSlice(int32_t slice) const;
    float loopEndLoc() const;

    // ---- gestures ----
    int32_t tagForCurrDragMode() const;
    float valueForCurrDragMode() const;
    float pixelValueForCurrDragMode() const;
    void setValueForCurrDragMode(float loc);
    float quantizeValue(float v, float relativeTo = 0) const;
    void endSelection();
    // The drop zone of a point (y up).
    uint32_t dropZoneForPoint(QPointF point) const;
    static QString captionForDropZone(uint32_t zone);
    static QColor highlightForDropZone(uint32_t zone);
    // The outlines of the drop zones, as the overlay draws them (rebuilt at each new size).
    const std::array<QPainterPath, 4>& zoneOutlines();

    Qt::DropAction draggingEntered(const ostrel_views::ZVDraggingInfo& info) override;
    Qt::DropAction draggingUpdated(const ostrel_views::ZVDraggingInfo& info) override;
    void draggingExited() override;
    bool performDragOperation(const ostrel_views::ZVDraggingInfo& info) override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void drawDragTargetMarker(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ostrel_views::ZVMouseEvent& event) override;
    void mouseDragged(const ostrel_views::ZVMouseEvent& event) override;
    void mouseUp(const ostrel_views::ZVMouseEvent& event) override;
    void rightMouseDown(const ostrel_views::ZVMouseEvent& event) override;
    void keyDown(ostrel_views::ZVKeyEvent& event) override;

private:
    void trackMouse(const ostrel_views::ZVMouseEvent& event);
    void showWaveContextualMenuAt(QPointF point);
    int32_t numSlices() const;
    float sliceStart(int32_t slice) const;
    float sliceEnd(int32_t slice) const;
    void drawMarkerLine(QPainter& p, const QRectF& dirty, float loc, const QColor& color);
    bool updateDragTypeForLoc(QPointF point);
    static bool takesDrop(const ostrel_views::ZVDraggingInfo& info, QStringList* files);

    ZVAudioWaveDelegate* waveDelegate_ = nullptr;
    int32_t sampleBoundsMode_ = 0;
    float sampleStart_ = 0, loopStart_ = 0, loopEnd_ = 100, loopLength_ = 100, recLoc_ = 0;
    int32_t enableRec_ = 0, zoneLockedToRec_ = 0, looperMode_ = 0, recOn_ = 0, cleared_ = 0;
    float boundsQuant_ = -1;
    float selectionStart_ = -1, selectionEnd_ = -1;
    int32_t sampleBoundsModeTag_ = 0, sampleStartTag_ = 0, loopStartTag_ = 0, loopEndTag_ = 0, loopLengthTag_ = 0,
            recLocTag_ = 0, enableRecTag_ = 0, boundsQuantTag_ = 0, zoneLockedToRecTag_ = 0, looperModeTag_ = 0,
            recOnTag_ = 0, clearedTag_ = 0;
    uint32_t editMode_ = 0;
    int32_t selectedSlice_ = -1;
    bool sliceMoved_ = false;
    std::array<float, kNumTaps> taps_{};
    // Upper left, upper right, lower left, lower right, upper centre, lower centre, centre.
    std::array<QString, 7> labels_;
    std::array<ostrel_views::ZVFontAttrs, 7> labelAttrs_;
    bool sampleLoopMarkersVisible_ = false;
    bool allowContextualMenu_ = true;
    QColor shadowColor_;
    QColor sliceColor_;
    std::array<QPainterPath, 4> zoneOutlines_;
    QSizeF outlinesSize_;
    bool outlinesWithNewZones_ = true;
    uint32_t dndType_ = 0;
    bool allowNewZonesOnDrop_ = true;
};

} // namespace ostrel_oc_ctl
