// The chord sequencer panel: its chord step boxes, the menus built from the chord library, the
// voice labels, the arp tab of the gate row and the row's column count.
#include "oc_ctl/panel/seq/ZCChordSeqCtlr.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/NoteNames.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/Chord.h"
#include "model/framework/ChordFamily.h"
#include "model/framework/ParamMeta.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpec.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVColor.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVChordRow.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"

#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_views::ZVMenu;
using ostrel_views::ZVMenuButton;

namespace {
constexpr uint32_t kChdPropertyChanged = 3001;
constexpr uint32_t kChdPropEvolveTrans = 1045;
// The gate row's timing bindings by slot: the arp step value is slot 2, gate divide slot 5.
constexpr int32_t kChdArpSlot = 2, kChdDivideSlot = 5, kChdArpTimingMode = 4;
// Per-step parameters that numIndexedItemsToDisplayForParamMeta answers with the number of columns
// on show.
constexpr uint32_t kChdPerStepChordParams[] = {457, 458, 459, 468, 473, 474, 485, 486, 487};
// The position in this list is the menu's index in menus_, which the accessors of ZCChordStepCtlr
// and the kParams and kKeys tables in layoutChordRow also use. A change of order here must be made
// in all of them, or a menu is bound to another menu's parameter.
const char* const kChdRoleNames[6] = {"chordBaseMenu", "chordFamilyMenu", "chordNameMenu",
                                   "inversionMenu", "spacingMenu",     "octaveMenu"};
// A voice value at or below this means that the voice plays nothing, and its label is blanked.
constexpr float kChdNoNote = -99999.0f;

ostrel_views::ZVViewManager& chordViewMgr() { return ostrel_views::ZVViewManager::instance(); }
// Scales only the brightness and keeps hue and saturation: the base colour's 0.26 at a factor of
// 0.9 becomes 0.234. Qt gives a grey the hue -1, hence the clamp to 0.
QColor chordScaled(const QColor& c, double brightness)
{
    const QColor hsv = c.toHsv();
    return ostrel_views::zvColorHsb(std::max(0.0, double(hsv.hsvHueF())), hsv.hsvSaturationF(),
                                    hsv.valueF() * brightness);
}
QColor chordBaseColor() { return ostrel_views::zvColorHsb(0.6166666666666667, 0.31, 0.26); }
} // namespace

// ---- one chord step ----

ZCChordStepCtlr::ZCChordStepCtlr()
{
    // The layout is destroyed at the end of this constructor. The menus and labels are children of
    // the chord box, so detaching the box below is enough to keep all these pointers valid.
    std::unique_ptr<ZCLayout> layout = ZCLayouts::load(QStringLiteral("ChordStepProto"));
    chordBox_ = layout->outletAs<ostrel_views::ZVBox>(QStringLiteral("chordBox"));
    for (int i = 0; i < 6; ++i) {
        menus_[i] = layout->outletAs<ZVMenuButton>(QString::fromLatin1(kChdRoleNames[i]));
        voices_[i] = layout->outletAs<ostrel_views::ZVLabel>(QStringLiteral("voice%1Label").arg(i));
    }
    // The box outlives the layout's window, which goes with the layout: the chord row takes it.
    if (chordBox_) chordBox_->setParent(nullptr);
}

ZCChordStepCtlr::~ZCChordStepCtlr() = default;

// ---- the panel ----

