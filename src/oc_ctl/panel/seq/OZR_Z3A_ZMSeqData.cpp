/*
 * Answers the sequence view's questions about steps and events by forwarding them to one
 * reference-counted SeqData, which the constructor retains and the destructor releases. With null
 * data it reads as a sequence of zero steps.
 */
#include "oc_ctl/panel/seq/OZR_Z3A_ZMSeqData.h"

#include "model/framework/SeqData.h"

namespace ostrel_oc_ctl {

OZR_Z3A_ZMSeqData::OZR_Z3A_ZMSeqData(ostrel_model::SeqData* data) : seqDataPtr_(data)
{
    if (seqDataPtr_) seqDataPtr_->retain();
}

OZR_Z3A_ZMSeqData::~OZR_Z3A_ZMSeqData()
{
    if (seqDataPtr_) seqDataPtr_->release();
}

uint32_t OZR_Z3A_ZMSeqData::numSteps() { return seqDataPtr_ ? seqDataPtr_->numSteps() : 0; }

float OZR_Z3A_ZMSeqData::beatLengthForStep(uint32_t step)
{
    return seqDataPtr_ ? seqDataPtr_->beatLengthForStep(step) : 0.0f;
}

uint32_t OZR_Z3A_ZMSeqData::numEventsAtStep(uint32_t step)
{
    // Asking past the last step would make the copy grow an empty step.
    if (!seqDataPtr_ || step >= seqDataPtr_->numSteps()) return 0;
    return seqDataPtr_->numEventsAtStep(step);
}

uint32_t OZR_Z3A_ZMSeqData::eventAt(uint32_t step, uint32_t eventIndex, float* arg1, float* arg2, float* arg3)
{
    // On this early return arg1 to arg3 are not written, so a caller must find a non-zero type
    // before reading them.
    if (!seqDataPtr_ || step >= seqDataPtr_->numSteps()) return 0;
    uint32_t type = 0;
    seqDataPtr_->getEventInfo(step, eventIndex, &type, arg1, arg2, arg3);
    return type;
}

} // namespace ostrel_oc_ctl
