// ZCGroupPresetCtlr: the preset panel of one stack in the rack's "Presets" tab: the stack's
// preset list (a big preset picker that doubles as a playlist, each row with a play count, a
// loop button and a loop count), the buttons that snapshot, duplicate, save, edit and delete
// presets, the preset-change quantisation menu, the playlist switch, the exit-loop switch and
// the playlist's length. It owns no preset data: the picker's questions go to the stack's
// shared picker source and every action to the stack's group controller, which sends the
// commands; the panel is told of each change of the list.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/panel/ZCController.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>

class QScrollArea;
class QWheelEvent;
class QWidget;

namespace ostrel_views {
class ZVBox;
class ZVButton;
class ZVItemPicker;
class ZVLabel;
class ZVMenuButton;
class ZVSlider;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGroupCtlr;
class ZCPresetPickerSource;

class ZCGroupPresetCtlr : public ZCController {
public:
    static constexpr int32_t kTagSnap = 1;
    static constexpr int32_t kTagDelete = 4;
    static constexpr int32_t kTagSave = 5;
    static constexpr int32_t kTagEdit = 6;
    static constexpr int32_t kTagDup = 7;
    static constexpr int32_t kTagScroller = 8;
    static constexpr int32_t kTagSyncMode = 9;
    static constexpr int32_t kTagPlaylist = 10;
    static constexpr int32_t kTagExitLoop = 11;
    static constexpr float kItemHeight = 30;
    static constexpr int32_t kPlaylistMode = 3;

    explicit ZCGroupPresetCtlr(ZCGroupCtlr* group);
    ~ZCGroupPresetCtlr() override;
    QString name() const override { return QStringLiteral("GroupPresetCtlr"); }

    QWidget* view();
    ZCGroupCtlr* parentGroupCtlr() const { return group_; }
    // Registers under the stack's scope and, for a stack of the model (domain not 0), follows
    // and asks for its quantisation (2021).
    void setupTargetGroup();
    void shutdownTargetGroup();
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void scrollWheel(QWheelEvent* event, int32_t tag) override;

    // After each change of the group's list: the list takes its height, a changed current
    // preset becomes the selection, the list is redrawn and the current preset scrolled into view.
    void presetDetailUpdatedForGroup(int32_t groupId, int32_t presetNum, bool presetChanged);
    void setPlaylistTotal(int32_t beats);
    // "(bars:beats)" of a total in beats, four beats a bar.
    static QString playlistTotalText(int32_t beats);
    void setExitLoop(int32_t value);
    // Playlist columns, the switch on and the length only in arrangement mode 3.
    void setArrangeMode(int32_t mode);
    void reloadData();

    // The number of presets; 1 while the group has sent no list.
    int32_t numPresets() const;
    // The picker's selected row.
    int32_t currPresetNum() const;
    int32_t playlistTotal() const { return playlistTotal_; }
    int32_t exitLoop() const { return exitLoop_; }
    int32_t arrangeMode() const { return arrangeMode_; }
    int32_t syncMode() const { return syncMode_; }
    int32_t reloadCount() const { return reloads_; }
    // The larger of the visible height and presets × row height.
    float calcPresetPickerTargetHeight() const;
    // Row n of the list, y-up.
    QRectF presetPickerRectForPreset(int32_t presetNum) const;
    void autoScrollPresetPicker();

    ostrel_views::ZVItemPicker* presetPicker() const { return picker_; }
    QScrollArea* presetScrollView() const { return scroll_; }
    ostrel_views::ZVButton* playlistOnOffBtn() const { return playlistBtn_; }
    ostrel_views::ZVButton* playlistLoopExitBtn() const { return exitLoopBtn_; }
    ostrel_views::ZVLabel* playCountLbl() const { return playCountLbl_; }
    ostrel_views::ZVMenuButton* presetSyncModeMenu() const { return syncMenu_; }

    // ---- picker data source: the stack's shared source answers ----
    int32_t numItemsForPicker(int32_t picker) override;
    QColor colorForItem(int32_t item, int32_t picker) override;
    QString labelForItem(int32_t item, int32_t column, int32_t picker) override;
    uint32_t flagsForItem(int32_t item, int32_t picker) override;
    int32_t playCountForItem(int32_t item, int32_t picker) override;
    int32_t loopCountForItem(int32_t item, int32_t picker) override;
    QByteArray getPasteboardDataForItemForPicker(int32_t item, int32_t picker) override;
    void pickerItemChanged(int32_t item, int32_t picker, uint32_t modFlags) override;
    void editItemForPicker(int32_t item, int32_t picker) override;
    void pickerFlagsChanged(uint32_t flags, int32_t item, int32_t picker) override;
    void pickerPlayCountChanged(int32_t value, int32_t item, int32_t picker) override;
    void pickerLoopCountChanged(int32_t value, int32_t item, int32_t picker) override;
    void pickerItemMovedFrom(int32_t oldIndex, int32_t slot, int32_t picker) override;

private:
    class ButtonBarLayout;
    void build();
    void sizePicker();
    ZCPresetPickerSource* source() const;

    ZCGroupCtlr* group_;
    std::unique_ptr<ZCLayout> layout_;
    std::unique_ptr<ButtonBarLayout> buttonBar_;
    QPointer<QWidget> root_;
    ostrel_views::ZVBox* boxView_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ostrel_views::ZVSlider* scroller_ = nullptr;
    ostrel_views::ZVItemPicker* picker_ = nullptr;
    ostrel_views::ZVButton* dupBtn_ = nullptr;
    ostrel_views::ZVButton* snapBtn_ = nullptr;
    ostrel_views::ZVButton* saveBtn_ = nullptr;
    ostrel_views::ZVButton* editBtn_ = nullptr;
    ostrel_views::ZVButton* deleteBtn_ = nullptr;
    ostrel_views::ZVLabel* syncLbl_ = nullptr;
    ostrel_views::ZVMenuButton* syncMenu_ = nullptr;
    ostrel_views::ZVButton* playlistBtn_ = nullptr;
    ostrel_views::ZVButton* exitLoopBtn_ = nullptr;
    ostrel_views::ZVLabel* playlistLbl_ = nullptr;
    ostrel_views::ZVLabel* playCountLbl_ = nullptr;
    bool subscribed_ = false;
    ostrel_base::EntityId subscribedEid_{};
    int32_t playlistTotal_ = 0;
    int32_t exitLoop_ = 0;
    int32_t arrangeMode_ = 0;
    int32_t syncMode_ = 0;
    int32_t reloads_ = 0;
};

} // namespace ostrel_oc_ctl
