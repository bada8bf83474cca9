// The class-record rows of the chord library: chords, their families, and the tagged map the
// chord sequencer keeps its chords' names in. The order numbers
// and short tags are constants of every stream the system writes: they never change.

#include "model/device/ModelRows.h"
#include "model/framework/Chord.h"
#include "model/framework/ChordFamily.h"
#include "model/framework/TaggedMap.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kChordRows[] = {
    streamableRow<Chord>(104, "Chord"),
    streamableRow<ChordFamily>(105, "ChordFamily"),
    streamableRow<TaggedMap>(106, "TaggedMap"),
};

} // namespace

ostrel_base::ClassRowList chordRows()
{
    return ostrel_base::ClassRowList{kChordRows, sizeof kChordRows / sizeof kChordRows[0]};
}

} // namespace ostrel_model
