// ZCStackCtlr: one stack's column of module panels. It owns its panels, stacks each panel's
// visible views (header, body, detail) top to bottom in a scroll column, lays the column out
// again when a panel changes height, and passes the stack-wide calls (expand and collapse all,
// renamed modules, changed settings lists) to its panels. The rack-and-stack windows build on
// this base.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCController.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel_views {
class ZVModuleScrollView;
class ZVModuleStackView;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGroupCtlr;
class ZCModuleCtlr;

class ZCStackCtlr : public ZCController {
public:
    static constexpr float kColumnWidth = 640.0f;

    ZCStackCtlr(ZCMainCtlr* mainCtlr, ZCGroupCtlr* group);
    ~ZCStackCtlr() override;

    ostrel_views::ZVModuleScrollView* scrollView() const { return scrollView_; }
    ostrel_views::ZVModuleStackView* stackView() const { return stackView_; }
    ZCGroupCtlr* parentGroupCtlr() const { return group_; }
    QString groupName() const;

    // Takes the panel (its parent must be this stack), hides its body when minimised, inserts
    // it (at the end for an index out of range), lays the column out and binds the panel.
    ZCModuleCtlr* insertModuleCtlr(std::unique_ptr<ZCModuleCtlr> panel, int32_t insertIndex, bool minimized);
    // Takes the panel out and destroys it; the column closes up.
    void removeModuleCtlr(ZCModuleCtlr* panel);
    // The same from inside one of the panel's own calls (its menu, its dialog): the panel leaves
    // the column at once and is destroyed once the interface is back in its event loop.
    void removeModuleCtlrLater(ZCModuleCtlr* panel);
    int32_t numModuleCtlrs() const { return int32_t(panels_.size()); }
    ZCModuleCtlr* moduleCtlrAt(int32_t index) const;
    ZCModuleCtlr* getModuleCtlrForModId(const ostrel_base::EntityId& moduleEid) const;

    // Lays the panels out from the one at `fromIndex` (0: all).
    void layoutModules(int32_t fromIndex);
    void layoutModulesFrom(ZCModuleCtlr* panel);
    void scrollToModuleHeader(ZCModuleCtlr* panel);
    void setNeedsLayout(bool needed);
    void updateForRenamedModule(ZCModuleCtlr* panel);
    void expandViews();
    void collapseViews();
    void settingsListUpdatedForModule(const QString& folderName);
    // Every live stack's panels hear of the changed list (the application passes it down its
    // windows to every stack).
    static void settingsListUpdatedForAllStacks(const QString& folderName);

    // Counters a window's tests read: layouts run, scrolls asked, renames told.
    int32_t layoutCount() const { return layoutCount_; }
    int32_t scrollCount() const { return scrollCount_; }
    int32_t renameCount() const { return renameCount_; }

private:
    int32_t indexOf(const ZCModuleCtlr* panel) const;
    std::unique_ptr<ZCModuleCtlr> takeOut(ZCModuleCtlr* panel);

    ZCGroupCtlr* group_ = nullptr;
    ostrel_views::ZVModuleScrollView* scrollView_ = nullptr; // owned (a top-level widget)
    ostrel_views::ZVModuleStackView* stackView_ = nullptr;
    std::vector<std::unique_ptr<ZCModuleCtlr>> panels_;
    std::vector<std::unique_ptr<ZCModuleCtlr>> removed_;
    int32_t layoutCount_ = 0;
    int32_t scrollCount_ = 0;
    int32_t renameCount_ = 0;
};

} // namespace ostrel_oc_ctl
