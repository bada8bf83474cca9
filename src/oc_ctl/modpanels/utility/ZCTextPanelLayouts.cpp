#include "oc_ctl/modpanels/utility/ZCTextPanelLayouts.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/decor/ZVLabel.h"

#include <QPlainTextEdit>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

constexpr float kTextPanelWidth = 640.0f;

QWidget* addTextPanelBox(ZCLayout& layout, const QString& role, float h)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kTextPanelWidth), int(h));
    layout.addWindow(holder);
    return addKitView<ZVBox>(layout, role, holder, QRectF(0, 0, kTextPanelWidth, h));
}

// The stack's name on top with its tempo at the right, the author under it, the description
// filling the rest.
void buildStackInfoBody(ZCLayout& layout)
{
    constexpr float h = 140.0f;
    QWidget* body = addTextPanelBox(layout, QStringLiteral("bodyView"), h);
    addKitView<ZVLabel>(layout, QStringLiteral("grNameField"), body, QRectF(16, 108, 440, 24));
    addKitView<ZVLabel>(layout, QStringLiteral("bpmField"), body, QRectF(480, 110, 144, 20));
    addKitView<ZVLabel>(layout, QStringLiteral("authorField"), body, QRectF(16, 88, 400, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("categoryField"), body, QRectF(420, 88, 160, 18));
    addKitView<ZVButton>(layout, QStringLiteral("editBtn"), body, QRectF(584, 88, 40, 18));
    layout.add<QPlainTextEdit>(QStringLiteral("descriptionView"), body, QRectF(16, 8, 608, 76));
}

// The text with the edit/save button at its top right.
void buildCommentBody(ZCLayout& layout)
{
    constexpr float h = 120.0f;
    QWidget* body = addTextPanelBox(layout, QStringLiteral("bodyView"), h);
    layout.add<QPlainTextEdit>(QStringLiteral("textView"), body, QRectF(16, 8, 552, 104));
    addKitView<ZVButton>(layout, QStringLiteral("editBtn"), body, QRectF(576, 94, 48, 18));
}

// An empty strip: the comment has no settings beyond its text.
void buildCommentDetail(ZCLayout& layout)
{
    addTextPanelBox(layout, QStringLiteral("detailView"), 24.0f);
}

} // namespace

void addTextPanelLayouts(std::map<QString, ZCLayoutBuilder>& table)
{
    table[QStringLiteral("StackInfoModProto")] = buildStackInfoBody;
    table[QStringLiteral("CommentModProto")] = buildCommentBody;
    table[QStringLiteral("CommentModDetail")] = buildCommentDetail;
}

} // namespace ostrel_oc_ctl
