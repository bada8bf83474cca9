/*
 * Fills a modal form with a stack's settings and, after OK, passes the edited values to the
 * ZCGroupCtlr given as delegate. The constructor finds the widgets by name in a loaded layout and
 * wires them. A caller runs setGroupDetailName and setPresetAutoAssign first, then runModal, which
 * reads the widgets back. Menu choices travel as the integer data of their items, not as
 * positions.
 */
#include "oc_ctl/windows/dialogs/ZCGroupDetailCtlr.h"

#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVViewManager.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace ostrel_oc_ctl {

namespace {

// findData answers -1 for an unknown tag, and setCurrentIndex(-1) clears the choice, so a tag from
// an earlier fill does not linger.
void grpDetailSelectTag(QComboBox* menu, int32_t tag)
{
    // A value the menu has no item for (a type of 0) shows no item and is answered as 0.
    if (menu) menu->setCurrentIndex(menu->findData(tag));
}

int32_t grpDetailTag(const QComboBox* menu) { return menu && menu->currentIndex() >= 0 ? menu->currentData().toInt() : 0; }

} // namespace

ZCGroupDetailCtlr::ZCGroupDetailCtlr() : layout_(ZCLayouts::load(QStringLiteral("GroupDetailProto")))
{
    panel_ = layout_->outletAs<QDialog>(QStringLiteral("groupDetailPanel"));
    name_ = layout_->outletAs<QLineEdit>(QStringLiteral("nameField"));
    well_ = layout_->outletAs<QPushButton>(QStringLiteral("colorWell"));
    reset_ = layout_->outletAs<QComboBox>(QStringLiteral("resetOnPresetChangeMBtn"));
    autoAssign_ = layout_->outletAs<QComboBox>(QStringLiteral("autoAssnMenu"));
    type_ = layout_->outletAs<QComboBox>(QStringLiteral("midiAssnTypeMenu"));
    number_ = layout_->outletAs<QSpinBox>(QStringLiteral("midiAssnNumBox"));
    channel_ = layout_->outletAs<QComboBox>(QStringLiteral("midiAssnChannelMenu"));
    // Without a panel nothing is wired, and runModal answers 0.
    if (!panel_) return;
    panel_->setWindowTitle(QStringLiteral("Stack Detail"));
    const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z4NavBg2"));
    if (bg.isValid()) {
        QPalette palette = panel_->palette();
        palette.setColor(QPalette::Window, bg);
        panel_->setPalette(palette);
        panel_->setAutoFillBackground(true);
    }
    if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] { panel_->accept(); });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { panel_->reject(); });
    // The signal carries an index, which is dropped here: the item's tag is what tells on from
    // off.
    if (autoAssign_)
        QObject::connect(autoAssign_, &QComboBox::currentIndexChanged,
                         [this] { updateAutoAssignMode(grpDetailTag(autoAssign_)); });
    if (well_)
        QObject::connect(well_, &QAbstractButton::clicked, [this] {
            const QColor chosen = QColorDialog::getColor(color_, panel_, QStringLiteral("Stack Colour"));
            // Cancel in the colour dialog gives an invalid colour, which leaves the well as it
            // was.
            if (chosen.isValid()) setColor(chosen);
        });
}

ZCGroupDetailCtlr::~ZCGroupDetailCtlr() = default;

// color_ keeps the colour as given, alpha included, while the well shows name(), which has no
// alpha: QColor(255, 128, 0, 100) paints as #ff8000. An invalid colour removes the style sheet.
void ZCGroupDetailCtlr::setColor(const QColor& color)
{
    color_ = color;
    if (!well_) return;
    well_->setStyleSheet(color.isValid() ? QStringLiteral("background-color: %1;").arg(color.name()) : QString());
}

void ZCGroupDetailCtlr::setGroupDetailName(const QString& name, const QString& /*comment*/, const QColor& color,
                                           int32_t /*routing*/, int32_t reset, ZCGroupCtlr* delegate)
{
    // The pointer is kept, not owned, so the group controller must live until runModal has
    // returned.
    delegate_ = delegate;
    if (name_) name_->setText(name);
    setColor(color);
    grpDetailSelectTag(reset_, reset != 0 ? 1 : 0);
}

void ZCGroupDetailCtlr::setPresetAutoAssign(int32_t autoAssign, int32_t type, int32_t number, int32_t channel)
{
    grpDetailSelectTag(autoAssign_, autoAssign != 0 ? 1 : 0);
    // The menu signals only a change of index, so a refill with the same tag would not reach the
    // rows; this call sets them in either case.
    updateAutoAssignMode(autoAssign);
    grpDetailSelectTag(type_, type);
    if (number_) number_->setValue(number);
    // Channel 0 selects tag 1 and 15 selects tag 16; runModal takes the 1 off again.
    grpDetailSelectTag(channel_, channel + 1);
}

void ZCGroupDetailCtlr::updateAutoAssignMode(int32_t value)
{
    for (const char* role : {"midiAssnTypeMenu", "midiAssnNumBox", "midiAssnChannelMenu", "assignTypeLbl",
                             "assignNumberLbl", "assignChannelLbl"})
        if (QWidget* w = layout_->outletAs<QWidget>(QString::fromLatin1(role))) w->setVisible(value != 0);
}

int32_t ZCGroupDetailCtlr::runModal()
{
    if (!panel_ || !name_) return 0;
    if (ZCModalRunner::run(panel_) != QDialog::Accepted) return 0;
    panel_->hide();
    ZCGroupCtlr* group = delegate_;
    if (!group) return 1;
    group->updateGroupName(name_->text(), color_);
    group->updateGroupReset(grpDetailTag(reset_));
    group->updatePresetAutoAssign(grpDetailTag(autoAssign_));
    group->updatePresetMidiAssignType(grpDetailTag(type_));
    group->updatePresetMidiAssignNumber(number_ ? number_->value() : 0);
    // With no channel item chosen the tag is 0, so -1 is sent.
    group->updatePresetMidiAssignChannel(grpDetailTag(channel_) - 1);
    return 1;
}

} // namespace ostrel_oc_ctl
