// ZCNetworkQueue: the queue of form posts to the maker's web service that the network features
// share. Requests run one after another from the main loop, each answered through its finish or
// failure callback on the main thread; a new round usually starts by cancelling what the queue
// still holds.
//
// The default transport is the platform's HTTP client: each queue has its own worker thread, so
// a request never blocks the main loop, and its answer comes back as an event of the main loop
// (the interface's tick). The server is the one host the queue is given (the "WebServiceHost"
// preference); without one every request fails at once with words saying so, which the
// features take as they take an unreachable server. A test may install a scripted transport in
// place of the client; it then answers synchronously, in the turn that runs the request.
//
// Threads: main thread only (the client's worker thread only posts its answers back).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace ostrel_plat {
class HttpClient;
}

namespace ostrel_oc_ctl {

struct ZCFormRequest {
    static constexpr int kUrlEncoded = 1;
    static constexpr int kMultipart = 2;

    QString path;
    std::vector<std::pair<QString, QString>> fields;
    int timeoutSeconds = 30;
    int postFormat = kUrlEncoded;
    // A file sent under the multipart field "attachment", by its bare name.
    QString attachmentPath;
    // An upload the user was promised (a crash report) survives a newer request's cancel.
    bool cancellable = true;
};

struct ZCFormReply {
    int64_t requestId = 0;
    int status = 0;
    QString statusMessage;
    QByteArray body;
    // Why the request failed; empty for a reply the server gave.
    QString error;
};

class ZCNetworkQueue {
public:
    // The reply of the server, or nothing when no reply came (no connection, time-out).
    using Transport = std::function<std::optional<ZCFormReply>(const ZCFormRequest&)>;
    using Callback = std::function<void(const ZCFormReply&)>;

    ZCNetworkQueue();
    ~ZCNetworkQueue();
    ZCNetworkQueue(const ZCNetworkQueue&) = delete;
    ZCNetworkQueue& operator=(const ZCNetworkQueue&) = delete;

    // Replaces the transport of every queue; empty restores the default. Gives back the old one.
    static Transport installTransport(Transport transport);
    // Shortens every request's time-out (tests of a silent server); 0 restores the requests' own.
    static void setTimeoutOverrideMs(int milliseconds);

    // The server's address ("https://host[:port]"); empty leaves the queue without a server.
    void setServiceHost(const QString& host) { host_ = host; }
    const QString& serviceHost() const { return host_; }

    // Queues the request and answers its id; nothing runs before go().
    int64_t addRequest(ZCFormRequest request, Callback onFinish, Callback onFail);
    // Drops every request not yet answered, the one in flight included, except those that may not
    // be cancelled: the dropped ones' callbacks never come.
    void cancelAllOperations();
    // Runs the queued requests, one per turn of the main loop.
    void go();
    // Requests queued or in flight.
    size_t operationCount() const { return operations_.size() + (inFlight_ ? 1 : 0); }

    // The fields as an "application/x-www-form-urlencoded" body.
    static QByteArray urlEncodedBody(const ZCFormRequest& request);

private:
    struct Operation {
        int64_t id;
        ZCFormRequest request;
        Callback onFinish;
        Callback onFail;
    };
    void scheduleNext();
    void runNext();
    void sendOverHttp(Operation operation);
    void httpAnswered(int64_t clientId, const ZCFormReply& reply, bool answered);

    std::deque<Operation> operations_;
    int64_t lastId_ = 0;
    bool scheduled_ = false;
    // Owns the pending turn of the main loop: it dies with the queue.
    std::unique_ptr<QObject> context_;
    QString host_;
    // The request the HTTP client works on, and the client's id for it.
    std::optional<Operation> inFlight_;
    int64_t inFlightClientId_ = 0;
    // Declared last: it goes first, joining its worker before the queue's context is gone.
    std::unique_ptr<ostrel_plat::HttpClient> client_;
};

} // namespace ostrel_oc_ctl
