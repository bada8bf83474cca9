// The boxes that give module panels and stacks their look: the module background (a box with only
// a bottom edge), the stack view that holds one stack's module panels, and the port box, a capsule
// showing one module port with its port menu. The module background that is also a drop target
// for presets and MIDI files is ZVModuleBgView (ZVModuleBgView.h).
#pragma once

#include "views/boxes/ZVBox.h"
#include "views/ZVViewDelegate.h"

namespace ostrel_views {

class ZVMenu;
class ZVMenuButton;

// The background of a module panel without drop target and drawing notice: "z3ModStdBg" with a
// black bottom edge.
class ZVModuleBgBox : public ZVBox {
    Q_OBJECT

public:
    explicit ZVModuleBgBox(QWidget* parent = nullptr);
    ZVModuleBgBox(const QRectF& frame, QWidget* parent);
    void initialize() override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
};

// The container of one stack's module panels: "z3StackBg"; without a background colour it shows a
// one-point yellow frame.
class ZVModuleStackView : public ZVBox {
    Q_OBJECT

public:
    explicit ZVModuleStackView(QWidget* parent = nullptr);
    ZVModuleStackView(const QRectF& frame, QWidget* parent);
    void initialize() override;
    // Its background colour may be taken away later (the yellow frame then shows the parent
    // through), so it never claims to cover its bounds.
    bool isOpaque() const override { return false; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
};

// A capsule that shows one module port with a port menu. The menu button shares the box's tag and
// its reports go on to the box's delegate (an object choice under the box's own tag).
class ZVPortBox : public ZVBox, private ZVViewDelegate {
    Q_OBJECT

public:
    explicit ZVPortBox(QWidget* parent = nullptr);
    ZVPortBox(const QRectF& frame, QWidget* parent);
    void initialize() override;

    void setTag(int32_t tag) override;
    void setZVMenu(std::shared_ptr<ZVMenu> menu);
    ZVMenuButton* portMenu() const { return portMenu_; }
    void setPortType(uint32_t type) { portType_ = type; }
    uint32_t portType() const { return portType_; }
    void setPortMode(uint32_t mode) { portMode_ = mode; }
    uint32_t portMode() const { return portMode_; }
    bool isOpaque() const override { return false; }
    // The radius of the capsule's ends: half of (height − 1).
    float capsuleRadius() const { return (float(height()) - 1.0f) / 2.0f; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    // The menu button's reports, passed on.
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    void viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object, int32_t selectionType,
                                uint32_t modFlags) override;

    ZVMenuButton* portMenu_ = nullptr;
    uint32_t portType_ = 0;
    uint32_t portMode_ = 0;
};

} // namespace ostrel_views
