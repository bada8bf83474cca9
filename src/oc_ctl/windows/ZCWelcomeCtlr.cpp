#include "oc_ctl/windows/ZCWelcomeCtlr.h"

#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCAppMenus.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCWelcomeProjectsModel.h"
#include "oc_ctl/windows/network/ZVNewsFeedItem.h"
#include "oc_ctl/editors/library/ZVBrowserCell.h"

#include "base/Domain.h"
#include "base/String.h"
#include "model/files/SupportFolders.h"
#include "views/ZVViewManager.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPalette>
#include <QStackedWidget>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include <QSignalBlocker>

#include <algorithm>
#include <functional>
#include <optional>

namespace ostrel_oc_ctl {

// The window itself: a close by the user hides it and tells the project commands, which quit
// when no project is open.
class ZCWelcomeCtlr::Window : public QWidget {
public:
    explicit Window(ZCProjectCommands& projects) : projects_(projects) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        hide();
        projects_.welcomeClosed();
    }

private:
    ZCProjectCommands& projects_;
};

ZCWelcomeCtlr::ZCWelcomeCtlr(ZCMainCtlr& main, ZCProjectCommands& projects)
    : main_(main), projects_(projects), window_(std::make_unique<Window>(projects))
{
    build();
}

ZCWelcomeCtlr::~ZCWelcomeCtlr()
{
    main_.newsFeedWasUpdated = nullptr;
    for (ostrel_views::ZVListView* list : {recentsView_, demosView_, tickerView_})
        if (list) list->setDelegate(nullptr);
    // The window's tree reads the browser items: it goes before them.
    window_.reset();
}

QWidget* ZCWelcomeCtlr::window() const { return window_.get(); }

namespace {

QColor welcomeColor(const char* key) { return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

// A list's column titles stand on the navigator's dark ground, not on the style's light button.
void darkHeader(QHeaderView* header)
{
    QPalette palette = header->palette();
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Window, QPalette::Base})
        palette.setColor(role, welcomeColor("z4NavBg"));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(palette);
    header->setAutoFillBackground(true);
}

// Room for a date with its time at the right of a project row.
constexpr double kRowDateWidth = 125;

// Keeps a project row's date at the row's right edge as the list stretches the row with its
// width (the title and the path line stretch by themselves).
class WelcomeRowDateAtRight : public QObject {
public:
    explicit WelcomeRowDateAtRight(ostrel_views::ZVProjectListItem* row) : QObject(row), row_(row)
    {
        row->installEventFilter(this);
        place();
    }
    void place()
    {
        if (ostrel_views::ZVListTextField* date = row_->dateField())
            date->setFrame(QRectF(std::max(0.0, row_->bounds().width() - kRowDateWidth - 10), 20, kRowDateWidth, 15));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == row_ && event->type() == QEvent::Resize) place();
        return QObject::eventFilter(watched, event);
    }

private:
    ostrel_views::ZVProjectListItem* row_;
};

// A project row of the welcome window. Its second line and its date are read from a distance,
// on the window's dark ground and on the chosen row's blue: a light grey on the ground, white
// on the blue (the kit's row keeps a mid grey, which fades on both).
class WelcomeProjectRow : public ostrel_views::ZVProjectListItem {
public:
    using ZVProjectListItem::ZVProjectListItem;
    static QColor detailText() { return welcomeColor("Gray8Clr"); }
    void setSelected(bool selected) override
    {
        ZVProjectListItem::setSelected(selected);
        recolour();
    }
    void recolour()
    {
        const QColor ink = selected() ? QColor(Qt::white) : detailText();
        for (ostrel_views::ZVListTextField* field : {pathField(), dateField()})
            if (field) field->setFieldColor(ink);
    }
};

QPushButton* welcomeButton(QWidget* parent, const char* role, const char* title)
{
    auto* button = new QPushButton(QString::fromLatin1(title), parent);
    button->setObjectName(QString::fromLatin1(role));
    return button;
}

