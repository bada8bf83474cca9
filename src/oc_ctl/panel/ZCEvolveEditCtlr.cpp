/*
 * Builds a fixed window from a layout registered by name, then fills its three blocks with rows of
 * controls made at run time. The constructor fetches the fixed parts and binds the auto-evolve
 * menus. The rows come later from layoutEditControls, which uses the transformation menu as it is
 * then, so setTransMenu belongs before it. Row controls sit in two flat lists at slot dimension *
 * 3 + row, and the accessors and updates count on that order. Values from the module come back
 * through updateWithSettings and updateWithAutoPeriod.
 */
#include "oc_ctl/panel/ZCEvolveEditCtlr.h"

#include "base/Array.h"
#include "base/Integer.h"
#include "base/ParamValueContainers.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

#include <algorithm>

namespace ostrel_oc_ctl {

using namespace ostrel_views;

namespace {

constexpr const char* kEvolveLayout = "EvolveEditProto";
constexpr float kEvolveBlockWidth = 250.0f;
constexpr float kEvolveBlockHeight = 160.0f;
// Three blocks with a gap of 5 before each and one after the last: 3 * 255 + 5 = 770.
constexpr float kEvolveWindowWidth = 3 * (kEvolveBlockWidth + 5) + 5;
const char* const kEvolveDims[] = {"X", "Y", "Z"};

// Joins the outlet name on which the builder and the constructor must agree: ("_trans", 1,
// "Label") gives "_transYLabel". d indexes kEvolveDims unchecked, so it has to be 0 to 2.
QString evolveRole(const char* prefix, int d, const char* suffix)
{
    return QString::fromLatin1(prefix) + QLatin1String(kEvolveDims[d]) + QLatin1String(suffix);
}

// Three blocks side by side, each with its title and column titles on top; the auto-evolve
// label and menu of each dimension under its block.
void buildEvolveEdit(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("panel"), QSize(int(kEvolveWindowWidth), 240), QString());
    auto* box = addKitView<ZVBox>(layout, QStringLiteral("boxView"), panel, QRectF(0, 0, kEvolveWindowWidth, 240));
    for (int d = 0; d < 3; ++d) {
        const float x = 5 + d * (kEvolveBlockWidth + 5);
        auto* block = addKitView<ZVBlock>(layout, evolveRole("_", d, "Block"), box, QRectF(x, 70, kEvolveBlockWidth, kEvolveBlockHeight));
        addKitView<ZVLabel>(layout, evolveRole("_", d, "Label"), block, QRectF(5, 137, 15, 18));
        addKitView<ZVLabel>(layout, evolveRole("_trans", d, "Label"), block, QRectF(25, 137, 150, 18));
        addKitView<ZVLabel>(layout, evolveRole("_prob", d, "Label"), block, QRectF(165, 137, 80, 18));
        addKitView<ZVLabel>(layout, evolveRole("_auto", d, "Label"), box, QRectF(x, 35, 110, 18));
        addKitView<ZVMenuButton>(layout, evolveRole("_auto", d, "MenuBtn"), box, QRectF(x + 115, 35, 135, 18));
    }
}

const bool kEvolveLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(kEvolveLayout), buildEvolveEdit);
    return true;
}();

// Reads one settings row, a pair of transformation and probability. On false neither output has
// been written; on true the probability lies in 0 to 100, so a stored 130 arrives as 100.
bool pairValues(ostrel_base::Object* item, int32_t* trans, int32_t* prob)
{
    auto* pair = dynamic_cast<ostrel_base::ParamValuePair*>(item);
    if (!pair || !pair->getFirst().isInt() || !pair->getSecond().isInt()) return false;
    *trans = pair->getFirst().getInt();
    *prob = std::clamp(pair->getSecond().getInt(), 0, 100);
    return true;
}

} // namespace