ZCChordSeqCtlr::ZCChordSeqCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib)
    : ZCMonoNoteCtlr(name, title, refStr, eid, parent, bodyNib, QStringLiteral("ChordSeqDetail"))
{
    using namespace ostrel_views;
    getProperty(kChdPropEvolveTrans);
    chordRow_ = outlet<ZVChordRow>("chordRow");
    modSizeLbl_ = outlet<ZVLabel>("modSizeLbl");
    modSizeMenu_ = outlet<ZVMenuButton>("modSizeMenu");
    arpModeLbl_ = outlet<ZVLabel>("arpModeLbl");
    arpModeMenu_ = outlet<ZVMenuButton>("arpModeMenu");
    scaleLbl_ = outlet<ZVLabel>("scaleLbl");
    bestFitLabel_ = outlet<ZVLabel>("bestFitLabel");
    bestFitMenu_ = outlet<ZVMenuButton>("bestFitMenu");
    const char* const titles[7] = {"notesLabel",     "degreeLabel",  "familyLabel", "chordLabel",
                                   "inversionLabel", "spacingLabel", "octaveLabel"};
    const char* const texts[7] = {"Notes", "Degree", "Family", "Type", "Inversion", "Spacing", "Octave"};
    for (int i = 0; i < 7; ++i) {
        rowTitles_[i] = outlet<ZVLabel>(titles[i]);
        if (!rowTitles_[i]) continue;
        rowTitles_[i]->setLabel(QString::fromLatin1(texts[i]));
        rowTitles_[i]->setJustification(2);
        rowTitles_[i]->setTextColor(chordViewMgr().getColor(QStringLiteral("LightTextColor")));
    }
    if (chordRow_) {
        // Sixteen columns of 48 make the 768 points the layout gives this row. The strip rows
        // below take the same cell width, and layoutChordRow places the step boxes by it, so a
        // step's gate, mute and chord stay in one column.
        chordRow_->setFixedCellWidth(kCellWidth);
        chordRow_->setNumColsNumRows(16, 1);
        chordRow_->recalcViewScalars();
    }
    if (bestFitLabel_) {
        bestFitLabel_->setLabel(QStringLiteral("Auto-Set Best Chord"));
        bestFitLabel_->setJustification(2);
    }
    for (const char* role : {"clockDivLbl", "hardSyncLbl", "seqDirLbl", "divModeLbl"})
        if (auto* lbl = outlet<ZVLabel>(role)) lbl->setJustification(2);
    for (ZVRow* row : {static_cast<ZVRow*>(stepLabelRow()), static_cast<ZVRow*>(muteRow()),
                       static_cast<ZVRow*>(skipRow()), static_cast<ZVRow*>(selRow()),
                       static_cast<ZVRow*>(gateRow()), static_cast<ZVRow*>(controlRow())})
        if (row) {
            row->setFixedCellWidth(kCellWidth);
            row->recalcViewScalars();
        }
    // The library arrives later, as a property change of the dispatcher.
    if (ZCMainCtlr* main = mainCtlr()) getPropertyForEntity(kPropChordLibrary, main->dispatcherEid());
}

// The release balances the retain in setupChordMenus; library_ is still null if no library ever
// came.
ZCChordSeqCtlr::~ZCChordSeqCtlr()
{
    // Step boxes belong to the chord row, which goes with the body.
    if (library_) library_->release();
}

// ---- set-up ----

void ZCChordSeqCtlr::createBindings()
{
    // Tags are handed out in call order. A widget missing from the layout therefore still uses up
    // its place, through takeTag or a binding with a null view, so that the tags after it do not
    // shift.
    ZCMonoNoteCtlr::createBindings();
    if (modSizeLbl_)
        setupLabel(modSizeLbl_, QStringLiteral("Grid Height"), 2);
    else
        takeTag();
    if (modSizeMenu_)
        setupMenuProperty(modSizeMenu_, int32_t(kPropModuleSize), 0, QStringLiteral("ModSizeFull"));
    else
        takeTag();
    // The arp-mode and best-chord menus are bound here once (a binding made before the header's
    // would take the tag the header keeps for its bypass button).
    if (arpModeLbl_)
        setupLabel(arpModeLbl_, QStringLiteral("Arp Mode"), 1);
    else
        takeTag();
    if (arpModeMenu_)
        setupMenu(arpModeMenu_, int32_t(kArpMode), 0, QStringLiteral("arpMode"));
    else
        bindParam(int32_t(kArpMode), 0, nullptr);
    if (bestFitMenu_)
        setupMenu(bestFitMenu_, int32_t(kAutoFit), 0, QStringLiteral("yesNo"));
    else
        bindParam(int32_t(kAutoFit), 0, nullptr);
    colourPanel();
}

// The chord row follows the base's set-up. Once step boxes exist layoutChordRow returns at once,
// so a repeated call does not bind them twice.
void ZCChordSeqCtlr::setupBindings()
{
    ZCMonoNoteCtlr::setupBindings();
    layoutChordRow();
}

