#include "oc_ctl/windows/network/ZCNetworkQueue.h"

#include "base/Log.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

namespace ostrel_oc_ctl {

namespace {

std::optional<ZCFormReply> sendNothing(const ZCFormRequest& request)
{
    ostrel_base::outPrintf("ZCNetworkQueue, no web service client, not sent: %s\n",
                           request.path.toUtf8().constData());
    return std::nullopt;
}

ZCNetworkQueue::Transport& transport()
{
    static ZCNetworkQueue::Transport current = sendNothing;
    return current;
}

} // namespace

ZCNetworkQueue::ZCNetworkQueue() : context_(std::make_unique<QObject>()) {}

ZCNetworkQueue::~ZCNetworkQueue() = default;

ZCNetworkQueue::Transport ZCNetworkQueue::installTransport(Transport replacement)
{
    Transport previous = std::move(transport());
    transport() = replacement ? std::move(replacement) : Transport(sendNothing);
    return previous;
}

int64_t ZCNetworkQueue::addRequest(ZCFormRequest request, Callback onFinish, Callback onFail)
{
    const int64_t id = ++lastId_;
    operations_.push_back(Operation{id, std::move(request), std::move(onFinish), std::move(onFail)});
    return id;
}

void ZCNetworkQueue::cancelAllOperations() { operations_.clear(); }

void ZCNetworkQueue::go() { scheduleNext(); }

void ZCNetworkQueue::scheduleNext()
{
    if (scheduled_ || operations_.empty()) return;
    scheduled_ = true;
    QTimer::singleShot(0, context_.get(), [this] {
        scheduled_ = false;
        runNext();
    });
}

void ZCNetworkQueue::runNext()
{
    if (operations_.empty()) return;
    Operation operation = std::move(operations_.front());
    operations_.pop_front();
    std::optional<ZCFormReply> reply = transport()(operation.request);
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

QByteArray ZCNetworkQueue::urlEncodedBody(const ZCFormRequest& request)
{
    QByteArray body;
    for (const auto& [name, value] : request.fields) {
        if (!body.isEmpty()) body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

} // namespace ostrel_oc_ctl
