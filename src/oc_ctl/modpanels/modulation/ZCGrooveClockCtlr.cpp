// The master clock panel: its body layout, the set-up in the order that hands out the tags, and
// the panel's own reactions to the master question, the external sync status, the latch and the
// groove range.
#include "oc_ctl/modpanels/modulation/ZCGrooveClockCtlr.h"

#include "base/Event.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/ParamValue.h"
#include "event/PropertyChangedMessage.h"
#include "model/viewspec/Binding.h"
#include "model/viewspec/ViewSpec.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/ZMPortRefValue.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/routing/ZVPortSocket.h"
#include "views/steps/ZVTimingScale.h"

#include <QColor>
#include <QRectF>
#include <QStringList>

#include <iterator>
#include <type_traits>
#include <vector>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

constexpr float kClockBodyWidth = 640.0f;
// The blocks above, the groove's two step rows below them.
constexpr float kClockStepsHeight = 86.0f;
// 150 + 86 = 236 points. The add helper below relies on the same 86 to lift the upper part.
constexpr float kClockBodyHeight = 150.0f + kClockStepsHeight;

// One colour for every control background and block of the panel.
QColor clockPanelColour() { return QColor::fromHsvF(0.6166666666666667f, 0.2f, 0.3f, 1.0f); }

// The body, in y-up frames: four blocks side by side (transport, fine adjustment, groove and
// synchronisation) over the groove's step rows, the first two beats and the last two.
void buildGrooveClockBody(ZCLayout& layout)
{
    constexpr float w = kClockBodyWidth, h = kClockBodyHeight;
    auto* holder = new ZCLayoutView();
    holder->resize(int(w), int(h));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, w, h));
    // The pointer argument only carries the widget's type: T is deduced from a null pointer that
    // is never dereferenced.
    auto place = [&](auto* tag, const char* name, float x, float y, float ww, float hh) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return addKitView<T>(layout, QString::fromLatin1(name), body, QRectF(x, y, ww, hh));
    };
    place((ZVBlock*)nullptr, "grooveStepsBlock", 4, 4, 632, kClockStepsHeight - 4);
    // The rows span x 10 to 316 and 324 to 630, side by side inside the block that runs from 4 to
    // 636.
    for (int row = 0; row < 2; ++row) {
        const QRectF frame(row == 0 ? 10 : 324, 8, 306, kClockStepsHeight - 12);
        auto* scale = new ZVTimingScale(frame, body);
        const QString role = row == 0 ? QStringLiteral("timingScale1") : QStringLiteral("timingScale2");
        scale->setObjectName(role);
        layout.placeIn(body, scale, frame, kZCNotSizable);
        scale->setFrame(frame);
        // These widgets don't go through place, so the object name and the outlet are set by hand,
        // both to the role that createBindings looks up.
        layout.addOutlet(role, scale);
    }
    // Everything else stands above the step rows.
    auto add = [&](auto* tag, const char* name, float x, float y, float ww, float hh) {
        // The y values below count from the top edge of the step area: the transport buttons' 124
        // becomes 210 in the body.
        return place(tag, name, x, y + kClockStepsHeight, ww, hh);
    };
    // Blocks first, so the controls lie on them.
    add((ZVBlock*)nullptr, "transBlock", 4, 72, 210, 74);
    add((ZVBlock*)nullptr, "bpmAdjustBlock", 4, 4, 210, 64);
    add((ZVBlock*)nullptr, "grooveBlock", 218, 4, 172, 142);
    add((ZVBlock*)nullptr, "syncBlock", 394, 4, 242, 142);
    // Transport.
    add((ZVMultiButton*)nullptr, "transMBtn", 10, 124, 80, 17);
    add((ZVButton*)nullptr, "resetBtn", 94, 124, 17, 17);
    add((ZVLabel*)nullptr, "tempoLabel", 116, 124, 36, 16);
    add((ZVNumberBox*)nullptr, "tempoNumBox", 154, 124, 54, 16);
    add((ZVLabel*)nullptr, "barLengthLabel", 10, 100, 64, 16);
    add((ZVMenuButton*)nullptr, "barLengthMenu", 76, 100, 36, 16);
    add((ZVNumberBox*)nullptr, "barNumBox", 10, 78, 40, 16);
    add((ZVLabel*)nullptr, "colonLabel", 50, 78, 8, 16);
    add((ZVNumberBox*)nullptr, "beatNumBox", 58, 78, 30, 16);
    add((ZVLabel*)nullptr, "lockToMasterLbl", 92, 78, 76, 16);
    add((ZVMultiButton*)nullptr, "lockToMasterBtn", 170, 78, 40, 17);
    // Fine adjustment.
    add((ZVLabel*)nullptr, "fineAdjustLabel", 10, 48, 130, 16);
    add((ZVLabel*)nullptr, "fineAdjustLbl", 144, 48, 64, 16);
    add((ZVSlider*)nullptr, "fineAdjustSlider", 10, 30, 198, 14);
    add((ZVButton*)nullptr, "fineLatchBtn", 10, 9, 44, 16);
    add((ZVLabel*)nullptr, "fineRangeLabel", 62, 9, 60, 16);
    add((ZVNumberBox*)nullptr, "fineAdjRangeNumBox", 126, 9, 40, 16);
    // Groove.
    add((ZVLabel*)nullptr, "grooveLengthLabel", 224, 124, 64, 16);
    add((ZVMenuButton*)nullptr, "grooveLengthMenu", 292, 124, 32, 16);
    add((ZVLabel*)nullptr, "grooveLenUnitsLabel", 328, 124, 40, 16);
    add((ZVLabel*)nullptr, "grooveRangeLabel", 224, 100, 64, 16);
    add((ZVMenuButton*)nullptr, "grooveRangeMenu", 292, 100, 76, 16);
    add((ZVLabel*)nullptr, "grooveScaleLabel", 224, 72, 64, 16);
    add((ZVKnob*)nullptr, "grooveScaleKnob", 292, 56, 40, 40);
    add((ZVNumberBox*)nullptr, "grooveScaleNumBox", 336, 68, 48, 16);
    add((ZVButton*)nullptr, "zeroAllStepsBtn", 224, 10, 86, 16);
    // Synchronisation.
    add((ZVLabel*)nullptr, "midiClockLabel", 400, 126, 90, 16);
    add((ZVLabel*)nullptr, "syncEnableLabel", 540, 126, 40, 16);
    add((ZVButton*)nullptr, "syncEnableBtn", 584, 126, 40, 16);
    add((ZVLabel*)nullptr, "syncInPort1Label", 400, 106, 56, 16);
    add((ZVMenuButton*)nullptr, "midiClockInMenu", 460, 106, 90, 16);
    add((ZVLabel*)nullptr, "syncInLabel", 400, 86, 56, 16);
    add((ZVMultiButton*)nullptr, "midiSyncInModeMBtn", 460, 86, 130, 17);
    add((ZVLabel*)nullptr, "syncOutLabel", 400, 66, 86, 16);
    add((ZVLabel*)nullptr, "syncOutPort1Label", 400, 46, 52, 16);
    add((ZVMenuButton*)nullptr, "midiClockOut1Menu", 454, 46, 52, 16);
    add((ZVMultiButton*)nullptr, "midiSyncOut1ModeMBtn", 508, 46, 124, 17);
    add((ZVLabel*)nullptr, "syncOutPort2Label", 400, 26, 52, 16);
    add((ZVMenuButton*)nullptr, "midiClockOut2Menu", 454, 26, 52, 16);
    add((ZVMultiButton*)nullptr, "midiSyncOut2ModeMBtn", 508, 26, 124, 17);
    // Outputs 3 and 4 lie on output 2's frame. That does no harm because createBindings hides
    // them; they stay in the layout as widgets with tags and bindings of their own.
    add((ZVLabel*)nullptr, "syncOutPort3Label", 400, 26, 52, 16);
    add((ZVMenuButton*)nullptr, "midiClockOut3Menu", 454, 26, 52, 16);
    add((ZVLabel*)nullptr, "syncOutPort4Label", 400, 26, 52, 16);
    add((ZVMenuButton*)nullptr, "midiClockOut4Menu", 454, 26, 52, 16);
    add((ZVLabel*)nullptr, "smpteModeLabel", 400, 6, 80, 16);
    add((ZVMenuButton*)nullptr, "smpteModeMenu", 484, 6, 100, 16);
    add((ZVLabel*)nullptr, "setAsDefaultLabel", 490, 66, 82, 16);
    add((ZVMultiButton*)nullptr, "setAsDefaultMBtn", 576, 66, 56, 17);
}

