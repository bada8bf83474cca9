// ZVMeter: one to five channels of a level side by side, each a strip along the view's longer
// side (channel 0 at the left, or at the top of a horizontal meter), drawn as a solid bar. Values
// are pushed per channel; a value is taken only when it lies at least one point from the value
// shown now, so a steady stream of levels redraws only for visible changes. No peak hold and no
// decay: the falling of a level comes from the values pushed in. ZVAudioMeter shows the same
// channels as lights on the decibel meter curve.
#pragma once

#include "views/ZVView.h"

#include <array>
#include <cstdint>

namespace ostrel_views {

class ZVMeter : public ZVView {
    Q_OBJECT

public:
    static constexpr int32_t kMaxChannels = 5;

    explicit ZVMeter(QWidget* parent = nullptr);
    ZVMeter(const QRectF& frame, QWidget* parent);

    void initialize() override;
    // Never an opaque paint: the strips leave the margins to what lies below.
    bool isOpaque() const override { return false; }

    // Limited to 1..5.
    void setNumChannels(int32_t count);
    void setMinValue(float value);
    void setMaxValue(float value);
    void setMargin(float margin);
    int32_t numChannels() const { return numChannels_; }
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    float margin() const { return margin_; }

    // The level of one channel (the channel is the index; the audio meter subtracts its tag
    // index). Channels outside 0..4 are ignored.
    void setFloatValueIndexForTag(float value, int32_t index, int32_t tag) override;
    // Takes a level for a channel; answers whether the display changed.
    bool takeValue(int32_t channel, float value);
    float currValue(int32_t channel) const;
    float scaleFactor() const { return scaleFactor_; }
    float channelWidth() const { return channelWidth_; }

    QRectF meterRectForChannel(int32_t channel) const;
    // Runs a marked layout now.
    void layoutIfNeeded();
    void recalcLayout() override;

protected:
    virtual int32_t channelForIndex(int32_t index) const { return index; }
    // Whether the display changes from `shown` to `next` (both within the limits): by a point
    // of the bar's length or more.
    virtual bool showsDifferently(float shown, float next) const;
    // The value every channel shows after a layout and at creation.
    virtual float restingValue() const { return 0.0f; }
    void drawRect(QPainter& p, const QRectF& dirty) override;
    // Background, border and the empty strips.
    void drawStrips(QPainter& p, const QRectF& dirty);
    void resizeEvent(QResizeEvent* event) override;
    void markLayout();

    std::array<float, kMaxChannels> currValues_{};
    std::array<float, kMaxChannels> prevValues_{};
    int32_t numChannels_ = 2;
    float minValue_ = 0;
    float maxValue_ = 1;
    float scaleFactor_ = 0;
    float margin_ = 2;
    float channelWidth_ = 0;
    // The size the layout was made for: a resize event of the same size (a hidden view's pending
    // one, delivered when it is shown) keeps the values.
    QSizeF laidOutSize_;
};

// Levels in dB as rows of small lights on the manager's meter curve: trunc(length / 3) lights a
// channel, yellow from the -6 dB position, the last one red; a level at or below the minimum
// lights none, and a level is taken whenever it turns a light on or off.
class ZVAudioMeter : public ZVMeter {
    Q_OBJECT

public:
    explicit ZVAudioMeter(QWidget* parent = nullptr);
    ZVAudioMeter(const QRectF& frame, QWidget* parent);
    ~ZVAudioMeter() override;

    void initialize() override;
    void recalcLayout() override;

    // 0 below -80, else (level - min) / (max - min) limited to 0..1 (0 for NaN).
    static double calcIntensityForChLevel(float level, float minVal, float maxVal);

    int32_t numLights() const { return numLights_; }
    int32_t yellowLightIndex() const { return yellowLightIndex_; }
    int32_t redLightIndex() const { return redLightIndex_; }
    // How many lights a channel shows now: none at or below the meter's minimum.
    int32_t litLights(int32_t channel) const;
    int32_t lightsForLevel(float level) const;

protected:
    int32_t channelForIndex(int32_t index) const override { return index - tagIndex(); }
    // When a light turns on or off.
    bool showsDifferently(float shown, float next) const override;
    float restingValue() const override { return -90.0f; }
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    float channelLength_ = 0;
    float lightWidth_ = 2;
    float lightMargin_ = 1;
    int32_t numLights_ = 0;
    int32_t yellowLightIndex_ = 0;
    int32_t redLightIndex_ = 0;
};

} // namespace ostrel_views
