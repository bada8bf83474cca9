// ZCSaveSubpanelCtlr: the save panel's sub-panel for projects that use audio samples: one check
// box, "Save Audio Samples into Media Folder".
//
// Threads: main thread only.
#pragma once

#include <memory>

class QCheckBox;
class QWidget;

namespace ostrel_oc_ctl {

class ZCSaveSubpanelCtlr {
public:
    ZCSaveSubpanelCtlr();
    ~ZCSaveSubpanelCtlr();
    ZCSaveSubpanelCtlr(const ZCSaveSubpanelCtlr&) = delete;
    ZCSaveSubpanelCtlr& operator=(const ZCSaveSubpanelCtlr&) = delete;

    // The panel holds the view while it runs; it is given back afterwards.
    QWidget* view() const { return view_.get(); }
    QCheckBox* checkBox() const { return checkBox_; }
    bool copyAudio() const;

private:
    std::unique_ptr<QWidget> view_;
    QCheckBox* checkBox_ = nullptr;
};

} // namespace ostrel_oc_ctl
