#include "oc_ctl/windows/ZCStackCtlr.h"

#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "views/boxes/ZVModuleBoxes.h"
#include "views/stack/ZVModuleScrollView.h"

#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <set>

namespace ostrel_oc_ctl {

namespace {
std::set<ZCStackCtlr*>& liveStacks()
{
    static std::set<ZCStackCtlr*> stacks;
    return stacks;
}
} // namespace

ZCStackCtlr::ZCStackCtlr(ZCMainCtlr* mainCtlr, ZCGroupCtlr* group) : ZCController(mainCtlr), group_(group)
{
    setParent(group);
    if (group) group->setStackCtlr(this);
    scrollView_ = new ostrel_views::ZVModuleScrollView();
    scrollView_->awakeFromNib();
    scrollView_->setDelegate(this);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stackView_ = new ostrel_views::ZVModuleStackView(QRectF(0, 0, kColumnWidth, 10), nullptr);
    scrollView_->setWidget(stackView_);
    scrollView_->resize(int(kColumnWidth) + 2, 400);
    liveStacks().insert(this);
}

ZCStackCtlr::~ZCStackCtlr()
{
    liveStacks().erase(this);
    // Panels first: their views sit in the column.
    for (auto& panel : panels_)
        panel->prepareForDelete();
    panels_.clear();
    removed_.clear();
    if (group_ && group_->stackCtlr() == this) group_->setStackCtlr(nullptr);
    delete scrollView_;
}

QString ZCStackCtlr::groupName() const { return group_ ? group_->groupName() : QString(); }

ZCModuleCtlr* ZCStackCtlr::insertModuleCtlr(std::unique_ptr<ZCModuleCtlr> panel, int32_t insertIndex, bool minimized)
{
    if (!panel) return nullptr;
    ZCModuleCtlr* p = panel.get();
    p->loadHeader();
    if (minimized) p->setBodyVisible(0, false);
    const int32_t at = insertIndex < 0 || insertIndex > numModuleCtlrs() ? numModuleCtlrs() : insertIndex;
    panels_.insert(panels_.begin() + at, std::move(panel));
    layoutModules(at);
    p->setupBindings();
    return p;
}

std::unique_ptr<ZCModuleCtlr> ZCStackCtlr::takeOut(ZCModuleCtlr* panel)
{
    const int32_t at = indexOf(panel);
    if (at < 0) return nullptr;
    std::unique_ptr<ZCModuleCtlr> gone = std::move(panels_[size_t(at)]);
    panels_.erase(panels_.begin() + at);
    gone->prepareForDelete();
    for (QWidget* view : gone->allViews())
        if (view) view->hide();
    layoutModules(at);
    return gone;
}

void ZCStackCtlr::removeModuleCtlr(ZCModuleCtlr* panel)
{
    std::unique_ptr<ZCModuleCtlr> gone = takeOut(panel);
    if (gone) gone->removeViewsFromSuperview();
}

void ZCStackCtlr::removeModuleCtlrLater(ZCModuleCtlr* panel)
{
    std::unique_ptr<ZCModuleCtlr> gone = takeOut(panel);
    if (!gone) return;
    removed_.push_back(std::move(gone));
    if (removed_.size() == 1)
        QTimer::singleShot(0, scrollView_, [this] { removed_.clear(); });
}

ZCModuleCtlr* ZCStackCtlr::moduleCtlrAt(int32_t index) const
{
    return index >= 0 && index < numModuleCtlrs() ? panels_[size_t(index)].get() : nullptr;
}

ZCModuleCtlr* ZCStackCtlr::getModuleCtlrForModId(const ostrel_base::EntityId& moduleEid) const
{
    for (const auto& panel : panels_)
        if (panel->moduleEid() == moduleEid) return panel.get();
    return nullptr;
}

int32_t ZCStackCtlr::indexOf(const ZCModuleCtlr* panel) const
{
    for (size_t i = 0; i < panels_.size(); ++i)
        if (panels_[i].get() == panel) return int32_t(i);
    return -1;
}

void ZCStackCtlr::layoutModules(int32_t /*fromIndex*/)
{
    // The column is short enough that placing every panel again costs less than finding which
    // ones moved: the views above the first changed panel keep their frames anyway.
    ++layoutCount_;
    float total = 0.0f;
    for (const auto& panel : panels_)
        total += panel->totalVisibleHeight();
    const float height = std::max(total, 1.0f);
    stackView_->setFrame(QRectF(0, 0, kColumnWidth, height));
    float top = height;
    for (const auto& panel : panels_) {
        for (QWidget* view : panel->allViews()) {
            if (!view) continue;
            if (view->parentWidget() != stackView_) view->setParent(stackView_);
            view->hide();
        }
        for (QWidget* view : panel->visibleSubViews()) {
            auto* kit = dynamic_cast<ostrel_views::ZVView*>(view);
            const float h = float(view->height());
            top -= h;
            if (kit)
                kit->setFrame(QRectF(0, top, kColumnWidth, h));
            else
                view->setGeometry(0, int(height - top - h), int(kColumnWidth), int(h));
            view->show();
        }
    }
}

void ZCStackCtlr::layoutModulesFrom(ZCModuleCtlr* panel) { layoutModules(std::max(indexOf(panel), 0)); }

void ZCStackCtlr::scrollToModuleHeader(ZCModuleCtlr* panel)
{
    ++scrollCount_;
    if (!panel) return;
    const QList<QWidget*> views = panel->visibleSubViews();
    if (!views.isEmpty()) scrollView_->ensureWidgetVisible(views.front(), 0, 0);
}

void ZCStackCtlr::setNeedsLayout(bool needed)
{
    if (needed) layoutModules(0);
}

void ZCStackCtlr::updateForRenamedModule(ZCModuleCtlr* /*panel*/) { ++renameCount_; }

void ZCStackCtlr::expandViews()
{
    for (const auto& panel : panels_)
        panel->expandViews();
    layoutModules(0);
}

void ZCStackCtlr::collapseViews()
{
    for (const auto& panel : panels_)
        panel->collapseViews();
    layoutModules(0);
}

void ZCStackCtlr::settingsListUpdatedForModule(const QString& folderName)
{
    for (const auto& panel : panels_)
        panel->settingsListUpdatedForModule(folderName);
}

void ZCStackCtlr::settingsListUpdatedForAllStacks(const QString& folderName)
{
    for (ZCStackCtlr* stack : liveStacks())
        stack->settingsListUpdatedForModule(folderName);
}

} // namespace ostrel_oc_ctl