ZCEvolveEditCtlr::ZCEvolveEditCtlr(const QString& moduleName, const ostrel_base::EntityId& eid,
                                   ZCController* parent, const QString& refStr)
    : ZCBindingCtlr(moduleName, eid, parent, refStr)
{
    (void)kEvolveLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kEvolveLayout));
    panel_ = layout_->outletAs<ZCLayoutPanel>(QStringLiteral("panel"));
    boxView_ = layout_->outletAs<ZVBox>(QStringLiteral("boxView"));
    setBodyView(boxView_);
    allMenuButtons_.reserve(24);
    allNumBoxes_.reserve(24);
    if (panel_) panel_->setCloseHandler([this] { return windowShouldClose(); });
    setupLabels();
    const QColor gray1 = ZVViewManager::instance().getColor(QStringLiteral("Gray1Clr"));
    for (int d = 0; d < 3; ++d) {
        blocks_[d] = layout_->outletAs<ZVBlock>(evolveRole("_", d, "Block"));
        autoMenus_[d] = layout_->outletAs<ZVMenuButton>(evolveRole("_auto", d, "MenuBtn"));
        if (autoMenus_[d]) {
            // The property number carries the dimension (1055 for X, 1056 for Y, 1057 for Z), so
            // the index stays 0.
            setupMenuProperty(autoMenus_[d], int32_t(kPropPeriodX) + d, 0, QStringLiteral("EvolvePeriod"));
            autoMenus_[d]->setBackgroundColor(gray1);
        }
        if (blocks_[d]) {
            blocks_[d]->setBackgroundColor(gray1);
            blocks_[d]->setAllCornerStyles(1);
        }
    }
    if (boxView_) boxView_->setDrawBackground(false);
}

// The body view comes from the layout, so the base class has to let go of it before the layout is
// released; the base destructor runs only after this body.
ZCEvolveEditCtlr::~ZCEvolveEditCtlr()
{
    setBodyView(nullptr);
    layout_.reset();
}

void ZCEvolveEditCtlr::setupLabels()
{
    for (int d = 0; d < 3; ++d) {
        if (auto* title = layout_->outletAs<ZVLabel>(evolveRole("_", d, "Label"))) {
            setupLabel(title, QLatin1String(kEvolveDims[d]), d == 0 ? ZVLabel::kCenter : 0);
            title->setFontAttrKey(QStringLiteral("GroupName"));
        }
        if (auto* trans = layout_->outletAs<ZVLabel>(evolveRole("_trans", d, "Label")))
            setupLabel(trans, QStringLiteral("Transformation"), 0);
        if (auto* prob = layout_->outletAs<ZVLabel>(evolveRole("_prob", d, "Label")))
            setupLabel(prob, QStringLiteral("Probability"), ZVLabel::kRight);
        if (auto* autoLabel = layout_->outletAs<ZVLabel>(evolveRole("_auto", d, "Label")))
            setupLabel(autoLabel, QStringLiteral("Auto Evolve ") + QLatin1String(kEvolveDims[d]), ZVLabel::kRight);
    }
}

// Run this once, after setTransMenu: each call makes new controls and appends them to the lists.
// Going X, Y, Z gives X the slots 0 to 2, Y 3 to 5 and Z 6 to 8.
void ZCEvolveEditCtlr::layoutEditControls()
{
    for (int d = 0; d < 3; ++d)
        layoutEditControlsForDimension(d, 0.0f, blocks_[d]);
}

