/*
 * Builds and runs the sampler panel: a header, a zone area that shows one of three views, and a
 * list of buffer rows that sets the panel's height. createBindings loads the layouts, styles and
 * binds the controls, and then asks for the module's state. User input arrives by tag in the
 * viewChanged methods, which act on it here or pass it to the base class. One slider row serves
 * all the global parameters by moving a single view spec between their bindings. The major mode
 * decides the menu shown, some buttons and the parameters sent for each buffer.
 */
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"

#include "base/Integer.h"
#include "base/ParamValueContainers.h"
#include "model/viewspec/Binding.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/editors/audio/ZCBufferCtlr.h"
#include "oc_ctl/editors/audio/ZVBufferListItem.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZoneCtlr.h"
#include "oc_ctl/modpanels/sampler/ZVZoneListItem.h"
#include "oc_ctl/windows/dialogs/ZCConfirmationCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCKeymapView.h"
#include "oc_ctl/modpanels/sampler/ZCMSampGlobalPrefsCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCItemDetailCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/boxes/ZVModuleBgView.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVMeter.h"
#include "views/lists/ZVListView.h"
#include "views/steps/ZVSliderRow2.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

namespace {

using ostrel_views::ZVBox;
using ostrel_views::ZVButton;
using ostrel_views::ZVLabel;
using ostrel_views::ZVMenuButton;
using ostrel_views::ZVMultiButton;
using ostrel_views::ZVNumberBox;

constexpr float kRzWidth = ZCRuzirIdavezeCtlr::kBodyWidth;
constexpr float kRzHeader = ZCRuzirIdavezeCtlr::kHeaderHeight;
// The zone area: a strip of list buttons under the box the area shows.
constexpr float kRzZoneButtons = ZCRuzirIdavezeCtlr::kZoneButtonsHeight;
constexpr float kRzZoneBox = ZCRuzirIdavezeCtlr::kZoneAreaBoxHeight;

// The body: the header strip and its controls, the zone-list buttons, the zone list and the
// buffer list. Placed for one buffer; the panel places the strips again as the list grows.
void buildRuzirIdavezeBody(ZCLayout& layout)
{
    // Kit frames measure y from the bottom edge. The stack therefore reads upwards: buffer rows at
    // 0, the zone buttons at rows, the zone box above them and the header at h - kRzHeader.
    // layoutBody repeats this arithmetic, so a change of order has to be made in both places.
    const float w = kRzWidth, rows = ZVBufferListItem::kPreferredHeight;
    const float h = kRzHeader + ZCRuzirIdavezeCtlr::kZoneAreaHeight + rows;
    auto* holder = new ZCLayoutView();
    holder->resize(int(w), int(h));
    layout.addWindow(holder);
    auto* body = addKitView<ostrel_views::ZVModuleBgView>(layout, QStringLiteral("bodyView"), holder,
                                                          QRectF(0, 0, w, h));
    auto* header = addKitView<ZVBox>(layout, QStringLiteral("headerBox"), body, QRectF(0, h - kRzHeader, w, kRzHeader));
    auto label = [&](const char* role, QWidget* in, QRectF f) { addKitView<ZVLabel>(layout, QString::fromLatin1(role), in, f); };
    auto button = [&](const char* role, QWidget* in, QRectF f) { addKitView<ZVButton>(layout, QString::fromLatin1(role), in, f); };
    label("mainOutLbl1", header, QRectF(4, 15, 30, 14));
    label("mainOutLbl2", header, QRectF(4, 1, 30, 14));
    button("muteBtn", header, QRectF(36, 7, 38, 16));
    addKitView<ostrel_views::ZVSlider>(layout, QStringLiteral("volumeSlider"), header, QRectF(78, 9, 104, 12));
    addKitView<ZVNumberBox>(layout, QStringLiteral("volumeNumBox"), header, QRectF(186, 7, 36, 16));
    addKitView<ostrel_views::ZVAudioMeter>(layout, QStringLiteral("levelMeter"), header, QRectF(226, 7, 56, 16));
    label("ram1Lbl", header, QRectF(288, 15, 30, 14));
    label("ram1aLbl", header, QRectF(288, 1, 30, 14));
    label("ram2Lbl", header, QRectF(318, 8, 46, 14));
    label("ram3Lbl", header, QRectF(364, 8, 28, 14));
    label("ram4Lbl", header, QRectF(392, 8, 22, 14));
    addKitView<ZVMenuButton>(layout, QStringLiteral("globalPrefsMenuBtn"), header, QRectF(418, 7, 104, 16));
    addKitView<ZVMultiButton>(layout, QStringLiteral("zonesGlobalsMBtn"), header, QRectF(528, 7, 108, 16));

    const float rowsTop = rows;
    auto* buttons = addKitView<ZVBox>(layout, QStringLiteral("zoneButtonsBox"), body, QRectF(0, rowsTop, w, kRzZoneButtons));
    button("addZoneBtn", buttons, QRectF(4, 3, 22, 16));
    button("deleteZoneBtn", buttons, QRectF(28, 3, 22, 16));
    button("collapseAllZonesBtn", buttons, QRectF(56, 3, 26, 16));
    button("expandAllZonesBtn", buttons, QRectF(84, 3, 26, 16));
    button("addBufferBtn", buttons, QRectF(548, 3, 22, 16));
    button("deleteBufferBtn", buttons, QRectF(572, 3, 22, 16));
    button("collapseAllBuffersBtn", buttons, QRectF(600, 3, 16, 16));
    button("expandAllBuffersBtn", buttons, QRectF(618, 3, 16, 16));
    // The list takes the whole zone box at first. The globals and keymap boxes are built in
    // layouts of their own at the same size, and showZonePanel swaps them into this place.
    addKitView<ostrel_views::ZVHorizListView>(layout, QStringLiteral("zoneListView"), body,
                                              QRectF(0, rowsTop + kRzZoneButtons, w, kRzZoneBox));
    addKitView<ostrel_views::ZVListView>(layout, QStringLiteral("bufferListView"), body, QRectF(0, 0, w, rows));
}

// The global-parameter box: the group and parameter choosers above the row of sixteen zones.
void buildGlobalsBox(ZCLayout& layout)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kRzWidth), int(kRzZoneBox));
    layout.addWindow(holder);
    auto* box = addKitView<ZVBox>(layout, QStringLiteral("globalsBox"), holder, QRectF(0, 0, kRzWidth, kRzZoneBox));
    addKitView<ZVMultiButton>(layout, QStringLiteral("globalParamTypesMBtn"), box, QRectF(4, kRzZoneBox - 20, 300, 16));
    // The width of 128 is room for two items of 64, the two names of the first group;
    // setupParamMultiBtn sets the width again for each group.
    addKitView<ZVMultiButton>(layout, QStringLiteral("globalParamsMBtn"), box, QRectF(4, kRzZoneBox - 40, 128, 16));
    const QRectF rowFrame(4, 4, kRzWidth - 8, kRzZoneBox - 48);
    // The row is made directly and not through addKitView, so its object name and its outlet have
    // to be set by hand. outlet() searches by object name, outletAs by the registered outlet.
    auto* row = new ostrel_views::ZVSliderRow2(rowFrame, box);
    row->setObjectName(QStringLiteral("globalsRow"));
    row->setFrame(rowFrame);
    layout.addOutlet(QStringLiteral("globalsRow"), row);
}

