// ZCRecoveryOfferCtlr: the start-up question about a recovery file (the changes a stop signal
// saved): Open (the default) or Delete. Closing the dialog any other way (its close box, Escape,
// a stop signal) decides nothing: the file stays and is offered again at the next start. It
// uses the save-changes dialog's panel, so it looks like the question it follows up on.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QString>

#include <cstdint>
#include <memory>

class QAbstractButton;

namespace ostrel_oc_ctl {

class ZCRecoveryOfferCtlr {
public:
    static constexpr int32_t kOpen = 0;
    static constexpr int32_t kDelete = 1;
    static constexpr int32_t kLater = 2;

    ZCRecoveryOfferCtlr();
    ~ZCRecoveryOfferCtlr();
    ZCRecoveryOfferCtlr(const ZCRecoveryOfferCtlr&) = delete;
    ZCRecoveryOfferCtlr& operator=(const ZCRecoveryOfferCtlr&) = delete;

    // Runs the panel modally with `message`; answers kOpen, kDelete or kLater.
    int32_t runModalWithMessage(const QString& message);
    void openAction() { stop(kOpen); }
    void deleteAction() { stop(kDelete); }
    int32_t result() const { return result_; }
    QDialog* panel() const { return panel_; }
    QAbstractButton* openButton() const;
    QAbstractButton* deleteButton() const;

private:
    void stop(int32_t result);

    std::unique_ptr<ZCLayout> layout_;
    QDialog* panel_ = nullptr;
    int32_t result_ = kLater;
};

} // namespace ostrel_oc_ctl
