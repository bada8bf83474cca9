/*
 * Hands the fixed "BlankProto" body to ZCModuleCtlr, then looks up the two labels in that body by
 * object name and fills them once, all within the constructor.
 */
#include "oc_ctl/modpanels/ZCBlankCtlr.h"

#include "views/boxes/ZVBox.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

ZCBlankCtlr::ZCBlankCtlr(const QString& name, const QString& title, const QString& refStr,
                         const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, QString::fromLatin1(kBodyNib), QString(), parent)
{
    // Without a body both label pointers keep their null defaults, so callers of titleLabel() and
    // refLabel() have to expect null.
    if (!bodyView()) return;
    titleLbl_ = bodyView()->findChild<ostrel_views::ZVLabel*>(QStringLiteral("titleLbl"));
    refLbl_ = bodyView()->findChild<ostrel_views::ZVLabel*>(QStringLiteral("refLbl"));
    if (titleLbl_) {
        titleLbl_->setLabel(title.isEmpty() ? QStringLiteral("Unknown") : title);
        titleLbl_->setJustification(1);
        titleLbl_->setFontAttrKey(QStringLiteral("SuperWhite"));
    }
    if (refLbl_) {
        refLbl_->setLabel(refStr);
        refLbl_->setJustification(1);
    }
}

ZCBlankCtlr::~ZCBlankCtlr() = default;

} // namespace ostrel_oc_ctl
