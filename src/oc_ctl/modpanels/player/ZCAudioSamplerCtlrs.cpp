/*
 * Builds the bodies of two sample panels in code, one for the sampler and one for the recorder,
 * and binds their controls to module parameters. Each constructor registers its layout under a
 * name and hands that name to the base class; createBindings then looks the widgets up by role and
 * tolerates the absent ones. The picture follows the file: a reported audio file leads handleEvent
 * to request a new picture, and the answer comes back through handleEvent to the waveform view.
 * Roles, parameter numbers and ranges must agree between the layout code and both createBindings
 * methods.
 */
#include "oc_ctl/modpanels/player/ZCAudioSamplerCtlrs.h"

#include "base/Event.h"
#include "base/Integer.h"
#include "base/Object.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/modpanels/player/ZCPanelWaveform.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"

#include <QColor>
#include <QStringList>

#include <optional>
#include <vector>

namespace ostrel_oc_ctl {

namespace {

// The body's size, which the literal frames below are laid out against: the wave block, for
// instance, starts at 4 and is 632 wide, leaving 4 free at the right. Changing the width does not
// move or stretch anything by itself.
constexpr float kSmpWidth = 640;
constexpr float kSmpHeight = 250;

// One body for both: the recorder leaves out the load button, the name, the tuning and the
// envelope (`sampler` false).
void samplerBody(ZCLayout& layout, bool sampler)
{
    const float H = kSmpHeight;
    QWidget* body = addSeqLayoutBody(layout, kSmpWidth, H);
    // Frames are given with their top edge measured downwards from the top of the body, while the
    // layout item wants the lower edge measured upwards, hence the conversion at the end.
    auto add = [&](SeqItemKind k, const char* role, float x, float top, float w, float h) {
        // A caption needs 14 points for its letters; a smaller frame grows about its middle.
        if (k == SeqItemKind::Label && h < 14) {
            // A 12-high caption at 182 becomes 14 high at 181, so its centre stays at 188 and it
            // still lines up with its neighbours.
            top -= (14 - h) / 2;
            h = 14;
        }
        // With H at 250, that same caption gets y = 250 - 181 - 14 = 55. The subtraction must use
        // the grown height, so the caption adjustment has to come first.
        addSeqLayoutItem(layout, body, {k, role, x, H - top - h, w, h});
    };
    using K = SeqItemKind;
    // Blocks are added before the controls that lie on them, as Qt stacks sibling widgets from
    // back to front in the order they are created.
    add(K::Block, "waveBlock", 4, 4, 632, 170);
    if (sampler) {
        add(K::Button, "loadSampleBtn", 12, 10, 56, 18);
        add(K::Label, "sampleLbl", 76, 11, 80, 16);
        add(K::Label, "sampleNameLbl", 156, 11, 472, 16);
    }
    // This frame does not go through the helper, so the flip is written out: the top is 34 and the
    // height 90, giving y = 126. The picture ends at 124 from the top, just above the first slider
    // row.
    addKitView<ZCPanelWaveform>(layout, QStringLiteral("audioWaveform"), body, QRectF(13, H - 34 - 90, 614, 90));
    struct Row {
        const char *label, *slider, *box;
    };
    std::vector<Row> rows;
    // The rows close up by list position. The sampler has three, at 126, 142 and 158, the last
    // ending at 172 inside the wave block, which ends at 174; the recorder has no start row, so
    // its loop start moves up to 126.
    if (sampler) rows.push_back({"startLabel", "startSlider", "startNumBox"});
    rows.push_back({"loopStartLabel", "loopStartSlider", "loopStartNumBox"});
    rows.push_back({"loopEndLabel", "loopEndSlider", "loopEndNumBox"});
    for (size_t i = 0; i < rows.size(); ++i) {
        const float top = 126 + float(i) * 16;
        add(K::Label, rows[i].label, 12, top, 70, 14);
        add(K::Slider, rows[i].slider, 86, top, 446, 14);
        add(K::NumBox, rows[i].box, 540, top, 72, 14);
    }
    // The bottom line in groups, each on a block of its own: tuning and envelope (the sampler
    // only), the levels, then the play switches.
    if (sampler) {
        add(K::Block, "leftBlock", 4, 178, 66, 68);
        add(K::Block, "envelopeBlock", 74, 178, 242, 68);
        add(K::Block, "volumeBlock", 324, 178, 220, 68);
        add(K::Block, "rightBlock", 548, 178, 88, 68);
        add(K::Label, "baseNoteNumLabel", 7, 182, 60, 12);
        add(K::Knob, "baseNoteNumKnob", 24, 196, 26, 26);
        add(K::NumBox, "baseNoteNumNumBox", 9, 226, 56, 14);
        const char* env[5][2] = {{"attackLabel", "attackKnob"}, {"holdLabel", "holdKnob"}, {"decayLabel", "decayKnob"},
                                 {"sustainLabel", "sustainKnob"}, {"releaseLabel", "releaseKnob"}};
        // Columns are 48 apart. Each 46-wide caption and its 26-wide knob share a centre, 76 + 23
        // = 86 + 13 = 99 for the first, and the last caption ends at 314, inside the block's right
        // edge at 316.
        for (int i = 0; i < 5; ++i) {
            add(K::Label, env[i][0], 76 + float(i) * 48, 182, 46, 12);
            add(K::Knob, env[i][1], 86 + float(i) * 48, 198, 26, 26);
        }
    } else {
        // No tuning or envelope: the levels take the left half.
        add(K::Block, "volumeBlock", 4, 178, 312, 68);
        add(K::Block, "rightBlock", 324, 178, 312, 68);
    }
    const char* mix[4][2] = {{"volumeLabel", "volumeKnob"}, {"panLabel", "panKnob"},
                             {"velocitySenseLabel", "velocitySenseKnob"}, {"crossFadeLabel", "crossFadeKnob"}};
    const float mixX = sampler ? 326 : 40;
    // The column counter is separate from the list index so that a skipped knob leaves no gap. In
    // the recorder the velocity knob is passed over, and the cross-fade caption takes column 2 at
    // 40 + 2 * 54 = 148 instead of 202.
    for (int i = 0, col = 0; i < 4; ++i) {
        if (!sampler && i == 2) continue;
        add(K::Label, mix[i][0], mixX + float(col) * 54, 182, 52, 12);
        add(K::Knob, mix[i][1], mixX + 12 + float(col) * 54, 196, 26, 26);
        ++col;
    }
    // The switches form an 80-wide group: the play switch spans it, and two 38-wide buttons with a
    // gap of 4 fill the next line. At 440 the group sits in the middle of the recorder's block,
    // which runs from 324 to 636.
    const float sw = sampler ? 552 : 440;
    add(K::Multi, "playStopMBtn", sw, 184, 80, 18);
    add(K::Button, "loopModeBtn", sw, 206, 38, 16);
    add(K::Button, "autoStartBtn", sw + 42, 206, 38, 16);
    if (sampler) add(K::Button, "constLoopPitchBtn", sw, 226, 38, 16);
}

// Registers the layout at first use and returns its name. It is called while the base class
// arguments are evaluated, so the layout exists before the base constructor receives the name. A
// later call with a known name keeps the first registration, so each name must always go with the
// same flag. The flag is captured by value because the builder may run after this function has
// returned.
QString samplerNib(const char* name, bool sampler)
{
    const QString nib = QString::fromLatin1(name);
    if (!ZCLayouts::hasLayout(nib))
        ZCLayouts::registerLayout(nib, [sampler](ZCLayout& layout) { samplerBody(layout, sampler); });
    return nib;
}

// The set-up calls both panels share, in their order, on the outlets the body has.
struct SmpSetup {
    // The result may be null or of another view type, so callers cast it and test it before use;
    // this lets the bindings cope with a role that a body lacks.
    ostrel_views::ZVBox* body;
    ostrel_views::ZVView* at(const char* role) const { return zcNamedWidget<ostrel_views::ZVView>(body, role); }
};

// Hue, saturation, value and alpha are fractions from 0 to 1. The hue is a part of the full
// circle, so 0.1278 is about 46 degrees, and the accent's 0.6667 is 240 degrees, a greyish blue at
// a saturation of 0.1.
QColor smpAmber() { return QColor::fromHsvF(0.1278f, 1.0f, 0.87f, 1.0f); }
QColor smpAccent() { return QColor::fromHsvF(0.6667f, 0.1f, 0.45f, 1.0f); }

// The amber marks of the playing controls: every knob, slider and switch of the body.
void smpMarkControls(ostrel_views::ZVBox* body)
{
    if (!body) return;
    // The blocks in the accent colour on the sidebar's ground, so the light captions read.
    body->setBackgroundColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3MnSidebar")));
    // The recorder's body has no left or envelope block; the null test passes over them.
    for (const char* role : {"waveBlock", "leftBlock", "envelopeBlock", "volumeBlock", "rightBlock"})
        if (auto* block = zcNamedWidget<ostrel_views::ZVView>(body, role)) {
            block->setBackgroundColor(smpAccent());
            block->setAllCornerStyles(1);
            block->setCornerRadius(10);
        }
    // findChildren searches the whole widget tree below the body, so a control added to the layout
    // later gets the colour without being listed here.
    for (auto* knob : body->findChildren<ostrel_views::ZVKnob*>()) knob->setMainColor(smpAmber());
    for (auto* slider : body->findChildren<ostrel_views::ZVSlider*>()) slider->setMainColor(smpAmber());
    for (auto* multi : body->findChildren<ostrel_views::ZVMultiButton*>()) multi->setMainColor(smpAmber());
}

} // namespace

ZCSamplePicturePanel::ZCSamplePicturePanel(const QString& name, const QString& title, const QString& refStr,
                                           const ostrel_base::EntityId& eid, const QString& bodyNib,
                                           ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, bodyNib, QString(), parent)
{
}

// Asks for the picture with the wanted number of points as the argument. Nothing is returned here:
// the values are taken up in handleEvent when the property is reported.
void ZCSamplePicturePanel::getAudioWaveform()
{
    getProperty(kPropWavePicture, ostrel_base::Integer::create(mm(), kPicturePoints));
}

void ZCSamplePicturePanel::setAudioWaveform(ostrel_base::Object* values)
{
    // The view is found in createBindings; a picture that arrives while there is none is dropped.
    if (waveform_) waveform_->showPicture(values);
}

// Takes the picture for itself, but lets a file report run on to the base class after using it.
// Other events, and a null one, go straight to the base class.
void ZCSamplePicturePanel::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == ostrel_event::PropertyChangedMessage::kPropertyChanged
                        ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                        : nullptr;
    if (message && message->getPropertyId() == kPropWavePicture) {
        // The picture is this panel's alone: it goes no further, also when empty.
        setAudioWaveform(message->getValueObject());
        return;
    }
    if (message && message->getPropertyId() == kPropAudioFile) {
        // A file report whose value is not a string changes neither the name nor the picture, yet
        // still reaches the base class below.
        if (auto* path = dynamic_cast<ostrel_base::String*>(message->getValueObject())) {
            // The bytes are read as UTF-8, the encoding doLoadSampleDialog writes. The picture is
            // requested on every file report, since the one on show may belong to the previous
            // file.
            fileReported(QString::fromUtf8(path->getChars()));
            getAudioWaveform();
        }
    }
    ZCModuleCtlr::handleEvent(event);
}

