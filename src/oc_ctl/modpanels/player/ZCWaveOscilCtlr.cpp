/*
 * Runs a wavetable oscillator's panel on two layouts built in code, a body and a detail. The
 * constructor registers both layouts, and createBindings then finds their controls by role and
 * ties them to numbered parameters and properties. What the user does leaves as a property or an
 * event for the module: a picked or dropped file as its path, a build as a bare event. Table
 * names, the file path and the wave picture come back as property messages through handleEvent,
 * and an arriving file path is what sets off the request for a new picture.
 */
#include "oc_ctl/modpanels/player/ZCWaveOscilCtlr.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/Integer.h"
#include "base/Object.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/modpanels/player/ZCAudioPlayerCtlr.h"
#include "oc_ctl/modpanels/player/ZCPanelWaveform.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QStringList>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// The frames below are fitted to these sizes: the left block ends at 316, the right one runs from
// 324 to 636, which leaves 4 points at the edge. Each height is also what OscFromTop measures down
// from, so it must be the one its container was made with.
constexpr float kOscWidth = 640;
constexpr float kOscBodyHeight = 150;
constexpr float kOscDetailHeight = 170;

// Takes frames measured down from the container's top edge and adds them in the layout's own
// coordinates, which count up from the bottom. It holds the layout by reference, so it must not
// outlive the builder's call.
struct OscFromTop {
    ZCLayout& layout;
    QWidget* container;
    float height;
    void add(SeqItemKind k, const char* role, float x, float top, float w, float h) const
    {
        // A caption needs 14 points for its letters; a smaller frame grows about its middle.
        if (k == SeqItemKind::Label && h < 14) {
            // "wavetablesLbl" comes in 12 high at top 8: it moves to 7 and grows to 14, and its
            // middle stays 14 points down. The shift comes first because it needs the old height.
            top -= (14 - h) / 2;
            h = 14;
        }
        // "wavetablesMenu", 18 high at top 22 in the body of 150, gets y = 150 - 22 - 18 = 110.
        addSeqLayoutItem(layout, container, {k, role, x, height - top - h, w, h});
    }
};

// The sound: the wavetable and the offsets on the left, tuning and FM above timbre on the right.
// The absolute and the fine tuning share their place: only one of them shows at a time.
void oscBuildBody(ZCLayout& layout)
{
    const OscFromTop at{layout, addSeqLayoutBody(layout, kOscWidth, kOscBodyHeight), kOscBodyHeight};
    using K = SeqItemKind;
    // The blocks come before the controls that lie on them, as Qt draws later siblings over
    // earlier ones.
    at.add(K::Block, "leftBlock", 4, 4, 312, 142);
    at.add(K::Block, "rightBlock", 324, 4, 312, 70);
    at.add(K::Block, "envelopeBlock", 324, 78, 312, 68);
    at.add(K::Label, "wavetablesLbl", 10, 8, 150, 12);
    at.add(K::Menu, "wavetablesMenu", 10, 22, 150, 18);
    at.add(K::Label, "tuneModeLbl", 176, 8, 90, 12);
    at.add(K::Multi, "tuneModeMBtn", 176, 22, 90, 18);
    at.add(K::Label, "intervalOffsetLbl", 10, 48, 300, 12);
    at.add(K::Multi, "intervalOffsetMBtn", 10, 62, 300, 18);
    at.add(K::Label, "octaveOffsetLbl", 10, 90, 180, 12);
    at.add(K::Multi, "octaveOffsetMBtn", 10, 104, 180, 18);
    // Label, knob and box of a column share a centre line: 330 + 38, 354 + 14 and 333 + 35 all
    // give 368. The next columns stand at 466 and 578 in the same way, so a changed width needs a
    // changed x.
    at.add(K::Label, "coarseTuningLabel", 330, 8, 76, 12);
    at.add(K::Knob, "coarseTuningKnob", 354, 22, 28, 28);
    at.add(K::NumBox, "coarseTuningNumBox", 333, 54, 70, 14);
    // These three frames equal those of the absolute tuning above. updateParamId hides one set or
    // the other, so a move of one has to be made to both.
    at.add(K::Label, "fineTuningLabel", 330, 8, 76, 12);
    at.add(K::Knob, "fineTuningKnob", 354, 22, 28, 28);
    at.add(K::NumBox, "fineTuningNumBox", 333, 54, 70, 14);
    at.add(K::Label, "pitchOffsetAmt1Label", 416, 8, 100, 12);
    at.add(K::Knob, "pitchOffsetAmt1Knob", 452, 22, 28, 28);
    at.add(K::NumBox, "pitchOffsetAmt1NumBox", 431, 54, 70, 14);
    at.add(K::Label, "phaseModAmtLabel", 528, 8, 100, 12);
    at.add(K::Knob, "phaseModAmtKnob", 564, 26, 28, 28);
    at.add(K::Label, "timbreLabel", 330, 82, 76, 12);
    at.add(K::Knob, "timbreKnob", 354, 96, 28, 28);
    at.add(K::NumBox, "timbreNumBox", 333, 128, 70, 14);
    at.add(K::Label, "timbreOffsetAmtLabel", 416, 82, 100, 12);
    at.add(K::Knob, "timbreOffsetAmtKnob", 452, 96, 28, 28);
    at.add(K::NumBox, "timbreOffsetAmtNumBox", 431, 128, 70, 14);
}

