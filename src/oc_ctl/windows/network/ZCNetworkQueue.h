// ZCNetworkQueue: the queue of form posts to the maker's web service that the network features
// share. Requests run one after another from the main loop, each answered through its finish or
// failure callback on the main thread; a new round usually starts by cancelling what the queue
// still holds.
//
// How a request reaches a server is the transport's. This build carries no HTTP client, so the
// default transport sends nothing and answers every request as failed ("nothing found"), which
// the features take as they take an unreachable server. A transport with a client (or a test's
// scripted one) is installed in its place.
//
// Threads: main thread only.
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

namespace ostrel_oc_ctl {

struct ZCFormRequest {
    static constexpr int kUrlEncoded = 1;
    static constexpr int kMultipart = 2;

    QString path;
    std::vector<std::pair<QString, QString>> fields;
    int timeoutSeconds = 30;
    int postFormat = kUrlEncoded;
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

    // Queues the request and answers its id; nothing runs before go().
    int64_t addRequest(ZCFormRequest request, Callback onFinish, Callback onFail);
    // Drops every request not yet run: their callbacks never come.
    void cancelAllOperations();
    // Runs the queued requests, one per turn of the main loop.
    void go();
    size_t operationCount() const { return operations_.size(); }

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

    std::deque<Operation> operations_;
    int64_t lastId_ = 0;
    bool scheduled_ = false;
    // Owns the pending turn of the main loop: it dies with the queue.
    std::unique_ptr<QObject> context_;
};

} // namespace ostrel_oc_ctl