void ZCChordSeqCtlr::colourPanel()
{
    using namespace ostrel_views;
    // Hues are fractions of the colour circle: 0.6167 is 222 degrees, 0.7056 is 254. The 7 and 9
    // variants are the same colour at 70 and 90 percent brightness.
    const QColor b = chordBaseColor(), b7 = chordScaled(b, 0.7), b9 = chordScaled(b, 0.9);
    const QColor l = zvColorHsb(0.7055555555555556, 0.2, 0.52), l7 = chordScaled(l, 0.7);
    const QColor red = zvColorHsb(0.0, 0.56, 0.73);
    const QColor gray7 = chordViewMgr().getColor(QStringLiteral("Gray7Clr"));
    const QColor sidebar = chordViewMgr().getColor(QStringLiteral("z3MnSidebar"));
    for (const char* role : {"sequencerBlock", "topSeqBlock", "lhSideSeqBlock", "rhSideSeqBlock", "bottomSeqBlock"})
        if (auto* block = outlet<ZVBlock>(role)) block->setBackgroundColor(b);
    if (chordRow_) {
        chordRow_->setBackgroundColor(b);
        chordRow_->setBorderColor(b);
        chordRow_->setDetail1Color(b7);
        chordRow_->setDetail2Color(l7);
    }
    if (QScrollArea* scroll = seqScrollView()) {
        // A Qt widget fills itself with its palette's Window colour only when autoFillBackground
        // is on, so both settings are needed to colour the area the document leaves uncovered.
        QPalette pal = scroll->viewport()->palette();
        pal.setColor(QPalette::Window, b);
        scroll->viewport()->setPalette(pal);
        scroll->viewport()->setAutoFillBackground(true);
    }
    colourStripRows({red, b, b7, b9, l, l7, gray7, true});
    if (arpModeLbl_) arpModeLbl_->setTextColor(gray7);
    for (ZVView* menu : {static_cast<ZVView*>(outlet<ZVMenuButton>("keyMenu")), static_cast<ZVView*>(arpModeMenu_),
                         static_cast<ZVView*>(bestFitMenu_)})
        if (menu) menu->setBackgroundColor(sidebar);
}

void ZCChordSeqCtlr::setupBevels()
{
    if (!bodyView()) return;
    auto* rightBlock = outlet<ostrel_views::ZVBlock>("rhSideSeqBlock");
    // The right column's lines are measured from this edge, so they follow the block if the layout
    // moves it; the left column's are fixed.
    const double r = rightBlock ? rightBlock->frame().right() : 0.0;
    const QRectF lines[9] = {
        QRectF(0, 428, 93, 2),     QRectF(0, 326, 93, 2),     QRectF(0, 49, 93, 2),
        QRectF(93, 0, 2, 524),     QRectF(r + 2, 427, 68, 2), QRectF(r + 2, 352, 68, 2),
        QRectF(r + 2, 230, 68, 2), QRectF(r + 2, 120, 68, 2), QRectF(r, 0, 2, 524),
    };
    const QColor main = chordViewMgr().getColor(QStringLiteral("Gray3Clr"));
    const QColor alt = chordViewMgr().getColor(QStringLiteral("Gray0Clr"));
    for (int i = 0; i < 9; ++i) {
        // The body view is the parent and owns the lines; bevels_ only points at them. A child
        // added to a parent that is already visible stays hidden until show() is called.
        auto* line = new ostrel_views::ZVBevel(lines[i], bodyView());
        line->setMainColor(main);
        line->setAltColor(alt);
        line->show();
        bevels_[i] = line;
    }
}

// ---- the chord row ----

