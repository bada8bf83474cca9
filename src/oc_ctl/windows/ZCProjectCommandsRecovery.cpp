// The project commands' side of a stop signal: the unsaved changes go to a recovery file, and
// the next start offers to open it (as an edited project without a file of its own) or to
// delete it.

#include "oc_ctl/windows/ZCProjectCommands.h"

#include "base/ArrayList.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCRecoveryFiles.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/dialogs/ZCRecoveryOfferCtlr.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace ostrel_oc_ctl {

ZCRecoveryOfferCtlr* ZCProjectCommands::recoveryOfferCtlr()
{
    if (!recoveryOffer_) recoveryOffer_ = std::make_unique<ZCRecoveryOfferCtlr>();
    return recoveryOffer_.get();
}

bool ZCProjectCommands::saveRecoveryFile(ostrel_base::ArrayList* extraEvents)
{
    ZCSessionCtlr* session = current_;
    if (!session || !session->edited() || session->sessionEid() == ostrel_base::EntityId{}) return false;
    QString beside = session->sessionPathname();
    if (beside.isEmpty())
        if (auto from = recoveredFrom_.find(session->refNum()); from != recoveredFrom_.end()) beside = from->second;
    const QString path = ZCRecoveryFiles::pathFor(session->sessionName(), beside);
    if (path.isEmpty()) {
        app_.error("ZCAppCtlr: no folder to keep the unsaved changes in\n");
        return false;
    }
    app_.info("ZCAppCtlr: saving the unsaved changes to %s\n", path.toUtf8().constData());
    // Noted first: should the process end before the save reports back, a file that was written
    // is still found; one that was not is dropped from the note at the next start.
    ZCRecoveryFiles::remember(path);
    session->saveSessionToPath(path, false, extraEvents, false, true);
    return true;
}

bool ZCProjectCommands::offerRecoveryFile()
{
    const QString path = ZCRecoveryFiles::pending();
    if (path.isEmpty()) return false;
    app_.info("ZCAppCtlr: offering the recovery file %s\n", path.toUtf8().constData());
    const int32_t answer = recoveryOfferCtlr()->runModalWithMessage(ZCRecoveryFiles::offerText(path));
    // A stop signal closed the question: that is no answer, and nothing more starts.
    if (app_.shuttingDown()) return true;
    if (answer == ZCRecoveryOfferCtlr::kOpen) {
        app_.info("ZCAppCtlr: opening the recovery file\n");
        return openRecoveryFile(path);
    }
    if (answer == ZCRecoveryOfferCtlr::kDelete) {
        if (ZCRecoveryFiles::forget(path, true)) {
            app_.info("ZCAppCtlr: the recovery file was deleted\n");
        } else {
            const int why = errno;
            app_.showInfoMessage(QStringLiteral("The recovered changes in \u201c") + path +
                                     QStringLiteral("\u201d could not be deleted (") + QString::fromLocal8Bit(std::strerror(why)) +
                                     QStringLiteral("). They will be offered again at the next start."),
                                 QStringLiteral("Warning"));
        }
        return false;
    }
    app_.info("ZCAppCtlr: the recovery file stays for the next start\n");
    return false;
}

bool ZCProjectCommands::openRecoveryFile(const QString& path)
{
    recoveringPath_ = path;
    if (!openSession(path)) {
        recoveringPath_.clear();
        return false;
    }
    recoveringRefNum_ = openingRefNum_;
    return true;
}

// The project read from a recovery file is the user's unsaved work, not a file of theirs: it
// keeps the recovered name, has no path (so Save asks where, and the project it came from stays
// as it was) and is marked edited. The file has done its work once the project is open; should
// the open fail, the file and its note stay for the next start.
void ZCProjectCommands::adoptRecoveredSession(ZCSessionCtlr* session)
{
    const QString path = recoveringPath_;
    recoveringPath_.clear();
    recoveringRefNum_ = 0;
    session->setSessionPathname(QString());
    session->setDocEdited(true);
    recoveredFrom_[session->refNum()] = path;
    if (!ZCRecoveryFiles::forget(path, true))
        app_.warn("ZCAppCtlr: the recovery file %s could not be removed: %s\n", path.toUtf8().constData(),
                  std::strerror(errno));
    app_.info("ZCAppCtlr: recovered project open, edited: %d\n", int(session->edited()));
}

} // namespace ostrel_oc_ctl
