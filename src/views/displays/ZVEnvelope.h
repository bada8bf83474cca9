// ZVEnvelope: the shape of an attack-hold-decay-sustain-release envelope on the measuring grid,
// the attack, decay and release bent by their curve values, with a red bar where a playing
// envelope is now. Display only; its values arrive by tag (the attack under the view's own).
#pragma once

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

    void setAttack(float v) { store(attack_, v); }
    void setAttackCurve(float v) { store(attackCurve_, v); }
    void setHold(float v) { store(hold_, v); }
    void setDecay(float v) { store(decay_, v); }
    void setDecayCurve(float v) { store(decayCurve_, v); }
    void setSustain(float v) { store(sustain_, v); }
    void setRelease(float v) { store(release_, v); }
    void setReleaseCurve(float v) { store(releaseCurve_, v); }
    void setCurrTime(float v) { store(currTime_, v); }
    void setCurrValue(float v) { store(currValue_, v); }
    void setEnvelopeMode(int32_t v);
    void setCurrStage(int32_t v);
    float attack() const { return attack_; }
    float attackCurve() const { return attackCurve_; }
    float hold() const { return hold_; }
    float decay() const { return decay_; }
    float decayCurve() const { return decayCurve_; }
    float sustain() const { return sustain_; }
    float release() const { return release_; }
    float releaseCurve() const { return releaseCurve_; }
    float currTime() const { return currTime_; }
    float currValue() const { return currValue_; }
    int32_t envelopeMode() const { return envelopeMode_; }
    int32_t currStage() const { return currStage_; }

    void setAttackTag(int32_t t) { setTag(t); }
    void setAttackCurveTag(int32_t t) { attackCurveTag_ = t; }
    void setHoldTag(int32_t t) { holdTag_ = t; }
    void setDecayTag(int32_t t) { decayTag_ = t; }
    void setDecayCurveTag(int32_t t) { decayCurveTag_ = t; }
    void setSustainTag(int32_t t) { sustainTag_ = t; }
    void setReleaseTag(int32_t t) { releaseTag_ = t; }
    void setReleaseCurveTag(int32_t t) { releaseCurveTag_ = t; }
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
    void store(float& field, float value)
    {
        field = value;
        update();
    }
    // Times below 0.001 count as 0.001; the scale spreads the five segments over the inner width.
    struct Scale {
        float a, h, d, r, total, k;
    };
    Scale scale() const;

    float attack_ = 1, attackCurve_ = 0, hold_ = 1, decay_ = 1, decayCurve_ = 0, sustain_ = 0.5f, release_ = 1,
          releaseCurve_ = 0, currTime_ = 0, currValue_ = 0;
    int32_t currStage_ = 0, envelopeMode_ = 0;
    int32_t attackCurveTag_ = 0, holdTag_ = 0, decayTag_ = 0, decayCurveTag_ = 0, sustainTag_ = 0, releaseTag_ = 0,
            releaseCurveTag_ = 0, envelopeModeTag_ = 0, currTimeTag_ = 0, currValueTag_ = 0, currStageTag_ = 0;
};

} // namespace ostrel_views
