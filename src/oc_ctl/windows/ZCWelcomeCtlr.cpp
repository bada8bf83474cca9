#include "oc_ctl/windows/ZCWelcomeCtlr.h"

#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCAppMenus.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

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

ZCWelcomeCtlr::~ZCWelcomeCtlr() = default;

QWidget* ZCWelcomeCtlr::window() const { return window_.get(); }

void ZCWelcomeCtlr::build()
{
    QWidget* w = window_.get();
    w->setObjectName(QStringLiteral("welcomeWindow"));
    w->setWindowTitle(QStringLiteral("Welcome to Cadmora"));
    w->resize(640, 420);
    auto* layout = new QVBoxLayout(w);
    auto* bar = new QMenuBar(w);
    projects_.addFileMenu(bar);
    // With no project open this is the window the application's menus live in.
    ZCAppMenus::addAppMenus(bar, nullptr, dynamic_cast<ZCAppCtlr*>(&main_));
    layout->setMenuBar(bar);
    auto* version = new QLabel(QStringLiteral("Cadmora ") + main_.versionString(), w);
    version->setObjectName(QStringLiteral("versionField"));
    layout->addWidget(version);
    auto* recentsTitle = new QLabel(QStringLiteral("Recents"), w);
    layout->addWidget(recentsTitle);
    recentsView_ = new QTreeWidget(w);
    recentsView_->setObjectName(QStringLiteral("recentFilesListView"));
    recentsView_->setColumnCount(3);
    recentsView_->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Date"), QStringLiteral("Path")});
    recentsView_->setRootIsDecorated(false);
    recentsView_->header()->setStretchLastSection(true);
    QObject::connect(recentsView_, &QTreeWidget::itemActivated, [this](QTreeWidgetItem* item, int) {
        itemSelected(recentsView_->indexOfTopLevelItem(item));
    });
    layout->addWidget(recentsView_, 1);
    auto* row = new QHBoxLayout;
    auto* blank = new QPushButton(QStringLiteral("New Empty Project"), w);
    blank->setObjectName(QStringLiteral("blankProjBtn"));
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
}

void ZCWelcomeCtlr::show()
{
    updateStartupActionMenu();
    reloadRecentFiles();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ZCWelcomeCtlr::hide() { window_->hide(); }

bool ZCWelcomeCtlr::isVisible() const { return window_->isVisible(); }

void ZCWelcomeCtlr::updateStartupActionMenu()
{
    const int32_t action = ZCMainCtlr::getIntegerPref(QStringLiteral("StartupAction"), 3);
    const int index = startupMenu_->findData(action);
    startupMenu_->setCurrentIndex(index >= 0 ? index : 3);
}

// Files gone from disk are left out; the rest stand newest first.
void ZCWelcomeCtlr::reloadRecentFiles()
{
    recents_.clear();
    for (const QString& path : main_.getRecentProjectPaths().value_or(QStringList())) {
        const QFileInfo file(path);
        if (!file.exists() || file.isDir()) continue;
        recents_.push_back(RecentItem{file.fileName(), path, file.lastModified()});
    }
    std::stable_sort(recents_.begin(), recents_.end(),
                     [](const RecentItem& a, const RecentItem& b) { return a.modified > b.modified; });
    recentsView_->clear();
    const QLocale locale;
    for (const RecentItem& item : recents_) {
        const QString date = locale.toString(item.modified.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                             locale.toString(item.modified.time(), QLocale::ShortFormat);
        recentsView_->addTopLevelItem(new QTreeWidgetItem(QStringList{item.title, date, item.path}));
    }
}

void ZCWelcomeCtlr::itemSelected(int row)
{
    if (row < 0 || row >= int(recents_.size())) return;
    hide();
    projects_.openProject(recents_[size_t(row)].path);
}

} // namespace ostrel_oc_ctl
