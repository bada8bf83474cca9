/*
 * Builds and binds the routing boxes for a stack's input and output, whose menus choose the
 * outside ports. A constructor loads the body and collects its controls by role name;
 * createBindings() then labels and binds them, subscribes to menu rebuilds and fills in the
 * current values. After that, rebuild notices and parameter updates both pass through the shared
 * portMenus_. Controls missing from the body are skipped, so a different body may leave some out.
 */
#include "oc_ctl/modpanels/stack/ZCStackRoutingCtlrs.h"

#include "base/Event.h"
#include "oc_ctl/modpanels/stack/ZCStackIoLayouts.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

using namespace ostrel_views;

namespace {

// The type is the tens part of a port menu key and the mode the units: clock input is 4 x 10 + 1 =
// 41, and CV output is 0.
constexpr int32_t kTypeCv = 0, kTypeMidi = 1, kTypeAudio = 2, kTypeClock = 4;
constexpr int32_t kModeOut = 0, kModeIn = 1;

QColor viewColor(const char* key) { return ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

} // namespace

// ---------------- shared ----------------

ZCStackRoutingBox::ZCStackRoutingBox(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, const QString& bodyNib, ZCController* parent)
    // The layouts are registered before the base loads one.
    : ZCModRoutingCtlr(name, title, refStr, eid, (registerStackIoLayouts(), bodyNib), parent)
{
    // While this constructor runs, bodyColor() resolves to this class's version even for a derived
    // box. An override takes effect when createBindings() paints again.
    paintBody();
}

QColor ZCStackRoutingBox::bodyColor() const { return viewColor("z3StackRouteMod"); }

void ZCStackRoutingBox::paintBody()
{
    if (bodyView()) bodyView()->setBackgroundColor(bodyColor());
}

void ZCStackRoutingBox::setupBoxLabel(ZVLabel* label, const QString& text, bool white)
{
    if (!label) return;
    setupLabel(label, text, ZVLabel::kRight);
    if (white) label->setFontAttrKey(QStringLiteral("SuperWhite"));
}

// All buttons in one call must share a type and mode, since they receive the same model. Each
// keeps its own parameter id, and null buttons are passed over. The menu colour is read here, at
// binding time.
void ZCStackRoutingBox::bindPortMenus(std::initializer_list<std::pair<ZVMenuButton*, int32_t>> menus, int32_t type,
                                      int32_t mode)
{
    // One fetch per key: the menus of a key share one model, so a rebuild replaces them together.
    std::shared_ptr<ZVMenu> model = portMenus_.menuForKey(type, mode);
    for (auto [button, paramId] : menus) {
        if (!button) continue;
        portMenus_.bind(button, paramId, type, mode, model);
        button->setFontAttrs(ZVViewManager::instance().getFontAttrs(QStringLiteral("SuperWhite")));
        button->setBackgroundColor(menuColor());
    }
}

void ZCStackRoutingBox::keepMuteUnbound(ZVButton* button)
{
    if (!button) return;
    button->setLabel(QStringLiteral("Mute"));
    button->setMode(0);
    button->setBackgroundColor(muteColor());
    setupBlock(button);
    // Cleared after the setup calls, so no delegate they may have installed remains to receive the
    // button's changes.
    button->setDelegate(nullptr);
    button->hide();
}

// The division drops the mode, so 40 and 41 both give 4 and return false, while 11 gives 1 and
// goes on to the refresh. A caller cannot tell a skipped clock key from one that no menu shows.
bool ZCStackRoutingBox::refreshPortMenus(int32_t key)
{
    // The clock menus keep the model they were made with.
    if (key / 10 == kTypeClock) return false;
    return portMenus_.refresh(key);
}

void ZCStackRoutingBox::handleEvent(ostrel_base::Event* event)
{
    // Only a negative key means "missing": 0 is a real key here, that of the CV outputs.
    int32_t key = -1;
    if (ZCPortMenuSet::isPortMenuNotice(event, &key)) {
        if (key < 0)
            debug("%s handleEvent: port menu notice without a key\n", name().toUtf8().constData());
        else
            refreshPortMenus(key);
        // Handled here: the classes below know no such notice and would call it unhandled.
        return;
    }
    ZCModRoutingCtlr::handleEvent(event);
}

void ZCStackRoutingBox::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                      int32_t ignoreTag)
{
    // The base goes first, so the item selected by port is the last word on what a port menu
    // shows.
    ZCModRoutingCtlr::updateParamId(paramId, index, value, ignoreTag);
    portMenus_.updateParam(paramId, index, value, ignoreTag);
}

