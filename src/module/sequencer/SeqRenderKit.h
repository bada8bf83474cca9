#pragma once
// What the note sequencers' renders share: a port buffer's samples as a render reads them, and a
// frame's MIDI input gathered for recording. Render thread: the clones come from the domain's
// pools.

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"

#include <cstdint>

namespace ostrel_module {

// A port's buffer of this render, and its samples when they are of type T; null without.
template <class T>
T* seqPortSamples(ostrel_model::MediaBuffer* buffer, uint32_t frames)
{
    if (!buffer || buffer->getType() == ostrel_model::MediaBuffer::kMediaMidi || buffer->getElementSize() != sizeof(T) ||
        buffer->getNumFrames() < frames)
        return nullptr;
    return static_cast<T*>(buffer->getView());
}

// The frame's MIDI events appended, as clones, to `list`; answers whether it holds any.
inline bool seqCollectFrameEvents(ostrel_model::MediaBuffer* midiIn, uint32_t frame, ostrel_base::ArrayList* list)
{
    if (!list)
        return false;
    if (midiIn)
        for (ostrel_model::MidiFrameCursor it(midiIn, frame); ostrel_event::MidiEvent* e = it.next();)
            // A full record list (grid presses waiting while the clock stood) is not grown here.
            if (ostrel_event::MidiEvent* copy = list->size() < list->getCapacity() ? e->clone() : nullptr) {
                copy->setNext(nullptr);
                list->add(copy);
            }
    return list->size() > 0;
}

} // namespace ostrel_module
