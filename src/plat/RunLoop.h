// RunLoop: the event loop of one thread (the dispatcher's): file descriptors (sockets) and timers
// with callbacks, spun in short bounded runs. Owning thread only, except stop(), which any thread
// may call. Not for the audio thread: it allocates and blocks in poll().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <poll.h>

namespace ostrel_plat {

class RunLoop {
public:
    using SourceId = uint64_t;  // 0 is never a valid id
    using FdCallback = std::function<void(int fd, short revents)>;
    using TimerCallback = std::function<void()>;

    enum class RunResult {
        kHandledSource,  // one descriptor source was handled
        kTimedOut,       // the time limit passed without a descriptor source being ready
        kStopped,        // stop() was called
    };

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The calling thread's own run loop, made on first use and ended with the thread.
    static RunLoop& current();

    // Watches fd for the poll() events given (POLLIN, POLLOUT ...). The callback gets the events
    // that occurred. The descriptor stays the caller's: removing the source never closes it.
    // A descriptor that turns out to be invalid (POLLNVAL) is reported once and then dropped.
    SourceId addFd(int fd, short events, FdCallback callback);
    bool setFdEvents(SourceId id, short events);

    // A timer first due at fireHostTime (HostTime ticks); with intervalNs > 0 it repeats every
    // intervalNs, otherwise it is removed once it has fired.
    SourceId addTimer(uint64_t fireHostTime, uint64_t intervalNs, TimerCallback callback);
    SourceId addTimerAfter(double delaySeconds, double intervalSeconds, TimerCallback callback);
    bool setTimerFireTime(SourceId id, uint64_t fireHostTime);

    // Removes a descriptor source or a timer; safe from inside any callback, including the
    // source's own. Returns false when the id is not (or no longer) registered.
    bool remove(SourceId id);
    bool contains(SourceId id) const;
    size_t sourceCount() const { return sources_.size(); }

    // One bounded run: fires the timers that fall due and waits for the descriptors, returning as
    // soon as one descriptor source has been handled, or when timeoutSeconds have passed (also
    // when nothing is registered), or when stop() was called. Timers do not end the run.
    RunResult runOnce(double timeoutSeconds);

    // Ends the current (or the next) runOnce early. Any thread.
    void stop();

private:
    struct Source {
        SourceId id = 0;
        bool isTimer = false;
        bool removed = false;
        int fd = -1;
        short events = 0;
        uint64_t fireTime = 0;
        uint64_t interval = 0;
        FdCallback fdCallback;
        TimerCallback timerCallback;
    };
    using SourcePtr = std::shared_ptr<Source>;

    SourceId insert(SourcePtr source);
    void fireDueTimers(uint64_t now);
    uint64_t nextTimerTime() const;
    bool waitAndHandleOne(uint64_t waitNs);
    bool handleOneReady(const std::vector<pollfd>& fds, const std::vector<SourcePtr>& polled);
    void drainWakeFd();

    std::map<SourceId, SourcePtr> sources_;
    SourceId nextId_ = 1;
    size_t rotation_ = 0;  // where the next scan of ready descriptors starts, for fairness
    int wakeFd_ = -1;
    std::atomic<bool> stopRequested_{false};
};

}  // namespace ostrel_plat
