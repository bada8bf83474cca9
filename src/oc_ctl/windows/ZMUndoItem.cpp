/*
 * Keeps a reference on its command until the command is replaced or the item destroyed, and caches
 * the source's last description for use once the source is gone.
 */
#include "oc_ctl/windows/ZMUndoItem.h"

#include "base/Command.h"
#include "oc_ctl/panel/ZCController.h"

namespace ostrel_oc_ctl {

ZMUndoItem::ZMUndoItem(ostrel_base::Command* command, ZCController* controller, int64_t refNum)
    : source_(controller), sourceSerial_(controller ? controller->liveSerial() : 0), refNum_(refNum)
{
    setCommand(command);
    lastDescription_ = description();
}

ZMUndoItem::~ZMUndoItem() { setCommand(nullptr); }

void ZMUndoItem::setCommand(ostrel_base::Command* command)
{
    // Retaining before releasing keeps the command alive when the same one is set again.
    if (command) command->retain();
    if (command_) command_->release();
    command_ = command;
}

QString ZMUndoItem::description() const
{
    if (!source_) return QStringLiteral("Command");
    if (ZCController::isLive(source_, sourceSerial_)) lastDescription_ = source_->descriptionForCommand(command_);
    return lastDescription_.isEmpty() ? QStringLiteral("Command") : lastDescription_;
}

} // namespace ostrel_oc_ctl