ZCAudioSamplerCtlr::ZCAudioSamplerCtlr(const QString& name, const QString& title, const QString& refStr,
                                       const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                       ZCController* parent)
    : ZCSamplePicturePanel(name, title, refStr, eid, samplerNib("AudioSamplerProto", true), parent)
{
}

// Sets up the controls first, then fills them from their bindings, and ends by subscribing and
// asking for the current file. That last request starts the chain that shows the name and fetches
// the picture.
void ZCAudioSamplerCtlr::createBindings()
{
    using namespace ostrel_views;
    const SmpSetup s{bodyView()};
    loadBtn_ = dynamic_cast<ZVButton*>(s.at("loadSampleBtn"));
    if (loadBtn_) {
        // The tag is how viewChangedIntValue tells this button from the controls whose tags are
        // passed on as parameters.
        loadBtn_->setTag(kTagLoad);
        loadBtn_->setLabel(QStringLiteral("Load"));
        loadBtn_->setMode(1);
        loadBtn_->setDelegate(this);
    }
    auto* sampleLbl = dynamic_cast<ZVLabel*>(s.at("sampleLbl"));
    sampleNameLbl_ = dynamic_cast<ZVLabel*>(s.at("sampleNameLbl"));
    for (ZVLabel* l : {sampleLbl, sampleNameLbl_}) {
        if (!l) continue;
        l->setJustification(0);
        l->setFontAttrKey(QStringLiteral("ZGroupTitleFont"));
        l->setTextColor(ZVViewManager::instance().getColor(QStringLiteral("Gray9Clr")));
    }
    if (sampleLbl) sampleLbl->setLabel(QStringLiteral("Audio File:"));
    auto label = [&](const char* role, const char* text, int32_t just) {
        if (auto* l = dynamic_cast<ZVLabel*>(s.at(role))) setupLabel(l, QString::fromLatin1(text), just);
    };
    auto knob = [&](const char* role, int32_t param, float min, float max) {
        if (auto* k = dynamic_cast<ZVKnob*>(s.at(role))) setupKnob(k, param, 0, min, max, 2);
    };
    // Slider and number box are bound as a pair to one parameter, so neither is set up if the
    // other is missing. The upper bound is 100 for all three positions.
    auto sliderBox = [&](const char* slider, const char* box, int32_t param, float min) {
        auto* sl = dynamic_cast<ZVSlider*>(s.at(slider));
        auto* nb = dynamic_cast<ZVNumberBox*>(s.at(box));
        if (sl && nb) setupSliderWithNumBox(sl, nb, param, 0, min, 100, 2, 3);
    };
    label("baseNoteNumLabel", "Tuning", 1);
    auto* tune = dynamic_cast<ZVKnob*>(s.at("baseNoteNumKnob"));
    auto* tuneBox = dynamic_cast<ZVNumberBox*>(s.at("baseNoteNumNumBox"));
    if (tune && tuneBox) setupKnobWithNumBox(tune, tuneBox, 441, 0, -60, 60, 2, 2);
    label("startLabel", "Start", 2);
    label("loopStartLabel", "Loop Start", 2);
    label("loopEndLabel", "Loop End", 2);
    sliderBox("startSlider", "startNumBox", 428, 0);
    sliderBox("loopStartSlider", "loopStartNumBox", 429, 0);
    // The loop end starts at 0.01 rather than 0, so this control's range leaves out an end at
    // zero. The recorder uses the same bound.
    sliderBox("loopEndSlider", "loopEndNumBox", 430, 0.01f);
    waveform_ = dynamic_cast<ZCPanelWaveform*>(s.at("audioWaveform"));
    if (waveform_) setupAudioWaveform(waveform_);
    const char* labels[] = {"attackLabel", "holdLabel", "decayLabel", "sustainLabel", "releaseLabel",
                            "volumeLabel", "panLabel", "velocitySenseLabel", "crossFadeLabel"};
    const char* texts[] = {"Attack", "Hold", "Decay", "Sustain", "Release", "Volume", "Pan", "Vel.Sense.", "X-Fade"};
    // The two lists are matched by position and the count is written out, so a new caption needs
    // an entry in both lists and a higher bound here.
    for (size_t i = 0; i < 9; ++i) label(labels[i], texts[i], 1);
    // Four envelope stages share the range -40 to 10; sustain alone runs from 0 to 1.
    knob("attackKnob", 266, -40, 10);
    knob("holdKnob", 269, -40, 10);
    knob("decayKnob", 267, -40, 10);
    knob("sustainKnob", 268, 0, 1);
    knob("releaseKnob", 270, -40, 10);
    // Volume, pan, cross-fade, the loop points and the play, loop and auto switches use the same
    // parameter numbers and ranges in the recorder's createBindings; a change here usually has to
    // be made there too.
    knob("volumeKnob", 437, 0, 120);
    knob("panKnob", 209, -1, 1);
    knob("velocitySenseKnob", 440, 0, 1);
    knob("crossFadeKnob", 453, 0, 1);
    if (auto* play = dynamic_cast<ZVMultiButton*>(s.at("playStopMBtn")))
        setupMultiButton(play, 150, 0, {QStringLiteral("Stop"), QStringLiteral("Play")});
    for (auto [role, param, text] : {std::tuple{"loopModeBtn", 411, "loop"}, std::tuple{"autoStartBtn", 455, "auto"},
                                     std::tuple{"constLoopPitchBtn", 456, "CP"}})
        if (auto* b = dynamic_cast<ZVButton*>(s.at(role))) setupButton(b, param, 0, QString::fromLatin1(text), 0);
    if (waveform_) waveform_->setBorderColor(smpAccent());
    for (const char* role : {"startSlider", "loopStartSlider", "loopEndSlider"})
        if (ZVView* v = s.at(role)) v->setBorderColor(smpAccent());
    smpMarkControls(bodyView());
    updateViewsFromBindings();
    // Subscribing comes before the request, so the panel is already listening when the file is
    // reported.
    subscribeToPropertyChange(kPropWavePicture);
    subscribeToPropertyChange(kPropAudioFile);
    getProperty(kPropAudioFile);
}

void ZCAudioSamplerCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    // Every value of the load button ends here, so its tag is never mistaken for a parameter; just
    // the value 1 opens the dialog.
    if (tag == kTagLoad) {
        if (value == 1) doLoadSampleDialog();
        return;
    }
    viewChangedIndexIntValue(tag, 0, value, 0);
}

void ZCAudioSamplerCtlr::doLoadSampleDialog()
{
    ZCFileDialogRequest request;
    request.title = QStringLiteral("Load Audio Sample");
    request.nameFilters = {QStringLiteral("Audio Files (*.aiff *.aif *.AIF *.wav *.WAV *.sd2 *.SD2)")};
    // A cancelled dialog gives no path, and then neither the module nor the document's edited
    // state is touched. The name label is not set here: it follows when the module reports the
    // property. The temporary UTF-8 buffer lives until the end of the full statement, long enough
    // for the string to be created from it.
    if (std::optional<QString> path = ZCFileDialogs::run(request)) {
        setProperty(kPropAudioFile, nullptr, ostrel_base::String::create(mm(), path->toUtf8().constData()));
        setDocEdited(true);
    }
}

void ZCAudioSamplerCtlr::fileReported(const QString& path)
{
    if (sampleNameLbl_) sampleNameLbl_->setLabel(path);
}