// The keymap box: the keymap in a sideways scroll view, velocity captions at its left, the
// current zone's name and limits around it.
void buildKeymapBox(ZCLayout& layout)
{
    const float h = kRzZoneBox;
    auto* holder = new ZCLayoutView();
    holder->resize(int(kRzWidth), int(h));
    layout.addWindow(holder);
    auto* box = addKitView<ZVBox>(layout, QStringLiteral("keymapBox"), holder, QRectF(0, 0, kRzWidth, h));
    auto label = [&](const char* role, QRectF f) { addKitView<ZVLabel>(layout, QString::fromLatin1(role), box, f); };
    label("kmZoneNameLabelLbl", QRectF(4, h - 18, 40, 14));
    label("kmZoneNameLbl", QRectF(48, h - 18, 120, 14));
    addKitView<ZVButton>(layout, QStringLiteral("kmPrevZoneBtn"), box, QRectF(176, h - 19, 40, 16));
    addKitView<ZVButton>(layout, QStringLiteral("kmNextZoneBtn"), box, QRectF(220, h - 19, 40, 16));
    // The scroll view keeps a 14-point scroller under the keymap.
    const QRectF scroll(34, 4, 516, h - 30);
    auto* area = layout.add<QScrollArea>(QStringLiteral("keymapScrollView"), box, QRectF());
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt measures from the top, so the bottom-up frame is turned over here: with y = 4 and a
    // height of h - 30, the top edge comes to h - 4 - (h - 30) = 26.
    area->setGeometry(int(scroll.x()), int(h - scroll.y() - scroll.height()), int(scroll.width()), int(scroll.height()));
    const float keysH = float(scroll.height()) - 14;
    auto* keymap = new ZCKeymapView(area);
    keymap->setObjectName(QStringLiteral("keymap"));
    keymap->setFrame(QRectF(0, 0, float(scroll.width()), keysH));
    area->setWidget(keymap);
    layout.addOutlet(QStringLiteral("keymap"), keymap);
    // Five captions mark the quarters of the key area, each 12 high and moved down by 6 so that
    // its middle lies on its mark. The first is centred at 4 + 14 = 18, the keymap's lower edge
    // above the scroller; the last at 18 + keysH = h - 26, the upper edge of the scroll view.
    static const char* const kVel[] = {"kmVelLbl1", "kmVelLbl2", "kmVelLbl3", "kmVelLbl4", "kmVelLbl5"};
    for (int i = 0; i < 5; ++i)
        label(kVel[i], QRectF(2, 4 + 14 + float(i) * keysH / 4 - 6, 30, 12));
    const float x = 556, wLbl = 80;
    label("kmMinVelocityLbl", QRectF(x, h - 18, wLbl, 14));
    addKitView<ZVNumberBox>(layout, QStringLiteral("kmMinVelocityNumBox"), box, QRectF(x, h - 36, 48, 16));
    label("kmMaxVelocityLbl", QRectF(x, h - 56, wLbl, 14));
    addKitView<ZVNumberBox>(layout, QStringLiteral("kmMaxVelocityNumBox"), box, QRectF(x, h - 74, 48, 16));
    label("kmMinNoteNumLbl", QRectF(x, h - 94, wLbl, 14));
    addKitView<ZVNumberBox>(layout, QStringLiteral("kmMinNoteNumNumBox"), box, QRectF(x, h - 112, 48, 16));
    label("kmMaxNoteNumLbl", QRectF(x, h - 132, wLbl, 14));
    addKitView<ZVNumberBox>(layout, QStringLiteral("kmMaxNoteNumNumBox"), box, QRectF(x, h - 150, 48, 16));
}

// Registers a layout on first use and returns its key, so that callers can pass the result
// straight to a loader. Later panels find the name already registered and leave the builder alone.
QString rzLayout(const char* name, void (*builder)(ZCLayout&))
{
    const QString key = QString::fromLatin1(name);
    if (!ZCLayouts::hasLayout(key)) ZCLayouts::registerLayout(key, builder);
    return key;
}

QString rzBodyLayout() { return rzLayout(ZCRuzirIdavezeCtlr::kBodyLayout, buildRuzirIdavezeBody); }

// The two menus of the preferences button; the first holds the switch to Custom mode, the
// second (shown in Custom mode) the switch to each of the other three.
void registerMajorModeMenus()
{
    // The view manager is shared by all panels, so each menu is added only if its name is still
    // free. The item tags matter: viewChangedIntValue takes 0 as the preferences dialog and any
    // other tag as the major mode to switch to, so 1 to 4 must stay equal to the mode numbers that
    // changeMajorModeTo knows.
    auto& vm = ostrel_views::ZVViewManager::instance();
    if (!vm.getMenu(QStringLiteral("ZEvovMainA"))) {
        auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(180, 18));
        menu->addItemWithTitle(QStringLiteral("Brevane Preferences"), 0);
        menu->addItemWithTitle(QStringLiteral("Switch to Custom Mode"), 4);
        vm.addMenu(menu, QStringLiteral("ZEvovMainA"));
    }
    if (!vm.getMenu(QStringLiteral("ZEvovMainB"))) {
        auto menu = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(180, 18));
        menu->addItemWithTitle(QStringLiteral("Brevane Preferences"), 0);
        menu->addItemWithTitle(QStringLiteral("Switch to Sampler Mode"), 1);
        menu->addItemWithTitle(QStringLiteral("Switch to Slicer Mode"), 2);
        menu->addItemWithTitle(QStringLiteral("Switch to Looper Mode"), 3);
        vm.addMenu(menu, QStringLiteral("ZEvovMainB"));
    }
}

QColor rzColor(const char* key) { return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

} // namespace

// ---- the global-parameter table ----

const std::array<ZCRuzirIdavezeCtlr::GlobalParam, ZCRuzirIdavezeCtlr::kNumGlobalBindings>&
ZCRuzirIdavezeCtlr::globalParamTable()
{
    // Each entry holds group, caption, parameter id, minimum, maximum and whether the row moves in
    // whole steps. The group is an index into globalGroupNames, and the order inside a group is
    // the order of the items in the parameter button. Volume has to stay first, because slot 0 is
    // the one bound to the row at the start, with the range 0 to 120 that setupGlobalsBox sets. An
    // entry's position is also its slot in globalBindings_ and globalTags_.
    static const std::array<GlobalParam, kNumGlobalBindings> kTable = {{
        {0, "Volume", 5050, 0, 120, false},       {0, "Pan", 5051, -1, 1, false},
        {1, "Note", 5006, -12, 12, true},         {1, "Octave", 5007, -4, 4, true},
        {1, "Detune", 5008, -100, 100, false},    {2, "Sample Start", 5012, 0, 100, false},
        {2, "Loop Start", 5013, 0, 100, false},   {2, "Loop End", 5014, 0, 100, false},
        {2, "Speed", 5055, 0.25f, 4, false},      {2, "X-Fade", 5054, 0, 1, false},
        {3, "Cutoff", 5023, 10, 127, false},      {3, "Resonance", 5025, 0, 1, false},
        {3, "Env Amt", 5024, -60, 60, false},     {3, "Attack", 5034, -40, 10, false},
        {3, "Hold", 5035, -40, 10, false},        {3, "Decay", 5036, -40, 10, false},
        {3, "Sustain", 5037, 0, 1, false},        {3, "Release", 5038, -40, 10, false},
        {4, "Attack", 5018, -40, 10, false},      {4, "Hold", 5019, -40, 10, false},
        {4, "Decay", 5020, -40, 10, false},       {4, "Sustain", 5021, 0, 1, false},
        {4, "Release", 5022, -40, 10, false},     {4, "Vel.Sens.", 5053, 0, 1, false},
        {5, "LFO Speed", 5041, 0.01f, 100, false}, {5, "Mod Amt 1", 5046, -1, 1, false},
        {5, "Mod Amt 2", 5047, -1, 1, false},
    }};
    return kTable;
}

