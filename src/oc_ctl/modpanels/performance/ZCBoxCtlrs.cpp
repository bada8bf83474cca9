// The button box and fader box panels: their bodies (a caption column on a block at the left,
// the eight item columns on a block at the right), made in code in the order that hands out the
// tags.
#include "oc_ctl/modpanels/performance/ZCBoxCtlrs.h"

#include "base/ParamValue.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVFaderPad.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// The row positions in both createBindings methods are fixed numbers chosen for these heights. In
// the button box the names span 60 to 76 and the blocks end at 80, 4 below the height of 84.
constexpr float kBoxWidth = 640.0f;
constexpr float kButtonBoxHeight = 84.0f;
constexpr float kFaderBoxHeight = 196.0f;
// The detail strips: the MIDI settings of the items, set once rather than played.
constexpr float kButtonBoxDetailHeight = 52.0f;
constexpr float kFaderBoxDetailHeight = 74.0f;
// The caption column and the item columns.
constexpr float kLhsX = 4, kLhsW = 96, kRhsX = 104, kRhsW = 532;
// Column 0 starts at 108 and column 7 at 108 + 7 * 65.5 = 566.5, ending at 626.5, inside the right
// block that ends at 636. A step of 65.5 with a width of 60 leaves a gap of 5.5.
constexpr float kColX = 108, kColStep = 65.5f, kColW = 60;
constexpr float kCaptionX = 8, kCaptionW = 88;

float boxColX(int32_t i) { return kColX + kColStep * float(i); }

// The body, with the button that opens the detail strip in its top left corner.
void buildBoxBody(ZCLayout& layout, float height)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kBoxWidth), int(height));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kBoxWidth, height));
    // The offset of 24 from the top puts the button on the row of the names: 84 - 24 = 60 and 196
    // - 24 = 172, the nameY of each panel. It spans x 10 to 26, which is why the "MIDI Ch" caption
    // on that row starts at 28.
    addKitView<ZVButton>(layout, QStringLiteral("showDetailBtn"), body, QRectF(kLhsX + 6, height - 24, 16, 16));
}

// Only an empty box named "detailView" is made here. The controller's createBindings adds the
// blocks and widgets, as it does for the body.
void buildBoxDetail(ZCLayout& layout, float height)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kBoxWidth), int(height));
    layout.addWindow(holder);
    addKitView<ZVBox>(layout, QStringLiteral("detailView"), holder, QRectF(0, 0, kBoxWidth, height));
}

// One initialiser registers all four layouts. The constructors ask for them by these same names,
// so a name changed here must be changed there as well. Each lambda only fixes the height for its
// shared builder.
const bool kBoxLayoutsRegistered = [] {
    ZCLayouts::registerLayout(QStringLiteral("ButtonBoxProto"),
                              [](ZCLayout& layout) { buildBoxBody(layout, kButtonBoxHeight); });
    ZCLayouts::registerLayout(QStringLiteral("FaderBoxProto"),
                              [](ZCLayout& layout) { buildBoxBody(layout, kFaderBoxHeight); });
    ZCLayouts::registerLayout(QStringLiteral("ButtonBoxDetail"),
                              [](ZCLayout& layout) { buildBoxDetail(layout, kButtonBoxDetailHeight); });
    ZCLayouts::registerLayout(QStringLiteral("FaderBoxDetail"),
                              [](ZCLayout& layout) { buildBoxDetail(layout, kFaderBoxDetailHeight); });
    return true;
}();

// A name given by the caller wins over the panel's own layout, which is used only when the given
// one is empty.
QString boxNib(const QString& given, const char* own)
{
    (void)kBoxLayoutsRegistered;
    return given.isEmpty() ? QString::fromLatin1(own) : given;
}

// The two rounded blocks behind the columns, in the panel's colour.
void boxAddBlocks(ZVBox* body, float height, const QColor& colour)
{
    // With a height of 84 both blocks run from y 4 to 80, the left one from x 4 to 100 and the
    // right one from 104 to 636.
    for (const QRectF& frame : {QRectF(kLhsX, 4, kLhsW, height - 8), QRectF(kRhsX, 4, kRhsW, height - 8)}) {
        auto* block = new ZVBlock(frame, body);
        block->setViewStyle(4);
        block->setCornerRadius(10.0f);
        block->setBackgroundColor(colour);
        // The detail button is already in the body when the blocks are made, so without this a
        // block would be drawn over it.
        block->lower();
    }
}

