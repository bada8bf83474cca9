// The rack's detail area: the tabs "Browser", "Presets" and (with the module-type library on)
// "Module Lib", the module-type outline and its library menu, a stack file imported from the
// library and the cover shown while it loads.
#include "oc_ctl/windows/ZCRackCtlr.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "oc_ctl/editors/library/ZCBrowserCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCProtoTreeModel.h"
#include "views/ZCGlobals.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVOutlineTextCell.h"
#include "views/lists/ZVTabsButton.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace ostrel_oc_ctl {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;

namespace {

// Each value is the tag given to a tab button and also the number showLibraryTab takes, so the two
// must stay in step; doImportStack passes a literal 1 for the presets page.
enum LibraryTab : int32_t { kBrowserTab = 0, kPresetsTab = 1, kModuleLibTab = 2 };
constexpr int32_t kKeyName = 0;
constexpr int32_t kKeyType = 1;
constexpr int32_t kKeyRef = 2;
constexpr int32_t kKeyChildren = 3;

// The look-up can answer an invalid colour, and the fallback then stands in, so callers get a
// colour to paint with either way.
QColor libraryColorFor(const char* key, const QColor& fallback)
{
    const QColor c = ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key));
    return c.isValid() ? c : fallback;
}

// Item views paint with Base and Text, plain widgets and labels with Window and WindowText, so one
// call serves both kinds. Without autoFillBackground a plain child widget would leave its parent's
// background showing.
void paintLibraryPart(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The older module-type library is offered only to those who ask for it.
bool protoLibraryEnabled() { return ZCMainCtlr::getIntegerPref(QStringLiteral("ShowModuleProtoLibrary"), 0) != 0; }

// The model's tree maps (keys 0 name, 1 type, 2 reference, 3 children) as outline items; items
// of other types, without a name or reference, or of the internal module types are left out.
class TreeReader {
public:
    explicit TreeReader(ostrel_base::MemoryManager* mm) : mm_(mm) {}
    // The map takes objects as keys, so the number is wrapped in an Integer first. The map must
    // not be null; callers cast and test it before they come here.
    ostrel_base::Object* at(HashMap* map, int32_t key) const { return map->get(ostrel_base::Integer::create(mm_, key)); }
    // dynamic_cast gives null for a null object as well as for another type, so a missing entry
    // and one of the wrong type both read as an empty string.
    static QString text(ostrel_base::Object* object)
    {
        auto* s = dynamic_cast<ostrel_base::String*>(object);
        return s ? QString::fromUtf8(s->getChars()) : QString();
    }
    // Works down the tree by calling itself for each folder, with that folder as the parent. A
    // null list gives no items, so a folder whose children entry is missing or not a list is kept,
    // but empty.
    ZCProtoItems convert(ArrayList* list, ZCProtoItem* parent) const
    {
        ZCProtoItems items;
        for (uint32_t i = 0; list && i < list->size(); ++i) {
            auto* map = dynamic_cast<HashMap*>(list->get(i));
            if (!map) continue;
            auto* type = dynamic_cast<ostrel_base::Integer*>(at(map, kKeyType));
            auto* name = dynamic_cast<ostrel_base::String*>(at(map, kKeyName));
            if (!type || !name) continue;
            auto item = std::make_unique<ZCProtoItem>();
            item->name = text(name);
            item->parent = parent;
            if (type->getValue() == ZCProtoItem::kFolder) {
                item->type = ZCProtoItem::kFolder;
                // The children keep a raw pointer to this item. It stays valid when the item is
                // moved into the list below, because only the unique_ptr moves and the item keeps
                // its place on the heap.
                item->children = convert(dynamic_cast<ArrayList*>(at(map, kKeyChildren)), item.get());
            } else if (type->getValue() == ZCProtoItem::kModule) {
                item->ref = text(at(map, kKeyRef));
                // Leaving the loop round here destroys the half-filled item, as nothing has taken
                // it over yet.
                if (item->ref.isEmpty() || !ZCRackCtlr::moduleRefVisible(item->ref)) continue;
            } else {
                continue;
            }
            items.push_back(std::move(item));
        }
        return items;
    }

private:
    ostrel_base::MemoryManager* mm_;
};

// Stack files dropped on the rack's stacks (from the browser or a file manager) are imported.
class StackFileDropFilter : public QObject {
public:
    // The parent owns the filter, while the rack is held as a plain pointer, so the rack must
    // outlive the widget being watched.
    StackFileDropFilter(ZCRackCtlr* rack, QObject* parent) : QObject(parent), rack_(rack) {}
    // Returning true ends the event here. Drags and drops without a stack file go on to the base
    // class and are handled as if there were no filter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events. The
            // enter event has to be accepted too, or Qt sends no moves and no drop after it.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!ZCRackCtlr::stackFileOf(drag->mimeData()).isEmpty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (rack_->acceptStackFileDrop(drop->mimeData())) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ZCRackCtlr* rack_;
};

} // namespace

