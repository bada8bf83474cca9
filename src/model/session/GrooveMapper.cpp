// GrooveMapper: the defaults, the setters that keep the table well formed, the table update,
// the mapping of one position and of a clock buffer, the empty stream segment and the row.

#include "model/session/GrooveMapper.h"

#include "base/ClassRow.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "model/device/ModelRows.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_model {

GrooveMapper* GrooveMapper::create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<GrooveMapper>(mm); }

void GrooveMapper::init(uint32_t autorelease)
{
    Object::init(autorelease);
    initSelf();
}

void GrooveMapper::initSelf()
{
    log("GrooveMapper.initSelf\n");
    beats = 1;
    amount = kDefaultAmount;
    std::fill(std::begin(shift), std::end(shift), 0.0f);
    // Swing on the off sixteenths of the beat: steps 1 and 3.
    shift[1] = kDefaultSwing;
    shift[3] = kDefaultSwing;
    update();
}

void GrooveMapper::setBeats(int32_t n) { beats = std::clamp(n, kMinBeats, kMaxBeats); }

void GrooveMapper::setShift(uint32_t step, float percent)
{
    if (step == 0 || step >= kMaxSteps)
        return;
    shift[step] = std::isnan(percent) ? 0.0f : std::clamp(percent, kMinShift, kMaxShift);
}

// Boundary k - 1 is the k-th sixteenth of the pattern moved on by its shift; the last one is
// never moved, so it is exactly the pattern's length. With every shift in [0, 100) each
// boundary lies strictly between the straight grid points around it, so every segment has a
// positive width.
void GrooveMapper::update()
{
    std::fill(std::begin(slope), std::end(slope), 0.0);
    std::fill(std::begin(boundary), std::end(boundary), 0.0);
    std::fill(std::begin(offset), std::end(offset), 0.0);
    const uint32_t steps = getNumSegments();
    double previous = 0.0;
    for (uint32_t k = 1; k <= steps; ++k) {
        const double c = k < steps ? double(shift[k]) * 0.01 : 0.0;
        const double b = 0.25 * (double(k) + c);
        offset[k - 1] = c;
        boundary[k - 1] = b;
        slope[k - 1] = 0.25 / (b - previous);
        previous = b;
    }
}

double GrooveMapper::mapBeat(double x, int32_t* segment) const
{
    const int32_t n = beats;
    const double whole = std::trunc(x);
    const int32_t i = int32_t(whole);
    const int32_t m = ((i % n) + n) % n;
    const double f = double(m) + (x - whole);
    const int32_t last = 4 * n - 1;
    int32_t j = last;
    for (int32_t s = 0; s < last; ++s)
        if (f < boundary[s]) {
            j = s;
            break;
        }
    const double from = j > 0 ? boundary[j - 1] : 0.0;
    const double mapped = double(i - m) + 0.25 * double(j) + (f - from) * slope[j];
    if (segment)
        *segment = j;
    return x + (mapped - x) * double(amount) / 100.0;
}

void GrooveMapper::mapBuffer(RenderContext* context, Port* port, MediaBuffer* beatBuffer) const
{
    MediaBuffer* buffer = beatBuffer ? beatBuffer : (port && context ? port->getBuffer(context) : nullptr);
    if (!context || !buffer || buffer->getElementSize() != sizeof(double) || !buffer->getView())
        return;
    double* positions = static_cast<double*>(buffer->getView());
    const uint32_t frames = std::min(context->getNumCtlFrames(), buffer->getNumFrames());
    for (uint32_t i = 0; i < frames; ++i)
        positions[i] = mapBeat(positions[i]);
}

// --- streaming: an empty segment of its own; a mapper read back has the defaults ---

void GrooveMapper::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    // The object init runs initSelf.
    Object::initFromStream(in, refNum);
    in->nextSegment();
}

void GrooveMapper::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, GrooveMapper::localStreamSize());
}

void GrooveMapper::print()
{
    ostrel_base::outPrintf("GrooveMapper[beats: %d amount: %f]\n", int(beats), double(amount));
}

// --- class row ---

namespace {

// The mapper came after the table had closed: it takes the next place after its last row.
constexpr ostrel_base::ClassRow kGrooveMapperRows[] = {
    ostrel_base::streamableRow<GrooveMapper>(202, "PVA "),
};

} // namespace

ostrel_base::ClassRowList grooveMapperRows()
{
    return ostrel_base::ClassRowList{kGrooveMapperRows, sizeof kGrooveMapperRows / sizeof kGrooveMapperRows[0]};
}

} // namespace ostrel_model
