// The note-map panels' layouts (the body of each panel and the step column), the columns'
// set-up in the order that hands out the tags, and the custom scale's naming, colouring and
// map-mode layout.
#include "oc_ctl/modpanels/utility/ZCNoteMapCtlrs.h"

#include "base/Log.h"
#include "base/ParamValue.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/ZVViewManager.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// The parts of the body fit this width: the key line ends at 450 + 130 = 580, and the column row
// runs from 132 to 636.
constexpr float kBodyWidth = 640.0f;
// A column: seven lines from the semitone at the top down to the mute button.
constexpr float kColumnW = 36.0f, kColumnH = 136.0f;
// The index is the line number, shared by the column's widgets and the panel's headings, so moving
// an entry moves both and they stay level. There must be seven entries, one for each heading.
constexpr float kLineY[] = {116, 98, 80, 60, 42, 22, 2}; // y-up, per line of the column
constexpr float kRowX = 132.0f, kRowY = 8.0f;
// This comes to 8 + 136 + 36 = 180. The columns end at 144, and the lowest item of the key line
// starts at 155, so the last 36 points keep the two apart.
constexpr float kBodyHeight = kRowY + kColumnH + 36.0f;
constexpr float kHeadingW = 120.0f;

// The builder makes a fresh set of widgets for each layout loaded. The twelve columns therefore
// reuse the same widget names, and each column finds its own through its own layout.
void buildStepColumn(ZCLayout& layout)
{
    // The box needs a parent until a panel takes it. The holder is that first parent, registered
    // with the layout as a window.
    auto* holder = new ZCLayoutView();
    holder->resize(int(kColumnW), int(kColumnH));
    layout.addWindow(holder);
    auto* box = addKitView<ZVBox>(layout, QStringLiteral("noteStepBox"), holder, QRectF(0, 0, kColumnW, kColumnH));
    addKitView<ZVBlock>(layout, QStringLiteral("bgBlock"), box, QRectF(0, 0, kColumnW, kColumnH));
    addKitView<ZVLabel>(layout, QStringLiteral("semitoneLbl"), box, QRectF(1, kLineY[0], kColumnW - 2, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("noteInLbl"), box, QRectF(1, kLineY[1], kColumnW - 2, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("noteAscOutLbl"), box, QRectF(1, kLineY[2], kColumnW - 2, 16));
    addKitView<ZVMenuButton>(layout, QStringLiteral("noteAscMapMenu"), box, QRectF(1, kLineY[3], kColumnW - 2, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("noteDescOutLbl"), box, QRectF(1, kLineY[4], kColumnW - 2, 16));
    addKitView<ZVMenuButton>(layout, QStringLiteral("noteDescMapMenu"), box, QRectF(1, kLineY[5], kColumnW - 2, 18));
    addKitView<ZVButton>(layout, QStringLiteral("noteMuteBtn"), box, QRectF(2, kLineY[6], kColumnW - 4, 18));
}

// The key (and mode or scale) line at the top, the headings at the left of the row, and the
// row itself, which the panel fills with its columns.
void buildNoteMapBody(ZCLayout& layout, const char* secondLbl, const char* secondMenu)
{
    QWidget* body = addSeqLayoutBody(layout, kBodyWidth, kBodyHeight);
    const float top = kBodyHeight - 30;
    addSeqLayoutItem(layout, body, {SeqItemKind::Label, "noteLbl", 8, top + 7, 40, 16});
    addSeqLayoutItem(layout, body, {SeqItemKind::Multi, "noteMBtn", 52, top + 5, 336, 20});
    addSeqLayoutItem(layout, body, {SeqItemKind::Label, secondLbl, 396, top + 7, 50, 16});
    addSeqLayoutItem(layout, body, {SeqItemKind::Menu, secondMenu, 450, top + 5, 130, 20});
    // The order follows kLineY from top to bottom. The loop below takes entry i for line i, so a
    // heading moved here would stand beside another line of the columns.
    const char* const headings[] = {"semitoneLbl",    "noteInLbl",         "ascNoteOutLbl", "ascNoteOffsetLbl",
                                    "descNoteOutLbl", "descNoteOffsetLbl", "muteLbl"};
    for (int i = 0; i < 7; ++i)
        addSeqLayoutItem(layout, body,
                         {SeqItemKind::Label, headings[i], 8, kRowY + kLineY[i] + (i == 3 || i == 5 || i == 6 ? 1 : 0),
                          kHeadingW, 16});
    // The row is 640 - 132 - 4 = 504 wide. With the wider spacing of 40 the twelfth column starts
    // at 440 and ends at 476, so both panels' columns fit.
    auto* row = addKitView<ZVBox>(layout, QStringLiteral("noteStepBoxRow"), body,
                                  QRectF(kRowX, kRowY, kBodyWidth - kRowX - 4, kColumnH));
    (void)row;
}

// Registration runs while this source's statics are initialised. The two panel bodies differ only
// in the names of their second label and menu, and those names must match the ones the panel
// constructors look up.
const bool kNoteMapLayoutsRegistered = [] {
    ZCLayouts::registerLayout(QStringLiteral("NoteQuantizeStepProto"), buildStepColumn);
    ZCLayouts::registerLayout(QStringLiteral("ProgQuantizerProto"),
                              [](ZCLayout& l) { buildNoteMapBody(l, "mapModeLbl", "mapModeMenu"); });
    ZCLayouts::registerLayout(QStringLiteral("NoteQuantizerProto"),
                              [](ZCLayout& l) { buildNoteMapBody(l, "scaleLbl", "quantizeMenu"); });
    return true;
}();

// The step column and both panels get their layout names through here. The text passed in must
// equal a name registered above, because the layout is found by name.
QString noteMapNib(const char* name)
{
    (void)kNoteMapLayoutsRegistered;
    return QString::fromLatin1(name);
}

// The position in the list is the pitch class. The same list also supplies the names for the key
// button, so reordering it would change the button and the column names together.
const QStringList& noteNames()
{
    static const QStringList names = {QStringLiteral("C"),  QStringLiteral("Db"), QStringLiteral("D"),
                                      QStringLiteral("Eb"), QStringLiteral("E"),  QStringLiteral("F"),
                                      QStringLiteral("Gb"), QStringLiteral("G"),  QStringLiteral("Ab"),
                                      QStringLiteral("A"),  QStringLiteral("Bb"), QStringLiteral("B")};
    return names;
}

// The greys of the custom scale: one hue, no saturation.
QColor grey(float brightness, float saturation = 0.0f)
{
    // With zero saturation the hue has no effect and the result is a pure grey. The note quantizer
    // passes 0.05, and then the hue, about 222 degrees, gives its fills a faint blue tint.
    return QColor::fromHsvF(0.6166667f, saturation, brightness, 1.0f);
}

// A float is cut towards zero, so 2.9 gives 2 and -1.9 gives -1. A null value reads as 0, which
// the callers take as base note C, no offset or single mode.
int32_t paramInt(const ostrel_base::ParamValue* value)
{
    if (!value) return 0;
    return value->isFloat() ? int32_t(std::trunc(value->getFloat())) : value->getInt();
}

// A view's own font in another colour: the kit draws text in its font's colour. The variants
// live as long as the process, as the kit's own fonts do, so a view never outlives its font.
const ZVFontAttrs& colouredFont(const ZVFontAttrs& base, const QColor& colour)
{
    // Keyed by the font itself: a base-note change recolours some eighty views, and spelling
    // each font out as text to find its variant cost far more than the recolouring.
    static std::map<std::pair<QFont, QRgb>, std::unique_ptr<ZVFontAttrs>> variants;
    // Indexing makes an empty slot the first time a font and colour pair is asked for, and the
    // next line fills it. Later calls with the same pair get the same object, whose address stays
    // fixed as the map grows. Alpha is part of the key.
    auto& slot = variants[{base.font, colour.rgba()}];
    if (!slot) slot = std::make_unique<ZVFontAttrs>(ZVFontAttrs{base.font, colour});
    return *slot;
}

// The colour is set twice, on the view and in its font, since drawing follows the font. The
// label's current font is read before its font key is cleared, so the variant is made from the
// font the label was using.
void setTextColour(ZVView* view, const QColor& colour)
{
    view->setTextColor(colour, false);
    if (auto* label = dynamic_cast<ZVLabel*>(view)) {
        // A label drawn in a named font takes that font's colour: it keeps the font, not the name.
        const ZVFontAttrs& base = label->textAttrs();
        label->setFontAttrKey(QString());
        label->setFontAttrs(colouredFont(base, colour));
    } else {
        view->setFontAttrs(colouredFont(view->fontAttrs(), colour));
    }
    view->update();
}

// The background is switched on as well, so the colour shows on a view that had none. No repaint
// is asked for here; updateLabelsForBaseKey calls update() itself after filling.
void setFill(ZVView* view, const QColor& colour)
{
    view->setDrawBackground(true);
    view->setBackgroundColor(colour);
}

// This is used on the row and on each column box, so that the column's own block supplies the
// visible shape and colour.
void noBorders(ZVBox* box)
{
    box->setDrawBackground(false);
    box->setDrawTopBorder(false);
    box->setDrawLeftBorder(false);
    box->setDrawBottomBorder(false);
    box->setDrawRightBorder(false);
}

} // namespace

// ---- the step column ----

ZCNoteQuantizeStepCtlr::ZCNoteQuantizeStepCtlr()
{
    // The layout is kept as a member because it owns the holder the box was built in. The widget
    // pointers are borrowed, and the panels call complete() before they set up or change a
    // column's widgets.
    layout_ = ZCLayouts::load(noteMapNib("NoteQuantizeStepProto"));
    noteStepBox_ = layout_->outletAs<ZVBox>(QStringLiteral("noteStepBox"));
    bgBlock_ = layout_->outletAs<ZVBlock>(QStringLiteral("bgBlock"));
    semitoneLbl_ = layout_->outletAs<ZVLabel>(QStringLiteral("semitoneLbl"));
    noteInLbl_ = layout_->outletAs<ZVLabel>(QStringLiteral("noteInLbl"));
    noteAscOutLbl_ = layout_->outletAs<ZVLabel>(QStringLiteral("noteAscOutLbl"));
    noteAscMapMenu_ = layout_->outletAs<ZVMenuButton>(QStringLiteral("noteAscMapMenu"));
    noteDescOutLbl_ = layout_->outletAs<ZVLabel>(QStringLiteral("noteDescOutLbl"));
    noteDescMapMenu_ = layout_->outletAs<ZVMenuButton>(QStringLiteral("noteDescMapMenu"));
    noteMuteBtn_ = layout_->outletAs<ZVButton>(QStringLiteral("noteMuteBtn"));
}

// The column box has moved into the panel's row, which deletes it; the layout deletes only its
// empty holder.
ZCNoteQuantizeStepCtlr::~ZCNoteQuantizeStepCtlr() = default;

// The test is all or nothing: one missing widget makes the panels skip the whole column. After it
// passes, they use every pointer without a further null check.
bool ZCNoteQuantizeStepCtlr::complete() const
{
    return noteStepBox_ && bgBlock_ && semitoneLbl_ && noteInLbl_ && noteAscOutLbl_ && noteAscMapMenu_ &&
           noteDescOutLbl_ && noteDescMapMenu_ && noteMuteBtn_;
}

// ---- shared ----

QString ZCNoteMapPanelBase::pitchClassName(int32_t note) { return noteNames()[((note % 12) + 12) % 12]; }

bool ZCNoteMapPanelBase::isBlackKey(int32_t pitchClass)
{
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again: -1 becomes 11, a white key. A sum past the octave wraps too: base note 9 plus
    // column 4 is 13, which becomes 1, a black key.
    switch (((pitchClass % 12) + 12) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10: return true;
    default: return false;
    }
}

ZCNoteMapPanelBase::ZCNoteMapPanelBase(const QString& name, const QString& title, const QString& refStr,
                                       const ostrel_base::EntityId& eid, const QString& bodyNib,
                                       ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, bodyNib, QString(), parent)
{
    // The headings are taken before the columns come: a column has labels of the same names.
    ZVBox* body = bodyView();
    // A widget the body lacks leaves its pointer null. The set-up code tests for that and takes a
    // tag in its place.
    noteLbl_ = zcNamedWidget<ZVLabel>(body, "noteLbl");
    noteMBtn_ = zcNamedWidget<ZVMultiButton>(body, "noteMBtn");
    noteStepBoxRow_ = zcNamedWidget<ZVBox>(body, "noteStepBoxRow");
    semitoneLbl_ = zcNamedWidget<ZVLabel>(body, "semitoneLbl");
    noteInLbl_ = zcNamedWidget<ZVLabel>(body, "noteInLbl");
    ascNoteOutLbl_ = zcNamedWidget<ZVLabel>(body, "ascNoteOutLbl");
    ascNoteOffsetLbl_ = zcNamedWidget<ZVLabel>(body, "ascNoteOffsetLbl");
    descNoteOutLbl_ = zcNamedWidget<ZVLabel>(body, "descNoteOutLbl");
    descNoteOffsetLbl_ = zcNamedWidget<ZVLabel>(body, "descNoteOffsetLbl");
    muteLbl_ = zcNamedWidget<ZVLabel>(body, "muteLbl");
}

void ZCNoteMapPanelBase::makeColumns(float spacing)
{
    // A second call leaves the existing columns alone, so widgets and bindings are not doubled.
    // Without a row no column is made, and the loops over the columns run zero times.
    if (!noteStepBoxRow_ || !noteStepCtlrs_.empty()) return;
    noBorders(noteStepBoxRow_);
    noteStepCtlrs_.reserve(kSteps);
    float x = 0;
    for (int i = 0; i < kSteps; ++i) {
        auto step = std::make_unique<ZCNoteQuantizeStepCtlr>();
        if (ZVBox* box = step->noteStepBox()) {
            noBorders(box);
            // Qt hides a widget when its parent changes, so show() is needed afterwards. The frame
            // is set after the move because it is a position within the row.
            box->setParent(noteStepBoxRow_);
            box->setFrame(QRectF(x, 0, kColumnW, kColumnH));
            box->show();
        }
        // The step is kept even when its box is missing, so the vector index remains the semitone
        // number that the parameter index refers to.
        noteStepCtlrs_.push_back(std::move(step));
        // A spacing of 40 leaves a gap of 4 between columns 36 wide; a spacing of 36 makes them
        // touch.
        x += spacing;
    }
}

// Both panels call this last, so the headings take their tags after the columns. It also sets the
// wording for two maps, which updateLayoutForNoteMapMode later changes for single mode.
void ZCNoteMapPanelBase::setupHeadings()
{
    const std::pair<ZVLabel*, const char*> headings[] = {
        {semitoneLbl_, "Semitone"},           {noteInLbl_, "Note In"},
        {ascNoteOutLbl_, "Ascending Note Out"}, {ascNoteOffsetLbl_, "Asc Note Offset"},
        {descNoteOutLbl_, "Descending Note Out"}, {descNoteOffsetLbl_, "Desc Note Offset"},
        {muteLbl_, "Note Mute"},
    };
    for (const auto& [label, text] : headings) {
        // A missing heading still uses up one tag, so the headings after it keep their numbers.
        if (label)
            setupLabel(label, QString::fromLatin1(text), ZVLabel::kRight);
        else
            takeTag();
    }
}

// ---- custom scale ----

ZCProgQuantizerCtlr::ZCProgQuantizerCtlr(const QString& name, const QString& title, const QString& refStr,
                                         const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                         ZCController* parent)
    : ZCNoteMapPanelBase(name, title, refStr, eid, noteMapNib("ProgQuantizerProto"), parent)
{
    // The body already exists here, since the base constructor has loaded it. The nib name passed
    // in is ignored in favour of this panel's own layout.
    mapModeLbl_ = zcNamedWidget<ZVLabel>(bodyView(), "mapModeLbl");
    mapModeMenu_ = zcNamedWidget<ZVMenuButton>(bodyView(), "mapModeMenu");
    // The lightest fill marks white keys and the darkest marks black ones, while the middle one is
    // for the mute buttons in every column. Dark text goes with white keys and light text with
    // black keys.
    vltBgColor_ = grey(0.8f);
    ltBgColor_ = grey(0.6f);
    mdkBgColor_ = grey(0.3f);
    lightTextColor_ = grey(0.95f);
    darkTextColor_ = grey(0.15f);
}

// Tags are handed out in call order: key label, key button, mode label, mode menu, columns,
// headings. The note quantizer takes both labels before its controls, so the two sequences cannot
// be swapped or merged without renumbering.
void ZCProgQuantizerCtlr::createBindings()
{
    if (noteLbl_)
        setupLabel(noteLbl_, QStringLiteral("Key:"), ZVLabel::kRight);
    else
        takeTag();
    // Parameter 36 is the base note. A change to it comes back through updateParamId, which
    // renames and recolours the columns.
    if (noteMBtn_)
        setupMultiButton(noteMBtn_, 36, 0, noteNames());
    else
        takeTag();
    if (mapModeLbl_)
        setupLabel(mapModeLbl_, QStringLiteral("Mode:"), ZVLabel::kRight);
    else
        takeTag();
    if (mapModeMenu_)
        setupMenu(mapModeMenu_, 472, 0, QStringLiteral("NMapMode"));
    else
        takeTag();
    // The columns below are named and coloured as for C, so the stored base note has to be 0 to
    // agree with them.
    baseKey_ = 0;
    layoutNoteRow();
    setupHeadings();
}

void ZCProgQuantizerCtlr::layoutNoteRow()
{
    makeColumns(40.0f);
    // Fresh columns: the next base note paints every one.
    columnBlack_.assign(noteStepCtlrs_.size(), -1);
    for (int i = 0; i < int(noteStepCtlrs_.size()); ++i) {
        ZCNoteQuantizeStepCtlr& step = *noteStepCtlrs_[size_t(i)];
        if (!step.complete()) {
            // Seven tags stand for the seven set-up calls a complete column makes: four labels,
            // two menus and one button. A call added to or removed from the loop body must be
            // matched here, or later columns and headings would shift.
            takeTag(), takeTag(), takeTag(), takeTag(), takeTag(), takeTag(), takeTag();
            continue;
        }
        // The column number is also the pitch class here, since the row starts out on C.
        const bool black = isBlackKey(i);
        const QColor bg = black ? mdkBgColor_ : vltBgColor_;
        ZVBlock* block = step.bgBlock();
        // A plain rounded fill: the kit's pillow edges, ten points a side, would cover most of a
        // column this narrow and hide its key colour.
        block->setViewStyle(0);
        block->setAllCornerStyles(1);
        block->setCornerRadius(7.0f);
        block->setDrawBorder(false);
        setFill(block, bg);
        setupLabel(step.semitoneLbl(), QString::number(i), ZVLabel::kCenter);
        setupLabel(step.noteInLbl(), pitchClassName(i), ZVLabel::kCenter);
        setupLabel(step.noteAscOutLbl(), pitchClassName(i), ZVLabel::kCenter);
        // The column number is the parameter index, so an update for 470 with index 4 reaches the
        // fifth column. The descending menu (471) and the mute button (381) are bound the same
        // way.
        setupMenu(step.noteAscMapMenu(), 470, i, QStringLiteral("M12to12"));
        step.noteAscMapMenu()->setViewStyle(0);
        step.noteAscMapMenu()->setDrawBorder(false);
        setFill(step.noteAscMapMenu(), bg);
        // Black columns keep the text colours from their set-up for now. They get the light text
        // colour when the first valid base note arrives.
        if (!black)
            for (ZVView* v : {static_cast<ZVView*>(step.noteAscMapMenu()), static_cast<ZVView*>(step.noteAscOutLbl()),
                              static_cast<ZVView*>(step.noteInLbl()), static_cast<ZVView*>(step.semitoneLbl())})
                setTextColour(v, darkTextColor_);
        setupLabel(step.noteDescOutLbl(), pitchClassName(i), ZVLabel::kCenter);
        setupMenu(step.noteDescMapMenu(), 471, i, QStringLiteral("M12to12"));
        step.noteDescMapMenu()->setDrawBorder(false);
        step.noteDescMapMenu()->setViewStyle(0);
        setFill(step.noteDescMapMenu(), bg);
        if (!black) {
            setTextColour(step.noteDescMapMenu(), darkTextColor_);
            setTextColour(step.noteDescOutLbl(), darkTextColor_);
        }
        ZVButton* mute = step.noteMuteBtn();
        // The mute button keeps this fill whatever the key; a new base note changes only its text
        // colour.
        setFill(mute, ltBgColor_);
        mute->setViewStyle(0);
        setupButton(mute, 381, i, QStringLiteral("Mute"), 0);
        mute->setAllCornerStyles(1);
        mute->setCornerRadius(7.0f);
        mute->setDrawBorder(false);
        if (!black) setTextColour(mute, darkTextColor_);
    }
}

void ZCProgQuantizerCtlr::updateLabelsForBaseKey(int32_t baseKey)
{
    // A base note no key names is no base note: the row stays as it is.
    if (baseKey < 0 || baseKey > 11) return;
    // This must be stored before the loop, because showMappedNote reads it when the output notes
    // are renamed.
    baseKey_ = float(baseKey);
    for (int i = 0; i < int(noteStepCtlrs_.size()); ++i) {
        ZCNoteQuantizeStepCtlr& step = *noteStepCtlrs_[size_t(i)];
        if (!step.complete()) continue;
        // For base note 9, column 4 gives 13 and shows "Db". Names are renewed before the colour
        // check, since a note can change while its key colour stays the same.
        step.noteInLbl()->setLabel(pitchClassName(baseKey + i));
        // The base note message carries no offsets, so they are read back from the menus. This
        // relies on each menu item's tag being the offset itself.
        updateAscNoteForOffset(step.noteAscMapMenu()->selectedItemTag(), i);
        updateDescNoteForOffset(step.noteDescMapMenu()->selectedItemTag(), i);
        const bool black = isBlackKey(baseKey + i);
        if (columnBlack_.size() != noteStepCtlrs_.size()) columnBlack_.assign(noteStepCtlrs_.size(), -1);
        // Going from C to G, for example, repaints only two columns once all are painted: column
        // 10 changes from Bb to F, and column 11 from B to Gb.
        if (columnBlack_[size_t(i)] == int8_t(black ? 1 : 0)) continue;
        columnBlack_[size_t(i)] = int8_t(black ? 1 : 0);
        const QColor& bg = black ? mdkBgColor_ : vltBgColor_;
        const QColor& text = black ? lightTextColor_ : darkTextColor_;
        // Only these three views carry the key colour as a fill. The labels lie on the block and
        // need just a text colour, which the second loop sets.
        for (ZVView* v : {static_cast<ZVView*>(step.bgBlock()), static_cast<ZVView*>(step.noteAscMapMenu()),
                          static_cast<ZVView*>(step.noteDescMapMenu())}) {
            setFill(v, bg);
            v->update();
        }
        for (ZVView* v :
             {static_cast<ZVView*>(step.noteAscOutLbl()), static_cast<ZVView*>(step.noteDescOutLbl()),
              static_cast<ZVView*>(step.noteInLbl()), static_cast<ZVView*>(step.semitoneLbl()),
              static_cast<ZVView*>(step.noteMuteBtn()), static_cast<ZVView*>(step.noteAscMapMenu()),
              static_cast<ZVView*>(step.noteDescMapMenu())})
            setTextColour(v, text);
    }
}

// Adding 60, five whole octaves, leaves the name unchanged. Column 2 with offset -5 and base note
// 9 gives 2 - 5 + 60 + 9 = 66, pitch class 6, so the label shows "Gb".
void ZCProgQuantizerCtlr::showMappedNote(ZVLabel* label, int32_t offset, int32_t column)
{
    label->setLabel(pitchClassName(int32_t(std::trunc(float(column + offset) + 60.0f + baseKey_))));
}

void ZCProgQuantizerCtlr::updateAscNoteForOffset(int32_t offset, int32_t index)
{
    // The index comes from a parameter message, so it is checked before use. The check also turns
    // away updates that arrive before the columns are made.
    if (index < 0 || index >= int(noteStepCtlrs_.size()) || !noteStepCtlrs_[size_t(index)]->complete()) return;
    showMappedNote(noteStepCtlrs_[size_t(index)]->noteAscOutLbl(), offset, index);
}

void ZCProgQuantizerCtlr::updateDescNoteForOffset(int32_t offset, int32_t index)
{
    if (index < 0 || index >= int(noteStepCtlrs_.size()) || !noteStepCtlrs_[size_t(index)]->complete()) return;
    showMappedNote(noteStepCtlrs_[size_t(index)]->noteDescOutLbl(), offset, index);
}

// Mode 0 shows one map: the descending row is hidden and the ascending headings lose their
// "Ascending" wording. Every other value shows both maps. Hidden menus keep their selection, so
// their notes are still renamed when the base note changes.
void ZCProgQuantizerCtlr::updateLayoutForNoteMapMode(int32_t mode)
{
    // Without columns the headings are left alone as well.
    if (noteStepCtlrs_.empty()) return;
    const bool single = mode == 0;
    for (const auto& step : noteStepCtlrs_) {
        if (!step->complete()) continue;
        step->noteDescOutLbl()->setVisible(!single);
        step->noteDescMapMenu()->setVisible(!single);
    }
    if (ascNoteOutLbl_) ascNoteOutLbl_->setLabel(single ? QStringLiteral("Note Out") : QStringLiteral("Ascending Note Out"));
    if (ascNoteOffsetLbl_)
        ascNoteOffsetLbl_->setLabel(single ? QStringLiteral("Note Offset") : QStringLiteral("Asc Note Offset"));
    if (descNoteOutLbl_) descNoteOutLbl_->setVisible(!single);
    if (descNoteOffsetLbl_) descNoteOffsetLbl_->setVisible(!single);
}

void ZCProgQuantizerCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                        int32_t ignoreTag)
{
    // The panel's own labels are handled first, from the value itself rather than from a menu,
    // because the base class gets the value only after the switch. Every id is passed on,
    // including those handled here. Base note and mode are single values, so their index is not
    // looked at.
    switch (paramId) {
    case 36: updateLabelsForBaseKey(paramInt(value)); break;
    case 470: updateAscNoteForOffset(paramInt(value), int32_t(index)); break;
    case 471: updateDescNoteForOffset(paramInt(value), int32_t(index)); break;
    case 472: updateLayoutForNoteMapMode(paramInt(value)); break;
    default: break;
    }
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
}

// ---- note quantizer ----

ZCNoteQuantizerCtlr::ZCNoteQuantizerCtlr(const QString& name, const QString& title, const QString& refStr,
                                         const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                         ZCController* parent)
    : ZCNoteMapPanelBase(name, title, refStr, eid, noteMapNib("NoteQuantizerProto"), parent)
{
    // As in the custom scale, the body comes from the panel's own layout and the nib name passed
    // in is not used.
    scaleLbl_ = zcNamedWidget<ZVLabel>(bodyView(), "scaleLbl");
    quantizeMenu_ = zcNamedWidget<ZVMenuButton>(bodyView(), "quantizeMenu");
}

void ZCNoteQuantizerCtlr::createBindings()
{
    // Both labels take their tags before the key button and the scale menu, unlike in the custom
    // scale.
    for (const auto& [label, text] : {std::pair<ZVLabel*, const char*>{noteLbl_, "Key:"}, {scaleLbl_, "Scale:"}}) {
        if (label)
            setupLabel(label, QString::fromLatin1(text), ZVLabel::kRight);
        else
            takeTag();
    }
    if (noteMBtn_)
        setupMultiButton(noteMBtn_, 36, 0, noteNames());
    else
        takeTag();
    if (quantizeMenu_)
        setupMenu(quantizeMenu_, 56, 0, QStringLiteral("Quant"));
    else
        takeTag();
    layoutNoteRow();
    setupHeadings();
}

void ZCNoteQuantizerCtlr::layoutNoteRow()
{
    // The spacing equals the column width, so the columns stand edge to edge and the row is 12 x
    // 36 = 432 wide.
    makeColumns(36.0f);
    const QColor whiteBlock = grey(0.95f, 0.05f), light = grey(0.8f, 0.05f), blackBlock = grey(0.4f, 0.05f);
    for (int i = 0; i < int(noteStepCtlrs_.size()); ++i) {
        ZCNoteQuantizeStepCtlr& step = *noteStepCtlrs_[size_t(i)];
        if (!step.complete()) {
            // As in the custom scale, an incomplete column gives up the seven tags its set-up
            // calls would have taken.
            takeTag(), takeTag(), takeTag(), takeTag(), takeTag(), takeTag(), takeTag();
            continue;
        }
        ZVBlock* block = step.bgBlock();
        block->setAllCornerStyles(1);
        block->setCornerRadius(7.0f);
        block->setDrawBorder(false);
        // The colour follows the column number alone and is not painted again, as this panel
        // leaves its columns unchanged when the base note changes.
        setFill(block, isBlackKey(i) ? blackBlock : whiteBlock);
        setupLabel(step.semitoneLbl(), QString::number(i), ZVLabel::kCenter);
        setupLabel(step.noteInLbl(), pitchClassName(i), ZVLabel::kCenter);
        // The incoming note gets a light fill of its own, as the menus do, so its dark text stays
        // readable on a black key's block.
        setFill(step.noteInLbl(), light);
        setupLabel(step.noteAscOutLbl(), pitchClassName(i), ZVLabel::kCenter);
        // The parameter ids and indexes are the same as in the custom scale, but the menus use a
        // different item list.
        setupMenu(step.noteAscMapMenu(), 470, i, QStringLiteral("M24to24"));
        step.noteAscMapMenu()->setDrawBorder(false);
        setFill(step.noteAscMapMenu(), light);
        setupLabel(step.noteDescOutLbl(), pitchClassName(i), ZVLabel::kCenter);
        setupMenu(step.noteDescMapMenu(), 471, i, QStringLiteral("M24to24"));
        step.noteDescMapMenu()->setDrawBorder(false);
        setFill(step.noteDescMapMenu(), light);
        setupButton(step.noteMuteBtn(), 381, i, QStringLiteral("Mute"), 0);
        step.noteMuteBtn()->setDrawBorder(false);
        // The column's texts in the step layout's colours: dark on the near-white blocks and
        // fills, light on a black key's block. Set once; the names never change here.
        const QColor dark = grey(0.15f), lightText = grey(0.95f);
        for (ZVView* v : {static_cast<ZVView*>(step.noteInLbl()), static_cast<ZVView*>(step.noteAscMapMenu()),
                          static_cast<ZVView*>(step.noteDescMapMenu())})
            setTextColour(v, dark);
        for (ZVView* v : {static_cast<ZVView*>(step.semitoneLbl()), static_cast<ZVView*>(step.noteAscOutLbl()),
                          static_cast<ZVView*>(step.noteDescOutLbl())})
            setTextColour(v, isBlackKey(i) ? lightText : dark);
    }
}

// Column 11 with offset 3 gives 11 + 3 + 60 = 74, pitch class 2, so the label shows "D".
void ZCNoteQuantizerCtlr::showMappedNote(ZVLabel* label, int32_t offset, int32_t column)
{
    // The quantizer's map is taken from C whatever the key: the base note moves no name.
    label->setLabel(pitchClassName(column + offset + 60));
}

// The name depends only on the column and the offset, so this label needs renewing only when the
// offset changes.
void ZCNoteQuantizerCtlr::updateAscNoteForOffset(int32_t offset, int32_t index)
{
    if (index < 0 || index >= int(noteStepCtlrs_.size()) || !noteStepCtlrs_[size_t(index)]->complete()) return;
    showMappedNote(noteStepCtlrs_[size_t(index)]->noteAscOutLbl(), offset, index);
}

void ZCNoteQuantizerCtlr::updateDescNoteForOffset(int32_t offset, int32_t index)
{
    if (index < 0 || index >= int(noteStepCtlrs_.size()) || !noteStepCtlrs_[size_t(index)]->complete()) return;
    showMappedNote(noteStepCtlrs_[size_t(index)]->noteDescOutLbl(), offset, index);
}

void ZCNoteQuantizerCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                        int32_t ignoreTag)
{
    switch (paramId) {
    case 470: updateAscNoteForOffset(paramInt(value), int32_t(index)); break;
    case 471: updateDescNoteForOffset(paramInt(value), int32_t(index)); break;
    // The base note is only logged here, and a null value is logged as 0. The key button is still
    // served, since the value goes on to the base class below.
    case 36: debug("ZCNoteQuantizerCtlr, base note: %d\n", int(paramInt(value))); break;
    default: break;
    }
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
}

} // namespace ostrel_oc_ctl
