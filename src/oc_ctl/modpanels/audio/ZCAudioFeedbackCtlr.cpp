/*
 * Describes the feedback panel as a constant table of three level rows and three mute buttons,
 * which createBindings hands to zcFxSetupRows; the constructor takes its body layout from the same
 * definition.
 */
#include "oc_ctl/modpanels/audio/ZCAudioFeedbackCtlr.h"

#include "oc_ctl/modpanels/audio/ZCFxPanelRows.h"

namespace ostrel_oc_ctl {

namespace {

// Each mute toggle sits beside its level.
constexpr ZCFxRow kFeedbackRows[] = {
    {ZCFxKind::SliderBox, "inputLevelLabel", "Input Level", "inputLevelSlider", "inputLevelNumBox", 367, -50, 12, 2, 2},
    {ZCFxKind::SliderBox, "outputLevelLabel", "Output Level", "outputLevelSlider", "outputLevelNumBox", 112, -50, 0, 2,
     2},
    {ZCFxKind::SliderBox, "fbkLevelLabel", "Fbk Level", "fbkLevelSlider", "fbkLevelNumBox", 350, -100, 100, 2, 2},
    {ZCFxKind::Button, nullptr, nullptr, "inputMuteBtn", nullptr, 279, 0, 0, 0, 0, "Mute", 0},
    {ZCFxKind::Button, nullptr, nullptr, "outputMuteBtn", nullptr, 58, 0, 0, 0, 0, "Mute", 1},
    {ZCFxKind::Button, nullptr, nullptr, "fbkMuteBtn", nullptr, 41, 0, 0, 0, 0, "Mute", 2},
};
// The last number of a mute row is the index of its level row: fbkMuteBtn has 2, the row of
// fbkLevelSlider. Inserting or reordering level rows means renumbering the mutes.
constexpr ZCFxPanelDef kFeedbackDef = zcFxPanelDef("AudioFeedbackProto", kFeedbackRows);

} // namespace

// The layout named by the caller is ignored, so the body always matches the rows.
ZCAudioFeedbackCtlr::ZCAudioFeedbackCtlr(const QString& name, const QString& title, const QString& refStr,
                                         const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                         ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kFeedbackDef), QString(), parent)
{
}

void ZCAudioFeedbackCtlr::createBindings() { zcFxSetupRows(*this, kFeedbackDef); }

} // namespace ostrel_oc_ctl
