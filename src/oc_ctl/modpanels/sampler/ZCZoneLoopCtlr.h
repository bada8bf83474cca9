// ZCZoneLoopCtlr: the zone panel of a loop zone (zone type 1), the playback of a buffer that
// records in loop mode. Its column keeps the zone's mix strip without the play and loop-mode
// buttons; its sample strip carries the looper's transport: record, overdub, multiply and replace
// (each stays on until pressed again) and undo, redo and clear (on while held).
//
// The looper's functions are buffer parameters, so the seven buttons are bound at the buffer the
// zone plays (its "Curr Buffer For Zone", 5002) and follow it when the zone changes buffer; a
// renumbered zone keeps them, since its buffer stays the same.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/sampler/ZCZoneCtlr.h"

#include <array>

namespace ostrel_oc_ctl {

class ZCZoneLoopCtlr : public ZCZoneCtlr {
public:
    struct LooperButtonRow {
        const char* role;
        uint32_t param;
        uint32_t mode; // 0 toggle, 1 momentary
        uint32_t imageOff, imageOn, imageDisabled;
    };
    static const std::array<LooperButtonRow, 7>& looperButtons();

    ZCZoneLoopCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                   const QString& refStr, uint32_t zoneIndex);
    ~ZCZoneLoopCtlr() override = default;

    void loadPrimaryNib() override;
    void setupUiComponents() override;
    void removeFromSuperviews() override {}
    void layoutBevels() {}
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;

    // The buffer the looper buttons act on now.
    int32_t looperBufferIndex() const { return looperBuffer_; }
    ostrel_views::ZVButton* looperButton(int i) const { return i >= 0 && i < 7 ? buttons_[size_t(i)] : nullptr; }
    QWidget* widget(const char* role) const { return outlet(role); }

private:
    void pointLooperButtonsAt(int32_t buffer);

    std::array<ostrel_views::ZVButton*, 7> buttons_{};
    int32_t looperBuffer_ = 0;
};

} // namespace ostrel_oc_ctl
