// ZCPickFactoryPresetCtlr: the modal list of a plug-in's factory presets, one row per preset
// (names and preset numbers kept side by side), with OK and Cancel. It opens on the first
// preset and keeps the last selection between runs; the rows are drawn only where they show,
// so a plug-in with thousands of presets opens as fast as one with twenty.
//
// Threads: main thread only.
#pragma once

#include "views/ZVViewDelegate.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <vector>

class QScrollArea;

namespace ostrel_views {
class ZVBox;
class ZVItemPicker;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCPickFactoryPresetCtlr : public ostrel_views::ZVViewDelegate {
public:
    static constexpr float kItemHeight = 15;
    static constexpr float kPickerWidth = 280;
    static constexpr float kColumnWidth = 200;
    static constexpr const char* kLayoutName = "PickFactoryPresetProto";

    ZCPickFactoryPresetCtlr(const QStringList& names, const std::vector<int32_t>& numbers);
    ~ZCPickFactoryPresetCtlr() override;
    ZCPickFactoryPresetCtlr(const ZCPickFactoryPresetCtlr&) = delete;
    ZCPickFactoryPresetCtlr& operator=(const ZCPickFactoryPresetCtlr&) = delete;

    // Runs the list modally; answers the result (1 OK, 0 Cancel).
    int32_t runModal();
    void okAction();
    void cancelAction();
    int32_t result() const { return result_; }
    // The chosen preset's number and name (the first preset's before any choice).
    int32_t currPresetNum() const;
    QString currPresetName() const;
    float calcPresetPickerTargetHeight() const;
    void setDelegate(void* delegate) { delegate_ = delegate; }

    QDialog* panel() const { return detailPanel_; }
    ostrel_views::ZVItemPicker* picker() const { return presetPicker_; }
    const QStringList& presetNames() const { return presetNames_; }

    // The picker's data source.
    int32_t numItemsForPicker(int32_t picker) override;
    int32_t numColumnsForPicker(int32_t /*picker*/) { return 1; }
    using ostrel_views::ZVViewDelegate::widthForColumn;
    float widthForColumn(int32_t /*column*/) { return kColumnWidth; }
    QString labelForItem(int32_t item, int32_t column, int32_t picker) override;
    QColor textColorForItem(int32_t /*item*/, int32_t /*picker*/) { return QColor(Qt::black); }
    void pickerItemDoubleClicked(int32_t item, int32_t picker, uint32_t modFlags) override;

private:
    QPointer<QDialog> detailPanel_;
    ostrel_views::ZVBox* boxView_ = nullptr;
    QScrollArea* presetScrollView_ = nullptr;
    ostrel_views::ZVItemPicker* presetPicker_ = nullptr;
    QStringList presetNames_;
    std::vector<int32_t> presetNumbers_;
    int32_t result_ = 0;
    void* delegate_ = nullptr; // kept for the caller, not used
};

} // namespace ostrel_oc_ctl
