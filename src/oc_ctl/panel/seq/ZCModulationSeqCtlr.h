// ZCModulationSeqCtlr: the panel of the control sequencer set up to drive one parameter of another
// module of its stack ("Ostl_ModSeq"). Its detail view chooses the target module and parameter,
// the index for a parameter with values per step, mutes the modulation and sets its data rate;
// the target's range shows in the minimum and maximum boxes. After a project is opened the module
// is told to read its target again, as the target's module may only now exist.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/seq/ZCControlSeqCtlr.h"

#include <memory>

namespace ostrel_views {
class ZVMenu;
}

namespace ostrel_oc_ctl {

class ZCParamModHelper;

class ZCModulationSeqCtlr : public ZCControlSeqCtlr {
public:
    // The session's notice that a project has been added, and what the module is sent then.
    static constexpr uint32_t kEventAddSessionDone = 1010;
    static constexpr uint32_t kEventRereadTarget = 1751;
    static constexpr uint32_t kParamModuleId = 120, kParamParamId = 121, kParamParamIndex = 123;

    ZCModulationSeqCtlr(const QString& name, const QString& title, const QString& refStr,
                        const ostrel_base::EntityId& eid, ZCController* parent,
                        const QString& bodyNib = QStringLiteral("CtlSeqProto"));
    ~ZCModulationSeqCtlr() override;

    void createBindings() override;
    QString moduleSettingsDirName() override { return QStringLiteral("ModulationSeq"); }
    using ZCBindingCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    void handleEvent(ostrel_base::Event* event) override;
    // The group's module list changed: the target-module menu takes the new list and keeps the
    // module it had selected.
    using ZCModuleCtlr::groupModListMenuUpdated;
    void groupModListMenuUpdated(const std::shared_ptr<ostrel_views::ZVMenu>& menu) override;
    // Subscribes to the session's notice (once; without a session nothing).
    void subscribeToSessionNotices();

    ZCParamModHelper* paramModHelper() const { return paramModHelper_.get(); }
    ostrel_views::ZVMenuButton* module1Menu() const { return module1Menu_; }
    ostrel_views::ZVMenuButton* param1Menu() const { return param1Menu_; }
    ostrel_views::ZVNumberBox* paramIndex1NBox() const { return paramIndex1NBox_; }
    ostrel_views::ZVNumberBox* minValue1NBox() const { return minValue1NBox_; }
    ostrel_views::ZVNumberBox* maxValue1NBox() const { return maxValue1NBox_; }
    ostrel_views::ZVLabel* value1Label() const { return value1Label_; }
    const ostrel_base::EntityId& subscribedSession() const { return sessionEid_; }

private:
    void setupTargetControls();

    std::unique_ptr<ZCParamModHelper> paramModHelper_;
    ostrel_base::EntityId sessionEid_{};
    ostrel_views::ZVLabel *moduleLabel_ = nullptr, *paramLabel_ = nullptr, *indexLabel_ = nullptr,
                          *autoScaleLabel_ = nullptr, *rateSectionLabel_ = nullptr, *valueLabel_ = nullptr,
                          *value1Label_ = nullptr, *minLabel_ = nullptr, *maxLabel_ = nullptr,
                          *pmodLabel_ = nullptr;
    ostrel_views::ZVMenuButton *module1Menu_ = nullptr, *param1Menu_ = nullptr;
    ostrel_views::ZVNumberBox *paramIndex1NBox_ = nullptr, *minValue1NBox_ = nullptr, *maxValue1NBox_ = nullptr;
    ostrel_views::ZVButton *muteBtn1_ = nullptr, *autoScaleBtn1_ = nullptr;
    ostrel_views::ZVMultiButton* dataRateMBtn_ = nullptr;
    ostrel_views::ZVBlock* pmodBlock_ = nullptr;
};

} // namespace ostrel_oc_ctl
