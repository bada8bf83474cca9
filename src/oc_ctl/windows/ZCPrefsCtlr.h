// ZCPrefsCtlr: the modal preferences window. It edits the application's UserPrefs: the audio
// devices the dispatcher found (the interface's copies of its device maps), the buffer size both
// devices offer, the record format, clock mode, start-up action and the other settings. Save
// writes every key to the user defaults and sends the preferences to the engine and the
// dispatcher (3010); audio changes take effect at the next start, which the window then says.
// Cancel stores nothing. It also keeps "MainWindowRect" and "DefaultModuleLibrary".
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCController.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QDialog;
class QRadioButton;

namespace ostrel_base {
class HashMap;
}

namespace ostrel_model {
class AudioDeviceInfo;
class UserPrefs;
} // namespace ostrel_model

namespace ostrel_views {
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCLayout;

class ZCPrefsCtlr : public ZCController {
public:
    enum MenuTag : int32_t {
        kTagAudioInput = 0,
        kTagAudioOutput = 1,
        kTagControlRate = 2,
        kTagBufferSize = 4,
        kTagLogLevel = 7,
        kTagRecordDepth = 8,
        kTagRecordFormat = 9,
        kTagClockMode = 10,
        kTagReflectCc = 11,
        kTagStartupAction = 14,
        kTagAutoSave = 15,
        kTagMidiScheduling = 16,
        kTagSchedulingDevice = 17,
        kTagKeyboardLayout = 24,
    };
    static constexpr uint32_t kDefaultBufferSize = 512;

    explicit ZCPrefsCtlr(ZCMainCtlr* mainCtlr);
    ~ZCPrefsCtlr() override;
    QString name() const override { return QStringLiteral("ZCPrefsCtlr"); }

    // ---- start-up wiring ----
    void setAudioInDeviceMap(ostrel_base::HashMap* map);
    void setAudioOutDeviceMap(ostrel_base::HashMap* map);
    void setUserPrefs(ostrel_model::UserPrefs* prefs);
    ostrel_model::UserPrefs* userPrefs() const { return userPrefs_; }
    ostrel_model::UserPrefs* userPrefsCopy() const;
    void setCurrAudioInputDeviceId(uint32_t id) { currInputId_ = id; }
    void setCurrAudioOutputDeviceId(uint32_t id) { currOutputId_ = id; }
    void setRewireMode(bool rewire) { rewireMode_ = rewire; }
    bool rewireMode() const { return rewireMode_; }

    // ---- the window ----
    int32_t setupMenus();
    void updateSelfFromUserPrefs();
    // Refreshes the controls, clears the restart flag and runs the window modally; answers 1
    // after Save, 0 after Cancel.
    int32_t run();
    void saveAction();
    void cancelAction();
    int32_t result() const { return result_; }
    QDialog* panel() const;
    ostrel_views::ZVMenuButton* menuButton(int32_t tag) const;
    QWidget* widget(const QString& role) const;

    using ZCController::viewChangedIntValue;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void updateAudioDetailMenus();
    void updateUserPrefsFromSelf();

    // ---- restart notice ----
    void setRestartWarningFlag(int32_t flag);
    int32_t restartWarningFlag() const { return needToShowRestartWarning_; }
    void showRestartWarning();
    // Whether a change of the control with this tag needs a restart to take effect.
    static bool isRestartTag(int32_t tag);

    // ---- device queries ----
    static std::set<uint32_t> getBufferSizesForDevice(ostrel_model::AudioDeviceInfo* device);
    // The sizes a device of that frame range offers.
    static std::set<uint32_t> bufferSizesForRange(uint32_t minFrames, uint32_t maxFrames);
    // The buffer-size menu's items: the output's sizes, met with the input's when there is an
    // input, kept from 32 to 1024; 512 alone when none are left.
    static std::vector<uint32_t> bufferMenuSizes(const std::set<uint32_t>& output, const std::set<uint32_t>* input);
    // The item shown for a stored size: the stored one when the menu holds it, else the item
    // nearest to it (the smaller of two as near); a size that is none of the common ones
    // (nothing stored, 96) counts as 512.
    static uint32_t nearestBufferSize(const std::vector<uint32_t>& sizes, uint32_t stored);
    static std::set<double> getSampleRatesForDevice(ostrel_model::AudioDeviceInfo* device);
    static std::map<uint32_t, QString> getClockSourcesForDevice(ostrel_model::AudioDeviceInfo* device);
    static bool isCommonSampleRate(double rate);
    static bool isCommonBufferSize(uint32_t size);

    // ---- window keys of the defaults ----
    // A zero rectangle unless exactly four numbers are stored.
    static QRect getMainWindowRect();
    static void setMainWindowRect(const QRect& rect);
    static QString getDefaultModuleLibrary();
    static void setDefaultModuleLibrary(const QString& path);
    bool enableStyleEditor() const;

private:
    void buildMenu(int32_t tag, const std::vector<std::pair<QString, int32_t>>& items);
    void buildDeviceMenus();
    ostrel_model::AudioDeviceInfo* deviceInfo(ostrel_base::HashMap* map, const QString& name) const;
    void selectOrFallback(int32_t tag, int32_t value, int32_t fallback);
    QCheckBox* box(const char* role) const;

    std::unique_ptr<ZCLayout> layout_;
    std::map<int32_t, ostrel_views::ZVMenuButton*> menus_;
    ostrel_model::UserPrefs* userPrefs_ = nullptr;    // retained
    ostrel_base::HashMap* inDevices_ = nullptr;      // retained
    ostrel_base::HashMap* outDevices_ = nullptr;     // retained
    ostrel_views::ZVNumberBox* sampleOffsetBox_ = nullptr;
    QRadioButton* moreStable_ = nullptr;
    QRadioButton* moreResponsive_ = nullptr;
    uint32_t currInputId_ = 0;
    uint32_t currOutputId_ = 0;
    bool rewireMode_ = false;
    int32_t needToShowRestartWarning_ = 0;
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
