#include "views/displays/ZVMeter.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

ZVMeter::ZVMeter(QWidget* parent) : ZVView(parent) { ZVMeter::initialize(); }

ZVMeter::ZVMeter(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVMeter::initialize(); }

void ZVMeter::initialize()
{
    ZVView::initialize();
    setViewStyle(0);
    setBackgroundColor(viewMgr().getColor(QStringLiteral("Gray2Clr")));
    setBackground2Color(viewMgr().getColor(QStringLiteral("Gray1Clr")));
    numChannels_ = 2;
    setOrientation(2);
    minValue_ = 0;
    maxValue_ = 1;
    margin_ = 2;
    currValues_.fill(restingValue());
    prevValues_.fill(restingValue());
    markLayout();
}

void ZVMeter::markLayout() { setNeedsLayoutRecalc(true); }

void ZVMeter::resizeEvent(QResizeEvent* event)
{
    ZVView::resizeEvent(event);
    if (bounds().size() != laidOutSize_) markLayout();
}

void ZVMeter::setNumChannels(int32_t count)
{
    numChannels_ = std::clamp(count, 1, kMaxChannels);
    markLayout();
    update();
}

void ZVMeter::setMinValue(float value)
{
    minValue_ = value;
    markLayout();
    update();
}

void ZVMeter::setMaxValue(float value)
{
    maxValue_ = value;
    markLayout();
    update();
}

void ZVMeter::setMargin(float margin)
{
    margin_ = margin;
    markLayout();
    update();
}

void ZVMeter::layoutIfNeeded()
{
    if (needsLayoutRecalc()) recalcLayout();
}

void ZVMeter::recalcLayout()
{
    ZVView::recalcLayout();
    const QRectF b = bounds();
    laidOutSize_ = b.size();
    const bool horizontal = b.width() > b.height();
    setOrientation(horizontal ? 1 : 2);
    const float length = static_cast<float>(horizontal ? b.width() : b.height());
    const float thickness = static_cast<float>(horizontal ? b.height() : b.width());
    const float range = maxValue_ - minValue_;
    // Without a range no value moves the display: the scale is 0 and nothing is ever taken.
    scaleFactor_ = range > 0 ? length / range : 0.0f;
    channelWidth_ = std::trunc(thickness / float(numChannels_)) - float(numChannels_ - 1) * margin_;
    currValues_.fill(minValue_);
    prevValues_.fill(minValue_);
}

float ZVMeter::currValue(int32_t channel) const
{
    return channel >= 0 && channel < kMaxChannels ? currValues_[size_t(channel)] : 0.0f;
}

void ZVMeter::setFloatValueIndexForTag(float value, int32_t index, int32_t /*tag*/)
{
    if (takeValue(channelForIndex(index), value)) update();
}

bool ZVMeter::takeValue(int32_t channel, float value)
{
    if (channel < 0 || channel >= kMaxChannels) return false;
    layoutIfNeeded();
    float v = std::max(std::min(value, maxValue_), minValue_);
    // NaN passes both limits untouched: it shows as the lowest level.
    if (std::isnan(v)) v = minValue_;
    const size_t c = size_t(channel);
    // Measured against the value shown now: a level that returns to where it was before the
    // current one (silence after a peak) is a visible change too.
    if (!showsDifferently(currValues_[c], v)) return false;
    prevValues_[c] = currValues_[c];
    currValues_[c] = v;
    return true;
}

bool ZVMeter::showsDifferently(float shown, float next) const { return std::abs((shown - next) * scaleFactor_) >= 1.0f; }

QRectF ZVMeter::meterRectForChannel(int32_t channel) const
{
    const QRectF b = bounds();
    const double offset = channel * (channelWidth_ + margin_);
    if (orientation() == 2) return QRectF(offset, 0, channelWidth_, b.height());
    return QRectF(0, b.height() - (offset + channelWidth_), b.width(), channelWidth_);
}

void ZVMeter::drawStrips(QPainter& p, const QRectF& dirty)
{
    layoutIfNeeded();
    drawBackground(p, dirty);
    drawBorder(p, dirty);
    const QColor empty = background2Color();
    for (int32_t c = 0; c < numChannels_; ++c) p.fillRect(meterRectForChannel(c), empty);
}

