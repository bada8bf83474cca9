/*
 * Sets up two small panels: one with a single mode menu on parameter 368, the other with no
 * controls. The first passes its one-row table to zcFxBodyNib for the layout and to zcFxSetupRows
 * for the binding. The second passes an empty definition for the layout only and does not override
 * createBindings, as it has no row to bind.
 */
#include "oc_ctl/modpanels/audio/ZCMonoExtractCtlr.h"

#include "oc_ctl/modpanels/audio/ZCFxPanelRows.h"

namespace ostrel_oc_ctl {

namespace {

constexpr ZCFxRow kMonoExtractRows[] = {
    {ZCFxKind::Menu, "extractModeLabel", "Extraction Mode", "extractModeMenu", nullptr, 368, 0, 0, 0, 0, "extrMode"},
};
constexpr ZCFxPanelDef kMonoExtractDef = zcFxPanelDef("MonoExtractProto", kMonoExtractRows);

// No rows: an empty body under the header.
constexpr ZCFxPanelDef kCvToAudioDef{"CvToAudioProto", nullptr, 0};

} // namespace

ZCMonoExtractCtlr::ZCMonoExtractCtlr(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                     ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kMonoExtractDef), QString(), parent)
{
}

void ZCMonoExtractCtlr::createBindings() { zcFxSetupRows(*this, kMonoExtractDef); }

ZCCvToAudioCtlr::ZCCvToAudioCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kCvToAudioDef), QString(), parent)
{
}

} // namespace ostrel_oc_ctl
