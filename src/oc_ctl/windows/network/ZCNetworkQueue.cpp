/*
 * Sends form requests one at a time, in the order they were added, and reports each outcome
 * through its callbacks. addRequest only stores a request; go arms a zero-delay timer, and runNext
 * then hands the front request to the installed transport or to sendOverHttp. HTTP answers arrive
 * on a worker thread and are posted back to httpAnswered, which schedules the next request before
 * it calls back. scheduled_ and inFlight_ together keep a second request from starting early.
 */
#include "oc_ctl/windows/network/ZCNetworkQueue.h"

#include "base/Log.h"
#include "plat/net/HttpClient.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace ostrel_oc_ctl {

namespace {

// Empty: requests go to the server over HTTP. Set only by tests.
ZCNetworkQueue::Transport& scriptedTransport()
{
    static ZCNetworkQueue::Transport current;
    return current;
}

std::atomic<int>& timeoutOverrideMs()
{
    static std::atomic<int> value{0};
    return value;
}

// Slashes at the end of the host are dropped, so a host ending in "//" joined to the path "/a" has
// just one slash between them.
ostrel_plat::HttpRequest httpRequestFor(const QString& host, const ZCFormRequest& request)
{
    ostrel_plat::HttpRequest http;
    QString base = host;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    http.url = (base + request.path).toStdString();
    http.multipart = request.postFormat == ZCFormRequest::kMultipart;
    // A plain field carries its value in the second member and leaves the third empty; the
    // attachment does the reverse, with the file's absolute path in the third.
    for (const auto& [name, value] : request.fields) http.fields.push_back({name.toStdString(), value.toStdString(), {}});
    if (!request.attachmentPath.isEmpty())
        http.fields.push_back({"attachment", {}, QFileInfo(request.attachmentPath).absoluteFilePath().toStdString()});
    const int override = timeoutOverrideMs().load();
    // Only an override above 0 counts; otherwise the request's seconds become milliseconds, 30
    // giving 30000.
    http.timeoutMilliseconds = override > 0 ? override : request.timeoutSeconds * 1000;
    http.cancellable = request.cancellable;
    return http;
}

} // namespace

// The context object receives the timers and queued calls, so those still pending are dropped when
// it is destroyed.
ZCNetworkQueue::ZCNetworkQueue() : context_(std::make_unique<QObject>()) {}

ZCNetworkQueue::~ZCNetworkQueue()
{
    // The worker is joined before the context goes: an answer it still posts is dropped with it.
    client_.reset();
}

ZCNetworkQueue::Transport ZCNetworkQueue::installTransport(Transport replacement)
{
    // The previous transport is handed back so that the caller can restore it afterwards.
    Transport previous = std::move(scriptedTransport());
    scriptedTransport() = std::move(replacement);
    return previous;
}

void ZCNetworkQueue::setTimeoutOverrideMs(int milliseconds) { timeoutOverrideMs().store(milliseconds); }

int64_t ZCNetworkQueue::addRequest(ZCFormRequest request, Callback onFinish, Callback onFail)
{
    const int64_t id = ++lastId_;
    operations_.push_back(Operation{id, std::move(request), std::move(onFinish), std::move(onFail)});
    return id;
}

void ZCNetworkQueue::cancelAllOperations()
{
    // Cancelled requests vanish without either callback being called; the others keep their order.
    std::erase_if(operations_, [](const Operation& operation) { return operation.request.cancellable; });
    if (inFlight_ && inFlight_->request.cancellable) {
        if (client_) client_->cancelPending();
        // Clearing the record makes httpAnswered ignore an answer that is already on its way.
        inFlight_.reset();
        inFlightClientId_ = 0;
    }
}

void ZCNetworkQueue::go() { scheduleNext(); }

void ZCNetworkQueue::scheduleNext()
{
    // At most one timer is armed, and none while a request is in flight, so calling go repeatedly
    // is harmless.
    if (scheduled_ || inFlight_ || operations_.empty()) return;
    scheduled_ = true;
    QTimer::singleShot(0, context_.get(), [this] {
        // The flag is cleared before runNext, which may itself need to arm the next timer.
        scheduled_ = false;
        runNext();
    });
}

