// ZVRtaReportItem: one recorded parameter track of the RTA report: stack, module, preset and
// parameter names, the recorded length in beats and the number of events, a play/stop button
// (tag -102) and a delete button (tag -101) whose presses go to the list's data source as changes
// of this row.
//
// Threads: main thread only.
#pragma once

#include "base/EntityId.h"
#include "views/lists/ZVListItem.h"

#include <cstdint>

namespace ostrel_views {
class ZVButton;
}

namespace ostrel_oc_ctl {

class ZVRtaReportItem : public ostrel_views::ZVListItem {
    Q_OBJECT

public:
    static constexpr int32_t kTagDelete = -101;
    static constexpr int32_t kTagPlayStop = -102;

    explicit ZVRtaReportItem(QWidget* parent = nullptr);
    ZVRtaReportItem(const QRectF& frame, QWidget* parent);

    void initialize() override;
    void setSelected(bool selected) override;
    void rowControlChanged(int32_t tag, int32_t value) override;
    // Places the buttons for the row's width (the fields follow it themselves).
    void layoutView() override;
    // The buttons keep to the right edge as the list sizes the row.
    void setFrame(const QRectF& frame) override;

    const ostrel_base::EntityId& moduleId() const { return moduleId_; }
    void setModuleId(const ostrel_base::EntityId& id) { moduleId_ = id; }
    int32_t paramId() const { return paramId_; }
    void setParamId(int32_t id) { paramId_ = id; }
    int32_t paramIndex() const { return paramIndex_; }
    void setParamIndex(int32_t index) { paramIndex_ = index; }

    // States 0, 1 and 2 show the images 158, 160 and 159; the button is off limits while the
    // track is queued (1); a state above 2 changes nothing.
    void setPlaybackState(uint32_t state);

    ostrel_views::ZVListTextField* stackField() const { return fields_[0]; }
    ostrel_views::ZVListTextField* moduleField() const { return fields_[1]; }
    ostrel_views::ZVListTextField* presetField() const { return fields_[2]; }
    ostrel_views::ZVListTextField* paramField() const { return fields_[3]; }
    ostrel_views::ZVListTextField* recLengthField() const { return fields_[4]; }
    ostrel_views::ZVListTextField* numEventsField() const { return fields_[5]; }
    ostrel_views::ZVButton* playStopButton() const { return playStop_; }
    ostrel_views::ZVButton* deleteButton() const { return delete_; }

private:
    void setupViews();

    ostrel_base::EntityId moduleId_{};
    int32_t paramId_ = 0;
    int32_t paramIndex_ = -1;
    ostrel_views::ZVListTextField* fields_[6] = {};
    ostrel_views::ZVButton* playStop_ = nullptr;
    ostrel_views::ZVButton* delete_ = nullptr;
};

} // namespace ostrel_oc_ctl
