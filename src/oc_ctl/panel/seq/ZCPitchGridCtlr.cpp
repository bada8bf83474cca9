// The pitch grid shared by the poly-note and grid sequencer panels: its scroll views, the name
// column, slider and wheel, the body height of the grid-height menu and the strip's hidden or
// shown timing and velocity part.
#include "oc_ctl/panel/seq/ZCPitchGridCtlr.h"

#include "base/Event.h"
#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/ZVColor.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVModuleBoxes.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/stack/ZVScrollViews.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_views::ZVMatrixRow;
using ostrel_views::ZVView;

namespace {
constexpr uint32_t kPgPropertyChanged = 3001;
constexpr uint32_t kPgPropEvolveTrans = 1045;
// Controls of the body whose base frame lies at or above this keep their distance to the top
// when the body grows; the strip and the columns beside it grow.
constexpr double kPgTopZone = 236.0;
// Roles that keep their bottom edge and take the whole height change, whatever the position test
// in rememberAnchors says of them.
const char* const kPgStretchRoles[] = {"seqScrollView", "noteNameScrollView", "pitchScrollSlider", "lhSideSeqBlock",
                                     "sequencerBlock", "rhSideSeqBlock"};
// One pattern for each semitone of the octave, indexed by note % 12; noteRowTitle puts the octave
// number in place of %1.
const char* const kPgNotePatterns[12] = {"C %1",  "Db,C# %1", "D %1",  "Eb,D# %1", "E %1",  "F %1",
                                       "Gb,F# %1", "G %1",  "Ab,G# %1", "A %1",  "Bb,A# %1", "B %1"};
} // namespace

// The order matters: outlets are looked up first, then the two scrolled boxes are made and handed
// to their scroll views, then the anchors are taken from the frames as laid out, and only then
// does the body get its starting height.
ZCPitchGridCtlr::ZCPitchGridCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, ZCController* parent, const QString& bodyNib,
                                 const QString& detailNib)
    : ZCMonoNoteCtlr(name, title, refStr, eid, parent, bodyNib, detailNib)
{
    using namespace ostrel_views;
    getProperty(kPgPropEvolveTrans);
    pitchScrollView_ = outlet<QScrollArea>("pitchScrollView");
    noteNameScrollView_ = outlet<QScrollArea>("noteNameScrollView");
    pitchScrollSlider_ = outlet<ZVSlider>("pitchScrollSlider");
    modSizeLbl_ = outlet<ZVLabel>("modSizeLbl");
    modSizeMenu_ = outlet<ZVMenuButton>("modSizeMenu");
    scaleLbl_ = outlet<ZVLabel>("scaleLbl");
    showTimingAndVelocity_ = outlet<ZVButton>("showTimingAndVelocity");
    // Made without a parent: configureScrollViews hands the box to the scroll view, which owns it
    // from then on.
    pitchBox_ = new ZVModuleBgBox(QRectF(0, 0, 512, kGridHeight), nullptr);
    pitchBox_->resize(512, int(kGridHeight));
    noteNameBox_ = new ZVModuleBgBox(nullptr);
    // The name rows are as wide as the column's viewport, so nothing of them is cut off sideways;
    // 64 stands in when the layout has no name column.
    const int nameWidth = noteNameScrollView_ ? noteNameScrollView_->viewport()->width() : 64;
    noteNameBox_->resize(nameWidth, int(kGridHeight));
    // Four blocks of 32 rows hold the names. Note n sits in block n / 32 at row n % 32, so note 60
    // is row 28 of block 1.
    for (int k = 0; k < 4; ++k) {
        auto* names = new ZVMatrixRow(QRectF(0, k * 32 * kRowHeight, nameWidth, 32 * kRowHeight), noteNameBox_);
        names->setNumColsNumRows(1, 32);
        names->setStartStep(0);
        names->setEndStep(15);
        names->setMouseable(0);
        noteNameRows_[k] = names;
    }
    // Needs both boxes to exist, as it gives them to the scroll views.
    configureScrollViews();
    if (pitchScrollSlider_) {
        // viewChangedFloatValue knows the slider by this tag. Its 0 to 1 range is the fraction
        // scrollPitchGrid takes, with 0 at the bottom of the grid.
        pitchScrollSlider_->setTag(kTagPitchScroll);
        pitchScrollSlider_->setDelegate(this);
        pitchScrollSlider_->setMinValue(0.0f);
        pitchScrollSlider_->setMaxValue(1.0f);
    }
    if (showTimingAndVelocity_) {
        showTimingAndVelocity_->setLabel(QStringLiteral("ShowDet"));
        showTimingAndVelocity_->setDelegate(this);
        showTimingAndVelocity_->setTag(kTagShowTimingAndVelocity);
        showTimingAndVelocity_->setMode(0);
        // Starts at 1, the value viewChangedIndexIntValue reads as "section shown", since the
        // layout begins with those rows in place.
        showTimingAndVelocity_->setIntValue(1);
    }
    for (const char* role : {"clockDivLbl", "hardSyncLbl", "seqDirLbl", "divModeLbl"})
        if (auto* lbl = outlet<ZVLabel>(role)) lbl->setJustification(2);
    // Collects the views while they are all still in the strip; once taken out they can't be found
    // by role.
    takeSectionViews();
    // Has to come before the first height change, because the top or bottom choice compares frames
    // with a limit that fits the height as laid out. A body laid out at 456 then grows by 58 to
    // 514.
    rememberAnchors();
    // The layout is drawn at the note sequencer's height; the smallest grid is a little taller.
    applyBodyHeight(bodyHeightForModuleSize(0));
}

