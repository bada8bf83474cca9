/*
 * Builds the Edit and Stack menus of a project window and ties their items to the session or to
 * its rack. The handlers capture the session pointer and ask it for the rack when they run, so the
 * session has to outlive the menu items. The Edit menu also gives the rack a listener that keeps
 * the titles and the enabled state of Undo and Redo in step with the history. That listener is
 * installed while the menu is being built, so the rack controller has to exist by then; building
 * the Stack menu does not touch the rack.
 */
#include "oc_ctl/windows/ZCRackMenus.h"

#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace ostrel_oc_ctl {

namespace {

// The menu owns the new item. The object name is separate from the title, so the item can still be
// found by name after its text changes, as happens to Undo and Redo.
QAction* addRackItem(QMenu* menu, const char* title, const char* name, const QKeySequence& keys = QKeySequence())
{
    QAction* item = menu->addAction(QString::fromLatin1(title));
    item->setObjectName(QString::fromLatin1(name));
    // Without the last argument the key sequence is empty and the item gets no shortcut.
    if (!keys.isEmpty()) item->setShortcut(keys);
    return item;
}

} // namespace

void ZCRackMenus::addEditMenu(QMenuBar* bar, ZCSessionCtlr* session)
{
    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    // QKeySequence::Undo and Redo stand for the platform's own bindings, so the keys differ
    // between systems.
    QAction* undo = addRackItem(edit, "Undo", "undoItem", QKeySequence::Undo);
    QAction* redo = addRackItem(edit, "Redo", "redoItem", QKeySequence::Redo);
    edit->addSeparator();
    QAction* history = addRackItem(edit, "Undo History", "undoHistoryItem");
    // A disabled action does not fire, whether clicked or reached by its keys, so undo() runs only
    // if the last refresh found something to undo.
    QObject::connect(undo, &QAction::triggered, [session] { session->rackCtlr()->undo(); });
    QObject::connect(redo, &QAction::triggered, [session] { session->rackCtlr()->redo(); });
    QObject::connect(history, &QAction::triggered, [session] { session->rackCtlr()->showUndoHistoryWindow(); });
    // The items follow the history as it changes, not only when the menu opens: their keys
    // work with the menu closed, and a disabled item would swallow them.
    auto refresh = [session, undo = QPointer<QAction>(undo), redo = QPointer<QAction>(redo)] {
        ZCRackCtlr* rack = session->rackCtlr();
        // The rack keeps a copy of this function and may call it after the menu is gone. The
        // QPointers read as null once the actions are deleted, and the call then does nothing.
        if (!rack || !undo || !redo) return;
        undo->setEnabled(rack->canUndo());
        // With something to undo, the title is the rack's own description of that step; with an
        // empty history it falls back to the plain word, which also clears the last description.
        undo->setText(rack->canUndo() ? rack->currUndoItemDescription() : QStringLiteral("Undo"));
        redo->setEnabled(rack->canRedo());
        redo->setText(rack->canRedo() ? rack->currRedoItemDescription() : QStringLiteral("Redo"));
    };
    QObject::connect(edit, &QMenu::aboutToShow, refresh);
    // The listener is the part that reacts while the menu is closed. If the session has no rack at
    // this point, only opening the menu refreshes the items.
    if (ZCRackCtlr* rack = session->rackCtlr()) rack->setUndoStateListener(refresh);
    // Sets the starting state; a new action is enabled, so without this call Undo and Redo would
    // look usable before the first change of the history.
    refresh();
}

