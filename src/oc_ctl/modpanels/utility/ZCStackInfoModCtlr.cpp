/*
 * Shows the library data of the group whose stack holds the panel. The constructor looks up the
 * widgets by name in the body and fills in placeholders. createBindings then finds the group
 * through the stack controller, subscribes to its properties and asks for each one. Values come
 * back through handleEvent, which picks out changes whose source is that group and writes them to
 * the labels and the text view. groupEid_ and subscribed_ tie the steps together: the first
 * decides which events count, the second keeps subscribing and unsubscribing paired.
 */
#include "oc_ctl/modpanels/utility/ZCStackInfoModCtlr.h"

#include "base/Float.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/modpanels/utility/ZCPanelText.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/decor/ZVLabel.h"

#include <QPlainTextEdit>

namespace ostrel_oc_ctl {

namespace {

// This one list drives the subscribe, request and unsubscribe loops, so the three cannot drift
// apart. A property added here also needs a case in handleEvent, or its changes fall through to
// the base class.
constexpr uint32_t kStackInfoGroupProps[] = {
    ZCStackInfoModCtlr::kPropGroupName, ZCStackInfoModCtlr::kPropGroupCategory, ZCStackInfoModCtlr::kPropGroupAuthor,
    ZCStackInfoModCtlr::kPropGroupComment, ZCStackInfoModCtlr::kPropGroupOrigBpm};

// A null value, another object type or a string without characters gives an empty QString, so
// callers need no checks of their own.
QString stackInfoText(ostrel_base::Object* value)
{
    auto* text = dynamic_cast<ostrel_base::String*>(value);
    return text && text->getChars() ? QString::fromUtf8(text->getChars()) : QString();
}

// The tempo a group reports, whatever number object carries it.
double stackInfoBpm(ostrel_base::Object* value)
{
    if (auto* f = dynamic_cast<ostrel_base::Float*>(value)) return f->getValue();
    if (auto* i = dynamic_cast<ostrel_base::Integer*>(value)) return i->getValue();
    // Null or a non-numeric object counts as 0, which the tempo field shows as "BPM: 0".
    return 0.0;
}

} // namespace

ZCStackInfoModCtlr::ZCStackInfoModCtlr(const QString& name, const QString& title, const QString& refStr,
                                       const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, nibFile, QString(), parent)
{
    ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    const QColor bg = vm.getColor(QStringLiteral("z3StackMod"));
    // Without a body the widget pointers stay null, which is why each later use tests its pointer
    // first.
    if (ostrel_views::ZVBox* body = bodyView()) {
        editBtn_ = body->findChild<ostrel_views::ZVButton*>(QStringLiteral("editBtn"));
        grNameField_ = body->findChild<ostrel_views::ZVLabel*>(QStringLiteral("grNameField"));
        authorField_ = body->findChild<ostrel_views::ZVLabel*>(QStringLiteral("authorField"));
        categoryField_ = body->findChild<ostrel_views::ZVLabel*>(QStringLiteral("categoryField"));
        bpmField_ = body->findChild<ostrel_views::ZVLabel*>(QStringLiteral("bpmField"));
        descriptionView_ = body->findChild<QPlainTextEdit*>(QStringLiteral("descriptionView"));
        body->setBackgroundColor(bg);
    }
    if (editBtn_) {
        editBtn_->setDelegate(this);
        editBtn_->setTag(kTagEdit);
        editBtn_->setLabel(QStringLiteral("Edit"));
        editBtn_->setMode(0);
        editBtn_->hide();
    }
    if (descriptionView_) {
        descriptionView_->setReadOnly(true);
        descriptionView_->setFrameShape(QFrame::NoFrame);
        descriptionView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        descriptionView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        descriptionView_->clear();
        descriptionView_->setFont(zcPanelTextFont());
        QPalette palette = descriptionView_->palette();
        palette.setColor(QPalette::Base, bg);
        palette.setColor(QPalette::Text, Qt::white);
        descriptionView_->setPalette(palette);
    }
    const auto setUpField = [](ostrel_views::ZVLabel* field, const char* fontKey) {
        if (!field) return;
        field->setFontAttrKey(QString::fromLatin1(fontKey));
        field->setJustification(0);
    };
    setUpField(grNameField_, "ZHud1Font");
    setUpField(authorField_, "ZSliderRowValueFont");
    setUpField(categoryField_, "ZStandardWhiteFont");
    setUpField(bpmField_, "ZSliderRowValueFont");
    // Must follow setUpField, which has just set this label's justification to 0 like the others.
    if (bpmField_) bpmField_->setJustification(ostrel_views::ZVLabel::kRight);
    updateViewsFromBindings();
    if (grNameField_) grNameField_->setLabel(QString::fromLatin1(kNamePlaceholder));
    if (categoryField_) categoryField_->hide();
    if (descriptionView_) descriptionView_->setPlainText(QString::fromLatin1(kDescriptionPlaceholder));
}

// After a close() this does nothing more, because subscribed_ is already false.
ZCStackInfoModCtlr::~ZCStackInfoModCtlr() { dropGroupSubscriptions(); }

void ZCStackInfoModCtlr::createBindings()
{
    // The group of the stack the panel sits in; a panel outside a group's stack shows its
    // placeholders only.
    ZCStackCtlr* stack = stackCtlr();
    ZCGroupCtlr* group = stack ? stack->parentGroupCtlr() : nullptr;
    // subscribed_ makes a repeated call harmless. Returning here on the first call leaves
    // groupEid_ with domain 0, so handleEvent passes everything to the base class.
    if (!group || group->groupEid().domain == 0 || !domain() || subscribed_) return;
    groupEid_ = group->groupEid();
    const ostrel_views::OZR_Z3A_ZMEntityId eid(groupEid_);
    // Subscribing comes before asking, so a change made between the two steps is still reported.
    for (uint32_t property : kStackInfoGroupProps)
        subscribeToPropertyChange(property, eid);
    subscribed_ = true;
    for (uint32_t property : kStackInfoGroupProps)
        getPropertyForEntity(property, eid);
}

void ZCStackInfoModCtlr::close()
{
    // Dropping the subscriptions needs domain(), so it is done before the base class closes.
    dropGroupSubscriptions();
    ZCModuleCtlr::close();
}

void ZCStackInfoModCtlr::dropGroupSubscriptions()
{
    if (!subscribed_) return;
    // Cleared before the domain test, so a call without a domain also ends the subscribed state
    // and a later call does not try again.
    subscribed_ = false;
    if (!domain()) return;
    const ostrel_views::OZR_Z3A_ZMEntityId eid(groupEid_);
    for (uint32_t property : kStackInfoGroupProps)
        unsubscribeToPropertyChange(property, eid);
}

void ZCStackInfoModCtlr::handleEvent(ostrel_base::Event* event)
{
    // A null event leaves change null, and the test below then stops before it reads the event's
    // type.
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    // Only the group's own changes are its information: the module's name and comment (the
    // same property ids) belong to the panel's header.
    if (!change || event->getType() != ostrel_event::PropertyChangedMessage::kPropertyChanged ||
        groupEid_.domain == 0 || !(change->getSource() == groupEid_)) {
        ZCModuleCtlr::handleEvent(event);
        return;
    }
    ostrel_base::Object* value = change->getValueObject();
    switch (change->getPropertyId()) {
    case kPropGroupName:
        if (grNameField_) grNameField_->setLabel(stackInfoText(value));
        return;
    case kPropGroupCategory:
        // The label is hidden but still kept current, so categoryField() carries the group's
        // category.
        if (categoryField_) categoryField_->setLabel(stackInfoText(value));
        return;
    case kPropGroupAuthor:
        if (authorField_) authorField_->setLabel(QStringLiteral("by ") + stackInfoText(value));
        return;
    case kPropGroupOrigBpm:
        // Truncated toward zero, as "%d" of the integer part.
        if (bpmField_) bpmField_->setLabel(QStringLiteral("BPM: %1").arg(int(stackInfoBpm(value))));
        return;
    // The placeholder text stays until the first comment value arrives from the group.
    case kPropGroupComment: showDescription(stackInfoText(value)); return;
    default: ZCModuleCtlr::handleEvent(event); return;
    }
}

void ZCStackInfoModCtlr::showDescription(const QString& stored)
{
    if (descriptionView_) descriptionView_->setPlainText(zcShownPanelText(stored));
}

} // namespace ostrel_oc_ctl
