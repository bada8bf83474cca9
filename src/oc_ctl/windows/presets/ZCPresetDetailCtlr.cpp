/*
 * Runs one edit of a preset record as a round trip: clone the record, show the clone in the
 * fields, run the sheet, and on OK read the fields back and offer the clone to the delegate. The
 * widgets come from a named layout and each may be absent, hence the null checks throughout. Most
 * values stay in their widgets until OK, while the colour lives in color_ and a typed key goes
 * into the copy at once. Because OK writes the fields over the copy, a change made to the copy
 * while the sheet is open has to be shown with updateDialogFields(), or the old field values
 * replace it.
 */
#include "oc_ctl/windows/presets/ZCPresetDetailCtlr.h"

#include "base/Color.h"
#include "base/NoteNames.h"
#include "base/String.h"
#include "model/session/PresetDetail.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "oc_ctl/windows/presets/ZCPresetPickerSource.h"
#include "views/ZVViewManager.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QWindow>

namespace ostrel_oc_ctl {

using ostrel_model::PresetDetail;

namespace {

void sheetSelectTag(QComboBox* menu, int32_t tag)
{
    // A tag the menu lacks gives index -1, which leaves the menu with no selection; sheetTag()
    // then reads it as 0.
    if (menu) menu->setCurrentIndex(menu->findData(tag));
}

int32_t sheetTag(const QComboBox* menu) { return menu && menu->currentIndex() >= 0 ? menu->currentData().toInt() : 0; }

QString sheetText(const ostrel_base::String* s) { return s ? QString::fromUtf8(s->getChars()) : QString(); }

} // namespace

ZCPresetDetailCtlr::ZCPresetDetailCtlr(QWidget* window) : layout_(ZCLayouts::load(QStringLiteral("PresetDetailProto")))
{
    panel_ = layout_->outletAs<QDialog>(QStringLiteral("presetDetailPanel"));
    name_ = layout_->outletAs<QLineEdit>(QStringLiteral("nameField"));
    key_ = layout_->outletAs<QLineEdit>(QStringLiteral("keyAssnField"));
    well_ = layout_->outletAs<QPushButton>(QStringLiteral("colorWell"));
    length_ = layout_->outletAs<QSpinBox>(QStringLiteral("lenInBeatsNumBox"));
    rating_ = layout_->outletAs<QComboBox>(QStringLiteral("ratingMenu"));
    type_ = layout_->outletAs<QComboBox>(QStringLiteral("midiAssnTypeMenu"));
    number_ = layout_->outletAs<QSpinBox>(QStringLiteral("midiAssnNumBox"));
    channel_ = layout_->outletAs<QComboBox>(QStringLiteral("midiAssnChannelMenu"));
    assignLbl_ = layout_->outletAs<QLabel>(QStringLiteral("midiAssignLbl"));
    assignTypeLbl_ = layout_->outletAs<QLabel>(QStringLiteral("midiAssignTypeLbl"));
    assignNumLbl_ = layout_->outletAs<QLabel>(QStringLiteral("midiAssignNumLbl"));
    assignChannelLbl_ = layout_->outletAs<QLabel>(QStringLiteral("midiAssignChannelLbl"));
    // Without a panel no signal is connected, and editPresetDetail() answers 0 at once.
    if (!panel_) return;
    if (window) {
        // A sheet of the project window: it blocks that window only. The window is its
        // transient parent, not its owner: the sheet's layout owns the panel.
        panel_->setWindowModality(Qt::WindowModal);
        // winId() forces the native windows into being; before that windowHandle() may be null and
        // no transient parent could be set.
        panel_->winId();
        window->winId();
        if (panel_->windowHandle() && window->windowHandle())
            panel_->windowHandle()->setTransientParent(window->windowHandle());
    }
    panel_->setWindowTitle(QStringLiteral("Preset Detail"));
    const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z4NavBg2"));
    if (bg.isValid()) {
        QPalette palette = panel_->palette();
        palette.setColor(QPalette::Window, bg);
        panel_->setPalette(palette);
        panel_->setAutoFillBackground(true);
    }
    if (auto* ok = layout_->outletAs<QAbstractButton>(QStringLiteral("okButton")))
        QObject::connect(ok, &QAbstractButton::clicked, [this] {
            // Values still being typed count.
            for (QSpinBox* box : {number_, length_})
                if (box) box->interpretText();
            // Accepting just ends the modal run; editPresetDetail() then calls storeFields(), so
            // the typed numbers must be settled before this.
            panel_->accept();
        });
    if (auto* cancel = layout_->outletAs<QAbstractButton>(QStringLiteral("cancelButton")))
        QObject::connect(cancel, &QAbstractButton::clicked, [this] { panel_->reject(); });
    if (auto* learn = layout_->outletAs<QAbstractButton>(QStringLiteral("learnButton")))
        QObject::connect(learn, &QAbstractButton::clicked, [this] { learnAction(); });
    // textEdited reports the user's typing and not setText(), so keyFieldChanged() can rewrite the
    // field without calling itself again.
    if (key_) QObject::connect(key_, &QLineEdit::textEdited, [this](const QString& text) { keyFieldChanged(text); });
    if (type_) QObject::connect(type_, &QComboBox::currentIndexChanged, [this] { updateNumberBoxMode(); });
    if (well_)
        QObject::connect(well_, &QAbstractButton::clicked, [this] {
            const QColor chosen = QColorDialog::getColor(color_, panel_, QStringLiteral("Preset Colour"),
                                                         QColorDialog::ShowAlphaChannel);
            // A cancelled colour dialog returns an invalid colour, and the present one is then
            // kept.
            if (chosen.isValid()) setColor(chosen);
        });
}

ZCPresetDetailCtlr::~ZCPresetDetailCtlr() { setPresetDetail(nullptr); }

void ZCPresetDetailCtlr::setPresetDetail(PresetDetail* copy)
{
    // Retained before the old one is released, so that passing the record already held cannot drop
    // its last reference.
    if (copy) copy->retain();
    if (copy_) copy_->release();
    copy_ = copy;
}

bool ZCPresetDetailCtlr::isVisible() const { return panel_ && panel_->isVisible(); }

void ZCPresetDetailCtlr::setColor(const QColor& color)
{
    // The well shows the colour without its alpha, since name() gives just red, green and blue;
    // the alpha is kept in color_ and reaches the record through storeFields().
    color_ = color;
    if (well_)
        well_->setStyleSheet(color.isValid() ? QStringLiteral("background-color: %1;").arg(color.name()) : QString());
}

QString ZCPresetDetailCtlr::stripNewlineAndTab(const QString& text)
{
    auto strip = [](QChar c) { return c == u'\n' || c == u'\r' || c == u'\t'; };
    // Trims the two ends and leaves inner tabs and newlines, as well as spaces, alone. For tab,
    // "Lead", newline, from becomes 1 and to becomes 5, which gives "Lead"; a text made of nothing
    // but such characters ends with from equal to to and gives an empty one.
    qsizetype from = 0, to = text.size();
    while (from < to && strip(text[from])) ++from;
    while (to > from && strip(text[to - 1])) --to;
    return text.mid(from, to - from);
}

void ZCPresetDetailCtlr::updateDialogFields()
{
    if (!copy_ || !panel_) return;
    if (name_) name_->setText(sheetText(copy_->getName()));
    if (length_) length_->setValue(copy_->getLengthBeats());
    const QColor own = ZCPresetPickerSource::shownColor(copy_->getColor());
    // A record without a usable colour gets the standard one here, and since that becomes color_,
    // OK stores it in the copy.
    setColor(own.isValid() ? own : ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("PrstClr")));
    const uint32_t key = copy_->getKeyAssign();
    if (key_) key_->setText(ZCPresetPickerSource::isKeyLetter(key) ? QString(QChar(char16_t(key))) : QString());
    sheetSelectTag(rating_, copy_->getRating());
    const uint32_t type = copy_->getMidiAssignType();
    const int32_t number = int32_t(copy_->getMidiAssignNumber());
    // The record counts channels from 0, the menu and the labels from 1: a stored 0 is shown as 1,
    // and storeFields() takes the 1 off again.
    const int32_t channel = int32_t(copy_->getMidiAssignChannel()) + 1;
    // The menus hold the record's values in both displays, so OK gives back what it was shown.
    sheetSelectTag(type_, int32_t(type));
    if (number_) number_->setValue(number);
    sheetSelectTag(channel_, channel);
    // For an automatic assignment the three controls are hidden but still filled, because
    // storeFields() reads them whether they are visible or not; the labels then spell out the
    // values instead.
    const bool automatic = copy_->isAutoMidiAssign();
    for (QWidget* w : std::initializer_list<QWidget*>{type_, number_, channel_})
        if (w) w->setVisible(!automatic);
    if (!assignLbl_ || !assignTypeLbl_ || !assignNumLbl_ || !assignChannelLbl_) return;
    if (!automatic) {
        assignLbl_->setText(QStringLiteral("MIDI Assign"));
        assignTypeLbl_->setText(QStringLiteral("Type:"));
        assignNumLbl_->setText(QStringLiteral("Number:"));
        assignChannelLbl_->setText(QStringLiteral("Channel:"));
        // Needed although a change of type_ already triggers it: when the menu was on the right
        // entry before, currentIndexChanged is not emitted.
        updateNumberBoxMode();
        return;
    }
    assignLbl_->setText(QStringLiteral("MIDI Assign (AUTO)"));
    assignTypeLbl_->setText(QString());
    if (type == PresetDetail::kAssignProgram) {
        assignNumLbl_->setText(QStringLiteral("ProgNum: %1").arg(number));
        assignChannelLbl_->setText(QStringLiteral("Channel: %1").arg(channel));
    } else if (type == PresetDetail::kAssignNote) {
        assignNumLbl_->setText(
            QStringLiteral("NoteNum: %1").arg(QString::fromStdString(ostrel_base::noteNameWithOctave(number))));
        assignChannelLbl_->setText(QStringLiteral("Channel: %1").arg(channel));
    } else {
        assignTypeLbl_->setText(QStringLiteral("Type: None"));
        assignNumLbl_->setText(QString());
        assignChannelLbl_->setText(QString());
    }
}