QStringList ZCRuzirIdavezeCtlr::globalGroupNames()
{
    return {QStringLiteral("Mix"), QStringLiteral("Tune"), QStringLiteral("Sample"),
            QStringLiteral("Filter"), QStringLiteral("Amp"), QStringLiteral("Mod")};
}

QStringList ZCRuzirIdavezeCtlr::globalParamNames(int32_t group)
{
    // Names come out in table order, which setupGlobalParamSubType relies on to turn an item index
    // back into a parameter. Group 1 gives Note, Octave, Detune; an unknown group gives an empty
    // list.
    QStringList names;
    for (const GlobalParam& p : globalParamTable())
        if (p.group == group) names << QString::fromLatin1(p.name);
    return names;
}

// ---- construction ----

ZCRuzirIdavezeCtlr::ZCRuzirIdavezeCtlr(const QString& name, const QString& title, const QString& refStr,
                                       const ostrel_base::EntityId& eid, const QString& nibFile,
                                       ZCController* parent)
    // A variant of the panel brings its own body layout under the name it passes.
    : ZCModuleCtlr(name, title, refStr, eid,
                   nibFile != QLatin1String(kBodyLayout) && ZCLayouts::hasLayout(nibFile) ? nibFile : rzBodyLayout(),
                   QString(), parent)
{
    // The menus must exist before setupMajorModeUI fetches one of them by name. The body layout
    // was settled in the base-class call above: a registered name other than kBodyLayout is used
    // as it is, and anything else falls back to the standard body, registered there if need be.
    registerMajorModeMenus();
}

ZCRuzirIdavezeCtlr::~ZCRuzirIdavezeCtlr()
{
    // The rows leave the lists before their panels go.
    if (bufferListView_) bufferListView_->setDelegate(nullptr);
    // Without a delegate the list can no longer call back into this object while the panels are
    // being destroyed.
    if (zoneListView_) zoneListView_->setDelegate(nullptr);
    zones_.clear();
    buffers_.clear();
    // Each binding was retained in createGlobalsBinding and the view spec in setupGlobalsBox;
    // these releases balance them. Slots may be null if no binding was made.
    for (ostrel_model::ParamBinding*& b : globalBindings_)
        if (b) {
            b->release();
            b = nullptr;
        }
    if (globalsRowViewSpec_) globalsRowViewSpec_->release();
    globalsRowViewSpec_ = nullptr;
}

template <class T> T* ZCRuzirIdavezeCtlr::bodyOutlet(const char* role) const
{
    // Null stands for both a missing widget and one of another type, so callers test the result
    // and skip what a body variant does not have.
    return dynamic_cast<T*>(outlet(QString::fromLatin1(role)));
}

QWidget* ZCRuzirIdavezeCtlr::outlet(const QString& role) const
{
    // Looks through the body and then the two boxes, because a box that is not on show hangs in
    // its own layout's holder, where a search of the body would miss it. The first match wins, so
    // a role name must be unique across all three.
    for (QWidget* root : {static_cast<QWidget*>(bodyView()), static_cast<QWidget*>(globalsBox_),
                          static_cast<QWidget*>(keymapBox_)}) {
        if (!root) continue;
        // findChild looks at descendants only, so the root's own name is compared first; that is
        // how "globalsBox" itself can be found.
        if (root->objectName() == role) return root;
        if (QWidget* found = root->findChild<QWidget*>(role)) return found;
    }
    return nullptr;
}

void ZCRuzirIdavezeCtlr::createBindings()
{
    // The order matters. The boxes are loaded first because the later steps use the pointers
    // stored here and the roles inside the boxes. The bindings come next, then the widgets take
    // their values, and the subscription comes last, when the views that show the answers are in
    // place.
    loadZoneAreaBoxes();
    setupButtons();
    setupListViews();
    setupColours();
    setupCaptions();
    // Only the labels are hidden here; the setters for the memory figures still write to them.
    if (isZarizaZez())
        for (const char* role : {"ram1Lbl", "ram1aLbl", "ram2Lbl", "ram3Lbl", "ram4Lbl"})
            if (auto* l = bodyOutlet<ZVLabel>(role)) l->hide();
    setupHeaderBindings();
    setupGlobalsBox();
    setupKeymapBox();
    // The two boxes are outside the body now: their widgets take the bound values here.
    if (globalsBox_) updateSubViewsFromBindings(QList<QWidget*>{globalsBox_});
    if (keymapBox_) updateSubViewsFromBindings(QList<QWidget*>{keymapBox_});
    updateViewsFromBindings();
    // Mode 0 is the starting state: it gives the button its menu and the title "No Mode" until
    // another mode is set.
    setupMajorModeUI(0);
    // A variant with a body of its own lays it out itself.
    reloadBufferList();
    subscribeAndAskFirst();
}

void ZCRuzirIdavezeCtlr::loadZoneAreaBoxes()
{
    bufferListView_ = bodyOutlet<ostrel_views::ZVListView>("bufferListView");
    zoneListView_ = bodyOutlet<ostrel_views::ZVHorizListView>("zoneListView");
    // Keeping the layouts in members keeps the holders alive too; showZonePanel hands a box back
    // to its holder when another view takes its place.
    globalsLayout_ = ZCLayouts::load(rzLayout(kGlobalsLayout, buildGlobalsBox));
    keymapLayout_ = ZCLayouts::load(rzLayout(kKeymapLayout, buildKeymapBox));
    // Each box stays in its layout's holder, off-screen, until the zone area shows it.
    globalsBox_ = globalsLayout_->outletAs<ZVBox>(QStringLiteral("globalsBox"));
    keymapBox_ = keymapLayout_->outletAs<ZVBox>(QStringLiteral("keymapBox"));
    keymap_ = keymapLayout_->outletAs<ZCKeymapView>(QStringLiteral("keymap"));
    keymapScrollView_ = keymapLayout_->outletAs<QScrollArea>(QStringLiteral("keymapScrollView"));
    globalParamTypesMBtn_ = globalsLayout_->outletAs<ZVMultiButton>(QStringLiteral("globalParamTypesMBtn"));
    globalParamsMBtn_ = globalsLayout_->outletAs<ZVMultiButton>(QStringLiteral("globalParamsMBtn"));
    globalsRow_ = globalsLayout_->outletAs<ostrel_views::ZVSliderRow2>(QStringLiteral("globalsRow"));
    kmMinVelocityNumBox_ = keymapLayout_->outletAs<ZVNumberBox>(QStringLiteral("kmMinVelocityNumBox"));
    kmMaxVelocityNumBox_ = keymapLayout_->outletAs<ZVNumberBox>(QStringLiteral("kmMaxVelocityNumBox"));
    kmMinNoteNumNumBox_ = keymapLayout_->outletAs<ZVNumberBox>(QStringLiteral("kmMinNoteNumNumBox"));
    kmMaxNoteNumNumBox_ = keymapLayout_->outletAs<ZVNumberBox>(QStringLiteral("kmMaxNoteNumNumBox"));
    globalPrefsMenuBtn_ = bodyOutlet<ZVMenuButton>("globalPrefsMenuBtn");
    zonesGlobalsMBtn_ = bodyOutlet<ZVMultiButton>("zonesGlobalsMBtn");
    ram2Lbl_ = bodyOutlet<ZVLabel>("ram2Lbl");
    ram3Lbl_ = bodyOutlet<ZVLabel>("ram3Lbl");
    addZoneBtn_ = bodyOutlet<ZVButton>("addZoneBtn");
    deleteZoneBtn_ = bodyOutlet<ZVButton>("deleteZoneBtn");
}

