/*
 * Runs a two-list panel for picking a stack from the library. The controller is the delegate of
 * both lists: they ask it for row counts, heights and row views, and it tells them apart by
 * pointer. A choice in the category list goes through itemSelectedInListView to
 * setCurrentCategory, which refills the stack list. runModal refreshes library and lists before
 * the panel shows; okAction and cancelAction store the result, close the panel and then call the
 * delegate, which can read selectedStackItem.
 */
#include "oc_ctl/windows/dialogs/ZCImportStackCtlr.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/ZCStackLibrary.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "oc_ctl/windows/dialogs/ZVStackListItem.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>

namespace ostrel_oc_ctl {

using ostrel_views::ZVListView;
using ostrel_views::ZVViewManager;

namespace {

constexpr float kImportWidth = 640;
constexpr float kImportHeight = 440;
constexpr float kImportCategoryWidth = 170;
constexpr float kImportFooter = 46;

void buildImportStackProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("dialogPanel"), QSize(int(kImportWidth), int(kImportHeight)),
                                           QStringLiteral("Import Stack"));
    panel->setObjectName(QStringLiteral("importStackPanel"));
    auto* box = addKitView<ostrel_views::ZVBox>(layout, QStringLiteral("bgBox"), panel,
                                                QRectF(0, 0, kImportWidth, kImportHeight));
    (void)box;
    // 440 - 46 - 12 gives 382, so both lists span y 46 to 428.
    const float listHeight = kImportHeight - kImportFooter - 12;
    auto* categories = layout.add<ZVListView>(QStringLiteral("categoryListView"), panel,
                                              QRectF(10, kImportFooter, kImportCategoryWidth, listHeight),
                                              kZCHeightSizable);
    categories->setFrame(QRectF(10, kImportFooter, kImportCategoryWidth, listHeight));
    // The category list ends at x 180, so 190 leaves a gap of 10, and the stack list is 640 - 190
    // - 10 = 440 wide.
    const float stacksX = 20 + kImportCategoryWidth;
    auto* stacks = layout.add<ZVListView>(QStringLiteral("stackListView"), panel,
                                          QRectF(stacksX, kImportFooter, kImportWidth - stacksX - 10, listHeight),
                                          kZCWidthSizable | kZCHeightSizable);
    stacks->setFrame(QRectF(stacksX, kImportFooter, kImportWidth - stacksX - 10, listHeight));
    auto* setDefault = layout.add<QCheckBox>(QStringLiteral("saveAsDefaultCBox"), panel, QRectF(10, 16, 200, 22));
    setDefault->setText(QStringLiteral("Save as default"));
    // The box starts hidden and unchecked, so setAsDefault answers false until something checks
    // it.
    setDefault->hide();
    auto* cancel = layout.add<QPushButton>(QStringLiteral("cancelButton"), panel,
                                           QRectF(kImportWidth - 190, 14, 80, 26), kZCMinXMargin);
    cancel->setText(QStringLiteral("Cancel"));
    auto* ok = layout.add<QPushButton>(QStringLiteral("okButton"), panel, QRectF(kImportWidth - 100, 14, 80, 26),
                                       kZCMinXMargin);
    ok->setText(QStringLiteral("Import"));
    ok->setDefault(true);
}

// Registers the builder while the program's constants are set up; the constructor's load by name
// depends on it.
const bool kImportStackLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCImportStackCtlr::kLayoutName), buildImportStackProto);
    return true;
}();

QColor importColor(const char* key, const QColor& fallback)
{
    const QColor c = ZVViewManager::instance().getColor(QString::fromLatin1(key));
    return c.isValid() ? c : fallback;
}

} // namespace

// The library is held by reference. The list pointers must be set before setupStackLibraryList, as
// the row callbacks compare against them to know which list is asking.
ZCImportStackCtlr::ZCImportStackCtlr(ZCStackLibrary& library) : library_(library)
{
    (void)kImportStackLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    categoryListView_ = layout_->outletAs<ZVListView>(QStringLiteral("categoryListView"));
    stackListView_ = layout_->outletAs<ZVListView>(QStringLiteral("stackListView"));
    saveAsDefaultCBox_ = layout_->outletAs<QCheckBox>(QStringLiteral("saveAsDefaultCBox"));
    const QColor bg = importColor("z4NavBg2", QColor(52, 56, 64));
    if (auto* box = layout_->outletAs<ostrel_views::ZVBox>(QStringLiteral("bgBox"))) {
        box->setBackgroundColor(bg);
        box->setDrawBackground(true);
        box->lower();
    }
    if (QDialog* p = panel()) {
        QPalette palette = p->palette();
        palette.setColor(QPalette::Window, bg);
        palette.setColor(QPalette::WindowText, Qt::white);
        p->setPalette(palette);
        p->setAutoFillBackground(true);
    }
    if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] { okAction(); });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { cancelAction(); });
    if (auto* p = dynamic_cast<ZCLayoutPanel*>(panel()))
        p->setCloseHandler([this] {
            cancelAction();
            return true;
        });
    setupStackLibraryList();
}

// The lists come from layout_, a member that is destroyed after this body; without the reset they
// could call into a controller that is already going away.
ZCImportStackCtlr::~ZCImportStackCtlr()
{
    if (categoryListView_) categoryListView_->setDelegate(nullptr);
    if (stackListView_) stackListView_->setDelegate(nullptr);
}

QDialog* ZCImportStackCtlr::panel() const { return layout_ ? layout_->outletAs<QDialog>(QStringLiteral("dialogPanel")) : nullptr; }

