#include "module/audio/WaveformSegment.h"

#include "base/ParamValueArray.h"
#include "base/Visitor.h"

namespace ostrel_model {

WaveformSegment* WaveformSegment::create(ostrel_base::MemoryManager* mm, uint32_t firstPoint, uint32_t pointCount,
                                         uint32_t totalPoints)
{
    WaveformSegment* s = Object::construct<WaveformSegment>(mm);
    if (!s)
        return nullptr;
    s->initAutoreleased();
    s->firstPoint = firstPoint;
    s->pointCount = pointCount;
    s->totalPoints = totalPoints;
    return s;
}

void WaveformSegment::deInit()
{
    ostrel_base::releaseAndClear(points);
    Object::deInit();
}

void WaveformSegment::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Object::traverse(visitor, arg);
    if (points)
        visitor->visit(points, arg);
}

ostrel_base::Object* WaveformSegment::clone() { return cloneWithMemoryManager(MM()); }

ostrel_base::Object* WaveformSegment::cloneWithMemoryManager(ostrel_base::MemoryManager* mm)
{
    return create(mm, firstPoint, pointCount, totalPoints);
}

void WaveformSegment::setPoints(ostrel_base::ParamValueArray* array) { ostrel_base::assignRetained(points, array); }

} // namespace ostrel_model
