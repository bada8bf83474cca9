// ZCPanelWaveform: the kit's audio waveform with the marker-tag interface the binding controller
// binds the sample start and loop markers through. Main thread only.
#pragma once

#include "oc_ctl/panel/ZCAudioViewTags.h"
#include "views/displays/ZVAudioWaveform.h"

#include <QRectF>

#include <cstdint>

namespace ostrel_base {
class Object;
}

namespace ostrel_oc_ctl {

class ZCPanelWaveform : public ostrel_views::ZVAudioWaveform, public ZCWaveformTags {
public:
    using ZVAudioWaveform::ZVAudioWaveform;
    void setSampleStartTag(int32_t tag) override { ZVAudioWaveform::setSampleStartTag(tag); }
    void setLoopStartTag(int32_t tag) override { ZVAudioWaveform::setLoopStartTag(tag); }
    void setLoopEndTag(int32_t tag) override { ZVAudioWaveform::setLoopEndTag(tag); }
    // A module's picture (a value array, each value in order) shown; anything else is dropped.
    // Answers whether it was taken.
    bool showPicture(ostrel_base::Object* values);
};

} // namespace ostrel_oc_ctl
