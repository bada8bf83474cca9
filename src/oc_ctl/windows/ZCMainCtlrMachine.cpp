// What the interface reports about the program and the machine: the version, the kernel and
// processor, the hardware address, the installation's UUID, the memory, and the links that open
// the desktop's browser.
#include "oc_ctl/windows/ZCMainCtlr.h"

#include "plat/MachineInfo.h"
#include "oc_ctl/windows/dialogs/ZCMessageCtlr.h"
#include "plat/OsVersion.h"

#include <QDesktopServices>
#include <QUrl>
#include <QUuid>

#include <cstdlib>

#include <sys/utsname.h>

#ifndef OSTREL_PROJECT_VERSION
// Used when the build doesn't pass a version. A build that does must define it as a quoted
// literal, because versionString() hands it to QStringLiteral.
#define OSTREL_PROJECT_VERSION "4.0.0"
#endif

namespace ostrel_oc_ctl {

QString ZCMainCtlr::versionString() const
{
    return QStringLiteral(OSTREL_PROJECT_VERSION) + QStringLiteral(" SE, 64bit");
}

// The service's name for a 64-bit Intel or AMD processor; any other machine by the kernel's name.
QString ZCMainCtlr::macCpuType()
{
    // On a 64-bit ARM kernel, for instance, uname gives "aarch64" and that goes out unchanged;
    // "unknown" stands for a failed call.
    struct utsname names {};
    if (::uname(&names) != 0) return QStringLiteral("unknown");
    const QString machine = QString::fromLatin1(names.machine);
    return machine == QLatin1String("x86_64") ? QStringLiteral("Intel64") : machine;
}

QString ZCMainCtlr::macOsVersion()
{
    // Refreshes the three members that checkOsVersion() also sets, but reads the system directly:
    // a reader set with installOsVersionReader() has no effect here. Each feedback upload passes
    // through this method.
    const ostrel_plat::OsVersion version = ostrel_plat::OsVersion::read();
    osMajor_ = version.major;
    osMinor_ = version.minor;
    osBugFix_ = version.bugFix;
    return QStringLiteral("%1.%2.%3").arg(osMajor_).arg(osMinor_).arg(osBugFix_);
}

QString ZCMainCtlr::getPrimaryMacAddress() const
{
    return QString::fromStdString(ostrel_plat::primaryHardwareAddress(ostrel_plat::listNetInterfaces()));
}

// Gives the installation's identifier, making and storing it on the first call so that later
// calls, and with them later uploads, carry the same one.
QString ZCMainCtlr::uuidStr()
{
    std::optional<QString> current = getStringPref(QStringLiteral("uuid"));
    info("ZCMainCtlr uuidStr, curr: %p\n", current ? static_cast<const void*>(current->constData()) : nullptr);
    // A stored but empty value counts as missing and is replaced.
    if (current && !current->isEmpty()) return *current;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    info("ZCMainCtlr create UUID: %s\n", made.toUtf8().constData());
    setStringPref(made, QStringLiteral("uuid"));
    return made;
}

// Works out the total memory and the quarter of it meant for samples, both in GiB. If the total
// can't be read or is 0, fixed small values keep the members usable.
void ZCMainCtlr::lookupSystemMemoryStats(const std::string& meminfoPath)
{
    const std::optional<uint64_t> total = ostrel_plat::readMemTotalBytes(meminfoPath);
    if (!total || *total == 0) {
        error("ERROR: Error calculating total memory: %lu\n", 0UL);
        totalGigs_ = 1.0;
        totalSampleMemGigs_ = 0.2;
        return;
    }
    // The shift drops any part of a MiB. For 16 GiB, 17179869184 bytes become 16384, which gives
    // 16.0 in total and 4.0 for samples.
    const double mib = double(*total >> 20);
    totalGigs_ = mib / 1024.0;
    totalSampleMemGigs_ = mib / 4096.0;
    // What a quarter of the memory holds of stereo 32-bit audio at 44.1 kHz.
    const float seconds = secondsForSampleMB(mib / 4.0, 44100.0);
    // The seconds are for one channel, hence the division by 2 for stereo. With 16 GiB, 4096 MiB
    // hold about 24348 seconds, or some 203 stereo minutes.
    info("ZCMainCtlr memory: %.2f GiB, samples: %.2f GiB, stereo minutes at 44.1 kHz: %f\n", totalGigs_,
         totalSampleMemGigs_, double(seconds) / 2.0 / 60.0);
}

float ZCMainCtlr::secondsForSampleMB(double megabytes, double sampleRate)
{
    // 262144 four-byte samples make one MiB.
    const float secondsPerMB = sampleRate > 0 ? float(262144.0 / sampleRate) : 0.0f;
    const float total = float(megabytes * double(secondsPerMB));
    info("secPerMB: %f totalSec: %f min: %f\n", double(secondsPerMB), double(total), double(total) / 60.0);
    return total;
}

// Opens a web address and returns whether that worked; a refused address is logged and returns
// false.
bool ZCMainCtlr::showUrl(const QString& url)
{
    // Strict parsing rejects a malformed address, where Qt's default mode would try to repair it
    // and open something other than what was given.
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    // Only web pages: a stored or received address must not start a local file or another
    // scheme's handler.
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        address.host().isEmpty()) {
        error("ZCMainCtlr showUrl, refused: %s\n", url.toUtf8().constData());
        return false;
    }
    // An installed opener takes the place of the desktop, and its answer is returned as the
    // result.
    if (const UrlOpener& opener = urlOpener()) return opener(address.toString());
    return QDesktopServices::openUrl(address);
}

