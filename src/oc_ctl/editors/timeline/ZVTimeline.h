// ZVTimeline: the drawing and editing surface of one track row: a beat grid, a rubber-band or
// new-clip range, and the clips (ZVTimelineClip children) placed by beat. Beat 0 sits 10 points
// from the left edge; pixels come from the pixels per beat the tracks page sets on zoom. The
// row is as wide as its whole length (tens of thousands of points), so drawing covers only the
// exposed rectangle. Every edit goes out through the row's ZVTimelineDelegate; the timeline
// itself never talks to the model.
//
// Threads: main thread only.
#pragma once

#include "views/ZVView.h"

#include <QColor>
#include <QPointF>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel_views {
class ZVMenu;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZVTimeline;
class ZVTimelineClip;

// What a timeline and the ruler ask of their owner: the track row asks the tracks page (which
// fans selection and moves out to every row), the ruler asks the page directly.
class ZVTimelineDelegate {
public:
    virtual ~ZVTimelineDelegate() = default;
    virtual void clearSelectionsExcept(ZVTimeline* /*timeline*/) {}
    virtual void ctlrBeginSelectionByDragAt(double /*beat*/, ZVTimeline* /*exclude*/) {}
    virtual void ctlrContinueSelectionByDragAt(double /*beat*/, QPointF /*startGlobal*/, QPointF /*endGlobal*/,
                                               ZVTimeline* /*exclude*/)
    {
    }
    virtual void ctlrEndSelectionByDrag() {}
    virtual void insertPresetClipFrom(double /*start*/, double /*end*/) {}
    virtual void ctlrDeleteSelectedClips() {}
    virtual void ctlrDeleteClip(ZVTimelineClip* /*clip*/) {}
    virtual void ctlrMoveSelectedClipsBy(double /*beats*/, int32_t /*dragMode*/) {}
    virtual void ctlrClipMovedStart(double /*start*/, double /*end*/, int32_t /*clipId*/) {}
    // A clip of the selection moved or was resized from that place (told before the move goes
    // out as ctlrClipMovedStart), and a drag of clips ended: what undo takes back.
    virtual void ctlrClipMovedFrom(ZVTimelineClip* /*clip*/, double /*fromStart*/, double /*fromEnd*/) {}
    virtual void ctlrEndClipDrag() {}
    virtual void ctlrCloneSelectedClips() {}
    virtual void ctlrInsertClonedClips() {}
    virtual std::shared_ptr<ostrel_views::ZVMenu> contextualMenuFor(ZVTimeline* /*timeline*/) { return nullptr; }
    virtual void editPresetWithId(int32_t /*presetId*/) {}
    virtual bool enableArrangement() const { return true; }
    virtual bool isRecording() const { return false; }
    virtual double currBeat() const { return 0; }
    // The ruler's: follow the wiper, and the thumb released at a beat.
    virtual void autoscrollTracks(float /*x*/) {}
    virtual void visibleBodyRange(float* x, float* width) const
    {
        *x = 0;
        *width = 0;
    }
    virtual void rulerThumbReleased(int32_t /*tag*/, float /*beat*/, uint32_t /*modFlags*/) {}
};

class ZVTimeline : public ostrel_views::ZVView {
    Q_OBJECT

public:
    static constexpr float kLeftMargin = 10;
    static constexpr float kBottomMargin = 3;
    static constexpr float kClipHeight = 20;
    static constexpr int32_t kBeatsPerBar = 4;
    static constexpr int32_t kBeatsPerSuper = 64;
    enum SelectionMode : int32_t { kSelectNone = 0, kSelectRubberBand = 1, kSelectDrawClip = 2 };

    explicit ZVTimeline(const QRectF& frame, QWidget* parent = nullptr);
    ~ZVTimeline() override;

    bool isOpaque() const override { return false; }
    int32_t styleScope() const override { return 17; }

    void setTimelineDelegate(ZVTimelineDelegate* delegate) { timelineDelegate_ = delegate; }
    ZVTimelineDelegate* timelineDelegate() const { return timelineDelegate_; }

    // ---- geometry ----
    // The grid's divisions at a zoom: minor the smallest power of two of beats at least 8 points
    // wide, major the smallest power-of-two multiple of a bar of minors at least 32 points wide.
    static int32_t minorDivisionFor(float pixelsPerBeat);
    static int32_t majorDivisionFor(float pixelsPerBeat, int32_t minorDivision);
    float pixelsPerBeat() const { return pixelsPerBeat_; }
    void setPixelsPerBeat(float pixelsPerBeat);
    int32_t lengthInBeats() const { return lengthInBeats_; }
    void setLengthInBeats(int32_t beats);
    int32_t beatsPerMinorDivision() const { return beatsPerMinor_; }
    int32_t beatsPerMajorDivision() const { return beatsPerMajor_; }
    void setDrawsMajorDivisionLabels(bool draw) { drawMajorLabels_ = draw; }
    void recalcLayout() override;
    void resizeAllClips();
    QRectF frameRectForClip(double start, double end, float height) const;
    // The whole beat at or before / after an x of the row, within 0 and the row's length.
    double nearestBeatBefore(float x) const;
    double nearestBeatAfter(float x) const;

