// ZCConfirmationCtlr: asks the user to confirm. Mode 0 offers OK and Cancel, any other mode OK
// alone. Answers 1 for OK and 0 for Cancel; with callbacks on, the delegate hears the answer
// with the reference number (and, for OK, the entity id) the caller gave.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"
#include "views/ZVEntityId.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace ostrel_oc_ctl {

class ZCConfirmationDelegate {
public:
    virtual ~ZCConfirmationDelegate() = default;
    virtual void okConfirmedForRef(int32_t /*refNum*/, const std::optional<ostrel_views::OZR_Z3A_ZMEntityId>& /*eid*/) {}
    virtual void cancelConfirmedForRef(int32_t /*refNum*/) {}
};

class ZCConfirmationCtlr {
public:
    ZCConfirmationCtlr();
    ~ZCConfirmationCtlr();
    ZCConfirmationCtlr(const ZCConfirmationCtlr&) = delete;
    ZCConfirmationCtlr& operator=(const ZCConfirmationCtlr&) = delete;

    // Stores everything, shows Cancel only in mode 0 and runs the panel modally; answers the
    // result. The delegate is not owned.
    int32_t runModalWithMessage(const QString& prompt, const QString& title, int32_t mode,
                                const std::optional<ostrel_views::OZR_Z3A_ZMEntityId>& eid, int32_t refNum,
                                ZCConfirmationDelegate* delegate, bool useCallbacks = true);
    int32_t runModalWithMessage(const QString& prompt, const QString& title, int32_t mode, int32_t refNum,
                                ZCConfirmationDelegate* delegate)
    {
        return runModalWithMessage(prompt, title, mode, std::nullopt, refNum, delegate, true);
    }

    void okAction();
    void cancelAction();

    const std::optional<ostrel_views::OZR_Z3A_ZMEntityId>& entityId() const { return entityId_; }
    void setEntityId(const std::optional<ostrel_views::OZR_Z3A_ZMEntityId>& eid) { entityId_ = eid; }
    int32_t result() const { return result_; }
    const ZCLayout& layout() const { return *layout_; }

private:
    void stop(int32_t result);

    std::unique_ptr<ZCLayout> layout_;
    QDialog* panel_ = nullptr;
    std::optional<ostrel_views::OZR_Z3A_ZMEntityId> entityId_;
    int32_t refNum_ = 0;
    ZCConfirmationDelegate* delegate_ = nullptr;
    bool useCallbacks_ = false;
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
