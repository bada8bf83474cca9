/*
 * Turns a table of rows into a panel body and binds the widgets in it to module parameters.
 * zcFxBodyNib registers a layout under the table's name, and when that layout is built each row's
 * widgets are placed under the role names the row gives. Once the body exists, zcFxSetupRows or
 * zcFxSetupRowRange finds the widgets again by those roles and sets them up in table order. The
 * height calculation and the builder each count lines for themselves, so a change to the line rule
 * must be made in both.
 */
#include "oc_ctl/modpanels/audio/ZCFxPanelRows.h"

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "views/boxes/ZVBox.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/controls/ZVMultiButton.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVLed.h"

#include <algorithm>
#include <vector>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// The same width as the other plain module bodies; the stack centres it in its column.
constexpr float kFxBodyWidth = 640.0f;
// A body of three lines is 2 * 8 + 3 * 30 = 106 points high.
constexpr float kFxRowHeight = 30.0f;
constexpr float kFxMargin = 8.0f;
constexpr float kFxCaptionX = 8.0f, kFxCaptionW = 124.0f;
// Captions end at 132 and controls start at 140. A slider then ends at 460, its box spans 470 to
// 542, and the first widget beside them starts at 552.
constexpr float kFxControlX = 140.0f;
constexpr float kFxSliderW = 320.0f;
constexpr float kFxBoxW = 72.0f;
// Right of a slider row's number box.
constexpr float kFxBesideX = kFxControlX + kFxSliderW + 10 + kFxBoxW + 10;

// A widget's width where its row gives none.
float fxDefaultWidth(ZCFxKind kind)
{
    // The default of 64 serves buttons, and sliders placed at a fixed line. Knobs are drawn 26
    // wide whatever is returned here.
    switch (kind) {
    case ZCFxKind::NumBox: return kFxBoxW;
    case ZCFxKind::Menu: return 150;
    case ZCFxKind::Led: return 14;
    case ZCFxKind::Label: return kFxCaptionW;
    case ZCFxKind::Multi: return 160;
    case ZCFxKind::Block: return 100;
    default: return 64;
    }
}

// The paired kinds map to their main control only; the number box is added as an item of its own.
// An LED does not come through here, because fxAddSingle makes it directly.
SeqItemKind fxItemKind(ZCFxKind kind)
{
    switch (kind) {
    case ZCFxKind::Menu: return SeqItemKind::Menu;
    case ZCFxKind::NumBox: return SeqItemKind::NumBox;
    case ZCFxKind::Label: return SeqItemKind::Label;
    case ZCFxKind::Multi: return SeqItemKind::Multi;
    case ZCFxKind::Block: return SeqItemKind::Block;
    case ZCFxKind::Knob:
    case ZCFxKind::KnobBox: return SeqItemKind::Knob;
    case ZCFxKind::SliderBox: return SeqItemKind::Slider;
    default: return SeqItemKind::Button;
    }
}

// One widget of a row that stands alone on its line or at its placed x: centred on the line by
// its own height.
void fxAddSingle(ZCLayout& layout, QWidget* body, const ZCFxRow& row, float x, float y, float w)
{
    // The LED is 14 high, so an offset of 8 centres it on the 30-point line.
    if (row.kind == ZCFxKind::Led) {
        auto* led = addKitView<ZVLed>(layout, QString::fromLatin1(row.widget), body, QRectF(x, y + 8, w, 14));
        (void)led;
        return;
    }
    const float h = row.kind == ZCFxKind::Block ? kFxRowHeight - 2
                    : row.kind == ZCFxKind::Label ? 16
                    : row.kind == ZCFxKind::NumBox ? 18
                                                   : 20;
    // Half of what the line has left over: a label 16 high gets 7, a number box 18 high gets 6,
    // and the 20-high kinds get 5. The fixed offsets in fxBuildBody follow the same sums. A block
    // fills the line but for one point above and below.
    const float dy = row.kind == ZCFxKind::Block ? 1 : (kFxRowHeight - h) / 2;
    addSeqLayoutItem(layout, body, {fxItemKind(row.kind), row.widget, x, y + dy, w, h});
}

