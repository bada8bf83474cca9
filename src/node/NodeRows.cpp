// The class-record rows of the node layer. The order numbers and short tags are constants of
// every stream the system writes: they never change. The three wavetable classes share their
// short tag with other classes; only the type code selects the class.

#include "node/NodeRows.h"

#include "node/WaveTable.h"

namespace ostrel_node {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::streamableRow;
using ostrel_model::Waveform;
using ostrel_model::WaveSeries;
using ostrel_model::WaveTable;

// A waveform with a few samples, so the default instance carries its sample data through a
// stream (an empty one is refused when read).
Object* makeWaveform(MemoryManager* mm)
{
    static constexpr float kSamples[] = {0.0f, 1.0f, 0.0f, -1.0f};
    return Waveform::createWithSamples(mm, kSamples, sizeof kSamples / sizeof kSamples[0]);
}

constexpr ClassRow kNodeRows[] = {
    streamableRow<WaveTable>(164, "PrmMeta"),
    streamableRow<WaveSeries>(165, "PrmMeta"),
    streamableRow<Waveform>(166, "PrmMeta", &makeWaveform),
};

} // namespace

ostrel_base::ClassRowList nodeRows()
{
    return ostrel_base::ClassRowList{kNodeRows, sizeof kNodeRows / sizeof kNodeRows[0]};
}

} // namespace ostrel_node
