// HttpClient: form posts (URL-encoded or multipart, files included) to a web server over libcurl,
// one after another on a worker thread of the client's own. Each answer (or the words saying why
// there was none) goes to the reply callback, which runs on that worker thread: the owner hands it
// on to its own thread (the interface posts it into its event loop).
//
// What the client refuses, each reported in words rather than handed on: a reply larger than the
// request's limit (1 MB by default), a reply body that is not UTF-8 when the request asks for
// text, and a redirect to another scheme (an https request stays https). Proxies come from the
// environment (http_proxy, https_proxy, no_proxy), as libcurl reads them.
//
// Threads: post(), cancelPending() and the destructor from one owner thread; the reply callback
// on the client's worker thread. The destructor aborts the request in flight and joins the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel_plat {

struct HttpFormField {
    std::string name;
    std::string value;
    // A file part of a multipart post: the file at this path, sent under its bare name.
    std::string filePath;
};

struct HttpRequest {
    // An absolute http or https address; any other scheme is refused before sending.
    std::string url;
    std::vector<HttpFormField> fields;
    bool multipart = false;
    // The whole exchange, connection included; tests shorten it.
    int timeoutMilliseconds = 30000;
    size_t maxReplyBytes = 1024 * 1024;
    bool requireUtf8 = true;
    // An upload the user is waiting for (a crash report) is not cut short by a newer request.
    bool cancellable = true;
};

struct HttpReply {
    int64_t id = 0;
    // True when the server answered (whatever its status); false with `error` saying why not.
    bool answered = false;
    int status = 0;
    std::string statusMessage;
    std::string body;
    std::string error;
};

class HttpClient {
public:
    using ReplyCallback = std::function<void(HttpReply)>;

    explicit HttpClient(ReplyCallback onReply);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Queues the request; answers its id (never 0). Every request gets exactly one reply unless
    // it is cancelled first.
    int64_t post(HttpRequest request);
    // Drops every queued request that may be cancelled and aborts the one in flight when it may
    // be: they get no reply. Answers how many were dropped or aborted.
    size_t cancelPending();
    // Requests queued or in flight.
    size_t pendingCount() const;

    // True for an absolute "http://" or "https://" address with a host.
    static bool isWebAddress(const std::string& url);
    static bool isUtf8(const std::string& text);

private:
    struct Job {
        int64_t id;
        HttpRequest request;
    };
    void run();
    HttpReply perform(const Job& job);
    // Runs the transfer on a multi handle whose wait a cancel or the destructor can break.
    int performAbortable(void* easy);
    // Breaks the in-flight transfer's wait at once (called with mutex_ held).
    void wakeInFlight();

    ReplyCallback onReply_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    int64_t lastId_ = 0;
    int64_t inFlightId_ = 0;
    bool inFlightCancellable_ = true;
    bool stopping_ = false;
    // Read by the transfer's progress callback on the worker thread.
    std::atomic<bool> abortInFlight_{false};
    // The in-flight transfer's multi handle (a CURLM*), set and cleared under mutex_, so that
    // another thread may wake it while it waits on a silent server.
    void* inFlightMulti_ = nullptr;
    std::thread worker_;
};

} // namespace ostrel_plat
