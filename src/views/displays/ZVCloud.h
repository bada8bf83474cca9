// ZVCloud: the outline of a cloud of generated notes: around a centre line standing for the
// centre pitch, a six-sided outline widens over an attack portion to the pitch spread, stays
// there and narrows over a decay portion. It takes the envelope display's values and a cloud
// mode by tag; they are stored and listed, while the outline follows the cloud's fixed pitch
// values. Display only.
#pragma once

#include "views/ZVView.h"

#include <QPolygonF>

#include <cstdint>

namespace ostrel_views {

class ZVCloud : public ZVView {
    Q_OBJECT

public:
    explicit ZVCloud(QWidget* parent = nullptr);
    ZVCloud(const QRectF& frame, QWidget* parent);

    void initialize() override;

    void setAttack(float v) { store(attack_, v); }
    void setAttackCurve(float v) { store(attackCurve_, v); }
    void setHold(float v) { store(hold_, v); }
    void setDecay(float v) { store(decay_, v); }
    void setDecayCurve(float v) { store(decayCurve_, v); }
    void setSustain(float v) { store(sustain_, v); }
    void setRelease(float v) { store(release_, v); }
    void setReleaseCurve(float v) { store(releaseCurve_, v); }
    void setCloudMode(int32_t v);
    float attack() const { return attack_; }
    float attackCurve() const { return attackCurve_; }
    float hold() const { return hold_; }
    float decay() const { return decay_; }
    float decayCurve() const { return decayCurve_; }
    float sustain() const { return sustain_; }
    float release() const { return release_; }
    float releaseCurve() const { return releaseCurve_; }
    int32_t cloudMode() const { return cloudMode_; }

    void setAttackTag(int32_t t) { setTag(t); }
    void setAttackCurveTag(int32_t t) { attackCurveTag_ = t; }
    void setHoldTag(int32_t t) { holdTag_ = t; }
    void setDecayTag(int32_t t) { decayTag_ = t; }
    void setDecayCurveTag(int32_t t) { decayCurveTag_ = t; }
    void setSustainTag(int32_t t) { sustainTag_ = t; }
    void setReleaseTag(int32_t t) { releaseTag_ = t; }
    void setReleaseCurveTag(int32_t t) { releaseCurveTag_ = t; }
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
    void store(float& field, float value)
    {
        field = value;
        update();
    }

    float attack_ = 1, attackCurve_ = 0, hold_ = 1, decay_ = 1, decayCurve_ = 0, sustain_ = 0.5f, release_ = 1,
          releaseCurve_ = 0;
    int32_t cloudMode_ = 0;
    // The cloud's own values, fixed: the outline's portions and spread, in percent.
    float pitchAttack_ = 33, pitchDecay_ = 33, pitchSpread_ = 50;
    int32_t attackCurveTag_ = 0, holdTag_ = 0, decayTag_ = 0, decayCurveTag_ = 0, sustainTag_ = 0, releaseTag_ = 0,
            releaseCurveTag_ = 0, cloudModeTag_ = 0;
};

} // namespace ostrel_views
