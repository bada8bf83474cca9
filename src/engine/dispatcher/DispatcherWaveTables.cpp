// The wavetable oscillator's work off the engine: reading a wavetable file (1761, answered
// with the table), writing one (1762) and building a table from the module's wave buffers
// (1763, answered with the table). A file that does not hold up, or a request of another
// shape, is answered with nothing but a log line and one user message naming the file: the
// module keeps the table it has.
//
// Threads: the dispatcher's thread only. Files are read and written, and tables made, here;
// the tables are handed over for good in the answers.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/framework/MediaBufferAudio.h"
#include "module/audio/WaveTableFile.h"
#include "node/WaveTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrel_model {

using namespace ostrel_base;
using namespace event_rows;
using ostrel_module::WaveTableFile;

namespace {

const char* waveTableRowText(String* s) { return s && s->getChars() ? s->getChars() : ""; }

// The answer goes back with `table` as its second payload.
void answerWithTable(Dispatcher& d, Event* event, WaveTable* table)
{
    if (auto* message = dynamic_cast<StandardMessage*>(event))
        message->setValueObject(table);
    else if (auto* command = dynamic_cast<StandardCommand*>(event))
        command->setValueObject(table);
    returnToSender(d, event);
}

// The first channel of a wave buffer, or nothing.
WaveTableFile::WaveSource waveSourceOf(Object* item, float start, float end)
{
    WaveTableFile::WaveSource source;
    auto* buffer = dynamic_cast<MediaBufferAudio*>(item);
    AudioBufferList* list = buffer ? buffer->getAudioBufferList() : nullptr;
    if (!list || !list->mNumberBuffers || !list->channelData(0))
        return source;
    source.samples = list->channelData(0);
    source.frames = std::min(buffer->getNumFrames(), list->channelFrames(0));
    // A range that is not a number reads as the whole wave.
    source.startPercent = std::isfinite(start) ? std::clamp(start, 0.0f, 100.0f) : 0.0f;
    source.endPercent = std::isfinite(end) ? std::clamp(end, 0.0f, 100.0f) : 100.0f;
    return source;
}

} // namespace

namespace event_rows {

void readWaveTable(Dispatcher& d, Event* event)
{
    String* path = payloadAs<String>(d, event, Slot::kFirst);
    if (!path)
        return;
    const char* why = nullptr;
    WaveTable* table = WaveTableFile::read(&d, d.MM(), path, &why);
    if (!table) {
        d.logError("Dispatcher, wavetable file refused: %s: %s\n", waveTableRowText(path), why ? why : "");
        d.userError("Cadmora could not read the wavetable file %s: %s.", waveTableRowText(path), why ? why : "");
        return;
    }
    answerWithTable(d, event, table);
}

void writeWaveTable(Dispatcher& d, Event* event)
{
    String* path = payloadAs<String>(d, event, Slot::kFirst);
    WaveTable* table = path ? payloadAs<WaveTable>(d, event, Slot::kSecond) : nullptr;
    if (!table)
        return;
    if (const int32_t err = WaveTableFile::write(&d, d.MM(), table, path))
        d.userError("Cadmora could not write the wavetable file %s (error %d).", waveTableRowText(path), int(err));
}

void buildWaveTable(Dispatcher& d, Event* event)
{
    auto* payload = payloadAs<ArrayList>(d, event, Slot::kFirst);
    auto* values = payload ? dynamic_cast<ParamValueArray*>(payload->get(0)) : nullptr;
    auto* buffers = payload ? dynamic_cast<ArrayList*>(payload->get(1)) : nullptr;
    if (!values || !buffers || values->getCount() < 1 + 2 * buffers->size()) {
        d.logError("Dispatcher, a wavetable build request of another shape: dropped\n");
        return;
    }
    const uint32_t count = std::min(buffers->size(), WaveTableFile::kMaxWaves);
    std::vector<WaveTableFile::WaveSource> sources(count);
    for (uint32_t i = 0; i < count; ++i)
        sources[i] = waveSourceOf(buffers->get(i), values->getValue(1 + 2 * i).asFloat(),
                              values->getValue(2 + 2 * i).asFloat());
    const float rate = values->getValue(0).asFloat();
    WaveTable* table = WaveTableFile::build(&d, d.MM(), sources.data(), count,
                                            std::isfinite(rate) && rate > 0.0f ? double(rate) : 44100.0);
    if (!table) {
        d.userError("Cadmora could not build the wavetable: out of memory.");
        return;
    }
    answerWithTable(d, event, table);
}

} // namespace event_rows
} // namespace ostrel_model