// Building a wavetable: the file line, then the slot chooser, the slot's picture and its loop.
void oscBuildDetail(ZCLayout& layout)
{
    const OscFromTop at{layout, addSeqLayoutDetail(layout, kOscWidth, kOscDetailHeight), kOscDetailHeight};
    using K = SeqItemKind;
    at.add(K::Block, "volumeBlock", 4, 4, 632, 26);
    at.add(K::Block, "waveBlock", 4, 34, 632, 132);
    at.add(K::Button, "loadSampleBtn", 10, 8, 50, 18);
    at.add(K::Label, "sampleLbl", 66, 10, 70, 14);
    at.add(K::Label, "sampleNameLbl", 136, 10, 250, 14);
    at.add(K::Button, "importBtn", 392, 8, 56, 18);
    at.add(K::Button, "exportBtn", 452, 8, 56, 18);
    at.add(K::Button, "buildBtn", 512, 8, 118, 18);
    at.add(K::Label, "waveNumLbl", 10, 39, 60, 14);
    at.add(K::Multi, "waveNumMBtn", 72, 37, 330, 18);
    // This frame does not pass through OscFromTop, so the flip is written out: top 58 and height
    // 70 give y = 170 - 58 - 70 = 42.
    addKitView<ZCPanelWaveform>(layout, QStringLiteral("audioWaveform"), at.container,
                                QRectF(13, kOscDetailHeight - 58 - 70, 614, 70));
    // The two loop lines fill the rest of "waveBlock": they run from 132 to 146 and from 150 to
    // 164, and the block ends at 166.
    at.add(K::Label, "loopStartLabel", 10, 132, 40, 14);
    at.add(K::Slider, "loopStartSlider", 54, 132, 480, 14);
    at.add(K::NumBox, "loopStartNumBox", 540, 132, 72, 14);
    at.add(K::Label, "loopEndLabel", 10, 150, 40, 14);
    at.add(K::Slider, "loopEndSlider", 54, 150, 480, 14);
    at.add(K::NumBox, "loopEndNumBox", 540, 150, 72, 14);
}

// Registers the builder under its name the first time and hands the name back, so later panels
// find the layout already there. The lambda copies the function pointer, so the builder can still
// be called after this returns.
QString oscLayout(const char* name, void (*builder)(ZCLayout&))
{
    const QString nib = QString::fromLatin1(name);
    if (!ZCLayouts::hasLayout(nib)) ZCLayouts::registerLayout(nib, [builder](ZCLayout& layout) { builder(layout); });
    return nib;
}

// Both ends count: -7 to 7 gives 15 labels. A start above the end gives an empty list.
QStringList numberLabels(int from, int to)
{
    QStringList labels;
    for (int i = from; i <= to; ++i)
        labels << QString::number(i);
    return labels;
}

} // namespace

// The layout file passed in is ignored. oscLayout runs while the base's arguments are worked out,
// so both layouts are registered before the base constructor starts and can look for them.
ZCWaveOscilCtlr::ZCWaveOscilCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, oscLayout("WaveOscilProto", oscBuildBody),
                   oscLayout("WaveOscilDetail", oscBuildDetail), parent)
{
}