// Places two sorts of rows. A row with line >= 0 goes to that line at its own x. The others flow:
// each opens the next line, or joins the line of the earlier row named by besideRow.
void fxBuildBody(ZCLayout& layout, const ZCFxPanelDef& def)
{
    const float height = zcFxBodyHeight(def);
    QWidget* body = addSeqLayoutBody(layout, kFxBodyWidth, height);
    // Lines run down from the top; frames are y-up.
    auto lineY = [height](int line) { return height - kFxMargin - float(line + 1) * kFxRowHeight; };
    // Blocks first: they lie behind the texts on them.
    for (size_t i = 0; i < def.count; ++i) {
        const ZCFxRow& row = def.rows[i];
        // Only blocks with a fixed line are made in this pass; the second pass skips them. A
        // flowing block is made in its table order.
        if (row.kind == ZCFxKind::Block && row.line >= 0)
            fxAddSingle(layout, body, row, row.x, lineY(row.line), row.w > 0 ? row.w : fxDefaultWidth(row.kind));
    }
    // For each flowing row, the line it landed on and the x where the next widget beside it goes.
    // The x starts at the place right of a slider's number box, and narrower rows pull it in
    // below.
    std::vector<int> lineOfRow(def.count, 0);
    std::vector<float> nextX(def.count, kFxBesideX);
    int lines = 0;
    for (size_t i = 0; i < def.count; ++i) {
        const ZCFxRow& row = def.rows[i];
        // A placed row does not use up a flowing line and leaves lineOfRow and nextX alone, so
        // both sorts may share a table, and even a line.
        if (row.line >= 0) {
            if (row.kind == ZCFxKind::Block) continue;
            const float y = lineY(row.line);
            if (row.caption)
                addSeqLayoutItem(layout, body, {SeqItemKind::Label, row.caption, kFxCaptionX, y + 7, kFxCaptionW, 16});
            // A knob stays 26 wide even when the row gives a width. The number box starts 8 points
            // after the control: a knob at x = 200 has its box at 234.
            const float w = row.kind == ZCFxKind::KnobBox || row.kind == ZCFxKind::Knob ? 26
                            : row.w > 0                                                  ? row.w
                                                                                         : fxDefaultWidth(row.kind);
            if (row.kind == ZCFxKind::KnobBox || row.kind == ZCFxKind::Knob)
                addSeqLayoutItem(layout, body, {SeqItemKind::Knob, row.widget, float(row.x), y + 2, 26, 26});
            else
                fxAddSingle(layout, body, row, row.x, y, w);
            if (row.numBox)
                addSeqLayoutItem(layout, body, {SeqItemKind::NumBox, row.numBox, row.x + w + 8, y + 6, kFxBoxW, 18});
            continue;
        }
        // besideRow counts only when it names an earlier row, whose line is already known. A
        // negative, equal or later index makes the row open a line of its own.
        const bool beside = row.besideRow >= 0 && size_t(row.besideRow) < i;
        lineOfRow[i] = beside ? lineOfRow[size_t(row.besideRow)] : lines++;
        const float y = lineY(lineOfRow[i]);
        // x is a reference into nextX, so moving it on below is remembered for the next widget
        // that names the same row. Beside a slider row, a button 64 wide sits at 552 and the next
        // widget starts at 626. Widgets sharing a line should therefore all name the row that
        // opened it.
        if (beside) {
            // Each widget beside the row's own right of the one before it.
            float& x = nextX[size_t(row.besideRow)];
            const float w = row.w > 0 ? row.w : fxDefaultWidth(row.kind);
            if (row.kind == ZCFxKind::Menu || row.kind == ZCFxKind::Button)
                addSeqLayoutItem(layout, body, {fxItemKind(row.kind), row.widget, x, y + 5, w, 20});
            else
                fxAddSingle(layout, body, row, x, y, w);
            x += w + 10;
            continue;
        }
        if (row.caption)
            addSeqLayoutItem(layout, body, {SeqItemKind::Label, row.caption, kFxCaptionX, y + 7, kFxCaptionW, 16});
        const float w = row.w > 0 ? row.w : fxDefaultWidth(row.kind);
        switch (row.kind) {
        // Needs no update of nextX, because its starting value was worked out for this very
        // layout. A slider row has to name a numBox.
        case ZCFxKind::SliderBox:
            addSeqLayoutItem(layout, body, {SeqItemKind::Slider, row.widget, kFxControlX, y + 6, kFxSliderW, 18});
            addSeqLayoutItem(layout, body,
                             {SeqItemKind::NumBox, row.numBox, kFxControlX + kFxSliderW + 10, y + 6, kFxBoxW, 18});
            break;
        case ZCFxKind::KnobBox:
            addSeqLayoutItem(layout, body, {SeqItemKind::Knob, row.widget, kFxControlX, y + 2, 26, 26});
            addSeqLayoutItem(layout, body, {SeqItemKind::NumBox, row.numBox, kFxControlX + 34, y + 6, kFxBoxW, 18});
            // 140 + 34 + 72 + 10 = 256, so widgets beside a knob with a box start well left of
            // those beside a slider.
            nextX[i] = kFxControlX + 34 + kFxBoxW + 10;
            break;
        case ZCFxKind::Knob:
            addSeqLayoutItem(layout, body, {SeqItemKind::Knob, row.widget, kFxControlX, y + 2, 26, 26});
            nextX[i] = kFxControlX + 36;
            break;
        case ZCFxKind::Menu:
            addSeqLayoutItem(layout, body, {SeqItemKind::Menu, row.widget, kFxControlX, y + 5, w, 20});
            nextX[i] = kFxControlX + w + 10;
            break;
        case ZCFxKind::Button:
            addSeqLayoutItem(layout, body, {SeqItemKind::Button, row.widget, kFxControlX, y + 5, w, 20});
            nextX[i] = kFxControlX + w + 10;
            break;
        default:
            // A label alone spans the line from the caption's place; the others sit where a
            // control does.
            if (row.kind == ZCFxKind::Label && !row.caption) {
                // A label without a caption starts at 8 instead of 140, and the next widget
                // follows 10 points after its own width.
                const float lw = row.w > 0 ? row.w : kFxCaptionW;
                fxAddSingle(layout, body, row, kFxCaptionX, y, lw);
                nextX[i] = kFxCaptionX + lw + 10;
            } else {
                fxAddSingle(layout, body, row, kFxControlX, y, w);
                nextX[i] = kFxControlX + w + 10;
            }
            break;
        }
    }
}

