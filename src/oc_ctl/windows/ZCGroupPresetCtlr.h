// ZCGroupPresetCtlr: the preset panel of one stack, in the least form the group controller
// needs: it shows the group's preset list (the group controller's copy) with the current preset
// selected, the playlist total, the exit-loop switch and the arrange mode, and is told of every
// change of the list. The picker's editing, drags and columns come with the preset panel's own
// work; the group controller only reads numItemsForPicker and currPresetNum here.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QLabel;
class QListWidget;
class QWidget;

namespace ostrel_oc_ctl {

class ZCGroupCtlr;

class ZCGroupPresetCtlr {
public:
    explicit ZCGroupPresetCtlr(ZCGroupCtlr* group);
    ~ZCGroupPresetCtlr();
    ZCGroupPresetCtlr(const ZCGroupPresetCtlr&) = delete;
    ZCGroupPresetCtlr& operator=(const ZCGroupPresetCtlr&) = delete;

    QWidget* view();
    // After each change of the group's list: a changed current preset becomes the selection;
    // the list is shown again either way.
    void presetDetailUpdatedForGroup(int32_t groupId, int32_t presetNum, bool presetChanged);
    void setPlaylistTotal(int32_t total);
    void setExitLoop(int32_t value);
    void setArrangeMode(int32_t mode);
    // Shows the group's list again (names, the current one selected).
    void reloadData();

    // The number of presets; 1 while the group has sent no list.
    int32_t numItemsForPicker() const;
    int32_t currPresetNum() const { return currPresetNum_; }
    int32_t playlistTotal() const { return playlistTotal_; }
    int32_t exitLoop() const { return exitLoop_; }
    int32_t arrangeMode() const { return arrangeMode_; }
    int32_t reloadCount() const { return reloads_; }
    QListWidget* presetList() const { return list_; }

private:
    void showSettings();

    ZCGroupCtlr* group_;
    std::unique_ptr<QWidget> view_;
    QLabel* title_ = nullptr;
    QLabel* settings_ = nullptr;
    QListWidget* list_ = nullptr;
    int32_t currPresetNum_ = 0;
    int32_t playlistTotal_ = 0;
    int32_t exitLoop_ = 0;
    int32_t arrangeMode_ = 0;
    int32_t reloads_ = 0;
};

} // namespace ostrel_oc_ctl