// The value must not be null; updateParamId tests that before calling. The same holds for
// boxIntOf, which cuts off decimals, so 1.9 becomes 1.
float boxFloatOf(const ostrel_base::ParamValue* value)
{
    return value->isFloat() ? value->getFloat() : float(value->getInt());
}

int32_t boxIntOf(const ostrel_base::ParamValue* value)
{
    return value->isFloat() ? int32_t(value->getFloat()) : value->getInt();
}

QColor boxSidebarColour() { return ZVViewManager::instance().getColor(QStringLiteral("z3MnSidebar")); }

} // namespace

// ---------------- button box ----------------

ZCButtonBoxCtlr::ZCButtonBoxCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, boxNib(nibFile, "ButtonBoxProto"), QStringLiteral("ButtonBoxDetail"),
                   parent)
{
}

ZCButtonBoxCtlr::~ZCButtonBoxCtlr() = default;

// The order of the calls hands out the tags, so the rows are made one kind at a time and shouldn't
// be regrouped by item. The pointers kept in the arrays let the later methods reach a widget by
// item index. Without a body nothing is made and the arrays stay null, which is why updateParamId
// tests an entry before using it.
void ZCButtonBoxCtlr::createBindings()
{
    ZVBox* body = bodyView();
    if (!body) return;
    // The message types and numbers sit in the detail strip (in the body when there is none).
    ZVBox* detail = detailView() ? detailView() : body;
    const QColor colour = QColor::fromHsvF(0.8611f, 0.2f, 0.4f, 1.0f);
    boxAddBlocks(body, kButtonBoxHeight, colour);
    // When the detail falls back to the body, its blocks are left out, as the body already has its
    // pair.
    if (detail != body) boxAddBlocks(detail, kButtonBoxDetailHeight, colour);
    // Rows from the top, frames y-up.
    constexpr float nameY = 60, buttonY = 32, modeY = 8, typeY = 28, numY = 6;
    const auto& narrow2 = ZVViewManager::instance().getFontAttrs(QStringLiteral("NarrowFont2"));

    setupLabel(new ZVLabel(QRectF(kCaptionX + 20, nameY, kCaptionW - 20, 16), body), QStringLiteral("MIDI Ch"), 1);
    // The labels are added in item order, so item 0 is "B1". These texts stay for the items the
    // module has no name for.
    for (int32_t i = 0; i < kItems; ++i) {
        auto* name = new ZVLabel(QRectF(boxColX(i), nameY, kColW, 16), body);
        setupLabel(name, QStringLiteral("B%1").arg(i + 1), 1);
        names_.add(name);
    }
    const float captionYs[] = {modeY, typeY, numY};
    const char* captions[] = {"Btn Mode", "MIDI Msg Type", "CC/NN/Prg Num"};
    // Only the first caption, for the button mode, goes into the body; the other two label rows of
    // the detail strip. The two arrays are read in step and must keep the same order.
    for (int k = 0; k < 3; ++k) {
        auto* caption = new ZVLabel(QRectF(kCaptionX, captionYs[k], kCaptionW, 18), k == 0 ? body : detail);
        setupLabel(caption, QString::fromLatin1(captions[k]), 2);
        caption->setFontAttrKey(QStringLiteral("NarrowFont1"));
    }
    for (int32_t i = 0; i < kItems; ++i) {
        auto* menu = new ZVMenuButton(QRectF(boxColX(i), modeY, kColW, 18), body);
        setupMenu(menu, int32_t(kParamButtonMode), i, QStringLiteral("BtnBoxBtnMode"));
        menu->setFontAttrs(narrow2);
        modeMenus_[size_t(i)] = menu;
    }
    for (int32_t i = 0; i < kItems; ++i) {
        auto* menu = new ZVMenuButton(QRectF(boxColX(i), typeY, kColW, 18), detail);
        setupMenu(menu, int32_t(kParamMidiMsgType), i, QStringLiteral("BtnBoxMidiType"));
        typeMenus_[size_t(i)] = menu;
    }
    // The limits 0 to 127 are those of a MIDI data byte, which fits a controller, a note and a
    // program number alike. Note names are allowed here so that updateParamId can switch to them
    // when the message type is a note.
    for (int32_t i = 0; i < kItems; ++i) {
        auto* box = new ZVNumberBox(QRectF(boxColX(i) + 8, numY, kColW - 16, 18), detail);
        setupNumBox(box, int32_t(kParamNumber), i, 1, 0.0f, 127.0f);
        box->setAllowNoteNameMode(true);
        numBoxes_[size_t(i)] = box;
    }
    for (int32_t i = 0; i < kItems; ++i) {
        auto* button = new ZVButton(QRectF(boxColX(i) + 6, buttonY, kColW - 12, 22), body);
        setupButton(button, int32_t(kParamCurrValue), i, QString::number(i + 1), 0);
        button->setBackgroundColor(colour);
        buttons_[size_t(i)] = button;
    }
    // There is one channel for the whole box, hence the fixed index 0. The menu is 18 high and the
    // buttons 22, so the offset of 2 centres it on their row.
    midiChMenu_ = new ZVMenuButton(QRectF(kCaptionX + 16, buttonY + 2, kCaptionW - 32, 18), body);
    setupMenu(midiChMenu_, int32_t(kParamMidiChannel), 0, QStringLiteral("1to16"));
    body->setBackgroundColor(boxSidebarColour());
    detail->setBackgroundColor(boxSidebarColour());
    if (showDetailBtn()) showDetailBtn()->setBackgroundColor(boxSidebarColour());
}

