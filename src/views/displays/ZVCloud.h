// ZVCloud: the outline of a cloud of generated notes: around a centre line standing for the
// centre pitch, a six-sided outline widens over an attack portion to the pitch spread, stays
// there and narrows over a decay portion. It takes the envelope display's values and a cloud
// mode by tag; they are stored and listed, while the outline follows the cloud's fixed pitch
// values. Display only.
#pragma once

#include "views/ZVView.h"
#include "views/displays/ZVEnvelopeParams.h"

#include <QPolygonF>

#include <cstdint>

namespace ostrel_views {

class ZVCloud : public ZVView {
    Q_OBJECT

public:
    explicit ZVCloud(QWidget* parent = nullptr);
    ZVCloud(const QRectF& frame, QWidget* parent);

    void initialize() override;
    // Never an opaque paint: the background colour a style gives may be see-through.
    bool isOpaque() const override { return false; }

    // The eight envelope values and their tags, as the envelope display takes them.
    void setParam(ZVEnvelopeParam p, float v)
    {
        params_.set(p, v);
        update();
    }
    float param(ZVEnvelopeParam p) const { return params_.get(p); }
    void setParamTag(ZVEnvelopeParam p, int32_t t)
    {
        if (p == ZVEnvelopeParam::Attack)
            setTag(t);
        else
            params_.setTag(p, t);
    }
    void setCloudMode(int32_t v);
    int32_t cloudMode() const { return cloudMode_; }
    void setCloudModeTag(int32_t t) { cloudModeTag_ = t; }

    int32_t getNumTags() const override { return 9; }
    int32_t getTagAtIndex(int32_t index) const override;
    void setFloatValueForTag(float value, int32_t tag) override;
    void setIntValueForTag(int32_t value, int32_t tag) override;
    void setFloatValueIndexForTag(float value, int32_t, int32_t tag) override { setFloatValueForTag(value, tag); }
    void setIntValueIndexForTag(int32_t value, int32_t, int32_t tag) override { setIntValueForTag(value, tag); }

    // The closed six-sided outline for the view's size.
    QPolygonF outline() const;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    ZVEnvelopeParams params_;
    int32_t cloudMode_ = 0;
    // The cloud's own values, fixed: the outline's portions and spread, in percent.
    float pitchAttack_ = 33, pitchDecay_ = 33, pitchSpread_ = 50;
    int32_t cloudModeTag_ = 0;
};

} // namespace ostrel_views