// Only the first file counts, but a single non-local entry rejects the whole drag. The ending is
// compared in upper case: "Bass.v2.zstk" has the suffix "zstk", which becomes "ZSTK" and matches,
// while "Bass.zstk.bak" gives "BAK" and yields an empty string.
QString ZCRackCtlr::stackFileOf(const QMimeData* data)
{
    bool allLocal = true;
    const QStringList files = ostrel_views::zvDraggedFiles(data, &allLocal);
    if (!allLocal || files.isEmpty() || QFileInfo(files.first()).suffix().toUpper() != QLatin1String("ZSTK"))
        return QString();
    return files.first();
}

bool ZCRackCtlr::acceptStackFileDrop(const QMimeData* data)
{
    const QString path = stackFileOf(data);
    if (path.isEmpty()) return false;
    // importStackWithPath ignores its offset, so the -1 here and the 0 from the import panel lead
    // to the same result.
    importStackWithPath(path, -1);
    return true;
}

// Needs stacksBox_ to exist already. The tabs, the browser page and the presets page are made in
// every case; the module-type page only if the preference is on at this moment, so a later change
// of it has no effect on the pages built here.
void ZCRackCtlr::buildDetailArea(QWidget* parent)
{
    stacksBox_->setAcceptDrops(true);
    // As a child of stacksBox_ the filter is deleted with it, so the rack keeps no pointer to it.
    stacksBox_->installEventFilter(new StackFileDropFilter(this, stacksBox_));
    const QColor stackBg = libraryColorFor("z3StackBg", QColor(48, 50, 56));
    detailTabs_ = new ostrel_views::ZVTabsButton(QRectF(0, 0, 280, 24), parent);
    detailTabs_->setObjectName(QStringLiteral("detailTabs"));
    detailTabs_->setTag(kTagDetailTabs);
    detailTabs_->setDelegate(this);
    detailTabs_->setBackgroundColor(stackBg);
    detailTabs_->setBorderColor(stackBg);
    detailTabs_->setMainColor(libraryColorFor("CadmoLightBlueClr", QColor(110, 160, 220)));
    detailTabs_->addItemWithColorTag(QStringLiteral("Browser"), QColor(), kBrowserTab);
    detailTabs_->addItemWithColorTag(QStringLiteral("Presets"), QColor(), kPresetsTab);
    detailBox_ = new QStackedWidget(parent);
    detailBox_->setObjectName(QStringLiteral("detailBox"));
    // The tab holds the library browser's view.
    browserView_ = new QWidget(detailBox_);
    browserView_->setObjectName(QStringLiteral("browserTab"));
    paintLibraryPart(browserView_, stackBg);
    auto* browserLayout = new QVBoxLayout(browserView_);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    browser_ = std::make_unique<ZCBrowserCtlr>(mainCtlr(), this);
    browserLayout->addWidget(browser_->browserView());
    groupDetailView_ = new QWidget(detailBox_);
    groupDetailView_->setObjectName(QStringLiteral("groupDetailView"));
    paintLibraryPart(groupDetailView_, libraryColorFor("z3ModStdHeader", QColor(70, 72, 80)));
    // A layout constructed with a widget installs itself on it, and showGroupPresets later fetches
    // it through layout(). Without this line that call would get null.
    new QVBoxLayout(groupDetailView_);
    // QStackedWidget makes the first page added the current one, so the browser is on show until
    // showLibraryTab is called.
    detailBox_->addWidget(browserView_);
    detailBox_->addWidget(groupDetailView_);
    // From here on members exist only with the module library on. The methods below test
    // treeModel_ or libraryView_ before they use that page, and new code must do the same.
    if (!protoLibraryEnabled()) return;
    detailTabs_->addItemWithColorTag(QStringLiteral("Module Lib"), QColor(), kModuleLibTab);
    libraryView_ = new QWidget(detailBox_);
    libraryView_->setObjectName(QStringLiteral("moduleLibraryView"));
    paintLibraryPart(libraryView_, stackBg);
    auto* layout = new QVBoxLayout(libraryView_);
    auto* header = new QWidget(libraryView_);
    header->setFixedHeight(22);
    libraryLabel_ = new QLabel(QStringLiteral("Library:"), header);
    libraryLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    libraryLabel_->setGeometry(0, 2, 80, 18);
    libraryMenu_ = new ostrel_views::ZVMenuButton(QRectF(86, 2, 100, 16), header);
    libraryMenu_->setObjectName(QStringLiteral("libraryMenu"));
    libraryMenu_->setTag(kTagLibraryMenu);
    libraryMenu_->setDelegate(this);
    libraryMenu_->setBackgroundColor(stackBg);
    auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(100, 16));
    menu->addItemWithTitle(QStringLiteral("Standard"), 0);
    menu->addItemWithTitle(QStringLiteral("Advanced"), 1);
    libraryMenu_->setZVMenu(menu);
    libraryMenu_->selectItemWithTitle(QStringLiteral("Standard"));
    layout->addWidget(header);
    treeModel_ = new ZCProtoTreeModel(libraryView_);
    outline_ = new QTreeView(libraryView_);
    outline_->setObjectName(QStringLiteral("protoOutline"));
    outline_->setModel(treeModel_);
    outline_->setHeaderHidden(true);
    outline_->setItemDelegate(new ostrel_views::ZVOutlineTextCell(outline_));
    outline_->setDragEnabled(true);
    outline_->setDragDropMode(QAbstractItemView::DragOnly);
    outline_->setAttribute(Qt::WA_MacShowFocusRect, false);
    paintLibraryPart(outline_, stackBg);
    // The stretch of 1 gives the outline all the height left under the header, which is fixed at
    // 22 pixels.
    layout->addWidget(outline_, 1);
    detailBox_->addWidget(libraryView_);
}