void ZCButtonBoxCtlr::setupBindings()
{
    // The base class goes first. The count passed to names_ matches the number of labels that
    // createBindings adds.
    ZCModuleCtlr::setupBindings();
    // The names live in the module, which answers for the items it has a name for.
    names_.start(*this, mm(), kItems);
}

void ZCButtonBoxCtlr::handleEvent(ostrel_base::Event* event)
{
    // The name labels see each event first, and one they report as handled doesn't reach the base
    // class.
    if (names_.handleEvent(event)) return;
    ZCModuleCtlr::handleEvent(event);
}

void ZCButtonBoxCtlr::editViewItem(ostrel_views::ZVView* view)
{
    // A false result means the view isn't one the name labels deal with, so the base class gets
    // the edit request.
    if (!names_.editViewItem(*this, view)) ZCModuleCtlr::editViewItem(view);
}

void ZCButtonBoxCtlr::labelHasNewName(ostrel_views::ZVView* view) { names_.labelHasNewName(*this, mm(), view); }

// Two parameters change how a widget behaves, beyond the value it shows: the message type sets the
// display of the number box, and the button mode sets the button. The base class is called in
// every case, also for a null value or an index past the last item. A type of 2 for index 3, for
// example, turns the fourth number box to note names and leaves the other seven alone.
void ZCButtonBoxCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                    int32_t ignoreTag)
{
    if (value && index < uint32_t(kItems)) {
        const int32_t v = boxIntOf(value);
        if (paramId == kParamMidiMsgType && numBoxes_[index]) {
            // Program changes keep what the box showed: a program number reads as well either way.
            if (v == 1) numBoxes_[index]->setDisplayMode(1);
            if (v == 2) numBoxes_[index]->setDisplayMode(2);
        } else if (paramId == kParamButtonMode && buttons_[index]) {
            // Only 1 selects mode 1; any other value, an unexpected one included, gives mode 0.
            buttons_[index]->setMode(v == 1 ? 1 : 0);
        }
    }
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
}

// ---------------- fader box ----------------

ZCFaderBoxCtlr::ZCFaderBoxCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, boxNib(nibFile, "FaderBoxProto"), QStringLiteral("FaderBoxDetail"),
                   parent)
{
}

ZCFaderBoxCtlr::~ZCFaderBoxCtlr() = default;

