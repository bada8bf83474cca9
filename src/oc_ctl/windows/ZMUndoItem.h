// ZMUndoItem: one entry of a rack's undo history: the command (held with one reference) that
// redo sends again and whose undo command undo sends, the controller that registered it (which
// describes it; not owned, and asked only while it exists) and the number it was registered under.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstdint>

namespace ostrel_base {
class Command;
}

namespace ostrel_oc_ctl {

class ZCController;

class ZMUndoItem {
public:
    ZMUndoItem(ostrel_base::Command* command, ZCController* controller, int64_t refNum);
    ~ZMUndoItem();
    ZMUndoItem(const ZMUndoItem&) = delete;
    ZMUndoItem& operator=(const ZMUndoItem&) = delete;

    ostrel_base::Command* command() const { return command_; }
    // Drops the reference on the old command and takes one on the new.
    void setCommand(ostrel_base::Command* command);
    ZCController* sourceCtlr() const { return source_; }
    int64_t refNum() const { return refNum_; }
    void setRefNum(int64_t refNum) { refNum_ = refNum; }
    // The registering controller's description of the command ("Command" without one); once
    // that controller is gone (its module deleted, its window closed), the description it
    // gave last.
    QString description() const;

private:
    ostrel_base::Command* command_ = nullptr;
    ZCController* source_ = nullptr;
    uint64_t sourceSerial_ = 0;
    int64_t refNum_ = 0;
    mutable QString lastDescription_;
};

} // namespace ostrel_oc_ctl