// Runs the registration once at start-up; the constructor refers to the flag and passes on the
// registered name.
const bool kGrooveClockLayoutRegistered = [] {
    ZCLayouts::registerLayout(QStringLiteral("GrooveClockProto"), buildGrooveClockBody);
    return true;
}();

// Finds a widget of the body by role. The result can be null when the layout lacks the role, so
// callers check it before use.
template <class T> T* clockWidget(const ZCGrooveClockCtlr& panel, const char* role)
{
    return zcNamedWidget<T>(panel.bodyView(), role);
}

// Needs a non-null value, which updateParamId checks before calling. A float is cut towards zero,
// so 1.9 gives 1.
int32_t clockIntOf(const ostrel_base::ParamValue* value)
{
    return value->isFloat() ? int32_t(value->getFloat()) : value->getInt();
}

} // namespace

// An empty nibFile selects the layout registered above; any other name is passed on unchanged.
ZCGrooveClockCtlr::ZCGrooveClockCtlr(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid,
                   ((void)kGrooveClockLayoutRegistered, nibFile.isEmpty() ? QStringLiteral("GrooveClockProto") : nibFile),
                   QString(), parent)
{
}

// Builds a separate menu from the shared one, leaving out items whose title contains "MIDI Bus". A
// null source gives an empty menu, not a null pointer.
std::shared_ptr<ZVMenu> ZCGrooveClockCtlr::syncPortMenuFrom(const ZVMenu* shared)
{
    auto menu = std::make_shared<ZVMenu>(0, QSizeF(150, 15));
    for (int32_t i = 0; shared && i < shared->numItems(); ++i) {
        const ZVMenuItem* item = shared->itemAtIndex(i);
        if (!item || item->title().contains(QStringLiteral("MIDI Bus"))) continue;
        // The copy keeps the source item's tag, so the tags may have gaps where an item was left
        // out.
        auto copy = std::make_unique<ZVMenuItem>(item->title(), item->tag());
        // The object value holds the port reference by which refreshSyncMenus finds the chosen
        // port again.
        copy->setObjectValue(item->objectValue());
        menu->addItem(std::move(copy));
    }
    menu->initWindow();
    return menu;
}

