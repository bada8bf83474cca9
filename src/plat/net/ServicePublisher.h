// ServicePublisher: announces one network service (a name, a type such as "_osc._udp" and a
// port, in the default domain) through the Avahi daemon, and withdraws it again.
//
// The Avahi client is driven by the thread's own RunLoop (an Avahi poll adapter over its
// descriptors and timers), so the daemon's answers and the status callback arrive on that
// thread between its other work, nothing is locked and no thread is started. Only the
// initial connection to the system bus is made in publish() itself: a local socket that
// answers at once, or fails at once when there is no bus or no daemon.
//
// Threads: the thread whose RunLoop it was given (the dispatcher's), for its whole life.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiPoll;

namespace ostrel_plat {

class RunLoop;
class AvahiRunLoopPoll;

class ServicePublisher {
public:
    // Called on the run loop's thread: 0 when the service is established, an Avahi error
    // code (negative) when it failed or the daemon went away later.
    using StatusCallback = std::function<void(int error)>;

    explicit ServicePublisher(RunLoop& loop);
    ~ServicePublisher();
    ServicePublisher(const ServicePublisher&) = delete;
    ServicePublisher& operator=(const ServicePublisher&) = delete;

    // Connects to the daemon and asks it to announce the service; the answer comes through
    // `status`. False, with lastError() saying why, when no daemon can be reached: then
    // nothing is left behind and nothing else changes.
    bool publish(const std::string& name, const std::string& type, uint16_t port, StatusCallback status);
    // Withdraws the service and disconnects. Harmless when not published.
    void unpublish();
    bool isPublished() const { return client_ != nullptr; }

    const std::string& lastError() const { return lastError_; }
    int lastErrorCode() const { return lastErrorCode_; }

private:
    static void clientChanged(AvahiClient* client, int state, void* self);
    static void groupChanged(AvahiEntryGroup* group, int state, void* self);
    void addService(AvahiClient* client);
    void report(int error);
    void fail(int error);

    RunLoop& loop_;
    AvahiRunLoopPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    std::string name_;
    std::string type_;
    uint16_t port_ = 0;
    StatusCallback status_;
    std::string lastError_;
    int lastErrorCode_ = 0;
};

}  // namespace ostrel_plat
