#pragma once
// The delay line of a stack's output module: the module's audio goes in, the same audio a set
// number of frames later comes out. The line is made of DSP nodes, which live in a layer
// above this one; that layer installs the factory at start-up (GroupOut::setDelayLineFactory),
// so the output module builds its line without depending on the node layer. Without a
// factory the module simply has no delay.
//
// Threads: engine domain only. render runs on the render thread and never allocates, locks or
// logs; lines are made and re-sized between render calls (set-up, or under the model lock).

#include "base/Object.h"

#include <cstdint>

namespace ostrel_model {

class EngineContext;
class MediaBuffer;
class RenderContext;

class GroupDelayLine : public ostrel_base::Object {
public:
    // Starts the line's cycle, hands `input` (an audio buffer) in and renders the delayed
    // audio; answers the line's own output buffer (two channels, the engine's audio frames),
    // or null when nothing could be rendered.
    virtual MediaBuffer* render(RenderContext* renderContext, MediaBuffer* input) = 0;
    // The delay in frames (kept inside the line), and the line restarted from silence.
    virtual void setDelayLength(uint32_t frames) = 0;
    virtual uint32_t getDelayLength() = 0;
    // New output buffer for the engine's new buffer size.
    virtual void reinitializeBuffers(EngineContext* engineContext) = 0;
};

// Builds a line of two seconds for the engine context from `mm`; retained by the caller
// (count 1), or null.
using GroupDelayLineFactory = GroupDelayLine* (*)(ostrel_base::MemoryManager* mm, EngineContext* engineContext);

} // namespace ostrel_model