// Project files by extension, case aside; the name shown leaves the extension out.
bool isProjectFileName(const QString& name) { return name.endsWith(QLatin1String(".zmp"), Qt::CaseInsensitive); }

QString folderOf(ostrel_base::String* folder) { return folder ? QString::fromUtf8(folder->getChars()) : QString(); }

} // namespace

void ZCWelcomeCtlr::build()
{
    QWidget* w = window_.get();
    w->setObjectName(QStringLiteral("welcomeWindow"));
    w->setWindowTitle(QStringLiteral("Welcome to Cadmora"));
    w->resize(720, 520);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, welcomeColor("z4NavBg"));
    palette.setColor(QPalette::WindowText, Qt::white);
    w->setPalette(palette);
    w->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(w);
    auto* bar = new QMenuBar(w);
    projects_.addFileMenu(bar);
    // With no project open this is the window the application's menus live in.
    ZCAppMenus::addAppMenus(bar, nullptr, dynamic_cast<ZCAppCtlr*>(&main_));
    // The bar's titles stand on the window's dark ground.
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::ButtonText, Qt::white);
    bar->setPalette(barPalette);
    layout->setMenuBar(bar);
    auto* version = new QLabel(QStringLiteral("Cadmora ") + main_.versionString(), w);
    version->setObjectName(QStringLiteral("versionField"));
    QFont big = version->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    version->setFont(big);
    layout->addWidget(version);

    // The three tabs: their buttons above, one page each.
    auto* tabs = new QHBoxLayout;
    const char* tabRoles[] = {"recentsBtn", "projectsBtn", "demosBtn"};
    const char* tabTitles[] = {"Recents", "Projects", "Demos"};
    for (int tab = 0; tab < 3; ++tab) {
        tabButtons_[tab] = welcomeButton(w, tabRoles[tab], tabTitles[tab]);
        tabButtons_[tab]->setCheckable(true);
        QObject::connect(tabButtons_[tab], &QPushButton::clicked, [this, tab] { tabButtonPressed(tab); });
        tabs->addWidget(tabButtons_[tab]);
    }
    tabs->addStretch(1);
    layout->addLayout(tabs);
    tabView_ = new QStackedWidget(w);
    tabView_->setObjectName(QStringLiteral("tabView"));
    recentsView_ = projectList("recentFilesListView");
    // The projects tree: browser items drawn by the browser's cell, folders opening in place.
    setupRootDirs();
    projectsView_ = new QTreeView(w);
    projectsView_->setObjectName(QStringLiteral("projectsBrowserTree"));
    projectsModel_ = new ZCWelcomeProjectsModel(projectsRootBrowserItem_.get(), projectsView_);
    projectsView_->setModel(projectsModel_);
    projectsRootBrowserItem_->setView(projectsView_);
    projectsView_->setItemDelegate(new ZVBrowserCell(projectsView_));
    projectsView_->setUniformRowHeights(true);
    projectsView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    projectsView_->setExpandsOnDoubleClick(false);
    // File names dragged over the tree are taken and refused (the model answers no drop).
    projectsView_->setAcceptDrops(true);
    projectsView_->setDragDropMode(QAbstractItemView::DropOnly);
    projectsView_->setDropIndicatorShown(false);
    projectsView_->setFocusPolicy(Qt::ClickFocus);
    projectsView_->header()->setStretchLastSection(true);
    QPalette treePalette = projectsView_->palette();
    treePalette.setColor(QPalette::Base, welcomeColor("z3StackBg"));
    treePalette.setColor(QPalette::Text, Qt::white);
    // The cell marks the chosen row with its own brighter background; the style's highlight
    // band across the row would hide it.
    treePalette.setColor(QPalette::Highlight, welcomeColor("z3StackBg"));
    projectsView_->setPalette(treePalette);
    darkHeader(projectsView_->header());
    QObject::connect(projectsView_, &QTreeView::doubleClicked, [this](const QModelIndex& index) {
        projectsTreeDoubleClicked(index);
    });
    QObject::connect(projectsView_, &QTreeView::expanded, [this] { saveExpandedProjects(); });
    QObject::connect(projectsView_, &QTreeView::collapsed, [this] { saveExpandedProjects(); });
    demosView_ = projectList("demoFilesListView");
    tabView_->addWidget(recentsView_);
    tabView_->addWidget(projectsView_);
    tabView_->addWidget(demosView_);
    layout->addWidget(tabView_, 3);

    // The news ticker: one row per entry of the stored feed.
    auto* newsTitle = new QLabel(QStringLiteral("News"), w);
    layout->addWidget(newsTitle);
    tickerView_ = projectList("tickerListView");
    layout->addWidget(tickerView_, 1);

    auto* links = new QHBoxLayout;
    QPushButton* videos = welcomeButton(w, "videosBtn", "Video");
    QPushButton* docs = welcomeButton(w, "docsBtn", "Doc");
    QPushButton* forum = welcomeButton(w, "forumBtn", "Online Forum");
    QPushButton* contact = welcomeButton(w, "contactOstrelBtn", "Contact Ostrel");
    QObject::connect(videos, &QPushButton::clicked, [this] { main_.showVideos(); });
    QObject::connect(docs, &QPushButton::clicked, [this] { main_.showDocs(); });
    QObject::connect(forum, &QPushButton::clicked, [this] { main_.showForum(); });
    QObject::connect(contact, &QPushButton::clicked, [this] { main_.contactOstrel(); });
    for (QPushButton* button : {videos, docs, forum, contact}) links->addWidget(button);
    links->addStretch(1);
    layout->addLayout(links);

    auto* row = new QHBoxLayout;
    QPushButton* blank = welcomeButton(w, "blankProjBtn", "New Empty Project");
    QObject::connect(blank, &QPushButton::clicked, [this] {
        hide();
        projects_.openNewEmptyProject();
    });
    row->addWidget(blank);
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("On Startup:"), w));
    startupMenu_ = new QComboBox(w);
    startupMenu_->setObjectName(QStringLiteral("onStartupMenuBtn"));
    const char* titles[] = {"Do Nothing", "New Project", "Open Last Project", "Show This Dialog"};
    for (int tag = 0; tag < 4; ++tag) startupMenu_->addItem(QString::fromLatin1(titles[tag]), tag);
    // The choice is stored at once: the next start follows it even after a crash.
    QObject::connect(startupMenu_, &QComboBox::activated, [this](int index) {
        ZCMainCtlr::setIntegerPref(startupMenu_->itemData(index).toInt(), QStringLiteral("StartupAction"));
    });
    row->addWidget(startupMenu_);
    layout->addLayout(row);

    main_.newsFeedWasUpdated = [this] { newsFeedWasUpdated(); };
    main_.loadSavedNewsFeed();
    navigateToTab(ZCMainCtlr::getIntegerPref(QStringLiteral("NavigatorTab"), kDemosTab));
}