ZCPitchGridCtlr::~ZCPitchGridCtlr()
{
    // Views taken out of the strip have no parent: they go with the panel.
    for (QWidget* view : lowerRows_)
        if (view && !view->parentWidget()) delete view;
}

// Gives each scroll view its box and makes this panel the delegate of those that are general
// scroll views. setWidget passes ownership of the box to the scroll area.
void ZCPitchGridCtlr::configureScrollViews()
{
    for (QScrollArea* scroll : {pitchScrollView_, noteNameScrollView_}) {
        if (!scroll) continue;
        scroll->setFrameShape(QFrame::NoFrame);
        // The bars are hidden, not gone: scrollPitchGrid still moves the content by setting their
        // values.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The boxes keep their own size instead of being fitted to the viewport; the difference in
        // height is the range there is to scroll.
        scroll->setWidgetResizable(false);
    }
    if (pitchScrollView_) {
        pitchScrollView_->setWidget(pitchBox_);
        if (auto* general = dynamic_cast<ostrel_views::ZVGeneralScrollView*>(pitchScrollView_))
            general->setDelegate(this);
    }
    if (noteNameScrollView_) {
        noteNameScrollView_->setWidget(noteNameBox_);
        if (auto* general = dynamic_cast<ostrel_views::ZVGeneralScrollView*>(noteNameScrollView_))
            general->setDelegate(this);
    }
}

// ---- set-up ----

void ZCPitchGridCtlr::createBindings()
{
    // The grid goes into the pitch box before the base panel binds, and setupGrid follows once the
    // base bindings are made.
    buildGrid(pitchBox_);
    ZCMonoNoteCtlr::createBindings();
    setupGrid();
    // When the label or the menu is absent a tag is taken all the same, so the tags given out
    // later don't depend on which views the layout holds.
    if (modSizeLbl_)
        setupLabel(modSizeLbl_, QStringLiteral("Grid Height"), 2);
    else
        takeTag();
    if (modSizeMenu_)
        setupMenuProperty(modSizeMenu_, int32_t(kPropModuleSize), 0, QStringLiteral("ModSizeFull"));
    else
        takeTag();
    // Runs after buildGrid, because colourStripRows colours rows as well as the blocks around
    // them.
    colourStrip();
    labelNoteNames();
    // Later size changes then arrive in handleEvent, which resizes the panel and sets the menu.
    subscribeToPropertyChange(kPropModuleSize);
}

void ZCPitchGridCtlr::setupBindings()
{
    ZCMonoNoteCtlr::setupBindings();
    // The slider and the grid are set separately, so the grid reaches its start position even in a
    // layout without the slider.
    if (pitchScrollSlider_) pitchScrollSlider_->setFloatValue(kStartScroll);
    scrollPitchGrid(kStartScroll);
}

