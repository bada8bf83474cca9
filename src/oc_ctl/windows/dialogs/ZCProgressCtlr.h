// ZCProgressCtlr: the progress panel: two lines of text over an indeterminate, animated bar,
// centred on the screen. Showing it does not block; cancelModalAndHide takes it away.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace ostrel_oc_ctl {

class ZCMainCtlr;

class ZCProgressCtlr {
public:
    ZCProgressCtlr();
    ~ZCProgressCtlr();
    ZCProgressCtlr(const ZCProgressCtlr&) = delete;
    ZCProgressCtlr& operator=(const ZCProgressCtlr&) = delete;

    void setTitle(const QString& title);
    // Not owned.
    void setDelegate(ZCMainCtlr* delegate) { delegate_ = delegate; }
    ZCMainCtlr* delegate() const { return delegate_; }

    // Centres the panel, fills the two lines, brings it to the front and starts the bar; returns
    // at once.
    void runModalWithMessageA(const QString& messageA, const QString& messageB, int32_t refNum);
    void cancelModalAndHide();

    int32_t refNum() const { return refNum_; }
    QDialog* panel() const { return panel_; }
    const ZCLayout& layout() const { return *layout_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    QDialog* panel_ = nullptr;
    ZCMainCtlr* delegate_ = nullptr;
    int32_t refNum_ = 0;
};

} // namespace ostrel_oc_ctl
