// The main controller's feedback upload and crash-report collection: the feedback dialog and its
// multipart post to the web service, and at launch the crash reports written since the last look,
// archived with the logs and sent (automatically when the user allowed it, otherwise after asking).
#include "oc_ctl/windows/ZCMainCtlr.h"

#include "model/files/FileUtils.h"
#include "model/files/SupportFolders.h"
#include "model/files/UserPrefs.h"
#include "oc_ctl/windows/network/ZCNetworkQueue.h"
#include "oc_ctl/windows/network/ZCUserFeedbackCtlr.h"
#include "plat/Paths.h"
#include "plat/net/NetworkReachability.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace ostrel_oc_ctl {

namespace {

// Age in seconds below which a crash report counts as recent; it decides only the wording of the
// question the user is asked.
constexpr double kRecentSeconds = 3600.0;
// Upper limit on how much of a report isOstrelPluginCrashReport() loads, 4194304 bytes, so that
// one huge file can't fill the memory at launch.
constexpr qint64 kMaxSearchedBytes = 4 * 1024 * 1024;
constexpr const char* kArchiveName = "z3ReportsAndLogs.zip";
// File names used twice: copyLogsToTempFolder() looks for them in the logs folder, makeZipUpload()
// for the copies in the temporary folder. A name added here is picked up by both.
const char* const kLogNames[] = {ostrel_model::CadmoFileUtils::kLogFileName, ostrel_model::CadmoFileUtils::kRwdLogFileName,
                                 ostrel_model::CadmoFileUtils::kPluginLogFileName};

double feedbackNowSeconds() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

QString tempFolder() { return QString::fromStdString(ostrel_model::FileUtils::getTempFolder()); }

// Adds one file to an open archive as a deflated entry and returns false when it can't be opened,
// read or written. The caller keeps ownership of the zip handle and must still close it after a
// failure.
bool addFileToZip(zipFile zip, const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    zip_fileinfo info{};
    const QDateTime modified = QFileInfo(path).lastModified();
    info.tmz_date.tm_sec = uInt(modified.time().second());
    info.tmz_date.tm_min = uInt(modified.time().minute());
    info.tmz_date.tm_hour = uInt(modified.time().hour());
    info.tmz_date.tm_mday = uInt(modified.date().day());
    // minizip counts months from 0 while Qt counts from 1, so March goes in as 2. The year below
    // is passed in full, which minizip accepts.
    info.tmz_date.tm_mon = uInt(modified.date().month() - 1);
    info.tmz_date.tm_year = uInt(modified.date().year());
    // The bare file name: the archive says nothing of the user's folders.
    const QByteArray name = QFileInfo(path).fileName().toUtf8();
    if (zipOpenNewFileInZip(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK)
        return false;
    bool ok = true;
    // Copies in pieces of at most 65536 bytes, so the size of a log doesn't decide the memory
    // used. An empty file never enters the loop and still gets an entry of zero length.
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        // An empty chunk alone isn't a failure; it counts as one only when the file also reports
        // an error.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) ok = false;
        else if (!chunk.isEmpty()) ok = zipWriteInFileInZip(zip, chunk.constData(), unsigned(chunk.size())) == ZIP_OK;
    }
    // The close comes first in the condition so that it also runs after a failed copy; swapping
    // the operands would leave the entry open in the archive.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

} // namespace

// ---------------- feedback ----------------

ZCUserFeedbackCtlr* ZCMainCtlr::userFeedbackCtlr()
{
    // Made on first use and owned by the controller, so callers must not delete the pointer. The
    // same dialog object serves each later run.
    if (!userFeedbackCtlr_) userFeedbackCtlr_ = std::make_unique<ZCUserFeedbackCtlr>();
    return userFeedbackCtlr_.get();
}

void ZCMainCtlr::doUserFeedbackMenu()
{
    runUserFeedbackDialogWithAttachment(QString(), ZCUserFeedbackCtlr::kFeatureRequest, false, 0);
}

QString ZCMainCtlr::uploadArchivePath()
{
    // Without a temporary folder the path is empty, which makeZipUpload() turns into its own
    // failure result.
    const QString folder = tempFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(kArchiveName);
}

void ZCMainCtlr::copyLogsToTempFolder()
{
    const std::string logs = ostrel_plat::Paths::logsFolder();
    if (logs.empty()) return;
    for (const char* name : kLogNames) {
        const std::string path = logs + "/" + name;
        // Logs that don't exist are passed over, and the result of the copy isn't looked at:
        // makeZipUpload() later tests for each copy itself.
        if (ostrel_model::FileUtils::fileExists(path.c_str())) ostrel_model::FileUtils::copyToTempFolder(path.c_str());
    }
}

// Runs the dialog and, unless the user cancels, posts what was entered. An attachment passed in
// goes out as it is; without one, an archive of the logs is made here for a bug report.
void ZCMainCtlr::runUserFeedbackDialogWithAttachment(const QString& attachment, int32_t type,
                                                     bool includesCrashReports, uint32_t numAttachments)
{
    ZCUserFeedbackCtlr* dialog = userFeedbackCtlr();
    if (std::optional<QString> name = getStringPref(QStringLiteral("UserName"))) dialog->setName(*name);
    if (std::optional<QString> email = getStringPref(QStringLiteral("UserEmail"))) dialog->setEmail(*email);
    dialog->setIncludesCrashReports(includesCrashReports);
    dialog->setNumAttachments(numAttachments);
    if (type == ZCUserFeedbackCtlr::kBugReport) dialog->setFeedbackType(ZCUserFeedbackCtlr::kBugReport);
    dialog->runModal();
    // A result other than 0 means the dialog was cancelled: nothing is sent, and the name and
    // email typed into it aren't stored.
    if (dialog->result()) {
        // Crash reports the user chose not to send are not offered again.
        if (includesCrashReports && pendingCrashCheck_) {
            setDatePref(*pendingCrashCheck_, QStringLiteral("LastCrashCheck"));
            pendingCrashCheck_.reset();
        }
        return;
    }
    const QString name = dialog->name();
    const QString email = dialog->email();
    const QString comments = dialog->comments();
    const int32_t chosen = dialog->feedbackType();
    // Besides filling in the next dialog, these two preferences are a condition for automatic
    // sending: checkAndReportCrashes() asks the user as long as either is missing.
    setStringPref(name, QStringLiteral("UserName"));
    setStringPref(email, QStringLiteral("UserEmail"));
    // Set before sending, because the reply handlers read it to decide whether to show a message.
    // The automatic upload sets it to false.
    notifyUserOfFeedbackResults_ = true;
    if (!attachment.isEmpty()) {
        sendUserFeedback(name, email, comments, chosen, attachment, includesCrashReports);
        return;
    }
    // The logs tell of the user's session: they go only with a bug report, which says so.
    QString archive;
    if (chosen == ZCUserFeedbackCtlr::kBugReport) {
        copyLogsToTempFolder();
        // If the archive can't be made the result is empty, and the feedback is still sent with an
        // empty attachment path, so the user's words aren't held back by a log problem.
        archive = makeZipUpload(uploadArchivePath(), {}, true);
        info("runUserFbk, send logs\n");
    }
    sendUserFeedback(name, email, comments, chosen, archive);
}

bool ZCMainCtlr::connectedToNetwork() { return ostrel_plat::NetworkReachability::connectedToNetwork(); }

// Builds the multipart form and hands it to the feedback queue. The outcome arrives later in
// userFeedbackDidFinish() or userFeedbackDidFail(), so a return from here says nothing about
// success.
void ZCMainCtlr::sendUserFeedback(const QString& name, const QString& email, const QString& comments, int32_t type,
                                  const QString& attachment, bool carriesCrashReports)
{
    // Logged only: a machine that looks offline may still reach the server through a proxy.
    const bool connected = connectedToNetwork();
    info("UserFeedback: network %s\n", connected ? "reachable" : "not reachable (no route to the Internet)");
    ZCNetworkQueue* queue = userFbkNetworkQueue();
    // An upload of crash reports still under way is kept: the new one waits behind it.
    queue->cancelAllOperations();
    ZCFormRequest request;
    request.path = QString::fromLatin1(kUserFeedbackPath);
    request.postFormat = ZCFormRequest::kMultipart;
    request.timeoutSeconds = 30;
    // This flag is what spares a crash upload from the cancelAllOperations() call of a later
    // feedback; an ordinary feedback may be dropped in favour of a newer one.
    request.cancellable = !carriesCrashReports;
    request.fields = {
        {QStringLiteral("udid"), uuidStr()},
        {QStringLiteral("os"), macOsVersion()},
        {QStringLiteral("cpu"), macCpuType()},
        {QStringLiteral("buildNum"), QString::number(kBuildNum, 'f', 1)},
        {QStringLiteral("prodId"), QString::number(prodId())},
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), email},
        {QStringLiteral("comments"), comments},
        {QStringLiteral("type"), QString::number(type)},
    };
    request.attachmentPath = attachment;
    // A missing host is only logged. The request is queued all the same, so that its outcome still
    // comes through the handlers below.
    if (queue->serviceHost().isEmpty())
        info("UserFeedback: no \"WebServiceHost\" preference, nothing can be sent\n");
    // Both handlers hold a bare pointer to this controller, which must therefore outlive the
    // request. The crash flag is captured by value, so a reply is judged by its own request and
    // not by the latest one.
    const int64_t id = queue->addRequest(
        std::move(request),
        [this, carriesCrashReports](const ZCFormReply& reply) { userFeedbackDidFinish(reply, carriesCrashReports); },
        [this](const ZCFormReply& reply) { userFeedbackDidFail(reply); });
    // Stored before the queue is started, since the reply handlers compare the id of their reply
    // with it.
    userFbkCurrRequest_ = id;
    queue->go();
}

