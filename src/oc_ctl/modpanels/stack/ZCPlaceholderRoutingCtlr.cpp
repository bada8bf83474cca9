/*
 * Draws a placeholder as a box in the routing view and judges, by its own narrower test, which
 * modules may take its place. The constructor fills in the label and button, then asks for the
 * type property; handleEvent() stores the answer, which routingBoxAccepts() is later given. With
 * the type still 0 nothing is accepted. The close button's press returns through
 * viewChangedIndexIntValue() and ends in an undoable delete by the group.
 */
#include "oc_ctl/modpanels/stack/ZCPlaceholderRoutingCtlr.h"

#include "base/Event.h"
#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/modpanels/stack/ZCStackIoLayouts.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

// The comma expression in the base initialiser registers the layouts before the base constructor
// receives the nib name. A call in the body would come too late, as the base is built first. The
// nibFile argument isn't used.
ZCPlaceholderRoutingCtlr::ZCPlaceholderRoutingCtlr(const QString& name, const QString& title, const QString& refStr,
                                                   const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                                   ZCController* parent)
    : ZCModRoutingCtlr(name, title, refStr, eid, (registerStackIoLayouts(), QString::fromLatin1(kBodyNib)), parent)
{
    const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray2Clr"));
    // The body or either child may be missing, so each is tested before it is set up.
    if (bodyView()) {
        bodyView()->setBackgroundColor(bg);
        labelView_ = bodyView()->findChild<ostrel_views::ZVLabel*>(QStringLiteral("labelView"));
        closeBtn_ = bodyView()->findChild<ostrel_views::ZVButton*>(QStringLiteral("closeBtn"));
    }
    if (labelView_) {
        labelView_->setLabel(name);
        labelView_->setFontAttrKey(QStringLiteral("Placeholder"));
        labelView_->setJustification(1);
    }
    if (closeBtn_) {
        // The tag marks this button's reports as the close command in viewChangedIndexIntValue().
        closeBtn_->setTag(kTagClose);
        closeBtn_->setIntValue(0);
        closeBtn_->setDelegate(this);
        closeBtn_->setMode(1);
        closeBtn_->setBackgroundColor(bg);
        closeBtn_->setOnIconType(15);
        closeBtn_->setOffIconType(15);
    }
    updateViewsFromBindings();
    // Must stay ahead of getProperty(), or the reset could wipe out an answer that arrived during
    // the call.
    placeholderType_ = 0;
    getProperty(kPropPlaceholderType);
}

// No lists are consulted here. "Ostl_DrumSeq" fits a type 1 panel in the stack but not this box,
// and "Ostl_DrumKit" fails for type 2 because it has no "aumu_" in it.
bool ZCPlaceholderRoutingCtlr::routingBoxAccepts(int32_t type, const QString& refStr)
{
    if (refStr.isEmpty()) return false;
    switch (type) {
    case 1: return refStr == QLatin1String("Ostl_MonoNote") || refStr == QLatin1String("Ostl_PolyNote");
    case 2: return refStr.contains(QLatin1String("aumu_"));
    case 3: return refStr.contains(QLatin1String("aufx_")) || refStr.contains(QLatin1String("aumf_"));
    default: return false;
    }
}

void ZCPlaceholderRoutingCtlr::resizeBy(float delta)
{
    if (!bodyView()) return;
    // Measured from the base height each time, so a repeated call with the same delta changes
    // nothing. A delta of -20 gives 80, with the label at y = 38 and the button at y = 56.
    const float h = kBaseHeight + delta;
    bodyView()->setFrameSize(QSizeF(bodyView()->width(), h));
    // Kit views keep their distance to the bottom: the name and the button go back under the top.
    const float w = float(bodyView()->width());
    if (labelView_) labelView_->setFrame(QRectF(60, h - 42, w - 120, 34));
    if (closeBtn_) closeBtn_->setFrame(QRectF(w - 26, h - 24, 16, 16));
}

void ZCPlaceholderRoutingCtlr::handleEvent(ostrel_base::Event* event)
{
    // The type is checked before the cast, and a null event gives a null change; such an event,
    // like one for another property, goes on to the base class.
    auto* change = event && event->getType() == ostrel_event::PropertyChangedMessage::kPropertyChanged
                       ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                       : nullptr;
    if (change && change->getPropertyId() == kPropPlaceholderType) {
        // Only an Integer replaces the stored type. The message is used up here in either case.
        if (auto* type = dynamic_cast<ostrel_base::Integer*>(change->getValueObject())) placeholderType_ = type->getValue();
        return;
    }
    ZCModRoutingCtlr::handleEvent(event);
}

void ZCPlaceholderRoutingCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    if (tag != kTagClose) {
        ZCModRoutingCtlr::viewChangedIndexIntValue(tag, index, value, modFlags);
        return;
    }
    // A momentary button reports the press and the release: the press deletes.
    if (value == 0) return;
    // Without a stack, or without a group above it, the press has no effect.
    ZCStackCtlr* stack = stackCtlr();
    if (ZCGroupCtlr* group = stack ? stack->parentGroupCtlr() : nullptr)
        group->deleteModuleUndoably(moduleEid(), moduleName());
}

} // namespace ostrel_oc_ctl
