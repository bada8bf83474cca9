// The routing box classes of this tree by the class names module types give their routing boxes.
// A new box adds its row here.
#include "oc_ctl/panel/ZCPanelClasses.h"

#include "oc_ctl/modpanels/stack/ZCPlaceholderRoutingCtlr.h"
#include "oc_ctl/modpanels/stack/ZCStackRoutingCtlrs.h"
#include "oc_ctl/windows/routing/ZCModRoutingCtlr.h"

namespace ostrel_oc_ctl {

namespace {

template <class T> std::unique_ptr<ZCModuleCtlr> makeBox(const ZCPanelArgs& a)
{
    return std::make_unique<T>(a.name, a.title, a.refStr, a.eid, a.nibFile, a.parent);
}

} // namespace

void addBuiltInRoutingClasses(std::map<QString, ZCPanelFactory>& table)
{
    table[QString::fromLatin1(ZCModRoutingCtlr::kClassName)] = makeBox<ZCModRoutingCtlr>;
    table[QString::fromLatin1(ZCGroupInRoutingCtlr::kClassName)] = makeBox<ZCGroupInRoutingCtlr>;
    table[QString::fromLatin1(ZCGroupOutRoutingCtlr::kClassName)] = makeBox<ZCGroupOutRoutingCtlr>;
    table[QString::fromLatin1(ZCMidiOutRoutingCtlr::kClassName)] = makeBox<ZCMidiOutRoutingCtlr>;
    // The plug-in variants of the stack modules: the same boxes over the variants' ports.
    table[QStringLiteral("ZCGroupInPluginRoutingCtlr")] = makeBox<ZCGroupInRoutingCtlr>;
    table[QStringLiteral("ZCGroupOutPluginRoutingCtlr")] = makeBox<ZCGroupOutRoutingCtlr>;
    table[QString::fromLatin1(ZCPlaceholderRoutingCtlr::kClassName)] = makeBox<ZCPlaceholderRoutingCtlr>;
}

} // namespace ostrel_oc_ctl