// Finds a widget in the panel's body by role and type. The callers treat null as "not in this
// body".
template <class T> T* fxOutlet(ZCBindingCtlr& panel, const char* role)
{
    return zcNamedWidget<T>(panel.bodyView(), role);
}

// Tells whether the body holds every widget the row names, each of the expected type.
// zcFxSetupRowRange skips a row that fails, caption included, so the setup calls after this test
// can use the lookups directly.
bool fxRowComplete(ZCBindingCtlr& panel, const ZCFxRow& row)
{
    if (row.caption && !fxOutlet<ZVLabel>(panel, row.caption)) return false;
    if (row.numBox && !fxOutlet<ZVNumberBox>(panel, row.numBox)) return false;
    switch (row.kind) {
    case ZCFxKind::SliderBox: return fxOutlet<ZVSlider>(panel, row.widget) != nullptr;
    case ZCFxKind::KnobBox:
    case ZCFxKind::Knob: return fxOutlet<ZVKnob>(panel, row.widget) != nullptr;
    case ZCFxKind::Menu: return fxOutlet<ZVMenuButton>(panel, row.widget) != nullptr;
    case ZCFxKind::Button: return fxOutlet<ZVButton>(panel, row.widget) != nullptr;
    case ZCFxKind::NumBox: return fxOutlet<ZVNumberBox>(panel, row.widget) != nullptr;
    case ZCFxKind::Label: return fxOutlet<ZVLabel>(panel, row.widget) != nullptr;
    case ZCFxKind::Led: return fxOutlet<ZVLed>(panel, row.widget) != nullptr;
    case ZCFxKind::Multi: return fxOutlet<ZVMultiButton>(panel, row.widget) != nullptr;
    case ZCFxKind::Block: return fxOutlet<ZVBlock>(panel, row.widget) != nullptr;
    }
    return false;
}

