// What the binding controller needs of the sample views and the sampler keymap: the setters that
// tell such a view which tag carries which of its values. Each family is one small interface the
// view implements; the values themselves then arrive through the kit's tag-addressed calls
// (setFloatValueIndexForTag and the others) like those of any bound widget. Main thread only.
#pragma once

#include <cstdint>

namespace ostrel_oc_ctl {

// A waveform view: sample start and the loop.
class ZCWaveformTags {
public:
    virtual ~ZCWaveformTags() = default;
    virtual void setSampleStartTag(int32_t tag) = 0;
    virtual void setLoopStartTag(int32_t tag) = 0;
    virtual void setLoopEndTag(int32_t tag) = 0;
};

// An overview of a recording: the zoomed range, and for a looper its mode and record state.
class ZCOverviewTags {
public:
    virtual ~ZCOverviewTags() = default;
    virtual void setZoomStartTag(int32_t tag) = 0;
    virtual void setZoomEndTag(int32_t tag) = 0;
    virtual void setLooperModeTag(int32_t tag) = 0;
    virtual void setRecOnTag(int32_t tag) = 0;
    virtual void setClearedTag(int32_t tag) = 0;
};

// A wave view: an overview's range plus the sample bounds, the record position and, for a zone,
// its loop length, quantising and recording links.
class ZCWaveViewTags : public ZCWaveformTags, public ZCOverviewTags {
public:
    virtual void setLoopLengthTag(int32_t tag) = 0;
    virtual void setSampleBoundsModeTag(int32_t tag) = 0;
    virtual void setRecLocTag(int32_t tag) = 0;
    virtual void setEnableRecTag(int32_t tag) = 0;
    virtual void setBoundsQuantTag(int32_t tag) = 0;
    virtual void setZoneLockedToRecTag(int32_t tag) = 0;
};

// The sampler's keymap: a zone's velocity and note ranges.
class ZCKeymapTags {
public:
    virtual ~ZCKeymapTags() = default;
    virtual void setMinVelTag(int32_t tag) = 0;
    virtual void setMaxVelTag(int32_t tag) = 0;
    virtual void setMinNoteNumTag(int32_t tag) = 0;
    virtual void setMaxNoteNumTag(int32_t tag) = 0;
};

} // namespace ostrel_oc_ctl