// Handles an answer from the server, whatever its status. The crash date is settled first, before
// the early return that keeps automatic uploads silent; moved below it, an accepted automatic
// upload would be offered again at each check.
void ZCMainCtlr::userFeedbackDidFinish(const ZCFormReply& reply, bool carriesCrashReports)
{
    info("ZCMainCtlr userFeedback, status: %d msg: %s length: %d\n", reply.status,
         reply.statusMessage.toUtf8().constData(), int(reply.body.size()));
    if (carriesCrashReports && reply.status == 200 && pendingCrashCheck_) {
        // Only reports the server took are not offered again.
        setDatePref(*pendingCrashCheck_, QStringLiteral("LastCrashCheck"));
        pendingCrashCheck_.reset();
    }
    // An automatic crash upload tells nobody; a newer upload's answer is the one to show.
    if (!notifyUserOfFeedbackResults_ || reply.requestId != userFbkCurrRequest_) return;
    if (reply.status == 200) {
        showInfoMessage(QStringLiteral("Your request has been sent to Ostrel."), QStringLiteral("User Feedback Sent"));
        return;
    }
    const QString support = getStringPref(QStringLiteral("SupportEmail")).value_or(QStringLiteral("the Ostrel support team"));
    showInfoMessage(QStringLiteral("There was an error sending feedback to Ostrel, error code: %1. Please email %2 for "
                                   "further assistance.")
                        .arg(reply.status)
                        .arg(support),
                    QStringLiteral("User Feedback Error"));
}

