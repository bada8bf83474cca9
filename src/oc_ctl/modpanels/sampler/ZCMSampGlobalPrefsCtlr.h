// ZCMSampGlobalPrefsCtlr: the modal dialog of the sampler's application-wide sample-memory
// preferences: how many megabytes of sample audio the temporary folder and the auto-save folder
// may hold ("maxTmpDirAudioSamplesMB", "maxAutoSaveDirAudioSamplesMB", default 250 each) and
// whether sample buffers are saved with the project ("saveBuffersOnSaveProject", default 1).
// The sampler panel makes it once and runs it on each request; every run starts from the stored
// values, OK stores the three choices (each saved at once), Cancel and the close box store
// nothing. The preferences take effect where they are read (the dispatcher, the sampler module).
//
// Threads: main thread only.
#pragma once

#include "views/ZVViewDelegate.h"

#include <cstdint>
#include <memory>

class QDialog;

namespace ostrel_plat {
class UserDefaults;
}

namespace ostrel_views {
class ZVBox;
class ZVMenuButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCLayout;

class ZCMSampGlobalPrefsCtlr : public ostrel_views::ZVViewDelegate {
public:
    static constexpr const char* kMaxTmpDirKey = "maxTmpDirAudioSamplesMB";
    static constexpr const char* kMaxAutoSaveDirKey = "maxAutoSaveDirAudioSamplesMB";
    static constexpr const char* kSaveBuffersKey = "saveBuffersOnSaveProject";
    static constexpr int32_t kDefaultCacheMB = 250;
    static constexpr int32_t kDefaultSaveBuffers = 1;
    // The menu buttons' tags.
    static constexpr int32_t kTagMaxTmpDir = -100;
    static constexpr int32_t kTagMaxAutoSaveDir = -101;
    static constexpr int32_t kTagSaveBuffers = -102;

    // Loads the layout "ZevovGlobalPrefsProto" and sets up its menu buttons; the preferences are
    // those of the application's own defaults unless another store is given (tests).
    ZCMSampGlobalPrefsCtlr();
    explicit ZCMSampGlobalPrefsCtlr(ostrel_plat::UserDefaults& defaults);
    ~ZCMSampGlobalPrefsCtlr() override;
    ZCMSampGlobalPrefsCtlr(const ZCMSampGlobalPrefsCtlr&) = delete;
    ZCMSampGlobalPrefsCtlr& operator=(const ZCMSampGlobalPrefsCtlr&) = delete;

    // Shows the stored values and runs the dialog modally until OK or Cancel ends it; answers
    // the result.
    int32_t runModal();
    // OK: stores each menu button's chosen tag under its key, ends the run with result 1, hides.
    void okAction();
    // Cancel: ends the run with result 0 and hides; stores nothing.
    void cancelAction();
    // 1 after OK, 0 after Cancel (or the close box).
    int32_t result() const { return result_; }

    // The menu buttons' choices count only on OK.
    void viewChangedIntValue(int32_t /*tag*/, int32_t /*intValue*/) override {}

    QDialog* dialogPanel() const { return dialogPanel_; }
    ostrel_views::ZVBox* boxView() const { return boxView_; }
    ostrel_views::ZVMenuButton* maxUndoCacheSizeMenuBtn() const { return maxUndoCacheSizeMenuBtn_; }
    ostrel_views::ZVMenuButton* maxAutoSaveCacheSizeMenuBtn() const { return maxAutoSaveCacheSizeMenuBtn_; }
    ostrel_views::ZVMenuButton* saveBuffersOnProjSaveMenuBtn() const { return saveBuffersOnProjSaveMenuBtn_; }

private:
    void init();

    ostrel_plat::UserDefaults& defaults_;
    std::unique_ptr<ZCLayout> layout_;
    QDialog* dialogPanel_ = nullptr;
    ostrel_views::ZVBox* boxView_ = nullptr;
    int32_t result_ = 0;
    ostrel_views::ZVMenuButton* maxUndoCacheSizeMenuBtn_ = nullptr;
    ostrel_views::ZVMenuButton* maxAutoSaveCacheSizeMenuBtn_ = nullptr;
    ostrel_views::ZVMenuButton* saveBuffersOnProjSaveMenuBtn_ = nullptr;
};

} // namespace ostrel_oc_ctl