// Built like the button box, with the tags following the order of the calls. Several parameters
// have more than one widget per item: the current value is bound to a pad and a label, the target
// to a pad and a number box, and quantize to a pad and a button. Without a body the method returns
// early and the pads stay null, which updateParamId and getMinMaxValuesForParamId allow for.
void ZCFaderBoxCtlr::createBindings()
{
    ZVBox* body = bodyView();
    if (!body) return;
    // The controller numbers and output ranges sit in the detail strip (in the body when there
    // is none).
    ZVBox* detail = detailView() ? detailView() : body;
    const QColor colour = QColor::fromHsvF(0.9306f, 0.1f, 0.4f, 1.0f);
    boxAddBlocks(body, kFaderBoxHeight, colour);
    if (detail != body) boxAddBlocks(detail, kFaderBoxDetailHeight, colour);
    // Rows from the top, frames y-up: names, pads, then one line per value; the detail's rows.
    constexpr float nameY = 172, padY = 74, padH = 94;
    constexpr float currY = 52, targY = 30, quantY = 8;
    constexpr float ccY = 50, minY = 28, maxY = 6;

    const float captionYs[] = {currY, targY, ccY, minY, maxY};
    const char* captions[] = {"Curr:", "Targ:", "CC Num", "Min Val", "Max Val"};
    // The first two captions belong to the body and the last three to the detail strip, so the
    // test on k depends on the order of the arrays above.
    for (int k = 0; k < 5; ++k)
        setupLabel(new ZVLabel(QRectF(kCaptionX, captionYs[k], kCaptionW, 16), k < 2 ? body : detail),
                   QString::fromLatin1(captions[k]), 1);
    setupLabel(new ZVLabel(QRectF(kCaptionX + 20, nameY, kCaptionW - 20, 16), body), QStringLiteral("MIDI Ch"), 1);
    for (int32_t i = 0; i < kItems; ++i) {
        auto* name = new ZVLabel(QRectF(boxColX(i), nameY, kColW, 16), body);
        setupLabel(name, QStringLiteral("F%1").arg(i + 1), 1);
        names_.add(name);
    }
    setupLabel(new ZVLabel(QRectF(kCaptionX, 130, kCaptionW, 16), body), QStringLiteral("Glide 1-4"), 1);
    setupLabel(new ZVLabel(QRectF(kCaptionX, 92, kCaptionW, 16), body), QStringLiteral("Glide 5-8"), 1);
    // Index 0 is the rate for faders 1 to 4 and index 1 the rate for 5 to 8. Each box sits 18
    // below the start of its caption: 130 and 112, 92 and 74.
    for (int32_t g = 0; g < 2; ++g) {
        auto* box = new ZVNumberBox(QRectF(kCaptionX + 16, g == 0 ? 112 : 74, kCaptionW - 32, 18), body);
        setupNumBox(box, int32_t(kParamGlideRate), g, 2, 0.0f, 100.0f);
        box->setBackgroundColor(boxSidebarColour());
        glideBoxes_[size_t(g)] = box;
    }
    for (int32_t i = 0; i < kItems; ++i) {
        // The pad is 60 - 32 = 28 wide and centred in its column. It reaches from 74 to 168, just
        // under the names at 172.
        auto* pad = new ZVFaderPad(QRectF(boxColX(i) + 16, padY, kColW - 32, padH), body);
        setupFaderPad(pad, int32_t(kParamCurrValue), int32_t(kParamTargValue), int32_t(kParamQuantize), i);
        pads_[size_t(i)] = pad;
    }
    // Makes one row of eight number boxes, where item i is bound to value index i, and keeps the
    // pointers in the given array. The parent decides whether the row lands in the body or in the
    // detail strip.
    auto boxRow = [&](std::array<ZVNumberBox*, kItems>& row, uint32_t paramId, int32_t type, float min, float max,
                      float y, ZVBox* parent) {
        for (int32_t i = 0; i < kItems; ++i) {
            auto* box = new ZVNumberBox(QRectF(boxColX(i) + 4, y, kColW - 8, 18), parent);
            setupNumBox(box, int32_t(paramId), i, type, min, max);
            row[size_t(i)] = box;
        }
    };
    boxRow(ccBoxes_, kParamControllerNum, 1, 0.0f, 127.0f, ccY, detail);
    for (int32_t i = 0; i < kItems; ++i) {
        auto* label = new ZVLabel(QRectF(boxColX(i), currY, kColW - 4, 16), body);
        // The text is empty because this label is bound to the current value of item i and shows
        // that.
        setupLabel(label, QString(), 2, int32_t(kParamCurrValue), i);
        currLabels_[size_t(i)] = label;
    }
    // The targets get the same limits as the minimum and maximum boxes, -1000 to 1000, so a target
    // can be entered anywhere in a range those boxes can set.
    boxRow(targBoxes_, kParamTargValue, 2, -1000.0f, 1000.0f, targY, body);
    for (ZVNumberBox* box : targBoxes_) box->setBackgroundColor(colour);
    boxRow(minBoxes_, kParamMinValue, 2, -1000.0f, 1000.0f, minY, detail);
    boxRow(maxBoxes_, kParamMaxValue, 2, -1000.0f, 1000.0f, maxY, detail);
    setupLabel(new ZVLabel(QRectF(kCaptionX, quantY, kCaptionW, 16), body), QStringLiteral("Quantize"), 1);
    for (int32_t i = 0; i < kItems; ++i) {
        auto* button = new ZVButton(QRectF(boxColX(i) + 10, quantY, kColW - 20, 18), body);
        setupButton(button, int32_t(kParamQuantize), i, QStringLiteral("ON"), 0);
        button->setOffLabel(QStringLiteral("Off"));
        quantButtons_[size_t(i)] = button;
    }
    midiChMenu_ = new ZVMenuButton(QRectF(kCaptionX + 16, 152, kCaptionW - 32, 18), body);
    setupMenu(midiChMenu_, int32_t(kParamMidiChannel), 0, QStringLiteral("1to16"));
    body->setBackgroundColor(boxSidebarColour());
    detail->setBackgroundColor(boxSidebarColour());
    if (showDetailBtn()) showDetailBtn()->setBackgroundColor(boxSidebarColour());
}

