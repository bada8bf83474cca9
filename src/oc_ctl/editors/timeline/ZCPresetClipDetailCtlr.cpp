/*
 * Runs a modal preset chooser and answers whether the user accepted it. editClipDetailForPreset
 * builds the dialog on first use, sizes the list, preselects the group's current preset and then
 * waits in ZCModalRunner. The buttons and the picker's double-click and edit callbacks all end the
 * dialog through finish, which stores result_. For its rows the picker asks this object, its
 * delegate, which passes the questions on to the group's preset source.
 */
#include "oc_ctl/editors/timeline/ZCPresetClipDetailCtlr.h"

#include "oc_ctl/editors/timeline/ZCGroupTrackCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "oc_ctl/windows/presets/ZCPresetPickerSource.h"
#include "views/lists/ZVItemPicker.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel_oc_ctl {

// A null track is allowed: group_ stays null, the list is then empty and the height calculation
// counts one row. No widget is made here.
ZCPresetClipDetailCtlr::ZCPresetClipDetailCtlr(ZCGroupTrackCtlr* track)
    : group_(track ? track->groupCtlr() : nullptr)
{
}

ZCPresetClipDetailCtlr::~ZCPresetClipDetailCtlr()
{
    // The picker lives inside the panel, so the delegate is cleared first and no callback can
    // reach this object during the delete.
    if (picker_) picker_->setDelegate(nullptr);
    delete panel_.data();
}

void ZCPresetClipDetailCtlr::build()
{
    // The dialog is built once and reused, so later runs must refresh the height and the selection
    // themselves.
    if (panel_) return;
    panel_ = new QDialog();
    panel_->setObjectName(QStringLiteral("PresetClipDetailProto"));
    panel_->setWindowTitle(QStringLiteral("Choose a Preset"));
    panel_->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(QColor::fromHsvF(0, 0, 0.55).name()));
    auto* column = new QVBoxLayout(panel_);
    scroll_ = new QScrollArea(panel_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area must not resize the picker, because its height is set by hand from the
    // number of presets.
    scroll_->setWidgetResizable(false);
    scroll_->setFixedSize(280, 220);
    // scroll_ already exists here, so its viewport counts in the height. setWidget below makes the
    // scroll area the picker's owner.
    picker_ = new ostrel_views::ZVItemPicker(QRectF(0, 0, 274, calcPresetPickerTargetHeight()), nullptr);
    picker_->setObjectName(QStringLiteral("presetClipPicker"));
    picker_->setDelegate(this);
    picker_->setItemHeight(kItemHeight);
    picker_->setAllowsMove(false);
    picker_->setAllowsDragging(false);
    picker_->setViewStyle(0);
    picker_->setAllowDoubleClick(true);
    picker_->setBackgroundColor(QColor::fromHsvF(0.625f, 0.04f, 0.35f));
    picker_->setBorderColor(QColor::fromHsvF(0.625f, 0.04f, 0.35f));
    picker_->setDetail1Color(QColor::fromHsvF(0.625f, 0.09f, 0.25f));
    picker_->setDetail2Color(QColor::fromHsvF(0, 0, 0.8f));
    scroll_->setWidget(picker_);
    column->addWidget(scroll_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel_);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = new QPushButton(QStringLiteral("OK"), panel_);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, panel_, [this] { okAction(); });
    QObject::connect(cancel, &QPushButton::clicked, panel_, [this] { cancelAction(); });
}

float ZCPresetClipDetailCtlr::calcPresetPickerTargetHeight() const
{
    // An empty list still counts as one row. With a viewport 220 high, 5 presets need 90 and give
    // 220, while 20 presets give 360 and scroll.
    const float items = float(std::max(1, group_ ? group_->numPresets() : 1)) * kItemHeight;
    const float visible = scroll_ ? float(scroll_->viewport()->height()) : 0.0f;
    return std::max(items, visible);
}

int32_t ZCPresetClipDetailCtlr::editClipDetailForPreset()
{
    build();
    // Reset on each run, so closing the window without a button answers 0 and not the previous
    // result.
    result_ = 0;
    const float target = calcPresetPickerTargetHeight();
    if (target > float(picker_->height())) picker_->setFrameSize(QSizeF(picker_->width(), target));
    // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs low <=
    // high. Preset 7 of 5 selects row 4.
    if (group_) picker_->setSelectedItem(std::clamp(group_->currPresetNum(), 0, std::max(0, group_->numPresets() - 1)));
    picker_->update();
    ZCModalRunner::run(panel_);
    return result_;
}

int32_t ZCPresetClipDetailCtlr::currPresetIndex() const { return picker_ ? picker_->selectedItem() : -1; }

void ZCPresetClipDetailCtlr::finish(int32_t result)
{
    // Stored before done(), which ends the modal run, so the waiting caller reads the new value.
    result_ = result;
    if (panel_) panel_->done(result ? QDialog::Accepted : QDialog::Rejected);
}

void ZCPresetClipDetailCtlr::okAction() { finish(1); }

void ZCPresetClipDetailCtlr::cancelAction() { finish(0); }

void ZCPresetClipDetailCtlr::presetDetailUpdatedForGroup(int32_t presetNum)
{
    if (!picker_) return;
    const float target = calcPresetPickerTargetHeight();
    if (target != float(picker_->height())) picker_->setFrameSize(QSizeF(picker_->width(), target));
    picker_->setSelectedItem(presetNum);
    picker_->update();
}

int32_t ZCPresetClipDetailCtlr::numItemsForPicker(int32_t /*picker*/)
{
    return group_ && group_->presetPickerSource() ? group_->presetPickerSource()->numItems() : 0;
}

QColor ZCPresetClipDetailCtlr::colorForItem(int32_t item, int32_t /*picker*/)
{
    return group_ ? group_->presetPickerSource()->colorForItem(item) : QColor();
}

QString ZCPresetClipDetailCtlr::labelForItem(int32_t item, int32_t column, int32_t /*picker*/)
{
    return group_ ? group_->presetPickerSource()->labelForItem(item, column) : QString();
}

QByteArray ZCPresetClipDetailCtlr::getPasteboardDataForItemForPicker(int32_t item, int32_t /*picker*/)
{
    return group_ ? group_->presetPickerSource()->pasteboardDataForItem(item) : QByteArray();
}

void ZCPresetClipDetailCtlr::pickerItemDoubleClicked(int32_t /*item*/, int32_t /*picker*/, uint32_t /*modFlags*/)
{
    // The clicked item is not kept: the caller reads the picker's selection through
    // currPresetIndex.
    okAction();
}

void ZCPresetClipDetailCtlr::editItemForPicker(int32_t /*item*/, int32_t /*picker*/) { okAction(); }

} // namespace ostrel_oc_ctl
