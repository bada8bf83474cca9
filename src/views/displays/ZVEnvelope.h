// ZVEnvelope: the shape of an attack-hold-decay-sustain-release envelope on the measuring grid,
// the attack, decay and release bent by their curve values, with a red bar where a playing
// envelope is now. Display only; its values arrive by tag (the attack under the view's own).
#pragma once

#include "views/displays/ZVEnvelopeParams.h"
#include "views/displays/ZVGriddedView.h"

#include <QPainterPath>
#include <QPointF>

#include <array>
#include <cstdint>

namespace ostrel_views {

class ZVEnvelope : public ZVGriddedView {
    Q_OBJECT

public:
    explicit ZVEnvelope(QWidget* parent = nullptr);
    ZVEnvelope(const QRectF& frame, QWidget* parent);

    void initialize() override;
    // Never an opaque paint: the background colour a style gives may be see-through.
    bool isOpaque() const override { return false; }

    // The eight shape values and their tags.
    void setParam(ZVEnvelopeParam p, float v)
    {
        params_.set(p, v);
        update();
    }
    float param(ZVEnvelopeParam p) const { return params_.get(p); }
    // The attack's tag is the view's own.
    void setParamTag(ZVEnvelopeParam p, int32_t t)
    {
        if (p == ZVEnvelopeParam::Attack)
            setTag(t);
        else
            params_.setTag(p, t);
    }
    void setCurrTime(float v);
    void setCurrValue(float v);
    void setEnvelopeMode(int32_t v);
    void setCurrStage(int32_t v);
    float currTime() const { return currTime_; }
    float currValue() const { return currValue_; }
    int32_t envelopeMode() const { return envelopeMode_; }
    int32_t currStage() const { return currStage_; }
    void setEnvelopeModeTag(int32_t t) { envelopeModeTag_ = t; }
    void setCurrTimeTag(int32_t t) { currTimeTag_ = t; }
    void setCurrValueTag(int32_t t) { currValueTag_ = t; }
    void setCurrStageTag(int32_t t) { currStageTag_ = t; }

    int32_t getNumTags() const override { return 9; }
    int32_t getTagAtIndex(int32_t index) const override;
    // The first matching tag in the order of getTagAtIndex, then the current time and value.
    void setFloatValueForTag(float value, int32_t tag) override;
    void setIntValueForTag(int32_t value, int32_t tag) override;
    void setFloatValueIndexForTag(float value, int32_t, int32_t tag) override { setFloatValueForTag(value, tag); }
    void setIntValueIndexForTag(int32_t value, int32_t, int32_t tag) override { setIntValueForTag(value, tag); }

    // The shape for the current values and size: start, attack end, hold end, decay end,
    // sustain end, release end; the stroked path; the position bar.
    std::array<QPointF, 6> corners() const;
    QPainterPath envelopePath() const;
    QRectF positionBar() const;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    // Times below 0.001 count as 0.001; the scale spreads the five segments over the inner width.
    struct Scale {
        float a, h, d, r, total, k;
    };
    Scale scale() const;

    ZVEnvelopeParams params_;
    float currTime_ = 0, currValue_ = 0;
    int32_t currStage_ = 0, envelopeMode_ = 0;
    int32_t envelopeModeTag_ = 0, currTimeTag_ = 0, currValueTag_ = 0, currStageTag_ = 0;
};

} // namespace ostrel_views
