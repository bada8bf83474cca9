// The switch panels: the set-up in the order that hands out the tags, the mode layout and the
// N-way panels' button rows built from the module's way count.
#include "oc_ctl/modpanels/utility/ZCSwitchCtlrs.h"

#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/modpanels/utility/ZCSwitchLayouts.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

namespace {

} // namespace

// ---- shared ----

ZCSwitchCtlrBase::ZCSwitchCtlrBase(const QString& name, const QString& title, const QString& refStr,
                                   const ostrel_base::EntityId& eid, const QString& bodyNib, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, bodyNib, QString(), parent)
{
    using namespace ostrel_views;
    // A layout need not contain each of these widgets, so the set-up methods below test every
    // pointer before using it.
    ZVBox* body = bodyView();
    modeLbl_ = zcNamedWidget<ZVLabel>(body, "modeLbl");
    modeMenuBtn_ = zcNamedWidget<ZVMenuButton>(body, "modeMenuBtn");
    clockedLengthLbl_ = zcNamedWidget<ZVLabel>(body, "clockedLengthLbl");
    clockedLengthNumBox_ = zcNamedWidget<ZVNumberBox>(body, "clockedLengthNumBox");
    progRangeLbl_ = zcNamedWidget<ZVLabel>(body, "progRangeLbl");
    progRangeMenuBtn_ = zcNamedWidget<ZVMenuButton>(body, "progRangeMenuBtn");
    switchLbl_ = zcNamedWidget<ZVLabel>(body, "switchLbl");
    switchMultiBtn_ = zcNamedWidget<ZVMultiButton>(body, "switchMultiBtn");
}

// Uses five tags in a fixed order: the four labels, then the mode menu. The createBindings methods
// call it first, so whatever they set up afterwards continues from the same point in each panel.
void ZCSwitchCtlrBase::setupCommonHead()
{
    // A widget the layout lacks still takes its tag, so the others keep theirs.
    auto label = [this](ostrel_views::ZVLabel* l, const char* text) {
        if (l)
            setupLabel(l, QString::fromLatin1(text), 2);
        else
            takeTag();
    };
    label(modeLbl_, "Mode:");
    label(clockedLengthLbl_, "Clocked Beat Length:");
    label(progRangeLbl_, "Input Range:");
    label(switchLbl_, "Switch:");
    if (modeMenuBtn_)
        setupMenu(modeMenuBtn_, kParamSwitchMode, 0, QStringLiteral("SwMode"));
    else
        takeTag();
}

void ZCSwitchCtlrBase::setupClockedLength()
{
    if (clockedLengthNumBox_)
        setupNumBox(clockedLengthNumBox_, kParamBeatLength, 0, 1, 1.0f, 1000.0f);
    else
        takeTag();
}

// The four-way panels call this once with letters from createBindings. The N-way panels call it
// from setupSwitch each time a way count arrives, so it has to work on a row that is already
// filled.
void ZCSwitchCtlrBase::bindSwitchButtons(const QStringList& labels)
{
    if (!switchMultiBtn_) {
        takeTag();
        return;
    }
    // A second way count replaces the row rather than adding to it.
    switchMultiBtn_->removeAllItems();
    setupMultiButton(switchMultiBtn_, kParamSwitchValue, 0, labels);
    switchMultiBtn_->update();
}

// The key selects which range menu is attached. N-way panels may call this again with another key
// once their way count is known.
void ZCSwitchCtlrBase::bindProgRange(const QString& menuKey)
{
    if (progRangeMenuBtn_)
        setupMenu(progRangeMenuBtn_, kParamProgRange, 0, menuKey);
    else
        takeTag();
}

