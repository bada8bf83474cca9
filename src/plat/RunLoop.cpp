#include "plat/RunLoop.h"

#include "plat/HostTime.h"
#include "plat/PlatLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ostrel_plat {

RunLoop::RunLoop() {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        // Without the wake-up descriptor stop() still works, only later: at the end of the wait.
        platLog(PlatLogLevel::kError, "RunLoop: no wake-up descriptor (%s)", std::strerror(errno));
    }
}

RunLoop::~RunLoop() {
    for (auto& entry : sources_) entry.second->removed = true;
    if (wakeFd_ >= 0) close(wakeFd_);
}

RunLoop& RunLoop::current() {
    static thread_local RunLoop loop;
    return loop;
}

RunLoop::SourceId RunLoop::insert(SourcePtr source) {
    const SourceId id = nextId_++;
    source->id = id;
    sources_.emplace(id, std::move(source));
    return id;
}

RunLoop::SourceId RunLoop::addFd(int fd, short events, FdCallback callback) {
    if (fd < 0 || !callback) return 0;
    auto source = std::make_shared<Source>();
    source->fd = fd;
    source->events = events;
    source->fdCallback = std::move(callback);
    return insert(std::move(source));
}

bool RunLoop::setFdEvents(SourceId id, short events) {
    auto it = sources_.find(id);
    if (it == sources_.end() || it->second->isTimer) return false;
    it->second->events = events;
    return true;
}

RunLoop::SourceId RunLoop::addTimer(uint64_t fireHostTime, uint64_t intervalNs, TimerCallback callback) {
    if (!callback) return 0;
    auto source = std::make_shared<Source>();
    source->isTimer = true;
    source->fireTime = fireHostTime;
    source->interval = HostTime::fromNanoseconds(intervalNs);
    source->timerCallback = std::move(callback);
    return insert(std::move(source));
}

RunLoop::SourceId RunLoop::addTimerAfter(double delaySeconds, double intervalSeconds, TimerCallback callback) {
    return addTimer(HostTime::now() + HostTime::fromSeconds(delaySeconds),
                    HostTime::toNanoseconds(HostTime::fromSeconds(intervalSeconds)), std::move(callback));
}

bool RunLoop::setTimerFireTime(SourceId id, uint64_t fireHostTime) {
    auto it = sources_.find(id);
    if (it == sources_.end() || !it->second->isTimer) return false;
    it->second->fireTime = fireHostTime;
    return true;
}

bool RunLoop::remove(SourceId id) {
    auto it = sources_.find(id);
    if (it == sources_.end()) return false;
    // A run may hold the source in its snapshot; the flag keeps it from being called again.
    it->second->removed = true;
    sources_.erase(it);
    return true;
}

bool RunLoop::contains(SourceId id) const {
    return sources_.find(id) != sources_.end();
}

void RunLoop::stop() {
    stopRequested_.store(true);
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        // A full counter (EAGAIN) already means "wake up"; nothing else can go wrong here.
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    }
}

RunLoop::RunResult RunLoop::runOnce(double timeoutSeconds) {
    const uint64_t start = HostTime::now();
    const uint64_t span = HostTime::fromSeconds(timeoutSeconds);
    const uint64_t deadline = span > UINT64_MAX - start ? UINT64_MAX : start + span;
    for (;;) {
        if (stopRequested_.exchange(false)) return RunResult::kStopped;
        fireDueTimers(HostTime::now());
        if (stopRequested_.exchange(false)) return RunResult::kStopped;

        const uint64_t now = HostTime::now();
        const uint64_t wakeAt = std::min(deadline, nextTimerTime());
        const uint64_t wait = wakeAt > now ? wakeAt - now : 0;
        // The descriptors are looked at at least once, even with a zero time-out.
        if (waitAndHandleOne(HostTime::toNanoseconds(wait))) return RunResult::kHandledSource;
        if (stopRequested_.exchange(false)) return RunResult::kStopped;
        if (HostTime::now() >= deadline) return RunResult::kTimedOut;
    }
}

uint64_t RunLoop::nextTimerTime() const {
    uint64_t next = UINT64_MAX;
    for (const auto& entry : sources_) {
        if (entry.second->isTimer) next = std::min(next, entry.second->fireTime);
    }
    return next;
}

void RunLoop::fireDueTimers(uint64_t now) {
    std::vector<SourcePtr> due;
    for (const auto& entry : sources_) {
        if (entry.second->isTimer && entry.second->fireTime <= now) due.push_back(entry.second);
    }
    if (due.empty()) return;
    std::stable_sort(due.begin(), due.end(),
                     [](const SourcePtr& a, const SourcePtr& b) { return a->fireTime < b->fireTime; });
    for (const SourcePtr& timer : due) {
        if (timer->removed) continue;  // removed by an earlier callback of this pass
        if (timer->interval == 0) {
            remove(timer->id);
        } else {
            // Missed periods are skipped rather than fired in a burst after a long stall.
            const uint64_t missed = (now - timer->fireTime) / timer->interval + 1;
            timer->fireTime += missed * timer->interval;
        }
        // Called through our own reference: the callback may remove its own timer.
        timer->timerCallback();
    }
}

bool RunLoop::waitAndHandleOne(uint64_t waitNs) {
    // Built afresh for every wait (a handful of entries): a callback may add or remove sources,
    // or even run the loop again, without disturbing this list.
    std::vector<pollfd> fds;
    std::vector<SourcePtr> polled;
    fds.reserve(sources_.size() + 1);
    polled.reserve(sources_.size());
    fds.push_back(pollfd{wakeFd_, POLLIN, 0});  // a negative fd is ignored by poll()
    for (const auto& entry : sources_) {
        if (entry.second->isTimer) continue;
        fds.push_back(pollfd{entry.second->fd, entry.second->events, 0});
        polled.push_back(entry.second);
    }
    timespec ts;
    ts.tv_sec = static_cast<time_t>(std::min<uint64_t>(waitNs / 1000000000ull, 86400ull * 365));
    ts.tv_nsec = static_cast<long>(waitNs % 1000000000ull);
    const int ready = ppoll(fds.data(), fds.size(), &ts, nullptr);
    if (ready <= 0) {
        // EINTR (a signal) just ends this wait; the caller checks the time and waits again.
        if (ready < 0 && errno != EINTR) {
            platLog(PlatLogLevel::kError, "RunLoop: poll failed (%s)", std::strerror(errno));
        }
        return false;
    }
    if (fds[0].revents != 0) drainWakeFd();
    return handleOneReady(fds, polled);
}

bool RunLoop::handleOneReady(const std::vector<pollfd>& fds, const std::vector<SourcePtr>& polled) {
    const size_t count = polled.size();
    for (size_t k = 0; k < count; ++k) {
        const size_t i = (rotation_ + k) % count;
        const short revents = fds[i + 1].revents;
        const SourcePtr source = polled[i];
        if (revents == 0 || source->removed) continue;
        // Start the next scan after this source, so a busy socket cannot starve the others.
        rotation_ = i + 1;
        source->fdCallback(source->fd, revents);
        if ((revents & POLLNVAL) && !source->removed) {
            // A closed descriptor would make every later run return at once: drop it.
            platLog(PlatLogLevel::kWarning, "RunLoop: descriptor %d is not open, source %llu removed", source->fd,
                    static_cast<unsigned long long>(source->id));
            remove(source->id);
        }
        return true;
    }
    return false;
}

void RunLoop::drainWakeFd() {
    uint64_t value;
    while (read(wakeFd_, &value, sizeof value) > 0) {
    }
}

}  // namespace ostrel_plat
