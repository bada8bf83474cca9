// Feeds arbitrary bytes to the MIDI file reader the way the file utilities hand it a file: the
// bytes followed by 64 zero bytes of slack, the length without them. The reader must never
// read beyond the length: the slack is poisoned for AddressSanitizer, so a read into it shows
// as one past the data. What the reader makes must be sound: at most 129 events per track,
// only the channel events it knows, data in range, times finite, never negative and in order.

#include "FuzzSupport.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/session/MidiFileReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define OSTREL_FUZZ_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define OSTREL_FUZZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#endif
#endif
#ifndef OSTREL_FUZZ_POISON
#define OSTREL_FUZZ_POISON(p, n) ((void)(p), (void)(n))
#define OSTREL_FUZZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_model::MidiFileReader;

namespace {

constexpr size_t kSlack = 64;
// Tracks read per input beyond the first, so long inputs do not slow the search down.
constexpr uint32_t kMaxTracksPerInput = 8;

void check(bool condition)
{
    if (!condition)
        abort();
}

bool knownType(uint32_t type)
{
    return type == MidiEvent::kNoteOn || type == MidiEvent::kNoteOff || type == MidiEvent::kControlChange ||
           type == MidiEvent::kProgramChange || type == MidiEvent::kChannelPressure ||
           type == MidiEvent::kPitchWheel ||
           // A track that runs past its last message ends with an empty event at its end.
           type == MidiEvent::kEmpty;
}

void checkTrack(MidiFileReader* reader, uint32_t length)
{
    check(reader->getReadPosition() <= length);
    ArrayList* events = reader->getEvents();
    check(events && events->size() <= MidiFileReader::kMaxListedEvents + 1);
    double last = 0.0;
    for (uint32_t i = 0; i < events->size(); ++i) {
        MidiEvent* event = MidiEvent::cast(events->get(i));
        check(event && knownType(event->getType()));
        check(event->getChannelWord() < 16);
        check(event->getData1() >= 0.0f && event->getData1() <= 127.0f);
        const float value = event->getData2();
        if (event->getType() == MidiEvent::kPitchWheel)
            check(value >= -1.0f && value <= 1.0f);
        else
            check(value >= 0.0f && value <= 1.0001f);
        const double time = event->getTime();
        check(std::isfinite(time) && time >= last);
        last = time;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    if (size > UINT32_MAX - kSlack)
        return 0;
    std::vector<uint8_t> buffer(size + kSlack, 0);
    if (size)
        memcpy(buffer.data(), data, size);
    OSTREL_FUZZ_POISON(buffer.data() + size, kSlack);

    const uint32_t length = uint32_t(size);
    MidiFileReader* reader = MidiFileReader::create(fuzz.mm, buffer.data(), length, 0);
    check(reader != nullptr);
    const int32_t header = reader->readHeader();
    check(reader->getReadPosition() <= length);
    int32_t result = reader->readTrack();
    check((header == MidiFileReader::kOk) == (result != MidiFileReader::kErrNoHeader));
    checkTrack(reader, length);
    // The caller's fall-back and more: the following tracks, each read after a reset.
    for (uint32_t track = 1; header == MidiFileReader::kOk && track < kMaxTracksPerInput; ++track) {
        if (result == MidiFileReader::kErrNoTrack)
            break;
        reader->reset();
        check(reader->getEvents()->size() == 0);
        result = reader->readTrack();
        checkTrack(reader, length);
    }

    fuzz.drain();
    OSTREL_FUZZ_UNPOISON(buffer.data() + size, kSlack);
    return 0;
}
