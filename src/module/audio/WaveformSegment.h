#pragma once
// A request for a piece of a waveform picture, and the answer to it: the first point, the
// number of points wanted and the number of points the whole picture has; the answer is a
// copy of the request whose point buffer holds the minimum and the maximum of each point
// (2 x count floats). Panels ask sample-playing modules for it (property 1506). A spare value
// travels with it. It streams (its class record is row 167, "WaveSeg") so that it can cross to
// a panel in another process.
//
// Threads: made by the asking domain, answered by the module's domain; one thread at a time.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ParamValueArray;
}

namespace ostrel_model {

class WaveformSegment : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("wvsg");
    static constexpr const char* kClassName = "WaveformSegment";
    static constexpr const char* kShortName = "WaveSeg";
    // Own segment: header, first point, count, total, the spare value, the points' reference.
    static constexpr uint32_t kSegmentSize = 8 + 20;

    // Autoreleased; no point buffer.
    static WaveformSegment* create(ostrel_base::MemoryManager* mm, uint32_t firstPoint, uint32_t pointCount,
                                   uint32_t totalPoints);
    static WaveformSegment* cast(Object* o) { return ostrel_base::objectCast<WaveformSegment>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    // The four numbers and a copy of the point buffer, owned by the copy.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;

    uint32_t getFirstPoint() const { return firstPoint; }
    uint32_t getPointCount() const { return pointCount; }
    uint32_t getTotalPoints() const { return totalPoints; }
    float getValue() const { return value; }
    void setValue(float v) { value = v; }
    ostrel_base::ParamValueArray* getPoints() const { return points; }
    // Retained; the old buffer released.
    void setPoints(ostrel_base::ParamValueArray* array);

private:
    uint32_t firstPoint = 0;
    uint32_t pointCount = 0;
    uint32_t totalPoints = 0;
    float value = 0.0f;
    ostrel_base::ParamValueArray* points = nullptr;
};

} // namespace ostrel_model