void ZCPitchGridCtlr::labelNoteNames()
{
    // Black keys get the same hue and saturation at 0.7 of the brightness: 0.52 becomes 0.364.
    const QColor white = lavender(), black = scaled(lavender(), 0.7);
    for (int32_t n = 0; n < kNotes; ++n)
        setNoteName(n, noteRowTitle(n), isBlackKey(n) ? black : white);
}

// Sets the label and colour of one row only. A note outside 0 to kNotes - 1 has no row and is
// ignored.
void ZCPitchGridCtlr::setNoteName(int32_t note, const QString& label, const QColor& color)
{
    ZVMatrixRow* row = noteNameRowFor(note);
    if (!row) return;
    row->setLabelMode(1);
    row->setMainLabel(label, note % 32);
    row->setRowColor(color, note % 32);
    row->update();
}

// The one place that maps a note to its block, with the range check that keeps the array index
// valid. Callers must expect null.
ZVMatrixRow* ZCPitchGridCtlr::noteNameRowFor(int32_t note) const
{
    return note >= 0 && note < kNotes ? noteNameRows_[note / 32] : nullptr;
}

// Gives an empty string for a note without a row.
QString ZCPitchGridCtlr::noteNameLabel(int32_t note) const
{
    ZVMatrixRow* row = noteNameRowFor(note);
    return row ? row->mainLabelAt(note % 32) : QString();
}

// Gives an invalid QColor for a note without a row.
QColor ZCPitchGridCtlr::noteNameColor(int32_t note) const
{
    ZVMatrixRow* row = noteNameRowFor(note);
    return row ? row->rowColorAt(note % 32) : QColor();
}

// Counts from C, so 61 % 12 = 1 is a black key. A negative note gives a remainder of zero or less,
// matches no case and counts as white.
bool ZCPitchGridCtlr::isBlackKey(int32_t note)
{
    switch (note % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10: return true;
    default: return false;
    }
}

// Octaves are numbered from -2: note 0 is "C -2", note 60 is "C 3" and note 61 is "Db,C# 3".
// Negative notes return early, since their remainder could not index the pattern table.
QString ZCPitchGridCtlr::noteRowTitle(int32_t note)
{
    if (note < 0) return QString();
    return QString::fromLatin1(kPgNotePatterns[note % 12]).arg(note / 12 - 2);
}

// The block's first note has to be passed in because 32 is not a multiple of 12, so the key
// pattern starts elsewhere in each block. The block from note 32 begins on 32 % 12 = 8, a black
// key.
void ZCPitchGridCtlr::setRowColors(ZVMatrixRow* row, const QColor& white, const QColor& black, int32_t startingSemitone)
{
    if (!row) return;
    for (int32_t r = 0; r < 32; ++r)
        row->setRowColor(isBlackKey(startingSemitone + r) ? black : white, r);
}

// ---- colours ----

QColor ZCPitchGridCtlr::baseColor() { return ostrel_views::zvColorHsb(0.6166666666666667, 0.31, 0.26); }
QColor ZCPitchGridCtlr::lavender() { return ostrel_views::zvColorHsb(0.7055555555555556, 0.2, 0.52); }
QColor ZCPitchGridCtlr::red() { return ostrel_views::zvColorHsb(0.0, 0.56, 0.73); }

// Changes only the brightness; hue and saturation stay.
QColor ZCPitchGridCtlr::scaled(const QColor& c, double brightness)
{
    // Qt reports a hue of -1 for greys, which have none; the max below turns that into 0.
    const QColor hsv = c.toHsv();
    return ostrel_views::zvColorHsb(std::max(0.0, double(hsv.hsvHueF())), hsv.hsvSaturationF(),
                                    hsv.valueF() * brightness);
}

