// ZCAudioPlayerCtlr: the sample synth's panel. It loads the module's sample (open dialog or a
// file dropped on the waveform), shows the file's name and a picture of the sample with its start
// and loop markers, and binds the tuning, play range, envelopes, filter, LFO, modulation slots and
// bend range.
//
// The picture arrives in twenty pieces of thirty points (600 points, 1200 values). Each request
// carries a serial number in the piece's spare value; a piece of an earlier request is dropped,
// each piece is placed by its first point, and the picture is drawn once all twenty are in.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <QString>

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QFontMetricsF;

namespace ostrel_model {
class WaveformSegment;
}

namespace ostrel_views {
class ZVButton;
class ZVLabel;
class ZVMenuButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCPanelWaveform;
class ZCSpeechJob;

class ZCAudioPlayerCtlr : public ZCModuleCtlr {
public:
    static constexpr int32_t kTagLoad = -101;
    static constexpr int32_t kTagSpeak = -102;
    static constexpr uint32_t kPropAudioFile = 1501;
    static constexpr uint32_t kPropWavePicture = 1502;
    static constexpr uint32_t kPropWaveSegment = 1506;
    static constexpr uint32_t kPropModSrcIds = 1064;
    static constexpr uint32_t kPropModDestIds = 1065;
    static constexpr uint32_t kParamModSrc = 558;
    static constexpr uint32_t kParamModDest = 559;
    static constexpr int32_t kSegments = 20;
    static constexpr int32_t kSegmentPoints = 30;
    static constexpr int32_t kPicturePoints = kSegments * kSegmentPoints;

    ZCAudioPlayerCtlr(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCAudioPlayerCtlr() override;

    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("AudioSample"); }
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedDraggedFiles(int32_t tag, int32_t index, const QStringList& paths, bool fromBrowser) override;
    bool canLoadFile(const QString& path) override;

    void doLoadSampleDialog();
    // Speaks the shared dialog's text into the first free "Speech-N.aiff" of the project's
    // samples folder on a worker thread; the finished file is loaded when it is the latest one
    // asked for and the panel still exists. A never-saved project, a machine without a voice or
    // a text over the limit get a message instead.
    void doSpeakDialog();
    // The path the latest speech job writes, until it was loaded (empty otherwise).
    const QString& speechPath() const { return speechPath_; }
    // The speech jobs not yet handed back.
    size_t speechJobsAtWork() const { return speechJobs_.size(); }
    // The project's samples folder and the first free spoken-sample name in it (empty for a
    // never-saved project).
    QString speechTargetPath();
    // Restarts the picture: twenty requests under a new serial.
    void getAudioWaveform();
    // One answer: placed by its first point when it belongs to the current request and has the
    // shape asked for; answers whether it was taken.
    bool addWaveSegment(ostrel_model::WaveformSegment* segment);
    int32_t segmentsReceived() const { return received_; }
    uint32_t currentSerial() const { return serial_; }

    // The path as the name label shows it: whole when it fits `limit`, else ".../" and as many
    // trailing components as fit (at least the last one).
    static QString shortenedPath(const QString& path, const QFontMetricsF& metrics, qreal limit);

    ostrel_views::ZVLabel* sampleNameLabel() const { return sampleNameLbl_; }
    ZCPanelWaveform* waveform() const { return waveform_; }
    ostrel_views::ZVButton* loadButton() const { return loadBtn_; }
    ostrel_views::ZVMenuButton* modSrcMenu(int32_t slot) const { return slot == 0 ? mod1Src_ : mod2Src_; }
    ostrel_views::ZVMenuButton* modDestMenu(int32_t slot) const { return slot == 0 ? mod1Dest_ : mod2Dest_; }

private:
    void showFileName(const QString& path);
    void buildModMenu(ostrel_base::Object* ids, bool sources);
    void setFileFromUser(const QString& path);
    void speechFinished(ZCSpeechJob* job);
    QString projectPath() const;

    ostrel_views::ZVButton* loadBtn_ = nullptr;
    ostrel_views::ZVButton* speakBtn_ = nullptr;
    ostrel_views::ZVLabel* sampleNameLbl_ = nullptr;
    ZCPanelWaveform* waveform_ = nullptr;
    ostrel_views::ZVMenuButton* mod1Src_ = nullptr;
    ostrel_views::ZVMenuButton* mod2Src_ = nullptr;
    ostrel_views::ZVMenuButton* mod1Dest_ = nullptr;
    ostrel_views::ZVMenuButton* mod2Dest_ = nullptr;
    std::vector<float> picture_;
    std::array<bool, kSegments> have_{};
    int32_t received_ = 0;
    uint32_t serial_ = 0;
    QString speechPath_;
    // The receiver of finished speech jobs: it goes with the panel, and Qt drops a hand-over
    // still queued for it. Declared before the jobs, so the jobs (joined) go first.
    QObject speechReceiver_;
    std::vector<std::unique_ptr<ZCSpeechJob>> speechJobs_;
};

} // namespace ostrel_oc_ctl
