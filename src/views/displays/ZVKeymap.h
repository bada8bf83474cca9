// ZVKeymap: the sampler's keymap, the 128 MIDI notes left to right against velocity 0 to 1 bottom
// to top. Every active zone shows as a translucent rectangle with its name; the current zone is
// drawn last, framed in white. A press picks a zone; a drag moves it, or resizes it by one of its
// four edges, and every changed bound is reported at once to the delegate as an element report
// (viewChangedIndexIntValue for notes, viewChangedIndexFloatValue for velocities) under the bound's
// tag with the zone as the index.
//
// The view keeps its own copy of each zone's four bounds, filled by tag from its controller and
// written first by its own drags; whether a zone exists or shows, its name and its colour are asked
// of the delegate at each use, through the ZVKeymapDelegate interface that the delegate implements
// besides the kit's ZVViewDelegate. Main thread only.
#pragma once

#include "views/ZVView.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>

namespace ostrel_views {

class ZVKeymap;

// What the keymap asks of its delegate about the zones. The delegate set with setDelegate answers
// these when it implements this interface as well; a delegate that does not has no zones.
class ZVKeymapDelegate {
public:
    virtual ~ZVKeymapDelegate() = default;
    // The number of zones; zone indexes run from 0 to this number minus 1 (at most 128 count).
    virtual uint32_t numZonesForKeymap(ZVKeymap* keymap) = 0;
    // Whether the zone is shown and can be hit.
    virtual bool keymapIsActiveForZone(uint32_t zone, ZVKeymap* keymap) = 0;
    virtual QString nameForZone(uint32_t zone, ZVKeymap* keymap) = 0;
    virtual QColor colorForZone(uint32_t zone, ZVKeymap* keymap) = 0;
    // The view made another zone current, by the user's action or by its own correction.
    virtual void newCurrentZone(uint32_t zone, ZVKeymap* keymap) = 0;
};

class ZVKeymap : public ZVView {
    Q_OBJECT

public:
    static constexpr uint32_t kNumZones = 128;
    // What the drag under way does.
    enum DragMode : uint32_t {
        kDragNone = 0,
        kDragMove = 1,
        kDragLeft = 2,
        kDragRight = 3,
        kDragTop = 4,
        kDragBottom = 5,
    };

    explicit ZVKeymap(QWidget* parent = nullptr);
    ZVKeymap(const QRectF& frame, QWidget* parent);

    void initialize() override;

    // ---- tags: minimum and maximum velocity, minimum and maximum note, in that order ----
    int32_t getNumTags() const override { return 4; }
    int32_t getTagAtIndex(int32_t index) const override;
    int32_t minVelTag() const { return minVelTag_; }
    int32_t maxVelTag() const { return maxVelTag_; }
    int32_t minNoteNumTag() const { return minNoteNumTag_; }
    int32_t maxNoteNumTag() const { return maxNoteNumTag_; }
    void setMinVelTag(int32_t tag) { minVelTag_ = tag; }
    void setMaxVelTag(int32_t tag) { maxVelTag_ = tag; }
    void setMinNoteNumTag(int32_t tag) { minNoteNumTag_ = tag; }
    void setMaxNoteNumTag(int32_t tag) { maxNoteNumTag_ = tag; }

    // ---- the current zone ----
    uint32_t currZone() const { return currZone_; }
    // Stores the zone, tells the delegate when `notify` is set, redraws.
    void setCurrZone(uint32_t zone, bool notify);
    // The zone after the current one (zone 0 after the last), or the one before (the last before
    // zone 0), made current with notification; inactive zones are not skipped. Without zones
    // nothing changes.
    void nextKeymapZone();
    void prevKeymapZone();