// A list of project rows on the navigator's ground, this controller its data source.
ostrel_views::ZVListView* ZCWelcomeCtlr::projectList(const char* role)
{
    // Made without a frame: a kit view with a frame keeps it in its parent, and this list is to
    // follow the window's layout.
    auto* list = new ostrel_views::ZVListView(window_.get());
    list->setObjectName(QString::fromLatin1(role));
    list->setBackgroundColor(welcomeColor("z4NavBg"));
    list->layoutScrollViewAndScrollerWithFrame(QRectF(0, 0, 700, 300));
    list->setScrollerColor(welcomeColor("z4NavBg"));
    list->setDelegate(this);
    return list;
}

// The scroll area is made anew for the list's present size, then the rows asked again.
void ZCWelcomeCtlr::reloadList(ostrel_views::ZVListView* list)
{
    list->layoutScrollViewAndScrollerWithFrame(QRectF(QPointF(0, 0), QSizeF(list->size())));
    list->setScrollerColor(welcomeColor("z4NavBg"));
    list->reload();
}

ZMBrowserItem* ZCWelcomeCtlr::listRoot(const ostrel_views::ZVView* list) const
{
    if (list == demosView_) return demosRootBrowserItem_.get();
    if (list == recentsView_) return recentsRootBrowserItem_.get();
    return nullptr;
}

