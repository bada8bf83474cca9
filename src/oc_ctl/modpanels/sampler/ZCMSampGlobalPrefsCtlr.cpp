/*
 * Runs a modal dialog that edits three integer preferences and writes them back only on OK. The
 * first instance registers the layout and the cache-size menu; init then loads the layout and
 * wires the menus and buttons. runModal copies the stored values into the menus, clears result_
 * and blocks until okAction or cancelAction closes the panel, and the result_ they leave is what
 * it returns. A menu item's tag is itself the value stored, so no table translates between the
 * two.
 */
#include "oc_ctl/modpanels/sampler/ZCMSampGlobalPrefsCtlr.h"

#include "model/files/UserPrefs.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "plat/UserDefaults.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/menu/ZVStandardMenus.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <cstdio>
#include <tuple>

namespace ostrel_oc_ctl {

namespace {

using ostrel_views::ZVBox;
using ostrel_views::ZVMenuButton;
using ostrel_views::ZVViewManager;

const QString kSampPrefsLayout = QStringLiteral("ZevovGlobalPrefsProto");
const QString kSampPrefsCacheMenu = QStringLiteral("ZEvovCacheSize");

// The sizes the two folders may hold; each item's tag is its size in megabytes.
ostrel_views::ZVStandardMenuSpec sampPrefsCacheMenuSpec()
{
    // The tags go into the preferences unchanged, so 1 GB is kept as 1024 and changing a tag
    // changes what gets stored. The list has to keep an item tagged kDefaultCacheMB (250), because
    // sampPrefsShowStored falls back to it.
    return {kSampPrefsCacheMenu, 0, 80,
            {{QStringLiteral("0 MB"), 0},
             {QStringLiteral("100 MB"), 100},
             {QStringLiteral("250 MB"), 250},
             {QStringLiteral("500 MB"), 500},
             {QStringLiteral("1 GB"), 1024},
             {QStringLiteral("2 GB"), 2048},
             {QStringLiteral("5 GB"), 5120}}};
}

// The dialog: a background box holding the three labelled menus, OK and Cancel.
void buildSampPrefsLayout(ZCLayout& layout)
{
    const QSize size(380, 170);
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("dialogPanel"), size, QStringLiteral("Sampler Preferences"));
    auto* box = addKitView<ZVBox>(layout, QStringLiteral("boxView"), panel, QRectF(0, 0, size.width(), size.height()));
    // Makes one line of the form: a caption, and a menu button registered under the role that init
    // looks up. The button is 16 high against the label's 20, so y + 2 centres it: for y = 128
    // both have their middle at 138.
    auto row = [&](const char* role, const char* text, float y) {
        auto* label = layout.add<QLabel>(QString(), box, QRectF(16, y, 230, 20));
        label->setText(QString::fromLatin1(text));
        label->setStyleSheet(QStringLiteral("color: #e6e6e6;"));
        addKitView<ZVMenuButton>(layout, QString::fromLatin1(role), box, QRectF(256, y + 2, 100, 16));
    };
    row("maxUndoCacheSizeMenuBtn", "Temporary folder sample limit:", 128);
    row("maxAutoSaveCacheSizeMenuBtn", "Auto-save folder sample limit:", 98);
    row("saveBuffersOnProjSaveMenuBtn", "Save sample buffers with project:", 68);
    for (auto [role, title, x] : {std::tuple{"okButton", "OK", 276.0}, std::tuple{"cancelButton", "Cancel", 176.0}}) {
        auto* b = layout.add<QPushButton>(QString::fromLatin1(role), box, QRectF(x, 14, 90, 28));
        b->setText(QString::fromLatin1(title));
        // In a QDialog, Enter presses an auto-default button; with this off for both, Enter does
        // not choose OK or Cancel by itself.
        b->setAutoDefault(false);
    }
}

void sampPrefsSetupMenu(ZVMenuButton* button, int32_t tag, const QString& menuKey, ZCMSampGlobalPrefsCtlr* owner,
                        const QColor& background)
{
    // A layout without this button is accepted; the other functions here check for null in the
    // same way. Both cache-size buttons are given the same menu key and differ only in their tag.
    if (!button) return;
    ZVViewManager& vm = ZVViewManager::instance();
    button->setTag(tag);
    button->setDelegate(owner);
    button->setZVMenu(vm.getMenuShared(menuKey));
    button->setBackgroundColor(background);
}

// Shows the stored value; one no item stands for (written by another version, or by hand) shows
// the default instead, so that OK never stores whatever the button happened to show before.
void sampPrefsShowStored(ZVMenuButton* button, int32_t stored, int32_t dflt)
{
    // With 300 stored, no item matches, the tag read back is not 300, and the 250 item is chosen.
    // The test for a selected item is needed because 0 is a real tag ("0 MB"), so a matching tag
    // alone does not prove that an item is selected.
    if (!button) return;
    button->selectItemWithTag(stored);
    if (button->selectedItemTag() != stored || !button->selectedItem()) button->selectItemWithTag(dflt);
}

int32_t sampPrefsSelectedTag(const ZVMenuButton* button, int32_t fallback)
{
    // If the button is missing, OK stores the fallback, which is the default, and not the value
    // stored before.
    return button ? button->selectedItemTag() : fallback;
}

} // namespace

ZCMSampGlobalPrefsCtlr::ZCMSampGlobalPrefsCtlr() : ZCMSampGlobalPrefsCtlr(ostrel_plat::UserDefaults::standard()) {}

ZCMSampGlobalPrefsCtlr::ZCMSampGlobalPrefsCtlr(ostrel_plat::UserDefaults& defaults) : defaults_(defaults) { init(); }

