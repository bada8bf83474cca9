#include "oc_ctl/windows/ZCSaveSubpanelCtlr.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QWidget>

namespace ostrel_oc_ctl {

ZCSaveSubpanelCtlr::ZCSaveSubpanelCtlr() : view_(std::make_unique<QWidget>())
{
    view_->setObjectName(QStringLiteral("saveSubpanel"));
    auto* layout = new QHBoxLayout(view_.get());
    checkBox_ = new QCheckBox(QStringLiteral("Save Audio Samples into Media Folder"), view_.get());
    checkBox_->setObjectName(QStringLiteral("copyAudioCheckBox"));
    layout->addWidget(checkBox_);
}

ZCSaveSubpanelCtlr::~ZCSaveSubpanelCtlr()
{
    // The panel that showed the view may still be its parent: take it back first.
    if (view_) view_->setParent(nullptr);
}

bool ZCSaveSubpanelCtlr::copyAudio() const { return checkBox_->isChecked(); }

} // namespace ostrel_oc_ctl
