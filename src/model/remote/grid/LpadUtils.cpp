/*
 * Builds the classic Launchpad's LED messages as MIDI events and returns them without sending;
 * right-hand buttons reuse the pad maker.
 */
#include "model/remote/grid/LpadUtils.h"

#include "event/MidiEvent.h"

namespace ostrel_model {

using ostrel_event::MidiEvent;

// MidiEvent keeps data values in 0..1: the code over 127 is the byte that reaches the device.
ostrel_event::MidiEvent* LpadUtils::makeGridNote(ostrel_base::MemoryManager* mm, uint32_t row, uint32_t col,
                                                 uint32_t colour)
{
    // Pad (2, 3) is note 35. Neither row nor column is checked, and column 16 would run into the
    // next row.
    return MidiEvent::createNoteOn(mm, 0, float(row * 16 + col), float(colour) / 127.0f);
}

ostrel_event::MidiEvent* LpadUtils::makeTopButtonCC(ostrel_base::MemoryManager* mm, uint32_t index, uint32_t colour)
{
    return MidiEvent::createControlChange(mm, 0, kFirstTopController + index, float(colour) / 127.0f);
}

ostrel_event::MidiEvent* LpadUtils::makeSceneButtonNote(ostrel_base::MemoryManager* mm, uint32_t index,
                                                        uint32_t colour)
{
    // Button 2 becomes note 2 x 16 + 8 = 40.
    return makeGridNote(mm, index, kSceneColumn, colour);
}

} // namespace ostrel_model