// ---------------- output box ----------------

ZCGroupOutRoutingCtlr::ZCGroupOutRoutingCtlr(const QString& name, const QString& title, const QString& refStr,
                                             const ostrel_base::EntityId& eid, const QString& nibFile,
                                             ZCController* parent)
    : ZCStackRoutingBox(name, title, refStr, eid, nibFile.isEmpty() ? QString::fromLatin1(kBodyNib) : nibFile, parent)
{
    // The role strings must match those used by the layout builder, as nothing else ties these
    // members to their controls. A renamed role would leave its control unlabelled and unbound
    // without an error.
    groupTitleLbl_ = bodyOutlet<ZVLabel>(QStringLiteral("groupTitleLbl"));
    midiOutLbl_ = bodyOutlet<ZVLabel>(QStringLiteral("midiOutLbl"));
    midiOutMenu_ = bodyOutlet<ZVMenuButton>(QStringLiteral("midiOutMenu"));
    midiOutMuteBtn_ = bodyOutlet<ZVButton>(QStringLiteral("midiOutMuteBtn"));
    audioOutLbl_ = bodyOutlet<ZVLabel>(QStringLiteral("audioOutLbl"));
    audioOutMenu_ = bodyOutlet<ZVMenuButton>(QStringLiteral("audioOutMenu"));
    audioOutMuteBtn_ = bodyOutlet<ZVButton>(QStringLiteral("audioOutMuteBtn"));
    clockOutLbl_ = bodyOutlet<ZVLabel>(QStringLiteral("clockOutLbl"));
    clockOutMenu_ = bodyOutlet<ZVMenuButton>(QStringLiteral("clockOutMenu"));
    // Roles count from one and the arrays from zero, so index 0 holds cv1OutLbl and cv1OutMenu.
    for (int32_t i = 0; i < 3; ++i) {
        cvOutLbls_[size_t(i)] = bodyOutlet<ZVLabel>(QStringLiteral("cv%1OutLbl").arg(i + 1));
        cvOutMenus_[size_t(i)] = bodyOutlet<ZVMenuButton>(QStringLiteral("cv%1OutMenu").arg(i + 1));
    }
    for (int32_t i = 0; i < kAuxSends; ++i) {
        auxLbls_[size_t(i)] = bodyOutlet<ZVLabel>(QStringLiteral("audioAux%1Lbl").arg(i + 1));
        auxMenus_[size_t(i)] = bodyOutlet<ZVMenuButton>(QStringLiteral("audioAux%1Menu").arg(i + 1));
    }
}