// A dead row's widget: dressed as its row says (range, mode, label), its tag taken, no delegate,
// hidden.
void fxKeepDead(ZCBindingCtlr& panel, ZVView* view, const ZCFxRow& row, bool companion)
{
    if (!view) return;
    if (auto* box = dynamic_cast<ZVNumberBox*>(view)) {
        // The number box of a pair does not take the row's mode as it stands: mode 1 stays 1 and
        // any other becomes 2. A box that is the row's own widget uses the mode unchanged.
        box->setMode(companion ? (row.mode == 1 ? 1 : 2) : int32_t(row.mode));
        box->setMinValue(row.min);
        box->setMaxValue(row.max);
        box->setPrecision(row.precision);
    } else if (auto* slider = dynamic_cast<ZVSlider*>(view)) {
        slider->setMinValue(row.min);
        slider->setMaxValue(row.max);
        slider->setMode(row.mode);
    } else if (auto* knob = dynamic_cast<ZVKnob*>(view)) {
        knob->setMinValue(row.min);
        knob->setMaxValue(row.max);
        knob->setMode(int32_t(row.mode));
    } else if (auto* button = dynamic_cast<ZVButton*>(view)) {
        button->setLabel(row.key ? QString::fromLatin1(row.key) : QString());
        button->setMode(int32_t(row.mode));
    }
    // setupBlock gives the view its tag without a parameter, so the tags of the rows after it do
    // not shift. The delegate is cleared after that call, so none is left whatever the call did.
    panel.setupBlock(view);
    view->setDelegate(nullptr);
    view->hide();
}

} // namespace

float zcFxBodyHeight(const ZCFxPanelDef& def)
{
    size_t lines = 0, placedLines = 0;
    for (size_t i = 0; i < def.count; ++i) {
        const ZCFxRow& row = def.rows[i];
        if (row.line >= 0)
            placedLines = std::max(placedLines, size_t(row.line) + 1);
        else if (row.besideRow < 0 || size_t(row.besideRow) >= i)
            ++lines;
    }
    lines = std::max(lines, placedLines);
    return 2 * kFxMargin + float(lines) * kFxRowHeight;
}

// Registers the layout on first use and returns its name. The stored builder keeps a reference to
// def, so the table must live as long as the layout can be built. A name that is already
// registered keeps its first builder, so each table needs its own.
QString zcFxBodyNib(const ZCFxPanelDef& def)
{
    const QString nib = QString::fromLatin1(def.nib);
    if (!ZCLayouts::hasLayout(nib))
        ZCLayouts::registerLayout(nib, [&def](ZCLayout& layout) { fxBuildBody(layout, def); });
    return nib;
}

void zcFxSetupRows(ZCBindingCtlr& panel, const ZCFxPanelDef& def) { zcFxSetupRowRange(panel, def, 0, def.count); }