void ZCChordSeqCtlr::layoutChordRow()
{
    // Makes the step boxes and binds their menus, each at its step's index. A non-empty steps_
    // means this has been done.
    if (!chordRow_ || !steps_.empty()) return;
    // Both tables are indexed like ZCChordStepCtlr::menu(), not in the order of the tags. Family
    // and type share the key "chdName"; the menus built from the library replace their contents
    // later.
    static const uint32_t kParams[6] = {kChordDegree, kChordFamily, kChordType,
                                        kChordInversion, kChordSpacing, kOctaveOffset};
    static const char* const kKeys[6] = {"chdBase", "chdName", "chdName", "chdInv", "chdSpc", "chdOct"};
    const QColor light = chordScaled(chordBaseColor(), 0.9);
    const QColor menuText = chordViewMgr().getColor(QStringLiteral("VeryLightTextColor"));
    const QColor labelText = chordViewMgr().getColor(QStringLiteral("LightTextColor"));
    steps_.reserve(kMaxChordSteps);
    for (int32_t i = 0; i < kMaxChordSteps; ++i) {
        auto step = std::make_unique<ZCChordStepCtlr>();
        ostrel_views::ZVBox* box = step->chordBox();
        // Without a chord box there is nothing to place, so set-up stops here. The code that walks
        // the steps goes by steps_.size() and not by kMaxChordSteps, so it copes with a short
        // list.
        if (!box) return;
        box->setDrawBackground(false);
        box->setDrawBorder(false);
        // Degree, chord type, family, inversion, spacing, octave: the order of their tags.
        const int32_t order[6] = {0, 2, 1, 3, 4, 5};
        for (int32_t m : order) {
            ZVMenuButton* menu = step->menu(m);
            if (!menu) continue;
            menu->setViewStyle(0);
            menu->setBackgroundColor(light);
            menu->setTextColor(menuText);
            setupMenu(menu, int32_t(kParams[m]), i, QString::fromLatin1(kKeys[m]));
        }
        if (ZVMenuButton* degree = step->chordBaseMenu())
            degree->setFontAttrs(chordViewMgr().getFontAttrs(QStringLiteral("ChordName")));
        for (int32_t v = 0; v < 6; ++v)
            if (ostrel_views::ZVLabel* voice = step->voiceLabel(v)) {
                voice->setLabel(QString());
                voice->setJustification(0);
                voice->setTextColor(labelText);
                voice->setFontAttrs(chordViewMgr().getFontAttrs(QStringLiteral("NarrowFont2")));
            }
        box->setParent(chordRow_);
        // Step i starts at 48 * i, so step 5 sits at x = 240. Setting a new parent hides a Qt
        // widget, which is why show() comes after it.
        box->setFrame(QRectF(kCellWidth * float(i), 0, box->frame().width(), box->frame().height()));
        box->show();
        updateSubViewsFromBindings(box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        steps_.push_back(std::move(step));
    }
    if (bestFitMenu_) bestFitMenu_->setBackgroundColor(chordViewMgr().getColor(QStringLiteral("z3MnSidebar")));
    setupParamDetailMenus();
    // A library that came before the boxes reaches them now.
    if (familyMenu_) assignChordFamilyMenus();
}

void ZCChordSeqCtlr::setupChordMenus(ostrel_base::Object* library)
{
    auto* families = dynamic_cast<ostrel_base::ArrayList*>(library);
    // Anything else keeps the menus built before.
    if (!families) return;
    if (library_ != library) {
        // The new library is retained before the old one is released, in case the old one holds
        // the last other reference to it. The same object arriving again leaves the count alone,
        // but its menus are still rebuilt.
        library->retain();
        if (library_) library_->release();
        library_ = library;
    }
    chordMenus_.clear();
    familyMenu_ = std::make_shared<ZVMenu>(0, QSizeF(50, 15));
    // A family's index is its menu tag, its place in chordMenus_ and the value of the family
    // parameter. An entry that is no ChordFamily therefore still gets a blank title and an empty
    // chord menu: if entry 2 is unusable, family 3 is still found at 3.
    for (uint32_t f = 0; f < families->size(); ++f) {
        auto* family = dynamic_cast<ostrel_model::ChordFamily*>(families->get(f));
        ostrel_base::String* name = family ? family->getName() : nullptr;
        familyMenu_->addItemWithTitle(name ? QString::fromUtf8(name->getChars()) : QString(), int32_t(f));
        auto chords = std::make_shared<ZVMenu>(0, QSizeF(50, 15));
        const uint32_t count = family ? family->getNumChords() : 0;
        for (uint32_t c = 0; c < count; ++c) {
            ostrel_model::Chord* chord = family->getChord(c);
            ostrel_base::String* title = chord ? chord->getName() : nullptr;
            chords->addItemWithTitle(title ? QString::fromUtf8(title->getChars()) : QString(), int32_t(c));
        }
        chordMenus_.push_back(std::move(chords));
    }
    assignChordFamilyMenus();
}

// Gives the visible steps the one shared family menu. Tag 0 is only a placeholder: getParam asks
// for the step's real family, and the answer comes back through updateParamId to
// updateChordFamily, which picks the chord menu. It runs after a new library, after the boxes are
// made and after a resize, since a resize can reveal steps that have no menu yet.
void ZCChordSeqCtlr::assignChordFamilyMenus()
{
    if (!familyMenu_ || !chordRow_) return;
    // Only the boxes made are walked, however many columns the sequence asks for.
    const int32_t shown = std::min<int32_t>(chordRow_->numCols(), int32_t(steps_.size()));
    for (int32_t i = 0; i < shown; ++i) {
        ZVMenuButton* family = steps_[size_t(i)]->chordFamilyMenu();
        if (!family) continue;
        family->setZVMenu(familyMenu_);
        family->selectItemWithTag(0);
        getParam(kChordFamily, uint32_t(i), 0);
    }
}

// Points a step's chord menu at the chords of its family. Both indexes come from the model and are
// checked, since a family value can arrive before the library or the step boxes exist.
void ZCChordSeqCtlr::updateChordFamily(int32_t family, int32_t step)
{
    if (family < 0 || family >= int32_t(chordMenus_.size())) {
        warn("updateChordFamily, no family at index: %d\n", family);
        return;
    }
    if (step < 0 || step >= int32_t(steps_.size())) {
        warn("updateChordFamily, no chordStepCtlr at index: %d\n", step);
        return;
    }
    ZVMenuButton* chord = steps_[size_t(step)]->chordNameMenu();
    // A repeated report of the same family ends here, so it neither resets the menu nor sends
    // another request.
    if (!chord || chord->getZVMenu() == chordMenus_[size_t(family)].get()) return;
    chord->setZVMenu(chordMenus_[size_t(family)]);
    ++chordTypeRequests_;
    // A chord type is an index within its family, so the same number names another chord once the
    // menu has changed. Asking for the value again lets the new menu show the right item.
    getParam(kChordType, uint32_t(step), 0);
}

// Writes one voice's note as its number and name. The number is the reported value alone; the name
// also counts the octave and key chosen in the panel's own menus, not in the step's.
void ZCChordSeqCtlr::updateChordLabelForVoice(int32_t voice, int32_t step, float value)
{
    ZCChordStepCtlr* s = chordStep(step);
    ostrel_views::ZVLabel* label = s ? s->voiceLabel(voice) : nullptr;
    if (!label) return;
    // Written as a negated comparison so that NaN is blanked too; the second test catches positive
    // infinity.
    if (!(value > kChdNoNote) || !std::isfinite(value)) {
        label->setLabel(QString());
        return;
    }
    auto* octave = outlet<ZVMenuButton>("octaveMenu");
    auto* key = outlet<ZVMenuButton>("keyMenu");
    // With octave 4, value 7 and key 2 this is 48 + 7 + 2 = 57, so the label shows " 7 : "
    // followed by the name of note 57. The leading space pads values below 10.
    const double note = double(octave ? octave->intValue() : 0) * 12.0 + double(value) + (key ? key->intValue() : 0);
    const int32_t number = int32_t(std::trunc(value));
    const QString prefix = value >= 10.0f ? QString() : QStringLiteral(" ");
    // A note no MIDI note names shows its number only.
    if (note < 0.0 || note >= 128.0)
        label->setLabel(prefix + QString::number(number));
    else
        label->setLabel(prefix + QStringLiteral("%1 : %2").arg(number).arg(
                                     QString::fromStdString(ostrel_base::noteNameWithOctave(int32_t(note)))));
    label->update();
}

void ZCChordSeqCtlr::updateArpMode(int32_t mode)
{
    static const char* const kTitles[4] = {"Divide", "Strum", "Arpeggiate", "Brk Chrd"};
    // Stored before the range check, so setTimingEditMode sees an unknown mode as well and tests
    // the range itself. Only modes 0 to 3 have a title for the fifth tab; mode 2 reads
    // "Arpeggiate".
    arpMode_ = mode;
    if (mode < 0 || mode > 3 || !gateTabsMBtn()) return;
    gateTabsMBtn()->putItem(QString::fromLatin1(kTitles[mode]), 4);
    gateTabsMBtn()->update();
}

void ZCChordSeqCtlr::setTimingEditMode(int32_t mode)
{
    // The base must run first: it sets the gate row up for the divide, and the code below then
    // hands that view over to the arp step value.
    ZCMonoNoteCtlr::setTimingEditMode(mode);
    if (mode != kChdArpTimingMode) return;
    // The note sequencer's mode 4 shows the gate divide; with an arp mode the arp step value.
    ostrel_model::ParamBinding* divide = timingBinding(kChdDivideSlot);
    ostrel_model::ParamBinding* arp = timingBinding(kChdArpSlot);
    if (arpMode_ == 0 || !divide || !arp) return;
    ostrel_model::ViewSpec* spec = divide->getViewSpec();
    // Clearing the divide's view spec may drop the last reference to it, so it is held here until
    // the arp binding has it. Every path from here on must release it once.
    if (spec) spec->retain();
    divide->setViewSpec(nullptr);
    if (arpMode_ < 1 || arpMode_ > 3) {
        if (spec) spec->release();
        return;
    }
    // The row takes the arp slot's tag, range and labels before the arp binding receives the view
    // spec, so it is already set up for the arp step value when the two are joined.
    if (ostrel_views::ZVGateRow2* row = gateRow()) {
        row->setTag(timingTag(kChdArpSlot));
        row->setRangeMode(4);
        row->setLabelMode(0);
        row->update();
    }
    arp->setViewSpec(spec);
    if (spec) spec->release();
}

// ---- model and widgets ----

void ZCChordSeqCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                   int32_t ignoreTag)
{
    // The panel's own reactions come before the base passes the value on, so a step's chord menu
    // already matches the new family by then. A null value skips them but still reaches the base.
    if (value) {
        if (paramId == kChordFamily)
            updateChordFamily(value->getInt(), int32_t(index));
        else if (paramId >= kChordAdjNote1 && paramId < kChordAdjNote1 + 6)
            updateChordLabelForVoice(int32_t(paramId - kChordAdjNote1), int32_t(index), value->getFloat());
        else if (paramId == kArpMode) {
            // The mode must be stored first, because setTimingEditMode reads arpMode_. Applying
            // the current timing mode again switches an open fifth tab between the divide and the
            // arp step value as soon as the arp mode changes.
            updateArpMode(value->getInt());
            setTimingEditMode(timingEditMode());
        }
    }
    ZCMonoNoteCtlr::updateParamId(paramId, index, value, ignoreTag);
}