void ZCRuzirIdavezeCtlr::setupButtons()
{
    struct Row {
        const char* role;
        int32_t tag;
        const char* label;
    };
    // The tags here are the ones viewChangedIntValue switches on. A new button needs a row here
    // and a case there, or its clicks fall through to the base class.
    static constexpr Row kRows[] = {
        {"addZoneBtn", kTagAddZone, "+"},           {"deleteZoneBtn", kTagDeleteZone, "-"},
        {"deleteBufferBtn", kTagDeleteBuffer, "-"}, {"expandAllZonesBtn", kTagExpandAllZones, ">>"},
        {"collapseAllZonesBtn", kTagCollapseAllZones, "<<"}, {"kmPrevZoneBtn", kTagPrevKeymapZone, "Prev"},
        {"kmNextZoneBtn", kTagNextKeymapZone, "Next"}, {"addBufferBtn", kTagAddBuffer, "+"},
    };
    for (const Row& row : kRows)
        if (auto* b = bodyOutlet<ZVButton>(row.role)) {
            b->setTag(row.tag);
            b->setLabel(QString::fromLatin1(row.label));
            b->setMode(1);
            b->setDelegate(this);
        }
    // On and off use the same image, so the two buttons look alike in either state;
    // viewChangedIntValue sets them back to 0 after each click.
    for (auto [role, tag, image] : {std::tuple{"expandAllBuffersBtn", kTagExpandAllBuffers, 106u},
                                    std::tuple{"collapseAllBuffersBtn", kTagCollapseAllBuffers, 105u}})
        if (auto* b = bodyOutlet<ZVButton>(role)) {
            b->setTag(tag);
            b->setIntValue(0);
            b->setOnImageId(image);
            b->setOffImageId(image);
            b->setMode(1);
            b->setDelegate(this);
        }
    if (globalPrefsMenuBtn_) {
        globalPrefsMenuBtn_->setMenuMode(1);
        globalPrefsMenuBtn_->setTag(kTagGlobalPrefs);
        globalPrefsMenuBtn_->setDelegate(this);
    }
}

void ZCRuzirIdavezeCtlr::setupListViews()
{
    const QColor scroller = rzColor("Gray1Clr");
    // Both lists are set up alike apart from the data type. A list registers for the same type it
    // puts on the pasteboard, so the type name is what ties a drag to its own kind of row.
    auto setup = [&](ostrel_views::ZVListView* list, const QString& type) {
        if (!list) return;
        list->setDelegate(this);
        list->setSelectionDrawStyle(1);
        list->registerForDraggedTypes({type});
        list->setPasteboardDataType(type);
        list->setAllowsDragging(true);
        list->setScrollerColor(scroller);
    };
    if (bufferListView_) {
        // Every row is made and kept: the list grows with the buffers and the panel with it.
        bufferListView_->setSuperviewWillResize(true);
        setup(bufferListView_, QStringLiteral("ZevovBufferRef"));
        bufferListView_->reload();
    }
    if (zoneListView_) {
        setup(zoneListView_, QStringLiteral("ZevovZoneRef"));
        zoneListView_->reload();
    }
}

void ZCRuzirIdavezeCtlr::setupColours()
{
    const QColor bg1 = rzColor("SamplerBg1"), bg2 = rzColor("SamplerBg2");
    if (bodyView()) bodyView()->setBackgroundColor(bg1);
    // Missing boxes come back null and are passed over, here and in the loops below, so a body
    // variant may leave some out.
    for (ZVBox* box : {bodyOutlet<ZVBox>("headerBox"), bodyOutlet<ZVBox>("zoneButtonsBox"), globalsBox_, keymapBox_})
        if (box) {
            box->setBackgroundColor(bg1);
            box->setBorderColor(bg1);
        }
    if (keymap_) {
        keymap_->setBackgroundColor(bg1);
        keymap_->setDetail1Color(rzColor("Gray7Clr"));
        keymap_->setTextColor(rzColor("Gray9Clr"));
    }
    // Every button and multi-button of the panel, the master controls and the keymap's boxes.
    for (QWidget* root : {static_cast<QWidget*>(bodyView()), static_cast<QWidget*>(globalsBox_),
                          static_cast<QWidget*>(keymapBox_)}) {
        if (!root) continue;
        for (auto* b : root->findChildren<ZVButton*>()) b->setBackgroundColor(bg1);
        for (auto* b : root->findChildren<ZVMultiButton*>()) b->setBackgroundColor(bg1);
    }
    // These are looked up as plain ZVView because they are of different kinds, a slider, a meter
    // and number boxes, and only the background is set.
    for (const char* role : {"volumeSlider", "volumeNumBox", "levelMeter", "kmMinVelocityNumBox",
                             "kmMaxVelocityNumBox", "kmMinNoteNumNumBox", "kmMaxNoteNumNumBox"})
        if (auto* v = bodyOutlet<ostrel_views::ZVView>(role)) v->setBackgroundColor(bg1);
    for (ostrel_views::ZVListView* list : {bufferListView_, static_cast<ostrel_views::ZVListView*>(zoneListView_)})
        if (list) {
            list->setBackgroundColor(bg2);
            list->setBorderColor(bg1);
        }
    if (globalsRow_) {
        globalsRow_->setMainColor(rzColor("SelClr"));
        globalsRow_->setLedOffColor(rzColor("SelClr"));
        globalsRow_->setBackgroundColor(bg2);
        globalsRow_->setAltColor(bg2);
        globalsRow_->setDetail1Color(rzColor("Gray3Clr"));
        globalsRow_->setDetail2Color(rzColor("Gray4Clr"));
        globalsRow_->setBorderColor(bg2);
        globalsRow_->setDrawVertStripes(true);
    }
    // The standard body places no "majorModeLbl"; the name takes effect only in a body variant
    // that has one. setupCaptions treats it the same way.
    for (const char* role : {"majorModeLbl", "ram1Lbl", "ram1aLbl", "ram2Lbl", "ram3Lbl", "ram4Lbl"})
        if (auto* l = bodyOutlet<ZVLabel>(role)) l->setTextColor(rzColor("Gray3Clr"));
    if (globalPrefsMenuBtn_) {
        globalPrefsMenuBtn_->setBackgroundColor(bg1);
        globalPrefsMenuBtn_->setMainColor(Qt::white);
        globalPrefsMenuBtn_->setDetail1Color(Qt::white);
        globalPrefsMenuBtn_->setDetail2Color(Qt::white);
    }
}

void ZCRuzirIdavezeCtlr::setupCaptions()
{
    struct Caption {
        const char* role;
        const char* text;
        int32_t justification;
    };
    // The texts are starting values where something later writes to the label: "0 / " and "250"
    // stand until setAvailableRamMB and setTotalRamMB replace them. The five velocity captions run
    // upwards, since kmVelLbl1 is the lowest.
    static constexpr Caption kCaptions[] = {
        {"mainOutLbl1", "Main", 1},     {"mainOutLbl2", "Out", 1},        {"majorModeLbl", "Profile", 1},
        {"ram1Lbl", "RAM", 1},          {"ram1aLbl", "used", 1},          {"ram2Lbl", "0 / ", 1},
        {"ram3Lbl", "250", 1},          {"ram4Lbl", "MB", 1},             {"kmZoneNameLabelLbl", "Zone:", 2},
        {"kmZoneNameLbl", "Z1", 0},     {"kmVelLbl1", "0", 2},            {"kmVelLbl2", ".25", 2},
        {"kmVelLbl3", ".5", 2},         {"kmVelLbl4", ".75", 2},          {"kmVelLbl5", "1.0", 2},
        {"kmMinVelocityLbl", "Min Vel.", 1}, {"kmMaxVelocityLbl", "Max Vel.", 1},
        {"kmMinNoteNumLbl", "Min Note", 1},  {"kmMaxNoteNumLbl", "Max Note", 1},
    };
    for (const Caption& c : kCaptions)
        if (auto* l = bodyOutlet<ZVLabel>(c.role)) setupLabel(l, QString::fromLatin1(c.text), c.justification);
}

