#pragma once
// What the small control-voltage building blocks share (clock offset, gate generator, CV
// delay, sample and hold, scale and offset, signal processor, mixer scope, the operators and
// the switches): the object boilerplate of a module type whose own stream segment is a header
// only, and the render helpers that read a port's samples safely. Each of these modules runs on
// every control frame of every cycle, so the helpers are inline and never log or allocate.
//
// Threads: the object operations run in the domain that holds the module; the render helpers
// on the engine's render thread.

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "model/framework/StandardModule.h"
#include "module/ModuleKit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace ostrel_module {

// The module type `Derived` names itself as ModuleKit asks; what an empty-segment module adds
// to the kit (its stream segment, no wiring of its own) lives here. `Base` is the standard
// module or a class shared by several such types.
template <class Derived, class Base = ostrel_model::StandardModule>
class CvModule : public ModuleKit<Derived, Base> {
public:
    // Its own segment is a header only.
    static constexpr uint32_t kEmptySegmentSize = 8;

    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override
    {
        // The standard module's reading runs initSelf, which clears the own fields.
        Base::initFromStream(in, refNum);
        this->logAt(ostrel_base::kLogTrace, "%s.initFromStream\n", Derived::kClassName);
        in->nextSegment();
    }
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        Base::writeToStream(out);
        out->writeSegmentHeader(this, kEmptySegmentSize);
    }
    uint32_t localStreamSize() override { return kEmptySegmentSize; }
    uint32_t streamSize() override { return Base::streamSize() + kEmptySegmentSize; }
    // Nothing of its own to wire; a shared base's wiring stays.
    void autoConnect() override
    {
        if constexpr (!std::is_same_v<Base, ostrel_model::StandardModule>)
            Base::autoConnect();
    }

protected:
    CvModule() = default;
};

// --- render helpers ---

// The samples of a port buffer and how many frames they hold; null (0 frames) without one.
struct CvView {
    float* samples = nullptr;
    uint32_t frames = 0;
};

inline CvView cvView(ostrel_model::MediaBuffer* buffer)
{
    CvView v;
    if (buffer && buffer->getType() != ostrel_model::MediaBuffer::kMediaMidi && buffer->getView() &&
        buffer->getElementSize() == sizeof(float)) {
        v.samples = static_cast<float*>(buffer->getView());
        v.frames = buffer->getNumFrames();
    }
    return v;
}

// A clock buffer carries one beat position (a double) per control frame.
struct ClockView {
    const double* beats = nullptr;
    uint32_t frames = 0;
};

inline ClockView clockView(ostrel_model::MediaBuffer* buffer)
{
    ClockView v;
    if (buffer && buffer->getView() && buffer->getElementSize() == sizeof(double)) {
        v.beats = static_cast<const double*>(buffer->getView());
        v.frames = buffer->getNumFrames();
    }
    return v;
}

// An input read frame by frame: an unconnected port (no buffer, or fewer frames than the
// cycle) reads 0 beyond what it holds, never past its end.
inline float cvAt(const CvView& v, uint32_t i) { return i < v.frames ? v.samples[i] : 0.0f; }

// Zeroes the first `n` frames of an output, as far as the buffer reaches.
inline void zeroCv(const CvView& v, uint32_t n)
{
    if (v.samples)
        std::memset(v.samples, 0, sizeof(float) * std::min(n, v.frames));
}

// The operators' stand-ins for unconnected inputs: `N` CV buffers that each hold the engine
// context's control frames per buffer. They are made in production set-up and made anew when
// the buffer size changes (never on the render path); `frames` is 0 until they exist.
template <uint32_t N>
struct StandInBuffers {
    ostrel_model::MediaBuffer* buffers[N] = {};
    uint32_t frames = 0;

    void release()
    {
        for (ostrel_model::MediaBuffer*& b : buffers)
            ostrel_base::releaseAndClear(b);
        frames = 0;
    }
    // Buffers of the context's size; those already of that size are kept.
    void fit(ostrel_base::MemoryManager* mm, ostrel_model::EngineContext* context)
    {
        const uint32_t want = context ? context->getCtlBufferSize() : 0;
        if (want == frames && buffers[0])
            return;
        release();
        if (want == 0)
            return;
        for (ostrel_model::MediaBuffer*& b : buffers) {
            b = ostrel_model::MediaBuffer::create(mm, ostrel_model::MediaBuffer::kMediaCv, sizeof(float), want);
            if (!b) {
                release();
                return;
            }
            b->retain();
        }
        frames = want;
    }
    void visit(ostrel_base::Visitor* visitor, void* arg)
    {
        for (ostrel_model::MediaBuffer* b : buffers)
            if (b)
                visitor->visit(b, arg);
    }
    // Stand-in `k` filled with `value` for `n` frames (n <= frames), as a view.
    CvView fill(uint32_t k, float value, uint32_t n)
    {
        float* samples = static_cast<float*>(buffers[k]->getData());
        std::fill(samples, samples + n, value);
        return CvView{samples, n};
    }
};

