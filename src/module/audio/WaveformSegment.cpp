/*
 * Carries a request for waveform points and its answer in one reference-counted object that can be
 * cloned, visited and streamed. The point buffer is the only object it owns: setPoints retains it,
 * deInit releases it, and cloning copies it. In a stream the buffer is a separate record, and the
 * segment itself holds just a reference to it.
 */
#include "module/audio/WaveformSegment.h"

#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/Visitor.h"

#include <cmath>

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
    visitor->apply(this, arg);
    if (points)
        visitor->visit(points, arg);
}

ostrel_base::Object* WaveformSegment::clone() { return cloneWithMemoryManager(MM()); }

ostrel_base::Object* WaveformSegment::cloneWithMemoryManager(ostrel_base::MemoryManager* mm)
{
    WaveformSegment* copy = create(mm, firstPoint, pointCount, totalPoints);
    if (!copy)
        return nullptr;
    copy->value = value;
    // The buffer is cloned rather than shared, so filling the copy's points leaves the original's
    // alone.
    if (points)
        copy->setPoints(static_cast<ostrel_base::ParamValueArray*>(points->cloneWithMemoryManager(mm)));
    return copy;
}

// Counts the buffer's record too, because writeReferencedObjects writes it beside this one.
uint32_t WaveformSegment::totalStreamSize() { return streamSize() + ostrel_base::totalStreamSizeOf(points); }

void WaveformSegment::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    if (points)
        out->writeObject(points);
}

void WaveformSegment::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The five fields below take 4 bytes each, which with the 8-byte header makes the 28 of
    // kSegmentSize. A new field must change that size and be read in initFromStream at the same
    // place in the order.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(firstPoint);
    out->writeUInt(pointCount);
    out->writeUInt(totalPoints);
    out->writeFloat(value);
    out->writeObjectRef(points);
}

void WaveformSegment::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    // Drops a buffer already held before the field is overwritten below, which would otherwise
    // leak it.
    ostrel_base::releaseAndClear(points);
    in->nextSegment();
    firstPoint = in->readUIntOrDefault(0);
    pointCount = in->readUIntOrDefault(0);
    totalPoints = in->readUIntOrDefault(0);
    const float v = in->readFloatOrDefault(0.0f);
    // NaN and infinity from the stream become 0, so getValue yields a finite number after loading.
    value = std::isfinite(v) ? v : 0.0f;
    points = in->readHeldObjectRefOf<ostrel_base::ParamValueArray>();
}

void WaveformSegment::setPoints(ostrel_base::ParamValueArray* array) { ostrel_base::assignRetained(points, array); }

} // namespace ostrel_model