ZCMainCtlr::UrlOpener& ZCMainCtlr::urlOpener()
{
    // One opener for the whole program, created at the first call and empty until one is
    // installed.
    static UrlOpener opener;
    return opener;
}

ZCMainCtlr::UrlOpener ZCMainCtlr::installUrlOpener(UrlOpener opener)
{
    // The old opener is moved out before the new one goes in and is handed back, so a caller can
    // restore it later. Installing an empty one brings back the desktop's browser.
    UrlOpener previous = std::move(urlOpener());
    urlOpener() = std::move(opener);
    return previous;
}

bool ZCMainCtlr::showVideos()
{
    // The address comes from the preferences and still has to pass the checks in showUrl(), so
    // false can also mean that it was refused.
    std::optional<QString> url = getStringPref(QStringLiteral("VideosUrl"));
    if (!url) {
        info("ZCMainCtlr showVideos, no \"VideosUrl\" preference\n");
        return false;
    }
    return showUrl(*url);
}

bool ZCMainCtlr::showDocs()
{
    std::optional<QString> url = getStringPref(QStringLiteral("DocsUrl"));
    if (!url) {
        info("ZCMainCtlr showDocs, no \"DocsUrl\" preference\n");
        return false;
    }
    return showUrl(*url);
}

bool ZCMainCtlr::showForum()
{
    std::optional<QString> url = getStringPref(QStringLiteral("ForumUrl"));
    if (!url) {
        info("ZCMainCtlr showForum, no \"ForumUrl\" preference\n");
        return false;
    }
    return showUrl(*url);
}

} // namespace ostrel_oc_ctl

// ---------------- operating-system check ----------------

namespace ostrel_oc_ctl {

namespace {

ZCMainCtlr::OsVersionReader& osVersionReader()
{
    // Starts out as the real reading of the system, so nothing has to be installed for normal use.
    static ZCMainCtlr::OsVersionReader reader = ostrel_plat::OsVersion::read;
    return reader;
}

ZCMainCtlr::Terminator& terminator()
{
    // The default ends the process and doesn't return; a replacement may return, and
    // checkOsVersion() is written for both.
    static ZCMainCtlr::Terminator end = [](int status) { std::exit(status); };
    return end;
}

} // namespace

ZCMainCtlr::OsVersionReader ZCMainCtlr::installOsVersionReader(OsVersionReader reader)
{
    OsVersionReader previous = std::move(osVersionReader());
    // An empty reader puts the default back, because checkOsVersion() calls whatever is stored
    // without testing it. installTerminator() does the same.
    osVersionReader() = reader ? std::move(reader) : OsVersionReader(ostrel_plat::OsVersion::read);
    return previous;
}

ZCMainCtlr::Terminator ZCMainCtlr::installTerminator(Terminator replacement)
{
    Terminator previous = std::move(terminator());
    terminator() = replacement ? std::move(replacement) : Terminator([](int status) { std::exit(status); });
    return previous;
}

// Decides whether the program may run on this system. On failure it calls the terminator, and the
// false after it is seen only when a replacement terminator returns.
bool ZCMainCtlr::checkOsVersion()
{
    const ostrel_plat::OsVersion version = osVersionReader()();
    // An unreadable version ends the program without a dialog and leaves the version members as
    // they were.
    if (version.majorError || version.minorError) {
        error("ZCMainCtlr can't read the system version, major err: %d minor err: %d\n", version.majorError,
              version.minorError);
        terminator()(EXIT_FAILURE);
        return false;
    }
    osMajor_ = version.major;
    osMinor_ = version.minor;
    osBugFix_ = version.bugFix;
    info(".. mac version: %d.%d.%d\n", int(osMajor_), int(osMinor_), int(osBugFix_));
    // The minor number counts only when the major ones are equal. If the minimum were 5.4, then
    // 6.0 and 5.10 would pass, while 5.3 and 4.19 would not.
    if (osMajor_ > kMinOsMajor || (osMajor_ == kMinOsMajor && osMinor_ >= kMinOsMinor)) return true;
    ZCMessageCtlr* dialog = messageCtlr();
    dialog->setTitle(QStringLiteral("Uh-Oh!!!"));
    dialog->setOkButtonTitle(QStringLiteral("Quit"));
    dialog->hideCancelButton();
    // The dialog is modal, so the terminator below isn't reached until the user has closed it.
    dialog->runModalWithMessage(
        QStringLiteral("Cadmora 4 requires Linux %1.%2 or later!").arg(kMinOsMajor).arg(kMinOsMinor), 0);
    terminator()(EXIT_FAILURE);
    return false;
}

} // namespace ostrel_oc_ctl
