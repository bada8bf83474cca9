// ZCStackCtlr: one stack's column of module panels. It mirrors the group's module list: a
// panel per module in the group's order (the group input first), made from the module-added
// messages (1202, 1209) through the panel-class registry, removed on 1204 and moved on 1205.
// The group input's panel sits in the top box, the group output's in the mix box; every other
// panel stacks top to bottom in a scroll column whose free height the resizeable panels share.
// Layouts asked for by the model's messages are deferred and run once per turn of the event
// loop; the panels' own calls (minimise, detail) lay out at once. It answers the module scroll
// view's drag questions and keeps the stack's module menus. Edits go up to the group controller,
// which sends the commands; the column changes only when the model answers.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCController.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/panel/ZCPanelRef.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace ostrel_views {
class ZVMenu;
class ZVModuleScrollView;
class ZVModuleStackView;
class ZVScroller;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGroupCtlr;
class ZCModuleCtlr;

class ZCStackCtlr : public ZCController {
public:
    static constexpr float kColumnWidth = 640.0f;
    static constexpr uint32_t kModuleAdded = 1202;
    static constexpr uint32_t kModuleAddedFromFile = 1209;
    static constexpr uint32_t kModuleDeleted = 1204;
    static constexpr uint32_t kModuleMoved = 1205;
    static constexpr float kScrollerWidth = 12.0f;

    ZCStackCtlr(ZCMainCtlr* mainCtlr, ZCGroupCtlr* group) : ZCStackCtlr(mainCtlr, group, false) {}
    ~ZCStackCtlr() override;
    QString name() const override { return QStringLiteral("ZCStackCtlr"); }

    // The whole stack view: top box, the column with its scroller, mix box.
    QWidget* stackBox() const { return stackBox_; }
    QWidget* stackTopBox() const { return topBox_; }
    QWidget* stackMixBox() const { return mixBox_; }
    ostrel_views::ZVModuleScrollView* scrollView() const { return scrollView_; }
    ostrel_views::ZVModuleStackView* stackView() const { return stackView_; }
    ostrel_views::ZVScroller* vertScroller() const { return scroller_; }
    ZCGroupCtlr* parentGroupCtlr() const { return group_; }
    // The stack's width (column and scroller) its widest panel needs, at least the standard one.
    int stackWidthNeeded() const;
    QString groupName() const;
    // Registers with the main controller and listens to the group's module messages (only for
    // a group of a real domain).
    void attachToGroup(const ostrel_base::EntityId& groupEid);
    // Stops listening, closes and removes every panel.
    void shutdownTargetGroup();

    // ---- panels ----
    // Takes the panel (its parent must be this stack), hides its body when minimised, inserts
    // it (at the end for an index out of range), lays the column out and binds the panel.
    ZCModuleCtlr* insertModuleCtlr(std::unique_ptr<ZCModuleCtlr> panel, int32_t insertIndex, bool minimized);
    // Takes the panel out and destroys it; the column closes up.
    void removeModuleCtlr(ZCModuleCtlr* panel);
    // The same from inside one of the panel's own calls (its menu, its dialog): the panel leaves
    // the column at once and is destroyed once the interface is back in its event loop.
    void removeModuleCtlrLater(ZCModuleCtlr* panel);
    int32_t numModuleCtlrs() const { return int32_t(panels_.size()); }
    int32_t numModules() const { return numModuleCtlrs(); }
    ZCModuleCtlr* moduleCtlrAt(int32_t index) const;
    // Before the project is written: each panel stores what it holds back (a comment being typed).
    void panelsWillBeSavedToPath(const QString& path);
    ZCModuleCtlr* getModuleCtlrForModId(const ostrel_base::EntityId& moduleEid) const;
    ZCModuleCtlr* getModuleCtlrForRefString(const QString& refStr) const;
    int32_t offsetForModuleCtlr(const ZCModuleCtlr* panel) const { return indexOf(panel); }
    ZCModuleCtlr* stackHeadModule() const { return head_; }
    ZCModuleCtlr* stackMixModule() const { return mix_; }

