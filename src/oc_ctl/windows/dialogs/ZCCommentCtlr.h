// ZCCommentCtlr: the modal editor of a longer text (layout "CommentProto"): the text in white
// HelveticaNeue 12 on the module ground; 1 for OK and 0 for Cancel. The edited text stays
// readable after either.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <QString>

#include <cstdint>
#include <memory>

class QDialog;
class QPlainTextEdit;

namespace ostrel_oc_ctl {

class ZCCommentCtlr {
public:
    static constexpr const char* kLayoutName = "CommentProto";

    ZCCommentCtlr();
    ~ZCCommentCtlr();
    ZCCommentCtlr(const ZCCommentCtlr&) = delete;
    ZCCommentCtlr& operator=(const ZCCommentCtlr&) = delete;

    // Shows the text and runs the editor modally; answers result().
    int32_t editComment(const QString& text);
    void okAction();
    void cancelAction();
    int32_t result() const { return result_; }
    QString commentString() const;
    static QString moduleSettingsDirName() { return QStringLiteral("Commentary"); }

    QDialog* panel() const;
    QPlainTextEdit* textView() const { return textView_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    QPlainTextEdit* textView_ = nullptr;
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
