// ZCAudioSamplerCtlr and ZCAudioRecorderCtlr: the small relatives of the sample synth's panel.
// Both ask the module for its whole picture in one request (600 points) and show the answer as
// it comes; the sampler also loads its sample by the open dialog (no MP3 or M4A) and shows the
// whole path, the recorder only shows what the module recorded. Neither has a detail view,
// modulation, speech or drops.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <QString>

#include <cstdint>

namespace ostrel_views {
class ZVButton;
class ZVLabel;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCPanelWaveform;

class ZCSamplePicturePanel : public ZCModuleCtlr {
public:
    static constexpr int32_t kTagLoad = -101;
    static constexpr uint32_t kPropAudioFile = 1501;
    static constexpr uint32_t kPropWavePicture = 1502;
    static constexpr int32_t kPicturePoints = 600;

    ZCSamplePicturePanel(const QString& name, const QString& title, const QString& refStr,
                         const ostrel_base::EntityId& eid, const QString& bodyNib, ZCController* parent);

    void handleEvent(ostrel_base::Event* event) override;
    // Asks the module for its picture, 600 points wide.
    void getAudioWaveform();
    // A whole picture: every value in order.
    void setAudioWaveform(ostrel_base::Object* values);
    ZCPanelWaveform* waveform() const { return waveform_; }

protected:
    // A new file the module reports: the sampler shows its name.
    virtual void fileReported(const QString& /*path*/) {}

    ZCPanelWaveform* waveform_ = nullptr;
};

class ZCAudioSamplerCtlr : public ZCSamplePicturePanel {
public:
    ZCAudioSamplerCtlr(const QString& name, const QString& title, const QString& refStr,
                       const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void doLoadSampleDialog();
    ostrel_views::ZVLabel* sampleNameLabel() const { return sampleNameLbl_; }
    ostrel_views::ZVButton* loadButton() const { return loadBtn_; }

protected:
    void fileReported(const QString& path) override;

private:
    ostrel_views::ZVButton* loadBtn_ = nullptr;
    ostrel_views::ZVLabel* sampleNameLbl_ = nullptr;
};

class ZCAudioRecorderCtlr : public ZCSamplePicturePanel {
public:
    ZCAudioRecorderCtlr(const QString& name, const QString& title, const QString& refStr,
                        const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
};

} // namespace ostrel_oc_ctl
