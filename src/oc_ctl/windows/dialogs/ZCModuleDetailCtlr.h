// ZCModuleDetailCtlr: the modal dialog that edits a module's name and comment. OK hands both
// texts to the answer the caller gave; Cancel and the close box hand nothing.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QString>

#include <functional>
#include <memory>

namespace ostrel_oc_ctl {

class ZCModuleDetailCtlr {
public:
    using Answer = std::function<void(const QString& name, const QString& comment)>;

    ZCModuleDetailCtlr();
    ~ZCModuleDetailCtlr();
    ZCModuleDetailCtlr(const ZCModuleDetailCtlr&) = delete;
    ZCModuleDetailCtlr& operator=(const ZCModuleDetailCtlr&) = delete;

    // Runs the dialog; answers 1 after OK (the answer has been called) and 0 otherwise.
    int32_t editModuleDetailName(const QString& name, const QString& comment, const QString& title,
                                 const QString& groupName, Answer answer);
    QDialog* panel() const { return panel_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    QDialog* panel_ = nullptr;
};

} // namespace ostrel_oc_ctl