// Mode 1 lists the ports for the sync input, mode 0 those for the sync outputs.
std::shared_ptr<ZVMenu> ZCGrooveClockCtlr::syncPortMenu(int32_t mode)
{
    // Without a main controller the result is an empty menu, so callers need no null check.
    if (!mainCtlr()) return std::make_shared<ZVMenu>(0, QSizeF(150, 15));
    // The shared menu is handed over to its caller.
    std::unique_ptr<ZVMenu> shared(static_cast<ZVMenu*>(mainCtlr()->patchbayPortMenuForType(1, mode)));
    // The shared menu is destroyed on return; the result is a copy and does not depend on it.
    return syncPortMenuFrom(shared.get());
}

// Sets up labels and controls in the order that fixes their tags, then hides, colours and styles
// them, and last asks for the clock's state. New controls with a sequential tag belong after the
// existing ones, or the later tags shift.
void ZCGrooveClockCtlr::createBindings()
{
    // A widget the layout lacks still takes its tag, so the others keep theirs.
    auto label = [this](const char* role, const char* text, int32_t justification) {
        if (auto* l = clockWidget<ZVLabel>(*this, role))
            setupLabel(l, QString::fromLatin1(text), justification);
        else
            takeTag();
    };
    label("tempoLabel", "BPM:", 2);
    label("colonLabel", ":", 2);
    label("barLengthLabel", "Bar Length", 2);
    label("grooveLengthLabel", "Groove Len", 1);
    label("grooveLenUnitsLabel", "Beats", 2);
    label("grooveRangeLabel", "Range", 1);
    label("midiClockLabel", "MIDI Sync In", 2);
    label("syncInLabel", "Mode", 2);
    label("syncOutLabel", "MIDI Sync Out", 2);
    label("smpteModeLabel", "SMPTE Format", 1);
    label("grooveScaleLabel", "Groove Amt", 2);
    label("fineAdjustLabel", "BPM Fine Adjust (%)", 2);
    label("fineRangeLabel", "Adj Range", 2);

    auto multi = [this](const char* role, int32_t paramId, const QStringList& labels) {
        if (auto* b = clockWidget<ZVMultiButton>(*this, role))
            setupMultiButton(b, paramId, 0, labels);
        else
            takeTag();
    };
    auto menuKey = [this](const char* role, int32_t paramId, const char* key) {
        if (auto* m = clockWidget<ZVMenuButton>(*this, role))
            setupMenu(m, paramId, 0, QString::fromLatin1(key));
        else
            takeTag();
    };
    auto numBox = [this](const char* role, int32_t paramId, int32_t type, float min, float max) {
        if (auto* b = clockWidget<ZVNumberBox>(*this, role))
            setupNumBox(b, paramId, 0, type, min, max);
        else
            takeTag();
    };

    multi("transMBtn", kParamRunState, {QStringLiteral("Stop"), QStringLiteral("Play")});
    if (auto* reset = clockWidget<ZVButton>(*this, "resetBtn")) {
        setupButtonEvent(reset, kEventReset, QString(), 1);
        // Both states use the same icon, so a press does not change the picture.
        reset->setOnIconType(10);
        reset->setOffIconType(10);
    } else {
        takeTag();
    }
    // The tempo box holds two tags: the second stays free.
    numBox("tempoNumBox", kParamTempo, 2, 5.0f, 500.0f);
    takeTag();
    menuKey("barLengthMenu", kParamBeatsPerBar, "1to16");
    numBox("barNumBox", kParamCurrBar, 1, 1.0f, 10000.0f);
    numBox("beatNumBox", kParamCurrBeat, 1, 1.0f, 10000.0f);
    // The running position is the clock's to count: the boxes only show it.
    for (const char* role : {"barNumBox", "beatNumBox"}) {
        if (auto* b = clockWidget<ZVNumberBox>(*this, role)) {
            // On the binding's view spec too, which the binding applies again as values come.
            if (ostrel_model::Binding* binding = bindingForTag(b->tag()))
                if (ostrel_model::ViewSpec* spec = binding->getViewSpec()) spec->setReadOnly(1);
            b->setReadonly(true);
        }
    }
    // The groove's step rows: each binds all the timing offsets under its own tag (it shows the
    // eight from its base index) and the groove length under the next, which switches off the
    // steps past the groove's end. The first step of the groove stays where the beat falls.
    for (int row = 0; row < 2; ++row) {
        auto* scale = clockWidget<ZVTimingScale>(*this, row == 0 ? "timingScale1" : "timingScale2");
        if (!scale) {
            // A missing row uses up two tags, one for the offsets and one for the groove length,
            // as a present row does.
            takeTag();
            takeTag();
            continue;
        }
        scale->setDelegate(this);
        scale->setTagIndex(-1);
        // Makes a new spec on each call, because the offsets and the groove length are two
        // separate bindings on the same view.
        auto spec = [this, scale] {
            auto* s = ostrel_model::TimingRowSpec::create(mm());
            s->setView(scale);
            return s;
        };
        // The setter receives the tag that bindTagged chose. The next call does the same through
        // setGrooveLenTag, so the two tags stay apart on one widget.
        bindTagged([scale](int32_t t) { scale->setTag(t); }, kParamTimingOffsets, -1, spec());
        bindTagged([scale](int32_t t) { scale->setGrooveLenTag(uint32_t(t)); }, kParamGrooveLength, 0, spec());
        // Only the first row holds the groove's first step, so only there is it fixed.
        scale->setFirstStepFixed(row == 0);
        // Row 0 shows steps 0 to 7 and row 1 shows steps 8 to 15.
        scale->setBaseIndex(row == 0 ? 0 : 8);
        // A row of eight steps covers two beats, four steps each, so step 8 opens beat 8 / 4 + 1 =
        // 3.
        if (row == 1) scale->setStartingStepLabelNum(3);
    }

    label("lockToMasterLbl", "Lock To Master", 2);
    multi("lockToMasterBtn", kParamLockToMaster, {QStringLiteral("No"), QStringLiteral("Yes")});
    multi("midiSyncInModeMBtn", 10, {QStringLiteral("MIDI Clock"), QStringLiteral("MTC")});
    multi("midiSyncOut1ModeMBtn", 373, {QStringLiteral("MIDI Clock"), QStringLiteral("MTC")});
    multi("midiSyncOut2ModeMBtn", 374, {QStringLiteral("MIDI Clock"), QStringLiteral("MTC")});
    menuKey("smpteModeMenu", 372, "SmpteMode");
    menuKey("grooveLengthMenu", kParamGrooveLength, "1to4");
    menuKey("grooveRangeMenu", kParamGrooveRange, "GrvRangeMode");

    // The four output buttons share one menu object. The mode given to portMenu has to match the
    // menu: 1 with inMenu, 0 with outMenu.
    const std::shared_ptr<ZVMenu> inMenu = syncPortMenu(1);
    const std::shared_ptr<ZVMenu> outMenu = syncPortMenu(0);
    auto portMenu = [this](const char* role, int32_t paramId, const std::shared_ptr<ZVMenu>& menu, int32_t mode) {
        if (auto* m = clockWidget<ZVMenuButton>(*this, role))
            setupPortMenu(m, paramId, menu, 1, mode);
        else
            takeTag();
    };
    portMenu("midiClockInMenu", 191, inMenu, 1);
    portMenu("midiClockOut1Menu", 188, outMenu, 0);
    portMenu("midiClockOut2Menu", 345, outMenu, 0);
    portMenu("midiClockOut3Menu", 346, outMenu, 0);
    portMenu("midiClockOut4Menu", 760, outMenu, 0);
    // Hidden only after portMenu has bound the menus, so their tags are used and the later
    // controls keep theirs.
    for (const char* role : {"midiClockOut3Menu", "midiClockOut4Menu", "syncOutPort3Label", "syncOutPort4Label"})
        hideIfVisible(clockWidget<ZVView>(*this, role));

    auto* knob = clockWidget<ZVKnob>(*this, "grooveScaleKnob");
    auto* knobBox = clockWidget<ZVNumberBox>(*this, "grooveScaleNumBox");
    // The pair is set up together or not at all: if either widget is missing, the other stays
    // unbound and both tags are used up.
    if (knob && knobBox) {
        setupKnobWithNumBox(knob, knobBox, kParamGrooveAmount, 0, 0.0f, 100.0f, 2, 1);
    } else {
        takeTag();
        takeTag();
    }
    // The limits of 5 are a starting point; updateBpmAdjustSlider replaces them with plus and
    // minus the range box's value.
    if (auto* slider = clockWidget<ZVSlider>(*this, "fineAdjustSlider"))
        setupSlider(slider, kParamBpmAdjust, 0, -5.0f, 5.0f, 2);
    else
        takeTag();
    // An empty text with a parameter id: this label shows the current adjustment, not a fixed
    // caption.
    if (auto* l = clockWidget<ZVLabel>(*this, "fineAdjustLbl"))
        setupLabel(l, QString(), 0, kParamBpmAdjust, 0);
    else
        takeTag();
    if (auto* latch = clockWidget<ZVButton>(*this, "fineLatchBtn"))
        setupButton(latch, kParamAdjustLatch, 0, QStringLiteral("Latch"), 0);
    else
        takeTag();
    numBox("fineAdjRangeNumBox", kParamAdjustRange, 1, 5.0f, 50.0f);
    label("setAsDefaultLabel", "Set As Default", 2);
    multi("setAsDefaultMBtn", 421, {QStringLiteral("No"), QStringLiteral("Yes")});
    label("syncInPort1Label", "Input", 2);
    label("syncOutPort1Label", "Output 1", 2);
    label("syncOutPort2Label", "Output 2", 2);
    label("syncOutPort3Label", "Output 3", 2);
    label("syncOutPort4Label", "Output 4", 2);
    label("syncEnableLabel", "SYNC", 1);
    // Kept in a variable because the button also gets its main colour after the general colouring
    // below.
    auto* syncBtn = clockWidget<ZVButton>(*this, "syncEnableBtn");
    if (syncBtn) {
        setupButton(syncBtn, 423, 0, QString(), 0);
        syncBtn->setOffIconType(14);
        syncBtn->setOnIconType(13);
    } else {
        takeTag();
    }
    // A missing block is skipped without using up a tag, unlike the controls above.
    for (const char* role : {"transBlock", "bpmAdjustBlock", "grooveBlock", "syncBlock", "grooveStepsBlock"})
        if (auto* block = clockWidget<ZVView>(*this, role)) setupBlock(block);

    const QColor colour = clockPanelColour();
    for (const char* role :
         {"barLengthMenu", "grooveLengthMenu", "grooveRangeMenu", "midiClockInMenu", "midiClockOut1Menu",
          "midiClockOut2Menu", "midiClockOut3Menu", "midiClockOut4Menu", "syncEnableLabel", "syncEnableBtn",
          "midiSyncInModeMBtn", "midiSyncOut1ModeMBtn", "midiSyncOut2ModeMBtn", "setAsDefaultMBtn", "smpteModeMenu",
          "barNumBox", "beatNumBox", "grooveScaleKnob", "grooveScaleNumBox", "transMBtn", "resetBtn", "tempoNumBox",
          "lockToMasterBtn", "fineAdjustSlider", "fineLatchBtn", "fineAdjRangeNumBox"})
        if (auto* v = clockWidget<ZVView>(*this, role)) v->setBackgroundColor(colour);
    // Separate from the colour loop because blocks also need a view style and rounded corners.
    for (const char* role : {"transBlock", "bpmAdjustBlock", "grooveBlock", "syncBlock", "grooveStepsBlock"}) {
        if (auto* block = clockWidget<ZVView>(*this, role)) {
            block->setViewStyle(4);
            block->setBackgroundColor(colour);
            block->setCornerRadius(10.0f);
        }
    }
    if (syncBtn) syncBtn->setMainColor(colour);
    // Not bound to a parameter: a press sets every timing offset back to none.
    if (auto* zero = clockWidget<ZVButton>(*this, "zeroAllStepsBtn")) {
        // A fixed tag outside the running sequence, by which viewChangedIndexIntValue recognises
        // the press. A missing button therefore needs no takeTag.
        zero->setTag(kTagZeroSteps);
        zero->setLabel(QStringLiteral("Zero Steps"));
        zero->setMode(1);
        zero->setBackgroundColor(colour);
    }
    // The step rows get a lighter shade, 160 percent of the panel colour's brightness, to stand
    // out from the block behind them.
    for (const char* role : {"timingScale1", "timingScale2"})
        if (auto* scale = clockWidget<ZVTimingScale>(*this, role)) scale->setColor(colour.lighter(160));

    hideIfVisible(bypassBtn());
    updateViewsFromBindings();
    // The answer comes back as a property message to handleEvent, which calls applyMasterClock.
    // Until then neither group of controls has been hidden on account of the clock's role.
    getProperty(kPropIsMasterClock);
    // A renamed or new port rebuilds the shared menus: the sync menus take the new copies.
    if (mainCtlr() && domain() && !portMenuSubscribed_) {
        // The flag keeps a second run of createBindings from subscribing twice and tells the
        // destructor whether there is anything to undo.
        subscribeToEvent(kPortMenuChanged, mainCtlr()->uiDomainEid());
        portMenuSubscribed_ = true;
    }
}