void ZCImportStackCtlr::setupStackLibraryList()
{
    const QColor border = importColor("Gray1Clr", QColor(90, 90, 90));
    if (categoryListView_) {
        // The delegate comes before reload, since the rows are asked of it.
        categoryListView_->setDelegate(this);
        categoryListView_->reload();
        // The category is kept by name, so its row is found again even if the library's list has
        // shifted. A name that is gone gives -1, and no category is selected here.
        const int32_t at = int32_t(library_.stackCategoryList().indexOf(currentCategory_));
        if (at >= 0) categoryListView_->selectItemAtIndex(at);
        categoryListView_->setBorderColor(border);
    }
    if (stackListView_) {
        stackListView_->setDelegate(this);
        stackListView_->setSelectionDrawStyle(1);
        stackListView_->setBorderColor(border);
        stackListView_->reload();
        stackListView_->selectItemAtIndex(0);
    }
}

int32_t ZCImportStackCtlr::runModal()
{
    // Set before the panel test, so a result of 1 from an earlier run cannot be read as this
    // one's. An end that reaches neither action leaves 0.
    result_ = 0;
    QDialog* p = panel();
    if (!p) return 0;
    // Stacks exported since the library was last read show.
    library_.reloadStackLibraryIfNeeded();
    setupStackLibraryList();
    takeResponder();
    ZCModalRunner::run(p);
    p->hide();
    return result_;
}

bool ZCImportStackCtlr::setAsDefault() const { return saveAsDefaultCBox_ && saveAsDefaultCBox_->isChecked(); }

// result_ is set before accept so it is ready when the run ends. In a run ended by a click, the
// loop cannot return until this handler does, so the delegate has finished before runModal answers
// 1.
void ZCImportStackCtlr::okAction()
{
    result_ = 1;
    // The panel leaves the screen with the run, as it does on Cancel.
    if (QDialog* p = panel()) p->accept();
    if (delegate_) delegate_->okAction(this);
}

void ZCImportStackCtlr::cancelAction()
{
    result_ = 0;
    if (QDialog* p = panel()) {
        p->done(QDialog::Rejected);
    }
    if (delegate_) delegate_->cancelAction(this);
}

// The name is stored as given, without a check against the library: one for which the library has
// no list shows no rows. The category list's highlighted row is not moved.
void ZCImportStackCtlr::setCurrentCategory(const QString& category)
{
    currentCategory_ = category;
    if (!stackListView_) return;
    stackListView_->reload();
    stackListView_->selectItemAtIndex(0);
}

void ZCImportStackCtlr::takeResponder()
{
    if (categoryListView_) categoryListView_->setFocus();
}

// Null when the list is missing or its selected row is not a ZVStackListItem, as with no
// selection.
ZVStackListItem* ZCImportStackCtlr::selectedStackItem() const
{
    return stackListView_ ? dynamic_cast<ZVStackListItem*>(stackListView_->selectedItem()) : nullptr;
}

int32_t ZCImportStackCtlr::numRowsForListView(ostrel_views::ZVView* list)
{
    if (list == categoryListView_) return int32_t(library_.stackCategoryList().size());
    if (list == stackListView_) {
        const std::vector<ZMStackInfo>* stacks = library_.stackInfoListForCategory(currentCategory_);
        return stacks ? int32_t(stacks->size()) : 0;
    }
    return 0;
}

// The same constants size the views in listItemForRow, so a row's slot and its view agree.
float ZCImportStackCtlr::heightForRow(int32_t /*row*/, ostrel_views::ZVView* list)
{
    return list == categoryListView_ ? kCategoryRowHeight : kStackRowHeight;
}

// Builds a new row view on each valid request. It has no parent, so the list that asked has to
// take it over. A row outside the current data answers null, which also covers data that shrank
// after the count was given.
ostrel_views::ZVView* ZCImportStackCtlr::listItemForRow(int32_t row, ostrel_views::ZVView* list)
{
    if (row < 0 || !list) return nullptr;
    const double width = list->bounds().width();
    if (list == categoryListView_) {
        const QStringList categories = library_.stackCategoryList();
        if (row >= categories.size()) return nullptr;
        auto* item = new ostrel_views::ZVSimpleListItem(QRectF(0, 0, width, kCategoryRowHeight), nullptr);
        item->setTitle(categories[row]);
        // Factory categories are expected first: with 3 of them, rows 0 to 2 get the highlight
        // colour.
        if (row < library_.numFactoryCategories()) item->setTextColor(importColor("z3MainSel", QColor(240, 200, 90)), false);
        item->layoutView();
        return item;
    }
    if (list == stackListView_) {
        const std::vector<ZMStackInfo>* stacks = library_.stackInfoListForCategory(currentCategory_);
        if (!stacks || size_t(row) >= stacks->size()) return nullptr;
        const ZMStackInfo& info = (*stacks)[size_t(row)];
        auto* item = new ZVStackListItem(QRectF(0, 0, width, kStackRowHeight), nullptr);
        item->setTitle(info.title());
        item->setAuthor(info.author());
        item->setOrigBpm(info.origBpm());
        item->setStackInfo(info);
        item->layoutView();
        return item;
    }
    return nullptr;
}

void ZCImportStackCtlr::itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* list)
{
    if (list != categoryListView_) return;
    auto* row = dynamic_cast<ostrel_views::ZVListItem*>(item);
    // The row's title doubles as the category name, so listItemForRow must set it unaltered.
    if (row) setCurrentCategory(row->title());
}

} // namespace ostrel_oc_ctl