// Mode 0 shows the beat length pair, mode 1 the input range pair, and mode 2 hides both. Any other
// value returns early and leaves the layout as it was.
void ZCSwitchCtlrBase::updateLayoutForSwitchMode(int32_t mode)
{
    bool clocked = false, sequenced = false;
    switch (mode) {
    case 0: clocked = true; break;
    case 1: sequenced = true; break;
    case 2: break;
    default: return;
    }
    // The casts give the label and the number box one common pointer type, which the braced list
    // needs to be iterated.
    for (ostrel_views::ZVView* v : {static_cast<ostrel_views::ZVView*>(clockedLengthLbl_),
                                    static_cast<ostrel_views::ZVView*>(clockedLengthNumBox_)})
        clocked ? showIfNotVisible(v) : hideIfVisible(v);
    for (ostrel_views::ZVView* v :
         {static_cast<ostrel_views::ZVView*>(progRangeLbl_), static_cast<ostrel_views::ZVView*>(progRangeMenuBtn_)})
        sequenced ? showIfNotVisible(v) : hideIfVisible(v);
}

void ZCSwitchCtlrBase::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    // The panel follows the user's choice at once, before the module hears of it.
    if (modeMenuBtn_ && tag == modeMenuBtn_->tag()) updateLayoutForSwitchMode(value);
    // The base class still gets the change, for the mode menu as for every other control; only the
    // layout is handled here.
    ZCModuleCtlr::viewChangedIndexIntValue(tag, index, value, modFlags);
}

void ZCSwitchCtlrBase::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                     int32_t ignoreTag)
{
    // Covers mode values that come from outside the menu, such as the stored one. The value may be
    // a float or an integer; a float is cut to its integer part, so 1.0 selects mode 1. A null
    // value leaves the layout alone.
    if (paramId == uint32_t(kParamSwitchMode) && value)
        updateLayoutForSwitchMode(value->isFloat() ? int32_t(value->getFloat()) : value->getInt());
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
}

// ---- four ways ----