void ZCFaderBoxCtlr::setupBindings()
{
    ZCModuleCtlr::setupBindings();
    // The module also puts the names into the messages that describe a whole group, but nothing
    // here asks for those: a panel made for a module that already has names (a reopened project,
    // a second window) asks for them as the button box does.
    names_.start(*this, mm(), kItems);
}

void ZCFaderBoxCtlr::handleEvent(ostrel_base::Event* event)
{
    // As in the button box, an event the name labels handle goes no further.
    if (names_.handleEvent(event)) return;
    ZCModuleCtlr::handleEvent(event);
}

void ZCFaderBoxCtlr::editViewItem(ostrel_views::ZVView* view)
{
    if (!names_.editViewItem(*this, view)) ZCModuleCtlr::editViewItem(view);
}

void ZCFaderBoxCtlr::labelHasNewName(ostrel_views::ZVView* view) { names_.labelHasNewName(*this, mm(), view); }

void ZCFaderBoxCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                   int32_t ignoreTag)
{
    // The base class runs first here, before the pad is touched, and it also receives what the
    // next test turns away.
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
    if (!value || index >= uint32_t(kItems) || !pads_[index]) return;
    // The pad plays over the range its fader sends.
    if (paramId == kParamMinValue) pads_[index]->setMinValue(boxFloatOf(value));
    // Minimum and maximum arrive as separate updates, so between the two the pad holds one new
    // limit and one old one.
    if (paramId == kParamMaxValue) pads_[index]->setMaxValue(boxFloatOf(value));
}

// The answer comes from the pad itself, so it follows the limits updateParamId last set. With pad
// 2 set to 0 to 127, a query for the current or target value at index 2 gives 0 and 127. Either
// pointer may be null if the caller wants only one limit. Other parameters, an index of 8 or more
// and an item without a pad go to the base class.
bool ZCFaderBoxCtlr::getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max)
{
    if ((paramId == kParamCurrValue || paramId == kParamTargValue) && index < uint32_t(kItems) && pads_[index]) {
        if (min) *min = pads_[index]->minValue();
        if (max) *max = pads_[index]->maxValue();
        return true;
    }
    return ZCModuleCtlr::getMinMaxValuesForParamId(paramId, index, min, max);
}

} // namespace ostrel_oc_ctl
