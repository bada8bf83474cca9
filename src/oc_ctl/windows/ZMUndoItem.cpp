#include "oc_ctl/windows/ZMUndoItem.h"

#include "base/Command.h"
#include "oc_ctl/panel/ZCController.h"

namespace ostrel_oc_ctl {

ZMUndoItem::ZMUndoItem(ostrel_base::Command* command, ZCController* controller, int64_t refNum)
    : source_(controller), refNum_(refNum)
{
    setCommand(command);
}

ZMUndoItem::~ZMUndoItem() { setCommand(nullptr); }

void ZMUndoItem::setCommand(ostrel_base::Command* command)
{
    if (command) command->retain();
    if (command_) command_->release();
    command_ = command;
}

QString ZMUndoItem::description() const
{
    return source_ ? source_->descriptionForCommand(command_) : QStringLiteral("Command");
}

} // namespace ostrel_oc_ctl
