// The rack's side of the RTA report and of the shared controller set-up dialog: the window made on first use, the session asked for a
// report (answered to the rack as 9018), the engine's state and track-limit reports passed on.
#include "oc_ctl/windows/ZCRackCtlr.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/dialogs/ZCRtaReportCtlr.h"

namespace ostrel_oc_ctl {

ZCRtaReportCtlr* ZCRackCtlr::rtaReportCtlr()
{
    if (!rtaReportCtlr_) rtaReportCtlr_ = std::make_unique<ZCRtaReportCtlr>(mainCtlr(), this);
    return rtaReportCtlr_.get();
}

void ZCRackCtlr::showRtaReport() { rtaReportCtlr()->showWindow(); }

void ZCRackCtlr::updateRtaReport()
{
    ostrel_base::MemoryManager* mm = memoryManager();
    if (!mm || !domain() || sessionEid_ == ostrel_base::EntityId{}) return;
    sendOfflineCommand(kOlGenRtaReport, 0, ostrel_base::EntityRef::create(mm, selfEid()),
                       ostrel_base::EntityRef::create(mm, sessionEid_), nullptr);
}

void ZCRackCtlr::updateRtaReportData(ostrel_base::ArrayList* report)
{
    if (ZCSessionCtlr* session = parentSessionCtlr(); session && session->transportCtlr())
        session->transportCtlr()->setRtaParamCount(report ? report->size() : 0);
    if (rtaReportCtlr_) rtaReportCtlr_->updateRtaReportData(report);
}

void ZCRackCtlr::updateRtaState(uint32_t state, int32_t beatCount) { rtaReportCtlr()->setRtaState(state, beatCount); }

void ZCRackCtlr::updateRtaMaxTracksWarning(int32_t flag)
{
    if (rtaReportCtlr_) rtaReportCtlr_->updateRtaMaxTracksWarning(flag);
}

void ZCRackCtlr::requestShowCtlrSetup()
{
    if (domain()) sendEvent(kCtlrSetupRequestDialog, nullptr, nullptr, ostrel_views::OZR_Z3A_ZMEntityId(ZCMainCtlr::kDispatcherEid));
}

void ZCRackCtlr::ctlrSetupGranted()
{
    if (domain()) sendEvent(kCtlrSetupDialogDidShow, nullptr, nullptr, ostrel_views::OZR_Z3A_ZMEntityId(ZCMainCtlr::kDispatcherEid));
    if (mainCtlr()) mainCtlr()->editControllerSetup();
}

} // namespace ostrel_oc_ctl
