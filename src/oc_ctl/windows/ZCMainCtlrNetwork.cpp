// The network features' side of the main controller: the web service's address, the shared
// request queue, the check for a newer version of the program and the news feed.
#include "oc_ctl/windows/ZCMainCtlr.h"

#include "model/files/UserPrefs.h"
#include "oc_ctl/windows/network/ZCNetworkQueue.h"
#include "plat/UserDefaults.h"
#include "plat/net/HttpClient.h"
#include "plat/net/WebServiceReplies.h"

#include <QDateTime>

namespace ostrel_oc_ctl {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kDaysBetweenChecks = 3.0;
constexpr double kDaysBetweenNewsFetches = 2.0;

double nowSeconds() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

} // namespace

std::optional<QString> ZCMainCtlr::webServiceHost()
{
    std::optional<QString> host = getStringPref(QStringLiteral("WebServiceHost"));
    if (!host) return std::nullopt;
    const QString trimmed = host->trimmed();
    if (!ostrel_plat::HttpClient::isWebAddress(trimmed.toStdString())) return std::nullopt;
    return trimmed;
}

ZCNetworkQueue* ZCMainCtlr::networkQueue()
{
    if (!networkQueue_) networkQueue_ = std::make_unique<ZCNetworkQueue>();
    // Read at each use: the preference may be set while the program runs.
    networkQueue_->setServiceHost(webServiceHost().value_or(QString()));
    return networkQueue_.get();
}

ZCNetworkQueue* ZCMainCtlr::userFbkNetworkQueue()
{
    if (!userFbkNetworkQueue_) userFbkNetworkQueue_ = std::make_unique<ZCNetworkQueue>();
    userFbkNetworkQueue_->setServiceHost(webServiceHost().value_or(QString()));
    return userFbkNetworkQueue_.get();
}

// Says once per feature and start why it stays off; true when a server is configured.
static bool haveWebService(ZCMainCtlr& main, const char* feature)
{
    if (ZCMainCtlr::webServiceHost()) return true;
    const std::optional<QString> raw = ZCMainCtlr::getStringPref(QStringLiteral("WebServiceHost"));
    if (raw)
        main.info("%s off: \"WebServiceHost\" is not an http or https address\n", feature);
    else
        main.info("%s off: no \"WebServiceHost\" preference\n", feature);
    return false;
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
    if (!haveWebService(*this, "ProdVersionCheck")) return false;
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
    // The machine is known by the identifier made for this installation, never by a hardware
    // address, which would follow the user across programs.
    request.fields = {
        {QStringLiteral("prodId"), QString::number(prodId())},
        {QStringLiteral("buildNum"), QString::number(kBuildNum, 'f', 1)},
        {QStringLiteral("udid"), uuidStr()},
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
         reply.statusMessage.toUtf8().constData(), body.left(200).constData(), int(reply.body.size()));
    if (reply.status != 200) return;
    const ostrel_plat::UpdateAnswer answer = ostrel_plat::WebServiceReplies::readUpdateAnswer(reply.body.toStdString());
    switch (answer.kind) {
    case ostrel_plat::UpdateAnswer::Kind::kUpToDate:
        if (notifyIfNoNewVersion_)
            showInfoMessage(QStringLiteral("Your version of Cadmora is up to date!"), QStringLiteral("Cadmora Up to Date"));
        return;
    case ostrel_plat::UpdateAnswer::Kind::kNewVersion:
        downloadNewVersion(QString::fromStdString(answer.address));
        return;
    case ostrel_plat::UpdateAnswer::Kind::kUnusable:
        // Only one web address is an offer; a page of text or another scheme is not acted on.
        info("ProdVersionCheck, the answer is no web address, ignored\n");
        return;
    }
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

// ---------------- news feed ----------------

bool ZCMainCtlr::checkUpdateNewsFeed()
{
    if (!getBooleanPref(QStringLiteral("CheckNewsFeed"), true)) return false;
    std::optional<double> last = getDatePref(QStringLiteral("LastNewsFeedCheck"));
    // Without a stored feed the fetch runs at once.
    if (last && hasNewsFeed_ && (nowSeconds() - *last) / kSecondsPerDay <= kDaysBetweenNewsFetches) return false;
    if (!haveWebService(*this, "UpdateNewsFeed")) return false;
    setDatePref(nowSeconds(), QStringLiteral("LastNewsFeedCheck"));
    updateNewsFeedFromServer();
    return true;
}

void ZCMainCtlr::updateNewsFeedFromServer()
{
    ZCNetworkQueue* queue = networkQueue();
    queue->cancelAllOperations();
    ZCFormRequest request;
    request.path = QString::fromLatin1(kNewsFeedPath);
    request.postFormat = ZCFormRequest::kUrlEncoded;
    request.timeoutSeconds = 30;
    const int64_t id = queue->addRequest(
        std::move(request), [this](const ZCFormReply& reply) { updateNewsFeedDidFinish(reply); },
        [this](const ZCFormReply& reply) { updateNewsFeedDidFail(reply); });
    setCurrRequest(id);
    queue->go();
}

void ZCMainCtlr::updateNewsFeedDidFinish(const ZCFormReply& reply)
{
    if (reply.requestId != currRequest_) return;
    info("ZCMainCtlr updateNewsFeed, status: %d msg: %s length: %d\n", reply.status,
         reply.statusMessage.toUtf8().constData(), int(reply.body.size()));
    if (reply.status != 200 || reply.body.trimmed() == "[ ]") return;
    std::string why;
    std::optional<nlohmann::json> feed = ostrel_plat::WebServiceReplies::readNewsFeed(reply.body.toStdString(), &why);
    if (!feed) {
        // A feed the ticker could not show is not stored: the previous one stays.
        info("UpdateNewsFeed, not stored: %s\n", why.c_str());
        return;
    }
    {
        ostrel_plat::UserDefaults store(ostrel_plat::UserDefaults::kDefaultDomain);
        if (!store.setValue("NewsFeed", *feed) || !store.synchronize()) {
            info("UpdateNewsFeed, the feed could not be stored\n");
            return;
        }
    }
    loadSavedNewsFeed();
    if (newsFeedWasUpdated) newsFeedWasUpdated();
}

void ZCMainCtlr::updateNewsFeedDidFail(const ZCFormReply& reply)
{
    info("UpdateNewsFeed failed: %s\n", reply.error.toUtf8().constData());
}

void ZCMainCtlr::loadSavedNewsFeed()
{
    newsFeed_.clear();
    hasNewsFeed_ = false;
    ostrel_plat::UserDefaults store(ostrel_plat::UserDefaults::kDefaultDomain);
    const nlohmann::json feed = store.getValue("NewsFeed");
    if (feed.is_null()) return;
    std::string why;
    if (!ostrel_plat::WebServiceReplies::isUsableNewsFeed(feed, &why)) {
        info("ZCMainCtlr loadSavedNewsFeed, the stored feed is left out: %s\n", why.c_str());
        return;
    }
    for (const nlohmann::json& entry : feed)
        newsFeed_.emplace_back(QString::fromStdString(ostrel_plat::WebServiceReplies::newsText(entry).value_or("")),
                               QString::fromStdString(ostrel_plat::WebServiceReplies::newsUrl(entry).value_or("")));
    hasNewsFeed_ = true;
}

} // namespace ostrel_oc_ctl
