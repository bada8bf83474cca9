// The rack's import of stacks: the library's import panel, whose OK imports the selected row's
// stack file, and the history entries of imported stacks (one per stack, undone by deleting it).
#include "oc_ctl/windows/ZCRackCtlr.h"

#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCStackLibrary.h"
#include "oc_ctl/windows/dialogs/ZCImportStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZVStackListItem.h"

#include <QFileInfo>

namespace ostrel_oc_ctl {

ZCImportStackCtlr* ZCRackCtlr::importStackCtlr()
{
    if (!importStackCtlr_ && mainCtlr()) {
        importStackCtlr_ = std::make_unique<ZCImportStackCtlr>(mainCtlr()->stackLibrary());
        importStackCtlr_->setDelegate(this);
    }
    return importStackCtlr_.get();
}

void ZCRackCtlr::showImportStackCtlr()
{
    if (ZCImportStackCtlr* panel = importStackCtlr()) panel->runModal();
}

void ZCRackCtlr::okAction(ZCImportStackCtlr* /*dialog*/)
{
    hideImportStackCtlr();
    doImportStack();
}

void ZCRackCtlr::cancelAction(ZCImportStackCtlr* /*dialog*/) { hideImportStackCtlr(); }

void ZCRackCtlr::doImportStack()
{
    ZVStackListItem* row = importStackCtlr_ ? importStackCtlr_->selectedStackItem() : nullptr;
    showLibraryTab(1);
    if (!row || row->stackInfo().path().isEmpty()) return;
    importStackWithPath(row->stackInfo().path(), 0);
}

void ZCRackCtlr::expectImportedStacks(const QStringList& names)
{
    for (const QString& name : names) {
        PendingCreation pending;
        pending.edit.kind = kStructuralStackImport;
        pending.edit.name = name;
        pending.redoOf = replayingRef_;
        pendingCreations_.push_back(pending);
    }
}

} // namespace ostrel_oc_ctl
