/*
 * Shows an OSC address and eight received values, and lets the address be changed through the
 * rename dialog. The body layout is registered before the base constructor needs it;
 * createBindings then binds the labels, subscribes to the address property and asks for its
 * current value. Answers and later changes arrive in handleEvent, which keeps the address in held_
 * and writes it to the label. A rename goes from editViewItem to the dialog and returns in
 * labelHasNewName, which either sets the property or puts held_ back.
 */
#include "oc_ctl/modpanels/utility/ZCOscInCtlr.h"

#include "base/Log.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/dialogs/ZCNameitController.h"
#include "views/boxes/ZVBox.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

// Named, so its helpers meet no neighbour's of the same name in a unity batch.
namespace oscin {

constexpr float kWidth = 640.0f, kHeight = 58.0f;
// Eight columns of 60 with 4 between them: the last starts at 112 + 7 * 64 = 560 and ends at 620,
// inside the 640 of the body.
constexpr float kValueX = 112.0f, kValueStep = 64.0f, kValueW = 60.0f;

void buildBody(ZCLayout& layout)
{
    using namespace ostrel_views;
    auto* holder = new ZCLayoutView();
    holder->resize(int(kWidth), int(kHeight));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kWidth, kHeight));
    // Frames count from the bottom edge: the address on top, the values' captions and values below.
    addKitView<ZVLabel>(layout, QStringLiteral("oscAddrLblLabel"), body, QRectF(8, 36, 100, 16));
    // 8 * 64 - 4 = 508 wide, so the address ends at 620, level with the last value.
    addKitView<ZVLabel>(layout, QStringLiteral("oscAddrLabel"), body, QRectF(kValueX, 36, 8 * kValueStep - 4, 16));
    // The role names count from 1, as createBindings looks them up; the 8 must agree with
    // kNumValues there.
    for (int i = 0; i < 8; ++i) {
        const float x = kValueX + float(i) * kValueStep;
        addKitView<ZVLabel>(layout, QStringLiteral("oscValue%1LblLabel").arg(i + 1), body, QRectF(x, 20, kValueW, 14));
        addKitView<ZVLabel>(layout, QStringLiteral("oscValue%1Label").arg(i + 1), body, QRectF(x, 4, kValueW, 16));
    }
}

// Registers both layouts on the first call and never again, as a function-local static is
// initialised once. The constructor calls it while preparing the base's arguments, so
// "OscInDetail" is registered too before the base constructor starts.
QString bodyNib()
{
    static const bool registered = [] {
        ZCLayouts::registerLayout(QStringLiteral("OscInProto"), buildBody);
        // The detail view: an empty box below the body.
        ZCLayouts::registerLayout(QStringLiteral("OscInDetail"),
                                  [](ZCLayout& layout) { addSeqLayoutDetail(layout, kWidth, 40); });
        return true;
    }();
    (void)registered;
    return QStringLiteral("OscInProto");
}

} // namespace oscin

// The layout name passed in is ignored; the body is "OscInProto" for every instance.
ZCOscInCtlr::ZCOscInCtlr(const QString& name, const QString& title, const QString& refStr,
                         const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, oscin::bodyNib(), QStringLiteral("OscInDetail"), parent)
{
}

