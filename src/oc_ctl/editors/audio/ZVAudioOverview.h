// ZVAudioOverview: the thin strip beside the waveform editor that always shows the whole buffer
// and lays a handle over the window the editor shows. Dragging the handle's ends moves the zoom
// start or end (never past one point short of the other), dragging its body moves the window at
// its width; Shift moves a tenth as fast. Every change goes to the delegate (the buffer panel),
// zoom start before zoom end. It has no contextual menu. Main thread only.
#pragma once

#include "oc_ctl/editors/audio/ZVAudioView.h"
#include "oc_ctl/panel/ZCAudioViewTags.h"

#include <cstdint>

namespace ostrel_oc_ctl {

class ZVAudioWaveDelegate;

class ZVAudioOverview : public ZVAudioView, public ZCOverviewTags {
    Q_OBJECT

public:
    enum DragMode : int32_t { kDragNone = 0, kDragZoomStart = 1, kDragZoomEnd = 2, kDragWindow = 3 };

    explicit ZVAudioOverview(QWidget* parent = nullptr);
    ZVAudioOverview(const QRectF& frame, QWidget* parent);
    void initialize() override;

    // Told of every mouse-down (viewTouched), as the editor tells it.
    void setWaveDelegate(ZVAudioWaveDelegate* delegate) { waveDelegate_ = delegate; }

    int32_t getNumTags() const override { return 6; }
    int32_t getTagAtIndex(int32_t index) const override;
    void setIntValueForTag(int32_t value, int32_t tag) override;
    void setIntValueIndexForTag(int32_t value, int32_t /*index*/, int32_t tag) override { setIntValueForTag(value, tag); }
    void setFloatValueIndexForTag(float value, int32_t /*index*/, int32_t tag) override
    {
        setFloatValueForTag(value, tag);
    }
    void setLooperMode(int32_t v);
    void setRecOn(int32_t v);
    void setCleared(int32_t v);
    int32_t looperMode() const { return looperMode_; }
    int32_t recOn() const { return recOn_; }
    int32_t cleared() const { return cleared_; }
    void setLooperModeTag(int32_t t) override { looperModeTag_ = t; }
    void setRecOnTag(int32_t t) override { recOnTag_ = t; }
    void setClearedTag(int32_t t) override { clearedTag_ = t; }
    void setZoomStartTag(int32_t t) override { ZVAudioView::setZoomStartTag(t); }
    void setZoomEndTag(int32_t t) override { ZVAudioView::setZoomEndTag(t); }

    QRectF zoomStartThumbRect() const;
    QRectF zoomEndThumbRect() const;
    QRectF zoomBothThumbRect() const;
    float altMinPixel() const { return altMinPixel_; }
    float altMaxPixel() const { return altMaxPixel_; }
    int32_t tagForCurrDragMode() const;
    float valueForCurrDragMode() const;
    float pixelValueForCurrDragMode() const;
    void setValueForCurrDragMode(float v);

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ostrel_views::ZVMouseEvent& event) override;
    void mouseDragged(const ostrel_views::ZVMouseEvent& event) override;
    void mouseUp(const ostrel_views::ZVMouseEvent& event) override;
    void rightMouseDown(const ostrel_views::ZVMouseEvent& /*event*/) override {}

private:
    void trackMouse(const ostrel_views::ZVMouseEvent& event);

    ZVAudioWaveDelegate* waveDelegate_ = nullptr;
    float altMinPixel_ = 0, altMaxPixel_ = 0;
    int32_t looperMode_ = 0, recOn_ = 0, cleared_ = 0;
    int32_t looperModeTag_ = 0, recOnTag_ = 0, clearedTag_ = 0;
};

} // namespace ostrel_oc_ctl