    // ---- the model's messages ----
    void handleEvent(ostrel_base::Event* event) override;
    // The panel of a module from what 1202 carries: the class by name (the blank panel for a
    // name without one, its error logged once per name), inserted at the index (-1 or past the
    // end appends), the group input into the top box, the group output into the mix box.
    ZCModuleCtlr* createModuleCtlrForMod(const ostrel_base::EntityId& eid, const QString& name, const QString& title,
                                         const QString& refStr, const QString& nibFile, const QString& ctlrClass,
                                         int32_t insertIndex, bool minimized);
    void deleteModule(const ostrel_base::EntityId& moduleEid);
    void moduleWillBeDeleted(const ostrel_base::EntityId& moduleEid);
    // The move rule: `to` names the entry, counted before the move, in front of which the panel
    // lands (past the end: at the end). False, and nothing moves, when an offset is out of range.
    bool moveModule(const ostrel_base::EntityId& moduleEid, int32_t from, int32_t to);
    template <class T> static bool applyMove(std::vector<T>& list, int32_t from, int32_t to);

    // ---- layout and scrolling ----
    // Lays the column out now (the index is kept for the panels' calls; the whole column goes).
    void layoutModules(int32_t fromIndex);
    void layoutModulesFrom(ZCModuleCtlr* panel);
    // A layout that ends scrolled to the top.
    void layoutModulesScrollingToTop();
    // Marks a layout pending; it runs on the next turn of the event loop, once however often it
    // was asked for.
    void setNeedsLayout(bool needed);
    bool needsLayout() const { return needsLayout_; }
    // Runs a pending layout now.
    void updateLayout(bool scrollToTop = false);
    void scrollToModuleHeader(ZCModuleCtlr* panel);
    void scrollToTop();
    // 1 is the top. Asked for before the column is taller than the view, it is kept for the
    // next layout.
    void scrollToYFraction(float fraction);
    float currScrollY() const;
    float targetScrollYFraction() const { return targetScrollYFrac_; }
    // The wheel: deltaY x 5 / range; a column that fits (range 0) does not move.
    void scrollWheelDelta(float deltaY);
    float scrollRange() const;
    float stackContentVisibleHeight() const;
    float stackContentVisibleWidth() const;

    // ---- drag and drop ----
    // The point in the scroll view, measured from its top (Qt's y); the answer in the scroll
    // view's y-up coordinates. Sets the scroll view's insert offset.
    QRectF dragTargetRectForPoint(QPointF point, int32_t kind, const QString& modRef) override;
    QRectF dragTargetRectForPoint(QPointF point);
    void insertModuleWithRef(const QString& protoRef, int32_t offset, uint32_t flags, const QVariantList& extra) override;
    void insertModuleWithPath(const QString& path, const QString& modRef, int32_t offset, uint32_t flags,
                              const QVariantList& extra) override;
    void moveModuleWithEid(const ostrel_base::EntityId& eid, int32_t offset) override;
    // A dropped file the stack does not take (anything but a module file): says why, and what
    // the file is when its name claims a sound it does not hold.
    void refuseDroppedFile(const QString& path) override;
    // The words of that message.
    static QString refusedFileMessage(const QString& path);
    void scrollWheel(QWheelEvent* event, int32_t tag) override;
    // The placeholder that takes the type: its module deleted through the group; its offset, or -1.
    int32_t deletePlaceholderFor(const QString& refStr);

    // ---- stack-wide calls ----
    void updateForRenamedModule(ZCModuleCtlr* panel);
    void expandViews();
    void collapseViews();
    void expandAll() { expandViews(); }
    void collapseAll() { collapseViews(); }
    void settingsListUpdatedForModule(const QString& folderName);
    // Every live stack's panels hear of the changed list (the application passes it down its
    // windows to every stack).
    static void settingsListUpdatedForAllStacks(const QString& folderName);
    void setDocEdited(bool edited) override;

    // ---- metering: mode 0 to the head panel, any other to the mix panel ----
    ZCModuleCtlr* meterPanelForMode(int32_t mode) const { return mode == 0 ? head_ : mix_; }
    // Whether the panel of that mode would show what it is sent.
    bool showsMetersForMode(int32_t mode) const;
    void meterAudioForMode(int32_t mode, float level, int32_t channel);
    void meterMidiNote(int32_t mode, float noteNum, float velocity, int32_t channel);
    void meterMidiNoteModifier(int32_t mode, int32_t type, float value, int32_t channel);
    void meterMidiProgEvent(int32_t mode, int32_t type, int32_t channel);
    void meterMidiCtl(int32_t mode, int32_t type, int32_t ctlNum, float value, int32_t channel);
    // One interface tick for every panel of the column (meters fade, scopes redraw).
    void animatePanels(int32_t phase);
    // The group's colour goes to the output panel.
    void setGroupColor(const QColor& color);