int32_t ZCWelcomeCtlr::numRowsForListView(ostrel_views::ZVView* list)
{
    if (list == tickerView_) return int32_t(tickerItems_.size());
    ZMBrowserItem* root = listRoot(list);
    return root ? root->numChildren() : 0;
}

float ZCWelcomeCtlr::heightForRow(int32_t, ostrel_views::ZVView*) { return kRowHeight; }

QString ZCWelcomeCtlr::recentDateText(const QDateTime& modified)
{
    if (!modified.isValid()) return QString();
    const QLocale locale;
    return locale.toString(modified.date(), QStringLiteral("MMM d, yyyy")) + QLatin1Char(' ') +
           locale.toString(modified.time(), QLocale::ShortFormat);
}

ostrel_views::ZVView* ZCWelcomeCtlr::listItemForRow(int32_t row, ostrel_views::ZVView* list)
{
    if (list == tickerView_) return tickerRow(row);
    ZMBrowserItem* root = listRoot(list);
    ZMBrowserItem* child = root && row >= 0 && row < root->numChildren() ? root->childAtIndex(row) : nullptr;
    if (!child) return nullptr;
    // As wide as the rows stand (the list's width less its scroller).
    auto* listView = qobject_cast<ostrel_views::ZVListView*>(list);
    const double width = listView && listView->contentView() ? listView->contentView()->width() : list->width();
    auto* item = new WelcomeProjectRow(QRectF(0, 0, width, 24), nullptr);
    item->setObjectName(QStringLiteral("projectRow:%1").arg(row));
    item->layoutView();
    item->recolour();
    // A whole path and a date with its time do not fit the layout's narrow fields: the path
    // line takes the row's width and follows it; the date gets room for its time at the right
    // edge, the title leaving it that room.
    item->titleField()->setFrame(QRectF(5, 20, std::max(0.0, width - kRowDateWidth - 20), 22));
    item->pathField()->setFrame(QRectF(5, 3, std::max(0.0, width - 15), 15));
    new WelcomeRowDateAtRight(item);
    item->pathField()->setStretchesInWidth(true);
    item->setTitle(child->name());
    if (list == demosView_) {
        item->setDate(QString());
        item->setPath(demoCredit(child->name()));
    } else {
        const int64_t seconds = child->modificationTime();
        item->setDate(recentDateText(seconds > 0 ? QDateTime::fromSecsSinceEpoch(seconds) : QDateTime()));
        item->setPath(child->path());
    }
    item->setBackgroundColor(welcomeColor("z4NavBg"));
    item->setDetail1Color(welcomeColor("Gray1p6Clr"));
    return item;
}

void ZCWelcomeCtlr::itemSelectedInListView(ostrel_views::ZVView* item, ostrel_views::ZVView* list)
{
    auto* row = qobject_cast<ostrel_views::ZVListItem*>(item);
    auto* listView = qobject_cast<ostrel_views::ZVListView*>(list);
    if (list == tickerView_) {
        tickerItemSelected(row && listView ? listView->indexOfListItem(row) : -1);
        return;
    }
    ZMBrowserItem* root = listRoot(list);
    if (!row || !listView || !root) return;
    const int32_t index = listView->indexOfListItem(row);
    ZMBrowserItem* child = index >= 0 && index < root->numChildren() ? root->childAtIndex(index) : nullptr;
    hide();
    if (child) projects_.openProject(child->path());
}

void ZCWelcomeCtlr::show()
{
    updateStartupActionMenu();
    reloadDemoFiles();
    reloadProjects();
    main_.loadSavedNewsFeed();
    reloadTicker();
    reloadRecentFiles();
    window_->show();
    reloadList(recentsView_);
    reloadList(demosView_);
    reloadList(tickerView_);
    navigateToTab(ZCMainCtlr::getIntegerPref(QStringLiteral("NavigatorTab"), kDemosTab));
    window_->raise();
    window_->activateWindow();
}