void ZCMainCtlr::userFeedbackDidFail(const ZCFormReply& reply)
{
    // The pending crash date is left alone here, so LastCrashCheck keeps its old value and the
    // same reports are found again at a later check.
    info("UserFeedback failed: %s\n", reply.error.toUtf8().constData());
    if (!notifyUserOfFeedbackResults_ || reply.requestId != userFbkCurrRequest_) return;
    showInfoMessage(QStringLiteral("There was a communication error sending your request.  Please contact Ostrel for "
                                   "further assistance."),
                    QStringLiteral("User Feedback Error"));
}

// ---------------- crash reports ----------------

QString ZCMainCtlr::crashReportsFolder()
{
    const std::string library = ostrel_plat::Paths::applicationSupportFolder();
    if (library.empty()) return QString();
    const QString diagnostic = QString::fromStdString(library + "/Logs/DiagnosticReports");
    if (QFileInfo(diagnostic).isDir()) return diagnostic;
    return QString::fromStdString(library + "/Logs/CrashReporter");
}

bool ZCMainCtlr::isCadmoraCrashReport(const QString& fileName) { return fileName.contains(QLatin1String("Cadmora")); }

// Tells by content whether a report whose file name doesn't match still concerns this software, as
// when it runs inside another program.
bool ZCMainCtlr::isOstrelPluginCrashReport(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = file.read(kMaxSearchedBytes);
    const qsizetype images = text.indexOf("Binary Images");
    // The heading must lie within the part that was read. A report without it, or with it beyond
    // the size limit, is not counted.
    if (images < 0) return false;
    const qsizetype ostrel = text.indexOf("ostrel");
    const qsizetype cadmora = text.indexOf("Cadmora");
    // A name must occur before the heading, where the crash itself is described. With the heading
    // at 9000, a first "ostrel" at 1200 counts, while one at 9500 shows merely that the module was
    // loaded. Both searches are case-sensitive.
    return (ostrel >= 0 && ostrel < images) || (cadmora >= 0 && cadmora < images);
}