void ZCPresetDetailCtlr::updateNumberBoxMode()
{
    if (!number_) return;
    // The box's display mode rides on its property: 2 names notes, 1 shows numbers.
    number_->setProperty("displayMode", sheetTag(type_) == int32_t(PresetDetail::kAssignNote) ? 2 : 1);
    // Setting the box to its own value makes it write its text anew in the new mode, without a
    // valueChanged signal, as the value stays the same.
    number_->setValue(number_->value());
    number_->update();
}

void ZCPresetDetailCtlr::keyFieldChanged(const QString& text)
{
    if (!copy_ || !key_) return;
    if (text.isEmpty()) {
        copy_->setKeyAssign(0);
        return;
    }
    const QChar last = text.back();
    const uint32_t code = last.unicode();
    if (!ZCPresetPickerSource::isKeyLetter(code)) {
        // The copy holds the last accepted key, so a refused character is undone by showing that
        // key again.
        const uint32_t kept = copy_->getKeyAssign();
        key_->setText(ZCPresetPickerSource::isKeyLetter(kept) ? QString(QChar(char16_t(kept))) : QString());
        return;
    }
    // With "A" in the field, typing B after it gives "AB"; if B is accepted, the field is cut to
    // "B" and the copy gets its code, 66.
    if (text.size() >= 2) key_->setText(QString(last));
    copy_->setKeyAssign(code);
}