// A control whose role is not found is skipped, so one missing from a layout does not stop the
// others.
void ZCWaveOscilCtlr::createBindings()
{
    ZVBox* body = bodyView();
    ZVBox* detail = detailView();
    // Every outlet by its role, whichever of the two views holds it.
    auto at = [body, detail](const char* role) -> ZVView* {
        ZVView* v = body ? zcNamedWidget<ZVView>(body, role) : nullptr;
        return v || !detail ? v : zcNamedWidget<ZVView>(detail, role);
    };
    ZVViewManager& vm = ZVViewManager::instance();
    const QColor gray9 = vm.getColor(QStringLiteral("Gray9Clr"));
    const QColor gray1 = vm.getColor(QStringLiteral("Gray1Clr"));
    const QColor accent = QColor::fromHsvF(0.6667f, 0.1f, 0.45f, 1.0f);
    const QColor amber = QColor::fromHsvF(0.1278f, 1.0f, 0.87f, 1.0f);
    auto label = [&](const char* role, const char* text, int32_t just) {
        if (auto* l = dynamic_cast<ZVLabel*>(at(role))) setupLabel(l, QString::fromLatin1(text), just);
    };
    // Knob and box are bound to one parameter as a pair; if either is missing, neither is set up.
    auto knobBox = [&](const char* knob, const char* box, int32_t param, float min, float max) {
        auto* k = dynamic_cast<ZVKnob*>(at(knob));
        auto* n = dynamic_cast<ZVNumberBox*>(at(box));
        if (!k || !n) return;
        setupKnobWithNumBox(k, n, param, 0, min, max, 2, 2);
        k->setMainColor(amber);
        k->setBackgroundColor(gray1);
        n->setBackgroundColor(accent);
        n->setDrawBorder(false);
        n->setTextColor(gray9);
    };
    auto multi = [&](const char* role, int32_t param, const QStringList& labels) {
        if (auto* m = dynamic_cast<ZVMultiButton*>(at(role))) {
            setupMultiButton(m, param, 0, labels);
            m->setDrawBorder(false);
            m->setTextColor(gray9);
            m->setCornerRadius(5);
        }
    };
    // The upper end is 100 for both markers and only the lower differs: 0 for the loop's start,
    // 0.01 for its end, which keeps the end above zero.
    auto sliderBox = [&](const char* slider, const char* box, int32_t param, float min) {
        auto* s = dynamic_cast<ZVSlider*>(at(slider));
        auto* n = dynamic_cast<ZVNumberBox*>(at(box));
        if (s && n) setupSliderWithNumBox(s, n, param, 0, min, 100, 2, 3);
    };

    // viewChangedIntValue switches on these fixed tags, and it hears of a click only because this
    // panel is set as the delegate.
    for (auto [role, tag, text] : {std::tuple{"loadSampleBtn", kTagLoad, "Load"},
                                   std::tuple{"exportBtn", kTagExport, "Export"},
                                   std::tuple{"importBtn", kTagImport, "Import"},
                                   std::tuple{"buildBtn", kTagBuild, "Build & Load"}})
        if (auto* b = dynamic_cast<ZVButton*>(at(role))) {
            b->setTag(tag);
            b->setLabel(QString::fromLatin1(text));
            b->setMode(1);
            b->setDelegate(this);
            b->setDrawBorder(false);
            b->setTextColor(gray9);
        }
    auto* sampleLbl = dynamic_cast<ZVLabel*>(at("sampleLbl"));
    // Kept in a member, as handleEvent writes the file's path into it later; it may be null.
    sampleNameLbl_ = dynamic_cast<ZVLabel*>(at("sampleNameLbl"));
    for (ZVLabel* l : {sampleLbl, sampleNameLbl_}) {
        if (!l) continue;
        l->setJustification(0);
        l->setFontAttrKey(QStringLiteral("ZGroupTitleFont"));
        // Light text: the line stands on the accent block.
        l->setTextColor(gray9);
    }
    if (sampleLbl) sampleLbl->setLabel(QStringLiteral("Audio File:"));
    label("wavetablesLbl", "Wave", 1);
    // Only looked up here. It gets its entries and its binding in setupWavetablesMenu, once the
    // table names have come.
    wavetablesMenu_ = dynamic_cast<ZVMenuButton*>(at("wavetablesMenu"));
    label("coarseTuningLabel", "Abs. Tuning", 1);
    knobBox("coarseTuningKnob", "coarseTuningNumBox", 527, 0, 127);
    label("fineTuningLabel", "Fine Tune", 1);
    knobBox("fineTuningKnob", "fineTuningNumBox", 524, -1, 1);
    label("pitchOffsetAmt1Label", "Pitch Offset Amt.", 1);
    knobBox("pitchOffsetAmt1Knob", "pitchOffsetAmt1NumBox", 520, 0, 1);
    label("phaseModAmtLabel", "FM Amount", 1);
    // The layout gives this knob no number box, so knobBox would skip it; it is set up alone, over
    // 0 to 100.
    if (auto* k = dynamic_cast<ZVKnob*>(at("phaseModAmtKnob"))) {
        setupKnob(k, 530, 0, 0, 100, 2);
        k->setMainColor(amber);
        k->setBackgroundColor(gray1);
    }
    label("tuneModeLbl", "Tuning Mode", 1);
    // The order of the labels matters: updateParamId reads 0 as Track and anything else as Free.
    multi("tuneModeMBtn", int32_t(kParamTuningMode), {QStringLiteral("Track"), QStringLiteral("Free")});
    label("intervalOffsetLbl", "Interval", 1);
    multi("intervalOffsetMBtn", 525, numberLabels(-7, 7));
    label("octaveOffsetLbl", "Octave", 1);
    multi("octaveOffsetMBtn", 486, numberLabels(-4, 4));
    label("timbreOffsetAmtLabel", "Offset Amt.", 1);
    knobBox("timbreOffsetAmtKnob", "timbreOffsetAmtNumBox", 523, 0, 1);
    label("timbreLabel", "Timbre", 1);
    knobBox("timbreKnob", "timbreNumBox", 522, 0, 1);
    label("waveNumLbl", "WaveNum:", 1);
    if (auto* m = dynamic_cast<ZVMultiButton*>(at("waveNumMBtn"))) {
        // The slot number is a property and not a parameter, so the multi helper above does not
        // fit and its styling is repeated here.
        setupMultiButtonProperty(m, int32_t(kPropWaveNumber), 0, numberLabels(1, 11));
        m->setDrawBorder(false);
        m->setTextColor(gray9);
        m->setCornerRadius(5);
    }
    label("loopStartLabel", "Start", 2);
    label("loopEndLabel", "End", 2);
    sliderBox("loopStartSlider", "loopStartNumBox", 429, 0);
    sliderBox("loopEndSlider", "loopEndNumBox", 430, 0.01f);

    // The loop markers by hand: the picture's own tag, then one binding for each marker under
    // a tag of its own; no sample-start marker (the slot plays its loop).
    waveform_ = dynamic_cast<ZCPanelWaveform*>(at("audioWaveform"));
    if (waveform_) {
        waveform_->setDelegate(this);
        waveform_->setTag(takeTag());
        ostrel_model::ViewSpec* spec = ostrel_model::AudioWaveformSpec::create(mm());
        spec->setView(waveform_);
        waveform_->setSampleStartTag(0);
        // The counter is read just before each bindParam, so that the marker is told the tag its
        // binding is about to get. Read afterwards, it would already name the next one, and the
        // start marker would answer to the end's tag.
        waveform_->setLoopStartTag(nextTagNum_);
        bindParam(429, 0, spec);
        waveform_->setLoopEndTag(nextTagNum_);
        bindParam(430, 0, spec);
        waveform_->setShowStartMarker(false);
        waveform_->setBorderColor(accent);
    }
    for (const char* role : {"waveBlock", "volumeBlock", "envelopeBlock", "leftBlock", "rightBlock"})
        if (ZVView* block = at(role)) {
            block->setBackgroundColor(accent);
            block->setAllCornerStyles(1);
            block->setCornerRadius(10);
        }
    const QColor sidebar = vm.getColor(QStringLiteral("z3MnSidebar"));
    if (body) body->setBackgroundColor(sidebar);
    if (detail) detail->setBackgroundColor(sidebar);
    // Comes after the bindings because it fills the views from them; a control bound later would
    // miss this refresh.
    updateViewsFromBindings();
    subscribeToPropertyChange(kPropWavePicture);
    subscribeToPropertyChange(kPropAudioFile);
    // The answer builds the wavetable menu. The picture is not asked for here: that happens in
    // handleEvent when a file path arrives.
    getProperty(kPropTableNames);
}

