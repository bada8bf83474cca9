// ZCParamModCtlr: the panel of the parameter modulator, which writes each of its two control
// inputs, scaled onto a range, into a parameter of another module. Two identical strips (value
// index 0 and 1) each choose the target module and parameter, the index of a parameter with
// several values, the range, mute and auto-scale; one switch sets the data rate. Each strip's
// menus and boxes follow the target through the parameter modulation helper; the range boxes
// always send their values as floats, also while they show an integer target without decimals.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/modulation/ZCModSourceCtlr.h"

namespace ostrel_oc_ctl {

class ZCParamModCtlr : public ZCModSourceCtlr {
public:
    static constexpr int32_t kParamMinValue = 63, kParamMaxValue = 64, kParamMute = 58, kParamAutoScale = 176,
                             kParamOutValue = 271;

    ZCParamModCtlr(const QString& name, const QString& title, const QString& refStr,
                   const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    using ZCBindingCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    void groupModListMenuUpdated(const std::shared_ptr<ostrel_views::ZVMenu>& menu) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    bool supportsModuleSettings() override { return false; }
    QString moduleSettingsDirName() override { return QStringLiteral("ParamMod"); }

protected:
    const char* panelLogName() const override { return "ZCParamModCtlr"; }

private:
    bool isRangeBoxTag(int32_t tag) const;
    void updateStrip(int32_t strip, uint32_t paramId, int32_t id);
};

} // namespace ostrel_oc_ctl