void ZCGroupOutRoutingCtlr::createBindings()
{
    // Repeated after construction because virtual calls now reach a derived box's own colour.
    paintBody();
    setupBoxLabel(groupTitleLbl_, modTitle());
    setupBoxLabel(midiOutLbl_, QStringLiteral("MIDI Out"));
    setupBoxLabel(audioOutLbl_, QStringLiteral("Audio Out"));
    for (int32_t i = 0; i < kAuxSends; ++i)
        setupBoxLabel(auxLbls_[size_t(i)], QStringLiteral("Audio Aux %1").arg(i + 1));
    for (int32_t i = 0; i < 3; ++i) setupBoxLabel(cvOutLbls_[size_t(i)], QStringLiteral("CV %1").arg(i + 1));
    setupBoxLabel(clockOutLbl_, QStringLiteral("Clock Out"));
    // The CV parameters must stay consecutive: the third menu uses kParamCv1Dest + 2.
    bindPortMenus({{cvOutMenus_[0], kParamCv1Dest}, {cvOutMenus_[1], kParamCv1Dest + 1}, {cvOutMenus_[2], kParamCv1Dest + 2}},
                  kTypeCv, kModeOut);
    // The audio output and the eight aux sends choose from one model.
    std::shared_ptr<ZVMenu> audio = portMenus_.menuForKey(kTypeAudio, kModeOut);
    // Send i takes parameter kParamAux1Dest + i, so the eighth, at i = 7, uses kParamAux1Dest + 7.
    // Binding directly passes on the model fetched above; bindPortMenus() would fetch its own. The
    // font and colour must therefore be set here too, and kept in step with that method.
    for (int32_t i = 0; i < kAuxSends; ++i) {
        if (ZVMenuButton* aux = auxMenus_[size_t(i)]) {
            portMenus_.bind(aux, kParamAux1Dest + i, kTypeAudio, kModeOut, audio);
            aux->setFontAttrs(ZVViewManager::instance().getFontAttrs(QStringLiteral("SuperWhite")));
            aux->setBackgroundColor(menuColor());
        }
    }
    bindPortMenus({{midiOutMenu_, kParamMidiDest}}, kTypeMidi, kModeOut);
    if (audioOutMenu_) {
        portMenus_.bind(audioOutMenu_, kParamAudioDest, kTypeAudio, kModeOut, audio);
        audioOutMenu_->setFontAttrs(ZVViewManager::instance().getFontAttrs(QStringLiteral("SuperWhite")));
        audioOutMenu_->setBackgroundColor(menuColor());
    }
    // This model stays for the life of the binding, since refreshPortMenus() turns clock keys
    // away.
    bindPortMenus({{clockOutMenu_, kParamClockDest}}, kTypeClock, kModeOut);
    keepMuteUnbound(midiOutMuteBtn_);
    keepMuteUnbound(audioOutMuteBtn_);
    // Subscribing comes after the binding, so a rebuild notice finds every menu in place. The
    // values are pushed last because they need bound controls to land in.
    portMenus_.subscribe();
    updateViewsFromBindings();
}

// ---------------- the grey output box ----------------

QColor ZCMidiOutRoutingCtlr::bodyColor() const { return viewColor("Gray3Clr"); }

// Read as each menu is bound, so an override changes the menus' look without touching their
// bindings.
QColor ZCMidiOutRoutingCtlr::menuColor() const { return viewColor("Gray2Clr"); }

// ---------------- input box ----------------

ZCGroupInRoutingCtlr::ZCGroupInRoutingCtlr(const QString& name, const QString& title, const QString& refStr,
                                           const ostrel_base::EntityId& eid, const QString& nibFile,
                                           ZCController* parent)
    : ZCStackRoutingBox(name, title, refStr, eid, nibFile.isEmpty() ? QString::fromLatin1(kBodyNib) : nibFile, parent)
{
    // As in the output box, these names must match the layout's roles, and a control that is
    // absent stays out of the bindings.
    groupTitleLbl_ = bodyOutlet<ZVLabel>(QStringLiteral("groupTitleLbl"));
    clockInLbl_ = bodyOutlet<ZVLabel>(QStringLiteral("clockInLbl"));
    clockInMenu_ = bodyOutlet<ZVMenuButton>(QStringLiteral("clockInMenu"));
    midiInLbl_ = bodyOutlet<ZVLabel>(QStringLiteral("midiInLbl"));
    midiInMenu_ = bodyOutlet<ZVMenuButton>(QStringLiteral("midiInMenu"));
    midiInMuteBtn_ = bodyOutlet<ZVButton>(QStringLiteral("midiInMuteBtn"));
    audioInLbl_ = bodyOutlet<ZVLabel>(QStringLiteral("audioInLbl"));
    audioInMenu_ = bodyOutlet<ZVMenuButton>(QStringLiteral("audioInMenu"));
    audioInMuteBtn_ = bodyOutlet<ZVButton>(QStringLiteral("audioInMuteBtn"));
    for (int32_t i = 0; i < 3; ++i) {
        cvInLbls_[size_t(i)] = bodyOutlet<ZVLabel>(QStringLiteral("cv%1InLbl").arg(i + 1));
        cvInMenus_[size_t(i)] = bodyOutlet<ZVMenuButton>(QStringLiteral("cv%1InMenu").arg(i + 1));
    }
    clkOffsetBuffersLbl_ = bodyOutlet<ZVLabel>(QStringLiteral("clkOffsetBuffersLbl"));
    clkOffsetBuffersNumBox_ = bodyOutlet<ZVNumberBox>(QStringLiteral("clkOffsetBuffersNumBox"));
    clkOffsetMsLbl_ = bodyOutlet<ZVLabel>(QStringLiteral("clkOffsetMsLbl"));
    clkOffsetMsNumBox_ = bodyOutlet<ZVNumberBox>(QStringLiteral("clkOffsetMsNumBox"));
}