void ZVMeter::drawRect(QPainter& p, const QRectF& dirty)
{
    drawStrips(p, dirty);
    const QColor bar = mainColor();
    for (int32_t c = 0; c < numChannels_; ++c) {
        QRectF strip = meterRectForChannel(c);
        const double length = (currValues_[size_t(c)] - minValue_) * scaleFactor_;
        if (orientation() == 1)
            strip.setWidth(length);
        else
            strip.setHeight(length);
        p.fillRect(strip, bar);
    }
}

// ---- ZVAudioMeter ----

ZVAudioMeter::ZVAudioMeter(QWidget* parent) : ZVMeter(parent) { ZVAudioMeter::initialize(); }

ZVAudioMeter::ZVAudioMeter(const QRectF& frame, QWidget* parent) : ZVMeter(frame, parent)
{
    ZVAudioMeter::initialize();
}

ZVAudioMeter::~ZVAudioMeter()
{
    viewMgr().debug("ZVAudioMeter dealloc, self: %p label: %p", static_cast<const void*>(this),
                    static_cast<const void*>(&basicLabel()));
}

void ZVAudioMeter::initialize()
{
    ZVMeter::initialize();
    lightWidth_ = 2;
    lightMargin_ = 1;
}

void ZVAudioMeter::recalcLayout()
{
    ZVMeter::recalcLayout();
    const QRectF b = bounds();
    channelLength_ = static_cast<float>(orientation() == 1 ? b.width() : b.height());
    lightWidth_ = 2;
    lightMargin_ = 1;
    numLights_ = static_cast<int32_t>(channelLength_ / (lightWidth_ + lightMargin_));
    const float yellow = viewMgr().meterValueAt(-6.0f);
    yellowLightIndex_ = static_cast<int32_t>(float(numLights_) * yellow);
    redLightIndex_ = numLights_ - 1;
    viewMgr().debug("ZVAudioMeter recalcLayout, numLights: %d", numLights_);
    viewMgr().debug("yellow value: %f index: %d", double(yellow), yellowLightIndex_);
}

double ZVAudioMeter::calcIntensityForChLevel(float level, float minVal, float maxVal)
{
    if (!(level >= -80.0f)) return 0.0;
    return std::clamp((double(level) - minVal) / (double(maxVal) - minVal), 0.0, 1.0);
}

// The lights follow the meter curve, not the bar's length: a fall from the lowest light to
// silence moves the level by less than a point of length, yet turns that light off.
bool ZVAudioMeter::showsDifferently(float shown, float next) const
{
    return lightsForLevel(shown) != lightsForLevel(next);
}

int32_t ZVAudioMeter::litLights(int32_t channel) const { return lightsForLevel(currValue(channel)); }

int32_t ZVAudioMeter::lightsForLevel(float level) const
{
    // A level at the bottom of the meter's range (every quieter level is held there, silence
    // included) is below what the meter shows: on the curve it would still light the lowest
    // lights, and a stopped output would look as if it still played.
    if (!(level > minValue_)) return 0;
    const float position = viewMgr().meterValueAt(level);
    // The lights are lit in order: the first band the level has not entered ends the row.
    int32_t lit = 0;
    while (lit < numLights_ &&
           calcIntensityForChLevel(position, float(lit) / float(numLights_), float(lit + 1) / float(numLights_)) > 0)
        ++lit;
    return lit;
}

void ZVAudioMeter::drawRect(QPainter& p, const QRectF& dirty)
{
    drawStrips(p, dirty);
    const QColor normal = mainColor(), yellow(Qt::yellow), red(Qt::red);
    const float step = lightWidth_ + lightMargin_;
    const bool horizontal = orientation() == 1;
    for (int32_t c = 0; c < numChannels_; ++c) {
        const QRectF strip = meterRectForChannel(c);
        const int32_t lit = lightsForLevel(currValues_[size_t(c)]);
        for (int32_t j = 0; j < lit; ++j) {
            const QColor& colour = j >= redLightIndex_ ? red : (j >= yellowLightIndex_ ? yellow : normal);
            const QRectF light = horizontal ? QRectF(j * step, strip.y(), lightWidth_, channelWidth_)
                                            : QRectF(strip.x(), j * step, channelWidth_, lightWidth_);
            p.fillRect(light, colour);
        }
    }
}

} // namespace ostrel_views
