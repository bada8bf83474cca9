// ZCGateSeqCtlr: the panel of the gate sequencer (one gate level from 0 to 1 per step). Beside the
// shared strip and controls it has the gate row, "Zero All" and "Norm All" buttons and the gate
// adjust knob; no range, interpolation, custom range, slew, invert, quantise or record controls.
//
// The whole widget walk runs once, from setupBindings after the header has taken its tag: the
// module's definitions are asked for and the panel subscribes to its changes once, so every batch
// of changed values is applied once.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/seq/ZCCtlSeqPanelBase.h"

namespace ostrel_views {
class ZVGateRow2;
class ZVKnob;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGateSeqCtlr : public ZCCtlSeqPanelBase {
public:
    // The body layout is the one the module type's metadata names ("GateSeqProto"); the detail
    // layout is "GateSeqDetail".
    ZCGateSeqCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                  ZCController* parent, const QString& bodyNib = QStringLiteral("GateSeqProto"));

    void createBindings() override;
    void setupBevels();
    void tweakRunModeCtlr() override;
    QString moduleSettingsDirName() override { return QStringLiteral("GateSeq"); }
    bool getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max) override;

    ostrel_views::ZVGateRow2* gateRow() const { return gateRow_; }
    ostrel_views::ZVKnob* gateAdjKnob() const { return gateAdjKnob_; }
    ostrel_views::ZVButton* zeroAllGateBtn() const { return zeroAllGateBtn_; }
    ostrel_views::ZVButton* normAllGateBtn() const { return normAllGateBtn_; }

protected:
    ostrel_views::ZVRow* valueRow() const override;

private:
    void setupWidgets();
    void setupAppearance();

    ostrel_views::ZVGateRow2* gateRow_ = nullptr;
    ostrel_views::ZVKnob* gateAdjKnob_ = nullptr;
    ostrel_views::ZVLabel* gateAdjLbl_ = nullptr;
    ostrel_views::ZVButton *zeroAllGateBtn_ = nullptr, *normAllGateBtn_ = nullptr;
};

} // namespace ostrel_oc_ctl
