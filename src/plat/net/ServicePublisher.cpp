#include "plat/net/ServicePublisher.h"

#include "plat/RunLoop.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/watch.h>

#include <sys/time.h>

// Avahi's opaque watch and timeout types, as this adapter keeps them: a run-loop source each.
struct AvahiWatch {
    ostrel_plat::RunLoop* loop;
    ostrel_plat::RunLoop::SourceId id;
    AvahiWatchEvent events;
    AvahiWatchEvent lastEvents;
    AvahiWatchCallback callback;
    void* userdata;
};

struct AvahiTimeout {
    ostrel_plat::RunLoop* loop;
    ostrel_plat::RunLoop::SourceId id;
    AvahiTimeoutCallback callback;
    void* userdata;
};

namespace ostrel_plat {

// The AvahiPoll interface over one RunLoop: descriptors become fd sources, Avahi's absolute
// wall-clock deadlines become one-shot timers.
class AvahiRunLoopPoll {
public:
    explicit AvahiRunLoopPoll(RunLoop& loop) : loop_(loop)
    {
        api_.userdata = this;
        api_.watch_new = watchNew;
        api_.watch_update = watchUpdate;
        api_.watch_get_events = watchGetEvents;
        api_.watch_free = watchFree;
        api_.timeout_new = timeoutNew;
        api_.timeout_update = timeoutUpdate;
        api_.timeout_free = timeoutFree;
    }
    const AvahiPoll* api() const { return &api_; }

private:
    static RunLoop& loopOf(const AvahiPoll* api) { return static_cast<AvahiRunLoopPoll*>(api->userdata)->loop_; }

    static AvahiWatch* watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                                void* userdata)
    {
        auto* w = new AvahiWatch{&loopOf(api), 0, events, AvahiWatchEvent(0), callback, userdata};
        w->id = w->loop->addFd(fd, short(events), [w](int readyFd, short revents) {
            w->lastEvents = AvahiWatchEvent(revents);
            w->callback(w, readyFd, AvahiWatchEvent(revents), w->userdata);
        });
        return w;
    }
    static void watchUpdate(AvahiWatch* w, AvahiWatchEvent events)
    {
        w->events = events;
        w->loop->setFdEvents(w->id, short(events));
    }
    static AvahiWatchEvent watchGetEvents(AvahiWatch* w) { return w->lastEvents; }
    static void watchFree(AvahiWatch* w)
    {
        w->loop->remove(w->id);
        delete w;
    }

    static AvahiTimeout* timeoutNew(const AvahiPoll* api, const struct timeval* tv, AvahiTimeoutCallback callback,
                                    void* userdata)
    {
        auto* t = new AvahiTimeout{&loopOf(api), 0, callback, userdata};
        arm(t, tv);
        return t;
    }
    static void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv)
    {
        if (t->id)
            t->loop->remove(t->id);
        t->id = 0;
        arm(t, tv);
    }
    static void timeoutFree(AvahiTimeout* t)
    {
        if (t->id)
            t->loop->remove(t->id);
        delete t;
    }
    // A null deadline disarms; a deadline in the past fires at the loop's next run.
    static void arm(AvahiTimeout* t, const struct timeval* tv)
    {
        if (!tv)
            return;
        timeval now{};
        gettimeofday(&now, nullptr);
        double delay = double(tv->tv_sec - now.tv_sec) + double(tv->tv_usec - now.tv_usec) * 1e-6;
        if (delay < 0)
            delay = 0;
        t->id = t->loop->addTimerAfter(delay, 0, [t]() {
            t->id = 0; // a one-shot timer is gone once it fired; the callback may re-arm it
            t->callback(t, t->userdata);
        });
    }

    RunLoop& loop_;
    AvahiPoll api_{};
};

ServicePublisher::ServicePublisher(RunLoop& loop) : loop_(loop) {}

ServicePublisher::~ServicePublisher()
{
    unpublish();
}

bool ServicePublisher::publish(const std::string& name, const std::string& type, uint16_t port,
                               StatusCallback status)
{
    unpublish();
    name_ = name;
    type_ = type;
    port_ = port;
    status_ = std::move(status);
    lastError_.clear();
    lastErrorCode_ = 0;
    poll_ = new AvahiRunLoopPoll(loop_);
    int error = 0;
    // Without AVAHI_CLIENT_NO_FAIL a missing bus or daemon fails here at once, instead of
    // leaving a client that waits for a daemon that may never come.
    AvahiClient* client = avahi_client_new(
        poll_->api(), AvahiClientFlags(0),
        [](AvahiClient* c, AvahiClientState state, void* self) { clientChanged(c, int(state), self); }, this, &error);
    if (!client) {
        lastErrorCode_ = error;
        lastError_ = avahi_strerror(error);
        delete poll_;
        poll_ = nullptr;
        status_ = nullptr;
        return false;
    }
    client_ = client;
    // The client may already be running (the callback then came during avahi_client_new,
    // before client_ was set); otherwise the service is added when it gets there.
    if (!group_ && avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING)
        addService(client_);
    return true;
}

void ServicePublisher::unpublish()
{
    if (group_) {
        avahi_entry_group_free(group_);
        group_ = nullptr;
    }
    if (client_) {
        avahi_client_free(client_);
        client_ = nullptr;
    }
    delete poll_;
    poll_ = nullptr;
    status_ = nullptr;
}

void ServicePublisher::clientChanged(AvahiClient* client, int state, void* self)
{
    auto* p = static_cast<ServicePublisher*>(self);
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        if (!p->group_)
            p->addService(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host name is being (re)negotiated: the daemon wants our records again once it
        // runs, so they are dropped now and added again then.
        if (p->group_) {
            avahi_entry_group_free(p->group_);
            p->group_ = nullptr;
        }
        break;
    case AVAHI_CLIENT_FAILURE:
        p->fail(avahi_client_errno(client));
        break;
    default:
        break;
    }
}

void ServicePublisher::groupChanged(AvahiEntryGroup* group, int state, void* self)
{
    auto* p = static_cast<ServicePublisher*>(self);
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        p->report(0);
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        p->report(AVAHI_ERR_COLLISION);
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        p->report(avahi_client_errno(avahi_entry_group_get_client(group)));
        break;
    default:
        break;
    }
}

void ServicePublisher::addService(AvahiClient* client)
{
    group_ = avahi_entry_group_new(
        client, [](AvahiEntryGroup* g, AvahiEntryGroupState state, void* self) { groupChanged(g, int(state), self); },
        this);
    if (!group_) {
        report(avahi_client_errno(client));
        return;
    }
    int rc = avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                           name_.c_str(), type_.c_str(), nullptr, nullptr, port_, nullptr);
    if (rc >= 0)
        rc = avahi_entry_group_commit(group_);
    if (rc < 0)
        report(rc);
}

void ServicePublisher::report(int error)
{
    if (error != 0) {
        lastErrorCode_ = error;
        lastError_ = avahi_strerror(error);
    }
    if (status_)
        status_(error);
}

// The daemon went away: the client is of no more use. It is freed on the next publish or
// unpublish, not here, because Avahi is still inside its own callback.
void ServicePublisher::fail(int error)
{
    group_ = nullptr; // freed with the client
    report(error);
}

}  // namespace ostrel_plat
