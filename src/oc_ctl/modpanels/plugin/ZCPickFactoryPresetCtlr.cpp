/*
 * Builds a dialog around a scrolling picker, runs it modally and reports which row was chosen. The
 * picker holds no names of its own here: it asks this object, its delegate, for the row count and
 * each label. OK, Cancel and a double-click set the shared result and end the dialog, which lets
 * runModal return that result. The caller then reads the number and name, both looked up from the
 * picker's selected row, so they must be read while this object still exists.
 */
#include "oc_ctl/modpanels/plugin/ZCPickFactoryPresetCtlr.h"

#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/lists/ZVItemPicker.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel_oc_ctl {

namespace {

// The list shows about fifteen rows at a time; longer lists scroll.
constexpr int kPickScrollHeight = 226;

} // namespace

ZCPickFactoryPresetCtlr::ZCPickFactoryPresetCtlr(const QStringList& names, const std::vector<int32_t>& numbers)
    : presetNames_(names), presetNumbers_(numbers)
{
    // The two lists are read side by side: a name without a number is not offered.
    const qsizetype n = std::min<qsizetype>(presetNames_.size(), qsizetype(presetNumbers_.size()));
    // Five names with three numbers leave three of each. This has to come before the picker is
    // made, because its height and row count are taken from the trimmed names.
    presetNames_ = presetNames_.mid(0, n);
    presetNumbers_.resize(size_t(n));

    detailPanel_ = new QDialog();
    detailPanel_->setObjectName(QString::fromLatin1(kLayoutName));
    detailPanel_->setWindowTitle(QStringLiteral("Factory Presets"));
    auto* outer = new QVBoxLayout(detailPanel_);
    outer->setContentsMargins(0, 0, 0, 0);
    boxView_ = new ostrel_views::ZVBox(detailPanel_);
    boxView_->setObjectName(QStringLiteral("boxView"));
    const QColor gray5 = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray5Clr"));
    boxView_->setColor(gray5);
    boxView_->setBackgroundColor(gray5);
    boxView_->setDrawBackground(true);
    outer->addWidget(boxView_);
    auto* column = new QVBoxLayout(boxView_);
    presetScrollView_ = new QScrollArea(boxView_);
    presetScrollView_->setObjectName(QStringLiteral("presetScrollView"));
    presetScrollView_->setFrameShape(QFrame::Box);
    presetScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    presetScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    presetScrollView_->verticalScrollBar()->setAttribute(Qt::WA_MacSmallSize);
    presetScrollView_->setWidgetResizable(false);
    const int scrollbar = presetScrollView_->verticalScrollBar()->sizeHint().width();
    // The width adds the scroller and both frame edges to the picker's 280, so a visible scroller
    // takes nothing from the rows. With a scroller of 11 and a frame of 1 that gives 293.
    presetScrollView_->setFixedSize(int(kPickerWidth) + scrollbar + 2 * presetScrollView_->frameWidth(),
                                    kPickScrollHeight);
    // The scroll view must already exist here, since the height calculation reads its frame width.
    // The picker starts without a parent; setWidget below hands it to the scroll view, which then
    // owns it.
    presetPicker_ = new ostrel_views::ZVItemPicker(QRectF(0, 0, kPickerWidth, calcPresetPickerTargetHeight()), nullptr);
    presetPicker_->setObjectName(QStringLiteral("presetPicker"));
    presetPicker_->setDelegate(this);
    presetPicker_->setItemHeight(kItemHeight);
    presetPicker_->setAllowsMove(false);
    presetPicker_->setAllowsDragging(false);
    presetPicker_->setAllowDoubleClick(true);
    presetPicker_->setBackgroundColor(QColor::fromHsvF(0.625f, 0.04f, 0.35f, 1.0f));
    presetPicker_->setBorderColor(QColor::fromHsvF(0.625f, 0.04f, 0.35f, 1.0f));
    presetPicker_->setDetail1Color(QColor::fromHsvF(0.625f, 0.09f, 0.25f, 1.0f));
    presetPicker_->setDetail2Color(QColor::fromHsvF(0.0f, 0.0f, 0.8f, 1.0f));
    presetPicker_->setSelectedItem(0);
    presetScrollView_->setWidget(presetPicker_);
    // Beside a short list (no scroller) the list's own ground shows, not the window's.
    QPalette ground = presetScrollView_->viewport()->palette();
    ground.setColor(QPalette::Window, presetPicker_->backgroundColor());
    presetScrollView_->viewport()->setPalette(ground);
    presetScrollView_->viewport()->setAutoFillBackground(true);
    column->addWidget(presetScrollView_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), boxView_);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = new QPushButton(QStringLiteral("OK"), boxView_);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, detailPanel_, [this] { okAction(); });
    QObject::connect(cancel, &QPushButton::clicked, detailPanel_, [this] { cancelAction(); });
}