void ZCRuzirIdavezeCtlr::setupHeaderBindings()
{
    if (auto* mute = bodyOutlet<ZVButton>("muteBtn")) setupButton(mute, 58, 0, QStringLiteral("Mute"), 0);
    auto* volume = bodyOutlet<ostrel_views::ZVSlider>("volumeSlider");
    auto* volumeBox = bodyOutlet<ZVNumberBox>("volumeNumBox");
    if (volume) setupSliderWithNumBox(volume, volumeBox, 695, 0, 0.0f, 110.0f, 2, 0);
    if (auto* meter = bodyOutlet<ostrel_views::ZVAudioMeter>("levelMeter")) {
        setupAudioMeter(meter, int32_t(kParamAudioOutputLevels), 2, 0);
        setupAudioLevelMeter(meter);
    }
    // The items stand in the order of the panel numbers in showZonePanel: 0 the zone list, 1 the
    // globals box, 2 the keymap. A new order here would need the same change there and in
    // layoutBody.
    if (zonesGlobalsMBtn_) {
        setupMultiButton(zonesGlobalsMBtn_, int32_t(kParamZonesGlobals), 0,
                         {QStringLiteral("Zones"), QStringLiteral("GPrm"), QStringLiteral("KMap")});
        zonesGlobalsMBtn_->setOrientation(1);
    }
}

void ZCRuzirIdavezeCtlr::setupGlobalsBox()
{
    if (globalParamTypesMBtn_)
        setupMultiButton(globalParamTypesMBtn_, int32_t(kParamGlobalParamType), 0, globalGroupNames());
    // The parameter button starts with group 0, to match the row, which starts on Volume.
    if (globalParamsMBtn_) setupMultiButton(globalParamsMBtn_, int32_t(kParamGlobalParam), 0, globalParamNames(0));
    if (globalsRow_) {
        // One column for each of kGlobalColumns steps; steps count from 0, so the last is
        // kGlobalColumns - 1.
        globalsRow_->setNumColsNumRows(kGlobalColumns, 1);
        globalsRow_->setStartStep(0);
        globalsRow_->setEndStep(kGlobalColumns - 1);
        globalsRow_->setRangeMode(999);
        globalsRow_->setQuantizeMode(0);
        globalsRow_->setLabelMode(0);
        globalsRow_->setDelegate(this);
    }
    // The row's tag carries the volume binding, whose spec is the row's; the other bindings
    // take the tags after it and wait without a spec until the row is pointed at them.
    const int32_t rowTag = nextTagNum_;
    if (globalsRow_) {
        // rowTag was read from nextTagNum_ just before, and the loop below records the same number
        // for slot 0. Nothing that uses up a tag may come between them, or edits in the row would
        // carry a tag that belongs to no Volume binding.
        globalsRow_->setTag(rowTag);
        globalsRow_->setTagIndex(-1);
        globalsRow_->setMinValueMaxValue(0.0f, 120.0f, 0, false);
    }
    globalsRowViewSpec_ = ostrel_model::SliderRowSpec::create(mm());
    // Retained because the spec spends its life being moved between bindings and this object needs
    // it until the destructor.
    globalsRowViewSpec_->retain();
    if (globalsRow_) globalsRowViewSpec_->setView(static_cast<ostrel_views::ZVView*>(globalsRow_));
    const auto& table = globalParamTable();
    // Runs in table order, so slot i, its tag and its binding all belong to entry i;
    // setupGlobalParamId and the two lookups depend on that.
    for (size_t i = 0; i < table.size(); ++i) createGlobalsBinding(i, table[i].paramId);
}

void ZCRuzirIdavezeCtlr::createGlobalsBinding(size_t slot, uint32_t paramId)
{
    // The tag is noted before bindParam is called, as nextTagNum_ is the number the new binding is
    // about to take. Only slot 0 receives the row's spec; a null spec leaves the other bindings
    // without a view.
    globalTags_[slot] = nextTagNum_;
    ostrel_model::ParamBinding* binding = bindParam(int32_t(paramId), -1, slot == 0 ? globalsRowViewSpec_ : nullptr);
    if (binding) binding->retain();
    globalBindings_[slot] = binding;
}

void ZCRuzirIdavezeCtlr::setupKeymapBox()
{
    if (keymap_) {
        // Only the width changes: the keymap takes its full kKeymapWidth inside the scroll view
        // and keeps its height. Frame and widget size are both set so that the kit and Qt agree on
        // it.
        QRectF f = keymap_->frame();
        f.setWidth(kKeymapWidth);
        keymap_->setFrame(f);
        keymap_->resize(int(kKeymapWidth), int(f.height()));
        setupKeymap(keymap_);
    }
    if (auto* b = keymapLayout_ ? keymapLayout_->outletAs<ZVNumberBox>(QStringLiteral("kmMinVelocityNumBox")) : nullptr)
        setupNumBox(b, int32_t(kParamMinVelocity), 0, 2, 0.0f, 1.0f);
    if (kmMaxVelocityNumBox_) setupNumBox(kmMaxVelocityNumBox_, int32_t(kParamMaxVelocity), 0, 2, 0.0f, 1.0f);
    // One loop serves both note limits and picks the parameter by comparing pointers. Notes run
    // from 0 to 127, where the velocity boxes above run from 0 to 1.
    for (ZVNumberBox* b : {kmMinNoteNumNumBox_, kmMaxNoteNumNumBox_})
        if (b) {
            setupNumBox(b, int32_t(b == kmMinNoteNumNumBox_ ? kParamMinNoteNum : kParamMaxNoteNum), 0, 1, 0.0f, 127.0f);
            b->setDisplayMode(2);
            b->setAllowNoteNameMode(true);
        }
    // Kept so the current zone's limits can be shown through them.
    kmMinVelBinding_ = kmMinVelocityNumBox_ ? bindingForTag(kmMinVelocityNumBox_->tag()) : nullptr;
    // The lookup goes by the box's tag, so it has to follow setupNumBox. These pointers are not
    // retained, unlike those in globalBindings_, and the destructor does not release them.
    kmMaxVelBinding_ = kmMaxVelocityNumBox_ ? bindingForTag(kmMaxVelocityNumBox_->tag()) : nullptr;
    kmMinNoteNumBinding_ = kmMinNoteNumNumBox_ ? bindingForTag(kmMinNoteNumNumBox_->tag()) : nullptr;
    kmMaxNoteNumBinding_ = kmMaxNoteNumNumBox_ ? bindingForTag(kmMaxNoteNumNumBox_->tag()) : nullptr;
}

// ---- layout ----