ZCAudioRecorderCtlr::ZCAudioRecorderCtlr(const QString& name, const QString& title, const QString& refStr,
                                         const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                         ZCController* parent)
    : ZCSamplePicturePanel(name, title, refStr, eid, samplerNib("AudioRecorderProto", false), parent)
{
}

// Follows the sampler's order of set-up, value update and subscription, for the controls this body
// has. It does not ask for the current file at the end, so the picture is fetched when a file
// report arrives.
void ZCAudioRecorderCtlr::createBindings()
{
    using namespace ostrel_views;
    const SmpSetup s{bodyView()};
    auto label = [&](const char* role, const char* text, int32_t just) {
        if (auto* l = dynamic_cast<ZVLabel*>(s.at(role))) setupLabel(l, QString::fromLatin1(text), just);
    };
    auto knob = [&](const char* role, int32_t param, float min, float max) {
        if (auto* k = dynamic_cast<ZVKnob*>(s.at(role))) setupKnob(k, param, 0, min, max, 2);
    };
    label("loopStartLabel", "Loop Start", 2);
    label("loopEndLabel", "Loop End", 2);
    // The lower bounds are written as floats so that both tuples have the same type, which the
    // braced list in a range loop requires.
    for (auto [slider, box, param, min] : {std::tuple{"loopStartSlider", "loopStartNumBox", 429, 0.0f},
                                           std::tuple{"loopEndSlider", "loopEndNumBox", 430, 0.01f}}) {
        auto* sl = dynamic_cast<ZVSlider*>(s.at(slider));
        auto* nb = dynamic_cast<ZVNumberBox*>(s.at(box));
        if (sl && nb) setupSliderWithNumBox(sl, nb, param, 0, min, 100, 2, 3);
    }
    waveform_ = dynamic_cast<ZCPanelWaveform*>(s.at("audioWaveform"));
    if (waveform_) setupAudioWaveform(waveform_);
    label("volumeLabel", "Volume", 1);
    label("panLabel", "Pan", 1);
    label("crossFadeLabel", "X-Fade", 1);
    knob("volumeKnob", 437, 0, 120);
    knob("panKnob", 209, -1, 1);
    knob("crossFadeKnob", 453, 0, 1);
    if (auto* play = dynamic_cast<ZVMultiButton*>(s.at("playStopMBtn")))
        setupMultiButton(play, 150, 0, {QStringLiteral("Stop"), QStringLiteral("Play")});
    for (auto [role, param, text] : {std::tuple{"loopModeBtn", 411, "loop"}, std::tuple{"autoStartBtn", 455, "auto"}})
        if (auto* b = dynamic_cast<ZVButton*>(s.at(role))) setupButton(b, param, 0, QString::fromLatin1(text), 0);
    if (waveform_) waveform_->setBorderColor(smpAccent());
    smpMarkControls(bodyView());
    updateViewsFromBindings();
    subscribeToPropertyChange(kPropWavePicture);
    subscribeToPropertyChange(kPropAudioFile);
}

void ZCAudioRecorderCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (tag == kTagLoad) return;
    viewChangedIndexIntValue(tag, 0, value, 0);
}

} // namespace ostrel_oc_ctl
