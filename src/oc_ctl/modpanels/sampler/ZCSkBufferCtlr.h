// ZCSkBufferCtlr: the buffer side of one sample-kit part, the row of the kit's part list. It is
// the sampler's buffer panel in the kit's layout ("ZarizaZezBufferPanelsProto"): the waveform on
// the left and two host boxes on the right into which the part's zone panel puts its tab row and
// its controls. A kit part always plays its own buffer, so the row makes no zones from dropped
// files, offers no contextual audio menu, always shows its sample and loop markers and never
// names a current zone; it carries no neon frame and keeps its waveform at the layout's width,
// shrunk to a strip when the part is collapsed.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/editors/audio/ZCBufferCtlr.h"

namespace ostrel_views {
class ZVBevel;
class ZVBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCSkBufferCtlr : public ZCBufferCtlr {
public:
    ZCSkBufferCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                   const QString& refStr, uint32_t bufferIndex);
    ~ZCSkBufferCtlr() override;

    // ---- the buffer panel's hooks ----
    void loadPrimaryNib() override;
    bool enableNeon() const override { return false; }
    bool allowContextualAudioMenu() const override { return false; }
    void setCurrZoneName(const QString& /*name*/) override {}
    void updateWaveformWidth() override {}
    void hideSampleLoopMarkers() override {}
    void subclassUpdateLayout() override;

    // The three divider lines of the row, made once.
    void layoutBevels();
    // The row's layout for its height: a collapsed part hides the overview and keeps a strip of
    // waveform; an expanded one shows both.
    void updateListItemLayout(float itemHeight, bool collapsed);

    ostrel_views::ZVBox* zoneTabsBox() const { return zoneTabsBox_; }
    ostrel_views::ZVBox* zoneCtlsBox() const { return zoneCtlsBox_; }
    ostrel_views::ZVBevel* bevel(int i) const { return i >= 0 && i < 3 ? bevels_[i] : nullptr; }

    // Puts a zone panel's host box into one of this row's boxes, filling it.
    static void setBoxContent(ostrel_views::ZVBox* host, QWidget* content);

private:
    ostrel_views::ZVBox* zoneTabsBox_ = nullptr;
    ostrel_views::ZVBox* zoneCtlsBox_ = nullptr;
    ostrel_views::ZVBevel* bevels_[3] = {nullptr, nullptr, nullptr};
};

} // namespace ostrel_oc_ctl
