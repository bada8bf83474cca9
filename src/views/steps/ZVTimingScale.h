// ZVTimingScale: the ruler a groove pattern is edited on: equal divisions, one a sixteenth note,
// labelled 1 e + a, each with a diamond the user drags left or right to move that sixteenth by a
// percentage of a division. Divisions beyond the groove's length show switched off. The panel
// pushes the offsets in by index and the groove length by tag; the scale reports each dragged
// offset with its index and asks for a default on an option-click.
#pragma once

#include "views/ZVView.h"

#include <QImage>

#include <array>
#include <optional>

namespace ostrel_views {

class ZVTimingScale : public ZVView {
    Q_OBJECT

public:
    static constexpr int32_t kMaxDivisions = 8;

    explicit ZVTimingScale(const QRectF& frame, QWidget* parent = nullptr);
    void initialize() override;

    void setColor(const QColor& c);
    int32_t numTimeDivisions() const { return numTimeDivisions_; }
    // At most eight divisions (there are eight offsets); at least one.
    void setNumTimeDivisions(int32_t n);
    int32_t numActiveDivisions() const { return numActiveDivisions_; }
    void setNumActiveDivisions(int32_t n);
    void setShowColorWhenOff(bool on) { showColorWhenOff_ = on; }
    void setFirstStepFixed(bool on) { firstStepFixed_ = on; }
    void setStartingStepLabelNum(int32_t n) { startingStepLabelNum_ = n; }
    void setBaseIndex(int32_t i) { baseIndex_ = i; }
    int32_t baseIndex() const { return baseIndex_; }
    void setGrooveLenTag(uint32_t t) { grooveLenTag_ = t; }
    void setGrooveLength(uint32_t beats);
    uint32_t grooveLength() const { return grooveLength_; }
    // Index 0 to 7; any other index is ignored.
    void setTimingOffset(float offset, int32_t index);
    void setAllTimingValues(const std::array<float, 8>& values);
    float timingOffset(int32_t index) const;
    float diamondXLocation(int32_t index) const;
    float horizonY() const { return horizonY_; }
    int32_t getNumTags() const override { return 2; }
    int32_t getTagAtIndex(int32_t index) const override;
    void setIntValueForTag(int32_t value, int32_t tag) override;
    void setFloatValueIndexForTag(float value, int32_t index, int32_t tag) override;
    // The division width and the centre of division i for the current bounds.
    float divisionWidth() const;
    float divisionCentre(int32_t i) const;
    // Number of divisions the groove plays: (length − first label) × 4 + 4.
    int64_t activeDivisionCount() const;
    // Which picture division i shows: 0 up, 1 middle, 2 down, 3 off.
    int32_t diamondKind(int32_t i) const;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& e) override;
    void mouseDragged(const ZVMouseEvent& e) override;
    void mouseUp(const ZVMouseEvent&) override {}

private:
    void clearDiamondImages();
    void initDiamondImages();
    QImage makeDiamondImage(const QColor& fill, int32_t mark) const;
    void computeDiamondLocations();

    QColor horizonColor_;
    QColor vertsColor_;
    float horizonY_ = 0;
    float horizMargin_ = 5;
    float valueLabelHeight_ = 20;
    float stepLabelHeight_ = 20;
    float offsetRange_ = 50;
    int32_t numTimeDivisions_ = 8;
    int32_t numActiveDivisions_ = 8;
    int32_t baseIndex_ = 0;
    float dragPixelsPerPercent_ = 0.5f;
    std::array<float, 8> timingOffsets_{};
    std::array<float, 8> diamondXLocations_{};
    std::optional<QImage> diamondUpImage_, diamondMidImage_, diamondDownImage_, diamondOffImage_;
    const ZVFontAttrs* valueFontAttrs_ = nullptr;
    float mouseDownX_ = 0;
    bool trackingMouse_ = false;
    int32_t trackingDiamond_ = 0;
    bool firstStepFixed_ = false;
    int32_t startingStepLabelNum_ = 1;
    bool showColorWhenOff_ = false;
    uint32_t grooveLength_ = 1;
    uint32_t grooveLenTag_ = 0;
};

} // namespace ostrel_views