void ZCRuzirIdavezeCtlr::layoutBody()
{
    // Places everything from the bottom up out of two changing heights, the buffer rows and the
    // zone area. It has to run again whenever either changes or another zone view is shown.
    ostrel_views::ZVBox* body = bodyView();
    if (!body) return;
    // An empty list still takes the height of one row: no buffers and one buffer give the same
    // layout, three buffers give three times kPreferredHeight.
    const float rows = std::max<float>(1, float(buffers_.size())) * ZVBufferListItem::kPreferredHeight;
    const float zoneArea = zoneAreaHeight();
    const float h = rows + zoneArea + kHeaderHeight;
    const QRectF f = body->frame();
    // The tolerance of half a unit keeps float rounding from causing a resize when the height has
    // not really changed. The width is read back afterwards, from the frame the body then has.
    if (std::abs(float(f.height()) - h) > 0.5f) body->setFrame(QRectF(f.x(), f.y(), f.width(), h));
    const float w = float(body->frame().width());
    if (bufferListView_) {
        bufferListView_->setFrame(QRectF(0, 0, w, rows));
        bufferListView_->setMinHeight(rows);
    }
    if (auto* buttons = bodyOutlet<ZVBox>("zoneButtonsBox")) buttons->setFrame(QRectF(0, rows, w, kRzZoneButtons));
    // What is left of the zone area above the strip of buttons.
    const QRectF area(0, rows + kRzZoneButtons, w, zoneArea - kRzZoneButtons);
    ostrel_views::ZVView* shown = currZonePanel_ == 0 ? static_cast<ostrel_views::ZVView*>(zoneListView_)
                                  : currZonePanel_ == 1 ? static_cast<ostrel_views::ZVView*>(globalsBox_)
                                                        : static_cast<ostrel_views::ZVView*>(keymapBox_);
    // The zone list fills the area; the two boxes keep their own height at its top, where the
    // zone columns' heads are when the list shows.
    if (shown == zoneListView_)
        shown->setFrame(area);
    else if (shown)
        shown->setFrame(QRectF(0, area.y() + area.height() - kRzZoneBox, w, kRzZoneBox));
    if (auto* header = bodyOutlet<ZVBox>("headerBox")) header->setFrame(QRectF(0, h - kHeaderHeight, w, kHeaderHeight));
}

void ZCRuzirIdavezeCtlr::updateModuleStackLayout()
{
    // Has the enclosing stack place its modules again, which a new panel height calls for;
    // layoutBody changes only this panel. A panel whose parent is not a ZCStackCtlr does nothing
    // here.
    if (auto* stack = dynamic_cast<ZCStackCtlr*>(parentStackCtlr())) stack->layoutModules(0);
}

// ---- zone area ----

void ZCRuzirIdavezeCtlr::showZonePanel(int32_t panel)
{
    // Tested before the cast below: as an unsigned number, -1 would be a huge index and boxFor
    // would answer with the keymap.
    if (panel < 0) return;
    if (uint32_t(panel) == currZonePanel_) return;
    auto boxFor = [this](uint32_t p) -> ostrel_views::ZVView* {
        if (p == 0) return zoneListView_;
        if (p == 1) return globalsBox_;
        return keymapBox_;
    };
    QRectF frame;
    if (ostrel_views::ZVView* old = boxFor(currZonePanel_)) {
        frame = old->frame();
        // The list belongs to the body and is merely hidden. A box goes back under the root of the
        // layout it came from, which takes it off the panel without deleting it.
        if (old == zoneListView_)
            old->hide();
        else
            old->setParent(old == globalsBox_ ? globalsLayout_->root() : keymapLayout_->root());
    }
    if (ostrel_views::ZVView* next = boxFor(uint32_t(panel))) {
        // A box must become a child of the body before it gets its frame, which is in the body's
        // coordinates. The show() after it is needed because QWidget::setParent leaves a widget
        // hidden.
        if (next != zoneListView_) next->setParent(bodyView());
        next->setFrame(frame);
        next->show();
    }
    // layoutBody picks the view to place by currZonePanel_, so the new number has to be stored
    // first. The frame handed over above is only provisional; layoutBody sets the final one.
    currZonePanel_ = uint32_t(panel);
    layoutBody();
}

// ---- sample memory ----

void ZCRuzirIdavezeCtlr::setTotalRamMB(float megabytes)
{
    // Converting a NaN or an infinity to int32_t is undefined, so such a report is dropped and the
    // old total stays. setAvailableRamMB guards itself for the same reason.
    if (!std::isfinite(megabytes)) return;
    totalRamMB_ = megabytes;
    if (ram3Lbl_) ram3Lbl_->setLabel(QString::number(int32_t(megabytes)));
}

void ZCRuzirIdavezeCtlr::setAvailableRamMB(float megabytes)
{
    if (!std::isfinite(megabytes)) return;
    // The label shows memory in use, worked out from the total known at this moment, so the total
    // should be set first. With a total of 250 and 180.5 available, 69.5 is cut to "69 of", and
    // the next label supplies the 250.
    if (ram2Lbl_) ram2Lbl_->setLabel(QStringLiteral("%1 of").arg(int32_t(totalRamMB_ - megabytes)));
}

// ---- the panel's own buttons ----

void ZCRuzirIdavezeCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    // The panel's own tags are dealt with in the switch and return, so the base class does not see
    // them. The buttons act on value 1 only; a change to 0 does nothing.
    switch (tag) {
    case kTagAddZone:
        if (value == 1) addNewZone(0);
        return;
    case kTagDeleteZone:
        if (value == 1) deleteCurrZone();
        return;
    case kTagDeleteBuffer:
        if (value == 1) deleteCurrBuffer();
        return;
    case kTagExpandAllZones:
        if (value == 1) expandAllZones();
        return;
    case kTagCollapseAllZones:
        if (value == 1) collapseAllZones();
        return;
    case kTagGlobalPrefs:
        // The value is the chosen item's tag: 0 opens the preferences, 1 to 4 name the mode to
        // switch to.
        if (value == 0)
            runGlobalPrefsDialog();
        else
            tryChangeMajorModeTo(value);
        return;
    case kTagPrevKeymapZone:
        if (value == 1 && keymap_) keymap_->prevKeymapZone();
        return;
    case kTagNextKeymapZone:
        if (value == 1 && keymap_) keymap_->nextKeymapZone();
        return;
    case kTagExpandAllBuffers:
    case kTagCollapseAllBuffers:
        if (value == 1) {
            if (tag == kTagExpandAllBuffers)
                expandAllBuffers();
            else
                collapseAllBuffers();
        }
        // Puts the button back to 0 whatever value came in, so that the next click is again a
        // change to 1.
        if (auto* b = bodyOutlet<ZVButton>(tag == kTagExpandAllBuffers ? "expandAllBuffersBtn" : "collapseAllBuffersBtn"))
            b->setIntValue(0);
        return;
    case kTagAddBuffer:
        if (value == 1) addNewBuffer();
        return;
    default:
        break;
    }
    // A new group also chooses its first parameter. setupGlobalParamType has to come first, since
    // setupGlobalParamSubType searches the group stored there.
    if (globalParamTypesMBtn_ && tag == globalParamTypesMBtn_->tag()) {
        setupGlobalParamType(value);
        setupGlobalParamSubType(0);
    } else if (globalParamsMBtn_ && tag == globalParamsMBtn_->tag()) {
        setupGlobalParamSubType(value);
    }
    // The two multi-buttons are bound to parameters as well, so after the row has been moved the
    // change still goes on to the base class, as does every tag not known here.
    ZCModuleCtlr::viewChangedIntValue(tag, value);
}

void ZCRuzirIdavezeCtlr::viewChangedIndexFloatValue(int32_t tag, int32_t index, float value, uint32_t modFlags)
{
    // The tuning offsets are whole steps: the row sends them as integers only, so a column
    // dragged to 7.6 sets the note offset 8 and nothing after it overwrites that.
    if (globalsRow_ && tag == globalsRow_->tag() && currGlobalParamType_ == 1 &&
        (currGlobalParamSubType_ == 0 || currGlobalParamSubType_ == 1)) {
        // lround has no usable result for a NaN or an infinity. Halves round away from zero, so
        // -2.5 becomes -3. The two cases tested above, Note and Octave, are the table's entries
        // marked for whole steps; Detune goes through as a float.
        if (!std::isfinite(value)) return;
        ZCModuleCtlr::viewChangedIndexIntValue(tag, index, int32_t(std::lround(value)), modFlags);
        return;
    }
    ZCModuleCtlr::viewChangedIndexFloatValue(tag, index, value, modFlags);
}

// ---- the global-parameter row ----