// The four buttons act on the value 1 only. Their other values end here as well and never reach
// the default branch, which passes a bound control's value on as index 0.
void ZCWaveOscilCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    switch (tag) {
    case kTagLoad:
        if (value == 1) doLoadSampleDialog();
        return;
    case kTagExport:
        if (value == 1) doExportDialog();
        return;
    case kTagImport:
        if (value == 1) doImportDialog();
        return;
    case kTagBuild:
        if (value == 1) doWavetableBuild();
        return;
    default: viewChangedIndexIntValue(tag, 0, value, 0);
    }
}

// Shared by the sample dialog, the import dialog and dropped files: the path goes out as UTF-8
// under the given property, and the document counts as edited.
void ZCWaveOscilCtlr::setFileFromUser(uint32_t propertyId, const QString& path)
{
    // The bytes from toUtf8 live only to the end of this statement, so the pointer must not be
    // kept for later use.
    setProperty(propertyId, nullptr, ostrel_base::String::create(mm(), path.toUtf8().constData()));
    setDocEdited(true);
}

void ZCWaveOscilCtlr::doLoadSampleDialog()
{
    ZCFileDialogRequest request;
    request.title = QStringLiteral("Load Audio Sample");
    request.nameFilters = {QStringLiteral("Audio Files (*.aiff *.aif *.AIF *.wav *.WAV *.sd2 *.SD2 *.mp3 *.MP3 "
                                          "*.m4a *.M4A)")};
    // Without a path from the dialog nothing is sent, and the document's edited state stays as it
    // was.
    if (std::optional<QString> path = ZCFileDialogs::run(request)) setFileFromUser(kPropAudioFile, *path);
}

