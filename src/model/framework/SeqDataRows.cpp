// The class-record row of the step data a sequencer hands its panel. It follows the fixed table
// (its order comes after every row there), so no earlier record moves. StepData shares the type
// code 'seqd' and a domain keeps one record per code, so a second row would only be shadowed
// (and reported at every domain's start): the sequence's row stands for both, and a 'seqd'
// record reads as a SeqData. Neither record carries steps or events.

#include "model/device/ModelRows.h"
#include "model/framework/SeqData.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kSeqDataRows[] = {
    streamableRow<SeqData>(204, "SeqData"),
};

} // namespace

ostrel_base::ClassRowList seqDataRows()
{
    return ostrel_base::ClassRowList{kSeqDataRows, sizeof kSeqDataRows / sizeof kSeqDataRows[0]};
}

} // namespace ostrel_model
