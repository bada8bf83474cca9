// ZCControlSeqCtlr: the panel of the control sequencer (one control value per step) under the
// catalogue's "Ostl_CtlSeq", "Ostl_PtchSeq" and "Ostl_VelSeq", and the base of the modulation
// sequencer's panel. Besides the shared strip and controls it has the control row with its range,
// interpolation, label mode, custom range, slew, quantise and invert controls and a record-mode
// menu.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/seq/ZCCtlSeqPanelBase.h"

namespace ostrel_views {
class ZVSlider;
class ZVSliderRow2;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCControlSeqCtlr : public ZCCtlSeqPanelBase {
public:
    // The body layout is the one the module type's metadata names ("CtlSeqProto"); the detail
    // layout is "CtlSeqDetail".
    ZCControlSeqCtlr(const QString& name, const QString& title, const QString& refStr,
                     const ostrel_base::EntityId& eid, ZCController* parent,
                     const QString& bodyNib = QStringLiteral("CtlSeqProto"));

    void createBindings() override;
    void setupBevels();
    void tweakRunModeCtlr() override;
    QString moduleSettingsDirName() override;

    using ZCBindingCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    bool getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max) override;

    ostrel_views::ZVSliderRow2* controlRow() const { return controlRow_; }
    ostrel_views::ZVMenuButton* rangeMenu() const { return rangeMenu_; }
    ostrel_views::ZVNumberBox* customRangeMinNumBox() const { return customRangeMinNumBox_; }
    ostrel_views::ZVNumberBox* customRangeMaxNumBox() const { return customRangeMaxNumBox_; }
    ostrel_views::ZVButton* zeroAllBtn() const { return zeroAllBtn_; }

protected:
    // For the modulation panel, with its own detail layout.
    ZCControlSeqCtlr(const QString& name, const QString& title, const QString& refStr,
                     const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib,
                     const QString& detailNib);
    ostrel_views::ZVRow* valueRow() const override;

private:
    void findOutlets();
    void setupControls();
    void setupRows();
    void setupLaterControls();
    void setupBackgrounds();
    void setupAppearance();

    ostrel_views::ZVButton *recBtn_ = nullptr, *zeroAllBtn_ = nullptr, *invertBtn_ = nullptr,
                           *quantizeBtn_ = nullptr;
    ostrel_views::ZVSliderRow2* controlRow_ = nullptr;
    ostrel_views::ZVLabel *rangeLbl_ = nullptr, *interpLbl_ = nullptr, *slewLbl_ = nullptr,
                          *labelModeLbl_ = nullptr, *customRangeLbl_ = nullptr;
    ostrel_views::ZVMenuButton *rangeMenu_ = nullptr, *interpModeMenu_ = nullptr, *labelModeMenu_ = nullptr;
    ostrel_views::ZVSlider* slewSlider_ = nullptr;
    ostrel_views::ZVNumberBox *slewNumBox_ = nullptr, *customRangeMinNumBox_ = nullptr,
                              *customRangeMaxNumBox_ = nullptr;
};

} // namespace ostrel_oc_ctl