// Derives the whole palette from three base colours and their scaled shades, and paints the
// blocks, viewports, rows, slider, buttons and menus with it. Views the layout lacks are skipped,
// so derived panels may leave some out.
void ZCPitchGridCtlr::colourStrip()
{
    using namespace ostrel_views;
    const QColor b = baseColor(), b7 = scaled(b, 0.7), b9 = scaled(b, 0.9);
    const QColor l = lavender(), l7 = scaled(l, 0.7), g = red();
    const QColor blockGrey = zvColorHsb(0.6166666666666667, 0.1, 0.45);
    const QColor gray7 = ZVViewManager::instance().getColor(QStringLiteral("Gray7Clr"));
    for (const char* role : {"sequencerBlock", "topSeqBlock", "lhSideSeqBlock", "rhSideSeqBlock", "bottomSeqBlock"})
        if (auto* block = outlet<ZVBlock>(role)) block->setBackgroundColor(b);
    // A plain scroll area paints its background from the viewport's palette, and only when auto
    // fill is on, so both are set.
    for (QScrollArea* scroll : {seqScrollView(), pitchScrollView_}) {
        if (!scroll) continue;
        QPalette pal = scroll->viewport()->palette();
        pal.setColor(QPalette::Window, b);
        scroll->viewport()->setPalette(pal);
        scroll->viewport()->setAutoFillBackground(true);
    }
    if (pitchBox_) pitchBox_->setBackgroundColor(b);
    // No null check is needed here: the constructor fills all four blocks.
    for (ZVMatrixRow* names : noteNameRows_) {
        names->setMainColor(b);
        names->setBackgroundColor(b);
        names->setBorderColor(b7);
        names->setTextColor(gray7);
    }
    // The colours are passed by position, so their order must match the members of the type
    // colourStripRows takes.
    colourStripRows({g, b, b7, b9, l, l7, gray7, false});
    if (pitchScrollSlider_) {
        pitchScrollSlider_->setViewStyle(0);
        pitchScrollSlider_->setMainColor(gray7);
        pitchScrollSlider_->setBackgroundColor(l7);
    }
    for (const char* role : {"skipClearBtn", "selectClearBtn", "muteClearBtn"})
        if (auto* btn = outlet<ZVButton>(role)) {
            // Background and border match the strip's base colour, which leaves only the lavender
            // parts of the clear buttons standing out.
            btn->setMainColor(l);
            btn->setTextColor(l);
            btn->setBackgroundColor(b);
            btn->setBorderColor(b);
        }
    for (const char* role : {"transportBlock", "seqCtlsBlock", "noteCtlsBlock", "pitchCtlsBlock", "gateCtlsBlock",
                             "velocityCtlsBlock"})
        if (auto* block = outlet<ZVBlock>(role)) block->setBackgroundColor(blockGrey);
    const QColor menuGrey = zvColorHsb(0.694444, 0.09, 0.25);
    if (auto* key = outlet<ZVMenuButton>("keyMenu")) key->setBackgroundColor(menuGrey);
    if (modSizeMenu_) modSizeMenu_->setBackgroundColor(menuGrey);
}

// ---- bevels ----

void ZCPitchGridCtlr::setupBevels()
{
    // Without a body there is nothing to draw on and no height to measure from.
    if (!bodyView()) return;
    auto* rightBlock = outlet<ostrel_views::ZVBlock>("rhSideSeqBlock");
    // QRectF::right() is x plus width, without the one-pixel offset of QRect, so the right
    // column's lines start exactly at the block's edge.
    const double x0 = rightBlock ? rightBlock->frame().right() : 0.0;
    const double h = bodyView()->height();
    // The lines of the left and right columns, each with the margins that follow the body.
    struct Line {
        QRectF frame;
        int mask;
    };
    // Lines given as h minus a number are measured from the top, those with a plain y from the
    // bottom. At a height of 514 the first lies at 433; growing to 670 moves it by 156 to 589,
    // which is again h - 81.
    const Line lines[9] = {
        {QRectF(0, h - 81, 93, 2), kZCMinYMargin},           {QRectF(0, h - 191, 93, 2), kZCMinYMargin},
        {QRectF(0, 49, 93, 2), kZCMaxYMargin},               {QRectF(93, 0, 2, h), kZCHeightSizable},
        {QRectF(x0 + 2, h - 66, 68, 2), kZCMinYMargin},      {QRectF(x0 + 2, h - 136, 68, 2), kZCMinYMargin},
        {QRectF(x0 + 2, 248, 68, 2), kZCMaxYMargin},         {QRectF(x0 + 2, 120, 68, 2), kZCMaxYMargin},
        {QRectF(x0, 0, 2, h), kZCHeightSizable},
    };
    const QColor main = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray3Clr"));
    const QColor alt = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray0Clr"));
    for (int i = 0; i < 9; ++i) {
        auto* line = new ostrel_views::ZVBevel(lines[i].frame, bodyView());
        line->setMainColor(main);
        line->setAltColor(alt);
        line->show();
        bevels_[i] = line;
        // The bevels are entered here because rememberAnchors sees only the children present when
        // it runs. Without an entry applyBodyHeight would leave a line unplaced when the body
        // grows.
        anchors_[line] = lines[i].mask == kZCMinYMargin ? Anchor::Top
                         : lines[i].mask == kZCHeightSizable ? Anchor::Stretch
                                                             : Anchor::Bottom;
    }
}