void ZCWaveOscilCtlr::doImportDialog()
{
    ZCFileDialogRequest request;
    request.title = QStringLiteral("Load WaveTable");
    request.nameFilters = {QStringLiteral("WaveTables (*.zwt)")};
    // Import differs from loading a sample only in the property id, and it marks the document as
    // edited too.
    if (std::optional<QString> path = ZCFileDialogs::run(request)) setFileFromUser(kPropImport, *path);
}

void ZCWaveOscilCtlr::doExportDialog()
{
    ZCFileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Save WaveTable");
    request.nameFilters = {QStringLiteral("WaveTables (*.zwt)")};
    request.defaultSuffix = QStringLiteral("zwt");
    if (std::optional<QString> path = ZCFileDialogs::run(request)) {
        // The module writes the file; the project itself does not change.
        setProperty(kPropExport, nullptr, ostrel_base::String::create(mm(), path->toUtf8().constData()));
    }
}

// The event carries no slot or path, just its id.
void ZCWaveOscilCtlr::doWavetableBuild() { sendEvent(kEvBuildWavetable); }

// Judges by the name alone and does not open the file. The suffix is what follows the last dot, in
// capitals: "kick.Wav" gives WAV and passes, while a name without a dot gives an empty suffix and
// is refused.
bool ZCWaveOscilCtlr::canLoadFile(const QString& path)
{
    static const QStringList kTypes = {QStringLiteral("AIF"), QStringLiteral("AIFF"), QStringLiteral("WAV"),
                                       QStringLiteral("SD2"), QStringLiteral("MP3"), QStringLiteral("M4A")};
    return kTypes.contains(QFileInfo(path).suffix().toUpper());
}

void ZCWaveOscilCtlr::viewChangedDraggedFiles(int32_t /*tag*/, int32_t /*index*/, const QStringList& paths,
                                              bool /*fromBrowser*/)
{
    // Only the first path counts: a drop of "notes.txt" and "kick.wav" in that order loads
    // nothing.
    if (!paths.isEmpty() && canLoadFile(paths.first())) setFileFromUser(kPropAudioFile, paths.first());
}