// Turns the page only and leaves the tab button as it is. Any number but 0 and 1 means the module
// library, and when that page was not built the browser is shown: tab 2 with the preference off
// ends on browserView_.
void ZCRackCtlr::showLibraryTab(int32_t tab)
{
    QWidget* shown = tab == kBrowserTab ? browserView_ : tab == kPresetsTab ? groupDetailView_ : libraryView_;
    if (!shown) shown = browserView_;
    detailBox_->setCurrentWidget(shown);
}

// Answers what the tab button holds, which can differ from the page on show after a direct call of
// showLibraryTab.
int32_t ZCRackCtlr::getLibraryTabOffset() const { return detailTabs_->intValue(); }

void ZCRackCtlr::setLibraryTabOffset(int32_t tab) { detailTabs_->setIntValue(tab); }

// Swaps the preset view of one group for that of another. The group must not be null, and the page
// must already have its layout from buildDetailArea.
void ZCRackCtlr::showGroupPresets(ZCGroupCtlr* group)
{
    QLayout* layout = groupDetailView_->layout();
    // takeAt removes the item and hands it to the caller, so the next one is always at 0 and the
    // loop ends when the layout is empty. Deleting the item does not delete its widget.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            // The old view is detached, not deleted. Left as a child, it would be destroyed
            // together with groupDetailView_.
            old->setParent(nullptr);
        }
        delete item;
    }
    QWidget* presets = group->presetView();
    presets->setParent(groupDetailView_);
    layout->addWidget(presets);
    // setParent hides a widget even if it was visible before, so it has to be shown again
    // explicitly.
    presets->show();
}

