#include "oc_ctl/windows/dialogs/ZCCommentCtlr.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVFontLibrary.h"
#include "views/ZVViewManager.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ostrel_oc_ctl {

namespace {

constexpr float kCommentWidth = 420;
constexpr float kCommentHeight = 300;

void buildCommentProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("commentPanel"), QSize(int(kCommentWidth), int(kCommentHeight)),
                                           QStringLiteral("Comment"));
    panel->setObjectName(QStringLiteral("commentPanel"));
    layout.add<QPlainTextEdit>(QStringLiteral("textView"), panel, QRectF(12, 52, kCommentWidth - 24, kCommentHeight - 64),
                               kZCWidthSizable | kZCHeightSizable);
    auto* cancel = layout.add<QPushButton>(QStringLiteral("cancelButton"), panel, QRectF(kCommentWidth - 190, 14, 80, 26),
                                           kZCMinXMargin);
    cancel->setText(QStringLiteral("Cancel"));
    auto* ok = layout.add<QPushButton>(QStringLiteral("okButton"), panel, QRectF(kCommentWidth - 100, 14, 80, 26),
                                       kZCMinXMargin);
    ok->setText(QStringLiteral("OK"));
}

const bool kCommentLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCCommentCtlr::kLayoutName), buildCommentProto);
    return true;
}();

} // namespace

ZCCommentCtlr::ZCCommentCtlr()
{
    (void)kCommentLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    textView_ = layout_->outletAs<QPlainTextEdit>(QStringLiteral("textView"));
    QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg"));
    if (!bg.isValid()) bg = QColor(60, 64, 72);
    if (QDialog* p = panel()) {
        QPalette palette = p->palette();
        palette.setColor(QPalette::Window, bg);
        palette.setColor(QPalette::WindowText, Qt::white);
        p->setPalette(palette);
        p->setAutoFillBackground(true);
        if (auto* lp = dynamic_cast<ZCLayoutPanel*>(p))
            lp->setCloseHandler([this] {
                cancelAction();
                return true;
            });
    }
    if (textView_) {
        textView_->setFont(ostrel_views::zvMakeFont(ostrel_views::zvFaceForFontName(QStringLiteral("HelveticaNeue")), 12));
        QPalette palette = textView_->palette();
        palette.setColor(QPalette::Base, bg.darker(130));
        palette.setColor(QPalette::Text, Qt::white);
        textView_->setPalette(palette);
    }
    if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] { okAction(); });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { cancelAction(); });
}

ZCCommentCtlr::~ZCCommentCtlr() = default;

QDialog* ZCCommentCtlr::panel() const
{
    return layout_ ? layout_->outletAs<QDialog>(QStringLiteral("commentPanel")) : nullptr;
}

int32_t ZCCommentCtlr::editComment(const QString& text)
{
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
