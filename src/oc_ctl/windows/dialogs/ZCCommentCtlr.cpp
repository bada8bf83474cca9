/*
 * Registers the builder of the comment editor's layout while the program starts, then runs that
 * layout as a modal text editor. The constructor loads the layout by its name, finds the text view
 * in it and ties its OK and Cancel to the two action methods. A run puts the caller's text into
 * the view and blocks. The actions record the answer in the shared result before they close the
 * panel, and the run returns it.
 */
#include "oc_ctl/windows/dialogs/ZCCommentCtlr.h"

#include "oc_ctl/layouts/ZCDialogFrame.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVFontLibrary.h"

#include <QColor>
#include <QPalette>
#include <QPlainTextEdit>

namespace ostrel_oc_ctl {

namespace {

constexpr float kCommentWidth = 420;
constexpr float kCommentHeight = 300;

void buildCommentProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("commentPanel"), QSize(int(kCommentWidth), int(kCommentHeight)),
                                           QStringLiteral("Comment"));
    panel->setObjectName(QStringLiteral("commentPanel"));
    // With the panel at 420 by 300 the text view is 396 by 236: margins of 12 on three edges, and
    // a strip of 52 kept for the buttons. The two sizable flags keep it filling the panel.
    layout.add<QPlainTextEdit>(QStringLiteral("textView"), panel, QRectF(12, 52, kCommentWidth - 24, kCommentHeight - 64),
                               kZCWidthSizable | kZCHeightSizable);
    // The text takes Return for its new lines: OK is no default button here.
    ZCDialogFrame::addCancelOk(layout, panel, kCommentWidth, 14, kZCMinXMargin, false);
}

// The initialiser of this constant does the registering, so a controller must not be built before
// this unit's statics are set up: the load by name relies on it.
const bool kCommentLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCCommentCtlr::kLayoutName), buildCommentProto);
    return true;
}();

} // namespace

ZCCommentCtlr::ZCCommentCtlr()
{
    (void)kCommentLayoutRegistered;
    // The layout comes first: the text view and panel() are both looked up through it.
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    textView_ = layout_->outletAs<QPlainTextEdit>(QStringLiteral("textView"));
    const QColor bg = ZCDialogFrame::moduleGround();
    ZCDialogFrame::attach(*layout_, panel(), bg, Qt::white, [this] { okAction(); }, [this] { cancelAction(); });
    if (textView_) {
        textView_->setFont(ostrel_views::zvMakeFont(ostrel_views::zvFaceForFontName(QStringLiteral("HelveticaNeue")), 12));
        QPalette palette = textView_->palette();
        // A factor of 130 divides the brightness by 1.3, so a ground of value 130 gives a text
        // field of value 100.
        palette.setColor(QPalette::Base, bg.darker(130));
        palette.setColor(QPalette::Text, Qt::white);
        textView_->setPalette(palette);
    }
}

ZCCommentCtlr::~ZCCommentCtlr() = default;

QDialog* ZCCommentCtlr::panel() const
{
    return layout_ ? layout_->outletAs<QDialog>(QStringLiteral("commentPanel")) : nullptr;
}

int32_t ZCCommentCtlr::editComment(const QString& text)
{
    // Cleared first, so a run that ends through neither action answers 0 and not the last run's
    // result.
    result_ = 0;
    QDialog* p = panel();
    if (!p || !textView_) return 0;
    textView_->setPlainText(text);
    textView_->setFocus();
    ZCModalRunner::run(p);
    p->hide();
    return result_;
}

void ZCCommentCtlr::okAction()
{
    // Set before done(), which ends the modal run; editComment reads the result right after.
    result_ = 1;
    if (QDialog* p = panel()) p->done(QDialog::Accepted);
}

void ZCCommentCtlr::cancelAction()
{
    result_ = 0;
    if (QDialog* p = panel()) p->done(QDialog::Rejected);
}

QString ZCCommentCtlr::commentString() const { return textView_ ? textView_->toPlainText() : QString(); }

} // namespace ostrel_oc_ctl
