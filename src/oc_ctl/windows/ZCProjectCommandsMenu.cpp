// The File menu of the project and welcome windows, and the welcome window's showing: the
// project commands as the user reaches them.

#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCSaveSubpanelCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCWelcomeCtlr.h"
#include "oc_ctl/windows/dialogs/ZCQuitChangesCtlr.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace ostrel_oc_ctl {

// Built on first request and handed back from then on. existingWelcomeCtlr() is the variant that
// never builds and may return null.
ZCWelcomeCtlr* ZCProjectCommands::welcomeCtlr()
{
    if (!welcome_) welcome_ = std::make_unique<ZCWelcomeCtlr>(app_, *this);
    return welcome_.get();
}

void ZCProjectCommands::showWelcomeCtlr() { welcomeCtlr()->show(); }

// Tests the member instead of calling welcomeCtlr(), so hiding a window that was never shown does
// not build one.
void ZCProjectCommands::hideWelcomeCtlr()
{
    if (welcome_) welcome_->hide();
}

void ZCProjectCommands::welcomeClosed()
{
    // A file still being read has no entry in sessionCtlrsByEid_ yet, so it needs its own test;
    // without it, closing the welcome window during an open would quit the application.
    if (!aSessionIsOpen() && !app_.fileOpenInProgress()) {
        app_.info("ZCAppCtlr, the welcome window closed with no project open: quit\n");
        quit();
    }
}

ZCSaveSubpanelCtlr* ZCProjectCommands::saveSubpanel()
{
    if (!saveSubpanel_) saveSubpanel_ = std::make_unique<ZCSaveSubpanelCtlr>();
    return saveSubpanel_.get();
}

ZCQuitChangesCtlr* ZCProjectCommands::quitChangesCtlr()
{
    if (!quitChanges_) quitChanges_ = std::make_unique<ZCQuitChangesCtlr>();
    return quitChanges_.get();
}

namespace {

QAction* addItem(QMenu* menu, const char* title, const char* name, QKeySequence keys)
{
    QAction* action = menu->addAction(QString::fromLatin1(title));
    action->setObjectName(QString::fromLatin1(name));
    // Some standard keys have no binding on some platforms; the item then goes without a shortcut.
    if (!keys.isEmpty()) action->setShortcut(keys);
    return action;
}

} // namespace

// Each call builds a separate menu with its own actions on the given bar. The handlers capture
// this object with no context object to end them, so it must outlive the use of every menu added
// here.
void ZCProjectCommands::addFileMenu(QMenuBar* bar)
{
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction* newItem = addItem(file, "New", "newItem", QKeySequence::New);
    QAction* openItem = addItem(file, "Open...", "openItem", QKeySequence::Open);
    QMenu* recent = file->addMenu(QStringLiteral("Open Recent"));
    recent->setObjectName(QStringLiteral("openRecentMenu"));
    file->addSeparator();
    QAction* closeItem = addItem(file, "Close", "closeItem", QKeySequence::Close);
    QAction* saveItem = addItem(file, "Save", "saveItem", QKeySequence::Save);
    QAction* saveAsItem = addItem(file, "Save As...", "saveAsItem", QKeySequence::SaveAs);
    file->addSeparator();
    QAction* quitItem = addItem(file, "Quit Cadmora", "quitItem", QKeySequence::Quit);
    QObject::connect(newItem, &QAction::triggered, [this] { newDocument(); });
    QObject::connect(openItem, &QAction::triggered, [this] { openDocument(); });
    QObject::connect(closeItem, &QAction::triggered, [this] { performClose(); });
    QObject::connect(saveItem, &QAction::triggered, [this] { saveDocument(); });
    QObject::connect(saveAsItem, &QAction::triggered, [this] { saveDocumentAs(); });
    QObject::connect(quitItem, &QAction::triggered, [this] { quit(); });
    // Validation whenever the menu opens: Close and Save As need a project, Save an edited one;
    // Open Recent lists the recent projects still on disk.
    QObject::connect(file, &QMenu::aboutToShow, [this, closeItem, saveItem, saveAsItem, recent] {
        closeItem->setEnabled(current_ != nullptr);
        saveAsItem->setEnabled(current_ != nullptr);
        saveItem->setEnabled(current_ && current_->edited());
        // Clearing also deletes the actions the submenu owns, along with their connections, so
        // reopening the menu does not pile up duplicates.
        recent->clear();
        for (const QString& path : app_.getRecentProjectPaths().value_or(QStringList())) {
            const QFileInfo info(path);
            // Skipped paths stay in the stored list: with three recents, one deleted and one now a
            // folder, the submenu shows one item.
            if (!info.exists() || info.isDir()) continue;
            QAction* item = recent->addAction(info.fileName());
            item->setData(path);
            // The path is captured by copy, since the list is gone by the time the item is chosen.
            QObject::connect(item, &QAction::triggered, [this, path] { openProject(path); });
        }
        // Goes last because it depends on what the loop let through: no list, or no path still on
        // disk, greys the submenu out.
        recent->setEnabled(!recent->isEmpty());
    });
}

} // namespace ostrel_oc_ctl
