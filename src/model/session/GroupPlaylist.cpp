// The group's playlist: the presets played in list order, each for its play count times its
// length in beats, with loops between a loop-start and a loop-end preset (a loop count of -1
// repeats until the exit-loop request). The advance runs on the render thread: it allocates
// nothing and logs its steps only at trace level.

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "model/session/PresetDetail.h"

#include <cstdint>

namespace ostrel_model {

namespace {

// Keeps the playlist position (entry index, entry start, elapsed beats, repeats left) and moves it
// forward as beats pass. playlistAdvance turns a span of beats into steps,
// playlistMoveToNextPreset picks the following entry or jumps back to a loop start, and the entry
// reached is handed to setPresetAtOffset. playlistLocate resets the position and advances from
// zero, so loops unroll as they do in playback. The total is worked out apart from the position
// and has to be refreshed when play counts, lengths or loops change.
constexpr int32_t kEndlessLoop = -1;

// Beats one entry plays: play count times its own length.
int64_t entryBeats(PresetDetail* p) { return p ? int64_t(p->getPlayCount()) * p->getLengthBeats() : 0; }

// Sums are kept in 64 bits and cut to the 32-bit range only here, so a sum of 3000000000 beats
// becomes 2147483647 and does not wrap to a negative number.
int32_t clampToInt(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

} // namespace

int32_t Group::getPlayCountForPresetAtIndex(int32_t index)
{
    PresetDetail* p = getPresetDetail(index);
    if (!p) {
        logError("Group::getPlayCountForPresetAtIndex: %d, invalid index!\n", int(index));
        return 0;
    }
    return p->getPlayCount();
}

// Searches backwards from the entry before endIndex. A preset that is both start and end counts as
// a start, because that flag is tested first.
int32_t Group::findLoopStart(int32_t endIndex)
{
    for (int32_t i = endIndex - 1; i >= 0; --i) {
        PresetDetail* p = getPresetDetail(i);
        if (!p)
            continue;
        logAt(ostrel_base::kLogTrace, "check pd: %p index: %d flags: %d isStart: %d\n", static_cast<void*>(p), int(i),
              int(p->getLoopFlags()), int(p->isLoopStart()));
        if (p->isLoopStart())
            return i;
        // Another loop's end comes before any start: the search must not run into that earlier
        // loop.
        if (p->isLoopEnd())
            return -1;
    }
    // With no loop preset in front, the loop reaches back to the top of the list.
    return 0;
}

// Both ends are included, and an index without a record adds 0.
int32_t Group::playlistCalcTotalForRange(int32_t from, int32_t to)
{
    int64_t sum = 0;
    for (int32_t i = from; i <= to; ++i)
        sum += entryBeats(getPresetDetail(i));
    logAt(ostrel_base::kLogTrace, "Group::playlistCalcTotalForRange: %d %d is: %d\n", int(from), int(to),
          int(clampToInt(sum)));
    return clampToInt(sum);
}

void Group::playlistCalcTotal()
{
    const int32_t count = int32_t(getNumPresets());
    logAt(ostrel_base::kLogTrace, "Group::playlistCalcTotal, num presets: %d\n", int(count));
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        PresetDetail* p = getPresetDetail(i);
        if (!p)
            continue;
        total += entryBeats(p);
        // One pass is already in the total, so only counts from 2 up add more. An endless loop
        // (-1) is therefore counted as a single pass.
        if (!p->isLoopEnd() || i == 0 || p->getLoopCount() < 2)
            continue;
        // For entries of 4 and 8 beats with a loop count of 3 on the second, the first pass gives
        // 12 and the two repeats add 2 * 12, in all 36.
        const int32_t start = findLoopStart(i);
        if (start >= 0)
            total += int64_t(p->getLoopCount() - 1) * playlistCalcTotalForRange(start, i);
    }
    playlistTotal = clampToInt(total);
    logAt(ostrel_base::kLogTrace, "Group::playlistCalcTotal, total time: %d\n", int(playlistTotal));
    publishPresetInt(kPropPlaylistTotal, playlistTotal);
}

// Returns 0 after a move, 1 at the end of the list and -1 when a record is missing. The index
// changes only with status 0.
int32_t Group::playlistMoveToNextPreset()
{
    PresetDetail* p = getPresetDetail(playlistIndex);
    if (!p)
        return -1;
    int32_t next = -1;
    const int32_t loops = p->getLoopCount();
    if (p->isLoopEnd() && (loops > 1 || loops == kEndlessLoop)) {
        // The exit request is looked at only here, on leaving a loop-end entry, so the pass under
        // way is still played to its end.
        if (!exitLoop && playlistLoopsLeft > 0) {
            logAt(ostrel_base::kLogTrace, ".. loop, group: %p\n", static_cast<void*>(this));
            const int32_t start = findLoopStart(playlistIndex);
            if (start < 0) {
                logError("Group playlistMoveToNextPreset, bad loop (no loop start found)\n");
            } else {
                // An endless loop keeps its counter at 1, which holds this branch open until the
                // exit request.
                if (loops != kEndlessLoop)
                    --playlistLoopsLeft;
                logAt(ostrel_base::kLogTrace, ".. new loop count: %d\n", int(playlistLoopsLeft));
                next = start;
            }
        } else {
            if (!exitLoop) {
                logAt(ostrel_base::kLogTrace, ".. loop end\n");
            } else {
                logAt(ostrel_base::kLogTrace, ".. loop end on EXIT LOOP\n");
                // The request is used up by the loop it ends; left set, it would also cut short
                // the next one.
                exitLoop = 0;
                publishPresetInt(kPropExitLoop, 0);
            }
            playlistLoopsLeft = 0;
            // Forgetting the end index lets the same loop be armed afresh if the playlist arrives
            // there again.
            playlistLoopEndIndex = -1;
        }
    }
    if (next < 0) {
        logAt(ostrel_base::kLogTrace, ".. move fwd\n");
        next = playlistIndex + 1;
        if (next >= int32_t(getNumPresets())) {
            logAt(ostrel_base::kLogTrace, "at end..\n");
            return 1;
        }
    }
    logAt(ostrel_base::kLogTrace, ".. next preset index: %d\n", int(next));
    PresetDetail* entry = getPresetDetail(next);
    if (!entry) {
        logAt(ostrel_base::kLogTrace, ".. bad preset detail, index: %d\n", int(next));
        return -1;
    }
    playlistIndex = next;
    // playlistAdvance replaces this start with the exact end of the previous entry.
    playlistEntryStart = playlistTime;
    const int32_t entryLoops = entry->getLoopCount();
    // Arms the counter on the first arrival only. Without the index test each pass would refill it
    // and a counted loop would not finish. A loop count of 3 stores 2 repeats, giving three
    // passes.
    if (entry->isLoopEnd() && entryLoops != 0 && next != playlistLoopEndIndex) {
        logAt(ostrel_base::kLogTrace, "begin loop, end index: %d\n", int(next));
        playlistLoopEndIndex = next;
        playlistLoopsLeft = entryLoops == kEndlessLoop ? 1 : entryLoops - 1;
    }
    logAt(ostrel_base::kLogTrace, ".. move to next preset done OK\n");
    return 0;
}

void Group::playlistAdvance(double beats)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // spans.
    if (!(beats > 0.0))
        return;
    const int32_t count = int32_t(getNumPresets());
    // On the last entry with no repeats left the position stands still, time included.
    if (!(playlistIndex + 1 < count || playlistLoopsLeft > 0))
        return;
    const int32_t startIndex = playlistIndex;
    const double target = playlistTime + beats;
    PresetDetail* entry = getPresetDetail(playlistIndex);
    double end = playlistEntryStart +
                 double(getPlayCountForPresetAtIndex(playlistIndex)) * (entry ? entry->getLengthBeats() : 0);
    // Entries that add no time (play count or length 0) inside an endless loop would keep the
    // end where it is for ever: a whole pass of the list without any time stops the advance.
    int32_t stepsWithoutTime = 0;
    // The comparison is strict, so a target exactly on the end stays in the entry. With entries of
    // 4, 8 and 4 beats a target of 13 passes the ends 4 and 12 and stops in the third, which ends
    // at 16.
    while (target > end) {
        logAt(ostrel_base::kLogTrace, "move fwd, targetTime: %f\n", target);
        const int32_t status = playlistMoveToNextPreset();
        logAt(ostrel_base::kLogTrace, "done moved to next preset, status: %d\n", int(status));
        if (status == -1) {
            logError("error in playlistMoveToNextPrest\n");
            break;
        }
        if (status == 1) {
            logAt(ostrel_base::kLogTrace, ".. breat at end\n");
            break;
        }
        // The new entry begins where the last one ended, not where this advance began: an
        // advance over several entries (a locate) keeps every later end in place.
        playlistEntryStart = end;
        const int64_t added = entryBeats(getPresetDetail(playlistIndex));
        end += double(added);
        logAt(ostrel_base::kLogTrace, "new curr end time: %f\n", end);
        stepsWithoutTime = added > 0 ? 0 : stepsWithoutTime + 1;
        if (stepsWithoutTime > count) {
            logError("Group::playlistAdvance, loop without length, index: %d\n", int(playlistIndex));
            break;
        }
    }
    playlistTime = target;
    // Only the entry finally reached is switched to; those passed on the way are skipped, and a
    // loop that comes back to the starting entry causes no switch.
    if (playlistIndex != startIndex)
        setPresetAtOffset(playlistIndex, cvOffset);
}

// Leaves exitLoop as it is and switches no preset. The end index of -1 means no loop is armed.
void Group::playlistReset()
{
    log("***Group::playlistReset\n");
    playlistTime = 0.0;
    playlistEntryStart = 0.0;
    playlistIndex = 0;
    playlistLoopsLeft = 0;
    playlistLoopEndIndex = -1;
}

void Group::playlistLocate(double beat)
{
    if (arrangeMode != kPlaylistArrangeMode)
        return;
    log("***Group::playlistLocate: %f\n", beat);
    // Advancing needs a start from zero, since the repeats left depend on the way to the beat.
    // With two 4-beat entries and a loop count of 3 on the second, beat 18 lands in the first
    // entry, in the third pass, which begins at 16.
    playlistReset();
    if (beat > 0.0)
        playlistAdvance(beat);
    nextPresetNum = playlistIndex;
    // Switches at once even if the advance only scheduled a frame or did not leave the first
    // entry.
    switchPresetNow(playlistIndex);
    publishPresetInt(kPropCurrPreset, playlistIndex);
}

} // namespace ostrel_model