// ---------------- prototype trees ----------------

void ZCRackCtlr::setProtoTreeList(ArrayList* trees)
{
    // A null list is reported and changes nothing here, whereas refreshProtoTrees still passes the
    // plug-in groups on before it gives up.
    if (!trees) {
        error("ZCRackCtlr setProtoTreeList, null list\n");
        return;
    }
    passPluginTreesToBrowser();
    if (!treeModel_) return;
    readProtoTrees(trees);
    // The menu's title and the outline's tree are set separately, so both calls are needed for
    // them to agree.
    libraryMenu_->selectItemWithTitle(QStringLiteral("Advanced"));
    setProtoTreeDataSource(QStringLiteral("Advanced"));
}

// The plug-in groups go to the browser whether or not the module-type library is shown.
void ZCRackCtlr::passPluginTreesToBrowser()
{
    // A group the main controller does not have is skipped, and the browser is not called for it.
    // The second argument tells the two kinds apart: 1 for synths, 2 for effects.
    if (!browser_ || !mainCtlr()) return;
    if (ArrayList* synths = mainCtlr()->getProtoTreeChildList(QStringLiteral("AudioUnit Synth")))
        browser_->buildAuTreeFromChildList(synths, 1);
    if (ArrayList* effects = mainCtlr()->getProtoTreeChildList(QStringLiteral("AudioUnit FX")))
        browser_->buildAuTreeFromChildList(effects, 2);
}

// Reads the trees again without changing the user's choice: the name of the tree on show is taken
// first and shown again afterwards. If none was on show, none is chosen, unlike setProtoTreeList,
// which always goes to "Advanced".
void ZCRackCtlr::refreshProtoTrees(ArrayList* trees)
{
    passPluginTreesToBrowser();
    if (!trees || !treeModel_) return;
    const QString shown = treeModel_->shownTree();
    readProtoTrees(trees);
    if (!shown.isEmpty()) setProtoTreeDataSource(shown);
}

// Callers have checked that trees and treeModel_ are not null. A faulty entry is reported and
// skipped, and the rest are still read.
void ZCRackCtlr::readProtoTrees(ArrayList* trees)
{
    TreeReader reader(memoryManager());
    for (uint32_t i = 0; i < trees->size(); ++i) {
        auto* tree = dynamic_cast<HashMap*>(trees->get(i));
        const QString name = tree ? TreeReader::text(reader.at(tree, kKeyName)) : QString();
        auto* children = tree ? dynamic_cast<ArrayList*>(reader.at(tree, kKeyChildren)) : nullptr;
        if (name.isEmpty() || !children) {
            error("ZCRackCtlr addProtoTree, null name or child key!!");
            continue;
        }
        treeModel_->addTree(name, reader.convert(children, nullptr));
    }
}

void ZCRackCtlr::setProtoTreeDataSource(const QString& treeName)
{
    // A name the model cannot show ends the method before any row is expanded.
    if (!treeModel_ || !treeModel_->showTree(treeName)) return;
    static const QStringList kExpanded = {QStringLiteral("Note Sequencer"), QStringLiteral("AudioUnit Synth"),
                                          QStringLiteral("AudioUnit FX")};
    // rowCount() without a parent counts top-level rows only, so a folder of one of these names
    // deeper in the tree stays closed.
    for (int row = 0; row < treeModel_->rowCount(); ++row) {
        const QModelIndex index = treeModel_->index(row, 0);
        if (const ZCProtoItem* item = treeModel_->itemAt(index); item && kExpanded.contains(item->name))
            outline_->expand(index);
    }
}

QStringList ZCRackCtlr::protoTreeNames() const { return treeModel_ ? treeModel_->treeNames() : QStringList(); }

