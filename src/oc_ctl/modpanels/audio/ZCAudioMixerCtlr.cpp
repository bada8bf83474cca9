// The two mixer panels: their layouts, the audio mixer's strips made in code with the channel
// names kept in the module, and the mixer scope's set-up and scope plot.
#include "oc_ctl/modpanels/audio/ZCAudioMixerCtlr.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVWaveform.h"

#include <QPointF>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// Both bodies share one width and differ only in height. The audio mixer's 104 points hold four
// strips: the top one starts at 80 and is 18 high, so it ends at 98, and the lowest starts at 14.
constexpr float kMixWidth = 640.0f;
constexpr float kAudioMixHeight = 104.0f;
constexpr float kScopeHeight = 150.0f;

// The audio mixer's body is empty: the panel makes its strips.
void buildAudioMixerBody(ZCLayout& layout)
{
    // The holder is the layout's window and the box inside it takes the role "bodyView". The mixer
    // adds its strips to that box in createBindings.
    auto* holder = new ZCLayoutView();
    holder->resize(int(kMixWidth), int(kAudioMixHeight));
    layout.addWindow(holder);
    addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kMixWidth, kAudioMixHeight));
}

// Three input strips on the left, the mix operators beside them, the scope on the right with
// its source under it, range and rate along the foot.
void buildMixerScopeBody(ZCLayout& layout)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kMixWidth), int(kScopeHeight));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kMixWidth, kScopeHeight));
    const char* names[] = {"chA", "chB", "chC"};
    // The strips start at x = 8, 78 and 148. The last one is 64 wide and ends at 212, which leaves
    // 10 points before the mix operators at 222. The role names are built as prefix plus suffix,
    // such as "chALevelKnob", and the constructor of ZCMixerScopeCtlr looks them up by the same
    // strings, so a name must change in both places.
    for (int i = 0; i < 3; ++i) {
        const float x = 8.0f + 70.0f * float(i);
        const QString n = QString::fromLatin1(names[i]);
        addKitView<ZVLabel>(layout, n + QStringLiteral("Label"), body, QRectF(x, 128, 64, 16));
        addKitView<ZVKnob>(layout, n + QStringLiteral("LevelKnob"), body, QRectF(x + 14, 86, 36, 36));
        addKitView<ZVNumberBox>(layout, n + QStringLiteral("LevelNumBox"), body, QRectF(x + 8, 64, 48, 16));
        addKitView<ZVButton>(layout, n + QStringLiteral("MuteBtn"), body, QRectF(x + 1, 40, 30, 16));
        addKitView<ZVButton>(layout, n + QStringLiteral("SoloBtn"), body, QRectF(x + 33, 40, 30, 16));
    }
    // Frames are y-up, so the label at 128 stands above its button at 108, and the second operator
    // lies below the first.
    addKitView<ZVLabel>(layout, QStringLiteral("mixOp1Label"), body, QRectF(222, 128, 80, 16));
    addKitView<ZVMultiButton>(layout, QStringLiteral("mixOp1MBtn"), body, QRectF(222, 108, 80, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("mixOp2Label"), body, QRectF(222, 84, 80, 16));
    addKitView<ZVMultiButton>(layout, QStringLiteral("mixOp2MBtn"), body, QRectF(222, 64, 80, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("rangeLabel"), body, QRectF(6, 12, 44, 16));
    addKitView<ZVKnob>(layout, QStringLiteral("rangeKnob"), body, QRectF(52, 4, 28, 28));
    addKitView<ZVNumberBox>(layout, QStringLiteral("rangeNumBox"), body, QRectF(84, 12, 44, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("rateLabel"), body, QRectF(136, 12, 36, 16));
    addKitView<ZVNumberBox>(layout, QStringLiteral("rateNumBox"), body, QRectF(174, 12, 40, 16));
    addKitView<ZVLabel>(layout, QStringLiteral("sourceLabel"), body, QRectF(310, 12, 48, 16));
    addKitView<ZVMultiButton>(layout, QStringLiteral("sourceMBtn"), body, QRectF(360, 12, 200, 16));
    // The plot ends at x = 632 and y = 144, inside the 640 by 150 body. Its lower edge at 38
    // clears the source button, whose top is at 28.
    addKitView<ZVWaveform>(layout, QStringLiteral("waveform"), body, QRectF(310, 38, 322, 106));
}

// Runs during static initialisation, so both layouts are known by name before a panel made later
// asks for them. The names must equal the ones the two constructors fall back on when they get an
// empty nibFile.
const bool kMixLayoutsRegistered = [] {
    ZCLayouts::registerLayout(QStringLiteral("AudioMixerProto"), buildAudioMixerBody);
    ZCLayouts::registerLayout(QStringLiteral("MixerScopeProto"), buildMixerScopeBody);
    return true;
}();

// The x and width of each widget of an audio mixer strip, left to right.
struct MixStripFrames {
    // kMixStrip fills these fields by position, so a field added or moved here needs the same
    // change in that list. Each pair is a left edge and a width: the volume slider runs from 418
    // to 558 and its box from 565 to 630.
    float nameX, nameW, muteX, muteW, panCapX, panCapW, panX, panW, panBoxX, panBoxW;
    float volCapX, volCapW, volX, volW, volBoxX, volBoxW;
};
// Narrower sliders than a wide panel would take, so the volume box ends inside the 640-point
// column.
constexpr MixStripFrames kMixStrip{10, 75, 90, 45, 140, 30, 175, 120, 300, 55, 362, 50, 418, 140, 565, 65};

} // namespace

// ---------------- audio mixer ----------------

ZCAudioMixerCtlr::ZCAudioMixerCtlr(const QString& name, const QString& title, const QString& refStr,
                                   const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, nibFile.isEmpty() ? QStringLiteral("AudioMixerProto") : nibFile,
                   QString(), parent)
{
}

// The widget arrays hold plain pointers and nothing is deleted through them here. The strip
// widgets were made with the body view as their parent.
ZCAudioMixerCtlr::~ZCAudioMixerCtlr() = default;

// Makes four strips of eight widgets each and keeps pointers to those that the accessors hand out;
// the "Pan" and "Volume" captions are not kept. Without a body view it makes nothing, and the
// accessors go on returning null. The count of eight matches kTagsPerStrip, so a widget added to
// or dropped from the strip also changes that stride.
void ZCAudioMixerCtlr::createBindings()
{
    ZVBox* body = bodyView();
    if (!body) return;
    const MixStripFrames& f = kMixStrip;
    // The strips sit at y = 80, 58, 36 and 14, each 18 high with a gap of 4. The loop index is
    // also the parameter index of the strip's controls, so strip and module channel stay in step.
    for (int32_t i = 0; i < kChannels; ++i) {
        // Channel 1 on top.
        const float y = 80.0f - 22.0f * float(i), h = 18.0f;
        auto* name = new ZVLabel(QRectF(f.nameX, y, f.nameW, h), body);
        setupLabel(name, QStringLiteral("Input %1").arg(i + 1), 2);
        // Labels are added in channel order, because names_ works with bare indices: setupBindings
        // turns index 0 into "Input 1".
        names_.add(name);
        channelLabels_[size_t(i)] = name;
        auto* mute = new ZVButton(QRectF(f.muteX, y, f.muteW, h), body);
        setupButton(mute, int32_t(kParamMute), i, QStringLiteral("Mute"), 0);
        muteBtns_[size_t(i)] = mute;
        setupLabel(new ZVLabel(QRectF(f.panCapX, y, f.panCapW, h), body), QStringLiteral("Pan"), 2);
        auto* pan = new ZVSlider(QRectF(f.panX, y, f.panW, h), body);
        auto* panBox = new ZVNumberBox(QRectF(f.panBoxX, y, f.panBoxW, h), body);
        // One call ties the slider and its box to the same parameter and index. The last four
        // arguments are minimum, maximum, mode and precision, so pan runs from -1 to 1.
        setupSliderWithNumBox(pan, panBox, int32_t(kParamPan), i, -1.0f, 1.0f, 2, 2);
        panSliders_[size_t(i)] = pan;
        panNumBoxes_[size_t(i)] = panBox;
        setupLabel(new ZVLabel(QRectF(f.volCapX, y, f.volCapW, h), body), QStringLiteral("Volume"), 2);
        auto* vol = new ZVSlider(QRectF(f.volX, y, f.volW, h), body);
        auto* volBox = new ZVNumberBox(QRectF(f.volBoxX, y, f.volBoxW, h), body);
        // Same pairing as pan, with a range of 0 to 110.
        setupSliderWithNumBox(vol, volBox, int32_t(kParamVolume), i, 0.0f, 110.0f, 2, 2);
        volSliders_[size_t(i)] = vol;
        volNumBoxes_[size_t(i)] = volBox;
    }
}

// Runs after createBindings has filled names_ with labels. The fallback text is set before start,
// so that it is in place when the first answer comes in.
void ZCAudioMixerCtlr::setupBindings()
{
    ZCModuleCtlr::setupBindings();
    // The names live in the module: ask for all four and follow every later change. A channel
    // nobody named answers an empty name: its label keeps "Input n".
    names_.setEmptyNameText([](int32_t i) { return QStringLiteral("Input %1").arg(i + 1); });
    names_.start(*this, mm(), kChannels);
}

// The name labels see each event first. An event they take, shown by a true result, does not reach
// the base class.
void ZCAudioMixerCtlr::handleEvent(ostrel_base::Event* event)
{
    if (names_.handleEvent(event)) return;
    ZCModuleCtlr::handleEvent(event);
}

// A view that names_ does not accept for editing falls through to the base class, so other
// editable views keep their usual handling.
void ZCAudioMixerCtlr::editViewItem(ostrel_views::ZVView* view)
{
    if (!names_.editViewItem(*this, view)) ZCModuleCtlr::editViewItem(view);
}

void ZCAudioMixerCtlr::labelHasNewName(ostrel_views::ZVView* view) { names_.labelHasNewName(*this, mm(), view); }

// ---------------- mixer scope ----------------

ZCMixerScopeCtlr::ZCMixerScopeCtlr(const QString& name, const QString& title, const QString& refStr,
                                   const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, nibFile.isEmpty() ? QStringLiteral("MixerScopeProto") : nibFile,
                   QString(), parent)
{
    // Looks up every widget by role once, after the base class has been constructed. A nibFile of
    // the caller's own may lack some roles. Those pointers stay null, which is why createBindings,
    // updateParamId and animate test them before use.
    const char* names[] = {"chA", "chB", "chC"};
    for (int i = 0; i < kInputs; ++i) {
        const QString n = QString::fromLatin1(names[i]);
        Strip& s = ch_[size_t(i)];
        s.label = scopeOutlet<ZVLabel>(n + QStringLiteral("Label"));
        s.knob = scopeOutlet<ZVKnob>(n + QStringLiteral("LevelKnob"));
        s.numBox = scopeOutlet<ZVNumberBox>(n + QStringLiteral("LevelNumBox"));
        s.mute = scopeOutlet<ZVButton>(n + QStringLiteral("MuteBtn"));
        s.solo = scopeOutlet<ZVButton>(n + QStringLiteral("SoloBtn"));
    }
    mixOp1Label_ = scopeOutlet<ZVLabel>(QStringLiteral("mixOp1Label"));
    mixOp1MBtn_ = scopeOutlet<ZVMultiButton>(QStringLiteral("mixOp1MBtn"));
    mixOp2Label_ = scopeOutlet<ZVLabel>(QStringLiteral("mixOp2Label"));
    mixOp2MBtn_ = scopeOutlet<ZVMultiButton>(QStringLiteral("mixOp2MBtn"));
    rangeLabel_ = scopeOutlet<ZVLabel>(QStringLiteral("rangeLabel"));
    rangeKnob_ = scopeOutlet<ZVKnob>(QStringLiteral("rangeKnob"));
    rangeNumBox_ = scopeOutlet<ZVNumberBox>(QStringLiteral("rangeNumBox"));
    rateLabel_ = scopeOutlet<ZVLabel>(QStringLiteral("rateLabel"));
    rateNumBox_ = scopeOutlet<ZVNumberBox>(QStringLiteral("rateNumBox"));
    sourceLabel_ = scopeOutlet<ZVLabel>(QStringLiteral("sourceLabel"));
    sourceMBtn_ = scopeOutlet<ZVMultiButton>(QStringLiteral("sourceMBtn"));
    waveform_ = scopeOutlet<ZVWaveform>(QStringLiteral("waveform"));
}

ZCMixerScopeCtlr::~ZCMixerScopeCtlr() = default;

// The body of this private template stands in this source file, so it can only be instantiated
// from here.
template <class T> T* ZCMixerScopeCtlr::scopeOutlet(const QString& role) const
{
    return zcNamedWidget<T>(bodyView(), role);
}

// Binds what the constructor found and skips the rest one by one. A level or range knob is bound
// only together with its number box, since a single call sets up both.
void ZCMixerScopeCtlr::createBindings()
{
    const QString captions[] = {QStringLiteral("Input A"), QStringLiteral("Input B"), QStringLiteral("Input C")};
    for (int32_t i = 0; i < kInputs; ++i) {
        Strip& s = ch_[size_t(i)];
        if (s.label) setupLabel(s.label, captions[i], 1);
        if (s.knob && s.numBox) setupKnobWithNumBox(s.knob, s.numBox, int32_t(kParamLevel), i, 0.0f, 1.0f, 2, 2);
        if (s.mute) setupButton(s.mute, int32_t(kParamMute), i, QStringLiteral("Mute"), 0);
        if (s.solo) setupButton(s.solo, int32_t(kParamSolo), i, QStringLiteral("Solo"), 0);
    }
    const QStringList ops{QStringLiteral("Add"), QStringLiteral("Mult")};
    if (mixOp1Label_) setupLabel(mixOp1Label_, QStringLiteral("Mix Op 1"), 1);
    if (mixOp1MBtn_) setupMultiButton(mixOp1MBtn_, int32_t(kParamMixOpA), 0, ops);
    if (mixOp2Label_) setupLabel(mixOp2Label_, QStringLiteral("Mix Op 2"), 1);
    if (mixOp2MBtn_) setupMultiButton(mixOp2MBtn_, int32_t(kParamMixOpB), 0, ops);
    if (rangeLabel_) setupLabel(rangeLabel_, QStringLiteral("Range"), 1);
    if (rangeKnob_ && rangeNumBox_)
        setupKnobWithNumBox(rangeKnob_, rangeNumBox_, int32_t(kParamRange), 0, 1.0f, 200.0f, 1, 0);
    if (rateLabel_) setupLabel(rateLabel_, QStringLiteral("Rate"), 1);
    // setupNumBox takes the mode before the range, unlike the paired calls: this is index 0, mode
    // 1, range 10 to 100.
    if (rateNumBox_) setupNumBox(rateNumBox_, int32_t(kParamSpeed), 0, 1, 10.0f, 100.0f);
    if (sourceLabel_) setupLabel(sourceLabel_, QStringLiteral("Source"), 1);
    if (sourceMBtn_)
        setupMultiButton(sourceMBtn_, int32_t(kParamScopeInput), 0,
                         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("AB"),
                          QStringLiteral("Mix"), QStringLiteral("Aux")});
}

// Feeds the plot from parameter reports, then passes the same report on to the base class so that
// the bound controls follow too. That last call is made for a null value as well, and whether or
// not there is a plot.
void ZCMixerScopeCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                     int32_t ignoreTag)
{
    if (value && waveform_) {
        if (paramId == kParamRange) {
            // The range is cut to a whole number and applied on both sides of zero: 12.9 gives a
            // plot from -12 to 12. An integer value is used as it is.
            const float r = value->isFloat() ? float(int32_t(value->getFloat())) : float(value->getInt());
            waveform_->setMinValue(-r);
            waveform_->setMaxValue(r);
            debug("ZCMixerScopeCtlr.updateParamId, new range: %f\n", double(r));
        } else if (paramId == kParamOutputValue) {
            const float v = value->isFloat() ? value->getFloat() : float(value->getInt());
            // Only the height matters for the new point; its x is passed as 0. Drawing waits for
            // animate.
            waveform_->addDataPoint(QPointF(0, v));
        }
    }
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
}

void ZCMixerScopeCtlr::animate()
{
    if (waveform_) waveform_->animate();
    ZCModuleCtlr::animate();
}

} // namespace ostrel_oc_ctl