void ZCEvolveEditCtlr::layoutEditControlsForDimension(int32_t dimension, float xOffset, ZVBlock* block)
{
    if (panel_) panel_->resize(panel_->width(), int(kWindowHeight));
    if (!block) return;
    const QColor gray1 = ZVViewManager::instance().getColor(QStringLiteral("Gray1Clr"));
    for (uint32_t i = 0; i < numEvolveCtls_; ++i) {
        const float y = 110.0f - 30.0f * float(i);
        auto* label = new ZVLabel(QRectF(xOffset + 5, y, 15, 18), block);
        label->setLabel(QString::asprintf("%d", int(i + 1)));
        label->setJustification(0);
        auto* menu = new ZVMenuButton(QRectF(xOffset + 20, y, 190, 18), block);
        allMenuButtons_.push_back(menu);
        // The dimension goes into the property number and the row into the index: the third row of
        // Y is property 1047, index 2, and its probability is 1050, index 2.
        setupMenuProperty(menu, int32_t(kPropTransX) + dimension, int32_t(i), transMenu_);
        menu->setBackgroundColor(gray1);
        auto* box = new ZVNumberBox(QRectF(xOffset + 215, y, 30, 18), block);
        allNumBoxes_.push_back(box);
        setupNumBoxProperty(box, int32_t(kPropProbX) + dimension, int32_t(i), int32_t(ostrel_model::ParamMeta::kValueInt),
                            0.0f, 100.0f);
        box->setBackgroundColor(gray1);
        // Qt keeps a child hidden when it is added to a parent that is already visible, so the new
        // controls are shown explicitly.
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(menu), static_cast<QWidget*>(box)})
            w->show();
    }
}

// Null for a row that does not exist or is not built yet. The test on row is needed besides the
// size test: dimension 0 with row 3 would otherwise yield slot 3, the first row of Y.
ZVMenuButton* ZCEvolveEditCtlr::transMenuButton(int32_t dimension, int32_t row) const
{
    const size_t slot = size_t(dimension * 3 + row);
    return dimension >= 0 && row >= 0 && row < 3 && slot < allMenuButtons_.size() ? allMenuButtons_[slot] : nullptr;
}

ZVNumberBox* ZCEvolveEditCtlr::probBox(int32_t dimension, int32_t row) const
{
    const size_t slot = size_t(dimension * 3 + row);
    return dimension >= 0 && row >= 0 && row < 3 && slot < allNumBoxes_.size() ? allNumBoxes_[slot] : nullptr;
}

// Puts a row back to menu tag 0 and probability 100, the state of a row for which there is no
// usable pair.
void ZCEvolveEditCtlr::resetRow(uint32_t slot)
{
    if (slot >= allMenuButtons_.size() || slot >= allNumBoxes_.size()) return;
    allMenuButtons_[slot]->selectItemWithTag(0);
    allNumBoxes_[slot]->setIntValue(100);
}

// Rewrites all three rows of a dimension, so nothing of an earlier setting remains. With a list
// holding just the pair (4, 60) for Y, slot 3 gets 4 and 60 while slots 4 and 5 stay at 0 and 100.
// Null or an object of another type counts as an empty list.
void ZCEvolveEditCtlr::updateWithSettings(ostrel_base::Object* settings, int32_t dimension)
{
    if (dimension < 0 || dimension > 2) return;
    auto* list = dynamic_cast<ostrel_base::Array*>(settings);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t slot = uint32_t(dimension) * 3 + i;
        resetRow(slot);
        int32_t trans = 0, prob = 0;
        if (!list || i >= list->size() || !pairValues(list->get(i), &trans, &prob)) continue;
        if (slot >= allMenuButtons_.size() || slot >= allNumBoxes_.size()) continue;
        allMenuButtons_[slot]->selectItemWithTag(trans);
        allNumBoxes_[slot]->setIntValue(prob);
    }
}

// Unlike the rows, the menu keeps its selection when the object is null or no Integer.
void ZCEvolveEditCtlr::updateWithAutoPeriod(ostrel_base::Object* period, int32_t dimension)
{
    if (dimension < 0 || dimension > 2 || !autoMenus_[dimension]) return;
    if (auto* value = dynamic_cast<ostrel_base::Integer*>(period)) autoMenus_[dimension]->selectItemWithTag(value->getValue());
}

// Raising and activating matter when the window is already open behind others, where show() alone
// changes nothing.
void ZCEvolveEditCtlr::show()
{
    if (!panel_) return;
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void ZCEvolveEditCtlr::hide()
{
    if (panel_) panel_->hide();
}

void ZCEvolveEditCtlr::setTitle(const QString& title)
{
    if (panel_) panel_->setWindowTitle(title);
}

bool ZCEvolveEditCtlr::windowShouldClose()
{
    hide();
    return true;
}

} // namespace ostrel_oc_ctl
