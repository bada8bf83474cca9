#include "oc_ctl/modpanels/plugin/ZCGenericAuCtlr.h"

#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVLabel.h"

#include <memory>

namespace ostrel_oc_ctl {

ZCGenericAuCtlr::ZCGenericAuCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCBlankCtlr(name, title, refStr, eid, nibFile, parent)
{
    // Every hosted unit has the same type title ("Audio Unit"): the body names the unit, as the
    // module was named after it.
    if (titleLabel() && !name.isEmpty()) titleLabel()->setLabel(name);
    // The unit's internal identifier means nothing to a player: the line says where its controls are.
    if (refLabel()) refLabel()->setLabel(QStringLiteral("Its controls: Show Editor in the module menu"));
}

ZCGenericAuCtlr::~ZCGenericAuCtlr() = default;

void ZCGenericAuCtlr::createBindings()
{
    ZCBlankCtlr::createBindings();
    ostrel_views::ZVMenuButton* button = moduleDetailMenu();
    if (!button) return;
    // The shared module menu stays as every other panel has it: this panel shows a copy with the
    // editor's item added.
    auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(150, 15));
    if (const ostrel_views::ZVMenu* shared = button->getZVMenu())
        for (int32_t i = 0; i < shared->numItems(); ++i)
            if (const ostrel_views::ZVMenuItem* item = shared->itemAtIndex(i))
                menu->addItemWithTitle(item->title(), item->tag());
    menu->addItemWithTitle(QStringLiteral("--"), kShowEditorItem + 1);
    menu->addItemWithTitle(QStringLiteral("Show Editor"), kShowEditorItem);
    button->setZVMenu(menu);
}

void ZCGenericAuCtlr::runModuleMenuItem(int32_t itemTag)
{
    if (itemTag == kShowEditorItem) {
        showEditor();
        return;
    }
    ZCBlankCtlr::runModuleMenuItem(itemTag);
}

void ZCGenericAuCtlr::showEditor() { sendEvent(kShowEditorEvent); }

} // namespace ostrel_oc_ctl