ZCGrooveClockCtlr::~ZCGrooveClockCtlr()
{
    // The domain and main controller are checked again, since either may be gone by the time the
    // panel is destroyed.
    if (portMenuSubscribed_ && domain() && mainCtlr()) unsubscribeToEvent(kPortMenuChanged, mainCtlr()->uiDomainEid());
}

// Gives the sync menu buttons a new port menu and selects again the port each had chosen. A key
// other than 10 or 11 changes nothing and returns false.
bool ZCGrooveClockCtlr::refreshSyncMenus(int32_t key)
{
    // Key type x 10 + mode: MIDI outputs feed the four sync outputs, MIDI inputs the sync input.
    static constexpr const char* kOutMenus[] = {"midiClockOut1Menu", "midiClockOut2Menu", "midiClockOut3Menu",
                                               "midiClockOut4Menu"};
    static constexpr const char* kInMenus[] = {"midiClockInMenu"};
    std::vector<const char*> roles;
    if (key == 10) roles.assign(std::begin(kOutMenus), std::end(kOutMenus));
    else if (key == 11) roles.assign(std::begin(kInMenus), std::end(kInMenus));
    else return false;
    // The last digit of the key is the mode: 10 gives 0 for the outputs, 11 gives 1 for the input.
    // One new menu serves all the buttons of that group.
    const std::shared_ptr<ZVMenu> menu = syncPortMenu(key % 10);
    for (const char* role : roles) {
        auto* button = clockWidget<ZVMenuButton>(*this, role);
        if (!button) continue;
        // The chosen port by its reference: its position in the new menu may have moved.
        const ZVMenuItem* was = button->getZVMenu() ? button->getZVMenu()->itemWithTag(button->selectedItemTag()) : nullptr;
        auto* ref = was ? dynamic_cast<const ZMPortRefValue*>(zvPortRefIn(was->objectValue())) : nullptr;
        // Copied by value before setZVMenu: the button may hold the last reference to the old
        // menu, and the item and its reference would go with it.
        const ZMPortRefValue chosen = ref ? *ref : ZMPortRefValue();
        button->setZVMenu(menu);
        // Tag 0 is selected when no port was chosen or the chosen one is no longer listed.
        int32_t tag = 0;
        for (int32_t i = 0; ref && !chosen.isNullPortRef() && i < menu->numItems(); ++i) {
            const ZVMenuItem* item = menu->itemAtIndex(i);
            auto* r = item ? dynamic_cast<const ZMPortRefValue*>(zvPortRefIn(item->objectValue())) : nullptr;
            // Type, port id and module id must all agree, so a port of another module with the
            // same id is not taken for the chosen one.
            if (r && r->portType() == chosen.portType() && r->portId() == chosen.portId() &&
                r->moduleId() == chosen.moduleId()) {
                tag = item->tag();
                break;
            }
        }
        button->selectItemWithTag(tag);
        // Counts buttons, not calls: a key of 10 adds 4 when the four output menus exist.
        ++syncMenuRefreshes_;
    }
    return true;
}