// ---- geometry helpers ----

void ZCPitchGridCtlr::rememberAnchors()
{
    if (!bodyView()) return;
    // Direct children only: deeper views are placed by their own parents, and the strip's rows are
    // handled apart in applyBodyHeight.
    for (QWidget* child : bodyView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString role = child->objectName();
        // In a y-up frame y is the bottom edge, so a control counts as a top one only if it lies
        // wholly above the limit. The stretch roles checked next override this.
        Anchor anchor = upFrame(child).y() >= kPgTopZone ? Anchor::Top : Anchor::Bottom;
        for (const char* stretch : kPgStretchRoles)
            if (role == QLatin1String(stretch)) anchor = Anchor::Stretch;
        anchors_[child] = anchor;
    }
}

// ---- panel height ----

float ZCPitchGridCtlr::bodyHeightForModuleSize(int32_t size)
{
    // Sizes 1 to 3 each add 156 to the one before. Size 0 and any unknown value fall to the
    // smallest height, 514.
    switch (size) {
    case 1: return 670.0f;
    case 2: return 826.0f;
    case 3: return 982.0f;
    case 4: return 1959.0f;
    default: return 514.0f;
    }
}

// Places everything from frames saved beforehand, because a y-up position depends on the parent's
// height and would read differently once the body has been resized. Calling it with the present
// height does nothing.
void ZCPitchGridCtlr::applyBodyHeight(float height)
{
    QWidget* body = bodyView();
    if (!body) return;
    const double delta = double(height) - body->height();
    if (delta == 0) return;
    // Frames before the change; the body's children are placed again from them.
    std::vector<std::pair<QWidget*, QRectF>> before;
    // A view that has an anchor but isn't in the body at the moment is passed over.
    for (const auto& [child, anchor] : anchors_)
        if (child->parentWidget() == body) before.emplace_back(child, upFrame(child));
    auto* kitBody = dynamic_cast<ZVView*>(body);
    if (kitBody)
        kitBody->setFrameSize(QSizeF(body->width(), height));
    else
        body->resize(body->width(), int(height));
    // From 514 to 670 the delta is 156: a top control at y 300 goes to 456, still 214 below the
    // body's top, and a stretching view 378 high becomes 534 high. Bottom controls keep their
    // frames.
    for (auto& [child, frame] : before) {
        switch (anchors_[child]) {
        case Anchor::Top: frame.translate(0, delta); break;
        case Anchor::Stretch: frame.setHeight(frame.height() + delta); break;
        case Anchor::Bottom: break;
        }
        setUpFrame(child, frame);
    }
    // The strip's document grows with it: the grid takes the height, the rows above it move up.
    if (QWidget* document = seqDocument()) {
        std::vector<std::pair<QWidget*, QRectF>> rows;
        for (QWidget* child : document->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            rows.emplace_back(child, upFrame(child));
        // Read before the document is resized. Rows whose y is greater lie above the grid and move
        // up; rows below it keep their distance to the bottom.
        const double pitchBottom = pitchScrollView_ ? upFrame(pitchScrollView_).y() : 0.0;
        document->resize(document->width(), document->height() + int(delta));
        for (auto& [child, frame] : rows) {
            if (child == pitchScrollView_)
                frame.setHeight(frame.height() + delta);
            else if (frame.y() > pitchBottom)
                frame.translate(0, delta);
            setUpFrame(child, frame);
        }
    }
    // The name column must show as many rows as the grid, or the two would have different scroll
    // ranges and the names would drift from their rows.
    if (noteNameScrollView_ && pitchScrollView_) {
        QRectF names = upFrame(noteNameScrollView_);
        names.setHeight(pitchScrollView_->height());
        setUpFrame(noteNameScrollView_, names);
    }
}

// Shared by the menu and the module's property message. The scroll fraction is read first and
// applied again last, since a new viewport height changes the scroll range and the old bar value
// would show other notes.
void ZCPitchGridCtlr::setModuleSize(int32_t size)
{
    const float remembered = pitchScrollSlider_ ? pitchScrollSlider_->floatValue() : kStartScroll;
    applyBodyHeight(bodyHeightForModuleSize(size));
    // The panel's neighbours in the stack have to be laid out again around its new height.
    if (ZCStackCtlr* stack = stackCtlr()) stack->layoutModules(0);
    if (pitchScrollSlider_) pitchScrollSlider_->rawSetFloatValue(remembered);
    scrollPitchGrid(remembered);
}

// ---- scrolling ----

void ZCPitchGridCtlr::scrollPitchGrid(float fraction)
{
    // The fraction runs from 0 at the bottom to 1 at the top. With a range of 1000, 0.25 gives y =
    // 250 and a bar value of 750.
    if (!pitchScrollView_ || !pitchBox_) return;
    // NaN is caught first because std::clamp would let it through and converting it to int is
    // undefined.
    fraction = std::clamp(std::isnan(fraction) ? 0.0f : fraction, 0.0f, 1.0f);
    const double range = double(pitchBox_->height()) - pitchScrollView_->viewport()->height();
    // The whole grid fits in the viewport, so there is nothing to scroll.
    if (range <= 0) return;
    const int y = int(std::trunc(range * double(fraction)));
    // The bars count from the top; the fraction from the bottom.
    pitchScrollView_->verticalScrollBar()->setValue(int(range) - y);
    if (noteNameScrollView_) {
        // The column uses its own range but the same distance y from the bottom, which keeps each
        // name beside its row.
        const double nameRange = double(noteNameBox_->height()) - noteNameScrollView_->viewport()->height();
        noteNameScrollView_->verticalScrollBar()->setValue(int(nameRange) - y);
    }
}

// The inverse of scrollPitchGrid: range 1000 and bar value 750 give 0.25. It can be slightly under
// the fraction set, as the bar holds whole pixels. A grid that fits entirely gives 0.
float ZCPitchGridCtlr::pitchScrollFraction() const
{
    if (!pitchScrollView_ || !pitchBox_) return 0.0f;
    const double range = double(pitchBox_->height()) - pitchScrollView_->viewport()->height();
    if (range <= 0) return 0.0f;
    return float((range - pitchScrollView_->verticalScrollBar()->value()) / range);
}

void ZCPitchGridCtlr::scrollWheel(QWheelEvent* event, int32_t tag)
{
    if (!event) return;
    const QPoint angle = event->angleDelta();
    // Qt counts 120 for one notch of a usual wheel, so dy is in notches and may be a fraction on
    // finer devices.
    const double dy = angle.y() / 120.0, dx = angle.x();
    if (dy != 0 && pitchScrollSlider_ && pitchScrollView_ && pitchBox_) {
        const double range = double(pitchBox_->height()) - pitchScrollView_->viewport()->height();
        if (range > 0) {
            // One notch moves the grid by five pixels, which is 0.005 when the range is 1000. The
            // sum builds on the slider's value and not on the bar's, so movements smaller than a
            // pixel add up instead of being cut off.
            const float f = std::clamp(float(pitchScrollSlider_->floatValue() + dy * 5.0 / range), 0.0f, 1.0f);
            pitchScrollSlider_->setFloatValue(f);
            scrollPitchGrid(f);
        }
    }
    if (dx != 0 && seqScrollView()) {
        // Sideways motion scrolls the steps, as it would over the strip itself.
        QWheelEvent sideways(event->position(), event->globalPosition(), event->pixelDelta(), QPoint(angle.x(), 0),
                             event->buttons(), event->modifiers(), event->phase(), event->inverted());
        // sendEvent delivers before it returns and takes no ownership, so the event can live on
        // the stack.
        QCoreApplication::sendEvent(seqScrollView()->viewport(), &sideways);
    }
    (void)tag;
}

void ZCPitchGridCtlr::viewChangedFloatValue(int32_t tag, float value)
{
    // Only the pitch slider is handled here; the base panel is told of every change, this one
    // included.
    if (tag == kTagPitchScroll) scrollPitchGrid(value);
    ZCMonoNoteCtlr::viewChangedFloatValue(tag, value);
}

void ZCPitchGridCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    // The menu's tag is given out in createBindings, so it is compared at run time rather than
    // with a constant.
    if (modSizeMenu_ && tag == modSizeMenu_->tag())
        setModuleSize(value);
    else if (tag == kTagShowTimingAndVelocity) {
        // Repeated values do no harm: both section methods return at once when the section is
        // already in the wanted state.
        if (value == 1)
            showTimingAndVelocitySection();
        else
            hideTimingAndVelocitySection();
    }
    ZCMonoNoteCtlr::viewChangedIndexIntValue(tag, index, value, modFlags);
}