void ZCGroupInRoutingCtlr::createBindings()
{
    paintBody();
    setupBoxLabel(groupTitleLbl_, modTitle());
    setupBoxLabel(midiInLbl_, QStringLiteral("MIDI In"));
    setupBoxLabel(clockInLbl_, QStringLiteral("Clock In"));
    setupBoxLabel(audioInLbl_, QStringLiteral("Audio In"));
    for (int32_t i = 0; i < 3; ++i) setupBoxLabel(cvInLbls_[size_t(i)], QStringLiteral("CV %1").arg(i + 1));
    // Passing false leaves these two captions with the font setupLabel() gave them, where the port
    // captions switch to SuperWhite.
    setupBoxLabel(clkOffsetBuffersLbl_, QStringLiteral("Clock Offset (buffers)"), false);
    setupBoxLabel(clkOffsetMsLbl_, QStringLiteral("Clock Offset (milliseconds)"), false);
    // Both offsets may be negative. The buffer offset runs from -100 to 100 with precision 3, the
    // millisecond offset from -1000 to 1000 with precision 1.
    for (auto [box, paramId, lo, hi, precision] :
         {std::tuple{clkOffsetBuffersNumBox_, kParamClockOffsetBuffers, -100.0f, 100.0f, 3},
          std::tuple{clkOffsetMsNumBox_, kParamClockOffsetMs, -1000.0f, 1000.0f, 1}}) {
        if (!box) continue;
        setupNumBox(box, paramId, 0, 2, lo, hi);
        // The limits are also set on the box itself, from the same lo and hi given to
        // setupNumBox(), so the two cannot drift apart.
        box->setMinValue(lo);
        box->setMaxValue(hi);
        box->setPrecision(precision);
        box->setBackgroundColor(bodyColor());
    }
    bindPortMenus({{clockInMenu_, kParamClockSrc}}, kTypeClock, kModeIn);
    bindPortMenus({{midiInMenu_, kParamMidiSrc}}, kTypeMidi, kModeIn);
    bindPortMenus({{audioInMenu_, kParamAudioSrc}}, kTypeAudio, kModeIn);
    // The three CV inputs share key 0 x 10 + 1 = 1, and one rebuild notice for it renews them
    // together. Their parameter ids must be consecutive from kParamCv1Src.
    bindPortMenus({{cvInMenus_[0], kParamCv1Src}, {cvInMenus_[1], kParamCv1Src + 1}, {cvInMenus_[2], kParamCv1Src + 2}},
                  kTypeCv, kModeIn);
    keepMuteUnbound(midiInMuteBtn_);
    keepMuteUnbound(audioInMuteBtn_);
    // Same closing order as the output box: bind, subscribe, then show the current values.
    portMenus_.subscribe();
    updateViewsFromBindings();
}

} // namespace ostrel_oc_ctl
