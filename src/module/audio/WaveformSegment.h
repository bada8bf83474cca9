#pragma once
// A request for a piece of a waveform picture, and the answer to it: the first point, the
// number of points wanted and the number of points the whole picture has; the answer is a
// copy of the request whose point buffer holds the minimum and the maximum of each point
// (2 x count floats). Panels ask sample-playing modules for it (property 1506).
//
// Never streamed: it only travels inside events between domains.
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
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("wfsg");
    static constexpr const char* kClassName = "WaveformSegment";

    // Autoreleased; no point buffer.
    static WaveformSegment* create(ostrel_base::MemoryManager* mm, uint32_t firstPoint, uint32_t pointCount,
                                   uint32_t totalPoints);
    static WaveformSegment* cast(Object* o) { return ostrel_base::objectCast<WaveformSegment>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // The request's three numbers; the point buffer is not copied.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;

    uint32_t getFirstPoint() const { return firstPoint; }
    uint32_t getPointCount() const { return pointCount; }
    uint32_t getTotalPoints() const { return totalPoints; }
    ostrel_base::ParamValueArray* getPoints() const { return points; }
    // Retained; the old buffer released.
    void setPoints(ostrel_base::ParamValueArray* array);

private:
    uint32_t firstPoint = 0;
    uint32_t pointCount = 0;
    uint32_t totalPoints = 0;
    ostrel_base::ParamValueArray* points = nullptr;
};

} // namespace ostrel_model