void ZCWelcomeCtlr::navigateToTab(int tab)
{
    if (tab < kRecentsTab || tab > kDemosTab) return;
    for (int other = 0; other < 3; ++other) tabButtons_[other]->setChecked(other == tab);
    tabView_->setCurrentIndex(tab);
}

int ZCWelcomeCtlr::currentTab() const { return tabView_->currentIndex(); }

void ZCWelcomeCtlr::tabButtonPressed(int tab)
{
    navigateToTab(tab);
    ZCMainCtlr::setIntegerPref(tab, QStringLiteral("NavigatorTab"));
}

// The projects root heads the tree; its item stands for the user's projects folder.
void ZCWelcomeCtlr::setupRootDirs()
{
    projectsRootBrowserItem_ = std::make_unique<ZMRootBrowserItem>(QStringLiteral("Projects"));
    projectsRootBrowserItem_->setDelegate(this);
    projectsRootBrowserItem_->setRootItem(projectsFolderItem());
}

std::unique_ptr<ZMFileBrowserItem> ZCWelcomeCtlr::projectsFolderItem()
{
    ostrel_base::Domain::setCurrentDomain(main_.interfaceDomain());
    const QString folder = folderOf(ostrel_model::CadmoFileUtils::getProjectsFolder(main_.memoryManagerPtr()));
    auto folderItem = std::make_unique<ZMFileBrowserItem>(folder);
    folderItem->setDelegate(this);
    return folderItem;
}

// Listed anew at every show, the folders the user had open opened again. The folder's item is
// made anew too: a projects folder that did not exist at the last show (before the first save)
// is a folder now.
void ZCWelcomeCtlr::reloadProjects()
{
    const QSignalBlocker quiet(projectsView_);
    projectsModel_->reload([this] { projectsRootBrowserItem_->setRootItem(projectsFolderItem()); });
    restoreExpandedProjects();
}

namespace {
const QString kProjectsExpandedKey = QStringLiteral("ProjectsBrowserMain Expanded");
} // namespace

void ZCWelcomeCtlr::saveExpandedProjects()
{
    QStringList paths;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        // Only rows already listed: asking a closed folder for its rows would list it.
        const int n = parent.isValid() && !projectsView_->isExpanded(parent) ? 0 : projectsModel_->rowCount(parent);
        for (int row = 0; row < n; ++row) {
            const QModelIndex child = projectsModel_->index(row, 0, parent);
            if (!projectsView_->isExpanded(child)) continue;
            paths.append(projectsModel_->outlinePathOf(child));
            walk(child);
        }
    };
    walk(QModelIndex());
    ZCMainCtlr::setArrayPref(paths, kProjectsExpandedKey);
}

void ZCWelcomeCtlr::restoreExpandedProjects()
{
    const std::optional<QStringList> paths = ZCMainCtlr::getArrayPref(kProjectsExpandedKey);
    if (!paths) return;
    const QSignalBlocker quiet(projectsView_);
    for (const QString& path : *paths) {
        const QModelIndex index = projectsModel_->indexForOutlinePath(path);
        if (index.isValid()) projectsView_->expand(index);
    }
}

void ZCWelcomeCtlr::projectsTreeDoubleClicked(const QModelIndex& index)
{
    ZMBrowserItem* item = index.isValid() ? projectsModel_->itemAt(index) : nullptr;
    if (!item) return;
    if (item->hasChildren()) {
        projectsView_->setExpanded(index, !projectsView_->isExpanded(index));
        return;
    }
    openProjectItem(item->path());
}

bool ZCWelcomeCtlr::browserItemShouldAddChildItemForPath(ZMBrowserItem*, const QString& path, bool)
{
    return isProjectFileName(QFileInfo(path).fileName());
}

QString ZCWelcomeCtlr::browserItemAlternateNameForPath(ZMBrowserItem*, const QString& path, bool)
{
    const QString name = QFileInfo(path).completeBaseName();
    main_.info("ZCWelcomeCtlr alternateNameForPath: %s\n", name.toUtf8().constData());
    return name;
}