void ZCChordSeqCtlr::handleEvent(ostrel_base::Event* event)
{
    // The chord library requested in the constructor arrives here. If the step boxes do not exist
    // yet, setupChordMenus only builds the menus and layoutChordRow assigns them later. The base
    // receives the event in either case.
    if (event && event->getType() == kChdPropertyChanged) {
        auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        if (message && message->getPropertyId() == kPropChordLibrary) setupChordMenus(message->getValueObject());
    }
    ZCMonoNoteCtlr::handleEvent(event);
}

void ZCChordSeqCtlr::resizeSeqScrollViewNumCols(int32_t size)
{
    ZCMonoNoteCtlr::resizeSeqScrollViewNumCols(size);
    if (chordRow_) {
        // The column count is set before the menus are assigned, because assignChordFamilyMenus
        // reads it back to decide how many steps to walk. A size of 0 still shows one column.
        chordRow_->setNumColsNumRows(std::clamp(size, 1, kMaxSeqSize), 1);
        assignChordFamilyMenus();
    }
    if (seqDocument()) seqDocument()->update();
    if (skipRow()) skipRow()->update();
}

uint32_t ZCChordSeqCtlr::numIndexedItemsToDisplayForParamMeta(ostrel_model::ParamMeta* meta)
{
    // Without a step label row, or for a parameter not in the list, the base class decides.
    if (meta && stepLabelRow() &&
        std::find(std::begin(kChdPerStepChordParams), std::end(kChdPerStepChordParams), meta->getParamId()) !=
            std::end(kChdPerStepChordParams))
        return uint32_t(stepLabelRow()->numCols());
    return ZCMonoNoteCtlr::numIndexedItemsToDisplayForParamMeta(meta);
}

void ZCChordSeqCtlr::tweakRunModeCtlr()
{
    // The shared pointer keeps the dialog alive during the call; when there is no dialog, nothing
    // happens.
    if (std::shared_ptr<ZCModRunModeCtlr> dialog = runModeCtlr()) dialog->setupForChordSeq();
}

} // namespace ostrel_oc_ctl
