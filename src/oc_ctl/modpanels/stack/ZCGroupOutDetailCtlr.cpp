/*
 * Loads a modal dialog from a named layout and ties eight Pre/Post switches to one parameter of
 * the module, each at its own index. The constructor looks up the views once and keeps plain
 * pointers to them, and since an outlet may be missing, later code tests them before use. A run
 * starts in runModal(), which clears the result; OK and Cancel both pass through finish(), which
 * stores the answer and ends the dialog. The destructor undoes the ties to the panel and the body
 * view before it lets the layout go.
 */
#include "oc_ctl/modpanels/stack/ZCGroupOutDetailCtlr.h"

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/stack/ZCStackIoLayouts.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMultiButton.h"
#include "views/decor/ZVLabel.h"

#include <QAbstractButton>

namespace ostrel_oc_ctl {

using namespace ostrel_views;

ZCGroupOutDetailCtlr::ZCGroupOutDetailCtlr(const QString& moduleName, const ostrel_base::EntityId& eid,
                                           ZCController* parent, const QString& refStr)
    : ZCBindingCtlr(moduleName, eid, parent, refStr)
{
    registerStackIoLayouts();
    layout_ = ZCLayouts::load(QStringLiteral("GroupOutDetailProto"));
    panel_ = layout_->outletAs<ZCLayoutPanel>(QStringLiteral("panel"));
    boxView_ = layout_->outletAs<ZVBox>(QStringLiteral("boxView"));
    setBodyView(boxView_);
    titleLbl_ = layout_->outletAs<ZVLabel>(QStringLiteral("titleLbl"));
    // Outlet names count from 1, while the arrays and the parameter index count from 0: i = 0
    // finds "aux1Lbl" and "aux1MBtn" and drives index 0.
    for (int32_t i = 0; i < kAuxSends; ++i) {
        labels_[i] = layout_->outletAs<ZVLabel>(QStringLiteral("aux%1Lbl").arg(i + 1));
        buttons_[i] = layout_->outletAs<ZVMultiButton>(QStringLiteral("aux%1MBtn").arg(i + 1));
    }
    if (panel_) {
        // Closing the panel itself counts as Cancel. The handler captures this, so the destructor
        // has to take it out again.
        panel_->setCloseHandler([this] {
            result_ = false;
            return true;
        });
        if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
            QObject::connect(ok, &QAbstractButton::clicked, [this] { okAction(); });
        if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
            QObject::connect(cancel, &QAbstractButton::clicked, [this] { cancelAction(); });
    }
    // Value 0 sends before the volume, 1 (the default) after it.
    if (titleLbl_) setupLabel(titleLbl_, QStringLiteral("Aux Send Pre/Post Volume Settings"), ZVLabel::kCenter);
    for (int32_t i = 0; i < kAuxSends; ++i) {
        if (labels_[i]) setupLabel(labels_[i], QStringLiteral("Aux %1").arg(i + 1), ZVLabel::kRight);
        if (buttons_[i])
            setupMultiButton(buttons_[i], kParamAuxPrePost, i, {QStringLiteral("Pre"), QStringLiteral("Post")});
    }
    ZVViewManager& vm = ZVViewManager::instance();
    if (boxView_) {
        boxView_->setBackgroundColor(vm.getColor(QStringLiteral("Gray5Clr")));
        boxView_->setDrawBackground(true);
    }
    // Near-black captions: light grey on the mid-grey ground was hard to read.
    const QColor caption = vm.getColor(QStringLiteral("Gray00Clr"));
    if (titleLbl_) titleLbl_->setTextColor(caption);
    for (ZVLabel* label : labels_)
        if (label) label->setTextColor(caption);
    for (ZVMultiButton* button : buttons_)
        if (button) button->setBackgroundColor(vm.getColor(QStringLiteral("Gray2Clr")));
}

ZCGroupOutDetailCtlr::~ZCGroupOutDetailCtlr()
{
    // The order matters: first the handler that points at this object, then the base's hold on the
    // body view, and only then the layout they came from.
    if (panel_) panel_->setCloseHandler(nullptr);
    setBodyView(nullptr);
    layout_.reset();
}

void ZCGroupOutDetailCtlr::setPrePostValue(int32_t value, int32_t index)
{
    // prePostButton() gives null for an index outside 0 to 7 as well as for a missing outlet, so
    // -1 or 8 changes nothing.
    if (ZVMultiButton* button = prePostButton(index)) button->setIntValue(value);
}

// The object must already be owned by a shared_ptr, or shared_from_this() throws. Without a panel
// the call returns at once and leaves the last result as it was.
void ZCGroupOutDetailCtlr::runModal()
{
    if (!panel_) return;
    // Held for the run: the panel may go while the dialog is open.
    std::shared_ptr<ZCGroupOutDetailCtlr> keep = shared_from_this();
    // Cleared for each run, so an OK from an earlier run can't be read as the answer to this one.
    result_ = false;
    ZCModalRunner::run(panel_);
}

void ZCGroupOutDetailCtlr::finish(bool result)
{
    // Stored before done(), so code that runs as the dialog finishes already sees the new result.
    result_ = result;
    if (panel_) panel_->done(result ? QDialog::Accepted : QDialog::Rejected);
}

void ZCGroupOutDetailCtlr::detachFromPanel()
{
    // The parent link is cut first, then an open dialog is cancelled; the pointer held in
    // runModal() keeps this object alive until that run returns.
    setParent(nullptr);
    if (panel_ && panel_->isVisible()) cancelAction();
}

} // namespace ostrel_oc_ctl
