// ZCPresetClipDetailCtlr: the preset chooser shown after a new clip was drawn on a track: the
// stack's preset list (the same picker answers as the preset panel's) with OK and Cancel. The
// caller reads the result (1 chosen, 0 cancelled) and the chosen preset's number afterwards.
//
// Threads: main thread only.
#pragma once

#include "views/ZVViewDelegate.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>

class QScrollArea;

namespace ostrel_views {
class ZVItemPicker;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGroupCtlr;
class ZCGroupTrackCtlr;

class ZCPresetClipDetailCtlr : public ostrel_views::ZVViewDelegate {
public:
    static constexpr float kItemHeight = 18;

    explicit ZCPresetClipDetailCtlr(ZCGroupTrackCtlr* track);
    ~ZCPresetClipDetailCtlr() override;

    // Runs the chooser modally; answers the result.
    int32_t editClipDetailForPreset();
    int32_t result() const { return result_; }
    int32_t currPresetIndex() const;
    void okAction();
    void cancelAction();
    // The stack's list changed: the picker follows and selects that preset.
    void presetDetailUpdatedForGroup(int32_t presetNum);
    float calcPresetPickerTargetHeight() const;
    QDialog* panel() const { return panel_; }
    ostrel_views::ZVItemPicker* picker() const { return picker_; }

    // The picker's questions go to the stack's shared preset source.
    int32_t numItemsForPicker(int32_t picker) override;
    QColor colorForItem(int32_t item, int32_t picker) override;
    QString labelForItem(int32_t item, int32_t column, int32_t picker) override;
    QByteArray getPasteboardDataForItemForPicker(int32_t item, int32_t picker) override;
    void pickerItemDoubleClicked(int32_t item, int32_t picker, uint32_t modFlags) override;
    void editItemForPicker(int32_t item, int32_t picker) override;

private:
    void build();
    void finish(int32_t result);

    ZCGroupCtlr* group_;
    QPointer<QDialog> panel_;
    QScrollArea* scroll_ = nullptr;
    ostrel_views::ZVItemPicker* picker_ = nullptr;
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
