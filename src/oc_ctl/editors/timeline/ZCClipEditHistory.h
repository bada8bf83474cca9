// ZCClipEditHistory: the undo steps of clip edits on the tracks page. A step gathers the edits
// of one gesture across every row (a rubber band's Delete, a drag of clips on several rows, the
// clones of one Alt-drag, one clip drawn or added from the menu) and goes into the project's
// undo history as one described entry addressed to the tracks page; its undo and redo come back
// to the page, which hands the number here. Replaying talks to the rows as the user's own edits
// would (the stack hears 6501, 6502 or a restore, the row's clip view follows) but records
// nothing new.
//
// A clip keeps its id through undo and redo: a deleted clip comes back by a restore under its
// own id, so later steps that name the id still find it. A clone's step names its provisional
// id until the stack's 6503 gives the real one (`clipIdChanged`).
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace ostrel_oc_ctl {

class ZCTracksCtlr;

struct ZCClipEdit {
    enum Kind : int32_t { kAdd = 1, kRemove = 2, kMove = 3 };
    int32_t kind = 0;
    int32_t groupId = -1;
    int32_t clipId = 0;
    int32_t presetId = 0;
    // A move's or a removal's place before; an add's or a move's place after.
    double fromStart = 0;
    double fromEnd = 0;
    double toStart = 0;
    double toEnd = 0;
    // An add of a clone (sent under its provisional id).
    bool clone = false;
};

class ZCClipEditHistory {
public:
    explicit ZCClipEditHistory(ZCTracksCtlr* tracks) : tracks_(tracks) {}

    // A gesture's step: edits recorded until `endStep` form one entry (none: no entry). A step
    // still open when another begins is closed first.
    void beginStep(const QString& description);
    void endStep();
    // Moves open a step of their own at the first recorded one; the drag's end closes it.
    void recordMove(int32_t groupId, int32_t clipId, double fromStart, double fromEnd, double toStart, double toEnd);
    void recordAdd(int32_t groupId, int32_t clipId, int32_t presetId, double start, double end);
    void recordRemove(int32_t groupId, int32_t clipId, int32_t presetId, double start, double end);
    // The stack gave a clone its real id: the steps that name the provisional one follow.
    void clipIdChanged(int32_t groupId, int32_t oldId, int32_t newId);
    // The undo (true) or redo of the entry registered under that number.
    void replay(int64_t refNum, bool undo);
    bool replaying() const { return replaying_; }
    bool stepOpen() const { return open_; }
    size_t numSteps() const { return steps_.size(); }

private:
    void record(const ZCClipEdit& edit);
    void apply(const ZCClipEdit& edit, bool undo);

    ZCTracksCtlr* tracks_;
    std::map<int64_t, std::vector<ZCClipEdit>> steps_;
    std::vector<ZCClipEdit> pending_;
    QString description_;
    bool open_ = false;
    bool replaying_ = false;
};

} // namespace ostrel_oc_ctl
