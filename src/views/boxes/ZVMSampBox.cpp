/*
 * Reports a press to the delegate, then passes it to ZVBox.
 */
#include "views/boxes/ZVMSampBox.h"

namespace ostrel_views {

void ZVMSampBox::mouseDown(const ZVMouseEvent& event)
{
    if (ZVViewDelegate* d = delegate()) d->viewChangedIntValue(tag(), 0);
    ZVBox::mouseDown(event);
}

} // namespace ostrel_views