// The comparison is exact and case-sensitive. TreeReader asks this for each module, so a type
// added to the list disappears from the outline when the trees are next converted.
bool ZCRackCtlr::moduleRefVisible(const QString& refStr)
{
    static const QStringList kInternal = {QStringLiteral("Ostl_GroupIn"), QStringLiteral("Ostl_GroupOut"),
                                          QStringLiteral("Ostl_Placeholder"), QStringLiteral("Ostl_PbayPortsIn"),
                                          QStringLiteral("Ostl_PbayPortsOut")};
    return !kInternal.contains(refStr);
}

// The caller owns the returned data, as with any model's mimeData. The result is null when the
// module library was not built.
QMimeData* ZCRackCtlr::mimeDataForOutlineRow(int32_t row, const QModelIndex& parent) const
{
    if (!treeModel_) return nullptr;
    return treeModel_->mimeData({treeModel_->index(row, 0, parent)});
}

// ---------------- stack import and the cover ----------------

void ZCRackCtlr::importStackWithPath(const QString& path, int32_t /*offset*/)
{
    ostrel_base::MemoryManager* mm = memoryManager();
    if (!mm || !domain()) return;
    // The cover goes up before the command is sent, so the stacks and tabs are already hidden
    // while the import runs. hideStackModestyView brings them back.
    showStackModestyView(QStringLiteral("Importing Stack: ") + path);
    auto* command = ostrel_event::ModelEditCommand::create1033(
        mm, selfEid(), ZCMainCtlr::kDispatcherEid, ostrel_base::String::create(mm, path.toUtf8().constData()),
        sessionEid_, 0);
    if (!command) return;
    mainCtlr()->fillOutEidsForModelEditCommand(command);
    domain()->sendEvent(command, ZCMainCtlr::kDispatcherEid.domain);
    // The stack arrives named after its file.
    expectImportedStacks({QFileInfo(path).completeBaseName()});
    markEdited();
}

void ZCRackCtlr::showStackModestyView(const QString& text)
{
    // The cover is made on first use and kept, so later calls only change its text and show it
    // again.
    if (!modesty_) {
        modesty_ = new QWidget(view_);
        modesty_->setObjectName(QStringLiteral("stackModesty"));
        paintLibraryPart(modesty_, libraryColorFor("z3StackBg", QColor(48, 50, 56)));
        auto* layout = new QVBoxLayout(modesty_);
        modestyPrompt_ = new QLabel(modesty_);
        modestyPrompt_->setObjectName(QStringLiteral("modestyPrompt"));
        modestyPrompt_->setAlignment(Qt::AlignCenter);
        layout->addWidget(modestyPrompt_);
        modesty_->setGeometry(view_->rect());
    }
    // For an import of /music/Bass.zstk the prompt reads "Loading : Importing Stack:
    // /music/Bass.zstk", followed by a line break.
    modestyPrompt_->setText(QStringLiteral("Loading : %1\n").arg(text));
    modesty_->show();
    modesty_->raise();
    // The casts give the list a single element type, without which the loop would not compile. The
    // same four parts are listed in hideStackModestyView; a part added to only one of the lists
    // would stay hidden or never be covered.
    for (QWidget* part : {static_cast<QWidget*>(stacksBox_), static_cast<QWidget*>(detailBox_),
                          static_cast<QWidget*>(detailTabs_), divider_})
        part->hide();
}

// isHidden asks whether the cover itself was hidden, not whether it can be seen, so the answer
// stays true while the window around it is closed or not yet open.
bool ZCRackCtlr::modestyShowing() const { return modesty_ && !modesty_->isHidden(); }

void ZCRackCtlr::hideStackModestyView()
{
    // Without a cover on show nothing is touched, so repeated calls do no harm and parts hidden
    // for another reason stay hidden.
    if (!modestyShowing()) return;
    modesty_->hide();
    for (QWidget* part : {static_cast<QWidget*>(stacksBox_), static_cast<QWidget*>(detailBox_),
                          static_cast<QWidget*>(detailTabs_), divider_})
        part->show();
}

} // namespace ostrel_oc_ctl
