#pragma once
// The readers of one module file and one standard MIDI file. They stand above the support
// folders because they make what they read: a module (through its wrapper) and MIDI events.
// Each call takes the memory manager of the calling domain for the objects it returns and
// keeps no state.
//
// Threads: the dispatcher and the interface; these touch the disk, so never the render
// thread.

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class MemoryManager;
} // namespace ostrel_base

namespace ostrel_model {
class Module;
}

namespace ostrel_model::CadmoFileUtils {

// The largest standard MIDI file read, and the zeroed bytes read after its data, so a
// reader that runs past the end of a damaged file meets zeros rather than stale memory.
inline constexpr uint64_t kMaxMidiFileSize = 5242880;
inline constexpr uint32_t kMidiFileSlack = 64;
// Error codes of readMidiFile: its own, then the reader's refusals passed on as 10 plus the
// reader's code (MidiFileReader::kErr...).
inline constexpr int32_t kMidiFileOk = 0;
inline constexpr int32_t kMidiFileBadSize = 1;   // empty, missing or larger than 5 MiB
inline constexpr int32_t kMidiFileCannotOpen = 2;
inline constexpr int32_t kMidiFileNoMemory = 3;
inline constexpr int32_t kMidiFileReaderBase = 10;
inline constexpr int32_t kMidiFileTruncated = kMidiFileReaderBase + 1;     // cut off inside a chunk or event
inline constexpr int32_t kMidiFileNotMidi = kMidiFileReaderBase + 2;       // does not start with "MThd"
inline constexpr int32_t kMidiFileBadHeader = kMidiFileReaderBase + 3;     // a header chunk under 6 bytes
inline constexpr int32_t kMidiFileZeroDivision = kMidiFileReaderBase + 4;  // 0 ticks per quarter note
inline constexpr int32_t kMidiFileSmpte = kMidiFileReaderBase + 5;         // time in SMPTE frames
inline constexpr int32_t kMidiFileNoTrack = kMidiFileReaderBase + 7;       // no track chunk where one should be
inline constexpr int32_t kMidiFileBadVarLen = kMidiFileReaderBase + 8;     // a variable-length number too long
// Why a code of readMidiFile failed, in words for the user ("" for kMidiFileOk).
const char* midiFileErrorText(int32_t code);

// The module of a module file: the one held by the last ModuleWrapper in it (null when there
// is none, the file is missing or its magic is not the text stream's). Entities the file
// creates get `entityScope`. The module is autoreleased in `mm`.
Module* readModule(ostrel_base::MemoryManager* mm, const char* path, uint32_t entityScope);

// The events of a standard MIDI file of 1 byte to 5 MiB: those of its first track, or of
// its second when the first has none. `error` gets kMidiFileOk or one of the codes above.
// A file that cannot be read, or that the reader refuses (not MIDI, an unusable header, no
// track), gives null; a track damaged partway gives the events before the damage, with the
// damage's code. Either way the user is told which file and why (an error through the
// calling thread's domain, a warning for a partial read). The list is autoreleased in `mm`.
ostrel_base::ArrayList* readMidiFile(ostrel_base::MemoryManager* mm, const char* path, int32_t* error);

} // namespace ostrel_model::CadmoFileUtils
