// The OSC input module's panel: the OSC address the module listens to, renamed by a double-click
// through the shared rename dialog, and the eight values the module last received.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_oc_ctl {

class ZCOscInCtlr : public ZCModuleCtlr {
public:
    static constexpr uint32_t kPropAddress = 1106;
    static constexpr int32_t kParamValues = 715;
    static constexpr int32_t kNumValues = 8;

    ZCOscInCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                const QString& nibFile, ZCController* parent);
    void createBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    void editViewItem(ostrel_views::ZVView* view) override;
    void labelHasNewName(ostrel_views::ZVView* view) override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("OscIn"); }

    // Why a typed address is no OSC address (empty when it is one).
    static QString addressFault(const QString& address);
    // The address the module holds, as last heard.
    const QString& heldAddress() const { return held_; }

private:
    QString held_;
};

} // namespace ostrel_oc_ctl
