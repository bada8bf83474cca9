/*
 * Sets up four panels for level and envelope modules, each from its own constant table of rows. A
 * constructor gives the table to zcFxBodyNib to get the body layout's name, and createBindings
 * gives the same table to zcFxSetupRows, which looks the widgets up by role and binds them. The
 * two calls must name the same definition, or the roles looked up would not be those the body was
 * built with.
 */
#include "oc_ctl/modpanels/audio/ZCPanVolCtlr.h"

#include "oc_ctl/modpanels/audio/ZCFxPanelRows.h"

namespace ostrel_oc_ctl {

namespace {

// The mute toggle comes first, above the two sliders.
constexpr ZCFxRow kPanVolRows[] = {
    {ZCFxKind::Button, nullptr, nullptr, "muteBtn", nullptr, 381, 0, 0, 0, 0, "Mute"},
    {ZCFxKind::SliderBox, "panLabel", "Pan", "panSlider", "panNumBox", 209, -1, 1, 2, 2},
    {ZCFxKind::SliderBox, "volumeLabel", "Volume", "volumeSlider", "volumeNumBox", 437, 0, 110, 2, 2},
};
constexpr ZCFxPanelDef kPanVolDef = zcFxPanelDef("PanVolProto", kPanVolRows);

// The input volume reaches 120 with precision 0, while the pan and volume panel stops its own
// volume, another parameter, at 110 with precision 2.
constexpr ZCFxRow kCvAmpRows[] = {
    {ZCFxKind::SliderBox, "amountLabel", "CV Amount", "amountSlider", "amountNumBox", 420, 0, 1, 2, 2},
    {ZCFxKind::SliderBox, "baseLevelLabel", "Input Volume", "baseLevelSlider", "baseLevelNumBox", 436, 0, 120, 2, 0},
};
constexpr ZCFxPanelDef kCvAmpDef = zcFxPanelDef("CvAmpProto", kCvAmpRows);

// Parameters 266 and 270 are also in the audio envelope's table, but there they run from -35 to
// 10. The range belongs to the row and its module, not to the parameter id, so the two tables
// can't share rows.
constexpr ZCFxRow kEnvFollowerRows[] = {
    {ZCFxKind::SliderBox, "attackLabel", "Attack (ms)", "attackSlider", "attackNumBox", 266, 0, 100, 2, 0},
    {ZCFxKind::SliderBox, "releaseLabel", "Release (ms)", "releaseSlider", "releaseNumBox", 270, 0, 300, 2, 0},
};
constexpr ZCFxPanelDef kEnvFollowerDef = zcFxPanelDef("EnvFollowerProto", kEnvFollowerRows);

// The rows follow the order of the stages, not of the ids (266, 269, 267, 268, 270). Sorting them
// by id would change both the layout and the tags.
constexpr ZCFxRow kAudioEnvelopeRows[] = {
    {ZCFxKind::SliderBox, "attackLabel", "Attack", "attackSlider", "attackNumBox", 266, -35, 10, 2, 2},
    {ZCFxKind::SliderBox, "holdLabel", "Hold Time", "holdSlider", "holdNumBox", 269, -35, 10, 2, 2},
    {ZCFxKind::SliderBox, "decayLabel", "Decay", "decaySlider", "decayNumBox", 267, -35, 10, 2, 2},
    {ZCFxKind::SliderBox, "sustainLabel", "Sustain", "sustainSlider", "sustainNumBox", 268, 0, 1, 2, 2},
    {ZCFxKind::SliderBox, "releaseLabel", "Release", "releaseSlider", "releaseNumBox", 270, -35, 10, 2, 2},
    {ZCFxKind::Knob, "releaseCurveLabel", "Release Curve", "releaseCurveKnob", nullptr, 274, 0, 1, 2, 0},
};
constexpr ZCFxPanelDef kAudioEnvelopeDef = zcFxPanelDef("AudioEnvelopeProto", kAudioEnvelopeRows);

} // namespace

ZCPanVolCtlr::ZCPanVolCtlr(const QString& name, const QString& title, const QString& refStr,
                           const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kPanVolDef), QString(), parent)
{
}

void ZCPanVolCtlr::createBindings() { zcFxSetupRows(*this, kPanVolDef); }

ZCCvAmpCtlr::ZCCvAmpCtlr(const QString& name, const QString& title, const QString& refStr,
                         const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kCvAmpDef), QString(), parent)
{
}

void ZCCvAmpCtlr::createBindings() { zcFxSetupRows(*this, kCvAmpDef); }

ZCEnvFollowerCtlr::ZCEnvFollowerCtlr(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                     ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kEnvFollowerDef), QString(), parent)
{
}

void ZCEnvFollowerCtlr::createBindings() { zcFxSetupRows(*this, kEnvFollowerDef); }

// The nibFile argument is ignored here as in the other three constructors, so a name given by the
// caller does not change the body.
ZCAudioEnvelopeCtlr::ZCAudioEnvelopeCtlr(const QString& name, const QString& title, const QString& refStr,
                                         const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                         ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kAudioEnvelopeDef), QString(), parent)
{
}

void ZCAudioEnvelopeCtlr::createBindings() { zcFxSetupRows(*this, kAudioEnvelopeDef); }

} // namespace ostrel_oc_ctl