QString ZCWelcomeCtlr::demoCredit(const QString& name)
{
    if (name.contains(QLatin1String("Binary"))) return QStringLiteral("Demo by the Ostrel sound team");
    if (name.contains(QLatin1String("Jazz")) || name.contains(QLatin1String("Toy")))
        return QStringLiteral("Demo by the Ostrel jazz trio");
    if (name.contains(QLatin1String("Trigger"))) return QStringLiteral("Demo by the Ostrel rhythm section");
    return QStringLiteral("Cadmora factory demo");
}

// The demo folder's item lists its projects through this controller, like the projects tree.
void ZCWelcomeCtlr::reloadDemoFiles()
{
    ostrel_base::Domain::setCurrentDomain(main_.interfaceDomain());
    const QString folder = folderOf(ostrel_model::CadmoFileUtils::getDemoProjectsFolder(main_.memoryManagerPtr()));
    demosRootBrowserItem_ = std::make_unique<ZMFileBrowserItem>(folder, QStringLiteral("Demo Projects"));
    demosRootBrowserItem_->setDelegate(this);
}

void ZCWelcomeCtlr::reloadTicker()
{
    tickerItems_ = main_.newsFeed();
    reloadList(tickerView_);
}

// A news row as wide as the rows stand; the list gives it its height.
ostrel_views::ZVView* ZCWelcomeCtlr::tickerRow(int32_t row)
{
    if (row < 0 || size_t(row) >= tickerItems_.size()) return nullptr;
    const double width = tickerView_->contentView() ? tickerView_->contentView()->width() : tickerView_->width();
    auto* item = new ZVNewsFeedItem(QRectF(0, 0, width, 24), nullptr);
    item->setObjectName(QStringLiteral("newsRow:%1").arg(row));
    item->setKey(row);
    item->layoutView();
    const QString& text = tickerItems_[size_t(row)].first;
    if (text.isEmpty())
        main_.info("bad ticker str!!\n");
    else
        item->setTitle(text);
    item->setBackgroundColor(welcomeColor("z4NavBg"));
    item->setDetail1Color(welcomeColor("Gray1p6Clr"));
    return item;
}

void ZCWelcomeCtlr::openProjectItem(const QString& path)
{
    if (path.isEmpty()) return;
    hide();
    projects_.openProject(path);
}

void ZCWelcomeCtlr::tickerItemSelected(int row)
{
    if (row < 0 || size_t(row) >= tickerItems_.size()) return;
    hide();
    const QString url = tickerItems_[size_t(row)].second;
    if (url.isEmpty()) {
        main_.info("ZCWelcomeCtlr ticker: the entry has no link\n");
        return;
    }
    main_.showUrl(url);
}

void ZCWelcomeCtlr::hide() { window_->hide(); }

bool ZCWelcomeCtlr::isVisible() const { return window_->isVisible(); }

void ZCWelcomeCtlr::updateStartupActionMenu()
{
    const int32_t action = ZCMainCtlr::getIntegerPref(QStringLiteral("StartupAction"), 3);
    const int index = startupMenu_->findData(action);
    startupMenu_->setCurrentIndex(index >= 0 ? index : 3);
}

// Items of their own (no delegate: the name keeps its extension); files gone from disk are left
// out, and so is a folder, which cannot be opened as a project. The rest stand newest first.
void ZCWelcomeCtlr::reloadRecentFiles()
{
    recentsRootBrowserItem_ = std::make_unique<ZMRootBrowserItem>(QStringLiteral("Recents"));
    recentsRootBrowserItem_->setView(recentsView_);
    recentsRootBrowserItem_->setDelegate(this);
    for (const QString& path : main_.getRecentProjectPaths().value_or(QStringList())) {
        auto file = std::make_unique<ZMFileBrowserItem>(path);
        if (file->modificationTime() <= 0 || file->isDir()) continue;
        recentsRootBrowserItem_->addChild(std::move(file));
    }
    recentsRootBrowserItem_->sortChildrenByModificationDate();
}

} // namespace ostrel_oc_ctl
