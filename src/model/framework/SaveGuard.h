#pragma once
// Keeps a session's streamed state still while it is written to a file. The writer (a save or
// an export, on the dispatcher's or an offline thread) holds a SaveScope for the whole write;
// render-time code that changes streamed state (automation playback and recording, clip
// swaps) wraps each change in a WriteScope and, when the scope is refused, keeps the change
// for a later cycle instead of making it. The render side never waits: it only reads and
// bumps two atomics. The saving side waits (yielding) until render writes that began before it
// have finished.
//
// The guard is one for the process: saves are rare and short, and holding back the
// render-time writes of every session for that time costs nothing but a few cycles' delay.
//
// Threads: WriteScope on the render thread (no lock, no allocation, no system call);
// SaveScope on the thread that writes the file, never on the render thread.

#include <atomic>
#include <cstdint>

namespace ostrel_model {

class SaveGuard {
public:
    SaveGuard() = delete;

    // True while some save holds the guard.
    static bool isSaving() { return saving.load(std::memory_order_seq_cst) != 0; }

    class WriteScope {
    public:
        WriteScope();
        ~WriteScope();
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;
        // False: a save is running, the change must wait.
        explicit operator bool() const { return granted; }

    private:
        bool granted = false;
    };

    class SaveScope {
    public:
        SaveScope();
        ~SaveScope();
        SaveScope(const SaveScope&) = delete;
        SaveScope& operator=(const SaveScope&) = delete;
    };

private:
    static std::atomic<uint32_t> saving;
    static std::atomic<uint32_t> writers;
};

} // namespace ostrel_model
