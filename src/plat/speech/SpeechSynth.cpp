/*
 * Runs espeak-ng through function pointers looked up at run time. Each public call takes one mutex
 * and then asks speech() for the loaded library; the first such call loads and starts it, and the
 * result is kept, failure included. speak() passes a SpeechRun to the synthesizer as user data,
 * and speechCallback appends each chunk of samples to it or stops on the cancel flag. Without the
 * header at build time, the same calls answer a fixed reason.
 */
#include "plat/speech/SpeechSynth.h"

#include <dlfcn.h>

#include <mutex>
#include <type_traits>

#if __has_include(<espeak-ng/speak_lib.h>)
#include <espeak-ng/speak_lib.h>
#define OSTREL_HAVE_ESPEAK_HEADER 1
#endif

namespace ostrel_plat {

#ifdef OSTREL_HAVE_ESPEAK_HEADER

namespace {

// The header supplies only the pointer types here: decltype does not evaluate its operand, so
// naming the functions creates no link dependency.
struct SpeechLoad {
    decltype(&::espeak_Initialize) initialize = nullptr;
    decltype(&::espeak_SetSynthCallback) setSynthCallback = nullptr;
    decltype(&::espeak_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&::espeak_Synth) synth = nullptr;
    decltype(&::espeak_Synchronize) synchronize = nullptr;
    decltype(&::espeak_ListVoices) listVoices = nullptr;
    int sampleRate = 0;
    bool ok = false;
    std::string error;
};

// What the callback of the synthesis under way fills; the callback gets it back through the
// user data the synthesis was started with.
struct SpeechRun {
    // Both pointers are borrowed from the call to speak() and must stay valid until its synthesis
    // ends.
    std::vector<int16_t>* samples = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
};

int speechCallback(short* wav, int count, espeak_EVENT* events)
{
    auto* run = events ? static_cast<SpeechRun*>(events[0].user_data) : nullptr;
    if (!run) return 0;
    // Relaxed order is enough, since no other data is read on the strength of this flag.
    if (run->cancel && run->cancel->load(std::memory_order_relaxed)) {
        run->cancelled = true;
        // A non-zero answer stops the synthesis.
        return 1;
    }
    if (wav && count > 0) run->samples->insert(run->samples->end(), wav, wav + count);
    return 0;
}

std::mutex& speechMutex()
{
    static std::mutex m;
    return m;
}

SpeechLoad loadSpeech()
{
    SpeechLoad load;
    void* handle = dlopen(SpeechSynth::kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        load.error = "The speech synthesizer (espeak-ng) is not installed on this computer.";
        return load;
    }
    // Keeps the first missing name as the error and carries on with the others, so one test after
    // the lookups covers them all.
    auto find = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
        if (!slot && load.error.empty())
            load.error = std::string("The speech synthesizer (espeak-ng) lacks ") + name + ".";
    };
    find(load.initialize, "espeak_Initialize");
    find(load.setSynthCallback, "espeak_SetSynthCallback");
    find(load.setVoiceByName, "espeak_SetVoiceByName");
    find(load.synth, "espeak_Synth");
    find(load.synchronize, "espeak_Synchronize");
    find(load.listVoices, "espeak_ListVoices");
    // The synthesizer is started only when every entry point was found.
    if (!load.error.empty()) return load;
    // Samples are handed to the callback (no sound device); a failure answers instead of
    // ending the process.
    load.sampleRate = load.initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    // A successful start answers the sample rate in hertz; a failure answers a negative number.
    if (load.sampleRate <= 0) {
        load.error = "The speech synthesizer (espeak-ng) could not start: its voice data may be missing.";
        return load;
    }
    // Has to come before the first synthesis, or its samples would have nowhere to go.
    load.setSynthCallback(&speechCallback);
    load.ok = true;
    return load;
}

// Under the speech mutex.
const SpeechLoad& speech()
{
    // Loaded once per process. A failure is kept too, so a library installed later is noticed only
    // after a restart.
    static SpeechLoad load = loadSpeech();
    return load;
}

} // namespace

bool SpeechSynth::available(std::string* error)
{
    std::lock_guard<std::mutex> lock(speechMutex());
    const SpeechLoad& s = speech();
    if (error) *error = s.error;
    return s.ok;
}

std::vector<SpeechSynth::Voice> SpeechSynth::voices(std::string* error)
{
    std::lock_guard<std::mutex> lock(speechMutex());
    const SpeechLoad& s = speech();
    if (error) *error = s.error;
    std::vector<Voice> out;
    if (!s.ok) return out;
    const espeak_VOICE** list = s.listVoices(nullptr);
    // The list ends with a null pointer; a null list gives no voices.
    for (size_t i = 0; list && list[i]; ++i) {
        const espeak_VOICE* v = list[i];
        // The texts are copied, so the result does not depend on the synthesizer's memory once the
        // lock is released.
        out.push_back({v->identifier ? v->identifier : "", v->name ? v->name : ""});
    }
    return out;
}

bool SpeechSynth::speak(const std::string& text, const std::string& voice, const std::atomic<bool>* cancel,
                        std::vector<int16_t>& samples, int& sampleRate, std::string& error)
{
    // Held for the whole synthesis, because the voice chosen below is global and another call
    // could change it midway.
    std::lock_guard<std::mutex> lock(speechMutex());
    const SpeechLoad& s = speech();
    // Cleared before anything can fail, so a caller never finds samples of an earlier text here.
    samples.clear();
    sampleRate = s.sampleRate;
    if (!s.ok) {
        error = s.error;
        return false;
    }
    if (s.setVoiceByName(voice.c_str()) != EE_OK) {
        error = "The voice \"" + voice + "\" is not installed.";
        return false;
    }
    SpeechRun run;
    run.samples = &samples;
    run.cancel = cancel;
    unsigned int id = 0;
    // The size counts the terminating zero: "abc" passes 4. The last argument is what the callback
    // finds in the events' user_data.
    if (s.synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, &id, &run) != EE_OK) {
        error = "The speech synthesizer could not speak the text.";
        return false;
    }
    // Waits until the synthesizer is done, so that the callback no longer needs `run` when this
    // function returns and its stack frame goes.
    s.synchronize();
    // `samples` still holds what arrived before the cancel.
    if (run.cancelled) {
        error = "Speaking was cancelled.";
        return false;
    }
    return true;
}

#else

// Built where the synthesizer's header is missing: speech is simply not offered.
namespace {
const char* kNoSpeech = "The speech synthesizer (espeak-ng) was not available when this program was built.";
}

bool SpeechSynth::available(std::string* error)
{
    if (error) *error = kNoSpeech;
    return false;
}

std::vector<SpeechSynth::Voice> SpeechSynth::voices(std::string* error)
{
    if (error) *error = kNoSpeech;
    return {};
}

bool SpeechSynth::speak(const std::string&, const std::string&, const std::atomic<bool>*, std::vector<int16_t>& samples,
                        int& sampleRate, std::string& error)
{
    samples.clear();
    sampleRate = 0;
    error = kNoSpeech;
    return false;
}

#endif

} // namespace ostrel_plat