void ZCPitchGridCtlr::handleEvent(ostrel_base::Event* event)
{
    if (event && event->getType() == kPgPropertyChanged) {
        auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        if (message && message->getPropertyId() == kPropModuleSize) {
            // The module's size is applied here and goes no further.
            auto* size = dynamic_cast<ostrel_base::Integer*>(message->getValueObject());
            // A message without an Integer counts as size 0, the smallest grid.
            const int32_t s = size ? size->getValue() : 0;
            setModuleSize(s);
            if (modSizeMenu_) modSizeMenu_->selectItemWithTag(s);
            return;
        }
    }
    ZCMonoNoteCtlr::handleEvent(event);
}

// ---- the timing and velocity part ----

void ZCPitchGridCtlr::takeSectionViews()
{
    // Views the section takes out of the strip are not found by role while out: kept here.
    lowerRows_ = {gateRow(),
                  controlRow(),
                  muteRow(),
                  selRow(),
                  findOutlet("spacer2Block"),
                  findOutlet("spacer3Block"),
                  findOutlet("spacer4Block"),
                  findOutlet("spacer5Block")};
    // These controls are hidden and shown with the section, unlike the lower rows, which leave the
    // strip altogether.
    for (const char* role : {"muteLbl", "selLbl", "gateAdjLbl", "velocityAdjLbl", "quantizeLbl", "zeroAllGateBtn",
                             "normAllGateBtn", "normAllVelocityBtn", "gateAdjKnob", "velocityAdjKnob", "muteBtn",
                             "quantizeMenu", "legatoBtn", "selectClearBtn", "muteClearBtn", "gateTabsMBtn",
                             "velTabsMBtn", "octaveOffsetLbl"})
        sectionControls_.push_back(outlet<ZVView>(role));
    // The views from the pitch grid upwards; moveUpperRows carries them along when the strip
    // changes height.
    upperRows_ = {stepLabelRow(), findOutlet("spacer1Block"), skipRow(), pitchScrollView_};
}

