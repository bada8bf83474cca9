// ZCQuitChangesCtlr: asks whether to save a document's changes: 0 save, 1 don't save, 2 cancel.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace ostrel_oc_ctl {

class ZCQuitChangesCtlr {
public:
    static constexpr int32_t kSave = 0;
    static constexpr int32_t kDontSave = 1;
    static constexpr int32_t kCancel = 2;

    ZCQuitChangesCtlr();
    ~ZCQuitChangesCtlr();
    ZCQuitChangesCtlr(const ZCQuitChangesCtlr&) = delete;
    ZCQuitChangesCtlr& operator=(const ZCQuitChangesCtlr&) = delete;

    void setTitle(const QString& title);
    int32_t runModalWithMessage(const QString& message, int32_t refNum);
    // These three do what a click on the matching button does, since both go to stop.
    void yesAction() { stop(kSave); }
    void noAction() { stop(kDontSave); }
    void cancelAction() { stop(kCancel); }
    int32_t result() const { return result_; }
    int32_t refNum() const { return refNum_; }
    const ZCLayout& layout() const { return *layout_; }

private:
    // Stores the answer first, then ends the run if the panel is visible; with no panel showing,
    // only result() changes.
    void stop(int32_t result);

    std::unique_ptr<ZCLayout> layout_;
    // Looked up in layout_ by name and not deleted here. While it is null, a run returns kCancel
    // at once.
    QDialog* panel_ = nullptr;
    int32_t refNum_ = 0;
    int32_t result_ = kCancel;
};

} // namespace ostrel_oc_ctl
