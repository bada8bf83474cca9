// The session window's imports, locate and sync set-up: stacks copied from another project (the project's
// file chosen, its stack names read by the dispatcher, the ones chosen sent back) and the locate
// dialog, whose bar the transport bar moves to.
#include "oc_ctl/windows/ZCSessionCtlr.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "oc_ctl/windows/dialogs/ZCGroupImportCtlr.h"
#include "oc_ctl/windows/dialogs/ZCLocateController.h"
#include "oc_ctl/windows/dialogs/ZCSyncSetupCtlr.h"

namespace ostrel_oc_ctl {

// Made on first use and kept in groupImportCtlr_, which owns it; callers borrow the pointer.
ZCGroupImportCtlr* ZCSessionCtlr::groupImportCtlr()
{
    if (!groupImportCtlr_) groupImportCtlr_ = std::make_unique<ZCGroupImportCtlr>();
    return groupImportCtlr_.get();
}

ZCLocateController* ZCSessionCtlr::locateController()
{
    if (!locateController_) locateController_ = std::make_unique<ZCLocateController>();
    return locateController_.get();
}

// Only asks for the names: the path goes out in command 1011, and the choice of stacks starts when
// handleStackNames gets the answer.
void ZCSessionCtlr::importGroup()
{
    ZCFileDialogRequest request;
    request.title = QStringLiteral("Choose A Cadmora Project To Import Stacks From");
    request.nameFilters = {QStringLiteral("Cadmora Projects (*.zmp)")};
    const std::optional<QString> path = ZCFileDialogs::run(request);
    ostrel_base::MemoryManager* mm = memoryManager();
    // A cancelled dialog gives no path and an empty one counts the same; either ends the import
    // silently.
    if (!path || path->isEmpty() || !mm || !domain()) return;
    auto* command = ostrel_event::ModelEditCommand::create1011(
        mm, selfEid(), ZCMainCtlr::kDispatcherEid, ostrel_base::String::create(mm, path->toUtf8().constData()), 0);
    if (command) domain()->sendEvent(command, ZCMainCtlr::kDispatcherEid.domain);
}

// The answer carries the project's path as its argument object and the list of names as its create
// argument.
void ZCSessionCtlr::handleStackNames(ostrel_base::Event* event)
{
    auto* command = dynamic_cast<ostrel_event::ModelEditCommand*>(event);
    if (!command) return;
    auto* path = dynamic_cast<ostrel_base::String*>(command->getArgObject());
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(command->getCreateArg());
    // Only the names that are texts are offered; their rows are the stacks' positions.
    QStringList names;
    std::vector<int32_t> positions;
    // A missing list skips the loop, so it ends in the same message as an empty project.
    for (uint32_t i = 0; list && i < list->size(); ++i)
        if (auto* name = dynamic_cast<ostrel_base::String*>(list->get(i))) {
            names.append(QString::fromUtf8(name->getChars()));
            // With a text, a non-text and a text in the list, the dialog's rows 0 and 1 stand for
            // positions 0 and 2.
            positions.push_back(int32_t(i));
        }
    if (names.isEmpty() || !path) {
        mainCtlr()->showInfoMessage(QStringLiteral("That project has no stacks to import."),
                                    QStringLiteral("Import Stacks"));
        return;
    }
    runImportStacksCtlr(names, QString::fromUtf8(path->getChars()), positions);
}

void ZCSessionCtlr::runImportStacksCtlr(const QStringList& names, const QString& pathName,
                                        const std::vector<int32_t>& positions)
{
    ZCGroupImportCtlr* dialog = groupImportCtlr();
    if (!dialog->runModalForGroupNames(names, pathName)) return;
    ostrel_base::MemoryManager* mm = memoryManager();
    if (!mm || !domain()) return;
    QStringList chosen;
    // One more than the number of rows, so the size asked for is not zero when nothing is
    // selected.
    auto* rows = ostrel_base::ArrayList::create(mm, uint32_t(dialog->selectedRows().size()) + 1);
    for (int32_t row : dialog->selectedRows()) {
        if (row < 0 || row >= names.size()) continue;
        // The dialog's row is turned back into the stack's position in the project; a row without
        // a stored position stands for itself.
        const int32_t at = size_t(row) < positions.size() ? positions[size_t(row)] : row;
        rows->add(ostrel_base::Integer::create(mm, at));
        chosen.append(names[row]);
    }
    // Nothing usable was chosen: leave before the document is marked as edited.
    if (rows->size() == 0) return;
    setDocEdited(true);
    auto* command = ostrel_event::ModelEditCommand::create1013(
        mm, selfEid(), ZCMainCtlr::kDispatcherEid,
        ostrel_base::String::create(mm, dialog->pathName().toUtf8().constData()), rows, sessionEid_, 0);
    if (!command) return;
    domain()->sendEvent(command, ZCMainCtlr::kDispatcherEid.domain);
    // The rack gets the chosen names in the order the positions were sent, and only after the
    // command has gone out.
    if (rackCtlr_) rackCtlr_->expectImportedStacks(chosen);
}

void ZCSessionCtlr::runLocateDialog()
{
    ZCLocateController* dialog = locateController();
    // A result of 0 means go on here; another value leaves the transport where it is.
    if (dialog->runModal() != 0) return;
    if (transportCtlr_) transportCtlr_->locateToBar(dialog->location());
}

void ZCSessionCtlr::editSyncSetup()
{
    // sessionEid_ is handed over only when the dialog is first made; later calls reopen the same
    // dialog.
    if (!syncSetupCtlr_) syncSetupCtlr_ = std::make_unique<ZCSyncSetupCtlr>(QString(), sessionEid_, this);
    syncSetupCtlr_->runModal();
}

} // namespace ostrel_oc_ctl
