// ZCPhraseSeqCtlr: the panel of the phrase sequencer: the standard module header and one sequence
// view that draws the module's phrase. It binds no parameters; it asks the module for its
// sequence data (property 1701) and listens for the copy the module publishes after each
// production set-up, so the view always shows the phrase the module holds.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <memory>

namespace ostrel_views {
class ZVSeqView;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class OZR_Z3A_ZMSeqData;

class ZCPhraseSeqCtlr : public ZCModuleCtlr {
public:
    static constexpr uint32_t kPropSeqData = 1701;

    ZCPhraseSeqCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                    const QString& bodyNib, ZCController* parent);
    ~ZCPhraseSeqCtlr() override;

    // Asks for the phrase and subscribes to its later copies.
    void createBindings() override;
    // A 1701 carrying sequence data replaces the drawn phrase; one carrying anything else keeps
    // the drawing it has. Every other event is the module panel's.
    void handleEvent(ostrel_base::Event* event) override;
    // Makes `data` the view's source and redraws (null: no data, background only).
    void setSeqData(std::unique_ptr<OZR_Z3A_ZMSeqData> data);

    ostrel_views::ZVSeqView* seqView() const { return seqView_; }
    OZR_Z3A_ZMSeqData* seqData() const { return seqData_.get(); }

private:
    ostrel_views::ZVSeqView* seqView_ = nullptr;
    std::unique_ptr<OZR_Z3A_ZMSeqData> seqData_;
};

} // namespace ostrel_oc_ctl