// The delegate is cleared first so that the picker cannot call back into this half-destroyed
// object while the dialog takes its child views down. Deleting the dialog also ends the button
// connections, whose lambdas hold this pointer.
ZCPickFactoryPresetCtlr::~ZCPickFactoryPresetCtlr()
{
    if (presetPicker_) presetPicker_->setDelegate(nullptr);
    delete detailPanel_.data();
}

// Gives the larger of the rows' height and the visible height, so a short list still fills the
// view. With a frame of 1 the visible part is 224: 10 presets need 150 and get 224, while 20 get
// 300 and scroll.
float ZCPickFactoryPresetCtlr::calcPresetPickerTargetHeight() const
{
    const float rows = kItemHeight * float(presetNames_.size());
    // The scroll view's size is fixed: its content height is known before it is ever shown.
    const float visible = presetScrollView_ ? float(kPickScrollHeight - 2 * presetScrollView_->frameWidth()) : 0.0f;
    return std::max(rows, visible);
}

int32_t ZCPickFactoryPresetCtlr::runModal()
{
    // Reset before each run, so closing the dialog without either button counts as Cancel even
    // after an earlier OK. The selection is left alone.
    result_ = 0;
    const float target = calcPresetPickerTargetHeight();
    if (target != float(presetPicker_->height())) presetPicker_->setFrameSize(QSizeF(kPickerWidth, target));
    presetPicker_->update();
    ZCModalRunner::run(detailPanel_);
    return result_;
}

void ZCPickFactoryPresetCtlr::okAction()
{
    // Set before done(), because runModal reads it as soon as the modal run ends.
    result_ = 1;
    if (detailPanel_) detailPanel_->done(QDialog::Accepted);
}

void ZCPickFactoryPresetCtlr::cancelAction()
{
    result_ = 0;
    if (detailPanel_) detailPanel_->done(QDialog::Rejected);
}

// Answers -1 when no valid row is selected, as with an empty list, where OK still returns 1; a
// caller should check the number as well as the result.
int32_t ZCPickFactoryPresetCtlr::currPresetNum() const
{
    const int32_t at = presetPicker_ ? presetPicker_->selectedItem() : -1;
    return at >= 0 && size_t(at) < presetNumbers_.size() ? presetNumbers_[size_t(at)] : -1;
}

QString ZCPickFactoryPresetCtlr::currPresetName() const
{
    const int32_t at = presetPicker_ ? presetPicker_->selectedItem() : -1;
    return at >= 0 && at < presetNames_.size() ? presetNames_[at] : QString();
}

int32_t ZCPickFactoryPresetCtlr::numItemsForPicker(int32_t /*picker*/) { return int32_t(presetNames_.size()); }

QString ZCPickFactoryPresetCtlr::labelForItem(int32_t item, int32_t column, int32_t /*picker*/)
{
    return column == 0 && item >= 0 && item < presetNames_.size() ? presetNames_[item] : QString();
}

void ZCPickFactoryPresetCtlr::pickerItemDoubleClicked(int32_t /*item*/, int32_t /*picker*/, uint32_t /*modFlags*/)
{
    // The clicked item is not passed on: the choice is read later from the picker's own selection.
    okAction();
}

} // namespace ostrel_oc_ctl
