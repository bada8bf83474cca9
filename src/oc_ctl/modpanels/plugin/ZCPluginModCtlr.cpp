/*
 * Keeps one figure on a plug-in panel current: the processing delay, held in latency_ as seconds
 * and shown as text. The constructor fills the labels before a delay is known, setupBindings asks
 * for property 1105 and subscribes to it, and handleEvent turns each usable message into a new
 * latency_ and label text. latencyText words both the first label and the later ones.
 */
#include "oc_ctl/modpanels/plugin/ZCPluginModCtlr.h"

#include "base/Float.h"
#include "event/PropertyChangedMessage.h"
#include "views/boxes/ZVBox.h"
#include "views/decor/ZVLabel.h"

#include <cmath>

namespace ostrel_oc_ctl {

namespace {

// The event a subscribed property's new value comes in.
constexpr uint32_t kPropertyChangedEvent = 3001;

} // namespace

ZCPluginModCtlr::ZCPluginModCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, QString::fromLatin1(kBodyNib), QString(), parent)
{
    if (!bodyView()) return;
    titleLbl_ = bodyView()->findChild<ostrel_views::ZVLabel*>(QStringLiteral("titleLbl"));
    refLbl_ = bodyView()->findChild<ostrel_views::ZVLabel*>(QStringLiteral("refLbl"));
    latencyLbl_ = bodyView()->findChild<ostrel_views::ZVLabel*>(QStringLiteral("latencyLbl"));
    // The name and the reference read from the left edge; the latency sits at the right.
    constexpr int32_t kLeft = 0;
    if (titleLbl_) {
        titleLbl_->setLabel(title.isEmpty() ? refStr : title);
        titleLbl_->setJustification(kLeft);
        titleLbl_->setFontAttrKey(QStringLiteral("SuperWhite"));
    }
    if (refLbl_) {
        refLbl_->setLabel(refStr);
        refLbl_->setJustification(kLeft);
    }
    if (latencyLbl_) {
        latencyLbl_->setJustification(ostrel_views::ZVLabel::kRight);
        latencyLbl_->setFontAttrKey(QStringLiteral("ZStandardWhiteFont"));
        latencyLbl_->setLabel(latencyText(latency_));
    }
}

ZCPluginModCtlr::~ZCPluginModCtlr() = default;

QString ZCPluginModCtlr::latencyText(double seconds)
{
    // The negated test catches NaN too, since NaN fails >=, as well as the -1 that latency_ starts
    // with.
    if (!(seconds >= 0.0)) return QStringLiteral("Latency ...");
    const double ms = seconds * 1000.0;
    // Below 0.05 ms the one-decimal form would read 0.0 ms. Otherwise 0.1707 s gives 170.7 ms,
    // while 1.5 s passes the 1000 ms limit and gives 1.50 s.
    if (ms < 0.05) return QStringLiteral("No latency");
    if (ms >= 1000.0) return QStringLiteral("Latency %1 s").arg(seconds, 0, 'f', 2);
    return QStringLiteral("Latency %1 ms").arg(ms, 0, 'f', 1);
}

void ZCPluginModCtlr::setupBindings()
{
    ZCModuleCtlr::setupBindings();
    getProperty(kPropLatency);
    subscribeToPropertyChange(kPropLatency);
}

void ZCPluginModCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == kPropertyChangedEvent
                        ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                        : nullptr;
    // A value of another type, a NaN or an infinity leaves the last good delay on show.
    if (message && message->getPropertyId() == kPropLatency)
        if (auto* value = dynamic_cast<ostrel_base::Float*>(message->getValueObject());
            value && std::isfinite(value->getValue())) {
            latency_ = double(value->getValue());
            if (latencyLbl_) {
                latencyLbl_->setLabel(latencyText(latency_));
                latencyLbl_->update();
            }
        }
    // The base class gets the event in every case, including the ones used above.
    ZCModuleCtlr::handleEvent(event);
}

} // namespace ostrel_oc_ctl