// Hides the controls that don't apply to this clock: the lock to the master on the master itself,
// the sync settings and the default choice on any other clock.
void ZCGrooveClockCtlr::applyMasterClock(bool master)
{
    isMasterClock_ = master;
    if (master) {
        hideIfVisible(clockWidget<ZVView>(*this, "lockToMasterLbl"));
        hideIfVisible(clockWidget<ZVView>(*this, "lockToMasterBtn"));
        return;
    }
    for (const char* role :
         {"midiClockLabel", "setAsDefaultLabel", "setAsDefaultMBtn", "midiClockInMenu", "midiClockOut1Menu",
          "midiClockOut2Menu", "midiClockOut3Menu", "midiClockOut4Menu", "syncInLabel", "syncOutLabel",
          "smpteModeLabel", "midiSyncInModeMBtn", "midiSyncOut1ModeMBtn", "midiSyncOut2ModeMBtn", "smpteModeMenu",
          "syncEnableLabel", "syncEnableBtn", "syncInPort1Label", "syncOutPort1Label", "syncOutPort2Label",
          "syncOutPort3Label", "syncOutPort4Label"})
        hideIfVisible(clockWidget<ZVView>(*this, role));
}

// Status 0 leaves transport and tempo enabled. Status 1 disables both, and any other status
// disables the transport but leaves the tempo editable.
void ZCGrooveClockCtlr::applyExternalSync(int32_t status)
{
    externalSyncStatus_ = status;
    // Under MIDI clock the sender sets the pace; under time code only its position.
    const bool transport = status == 0;
    const bool tempo = status != 1;
    for (const char* role : {"transMBtn", "resetBtn"})
        if (auto* v = clockWidget<ZVView>(*this, role)) v->setViewEnabled(transport);
    if (auto* box = clockWidget<ZVNumberBox>(*this, "tempoNumBox")) {
        // The tempo box is made read-only as well as disabled, and both are undone together when
        // the status allows editing again.
        box->setViewEnabled(tempo);
        box->setReadonly(!tempo);
    }
}

