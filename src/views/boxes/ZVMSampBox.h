// ZVMSampBox: the background box of the sampler's zone and buffer panels. A press anywhere on it
// is first reported to the delegate (viewChangedIntValue with the box's tag and 0), so that a click
// anywhere on a zone's or a buffer's panel selects that zone or buffer; the box's own handling
// follows. Main thread only.
#pragma once

#include "views/boxes/ZVBox.h"

namespace ostrel_views {

class ZVMSampBox : public ZVBox {
    Q_OBJECT

public:
    using ZVBox::ZVBox;

    // A box that draws no background (a buffer's main view) leaves its pixels to what is below.
    bool isOpaque() const override { return drawBackground(); }

protected:
    void mouseDown(const ZVMouseEvent& event) override;
};

} // namespace ostrel_views
