// What the step rows ask of their controller beyond the common delegate protocol: auditioning a
// step while the mouse holds it. A controller that auditions derives from this as well as from
// ZVViewDelegate; the rows find it on their delegate and send nothing to one that lacks it.
#pragma once

#include "views/ZVViewDelegate.h"

#include <cstdint>

namespace ostrel_views {

class ZVStepPlayDelegate {
public:
    virtual ~ZVStepPlayDelegate() = default;
    // Option-click (slider rows) or shift-option-click (matrix rows) on a step.
    virtual void playStep(int32_t /*step*/) {}
    // The mouse-up that ends an audition.
    virtual void stopStepPlay() {}
};

// The delegate's audition side, or none.
inline ZVStepPlayDelegate* zvStepPlayer(ZVViewDelegate* delegate)
{
    return dynamic_cast<ZVStepPlayDelegate*>(delegate);
}

} // namespace ostrel_views
