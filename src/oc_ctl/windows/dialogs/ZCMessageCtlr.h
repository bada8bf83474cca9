// ZCMessageCtlr: the shared message dialog: a text with OK and, unless hidden for one run,
// Cancel. Short texts (up to 80 characters) take the small panel, longer ones the large panel
// with a scrolling field. Answers 0 for OK, 1 for Cancel or the close box.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QString>

#include <cstdint>
#include <memory>

class QAbstractButton;

namespace ostrel_oc_ctl {

class ZCMessageCtlr {
public:
    static constexpr int kSmallPanelMaxChars = 80;

    ZCMessageCtlr();
    ~ZCMessageCtlr();
    ZCMessageCtlr(const ZCMessageCtlr&) = delete;
    ZCMessageCtlr& operator=(const ZCMessageCtlr&) = delete;

    void setTitle(const QString& title);
    void setOkButtonTitle(const QString& title);
    void setCancelButtonTitle(const QString& title);
    int32_t result() const { return result_; }
    int32_t refNum() const { return refNum_; }

    // Takes Cancel out of both panels for the next run only.
    void hideCancelButton();
    void showCancelButton();

    // Runs the panel that fits the text modally and answers the result.
    int32_t runModalWithMessage(const QString& message, int32_t refNum);

    void nameOkAction();
    void nameCancelAction();
    void bigMsgOkAction();
    void bigMsgCancelAction();
    // The close box of either panel: the same answer as Cancel.
    bool windowShouldClose();

    const ZCLayout& layout() const { return *layout_; }
    // The panel of the current (or last) run.
    QDialog* lastPanel() const { return lastPanel_; }

private:
    void stop(int32_t result);
    QAbstractButton* button(const char* role) const;

    std::unique_ptr<ZCLayout> layout_;
    QDialog* messagePanel_ = nullptr;
    QDialog* bigMessagePanel_ = nullptr;
    QDialog* lastPanel_ = nullptr;
    bool cancelHidden_ = false;
    int32_t refNum_ = 0;
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
