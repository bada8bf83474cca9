// OZR_Z3A_ZMSeqData: the interface domain's copy of a sequencer's sequence data, as the sequence
// view reads it. It retains the copy for as long as it lives.
//
// Threads: main thread only (the copy belongs to the interface domain).
#pragma once

#include "views/steps/ZVSeqView.h"

namespace ostrel_model {
class SeqData;
} // namespace ostrel_model

namespace ostrel_oc_ctl {

class OZR_Z3A_ZMSeqData : public ostrel_views::ZVSeqDataSource {
public:
    // Retains `data` (may be null: an empty sequence).
    explicit OZR_Z3A_ZMSeqData(ostrel_model::SeqData* data);
    ~OZR_Z3A_ZMSeqData() override;
    OZR_Z3A_ZMSeqData(const OZR_Z3A_ZMSeqData&) = delete;
    OZR_Z3A_ZMSeqData& operator=(const OZR_Z3A_ZMSeqData&) = delete;

    uint32_t numSteps() override;
    float beatLengthForStep(uint32_t step) override;
    uint32_t numEventsAtStep(uint32_t step) override;
    uint32_t eventAt(uint32_t step, uint32_t eventIndex, float* arg1, float* arg2, float* arg3) override;

    ostrel_model::SeqData* seqData() const { return seqDataPtr_; }

private:
    ostrel_model::SeqData* seqDataPtr_ = nullptr; // retained
};

} // namespace ostrel_oc_ctl