void ZCNetworkQueue::runNext()
{
    // The queue is tested again because a cancel may have emptied it since the timer was armed.
    if (operations_.empty() || inFlight_) return;
    // The operation is moved out of the queue first, so a callback that changes the queue cannot
    // invalidate it.
    Operation operation = std::move(operations_.front());
    operations_.pop_front();
    if (!scriptedTransport()) {
        sendOverHttp(std::move(operation));
        return;
    }
    std::optional<ZCFormReply> reply = scriptedTransport()(operation.request);
    // The next request waits for the next turn: a callback may cancel or queue more first.
    scheduleNext();
    if (reply) {
        reply->requestId = operation.id;
        if (operation.onFinish) operation.onFinish(*reply);
        return;
    }
    ZCFormReply failed;
    failed.requestId = operation.id;
    failed.error = QStringLiteral("no reply");
    if (operation.onFail) operation.onFail(failed);
}

void ZCNetworkQueue::sendOverHttp(Operation operation)
{
    if (host_.isEmpty()) {
        ostrel_base::outPrintf("ZCNetworkQueue, no web service host, not sent: %s\n",
                               operation.request.path.toUtf8().constData());
        scheduleNext();
        ZCFormReply failed;
        failed.requestId = operation.id;
        failed.error = QStringLiteral("no web service host is set");
        if (operation.onFail) operation.onFail(failed);
        return;
    }
    // The client is made by the first request that really goes out and is then reused.
    if (!client_) {
        // The worker thread's answer crosses into the main loop as a queued call on the context.
        QObject* context = context_.get();
        // This handler runs on the worker thread, so it only fills a local reply and posts it; the
        // queue's members are touched in the posted call alone.
        client_ = std::make_unique<ostrel_plat::HttpClient>([this, context](ostrel_plat::HttpReply http) {
            ZCFormReply reply;
            reply.status = http.status;
            reply.statusMessage = QString::fromStdString(http.statusMessage);
            reply.body = QByteArray::fromStdString(http.body);
            reply.error = QString::fromStdString(http.error);
            const bool answered = http.answered;
            const int64_t clientId = http.id;
            QMetaObject::invokeMethod(
                context, [this, clientId, reply, answered] { httpAnswered(clientId, reply, answered); },
                Qt::QueuedConnection);
        });
    }
    // The request is built from the operation before the next line moves it away. The answer comes
    // as a queued call, so it cannot be handled before both members are set.
    inFlightClientId_ = client_->post(httpRequestFor(host_, operation.request));
    inFlight_ = std::move(operation);
}

void ZCNetworkQueue::httpAnswered(int64_t clientId, const ZCFormReply& answer, bool answered)
{
    // An answer to a request cancelled since is nobody's.
    if (!inFlight_ || clientId != inFlightClientId_) return;
    Operation operation = std::move(*inFlight_);
    // The in-flight state is cleared before the callback runs, which leaves the callback free to
    // cancel or add requests.
    inFlight_.reset();
    inFlightClientId_ = 0;
    scheduleNext();
    ZCFormReply reply = answer;
    // The client numbers its posts separately; callers get the id that addRequest returned.
    reply.requestId = operation.id;
    // The choice rests on whether an answer came, not on its status, so onFinish has to check the
    // status itself.
    if (answered) {
        if (operation.onFinish) operation.onFinish(reply);
    } else if (operation.onFail) {
        operation.onFail(reply);
    }
}

QByteArray ZCNetworkQueue::urlEncodedBody(const ZCFormRequest& request)
{
    QByteArray body;
    for (const auto& [name, value] : request.fields) {
        // Any earlier field has left at least "=" in the body, so only the first goes without a
        // separator. Fields a = "x y" and b = "1&2" give a=x%20y&b=1%262.
        if (!body.isEmpty()) body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

} // namespace ostrel_oc_ctl
