// ZCAudioFeedbackCtlr: the panel of the audio feedback assistant: input, output and feedback
// levels in dB, each with its mute toggle.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_oc_ctl {

class ZCAudioFeedbackCtlr : public ZCModuleCtlr {
public:
    ZCAudioFeedbackCtlr(const QString& name, const QString& title, const QString& refStr,
                        const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("AudioFeedbackAssist"); }
};

} // namespace ostrel_oc_ctl
