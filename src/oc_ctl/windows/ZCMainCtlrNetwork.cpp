// The network features' side of the main controller: the shared request queue and the check
// for a newer version of the program.
#include "oc_ctl/windows/ZCMainCtlr.h"

#include "model/files/UserPrefs.h"
#include "oc_ctl/windows/network/ZCNetworkQueue.h"

#include <QDateTime>

namespace ostrel_oc_ctl {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kDaysBetweenChecks = 3.0;

double nowSeconds() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

} // namespace

ZCNetworkQueue* ZCMainCtlr::networkQueue()
{
    if (!networkQueue_) networkQueue_ = std::make_unique<ZCNetworkQueue>();
    return networkQueue_.get();
}

bool ZCMainCtlr::prodVersionCheck(bool notify)
{
    notifyIfNoNewVersion_ = notify;
    if (!notify) {
        ostrel_model::UserPrefs* prefs = editedUserPrefs();
        if (!prefs || !prefs->getCheckForUpdates()) {
            info("NO CHECK for updates\n");
            return false;
        }
        // The test is "more than three days": a check exactly three days later waits.
        std::optional<double> last = getDatePref(QStringLiteral("LastVersionCheck"));
        if (last && (nowSeconds() - *last) / kSecondsPerDay <= kDaysBetweenChecks) return false;
    }
    // Stored before sending: a failed check also waits three days for the next.
    setDatePref(nowSeconds(), QStringLiteral("LastVersionCheck"));
    prodVersionCheckWithServer();
    return true;
}

void ZCMainCtlr::prodVersionCheckWithServer()
{
    ZCNetworkQueue* queue = networkQueue();
    queue->cancelAllOperations();
    ZCFormRequest request;
    request.path = QString::fromLatin1(kProdVersionPath);
    request.postFormat = ZCFormRequest::kUrlEncoded;
    request.timeoutSeconds = 30;
    request.fields = {
        {QStringLiteral("prodId"), QString::number(prodId())},
        {QStringLiteral("buildNum"), QString::number(kBuildNum, 'f', 1)},
        {QStringLiteral("udid"), getPrimaryMacAddress()},
        {QStringLiteral("os"), macOsVersion()},
        {QStringLiteral("cpu"), macCpuType()},
    };
    if (std::optional<QString> name = getStringPref(QStringLiteral("UserName")))
        request.fields.emplace_back(QStringLiteral("name"), *name);
    if (std::optional<QString> email = getStringPref(QStringLiteral("UserEmail")))
        request.fields.emplace_back(QStringLiteral("email"), *email);
    const int64_t id = queue->addRequest(
        std::move(request), [this](const ZCFormReply& reply) { prodVersionCheckDidFinish(reply); },
        [this](const ZCFormReply& reply) { prodVersionCheckDidFail(reply); });
    setCurrRequest(id);
    queue->go();
}

void ZCMainCtlr::prodVersionCheckDidFinish(const ZCFormReply& reply)
{
    // An answer to a request that a newer one replaced is not the current answer.
    if (reply.requestId != currRequest_) return;
    const QByteArray body = reply.body.trimmed();
    info("ZCMainCtlr prodVersionCheck, status: %d msg: %s body: %s length: %d\n", reply.status,
         reply.statusMessage.toUtf8().constData(), body.constData(), int(reply.body.size()));
    if (reply.status != 200) return;
    if (body == "0") {
        if (notifyIfNoNewVersion_)
            showInfoMessage(QStringLiteral("Your version of Cadmora is up to date!"), QStringLiteral("Cadmora Up to Date"));
        return;
    }
    downloadNewVersion(QString::fromUtf8(body));
}

void ZCMainCtlr::prodVersionCheckDidFail(const ZCFormReply& reply)
{
    info("ProdVersionCheck failed: %s\n", reply.error.toUtf8().constData());
}

QString ZCMainCtlr::downloadNewVersionMsg()
{
    return QStringLiteral("A new version of Cadmora is available, would you like to download it now? Cadmora will "
                          "quit immediately and you will need to run the installer for the new version when the "
                          "download is finished.");
}

void ZCMainCtlr::downloadNewVersion(const QString& address)
{
    if (showConfirmMessage(downloadNewVersionMsg(), QStringLiteral("Download New Version")) != 0) return;
    // The address came from the network: only a web page is opened, and the program goes on
    // when it was refused.
    if (!showUrl(address)) return;
    downloadingNewVersion();
}

} // namespace ostrel_oc_ctl
