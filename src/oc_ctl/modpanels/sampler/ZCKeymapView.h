// ZCKeymapView: the sampler's keymap as the binding controller takes it. The widget kit's keymap
// knows nothing of the controllers; this adds the small tag interface through which the binding
// controller hands it the tags of the four zone bounds, so a panel's layout makes this class where
// its keymap goes. Main thread only.
#pragma once

#include "oc_ctl/panel/ZCAudioViewTags.h"
#include "views/displays/ZVKeymap.h"

namespace ostrel_oc_ctl {

class ZCKeymapView : public ostrel_views::ZVKeymap, public ZCKeymapTags {
public:
    using ZVKeymap::ZVKeymap;

    void setMinVelTag(int32_t tag) override { ZVKeymap::setMinVelTag(tag); }
    void setMaxVelTag(int32_t tag) override { ZVKeymap::setMaxVelTag(tag); }
    void setMinNoteNumTag(int32_t tag) override { ZVKeymap::setMinNoteNumTag(tag); }
    void setMaxNoteNumTag(int32_t tag) override { ZVKeymap::setMaxNoteNumTag(tag); }
};

} // namespace ostrel_oc_ctl
