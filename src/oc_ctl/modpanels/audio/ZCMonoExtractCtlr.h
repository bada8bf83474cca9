// ZCMonoExtractCtlr and ZCCvToAudioCtlr: the channel-extraction panel (which mix of the two input
// channels goes out) and the control-voltage-to-audio converter's panel, which is the header
// alone (name, bypass, detail menu): the converter has nothing to set.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_oc_ctl {

class ZCMonoExtractCtlr : public ZCModuleCtlr {
public:
    ZCMonoExtractCtlr(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("MonoExtraction"); }
};

class ZCCvToAudioCtlr : public ZCModuleCtlr {
public:
    ZCCvToAudioCtlr(const QString& name, const QString& title, const QString& refStr,
                    const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("CvToAudio"); }
};

} // namespace ostrel_oc_ctl
