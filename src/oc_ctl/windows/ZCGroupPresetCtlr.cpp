#include "oc_ctl/windows/ZCGroupPresetCtlr.h"

#include "oc_ctl/windows/ZCGroupCtlr.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace ostrel_oc_ctl {

ZCGroupPresetCtlr::ZCGroupPresetCtlr(ZCGroupCtlr* group) : group_(group) {}

ZCGroupPresetCtlr::~ZCGroupPresetCtlr() = default;

QWidget* ZCGroupPresetCtlr::view()
{
    if (view_) return view_.get();
    view_ = std::make_unique<QWidget>();
    view_->setObjectName(QStringLiteral("groupPresets"));
    auto* layout = new QVBoxLayout(view_.get());
    title_ = new QLabel(view_.get());
    title_->setObjectName(QStringLiteral("groupPresetsTitle"));
    layout->addWidget(title_);
    list_ = new QListWidget(view_.get());
    list_->setObjectName(QStringLiteral("presetList"));
    layout->addWidget(list_, 1);
    settings_ = new QLabel(view_.get());
    settings_->setObjectName(QStringLiteral("presetSettings"));
    layout->addWidget(settings_);
    reloadData();
    return view_.get();
}

int32_t ZCGroupPresetCtlr::numItemsForPicker() const
{
    return group_ && group_->presetDetailList() ? group_->numPresets() : 1;
}

void ZCGroupPresetCtlr::presetDetailUpdatedForGroup(int32_t /*groupId*/, int32_t presetNum, bool presetChanged)
{
    if (presetChanged) currPresetNum_ = presetNum;
    reloadData();
}

void ZCGroupPresetCtlr::setPlaylistTotal(int32_t total)
{
    playlistTotal_ = total;
    showSettings();
}

void ZCGroupPresetCtlr::setExitLoop(int32_t value)
{
    exitLoop_ = value;
    showSettings();
}

void ZCGroupPresetCtlr::setArrangeMode(int32_t mode)
{
    arrangeMode_ = mode;
    showSettings();
}

void ZCGroupPresetCtlr::showSettings()
{
    if (!settings_) return;
    settings_->setText(QStringLiteral("Total: %1  Exit loop: %2  Arrange: %3")
                           .arg(playlistTotal_)
                           .arg(exitLoop_ != 0 ? QStringLiteral("On") : QStringLiteral("Off"))
                           .arg(arrangeMode_));
}

void ZCGroupPresetCtlr::reloadData()
{
    ++reloads_;
    if (!list_ || !group_) return;
    title_->setText(QStringLiteral("Presets of %1").arg(group_->groupName()));
    list_->clear();
    if (group_->presetDetailList())
        for (int32_t i = 0; i < group_->numPresets(); ++i) list_->addItem(group_->nameForPreset(i));
    if (currPresetNum_ >= 0 && currPresetNum_ < list_->count()) list_->setCurrentRow(currPresetNum_);
    showSettings();
}

} // namespace ostrel_oc_ctl