void ZCPitchGridCtlr::showSVItemIfNotVisible(QWidget* view)
{
    // Here "visible" means having a parent: a view already in some parent is left alone.
    if (!view || view->parentWidget() || !seqDocument()) return;
    view->setParent(seqDocument());
    // Qt hides a widget whenever its parent changes, so it has to be shown again. The caller sets
    // the frame afterwards, once the view has a parent to be measured against.
    view->show();
}

void ZCPitchGridCtlr::hideSVItemIfVisible(QWidget* view)
{
    if (!view || !view->parentWidget()) return;
    // Hidden before it loses its parent, since a QWidget without one is a window of its own. From
    // here on no parent deletes it; the destructor does that for lower rows still out.
    view->hide();
    view->setParent(nullptr);
}

// Positive offsets move the view up, as frames are y-up.
void ZCPitchGridCtlr::shiftView(QWidget* view, float yOffset)
{
    if (!view) return;
    setUpFrame(view, upFrame(view).translated(0, double(yOffset)));
}

// Grows the strip for a positive delta and shrinks it for a negative one. It uses the strip and
// its document unchecked, so callers must make sure both exist.
void ZCPitchGridCtlr::moveUpperRows(double stripDelta)
{
    // The four upper views leave the document while it changes height, and come back at their
    // frames moved by the change: they stay where they were on the screen.
    std::vector<std::pair<QWidget*, QRectF>> upper;
    for (QWidget* view : upperRows_)
        if (view && view->parentWidget()) upper.emplace_back(view, upFrame(view));
    for (auto& [view, frame] : upper)
        hideSVItemIfVisible(view);
    // QRectF::setY moves one edge and leaves y + height alone, so the height changes too. A frame
    // at y 100, 300 high, with a delta of 50 becomes y 50, 350 high, with its top still at 400.
    QRectF strip = upFrame(seqScrollView());
    // A y-up frame's y is its bottom edge: the strip keeps its top edge.
    strip.setY(strip.y() - stripDelta);
    setUpFrame(seqScrollView(), strip);
    seqDocument()->resize(seqDocument()->width(), seqDocument()->height() + int(stripDelta));
    seqScrollView()->update();
    // Each view needs its parent back before its frame can be set. In a document grown from 300 to
    // 350, a view at y 250 goes to 300 and stays 50 below the top.
    for (auto& [view, frame] : upper) {
        showSVItemIfNotVisible(view);
        setUpFrame(view, frame);
        shiftView(view, float(stripDelta));
    }
}