void ZCFourWaySwitchCtlr::createBindings()
{
    // The call order fixes the tags: head, range menu, beat length, then buttons. Moving a call
    // shifts the tags of the widgets after it.
    setupCommonHead();
    bindProgRange(QStringLiteral("SwProgRange"));
    setupClockedLength();
    bindSwitchButtons({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    // The stored mode follows as a parameter update and sets the real layout.
    updateLayoutForSwitchMode(0);
}

ZCCvSwitchCtlr::ZCCvSwitchCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCFourWaySwitchCtlr(name, title, refStr, eid, switchBodyNib(nibFile, "CvSwitchProto"), parent)
{
}

ZCMidiSwitchCtlr::ZCMidiSwitchCtlr(const QString& name, const QString& title, const QString& refStr,
                                   const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCFourWaySwitchCtlr(name, title, refStr, eid, switchBodyNib(nibFile, "MidiSwitchProto"), parent)
{
}

// ---- N ways ----

void ZCNWaySwitchCtlr::askSwitchSize()
{
    // The answer arrives in handleEvent as a property change, and only then is the button row
    // built. Each N-way panel asks from its own constructor rather than a shared base constructor,
    // where virtual calls would not yet reach the panel's own overrides.
    getProperty(kPropSwitchSize);
    // Starts from the mode 0 layout; a mode update from the module replaces it through
    // updateParamId.
    updateLayoutForSwitchMode(0);
}

void ZCNWaySwitchCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    // A way count is consumed here and does not reach the base class. If its value is not an
    // Integer, the log shows -1 and the present buttons stay.
    if (change && event->getType() == 3001 && change->getPropertyId() == kPropSwitchSize) {
        auto* size = dynamic_cast<ostrel_base::Integer*>(change->getValueObject());
        debug("ZCNWaySwitchCtlr handleEvent, switch size: %d\n", size ? int(size->getValue()) : -1);
        if (size) setupSwitch(size->getValue());
        return;
    }
    ZCModuleCtlr::handleEvent(event);
}

QString ZCNWaySwitchCtlr::progRangeMenuKeyFor(int32_t n) const
{
    // The key suffixes do not follow the way count: 2 ways use SwProgRange3 and 8 ways use
    // SwProgRange2. Other counts give an empty key, which tells setupSwitch to leave the range
    // menu as it is.
    switch (n) {
    case 2: return QStringLiteral("SwProgRange3");
    case 4: return QStringLiteral("SwProgRange");
    case 8: return QStringLiteral("SwProgRange2");
    default: return QString();
    }
}

void ZCNWaySwitchCtlr::setupSwitch(int32_t n)
{
    // Counts every run, including one that repeats the same way count.
    ++switchSetups_;
    QStringList labels;
    // Labels count from 1, so n = 4 gives "1" to "4". Zero or a negative n gives an empty list.
    for (int32_t i = 1; i <= n; ++i)
        labels << QString::number(i);
    bindSwitchButtons(labels);
    const QString key = progRangeMenuKeyFor(n);
    if (!key.isEmpty()) bindProgRange(key);
    updateViewsFromBindings();
    // Comes last, so the module's values are requested only after the buttons and menu have been
    // configured.
    refreshValues();
}

void ZCNWaySwitchCtlr::refreshValues()
{
    // Configuring the widgets again leaves them at their specs' first values: the module's own
    // values come back one by one.
    for (int32_t id : {kParamSwitchMode, kParamBeatLength, kParamProgRange, kParamSwitchValue})
        getParam(uint32_t(id), 0, 0);
    // Asked for only where the parameter is bound; among the panels here, ZCAudioSwitchCtlr is the
    // one that binds it.
    if (bindingListForParamId(uint32_t(kParamCrossfade))) getParam(uint32_t(kParamCrossfade), 0, 0);
}

ZCCvSwitch2Ctlr::ZCCvSwitch2Ctlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCNWaySwitchCtlr(name, title, refStr, eid, switchBodyNib(nibFile, "CvSwitch2Proto"), parent)
{
    askSwitchSize();
}

void ZCCvSwitch2Ctlr::createBindings()
{
    // Buttons and range menu are left out because both depend on the way count; setupSwitch binds
    // them later, so they come after the head and the beat length.
    setupCommonHead();
    setupClockedLength();
}

// Sets a single property in place of the parameter-by-parameter requests of the N-way base.
void ZCCvSwitch2Ctlr::refreshValues() { setIntProperty(kPropAllParamsChanged, 1); }

ZCCvSwitchOutCtlr::ZCCvSwitchOutCtlr(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCNWaySwitchCtlr(name, title, refStr, eid, switchBodyNib(nibFile, "CvSwitchOutProto"), parent)
{
    askSwitchSize();
}

void ZCCvSwitchOutCtlr::createBindings()
{
    setupCommonHead();
    setupClockedLength();
}

ZCAudioSwitchCtlr::ZCAudioSwitchCtlr(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCNWaySwitchCtlr(name, title, refStr, eid, switchBodyNib(nibFile, "AudioSwitchProto"), parent)
{
    xFadeLbl_ = zcNamedWidget<ostrel_views::ZVLabel>(bodyView(), "xFadeLbl");
    xFadeNumBox_ = zcNamedWidget<ostrel_views::ZVNumberBox>(bodyView(), "xFadeNumBox");
    // Asked after the crossfade widgets are looked up, so they are already in place should the
    // answer arrive during the call.
    askSwitchSize();
}

void ZCAudioSwitchCtlr::createBindings()
{
    setupCommonHead();
    // Binds the two-way menu before the way count is known, which gives the range menu its place
    // ahead of the beat length. progRangeMenuKeyFor below relies on this.
    bindProgRange(QStringLiteral("SwProgRange3"));
    setupClockedLength();
    if (xFadeLbl_)
        setupLabel(xFadeLbl_, QStringLiteral("Crossfade (ms):"), 2);
    else
        takeTag();
    if (xFadeNumBox_)
        setupNumBox(xFadeNumBox_, kParamCrossfade, 0, 2, 0.0f, 100.0f);
    else
        takeTag();
}

QString ZCAudioSwitchCtlr::progRangeMenuKeyFor(int32_t n) const
{
    // With 2 ways the menu bound in createBindings already fits, so the empty key keeps
    // setupSwitch from binding it again. With 4 ways the base returns SwProgRange and the menu is
    // replaced.
    return n == 2 ? QString() : ZCNWaySwitchCtlr::progRangeMenuKeyFor(n);
}

} // namespace ostrel_oc_ctl