void ZCPresetDetailCtlr::learnAction()
{
    // The delegate receives the working copy, not the record that editPresetDetail() was given.
    if (delegate_ && copy_) delegate_->learnMidiAssign(copy_);
}

void ZCPresetDetailCtlr::storeFields()
{
    // Expects copy_ to be set, which editPresetDetail() has checked. The new name and colour are
    // created with the copy's own memory manager.
    ostrel_base::MemoryManager* mm = copy_->getMemoryManager();
    const QByteArray name = stripNewlineAndTab(name_ ? name_->text() : QString()).toUtf8();
    copy_->setName(ostrel_base::String::create(mm, name.constData()));
    if (length_) copy_->setLengthBeats(length_->value());
    const QString keyText = key_ ? key_->text() : QString();
    const uint32_t first = keyText.isEmpty() ? 0 : keyText.front().unicode();
    copy_->setKeyAssign(ZCPresetPickerSource::isKeyLetter(first) ? first : 0);
    copy_->setRating(sheetTag(rating_));
    copy_->setMidiAssignType(uint32_t(sheetTag(type_)));
    copy_->setMidiAssignNumber(uint32_t(number_ ? number_->value() : 0));
    // With no channel selected the tag is 0 and 0 - 1 = -1; the max turns that into channel 0,
    // where the cast alone would give 4294967295.
    copy_->setMidiAssignChannel(uint32_t(std::max(0, sheetTag(channel_) - 1)));
    const QColor c = color_.isValid() ? color_ : QColor(Qt::gray);
    copy_->setColor(ostrel_base::Color::create(mm, float(c.redF()), float(c.greenF()), float(c.blueF()),
                                               float(c.alphaF())));
}

int32_t ZCPresetDetailCtlr::editPresetDetail(PresetDetail* detail, ZCPresetDetailDelegate* delegate,
                                             ostrel_base::MemoryManager* mm)
{
    if (!detail || !mm || !panel_) return 0;
    delegate_ = delegate;
    // A failed clone, or one of another type, becomes null here; the previous copy is released all
    // the same and the edit ends with 0.
    setPresetDetail(dynamic_cast<PresetDetail*>(detail->cloneWithMemoryManager(mm)));
    if (!copy_) return 0;
    updateDialogFields();
    const int result = ZCModalRunner::run(panel_);
    panel_->hide();
    // After Cancel the delegate is not called; the copy stays in copy_ until the next edit or the
    // destructor releases it.
    if (result != QDialog::Accepted) return 0;
    storeFields();
    // delegate_ is read again after the run, since setDelegate() may have changed it meanwhile. No
    // delegate, or one that declines the copy, gives the same 0 as Cancel.
    return delegate_ && delegate_->updatePresetDetailFromSheet(copy_) ? 1 : 0;
}

} // namespace ostrel_oc_ctl
