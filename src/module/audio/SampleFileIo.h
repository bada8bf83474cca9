#pragma once
// Sample files for the sample-playing modules: reading one file whole into a sample buffer
// (set-up off the engine), the read request to the dispatcher (1726) with room for the file's
// bit depth and the reading of its reply, the checks a sample must pass before it replaces
// the one a module plays, and writing a sample as one WAV file into a project's samples.
//
// Threads: readSampleFile and writeSampleWav touch the disk: the dispatcher's or the
// interface's thread, or a save; never the engine's render thread. The request and the reply
// run in the module's domain and only build or read events.

#include "base/Object.h"
#include "model/framework/StandardModule.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_model {
class MediaBufferAudio;
}

namespace ostrel_module {

struct SampleFile {
    // Statuses beyond those of the audio-file layer.
    static constexpr int32_t kNoFrames = -2;
    static constexpr int32_t kTooManyChannels = -3;
    static constexpr int32_t kBadRate = -4;
    static constexpr int32_t kShortRead = -5;
    static constexpr int32_t kNoMemory = -1;
    static constexpr uint32_t kMaxChannels = 2;
    static constexpr float kMinRate = 1000.0f;
    static constexpr float kMaxRate = 768000.0f;
    // Values of the request's array: the framework's seven, and the bit depth the dispatcher
    // writes.
    static constexpr uint32_t kRequestValues = 8;
    static constexpr uint32_t kValBitDepth = 7;
    // A sample handed to the dispatcher to be freed there.
    static constexpr uint32_t kRetireSample = 1799;

    // What a read delivered.
    struct Read {
        ostrel_model::MediaBufferAudio* buffer = nullptr; // autoreleased
        float rate = 0.0f;
        uint32_t bits = 0;
    };

    // Reads the file the stored path stands for (resolved against `projectPath` when there is
    // one) whole. 0, or the failing status; `owner` logs. A file cut short (fewer frames than
    // its header gives, or reads that end before its length) is kShortRead.
    static int32_t read(ostrel_base::Object* owner, ostrel_base::MemoryManager* mm, ostrel_base::String* storedPath,
                        ostrel_base::String* projectPath, Read* out);
    // Null for a sample that may be played, else why not.
    static const char* problem(ostrel_model::MediaBufferAudio* buffer, float rate);
    // Sends 1726 for one path with `index` in value 2 and the module's project path.
    static void request(ostrel_model::StandardModule* module, uint32_t index, ostrel_base::String* path,
                        float engineRate);
    // Hands `buffer` (the caller's reference) to the dispatcher, which frees it: its samples
    // came from the C heap, and the engine's thread renders. Null does nothing.
    static void retire(ostrel_model::StandardModule* module, ostrel_model::MediaBufferAudio* buffer);
    // The bit depth a reply carries, 0 when it has none.
    static uint32_t replyBits(const ostrel_model::StandardModule::AudioFileRead& reply);
    // Writes `buffer` as a 32-bit float WAV file named after `baseName` (numbered, never
    // replacing a file) into the "AudioSamples" folder of `projectPath`; the stored path
    // ("./name") or null.
    static ostrel_base::String* writeToProject(ostrel_base::Object* owner, ostrel_base::MemoryManager* mm,
                                               ostrel_model::MediaBufferAudio* buffer, float rate,
                                               ostrel_base::String* projectPath, const char* baseName);
};

} // namespace ostrel_module
