// ZVButton: the kit's two-state push button (off 0, on 1), a toggle or momentary (on while the
// mouse is down). It shows a label (with an optional off label), an icon and an image per state,
// can be set up as a check box, and can join a radio group whose other members go off when it
// goes on. It reports its state; values pushed by its controller are never reported.
#pragma once

#include "views/ZVView.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <vector>

namespace ostrel_views {

class ZVButton : public ZVView {
    Q_OBJECT

public:
    explicit ZVButton(QWidget* parent = nullptr);
    ZVButton(const QRectF& frame, QWidget* parent);

    void initialize() override;

    // Any non-zero value is on. Going on switches the radio group off; nothing is reported.
    void setIntValue(int32_t value) override;
    int32_t intValue() const { return static_cast<int32_t>(intValue_); }

    // The caller adds each member to every other member's group.
    void addRelatedBtn(ZVButton* button);
    int32_t relatedBtnCount() const { return static_cast<int32_t>(relatedBtns_.size()); }

    // 1 momentary; anything else toggles.
    void setMode(int32_t mode);
    int32_t mode() const { return mode_; }

    void setOnIconType(uint32_t type);
    void setOffIconType(uint32_t type);
    void setOnImageId(uint32_t id);
    void setOffImageId(uint32_t id);
    void setDisabledImageId(uint32_t id);
    uint32_t onIconType() const { return onIconType_; }
    uint32_t offIconType() const { return offIconType_; }
    uint32_t onImageId() const { return onImageId_; }
    uint32_t offImageId() const { return offImageId_; }
    uint32_t disabledImageId() const { return disabledImageId_; }
    void setCenterIcon(uint32_t center) { centerIcon_ = center; }
    uint32_t centerIcon() const { return centerIcon_; }
    // A null string: the label serves in both states.
    void setOffLabel(const QString& label) { offLabel_ = label; }
    const QString& offLabel() const { return offLabel_; }

    // The diamond icon in both states, no centring, no border.
    void setupAsCheckbox();

    // Disabling switches the button off first.
    void setViewEnabled(bool enabled) override;

    QString stringValueForIntValue(int32_t value) const override;
    int32_t prevIntValue() const override { return 1 - static_cast<int32_t>(intValue_); }
    int32_t undoFlags() const override { return 9; }
    int32_t styleScope() const override { return 2; }
    void setupStyles() override;

    // Where the icon goes and which image is shown now (id 0: none).
    QPointF iconPosition() const;
    uint32_t currentImageId() const;
    uint32_t currentIconType() const;
    // The text shown now (empty when the label is empty).
    QString currentText() const;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;
    void mouseUp(const ZVMouseEvent& event) override;

private:
    void report();

    uint32_t intValue_ = 0;
    int32_t mode_ = 0;
    std::vector<QPointer<ZVButton>> relatedBtns_;
    uint32_t onIconType_ = 0;
    uint32_t offIconType_ = 0;
    uint32_t onImageId_ = 0;
    uint32_t offImageId_ = 0;
    uint32_t disabledImageId_ = 0;
    uint32_t centerIcon_ = 1;
    QString offLabel_;
};

} // namespace ostrel_views