// Binds the rows from "from" up to but not including "to", which is cut to the table's length; an
// empty range does nothing. A panel can bind one part, set up widgets of its own and then bind the
// rest, which keeps the order of setup calls in its hands.
void zcFxSetupRowRange(ZCBindingCtlr& panel, const ZCFxPanelDef& def, size_t from, size_t to)
{
    for (size_t i = from; i < std::min(to, def.count); ++i) {
        const ZCFxRow& row = def.rows[i];
        // Blocks are only backgrounds and get no binding. The Block case at the end of the switch
        // is there to cover the enum.
        if (row.kind == ZCFxKind::Block || !fxRowComplete(panel, row)) continue;
        if (row.caption) {
            auto* caption = fxOutlet<ZVLabel>(panel, row.caption);
            // A dead row's caption is set up like any other before it is hidden, so it takes part
            // in the sequence of setup calls too.
            panel.setupLabel(caption, QString::fromLatin1(row.captionText), 2);
            if (row.dead) caption->hide();
        }
        if (row.dead) {
            fxKeepDead(panel, fxOutlet<ZVView>(panel, row.widget), row, false);
            if (row.numBox) fxKeepDead(panel, fxOutlet<ZVView>(panel, row.numBox), row, true);
            continue;
        }
        // The key's meaning depends on the kind: it is handed to setupMenu for a menu, is the
        // label of a button, and lists the choices of a multi-button.
        const QString key = row.key ? QString::fromLatin1(row.key) : QString();
        switch (row.kind) {
        case ZCFxKind::SliderBox:
            panel.setupSliderWithNumBox(fxOutlet<ZVSlider>(panel, row.widget), fxOutlet<ZVNumberBox>(panel, row.numBox),
                                        row.paramId, row.index, row.min, row.max, row.mode, row.precision);
            break;
        case ZCFxKind::KnobBox:
            panel.setupKnobWithNumBox(fxOutlet<ZVKnob>(panel, row.widget), fxOutlet<ZVNumberBox>(panel, row.numBox),
                                      row.paramId, row.index, row.min, row.max, row.mode, row.precision);
            break;
        case ZCFxKind::Knob:
            panel.setupKnob(fxOutlet<ZVKnob>(panel, row.widget), row.paramId, row.index, row.min, row.max, row.mode);
            break;
        case ZCFxKind::Menu:
            panel.setupMenu(fxOutlet<ZVMenuButton>(panel, row.widget), row.paramId, row.index, key);
            break;
        case ZCFxKind::Button:
            panel.setupButton(fxOutlet<ZVButton>(panel, row.widget), row.paramId, row.index, key, row.mode);
            break;
        case ZCFxKind::NumBox: {
            auto* box = fxOutlet<ZVNumberBox>(panel, row.widget);
            panel.setupNumBox(box, row.paramId, row.index, int32_t(row.mode), row.min, row.max);
            // Zero in precision or display means "not given" and leaves the box as setupNumBox
            // made it.
            if (row.precision > 0) box->setPrecision(row.precision);
            if (row.display > 0) box->setDisplayMode(row.display);
            break;
        }
        case ZCFxKind::Label: {
            auto* label = fxOutlet<ZVLabel>(panel, row.widget);
            const QString text = row.captionText ? QString::fromLatin1(row.captionText) : QString();
            // A label follows a parameter only when the row has a positive paramId; otherwise it
            // keeps its fixed text.
            if (row.paramId > 0)
                panel.setupLabel(label, text, int32_t(row.mode), row.paramId, row.index);
            else
                panel.setupLabel(label, text, int32_t(row.mode));
            break;
        }
        case ZCFxKind::Led: panel.setupLed(fxOutlet<ZVLed>(panel, row.widget), row.paramId, row.index); break;
        case ZCFxKind::Multi:
            // The choices are split at the bars, so "A|B|C" gives three segments in that order.
            panel.setupMultiButton(fxOutlet<ZVMultiButton>(panel, row.widget), row.paramId, row.index,
                                   key.split(QLatin1Char('|')));
            break;
        case ZCFxKind::Block: break;
        }
    }
}

} // namespace ostrel_oc_ctl
