// ZCWaveOscilCtlr: the wavetable oscillator's panel. The body holds the sound: the wavetable
// chooser, tuning (absolute or fine, by the tuning mode), interval and octave offsets, timbre and
// FM. The detail builds wavetables of the user's own: a wave slot chooser, the slot's picture with
// its loop markers, loading a sample into the slot, building a table from the filled slots, and
// importing or exporting a wavetable file.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <QString>

#include <cstdint>

namespace ostrel_views {
class ZVButton;
class ZVLabel;
class ZVMenuButton;
class ZVMultiButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCPanelWaveform;

class ZCWaveOscilCtlr : public ZCModuleCtlr {
public:
    static constexpr int32_t kTagLoad = -101;
    static constexpr int32_t kTagExport = -103;
    static constexpr int32_t kTagImport = -104;
    static constexpr int32_t kTagBuild = -105;
    static constexpr uint32_t kPropExport = 1040;
    static constexpr uint32_t kPropImport = 1041;
    static constexpr uint32_t kPropTableNames = 1042;
    static constexpr uint32_t kPropAudioFile = 1501;
    static constexpr uint32_t kPropWavePicture = 1502;
    static constexpr uint32_t kPropWaveNumber = 1504;
    static constexpr uint32_t kEvBuildWavetable = 1719;
    static constexpr uint32_t kParamTuningMode = 526;
    static constexpr uint32_t kParamWavetable = 529;
    static constexpr int32_t kPicturePoints = 600;

    ZCWaveOscilCtlr(const QString& name, const QString& title, const QString& refStr,
                    const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);

    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("WavetableOscillator"); }
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedDraggedFiles(int32_t tag, int32_t index, const QStringList& paths, bool fromBrowser) override;
    bool canLoadFile(const QString& path) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;

    void doLoadSampleDialog();
    void doImportDialog();
    void doExportDialog();
    void doWavetableBuild();
    void getAudioWaveform();
    void setAudioWaveform(ostrel_base::Object* values);
    void setupWavetablesMenu(ostrel_base::Object* names);

    ZCPanelWaveform* waveform() const { return waveform_; }
    ostrel_views::ZVLabel* sampleNameLabel() const { return sampleNameLbl_; }
    ostrel_views::ZVMenuButton* wavetablesMenu() const { return wavetablesMenu_; }

private:
    void setFileFromUser(uint32_t propertyId, const QString& path);

    ZCPanelWaveform* waveform_ = nullptr;
    ostrel_views::ZVLabel* sampleNameLbl_ = nullptr;
    ostrel_views::ZVMenuButton* wavetablesMenu_ = nullptr;
};

} // namespace ostrel_oc_ctl
