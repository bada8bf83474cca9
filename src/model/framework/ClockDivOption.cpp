/*
 * Holds the score of one clock division and orders it against others through compareTo; the
 * division itself takes no part in the order.
 */
#include "model/framework/ClockDivOption.h"

#include "base/Log.h"

namespace ostrel_model {

ClockDivOption* ClockDivOption::create(ostrel_base::MemoryManager* mm, uint32_t clockDiv, uint32_t numBelow,
                                       float deviation)
{
    ClockDivOption* option = ostrel_base::create<ClockDivOption>(mm);
    if (option) {
        option->clockDiv = clockDiv;
        option->numBelow = numBelow;
        option->deviation = deviation;
    }
    return option;
}

int32_t ClockDivOption::compareTo(Object* other)
{
    auto* that = dynamic_cast<ClockDivOption*>(other);
    if (!that)
        return Object::compareTo(other);
    // Compared rather than subtracted, since an unsigned difference would wrap. A count of 2 with
    // deviation 0.4 sorts before a count of 3 with deviation 0.1.
    if (numBelow != that->numBelow)
        return numBelow < that->numBelow ? -1 : 1;
    if (deviation < that->deviation)
        return -1;
    if (deviation > that->deviation)
        return 1;
    return 0;
}

void ClockDivOption::print()
{
    ostrel_base::outPrintf("ClockDivOption[div: %u below: %u deviation: %f]\n", clockDiv, numBelow,
                           double(deviation));
}

} // namespace ostrel_model
