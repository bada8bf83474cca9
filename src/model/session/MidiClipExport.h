#pragma once
// Writing a clip of MIDI events to a Standard MIDI File away from the render thread. A module
// that exports (a note sequencer writing its steps) collects the events on the engine's
// thread into a MidiClip, each at its beat, and sends the clip with the file's path to the
// hub in one command; the dispatcher checks the payload, writes the file and answers the
// module with the outcome. The file is made beside its target and renamed over it only when
// it was written whole, so a failed export leaves no file, or the old one as it was.
//
// Threads: collecting (addEvent) on the engine's thread from its memory manager; checking and
// writing (checkPayload, writeFile) on the dispatcher's thread: they do file I/O.

#include <cstdint>
#include <string>

namespace ostrel_base {
class Event;
class MemoryManager;
class String;
} // namespace ostrel_base

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {

class MidiClip;

struct MidiClipExport {
    // Module -> hub: a StandardCommand whose argument object is the path (a String) and whose
    // value object is the clip; the clip's length in beats is where the track ends.
    static constexpr uint32_t kExportMidiClip = 8021;
    // Hub -> the command's source: a StandardMessage carrying the path and an Integer status.
    static constexpr uint32_t kExportMidiClipDone = 8022;
    static constexpr uint32_t kTicksPerQuarter = 960;

    // Outcomes of an export (the status of the answer).
    static constexpr int32_t kWritten = 0;
    // The command carried no path, no clip, a beat that is not a finite number at or above 0,
    // or an item that is not a MIDI event.
    static constexpr int32_t kRefused = 1;
    // The file could not be made in the target's folder.
    static constexpr int32_t kCannotCreate = 2;
    // A write, the sync or the final rename failed; the target is as it was.
    static constexpr int32_t kWriteFailed = 3;

    // Appends `event` (kept, not cloned) at `beat`: items stay in the order added, the ones of
    // the same beat too, and the location is the beat itself. False when the clip is full.
    static bool addEvent(MidiClip* clip, ostrel_event::MidiEvent* event, double beat);

    // kWritten when the payload can be written; otherwise kRefused with the reason in *why.
    static int32_t checkPayload(ostrel_base::String* path, MidiClip* clip, const char** why);

    // Writes the clip (its events in beat order, the ones of one beat in the order added,
    // open notes ended at its length) to `path` at 960 ticks per quarter. A status above;
    // *sysError gets the system's error number of a failure when there is one.
    static int32_t writeFile(ostrel_base::MemoryManager* mm, MidiClip* clip, const std::string& path,
                             int* sysError);
};

} // namespace ostrel_model
