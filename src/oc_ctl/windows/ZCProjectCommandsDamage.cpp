// ZCProjectCommands: a project read with items left out. The dispatcher opens what it could
// read and tells the waiting window how much was left out (1061). The window marks its title,
// says so once after it has opened, and the first save of that project asks whether to save
// under a new name or replace the original: replacing makes the loss permanent.
//
// Threads: main thread only.

#include "oc_ctl/windows/ZCProjectCommands.h"

#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/Message.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/dialogs/ZCQuitChangesCtlr.h"

#include <QAbstractButton>
#include <QTimer>

#include <algorithm>

namespace ostrel_oc_ctl {

using ostrel_base::EntityId;
using ostrel_base::Event;

namespace {

QString itemsText(uint32_t items)
{
    return items == 1 ? QStringLiteral("1 item could not be read and was left out")
                      : QStringLiteral("%1 items could not be read and were left out").arg(items);
}

QString pronounOf(uint32_t items) { return items == 1 ? QStringLiteral("it") : QStringLiteral("them"); }

QString projectNameOf(const ZCSessionCtlr* session)
{
    return session->sessionName().isEmpty() ? QStringLiteral("Untitled Project") : session->sessionName();
}

} // namespace

QString ZCProjectCommands::damageMessage(const ZCSessionCtlr* session)
{
    const uint32_t items = session->droppedOnRead();
    return projectNameOf(session) + QStringLiteral(" was damaged: ") + itemsText(items) +
           QStringLiteral("; saving will keep %1 out.").arg(pronounOf(items));
}

bool ZCProjectCommands::takeDamageReport(Event* event)
{
    if (!event || event->getType() != kProjectReadWithDrops || !event->isMessage()) return false;
    auto* report = static_cast<ostrel_base::Message*>(event);
    auto* standard = dynamic_cast<ostrel_base::StandardMessage*>(event);
    auto* count = standard ? dynamic_cast<ostrel_base::Integer*>(standard->getValueObject()) : nullptr;
    const int64_t refNum = report->getValue();
    auto it = std::find_if(sessions_.begin(), sessions_.end(),
                           [&](const std::unique_ptr<ZCSessionCtlr>& s) { return s->refNum() == refNum; });
    if (it == sessions_.end() || !count || count->getValue() <= 0) {
        app_.warn("ZCAppCtlr, damage report for no waiting window: %d\n", int(refNum));
        return true;
    }
    ZCSessionCtlr* session = it->get();
    session->setDroppedOnRead(uint32_t(count->getValue()));
    app_.warn("ZCAppCtlr, project %s opens with %d items left out\n", session->sessionName().toUtf8().constData(),
              int(count->getValue()));
    // The report may come after the engine's answer has shown the window.
    if (session->sessionEid() != EntityId{}) announceDamage(session);
    return true;
}

void ZCProjectCommands::announceDamage(ZCSessionCtlr* session)
{
    if (!session || session->droppedOnRead() == 0 || session->damageAnnounced()) return;
    session->setDamageAnnounced();
    // Shown from the event loop, outside the handler that showed the window.
    const int64_t refNum = session->refNum();
    QTimer::singleShot(0, &guard_, [this, refNum] {
        auto it = std::find_if(sessions_.begin(), sessions_.end(),
                               [&](const std::unique_ptr<ZCSessionCtlr>& s) { return s->refNum() == refNum; });
        if (it == sessions_.end() || app_.shuttingDown()) return;
        app_.showInfoMessage(damageMessage(it->get()), QStringLiteral("Damaged Project"));
    });
}

int32_t ZCProjectCommands::askBeforeReplacingDamaged(ZCSessionCtlr* session)
{
    if (!damageQuestion_) {
        damageQuestion_ = std::make_unique<ZCQuitChangesCtlr>();
        const std::pair<const char*, QString> titles[] = {{"yesButton", QStringLiteral("Save As\u2026")},
                                                          {"noButton", QStringLiteral("Replace")}};
        for (const auto& [role, title] : titles)
            if (auto* button = damageQuestion_->layout().outletAs<QAbstractButton>(QString::fromLatin1(role)))
                button->setText(title);
        damageQuestion_->setTitle(QStringLiteral("Save Damaged Project"));
    }
    const uint32_t items = session->droppedOnRead();
    const QString text = projectNameOf(session) + QStringLiteral(" was damaged: ") + itemsText(items) +
                         QStringLiteral(". Replacing the original keeps %1 out for good; a new name keeps the original "
                                        "as it is.")
                             .arg(pronounOf(items));
    switch (damageQuestion_->runModalWithMessage(text, 0)) {
    case ZCQuitChangesCtlr::kSave:
        return kDamagedSaveAs;
    case ZCQuitChangesCtlr::kDontSave:
        return kDamagedReplace;
    default:
        return kDamagedCancel;
    }
}

void ZCProjectCommands::saveWritten(Event* event)
{
    // The engine returns the save it was sent, naming the session it saved: what was read is
    // now in a whole file, so the mark goes.
    auto* command = dynamic_cast<ostrel_base::StandardCommand*>(event);
    auto* ref = command ? dynamic_cast<ostrel_base::EntityRef*>(command->getValueObject()) : nullptr;
    ZCSessionCtlr* session = ref ? sessionCtlrForEid(ref->getEntityId()) : nullptr;
    if (session && session->droppedOnRead() > 0) session->setDroppedOnRead(0);
}

} // namespace ostrel_oc_ctl