    // ---- menus ----
    void rebuildLocalModuleMenuIfNeeded();
    void rebuildLocalModuleMenu();
    bool moduleMenusNeedRebuild() const { return menusNeedRebuild_; }
    std::shared_ptr<ostrel_views::ZVMenu> localModNameMenu();
    std::shared_ptr<ostrel_views::ZVMenu> addModModuleMenu();
    // The global menu: the local items, then "All Modules" (-999) with the given menu under it;
    // every panel gets it.
    void groupNameMenuUpdated(const std::shared_ptr<ostrel_views::ZVMenu>& allStacks);
    std::shared_ptr<ostrel_views::ZVMenu> globalModuleNameMenu() const { return globalMenu_; }

    // Counters a window's tests read: layouts run, scrolls asked, renames told.
    int32_t layoutCount() const { return layoutCount_; }
    int32_t scrollCount() const { return scrollCount_; }
    int32_t renameCount() const { return renameCount_; }

protected:
    // The routing view's controller is a column of its own, not the group's stack.
    ZCStackCtlr(ZCMainCtlr* mainCtlr, ZCGroupCtlr* group, bool routing);
    // The panel of a class name (the blank panel for a name without one); the routing view makes
    // routing boxes from a table of its own.
    virtual std::unique_ptr<ZCModuleCtlr> makePanelFor(const QString& ctlrClass, const ZCPanelArgs& args);
    // After every layout of the column (the routing view lays its cables over it).
    virtual void layoutDone() {}
    // Fits the top and mix boxes to their panels again (a routing box grows with its ports);
    // true when either changed height.
    bool refitBoxPanels();

private:
    int32_t indexOf(const ZCModuleCtlr* panel) const;
    std::unique_ptr<ZCModuleCtlr> takeOut(ZCModuleCtlr* panel);
    void placeInBox(ZCModuleCtlr* panel, QWidget* box);
    void sizeBoxPanel(ZCModuleCtlr* panel, QWidget* box);
    int columnWidth() const;
    void doLayout(bool scrollToTop);
    void scrollToDocY(float yUp);
    void placeBoxes();
    void addModuleFromMessage(ostrel_base::Event* event);

    ZCGroupCtlr* group_ = nullptr;
    QWidget* stackBox_ = nullptr; // owned (a top-level widget until a window takes it)
    QWidget* topBox_ = nullptr;
    QWidget* mixBox_ = nullptr;
    ostrel_views::ZVModuleScrollView* scrollView_ = nullptr;
    ostrel_views::ZVModuleStackView* stackView_ = nullptr;
    ostrel_views::ZVScroller* scroller_ = nullptr;
    std::vector<std::unique_ptr<ZCModuleCtlr>> panels_;
    std::vector<std::unique_ptr<ZCModuleCtlr>> removed_;
    ZCModuleCtlr* head_ = nullptr;
    ZCModuleCtlr* mix_ = nullptr;
    ostrel_base::EntityId groupEid_{};
    bool subscribed_ = false;
    bool needsLayout_ = false;
    bool layoutQueued_ = false;
    float targetScrollYFrac_ = -1.0f;
    float lastFraction_ = 1.0f; // the column's position when it last had a range
    // The newest panel the model added: scrolled into view after the deferred layout, unless
    // that layout took up a stored scroll position.
    ZCPanelRef pendingHeader_;
    bool menusNeedRebuild_ = true;
    std::shared_ptr<ostrel_views::ZVMenu> localMenu_;
    std::shared_ptr<ostrel_views::ZVMenu> addModMenu_;
    std::shared_ptr<ostrel_views::ZVMenu> globalMenu_;
    std::shared_ptr<bool> alive_;
    int32_t layoutCount_ = 0;
    float columnNeed_ = kColumnWidth; // the widest panel's need at the last layout
    int32_t scrollCount_ = 0;
    int32_t renameCount_ = 0;
};

template <class T> bool ZCStackCtlr::applyMove(std::vector<T>& list, int32_t from, int32_t to)
{
    const int32_t n = int32_t(list.size());
    if (from < 0 || from >= n || to < 0 || to > n) return false;
    if (to == from) return true;
    T moved = std::move(list[size_t(from)]);
    if (to >= from) {
        // Inserted first, so it lands in front of the entry that was at `to`; then the old place goes.
        list.insert(list.begin() + to, std::move(moved));
        list.erase(list.begin() + from);
    } else {
        list.erase(list.begin() + from);
        list.insert(list.begin() + to, std::move(moved));
    }
    return true;
}

} // namespace ostrel_oc_ctl