void ZCRuzirIdavezeCtlr::setupParamMultiBtn(int32_t group)
{
    // Fills the parameter button with a group's names. The selection goes back to 0 first, so an
    // index from a longer group does not outlast the items it belonged to. A group outside 0 to 5
    // leaves the button empty.
    if (!globalParamsMBtn_) return;
    globalParamsMBtn_->setIntValue(0);
    globalParamsMBtn_->removeAllItems();
    const QStringList names = group >= 0 && group <= 5 ? globalParamNames(group) : QStringList();
    for (const QString& name : names) globalParamsMBtn_->addItem(name);
    QRectF f = globalParamsMBtn_->frame();
    // Each item gets 64 units, so the items keep their size from group to group: the three names
    // of Tune make 192, the eight of Filter 512.
    f.setWidth(64.0 * double(names.size()));
    globalParamsMBtn_->setFrame(f);
    globalParamsMBtn_->update();
}

void ZCRuzirIdavezeCtlr::setupGlobalParamType(int32_t group)
{
    setupParamMultiBtn(group);
    // Only the group is changed here; the row keeps its old parameter until
    // setupGlobalParamSubType is called.
    currGlobalParamType_ = group;
}

void ZCRuzirIdavezeCtlr::setupGlobalParamSubType(int32_t index)
{
    currGlobalParamSubType_ = index;
    int32_t n = 0;
    for (const GlobalParam& p : globalParamTable())
        if (p.group == currGlobalParamType_ && n++ == index) {
            setupGlobalParamId(p.paramId);
            return;
        }
}

void ZCRuzirIdavezeCtlr::setupGlobalParamId(uint32_t paramId)
{
    // Every binding lets go of the spec before one is given it, so two parameters never drive the
    // row at once.
    for (ostrel_model::ParamBinding* b : globalBindings_)
        if (b) b->setViewSpec(nullptr);
    const auto& table = globalParamTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].paramId != paramId) continue;
        if (globalBindings_[i]) globalBindings_[i]->setViewSpec(globalsRowViewSpec_);
        if (globalsRow_) {
            // The tag is the way back: the row's edits are sent under it, so it has to change
            // together with the spec. For id 5008 that means slot 4, its tag from globalTags_[4]
            // and a range of -100 to 100 without whole steps.
            globalsRow_->setTag(globalTags_[i]);
            globalsRow_->setMinValueMaxValue(table[i].min, table[i].max, table[i].quantize ? 1 : 0, false);
            globalsRow_->update();
        }
        // The row shows the values of its new parameter.
        if (globalsRow_) updateSubViewFromBindings(globalsRow_, false);
        return;
    }
    // An id outside the table leaves the row on no binding.
    if (globalsRow_) globalsRow_->setTag(0);
}

int32_t ZCRuzirIdavezeCtlr::globalBindingTag(uint32_t paramId) const
{
    // Answers -1 for an id that is not in the table; globalBinding below answers null for the same
    // case, and also when the slot has no binding.
    const auto& table = globalParamTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].paramId == paramId) return globalTags_[i];
    return -1;
}

ostrel_model::ParamBinding* ZCRuzirIdavezeCtlr::globalBinding(uint32_t paramId) const
{
    // The pointer is lent: this object keeps its own reference until the destructor, and the
    // caller takes none.
    const auto& table = globalParamTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].paramId == paramId) return globalBindings_[i];
    return nullptr;
}

// ---- major modes ----

QString ZCRuzirIdavezeCtlr::descForMajorMode(int32_t mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("No Mode");
    case 1:
        return QStringLiteral("Sampler Mode");
    case 2:
        return QStringLiteral("Slicer Mode");
    case 3:
        return QStringLiteral("Looper Mode");
    default:
        return QStringLiteral("Custom Mode");
    }
}

void ZCRuzirIdavezeCtlr::tryChangeMajorModeTo(int32_t mode)
{
    // Asks before switching, and for modes other than Custom first checks that the zones fit.
    // Without a main controller there is nobody to ask, so nothing changes.
    ZCMainCtlr* main = mainCtlr();
    if (!main) return;
    const QString title = QStringLiteral("Warning: Major Mode Switch");
    if (mode == 4) {
        // An answer of 0 from showConfirmMessage is the go-ahead; any other leaves the mode alone.
        // Custom mode puts no condition on the zone types, so it skips the check below.
        if (main->showConfirmMessage(QStringLiteral("Warning: Switching to Custom Mode will enable all sampling features "
                                                    "and sub-modes, be prepared!"),
                                     title) == 0) {
            changeMajorModeTo(4);
            setupMajorModeUI(4);
        }
        return;
    }
    // Mode numbers and zone types do not run in parallel: Slicer is mode 2 and needs type 2, but
    // Looper is mode 3 and needs type 1, and Sampler is mode 1 and needs type 0.
    const int32_t type = mode == 2 ? 2 : mode == 3 ? 1 : 0;
    const QString word = type == 2 ? QStringLiteral("Slice") : type == 1 ? QStringLiteral("Loop") : QStringLiteral("Free");
    // The first zone of another type ends the attempt with a message, before anything has been
    // changed. With no zones the check passes.
    for (int32_t z = 0; z < numZones(); ++z)
        if (zoneType(z) != type) {
            main->showInfoMessage(QStringLiteral("Error: You cannot switch to %1 unless all the Zones are set to be %2 Zones")
                                      .arg(descForMajorMode(mode), word),
                                  QStringLiteral("Error: Major Mode Switch"));
            return;
        }
    const QString text =
        QStringLiteral("Warning: Switching from %1 to %2 will disable some features that are currently available.  "
                       "See the manual for a complete list.  Do not make this change unless you are certain that it "
                       "is what you want.")
            .arg(descForMajorMode(majorMode_), descForMajorMode(mode));
    if (main->showConfirmMessage(text, title) == 0) {
        // The first call stores the mode and sends the parameters, the second adapts the views.
        // changeMajorModeTo does not touch the views itself, so the two go together.
        changeMajorModeTo(mode);
        setupMajorModeUI(mode);
    }
}

void ZCRuzirIdavezeCtlr::changeMajorModeTo(int32_t mode)
{
    // Records the mode here and in the module's property, marks the document as edited and then
    // sends the mode's parameters. It neither asks nor checks zones; tryChangeMajorModeTo does
    // that beforehand.
    majorMode_ = mode;
    setIntProperty(kPropMajorMode, mode);
    setDocEdited(true);
    switch (mode) {
    case 1:
        setupSamplerMode();
        break;
    case 2:
        setupSlicerMode();
        break;
    case 3:
        setupLooperMode();
        break;
    default:
        setupCustomMode();
        break;
    }
}

void ZCRuzirIdavezeCtlr::setupSamplerMode()
{
    // The three mode methods each write 6002, 6010, 6025 and 6039 for every buffer, so no value
    // from the mode before is left in those. In that order Sampler sends 1, 0, 0, 0, Slicer 0, 0,
    // 0, 1 and Looper 1, 1, 1, 0. A parameter added to one of them usually needs a value in the
    // others too.
    for (int32_t b = 0; b < numBuffers(); ++b) {
        setIntParam(1, 6002, uint32_t(b));
        setIntParam(0, 6010, uint32_t(b));
        setIntParam(0, 6025, uint32_t(b));
        setIntParam(0, 6039, uint32_t(b));
        // This pair is sent in Sampler mode only; switching to Slicer or Looper leaves both as
        // they are.
        setFloatParam(0.0f, 6035, uint32_t(b));
        setFloatParam(100.0f, 6036, uint32_t(b));
    }
}