void ZCRackMenus::addStackMenu(QMenuBar* bar, ZCSessionCtlr* session)
{
    QMenu* stack = bar->addMenu(QStringLiteral("Stack"));
    stack->setObjectName(QStringLiteral("stackMenu"));
    QAction* add = addRackItem(stack, "New Stack...", "newStackItem");
    QAction* addAux = addRackItem(stack, "New Aux Stack...", "newAuxStackItem");
    stack->addSeparator();
    QAction* duplicate = addRackItem(stack, "Duplicate Stack", "duplicateStackItem");
    QAction* remove = addRackItem(stack, "Delete Stack", "deleteStackItem");
    stack->addSeparator();
    QAction* next = addRackItem(stack, "Next Stack", "nextStackItem");
    QAction* prev = addRackItem(stack, "Previous Stack", "prevStackItem");
    // Creating and importing stacks goes through the session, while the items that act on the
    // current stack go straight to the rack.
    QObject::connect(add, &QAction::triggered, [session] { session->createNewGroup(); });
    QObject::connect(addAux, &QAction::triggered, [session] { session->createNewAuxGroup(); });
    QObject::connect(duplicate, &QAction::triggered, [session] { session->rackCtlr()->confirmDuplicateGroup(); });
    QObject::connect(remove, &QAction::triggered, [session] { session->rackCtlr()->confirmDeleteGroup(); });
    QObject::connect(next, &QAction::triggered, [session] { session->rackCtlr()->nextGroup(); });
    QObject::connect(prev, &QAction::triggered, [session] { session->rackCtlr()->prevGroup(); });
    // Stacks in and out of the library and other projects, and the current stack's details.
    stack->addSeparator();
    QAction* importStack = addRackItem(stack, "Import Stack...", "importStackItem");
    QAction* fromLibrary = addRackItem(stack, "Import Stack From Library", "importStackFromLibraryItem");
    QAction* exportStack = addRackItem(stack, "Export Stack...", "exportStackItem");
    QAction* editStack = addRackItem(stack, "Edit Stack", "editStackItem");
    QAction* importModule = addRackItem(stack, "Import Module...", "importModuleItem");
    QObject::connect(importStack, &QAction::triggered, [session] { session->importGroup(); });
    QObject::connect(fromLibrary, &QAction::triggered, [session] { session->rackCtlr()->showImportStackCtlr(); });
    QObject::connect(exportStack, &QAction::triggered, [session] { session->rackCtlr()->exportStackToLibrary(); });
    QObject::connect(editStack, &QAction::triggered, [session] { session->rackCtlr()->editCurrGroup(); });
    QObject::connect(importModule, &QAction::triggered, [session] { session->rackCtlr()->importModule(); });
    // The current stack's presets; always enabled (a stack without presets ignores them).
    stack->addSeparator();
    // One row for each preset item: its title, its object name and the rack method it calls. A
    // method listed here must take no arguments and return nothing.
    struct PresetRow {
        const char* title;
        const char* role;
        void (ZCRackCtlr::*action)();
    };
    static const PresetRow presetRows[] = {
        {"Next Preset", "nextPresetItem", &ZCRackCtlr::nextPreset},
        {"Previous Preset", "prevPresetItem", &ZCRackCtlr::prevPreset},
        {"Edit Preset...", "editPresetItem", &ZCRackCtlr::editCurrPreset},
        {"Snapshot", "snapPresetItem", &ZCRackCtlr::snapshotCurrPreset},
        {"Duplicate", "dupPresetItem", &ZCRackCtlr::duplicateCurrPreset},
        {"Delete Preset", "deletePresetItem", &ZCRackCtlr::confirmDeletePreset},
    };
    for (const PresetRow& row : presetRows) {
        QAction* item = addRackItem(stack, row.title, row.role);
        // The method pointer is copied, so the handler keeps its own value and no reference to the
        // loop variable.
        const auto action = row.action;
        QObject::connect(item, &QAction::triggered, [session, action] {
            if (ZCRackCtlr* rack = session->rackCtlr()) (rack->*action)();
        });
    }
    // Every track but the clock's follows its timeline, or none does.
    stack->addSeparator();
    QAction* enableTracks = addRackItem(stack, "Enable All Tracks", "enableAllTracksItem");
    QAction* disableTracks = addRackItem(stack, "Disable All Tracks", "disableAllTracksItem");
    QObject::connect(enableTracks, &QAction::triggered, [session] { session->enableAllTracks(); });
    QObject::connect(disableTracks, &QAction::triggered, [session] { session->disableAllTracks(); });
    stack->addSeparator();
    QAction* addMod = addRackItem(stack, "Add Modulation...", "addModulationItem");
    QObject::connect(addMod, &QAction::triggered, [session] { session->rackCtlr()->performAddModulation(); });
}

} // namespace ostrel_oc_ctl