    // ---- state and colours ----
    bool trackEnabled() const { return trackEnabled_; }
    void setTrackEnabled(bool enabled);
    const QColor& groupColor() const { return groupColor_; }
    void setGroupColor(const QColor& color);
    const QColor& disabledColor() const { return disabledColor_; }
    void setDisabledColor(const QColor& color) { disabledColor_ = color; }
    QColor bodyColorForClip(const ZVTimelineClip* clip) const;

    // ---- clips ----
    void addClip(ZVTimelineClip* clip);
    // Takes the clip out of the row; it is deleted once the current event is done.
    void deleteClip(ZVTimelineClip* clip);
    int32_t numClips() const { return int32_t(allClips_.size()); }
    const std::vector<ZVTimelineClip*>& allClips() const { return allClips_; }
    const std::vector<ZVTimelineClip*>& selectedClips() const { return selectedClips_; }
    ZVTimelineClip* clipWithId(int32_t clipId) const;

    // ---- selection ----
    int32_t selectionMode() const { return selectionMode_; }
    double selectionStartBeat() const { return selStartBeat_; }
    double selectionEndBeat() const { return selEndBeat_; }
    void endSelectionMode();
    void clearSelection();
    void clearSelectedClips();
    void unselectAll();
    void selectClip(ZVTimelineClip* clip);
    void unSelectClip(ZVTimelineClip* clip);
    // A rubber band takes the clips that start or end inside [from, to]; a recording overwrites
    // the clips that start in [from, to) or end in (from, to). A clip that covers the whole
    // range is taken by neither.
    void selectClipsFrom(double from, double to);
    void selectClipsWithin(double from, double to);
    void beginSelectionByDragAt(double beat);
    void continueSelectionByDragAt(double beat, QPointF startGlobal, QPointF endGlobal);
    void endSelectionByDrag();

    // ---- editing ----
    void deleteSelectedClips();
    void deleteClipForPresetID(int32_t presetId);
    void cloneSelectedClips();
    void updateClipId(int32_t oldId, int32_t newId);
    void updatePresetName(const QString& name, int32_t presetId);
    void editPresetWithId(int32_t presetId);
    void ctlrCloneSelectedClips();
    void ctlrInsertClonedClips();

    // ---- dragging, from the clips ----
    void beginDragging() { dragRemainder_ = 0; }
    void endDragging()
    {
        if (timelineDelegate_) timelineDelegate_->ctlrEndClipDrag();
    }
    float dragRemainder() const { return dragRemainder_; }
    void ctlrMoveSelectedClipsBy(float pixels, int32_t dragMode);
    double verifyMoveSelectedClipsBy(double beats, int32_t dragMode) const;
    void moveSelectedClipsBy(double beats, int32_t dragMode);

    // ---- the contextual menu ----
    void setContextMenuPoint(QPointF point) { ctxMenuPoint_ = point; }
    // The bar under the point where the menu opened, in beats.
    double beatLocationForContextualMenu() const;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void drawGrid(QPainter& p, const QRectF& dirty);
    void drawSelection(QPainter& p);
    void mouseDown(const ostrel_views::ZVMouseEvent& event) override;
    void mouseDragged(const ostrel_views::ZVMouseEvent& event) override;
    void mouseUp(const ostrel_views::ZVMouseEvent& event) override;
    void rightMouseDown(const ostrel_views::ZVMouseEvent& event) override;
    void keyDown(ostrel_views::ZVKeyEvent& event) override;

    ZVTimelineDelegate* timelineDelegate_ = nullptr;
    float pixelsPerBeat_ = 12;

private:
    void selectByRule(double from, double to, bool closedEnds);

    int32_t beatsPerMinor_ = 1;
    int32_t beatsPerMajor_ = 4;
    bool drawMajorLabels_ = false;
    int32_t selectionMode_ = kSelectNone;
    QPointF selStartGlobal_;
    double selStartBeat_ = 0;
    double selEndBeat_ = 0;
    std::vector<ZVTimelineClip*> selectedClips_;
    std::vector<ZVTimelineClip*> allClips_;
    QColor groupColor_;
    QColor disabledColor_;
    QPointF ctxMenuPoint_;
    int32_t lengthInBeats_ = 4000;
    bool trackEnabled_ = true;
    float dragRemainder_ = 0;
};

} // namespace ostrel_oc_ctl