void ZCPitchGridCtlr::showTimingAndVelocitySection()
{
    if (sectionShown_ || !seqScrollView() || !seqDocument()) return;
    sectionShown_ = true;
    // The strip grows first, so the lower rows come back into room that the upper rows have
    // already left.
    moveUpperRows(double(kTimingAndVelocityHeight));
    for (QWidget* view : lowerRows_) {
        if (!view || view->parentWidget()) continue;
        showSVItemIfNotVisible(view);
        auto saved = lowerFrames_.find(view);
        // The saved frame is measured from the document's bottom, so it still fits if the grid
        // height was changed while the section was hidden.
        if (saved != lowerFrames_.end()) setUpFrame(view, saved->second);
    }
    for (ZVView* view : sectionControls_)
        showIfNotVisible(view);
}

void ZCPitchGridCtlr::hideTimingAndVelocitySection()
{
    if (!sectionShown_ || !seqScrollView() || !seqDocument()) return;
    sectionShown_ = false;
    for (QWidget* view : lowerRows_)
        if (view && view->parentWidget()) {
            // Saved while the row is still in the document, because a y-up frame needs the
            // parent's height.
            lowerFrames_[view] = upFrame(view);
            hideSVItemIfVisible(view);
        }
    for (ZVView* view : sectionControls_)
        hideIfVisible(view);
    // Comes last: the lower rows have to be saved and out before the document loses the height
    // they stood in.
    moveUpperRows(-double(kTimingAndVelocityHeight));
}

// ---- the strip's width ----

void ZCPitchGridCtlr::resizeSeqScrollViewNumCols(int32_t size)
{
    ZCMonoNoteCtlr::resizeSeqScrollViewNumCols(size);
    // The base panel gets the size as passed; the clamp guards the width worked out here, so zero
    // or a negative size counts as one column.
    size = std::clamp(size, 1, kMaxSeqSize);
    // Either row can supply the cell width; the step labels serve when there is no gate row. The
    // cast gives both branches the common type the conditional needs.
    ostrel_views::ZVRow* measure = gateRow() ? static_cast<ostrel_views::ZVRow*>(gateRow()) : stepLabelRow();
    if (!measure || !pitchBox_) return;
    // With cells 30 wide, 16 steps make a grid 480 wide.
    const double width = double(measure->cellWidthForSeqOfSize(size)) * size;
    pitchBox_->resize(int(width), pitchBox_->height());
    setGridWidth(width);
    // The grid's scroll view becomes as wide as its content, so it scrolls only up and down;
    // moving sideways is left to the strip around it.
    if (pitchScrollView_) {
        QRectF frame = upFrame(pitchScrollView_);
        frame.setWidth(width);
        setUpFrame(pitchScrollView_, frame);
    }
    if (seqDocument()) seqDocument()->update();
    if (skipRow()) skipRow()->update();
}

} // namespace ostrel_oc_ctl