// Only sends the request, with the number of points wanted; the picture itself arrives later in
// handleEvent.
void ZCWaveOscilCtlr::getAudioWaveform()
{
    getProperty(kPropWavePicture, ostrel_base::Integer::create(mm(), kPicturePoints));
}

void ZCWaveOscilCtlr::setAudioWaveform(ostrel_base::Object* values)
{
    if (waveform_) waveform_->showPicture(values);
}

// Builds a whole new menu from the list at each call. With a value that is not a list, or without
// the button, the old menu stays.
void ZCWaveOscilCtlr::setupWavetablesMenu(ostrel_base::Object* names)
{
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(names);
    if (!list || !wavetablesMenu_) return;
    auto menu = std::make_shared<ZVMenu>(0, QSizeF(150, 15));
    for (uint32_t i = 0; i < list->size(); ++i) {
        // An entry that is not a name still takes its place: the tags are the positions.
        auto* name = dynamic_cast<ostrel_base::String*>(list->get(i));
        // With a non-name in the middle of three entries, the last still gets tag 2. Were the
        // middle one skipped, the last would get 1 and choose the wrong table.
        menu->addItemWithTitle(name ? QString::fromUtf8(name->getChars()) : QString(), int32_t(i));
    }
    setupMenu(wavetablesMenu_, int32_t(kParamWavetable), 0, menu);
    // The parameter's value may have been set before the menu had entries, so the button is
    // refreshed now that it can show the name.
    updateSubViewFromBindings(wavetablesMenu_);
}

// Switches the two tuning sets on the way and then lets the base class update the bound views, for
// this parameter as for the others. A null value leaves the sets as they are.
void ZCWaveOscilCtlr::updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                                    int32_t ignoreTag)
{
    if (paramId == kParamTuningMode && value) {
        // The value may come as a float or an integer; a float is cut to a whole number, so 0.0
        // gives Track and 1.0 gives Free.
        const bool track = (value->isFloat() ? int32_t(value->getFloat()) : value->getInt()) == 0;
        ZVBox* body = bodyView();
        for (const char* role : {"coarseTuningLabel", "coarseTuningKnob", "coarseTuningNumBox"})
            if (ZVView* v = body ? zcNamedWidget<ZVView>(body, role) : nullptr) v->setHidden(track);
        for (const char* role : {"fineTuningLabel", "fineTuningKnob", "fineTuningNumBox"})
            if (ZVView* v = body ? zcNamedWidget<ZVView>(body, role) : nullptr) v->setHidden(!track);
    }
    ZCModuleCtlr::updateParamId(paramId, index, value, ignoreTag);
}

// Takes what this panel needs from a property message and then hands the event to the base class,
// except for the picture, which stops here. Events of other types go straight to the base.
void ZCWaveOscilCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == ostrel_event::PropertyChangedMessage::kPropertyChanged
                        ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                        : nullptr;
    if (message) {
        ostrel_base::Object* value = message->getValueObject();
        switch (message->getPropertyId()) {
        case kPropTableNames: setupWavetablesMenu(value); break;
        case kPropWavePicture:
            // The picture is this panel's alone: it goes no further, also when empty.
            setAudioWaveform(value);
            return;
        case kPropAudioFile:
            // A value that is not a string changes neither the label nor the picture.
            if (auto* path = dynamic_cast<ostrel_base::String*>(value)) {
                if (sampleNameLbl_) {
                    // Measured in the font that createBindings gave the label, so that the
                    // shortened path matches the drawn text. At the layout's label width of 250,
                    // the path is given 150.
                    const QFontMetricsF metrics(
                        ZVViewManager::instance().getFontAttrs(QStringLiteral("ZGroupTitleFont")).font);
                    sampleNameLbl_->setLabel(ZCAudioPlayerCtlr::shortenedPath(
                        QString::fromUtf8(path->getChars()), metrics, qreal(sampleNameLbl_->width()) - 100.0));
                }
                // Outside the label check on purpose: a new file needs a new picture even when no
                // label shows its name.
                getAudioWaveform();
            }
            break;
        default: break;
        }
    }
    ZCModuleCtlr::handleEvent(event);
}

} // namespace ostrel_oc_ctl