void ZCRuzirIdavezeCtlr::setupSlicerMode()
{
    for (int32_t b = 0; b < numBuffers(); ++b) {
        setIntParam(0, 6002, uint32_t(b));
        setIntParam(0, 6010, uint32_t(b));
        setIntParam(0, 6025, uint32_t(b));
        setIntParam(1, 6039, uint32_t(b));
    }
}

void ZCRuzirIdavezeCtlr::setupLooperMode()
{
    for (int32_t b = 0; b < numBuffers(); ++b) {
        setIntParam(1, 6002, uint32_t(b));
        setIntParam(1, 6010, uint32_t(b));
        setIntParam(1, 6025, uint32_t(b));
        setIntParam(0, 6039, uint32_t(b));
    }
}

void ZCRuzirIdavezeCtlr::setupBufferUI(int32_t buffer, int32_t /*mode*/)
{
    // A buffer number without a panel is skipped. The call passes no mode on, and setupMajorModeUI
    // has stored majorMode_ before it gets here.
    if (ZCBufferCtlr* b = bufferCtlr(buffer)) b->setupAccordingToMajorMode();
}

void ZCRuzirIdavezeCtlr::setupMajorModeUI(int32_t mode)
{
    // Brings the views into line with a mode without sending the mode to the module, so it also
    // serves at start-up, when createBindings calls it with 0.
    majorMode_ = mode;
    for (int32_t b = 0; b < numBuffers(); ++b) setupBufferUI(b, mode);
    for (int32_t z = 0; z < numZones(); ++z) setupZoneUI(z, mode);
    if (globalPrefsMenuBtn_) {
        // Only Custom mode gets the menu that leads to the other three modes; from any of those,
        // and from mode 0, the menu offers Custom alone.
        const QString key = mode == 4 ? QStringLiteral("ZEvovMainB") : QStringLiteral("ZEvovMainA");
        globalPrefsMenuBtn_->setZVMenu(ostrel_views::ZVViewManager::instance().getMenuShared(key));
        globalPrefsMenuBtn_->setPullDownTitle(descForMajorMode(mode));
    }
    // In Slicer mode the buttons for adding and deleting zones are hidden; every other mode shows
    // them again.
    for (ZVButton* b : {addZoneBtn_, deleteZoneBtn_})
        if (b) b->setHidden(mode == 2);
}

void ZCRuzirIdavezeCtlr::runGlobalPrefsDialog()
{
    // Made on the first request and kept, so the layout is loaded once for each panel. The result
    // is not needed here, since OK has already stored the values.
    if (!globalPrefsCtlr_) globalPrefsCtlr_ = std::make_unique<ZCMSampGlobalPrefsCtlr>();
    globalPrefsCtlr_->runModal();
}

// ---- buffer panels ----

ZCBufferCtlr* ZCRuzirIdavezeCtlr::bufferCtlr(int32_t index) const
{
    // Any index may be passed, including the -1 that selectedBufferRow gives without a list;
    // outside the range the answer is null. The panel stays owned by buffers_.
    return index >= 0 && index < int32_t(buffers_.size()) ? buffers_[size_t(index)].get() : nullptr;
}

ZCBufferCtlr* ZCRuzirIdavezeCtlr::addBufferPanel(uint32_t index)
{
    // Refuses the request before anything is made, so buffers_ never grows past kMaxBuffers here.
    // This is the one case that answers null.
    if (index >= kMaxBuffers) {
        error("ZCRuzirIdavezeCtlr, buffer %u refused: at most %u buffers\n", unsigned(index), unsigned(kMaxBuffers));
        return nullptr;
    }
    // Asking for a buffer that already has a panel is harmless: it is returned and the list is not
    // rebuilt.
    if (index < buffers_.size()) return buffers_[index].get();
    // Fills any gap, so that a panel's place in buffers_ equals its buffer index. With one panel
    // present and index 3 asked for, it makes indices 1, 2 and 3, named "Buffer 2" to "Buffer 4";
    // the name uses the size before the push, plus one.
    while (buffers_.size() <= index) {
        auto panel = createCtlrForBuffer(uint32_t(buffers_.size()));
        panel->setName(QStringLiteral("Buffer %1").arg(buffers_.size() + 1));
        buffers_.push_back(std::move(panel));
    }
    // Once after the loop and not for each new panel, so that the list and the menus see the
    // complete set.
    reloadBufferList();
    updateBufferNameMenus();
    return buffers_[index].get();
}

std::unique_ptr<ZCBufferCtlr> ZCRuzirIdavezeCtlr::createCtlrForBuffer(uint32_t index)
{
    return std::make_unique<ZCBufferCtlr>(moduleName(), moduleEid(), this, refString(), index);
}

// ---- the buffer panels' parent ----

void ZCRuzirIdavezeCtlr::makeNewZoneOfTypeForBuffer(int32_t type, ZCBufferCtlr* buffer, float start, float end)
{
    // Sends the request to the module as event 1710: a triple of start, end and type, then the
    // buffer's index and the module's id. No zone panel is made here. A null buffer sends nothing
    // and leaves the document unmarked.
    if (!buffer) return;
    ostrel_base::MemoryManager* memory = mm();
    auto* range = ostrel_base::ParamValueTriple::create(memory, ostrel_base::ParamValue::fromFloat(start),
                                                        ostrel_base::ParamValue::fromFloat(end),
                                                        ostrel_base::ParamValue::fromInt(type));
    sendEvent(1710, range, ostrel_base::Integer::create(memory, int32_t(buffer->bufferIndex())),
              ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
    setDocEdited(true);
}

void ZCRuzirIdavezeCtlr::makeNewZoneOfTypeAndBufferFromBuffer(int32_t type, ZCBufferCtlr* buffer, float start,
                                                              float end)
{
    // Carries the same data as makeNewZoneOfTypeForBuffer; the event number, 1728 against 1710, is
    // the only thing that sets the two requests apart here.
    if (!buffer) return;
    ostrel_base::MemoryManager* memory = mm();
    auto* range = ostrel_base::ParamValueTriple::create(memory, ostrel_base::ParamValue::fromFloat(start),
                                                        ostrel_base::ParamValue::fromFloat(end),
                                                        ostrel_base::ParamValue::fromInt(type));
    sendEvent(1728, range, ostrel_base::Integer::create(memory, int32_t(buffer->bufferIndex())),
              ostrel_views::OZR_Z3A_ZMEntityId(moduleEid()));
    setDocEdited(true);
}

void ZCRuzirIdavezeCtlr::runAddModulationDialogForParam(uint32_t paramId, uint32_t index)
{
    ZCModuleCtlr::runAddModulationDialogFor(paramId, index);
}

ZCItemDetailCtlr* ZCRuzirIdavezeCtlr::itemDetailCtlr()
{
    // One dialog controller is made on first use and lent to whoever asks; callers must not delete
    // it or keep it longer than this panel.
    if (!itemDetailCtlr_) itemDetailCtlr_ = std::make_unique<ZCItemDetailCtlr>();
    return itemDetailCtlr_.get();
}

int32_t ZCRuzirIdavezeCtlr::selectedBufferRow() const
{
    return bufferListView_ ? bufferListView_->indexOfSelectedItem() : -1;
}

QImage ZCRuzirIdavezeCtlr::selectedBufferRowImage() const
{
    const int32_t row = selectedBufferRow();
    // Takes a picture of the row's widget as it looks now. With no list or no item at that row the
    // image is null, which callers can test with isNull().
    ostrel_views::ZVListItem* item = bufferListView_ ? bufferListView_->listItemAtIndex(row) : nullptr;
    return item ? item->grab().toImage() : QImage();
}

QString ZCRuzirIdavezeCtlr::bufferDescriptionPrefix() const { return getParamDescriptionPrefix(); }

} // namespace ostrel_oc_ctl
