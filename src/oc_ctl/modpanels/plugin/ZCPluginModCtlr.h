// ZCPluginModCtlr: the panel of a module that runs a plug-in, the fixed effects (pitch shifter,
// reverb, dynamics) on their stand-ins and the generic plug-in module alike. The usual header and
// a body naming the module and its plug-in, with the plug-in's processing delay at the right of
// the top line ("Latency 170.7 ms"): the module reports it (property 1105, seconds) when the panel
// opens and again whenever the plug-in changes it, so a user who hears a late insert sees why and
// by how much. A plug-in without a delay shows "No latency".
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_views {
class ZVLabel;
}

namespace ostrel_oc_ctl {

class ZCPluginModCtlr : public ZCModuleCtlr {
public:
    static constexpr const char* kBodyNib = "PluginModProto";
    static constexpr uint32_t kPropLatency = 1105;

    // The body layout is always "PluginModProto", whatever the module's metadata names.
    ZCPluginModCtlr(const QString& name, const QString& title, const QString& refStr,
                    const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCPluginModCtlr() override;

    void setupBindings() override;
    void handleEvent(ostrel_base::Event* event) override;

    // What the latency label says for `seconds` (negative: not known yet).
    static QString latencyText(double seconds);
    ostrel_views::ZVLabel* latencyLabel() const { return latencyLbl_; }
    double latencySeconds() const { return latency_; }

private:
    ostrel_views::ZVLabel* titleLbl_ = nullptr;
    ostrel_views::ZVLabel* refLbl_ = nullptr;
    ostrel_views::ZVLabel* latencyLbl_ = nullptr;
    double latency_ = -1.0;
};

} // namespace ostrel_oc_ctl
