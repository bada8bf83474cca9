// The panel classes of this tree by the controller class names their module types' metadata
// carries. A new panel adds its row here.
#include "oc_ctl/panel/ZCPanelClasses.h"

#include "oc_ctl/modpanels/ZCBlankCtlr.h"
#include "oc_ctl/modpanels/stack/ZCPlaceholderCtlr.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"

namespace ostrel_oc_ctl {

namespace {

template <class T> std::unique_ptr<ZCModuleCtlr> makePanel(const ZCPanelArgs& a)
{
    return std::make_unique<T>(a.name, a.title, a.refStr, a.eid, a.nibFile, a.parent);
}

std::unique_ptr<ZCModuleCtlr> makeMonoNote(const ZCPanelArgs& a)
{
    const QString body = a.nibFile.isEmpty() ? QStringLiteral("MonoNoteProto") : a.nibFile;
    return std::make_unique<ZCMonoNoteCtlr>(a.name, a.title, a.refStr, a.eid, a.parent, body);
}

} // namespace

void addBuiltInPanelClasses(std::map<QString, ZCPanelFactory>& table)
{
    table[QStringLiteral("ZCBlankCtlr")] = makePanel<ZCBlankCtlr>;
    table[QStringLiteral("ZCPlaceholderCtlr")] = makePanel<ZCPlaceholderCtlr>;
    table[QStringLiteral("ZCMonoNoteCtlr")] = makeMonoNote;
}

} // namespace ostrel_oc_ctl