// Handles the port menu notice and the answer to the master question, and passes on whatever it
// does not consume.
void ZCGrooveClockCtlr::handleEvent(ostrel_base::Event* event)
{
    if (event && event->isMessage()) {
        ostrel_base::Object* key = nullptr;
        bool notice = false;
        // The notice is accepted in two forms, as a property change with this id or as a standard
        // message of this type; both carry the key as their value object.
        if (auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
            change && change->getPropertyId() == kPortMenuChanged) {
            notice = true;
            key = change->getValueObject();
        } else if (auto* message = dynamic_cast<ostrel_base::StandardMessage*>(event);
                   message && event->getType() == kPortMenuChanged) {
            notice = true;
            key = message->getValueObject();
        }
        if (notice) {
            // A notice whose key is no Integer refreshes nothing but is still consumed.
            if (auto* k = dynamic_cast<ostrel_base::Integer*>(key)) refreshSyncMenus(k->getValue());
            // Handled here: the classes below know no such notice and would log it as unhandled.
            return;
        }
    }
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (change && event->getType() == 3001 && change->getPropertyId() == kPropIsMasterClock) {
        auto* value = dynamic_cast<ostrel_base::Integer*>(change->getValueObject());
        // The answer is used here and then still goes to the base class, unlike the port menu
        // notice. A value of another type leaves the panel as it is.
        if (value) applyMasterClock(value->getValue() != 0);
    }
    ZCModuleCtlr::handleEvent(event);
}