ZCMSampGlobalPrefsCtlr::~ZCMSampGlobalPrefsCtlr() = default;

void ZCMSampGlobalPrefsCtlr::init()
{
    // The layout and the cache-size menu belong to this dialog alone: both are made known the
    // first time the dialog is made.
    if (!ZCLayouts::hasLayout(kSampPrefsLayout)) ZCLayouts::registerLayout(kSampPrefsLayout, buildSampPrefsLayout);
    ZVViewManager& vm = ZVViewManager::instance();
    if (!vm.getMenu(kSampPrefsCacheMenu)) vm.addMenu(buildStandardMenu(sampPrefsCacheMenuSpec()), kSampPrefsCacheMenu);

    layout_ = ZCLayouts::load(kSampPrefsLayout);
    // These are plain pointers into the loaded layout, which layout_ keeps; each is null if the
    // layout has no such outlet of that type.
    dialogPanel_ = layout_->outletAs<QDialog>(QStringLiteral("dialogPanel"));
    boxView_ = layout_->outletAs<ZVBox>(QStringLiteral("boxView"));
    maxUndoCacheSizeMenuBtn_ = layout_->outletAs<ZVMenuButton>(QStringLiteral("maxUndoCacheSizeMenuBtn"));
    maxAutoSaveCacheSizeMenuBtn_ = layout_->outletAs<ZVMenuButton>(QStringLiteral("maxAutoSaveCacheSizeMenuBtn"));
    saveBuffersOnProjSaveMenuBtn_ = layout_->outletAs<ZVMenuButton>(QStringLiteral("saveBuffersOnProjSaveMenuBtn"));
    std::printf("ZCMSampGlobalPrefsCtlr, nib result: %d\n\n", dialogPanel_ ? 1 : 0);
    std::fflush(stdout);

    const QColor bg = vm.getColor(QStringLiteral("SamplerBg1"));
    // An unknown colour leaves the dialog's own palette in place. The auto-fill is what makes the
    // window paint the palette colour.
    if (dialogPanel_ && bg.isValid()) {
        QPalette palette = dialogPanel_->palette();
        palette.setColor(QPalette::Window, bg);
        dialogPanel_->setPalette(palette);
        dialogPanel_->setAutoFillBackground(true);
    }
    if (boxView_) boxView_->setBackgroundColor(bg);
    sampPrefsSetupMenu(maxUndoCacheSizeMenuBtn_, kTagMaxTmpDir, kSampPrefsCacheMenu, this, bg);
    sampPrefsSetupMenu(maxAutoSaveCacheSizeMenuBtn_, kTagMaxAutoSaveDir, kSampPrefsCacheMenu, this, bg);
    sampPrefsSetupMenu(saveBuffersOnProjSaveMenuBtn_, kTagSaveBuffers, QStringLiteral("yesNo"), this, bg);

    // The lambdas hold a bare this, so the buttons must not outlive this object; they come from
    // the layout that layout_ owns. The class cannot be copied, which keeps the captured pointer
    // meaningful.
    if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] { okAction(); });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { cancelAction(); });
}

int32_t ZCMSampGlobalPrefsCtlr::runModal()
{
    // Each run starts from what is stored, not from the menus of an earlier run.
    sampPrefsShowStored(maxUndoCacheSizeMenuBtn_,
                        ostrel_model::getUserDefaultInt(defaults_, kMaxTmpDirKey, kDefaultCacheMB), kDefaultCacheMB);
    sampPrefsShowStored(maxAutoSaveCacheSizeMenuBtn_,
                        ostrel_model::getUserDefaultInt(defaults_, kMaxAutoSaveDirKey, kDefaultCacheMB),
                        kDefaultCacheMB);
    sampPrefsShowStored(saveBuffersOnProjSaveMenuBtn_,
                        ostrel_model::getUserDefaultInt(defaults_, kSaveBuffersKey, kDefaultSaveBuffers),
                        kDefaultSaveBuffers);
    // Closing the window by its close box or Escape is a Cancel.
    result_ = 0;
    // Without a panel nothing is run and the answer is the same as for Cancel.
    if (!dialogPanel_) return result_;
    ZCModalRunner::run(dialogPanel_);
    dialogPanel_->hide();
    return result_;
}

void ZCMSampGlobalPrefsCtlr::okAction()
{
    // The three values are written one after another, before the dialog is told to close, so they
    // are already stored when runModal returns 1.
    ostrel_model::setUserDefaultInt(defaults_, kMaxTmpDirKey,
                                    sampPrefsSelectedTag(maxUndoCacheSizeMenuBtn_, kDefaultCacheMB));
    ostrel_model::setUserDefaultInt(defaults_, kMaxAutoSaveDirKey,
                                    sampPrefsSelectedTag(maxAutoSaveCacheSizeMenuBtn_, kDefaultCacheMB));
    ostrel_model::setUserDefaultInt(defaults_, kSaveBuffersKey,
                                    sampPrefsSelectedTag(saveBuffersOnProjSaveMenuBtn_, kDefaultSaveBuffers));
    result_ = 1;
    if (dialogPanel_) {
        dialogPanel_->accept();
        dialogPanel_->hide();
    }
}

void ZCMSampGlobalPrefsCtlr::cancelAction()
{
    // Set explicitly because okAction may have left a 1 from an earlier run if this is called
    // outside runModal.
    result_ = 0;
    if (dialogPanel_) {
        dialogPanel_->reject();
        dialogPanel_->hide();
    }
}

} // namespace ostrel_oc_ctl