// True when the file was modified after the last check, or when there is no last check. The recent
// flag is only ever raised, so the caller must set it to false first.
bool ZCMainCtlr::checkCrashFile(const QString& path, std::optional<double> lastCheck, double now, bool* recent)
{
    if (!lastCheck) return true;
    const QFileInfo file(path);
    const double modified = double(file.lastModified().toMSecsSinceEpoch()) / 1000.0;
    // A time equal to the last check counts as seen. With a check at 6000 and now at 10000, a file
    // from 6000 is skipped, one from 6400 is new but not recent as 3600 is not below the limit,
    // and one from 7000 is both.
    if (modified <= *lastCheck) return false;
    if (recent && now - modified < kRecentSeconds) *recent = true;
    return true;
}

std::optional<QStringList> ZCMainCtlr::getNewCrashReports(bool* recent)
{
    const double now = feedbackNowSeconds();
    const std::optional<double> last = getDatePref(QStringLiteral("LastCrashCheck"));
    // The first look ever just stores the present time and reports nothing, so crashes from before
    // this program kept a date aren't offered. The caller treats this like an empty list.
    if (!last) {
        setDatePref(now, QStringLiteral("LastCrashCheck"));
        return std::nullopt;
    }
    QStringList kept;
    const QString folder = crashReportsFolder();
    if (folder.isEmpty()) return kept;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files, QDir::Name)) {
        // Kept per file and passed on only once the report is accepted; otherwise a fresh crash of
        // some other program would make an old report of ours look recent.
        bool isRecent = false;
        if (!checkCrashFile(entry.filePath(), last, now, &isRecent)) continue;
        // The name test runs first because it costs nothing, and a match saves opening and
        // searching the file.
        if (!isCadmoraCrashReport(entry.fileName()) && !isOstrelPluginCrashReport(entry.filePath())) continue;
        kept.push_back(entry.filePath());
        if (isRecent && recent) *recent = true;
    }
    return kept;
}