// An input of an operator: its port's samples when it is connected and holds the cycle's
// frames, else null (the caller stands in for it).
inline CvView connectedInput(ostrel_model::StandardModule* module, ostrel_model::RenderContext* context,
                             uint32_t index, uint32_t n, bool* connected)
{
    ostrel_model::Port* port = module->getPort(ostrel_model::Port::kTypeCv, ostrel_model::Port::kDirInput, index);
    *connected = port && port->getNumConnections() > 0;
    if (!*connected)
        return CvView{};
    CvView v = cvView(port->readBuffer(context));
    return v.frames >= n ? v : CvView{};
}

// The port reads of an operator with `Inputs` CV inputs and one CV output, kept from cycle to
// cycle: while no read can have moved (Port::steadyReadGeneration), a read that writes nothing
// hands out the same buffer, so the cycle takes it from here instead of asking the port. An
// input whose read writes (a sum of several sources) is read through its port every cycle.
// Only the buffers are kept: their views can move from cycle to cycle (buffer windows).
template <uint32_t Inputs>
struct CvOperatorReads {
    uint64_t generation = 0; // 0: nothing kept
    ostrel_model::MediaBuffer* output = nullptr;
    bool outputSteady = false;
    ostrel_model::MediaBuffer* inputs[Inputs] = {};
    bool connected[Inputs] = {};
    bool inputSteady[Inputs] = {};

    // The reads anew when the ports' generation moved; a load and a compare otherwise.
    void update(ostrel_model::StandardModule* module, ostrel_model::RenderContext* context)
    {
        if (generation != ostrel_model::Port::steadyReadGeneration())
            retake(module, context);
    }
    void forget() { generation = 0; }
    CvView outputView(ostrel_model::StandardModule* module, ostrel_model::RenderContext* context) const
    {
        using ostrel_model::Port;
        if (outputSteady)
            return keptView(output);
        return cvView(module->getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, 0));
    }
    // As connectedInput: the samples of input `k` when it is connected and holds `n` frames,
    // else null; `*isConnected` whether it is connected.
    CvView inputView(ostrel_model::StandardModule* module, ostrel_model::RenderContext* context, uint32_t k,
                     uint32_t n, bool* isConnected) const
    {
        if (!inputSteady[k])
            return connectedInput(module, context, k, n, isConnected);
        *isConnected = connected[k];
        if (!connected[k])
            return CvView{};
        const CvView v = keptView(inputs[k]);
        return v.frames >= n ? v : CvView{};
    }

private:
    // cvView of a kept buffer: its kind and element size were looked at when it was kept
    // (neither changes in a buffer's life), its view is taken now.
    static CvView keptView(ostrel_model::MediaBuffer* buffer)
    {
        CvView v;
        if (buffer) {
            v.samples = static_cast<float*>(buffer->getView());
            v.frames = v.samples ? buffer->getNumFrames() : 0;
        }
        return v;
    }
    // The buffer when cvView can read it, else null.
    static ostrel_model::MediaBuffer* cvReadable(ostrel_model::MediaBuffer* buffer)
    {
        return buffer && buffer->getType() != ostrel_model::MediaBuffer::kMediaMidi &&
                       buffer->getElementSize() == sizeof(float)
                   ? buffer
                   : nullptr;
    }
    [[gnu::noinline]] void retake(ostrel_model::StandardModule* module, ostrel_model::RenderContext* context)
    {
        using ostrel_model::Port;
        // The generation before the reads, as Port::readAndRemember takes it: a change during
        // the reads is seen on the next cycle.
        generation = Port::steadyReadGeneration();
        Port* out = module->getPort(Port::kTypeCv, Port::kDirOutput, 0);
        outputSteady = out && out->readWritesNothing();
        output = outputSteady ? cvReadable(out->readBuffer(context)) : nullptr;
        for (uint32_t k = 0; k < Inputs; ++k) {
            Port* in = module->getPort(Port::kTypeCv, Port::kDirInput, k);
            connected[k] = in && in->getNumConnections() > 0;
            inputSteady[k] = in && in->readWritesNothing();
            inputs[k] = inputSteady[k] && connected[k] ? cvReadable(in->readBuffer(context)) : nullptr;
        }
    }
};

} // namespace ostrel_module