// Catches the zero button, which is bound to no parameter, and keeps the fine adjustment slider in
// step with its range box and latch. Other changes go straight to the base class.
void ZCGrooveClockCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    if (tag == kTagZeroSteps) {
        // On the press only; the release of the momentary button reports 0.
        if (value != 0) zeroAllSteps();
        return;
    }
    auto* rangeBox = clockWidget<ZVNumberBox>(*this, "fineAdjRangeNumBox");
    auto* latch = clockWidget<ZVButton>(*this, "fineLatchBtn");
    // The slider follows the user's own change here; updateParamId does the same when the range or
    // latch parameter is updated.
    if ((rangeBox && tag == rangeBox->tag()) || (latch && tag == latch->tag())) updateBpmAdjustSlider();
    ZCModuleCtlr::viewChangedIndexIntValue(tag, index, value, modFlags);
}

// Writes each step as its own parameter index and takes no account of the groove length, so steps
// past the groove's end are cleared too.
void ZCGrooveClockCtlr::zeroAllSteps()
{
    for (int32_t step = 0; step < kTimingSteps; ++step)
        setFloatParam(0.0f, uint32_t(kParamTimingOffsets), uint32_t(step));
}

void ZCGrooveClockCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                      int32_t ignoreTag)
{
    // The base class goes first, so that the bound widgets hold the new value before
    // updateBpmAdjustSlider reads the range box and the latch.
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
    // The base class has already seen a null value; the cases below need a real one to read.
    if (!value) return;
    switch (int32_t(paramId)) {
    case kParamAdjustRange:
    case kParamAdjustLatch: updateBpmAdjustSlider(); break;
    case kParamExtSyncStatus: applyExternalSync(clockIntOf(value)); break;
    case kParamGrooveRange: updateGrooveRange(clockIntOf(value)); break;
    default: break;
    }
}