void ZCOscInCtlr::createBindings()
{
    using ostrel_views::ZVLabel;
    // Yields null when there is no body or no label of that role, and the callers below skip such
    // a label.
    auto label = [this](const QString& role) {
        return bodyView() ? bodyView()->findChild<ZVLabel*>(role) : nullptr;
    };
    if (ZVLabel* caption = label(QStringLiteral("oscAddrLblLabel")))
        setupLabel(caption, QStringLiteral("OSC Address"), ZVLabel::kCenter);
    for (int i = 1; i <= kNumValues; ++i)
        if (ZVLabel* caption = label(QStringLiteral("oscValue%1LblLabel").arg(i)))
            setupLabel(caption, QString::number(i), ZVLabel::kCenter);
    if (ZVLabel* address = label(QStringLiteral("oscAddrLabel"))) {
        // "Addr" is a placeholder until handleEvent brings the address.
        setupLabel(address, QStringLiteral("Addr"), ZVLabel::kCenter);
        address->setEditable(true);
    }
    // Roles count from 1 but the parameter's index from 0: "oscValue1Label" is bound to index 0 of
    // kParamValues, "oscValue8Label" to index 7.
    for (int i = 1; i <= kNumValues; ++i)
        if (ZVLabel* value = label(QStringLiteral("oscValue%1Label").arg(i)))
            setupLabel(value, QStringLiteral("v%1").arg(i), ZVLabel::kCenter, kParamValues, i - 1);
    // Subscribing before asking leaves no gap in which a change could be missed.
    subscribeToPropertyChange(kPropAddress);
    // The address the module holds now; later changes come by the subscription.
    getProperty(kPropAddress);
    updateViewsFromBindings();
}

void ZCOscInCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == 3001 ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                                                       : nullptr;
    // Anything but a change of the address, a null event included, goes on to the base class.
    if (!message || message->getPropertyId() != kPropAddress) {
        ZCModuleCtlr::handleEvent(event);
        return;
    }
    // The module's address; a value of another class is no address.
    auto* text = dynamic_cast<ostrel_base::String*>(message->getValueObject());
    // The event ends here and held_ keeps the last good address.
    if (!text) return;
    // Stored before the label is looked up, so it is right even when the label is missing.
    held_ = QString::fromUtf8(text->getChars());
    if (auto* address = bodyView() ? bodyView()->findChild<ostrel_views::ZVLabel*>(QStringLiteral("oscAddrLabel"))
                                   : nullptr)
        address->setLabel(held_);
}

void ZCOscInCtlr::editViewItem(ostrel_views::ZVView* view)
{
    auto* label = dynamic_cast<ostrel_views::ZVLabel*>(view);
    // The null test must come before view->tag(). Views that are no labels, or have a negative
    // tag, keep the base behaviour.
    if (!view || view->tag() < 0 || !label) {
        ZCModuleCtlr::editViewItem(view);
        return;
    }
    if (ZCMainCtlr* main = mainCtlr()) main->nameitCtlr()->runModalWithLabel(label);
}

// The first rule broken gives the message: "synth 1" is told about the missing "/", not about the
// space, while "/synth/1" passes and returns an empty string.
QString ZCOscInCtlr::addressFault(const QString& address)
{
    if (address.isEmpty()) return QStringLiteral("An OSC address cannot be empty.");
    if (!address.startsWith(QLatin1Char('/'))) return QStringLiteral("An OSC address starts with \"/\".");
    if (address.contains(QLatin1Char(' ')) || address.contains(QLatin1Char('#')))
        return QStringLiteral("An OSC address holds no spaces and no \"#\".");
    return QString();
}

void ZCOscInCtlr::labelHasNewName(ostrel_views::ZVView* view)
{
    auto* label = dynamic_cast<ostrel_views::ZVLabel*>(view);
    if (!label || label->tag() < 0) return;
    // The label already carries the typed text at this point, which is why a refusal has to write
    // the old text back.
    const QString typed = label->label();
    const QString fault = addressFault(typed);
    if (!fault.isEmpty()) {
        // Refused: the label goes back to the address the module listens to and says why.
        ostrel_base::unboundLog(2, "OSC input: \"%s\" refused: %s\n", typed.toUtf8().constData(),
                                fault.toUtf8().constData());
        label->setLabel(held_.isEmpty() ? QStringLiteral("Addr") : held_);
        label->setToolTip(fault);
        return;
    }
    // Clears the reason left by an earlier refusal.
    label->setToolTip(QString());
    // held_ is not touched here; it changes in handleEvent, when the property change is reported.
    setProperty(kPropAddress, nullptr, ostrel_base::String::create(mm(), typed.toUtf8().constData()));
    setDocEdited(true);
}

} // namespace ostrel_oc_ctl
