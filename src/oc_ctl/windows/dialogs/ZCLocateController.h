// ZCLocateController: the modal dialog that asks for a bar to move the playback position to
// (layout "LocateProto"). The bar typed stays for the next run. OK takes the text being typed
// too, limited to bars 1 to 10000; note the sense of the result: 0 confirmed, 1 cancelled.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <cstdint>
#include <memory>

class QDialog;
class QSpinBox;

namespace ostrel_oc_ctl {

class ZCLocateController {
public:
    static constexpr const char* kLayoutName = "LocateProto";
    static constexpr int kFirstBar = 1;
    static constexpr int kLastBar = 10000;

    ZCLocateController();
    ~ZCLocateController();
    ZCLocateController(const ZCLocateController&) = delete;
    ZCLocateController& operator=(const ZCLocateController&) = delete;

    // Runs the dialog modally; answers result().
    int32_t runModal();
    void okAction();
    void cancelAction();
    int32_t result() const { return result_; }
    // The bar number (1-based).
    float location() const;

    QDialog* panel() const;
    QSpinBox* barNumberBox() const { return box_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    QSpinBox* box_ = nullptr;
    int32_t result_ = 1;
    int keptBar_ = kFirstBar;
};

} // namespace ostrel_oc_ctl