// Returns true when there were new reports to deal with, even if packing them failed, and false
// when reporting is off or nothing was found.
bool ZCMainCtlr::checkAndReportCrashes()
{
    if (!getBooleanPref(QStringLiteral("EnableCrashReports"), false)) {
        info("skip crash reporting\n");
        return false;
    }
    bool recent = false;
    // Taken before the folder is read: a report written during the search gets a later time than
    // the date stored, so the next check can't miss it.
    const double lookedAt = feedbackNowSeconds();
    const std::optional<QStringList> reports = getNewCrashReports(&recent);
    if (!reports || reports->isEmpty()) return false;
    // Stored once the reports reached the server or the user declined them.
    pendingCrashCheck_ = lookedAt;
    ostrel_model::UserPrefs* prefs = editedUserPrefs();
    const std::optional<QString> email = getStringPref(QStringLiteral("UserEmail"));
    const std::optional<QString> name = getStringPref(QStringLiteral("UserName"));
    // Sending without asking takes a stored name and email as well as the user's permission. If
    // one of these is missing, the question below is asked instead.
    if (email && name && prefs && prefs->getAutoSendCrashReports()) {
        const QString archive = makeZipUpload(uploadArchivePath(), *reports, true);
        // No message box here, as the user started nothing. The stored date stays unchanged, so
        // the reports turn up again at a later check.
        if (archive.isEmpty()) {
            info("uploadCrashReports, error creating zip file\n");
            return true;
        }
        notifyUserOfFeedbackResults_ = false;
        sendUserFeedback(*name, *email, QStringLiteral("Auto-Send Crash Report"), ZCUserFeedbackCtlr::kBugReport,
                         archive, true);
        return true;
    }
    QString text;
    if (recent)
        text = QStringLiteral("Cadmora has detected a recent crash, do you want to report it to Ostrel?");
    else if (reports->size() == 1)
        text = QStringLiteral("Cadmora has detected an older crash report, do you want to report it to Ostrel?");
    else
        text = QStringLiteral("Cadmora has detected some older crash reports, do you want to report them to Ostrel?");
    // 0 is the Send button. Cancelling the feedback dialog that follows also counts as declining,
    // and stores the date there.
    if (showConfirmMessage(text, QStringLiteral("Send Crash Report"), QStringLiteral("Send"),
                           QStringLiteral("Don't Send")) == 0) {
        uploadCrashReports(*reports);
    } else {
        setDatePref(lookedAt, QStringLiteral("LastCrashCheck"));
        pendingCrashCheck_.reset();
    }
    return true;
}

void ZCMainCtlr::uploadCrashReports(const QStringList& reports)
{
    const QString archive = makeZipUpload(uploadArchivePath(), reports, true);
    if (archive.isEmpty()) {
        error("uploadCrashReports, error creating zip file\n");
        showInfoMessage(QStringLiteral("There was an error sending feedback. Contact Ostrel for further assistance."),
                        QStringLiteral("Reporting Error"));
        return;
    }
    // The count covers the crash reports alone, not the logs that are also in the archive.
    runUserFeedbackDialogWithAttachment(archive, ZCUserFeedbackCtlr::kBugReport, true, uint32_t(reports.size()));
}

// Writes a new archive and returns its path, or an empty string if any step failed. An empty file
// list is no failure.
QString ZCMainCtlr::makeZipUpload(const QString& archive, const QStringList& files, bool includeLogs)
{
    if (archive.isEmpty()) return QString();
    // The archive has the same name each time, so what an earlier upload left is removed first.
    QFile::remove(archive);
    const QByteArray path = QFile::encodeName(archive);
    zipFile zip = zipOpen(path.constData(), APPEND_STATUS_CREATE);
    if (!zip) return QString();
    bool failed = false;
    auto add = [&](const QString& file) {
        // One bad file spoils the result, but the others are still tried so that the log names
        // each one that fails.
        if (!addFileToZip(zip, file)) {
            error("uploadCrashReports, error zipping file: %s\n", QFileInfo(file).fileName().toUtf8().constData());
            failed = true;
        }
    };
    for (const QString& file : files) add(file);
    if (includeLogs) {
        // The copies in the temporary folder: a missing one is simply not there to send.
        const QString folder = tempFolder();
        for (const char* name : kLogNames) {
            const QString copy = folder + QLatin1Char('/') + QLatin1String(name);
            // The folder test matters: with an empty folder the path would become "/" plus the
            // name and point at the root directory.
            if (!folder.isEmpty() && QFileInfo::exists(copy)) add(copy);
        }
    }
    // Closing writes the archive's directory, without which it can't be read, so a failure here
    // counts as much as a failed file.
    if (zipClose(zip, nullptr) != ZIP_OK) failed = true;
    return failed ? QString() : archive;
}

} // namespace ostrel_oc_ctl
