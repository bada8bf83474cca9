// The class-record rows of the chord library: chords and their families. The order numbers
// and short tags are constants of every stream the system writes: they never change.

#include "model/device/ModelRows.h"
#include "model/framework/Chord.h"
#include "model/framework/ChordFamily.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kChordRows[] = {
    streamableRow<Chord>(104, "Chord"),
    streamableRow<ChordFamily>(105, "ChordFamily"),
};

} // namespace

ostrel_base::ClassRowList chordRows()
{
    return ostrel_base::ClassRowList{kChordRows, sizeof kChordRows / sizeof kChordRows[0]};
}

} // namespace ostrel_model
