/*
 * Turns a module's value array into the float samples that the inherited waveform view shows,
 * converting integer values on the way.
 */
#include "oc_ctl/modpanels/player/ZCPanelWaveform.h"

#include "base/Object.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"

#include <vector>

namespace ostrel_oc_ctl {

bool ZCPanelWaveform::showPicture(ostrel_base::Object* values)
{
    auto* list = dynamic_cast<ostrel_base::ParamValueArray*>(values);
    // A null object fails this cast too, and the view is then left untouched.
    if (!list) return false;
    std::vector<float> v;
    v.reserve(list->getCount());
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        const ostrel_base::ParamValue p = list->getValue(i);
        v.push_back(p.isFloat() ? p.getFloat() : float(p.getInt()));
    }
    return setAudioSamples(v.data(), int32_t(v.size()));
}

} // namespace ostrel_oc_ctl
