// SpeechSynth: the system's speech synthesizer (espeak-ng), opened at run time so that no
// program links it and a machine without it still runs: then every call answers a reason in
// words. The voices are listed once; a text is spoken into 16-bit mono samples at the
// synthesizer's own rate, polling a cancel flag between the synthesizer's chunks.
//
// Threads: any thread but the render thread. The synthesizer keeps one global state, so calls
// are serialised here; a long synthesis holds the others back until it finishes or is cancelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_plat {

class SpeechSynth {
public:
    static constexpr const char* kLibraryName = "libespeak-ng.so.1";

    struct Voice {
        // The synthesizer's identifier ("gmw/en-US"), which speak() takes.
        std::string identifier;
        // Its display name ("English (America)").
        std::string name;
    };

    // Whether the library opened and started; otherwise `error` says why.
    static bool available(std::string* error = nullptr);
    // The installed voices in the synthesizer's order (empty when unavailable).
    static std::vector<Voice> voices(std::string* error = nullptr);
    // Speaks `text` (UTF-8) with the voice. False with a reason when the library is missing, the
    // voice is unknown, the synthesizer fails or `cancel` was raised.
    static bool speak(const std::string& text, const std::string& voice, const std::atomic<bool>* cancel,
                      std::vector<int16_t>& samples, int& sampleRate, std::string& error);
};

} // namespace ostrel_plat
