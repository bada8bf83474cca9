/*
 * Keeps a panel's name labels and the module's item-name property in step. start subscribes and
 * asks for the first names; the reports come in through handleEvent, which writes them to the
 * labels. A typed name goes the other way, from editViewItem through the rename dialog to
 * labelHasNewName, which sets the property. A label's place in labels_ is the item index in both
 * directions, so the labels have to be added in item order and before start.
 */
#include "oc_ctl/modpanels/performance/ZCItemNameLabels.h"

#include "base/Event.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/dialogs/ZCNameitController.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

void ZCItemNameLabels::add(ostrel_views::ZVLabel* label)
{
    // A null label takes no place, so the labels added after it get an index one lower.
    if (!label) return;
    label->setEditable(true);
    labels_.push_back(label);
}

void ZCItemNameLabels::start(ZCModuleCtlr& panel, ostrel_base::MemoryManager* mm, int32_t requested)
{
    firstTag_ = labels_.empty() ? -1 : labels_.front()->tag();
    panel.subscribeToPropertyChange(kPropItemName);
    for (int32_t i = 0; i < requested; ++i) panel.getProperty(kPropItemName, ostrel_base::Integer::create(mm, i));
}

int32_t ZCItemNameLabels::indexOfView(const ostrel_views::ZVView* view) const
{
    if (!view || view->tag() < 0) return -1;
    for (size_t i = 0; i < labels_.size(); ++i)
        if (labels_[i] == view) return int32_t(i);
    return -1;
}

bool ZCItemNameLabels::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == ostrel_event::PropertyChangedMessage::kPropertyChanged
                        ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                        : nullptr;
    if (!message || message->getPropertyId() != kPropItemName) return false;
    auto* index = dynamic_cast<ostrel_base::Integer*>(message->getArgObject());
    auto* name = dynamic_cast<ostrel_base::String*>(message->getValueObject());
    ostrel_views::ZVLabel* target = index ? label(index->getValue()) : nullptr;
    // Still answers true: the report is of this property, so the caller need not look further,
    // even when the index is out of range.
    if (!target || !name) return true;
    const QString text = QString::fromUtf8(name->getChars());
    // The substitute text is only shown; it is not sent back as the item's name.
    target->setLabel(text.isEmpty() && emptyText_ ? emptyText_(index->getValue()) : text);
    return true;
}

bool ZCItemNameLabels::editViewItem(ZCModuleCtlr& panel, ostrel_views::ZVView* view) const
{
    const int32_t i = indexOfView(view);
    if (i < 0) return false;
    ostrel_views::ZVLabel* target = labels_[size_t(i)];
    // Without a main controller no dialog opens, yet the double-click counts as handled.
    if (ZCMainCtlr* main = panel.mainCtlr()) main->nameitCtlr()->runModalWithLabel(target);
    return true;
}

void ZCItemNameLabels::labelHasNewName(ZCModuleCtlr& panel, ostrel_base::MemoryManager* mm,
                                       ostrel_views::ZVView* view) const
{
    const int32_t i = indexOfView(view);
    if (i < 0) return;
    ostrel_views::ZVLabel* target = labels_[size_t(i)];
    panel.setProperty(kPropItemName, ostrel_base::Integer::create(mm, i),
                      ostrel_base::String::create(mm, target->label().toUtf8().constData()));
    panel.setDocEdited(true);
}

} // namespace ostrel_oc_ctl