    // ---- zone bounds (0 for a zone outside 0 to 127) ----
    float minVelForZone(uint32_t zone) const { return zone < kNumZones ? zoneMinVel_[zone] : 0.0f; }
    float maxVelForZone(uint32_t zone) const { return zone < kNumZones ? zoneMaxVel_[zone] : 0.0f; }
    int32_t minNoteNumForZone(uint32_t zone) const { return zone < kNumZones ? zoneMinNoteNum_[zone] : 0; }
    int32_t maxNoteNumForZone(uint32_t zone) const { return zone < kNumZones ? zoneMaxNoteNum_[zone] : 0; }
    // Values pushed by the controller, the zone as the index: notes under the two note tags,
    // velocities under the two velocity tags. An index outside 0 to 127 is ignored without a
    // redraw; another tag stores nothing but redraws.
    void setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag) override;
    void setFloatValueIndexForTag(float value, int32_t index, int32_t tag) override;

    // ---- geometry (y-up) ----
    // The zone's rectangle: its notes' columns (the highest note inclusive) over its velocity range.
    QRectF rectForZone(uint32_t zone);
    // Recomputes margins, grid area, note and velocity steps from the bounds.
    void recalcViewScalars();
    void setFrame(const QRectF& frame) override;
    float xGridWidth() { return layoutIfNeeded(), xGridWidth_; }
    float yGridWidth() { return layoutIfNeeded(), yGridWidth_; }
    float velSubdivHeight() { return layoutIfNeeded(), velSubdivHeight_; }
    float bottomMargin() const { return bottomMargin_; }
    // The octave label of octave k (0 to 10): "C-2" to "C8".
    static QString octaveLabel(int32_t octave);

    // ---- the drag ----
    uint32_t currDragMode() const { return currDragMode_; }
    // Makes the zone current (with notification when it was not) and starts a drag at the point:
    // an edge when the point lies within 10 points of it (left or right edges only in zones
    // wider than 25 points, top or bottom only in zones taller than 25 and only when no side
    // edge was taken), else a move.
    void setupCurrZoneAndDrag(uint32_t zone, QPointF point);

    bool isOpaque() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    QColor blackKeyColor() const { return blackKeyColor_; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void drawZone(QPainter& p, uint32_t zone, const QRectF& dirty);
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;

private:
    ZVKeymapDelegate* keymapDelegate() const;
    // The delegate's zone count, at most the 128 zones the view holds.
    uint32_t numZones() const;
    bool zoneIsActive(uint32_t zone) const;
    void layoutIfNeeded();
    void reportNote(int32_t tag, int32_t value);
    void reportVel(int32_t tag, float value);
    void scrollPointIntoView(QPointF point);

    std::array<float, kNumZones> zoneMinVel_{}, zoneMaxVel_{};
    std::array<int32_t, kNumZones> zoneMinNoteNum_{}, zoneMaxNoteNum_{};
    float minVel_ = 0.0f, maxVel_ = 1.0f;
    float minNoteNum_ = 0.0f, maxNoteNum_ = 127.0f;
    int32_t minVelTag_ = 0, maxVelTag_ = 0, minNoteNumTag_ = 0, maxNoteNumTag_ = 0;
    uint32_t currZone_ = 0;
    uint32_t currDragMode_ = kDragNone;
    float dragStartX_ = 0, dragStartY_ = 0;
    float dragZoneMinVel_ = 0, dragZoneMaxVel_ = 0;
    int32_t dragZoneMinNoteNum_ = 0, dragZoneMaxNoteNum_ = 0;
    float leftMargin_ = 0, rightMargin_ = 0, topMargin_ = 0, bottomMargin_ = 15;
    float mapWidth_ = 0, mapHeight_ = 0;
    float xGridWidth_ = 0, yGridWidth_ = 0;
    float numVelSubdivs_ = 8, velSubdivHeight_ = 0;
    float tickWidth_ = 0;
    // The bounds the layout was computed for: a resize by the parent recomputes it too.
    QSizeF laidOutSize_;
    QColor blackKeyColor_;
};

} // namespace ostrel_views
