// ZCLayouts: the window and panel layouts by name. A layout is a C++ builder that makes the
// widgets of a window for an owner, places them by y-up frames (origin at the bottom-left of
// their container, as every frame of the interface is given) and fills the owner's outlets by
// role. Containers keep each child's autoresizing mask and apply it when they are resized.
//
// Threads: main thread only.
#pragma once

#include <QDialog>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ostrel_oc_ctl {

// Which margins and sizes of a child follow its container's size (the masks add up).
enum ZCAutoresize : int {
    kZCNotSizable = 0,
    kZCMinXMargin = 1,
    kZCWidthSizable = 2,
    kZCMaxXMargin = 4,
    kZCMinYMargin = 8,
    kZCHeightSizable = 16,
    kZCMaxYMargin = 32,
};

// The children of one container with their y-up frames and masks, re-placed on every resize.
class ZCAutoresizer {
public:
    // Places the child at the y-up frame in a container of the given size and keeps its mask.
    void place(QWidget* child, const QRectF& frame, int mask, QSize containerSize);
    // Applies every mask for the new size: the change of each axis is shared out equally among
    // the flexible parts of that axis (left margin, width, right margin; bottom margin, height,
    // top margin); with none flexible the child keeps its distances to the left and bottom.
    void resize(QSize newSize);
    // The child's frame now, y-up; an empty rectangle for a child not placed here.
    QRectF frameOf(const QWidget* child) const;

private:
    struct Entry {
        QWidget* child;
        QRectF frame;
        int mask;
    };
    void apply(const Entry& entry);
    std::vector<Entry> entries_;
    QSize size_;
};

// A plain container of a layout (a box or a panel's content).
class ZCLayoutView : public QWidget {
public:
    explicit ZCLayoutView(QWidget* parent = nullptr);
    ZCAutoresizer& children() { return children_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ZCAutoresizer children_;
};

// A window of a layout: a dialog whose children are placed like a layout view's. The close box
// and Escape ask the close handler when there is one (the window closes when it answers true).
class ZCLayoutPanel : public QDialog {
public:
    explicit ZCLayoutPanel(QWidget* parent = nullptr);
    ZCAutoresizer& children() { return children_; }
    void setCloseHandler(std::function<bool()> handler) { closeHandler_ = std::move(handler); }
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ZCAutoresizer children_;
    std::function<bool()> closeHandler_;
};

// What a builder made: the windows (owned here) and the outlets by role name.
class ZCLayout {
public:
    ZCLayout() = default;
    ~ZCLayout();
    ZCLayout(const ZCLayout&) = delete;
    ZCLayout& operator=(const ZCLayout&) = delete;

    // The first window or view the builder made (an empty box for an unknown layout).
    QWidget* root() const { return windows_.empty() ? nullptr : windows_.front(); }
    // The outlet of that role, or null when the layout does not make it.
    QWidget* outlet(const QString& role) const;
    template <class T> T* outletAs(const QString& role) const { return dynamic_cast<T*>(outlet(role)); }
    bool hasOutlet(const QString& role) const { return outlet(role) != nullptr; }

    // --- for builders ---
    // A top-level window of the given size and title (an outlet when the role is not empty).
    ZCLayoutPanel* addPanel(const QString& role, QSize size, const QString& title);
    // A child of a panel or a layout view, placed by its y-up frame, kept under its mask.
    template <class T> T* add(const QString& role, QWidget* container, const QRectF& frame, int mask = kZCNotSizable)
    {
        auto* child = new T(container);
        child->setObjectName(role);
        placeIn(container, child, frame, mask);
        if (!role.isEmpty()) outlets_[role] = child;
        return child;
    }
    void placeIn(QWidget* container, QWidget* child, const QRectF& frame, int mask);
    void addWindow(QWidget* window) { windows_.push_back(window); }
    // A widget the builder placed itself (in a Qt layout), kept as an outlet.
    void addOutlet(const QString& role, QWidget* widget) { outlets_[role] = widget; }

private:
    std::vector<QWidget*> windows_;
    std::map<QString, QWidget*> outlets_;
};

using ZCLayoutBuilder = std::function<void(ZCLayout&)>;

class ZCLayouts {
public:
    // Registers (or replaces) the builder of a layout name.
    static void registerLayout(const QString& name, ZCLayoutBuilder builder);
    static bool hasLayout(const QString& name);
    // The layout built anew. An unknown name logs one error line and gives an empty box with no
    // outlet at all, so the owner runs on with every outlet absent.
    static std::unique_ptr<ZCLayout> load(const QString& name);

private:
    static std::map<QString, ZCLayoutBuilder>& registry();
};

} // namespace ostrel_oc_ctl
