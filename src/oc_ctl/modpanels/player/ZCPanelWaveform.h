// ZCPanelWaveform: the kit's audio waveform with the marker-tag interface the binding controller
// binds the sample start and loop markers through. Main thread only.
#pragma once

#include "oc_ctl/panel/ZCAudioViewTags.h"
#include "views/displays/ZVAudioWaveform.h"

#include <QRectF>

#include <cstdint>

namespace ostrel_oc_ctl {

class ZCPanelWaveform : public ostrel_views::ZVAudioWaveform, public ZCWaveformTags {
public:
    using ZVAudioWaveform::ZVAudioWaveform;
    void setSampleStartTag(int32_t tag) override { ZVAudioWaveform::setSampleStartTag(tag); }
    void setLoopStartTag(int32_t tag) override { ZVAudioWaveform::setLoopStartTag(tag); }
    void setLoopEndTag(int32_t tag) override { ZVAudioWaveform::setLoopEndTag(tag); }
};

} // namespace ostrel_oc_ctl