// Takes the slider's limits from the range box and its behaviour from the latch. It reads the
// widgets, not the parameters, so it does nothing unless all three exist.
void ZCGrooveClockCtlr::updateBpmAdjustSlider()
{
    auto* slider = clockWidget<ZVSlider>(*this, "fineAdjustSlider");
    auto* rangeBox = clockWidget<ZVNumberBox>(*this, "fineAdjRangeNumBox");
    auto* latch = clockWidget<ZVButton>(*this, "fineLatchBtn");
    if (!slider || !rangeBox || !latch) return;
    const float range = rangeBox->floatValue();
    // A range of 10 gives the slider -10 to 10, with no adjustment in the middle.
    slider->setMinValue(-range);
    slider->setMaxValue(range);
    // Latched, the slider stays where it is left and the current adjustment is not touched.
    if (latch->intValue() > 0) {
        slider->setMomentary(false);
        return;
    }
    // Unlatched, an adjustment lasts only while held: the clock returns to no adjustment.
    slider->setMomentary(true);
    // This also runs when only the range changes while unlatched. It can't loop, since
    // updateParamId does not answer kParamBpmAdjust with this method.
    setFloatParam(0.0f, kParamBpmAdjust);
}

// Switches the groove amount between 0 to 100 and -100 to 100; any value other than 0 counts as
// bipolar.
void ZCGrooveClockCtlr::updateGrooveRange(int32_t bipolar)
{
    auto* knob = clockWidget<ZVKnob>(*this, "grooveScaleKnob");
    auto* box = clockWidget<ZVNumberBox>(*this, "grooveScaleNumBox");
    const float min = bipolar != 0 ? -100.0f : 0.0f;
    // Knob and box are checked separately, so one still gets its limits when the other is missing.
    if (knob) {
        // The indicator mode changes with the limits, so the knob's display matches a range with
        // zero at its centre or at its start.
        knob->setIndicatorMode(bipolar != 0 ? 1 : 0);
        knob->setMinValue(min);
        knob->setMaxValue(100.0f);
    }
    if (box) {
        box->setMinValue(min);
        box->setMaxValue(100.0f);
    }
}

} // namespace ostrel_oc_ctl
