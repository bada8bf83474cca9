/*
 * Drives a plug-in panel whose body grows with the number of audio outputs. The count and the
 * output mode arrive as property messages in handleEvent, in either order. A new count makes
 * layoutAudioOutputs replace the output rows, resize the body and have the stack arrange its
 * modules again. The controls of the output stage start hidden, and showOutputMode, called after
 * either message, shows them only once both values are known.
 */
#include "oc_ctl/modpanels/plugin/ZCCvInterfaceAuCtlr.h"

#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"

#include <QList>

#include <algorithm>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// Below the plug-in panel's three lines: the input's routing, then the output stage.
constexpr float kCvBodyHeight = 140;

// Adds this panel's controls to the generic plug-in body, which has to be built first because it
// supplies the container.
void cvBuildBody(ZCLayout& layout)
{
    const float H = kCvBodyHeight;
    QWidget* body = zcAuBuildGenericBody(layout, H);
    auto add = [&](SeqItemKind k, const char* role, float x, float top, float w, float h) {
        // Frames are given from the top and flipped here: "audioInLbl", 16 high at top 86, gets y
        // = 140 - 86 - 16 = 38.
        addSeqLayoutItem(layout, body, {k, role, x, H - top - h, w, h});
    };
    using K = SeqItemKind;
    add(K::Label, "audioInLbl", 12, 86, 70, 16);
    add(K::Menu, "audioInMenu", 88, 85, 150, 18);
    add(K::Menu, "lrsMenu", 244, 85, 44, 18);
    add(K::Label, "outputModeLbl", 12, 114, 130, 16);
    add(K::Label, "outputRangeMinLbl", 146, 114, 52, 16);
    add(K::Knob, "outputRangeMinKnob", 202, 110, 22, 22);
    add(K::NumBox, "outputRangeMinNumBox", 228, 113, 50, 18);
    add(K::Label, "outputRangeMaxLbl", 282, 114, 52, 16);
    add(K::Knob, "outputRangeMaxKnob", 338, 110, 22, 22);
    add(K::NumBox, "outputRangeMaxNumBox", 364, 113, 50, 18);
    add(K::Menu, "polarityMenuBtn1", 422, 113, 66, 18);
    add(K::Menu, "polarityMenuBtn2", 492, 113, 66, 18);
    add(K::Menu, "polarityMenuBtn3", 562, 113, 66, 18);
}

QString cvLayout()
{
    const QString nib = QString::fromLatin1(ZCCvInterfaceAuCtlr::kBodyNib);
    if (!ZCLayouts::hasLayout(nib)) ZCLayouts::registerLayout(nib, [](ZCLayout& layout) { cvBuildBody(layout); });
    return nib;
}

// The shared pointer takes over the raw menu and deletes it with its last copy, so the same menu
// must not be wrapped a second time. Mode 1 is used for the input and 0 for the outputs; without a
// main controller the result is null.
std::shared_ptr<ZVMenu> cvPortMenu(ZCMainCtlr* main, int32_t mode)
{
    return main ? std::shared_ptr<ZVMenu>(static_cast<ZVMenu*>(main->patchbayPortMenuForType(2, mode))) : nullptr;
}

} // namespace

ZCCvInterfaceAuCtlr::ZCCvInterfaceAuCtlr(const QString& name, const QString& title, const QString& refStr,
                                         const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                         ZCController* parent)
    : ZCGenericAuCtlr(name, title, refStr, eid, cvLayout(), QString(), parent)
{
    // Taken before any output row exists. layoutAudioOutputs works out each later height from this
    // one.
    if (bodyView()) baseHeight_ = float(bodyView()->height());
}

ZCCvInterfaceAuCtlr::~ZCCvInterfaceAuCtlr() = default;

// Here i counts from 1. With 13 outputs, i = 2 gives "Out 1-2" and i = 13 gives "Out 23-24"; with
// any other count, i = 1 already gives "Out 1-2".
QString ZCCvInterfaceAuCtlr::outputLabelText(uint32_t i, uint32_t n)
{
    // Thirteen outputs are the unit's pass-through and twelve output pairs.
    if (n == 13) {
        if (i == 1) return QStringLiteral("Audio Thru");
        return QStringLiteral("Out %1-%2").arg(2 * int(i) - 3).arg(2 * int(i) - 2);
    }
    return QStringLiteral("Out %1-%2").arg(2 * int(i) - 1).arg(2 * int(i));
}

// Finds the controls and binds the input side. The output stage is only looked up and hidden here;
// setupOutputStage binds it when the first count comes.
void ZCCvInterfaceAuCtlr::createBindings()
{
    ZCGenericAuCtlr::createBindings();
    ZVBox* body = bodyView();
    const ZVFontAttrs& narrow = ZVViewManager::instance().getFontAttrs(QStringLiteral("NarrowFont2"));
    audioInLbl_ = zcNamedWidget<ZVLabel>(body, "audioInLbl");
    audioInMenu_ = zcNamedWidget<ZVMenuButton>(body, "audioInMenu");
    lrsMenu_ = zcNamedWidget<ZVMenuButton>(body, "lrsMenu");
    outputModeLbl_ = zcNamedWidget<ZVLabel>(body, "outputModeLbl");
    outputRangeMinLbl_ = zcNamedWidget<ZVLabel>(body, "outputRangeMinLbl");
    outputRangeMinKnob_ = zcNamedWidget<ZVKnob>(body, "outputRangeMinKnob");
    outputRangeMinNumBox_ = zcNamedWidget<ZVNumberBox>(body, "outputRangeMinNumBox");
    outputRangeMaxLbl_ = zcNamedWidget<ZVLabel>(body, "outputRangeMaxLbl");
    outputRangeMaxKnob_ = zcNamedWidget<ZVKnob>(body, "outputRangeMaxKnob");
    outputRangeMaxNumBox_ = zcNamedWidget<ZVNumberBox>(body, "outputRangeMaxNumBox");
    // The roles count from 1 and the array from 0.
    for (int i = 0; i < 3; ++i)
        polarity_[i] = zcNamedWidget<ZVMenuButton>(body, QStringLiteral("polarityMenuBtn%1").arg(i + 1));
    if (audioInLbl_) setupLabel(audioInLbl_, QStringLiteral("Audio In"), 2);
    if (audioInMenu_) {
        setupPortMenu(audioInMenu_, int32_t(kParamAudioIn), cvPortMenu(mainCtlr(), 1), 2, 1);
        audioInMenu_->setFontAttrs(narrow);
    }
    if (lrsMenu_) setupMenuProperty(lrsMenu_, int32_t(kPropInputChannelMode), 0, QStringLiteral("lrs"));
    // The output stage shows once the unit's outputs are known.
    for (ZVView* v : std::initializer_list<ZVView*>{outputModeLbl_, outputRangeMinLbl_, outputRangeMinKnob_,
                                                    outputRangeMinNumBox_, outputRangeMaxLbl_, outputRangeMaxKnob_,
                                                    outputRangeMaxNumBox_, polarity_[0], polarity_[1], polarity_[2]})
        hideIfVisible(v);
}

void ZCCvInterfaceAuCtlr::setupBindings()
{
    ZCGenericAuCtlr::setupBindings();
    // Subscribed before asking, so that a change in between is not missed.
    subscribeToPropertyChange(kPropOutputCount);
    subscribeToPropertyChange(kPropOutputMode);
    subscribeToPropertyChange(kPropInputChannelMode);
    // Asked as well: the rows and the output stage need the values the module has now.
    getProperty(kPropOutputCount);
    getProperty(kPropOutputMode);
}

void ZCCvInterfaceAuCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == kPropertyChanged
                        ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                        : nullptr;
    // Only integer values matter here; any other event or value just goes on to the base class.
    auto* value = message ? dynamic_cast<ostrel_base::Integer*>(message->getValueObject()) : nullptr;
    if (message && value) {
        if (message->getPropertyId() == kPropOutputMode) {
            outputMode_ = value->getValue();
            showOutputMode();
        } else if (message->getPropertyId() == kPropOutputCount) {
            // A count no unit has is ignored; the same count again changes nothing.
            const int32_t n = value->getValue();
            // The range is checked while the number is still signed, as a negative one would turn
            // huge when cast. The first count passes whatever numAudioOutputs_ holds, so even 0
            // gets its layout.
            if (n >= 0 && n <= int32_t(kMaxOutputs) && (!outputsLaidOut_ || uint32_t(n) != numAudioOutputs_)) {
                numAudioOutputs_ = uint32_t(n);
                layoutAudioOutputs();
            }
        }
    }
    ZCGenericAuCtlr::handleEvent(event);
}

void ZCCvInterfaceAuCtlr::showOutputMode()
{
    // A negative mode means that none has arrived yet.
    if (!outputsLaidOut_ || outputMode_ < 0) return;
    const std::initializer_list<ZVView*> stage{outputRangeMinLbl_, outputRangeMinKnob_, outputRangeMinNumBox_,
                                               outputRangeMaxLbl_, outputRangeMaxKnob_, outputRangeMaxNumBox_,
                                               polarity_[0],       polarity_[1],        polarity_[2]};
    if (numAudioOutputs_ >= 4) {
        // A unit of many outputs runs them all one way: nothing to show.
        hideIfVisible(outputModeLbl_);
        for (ZVView* v : stage) hideIfVisible(v);
        return;
    }
    showIfNotVisible(outputModeLbl_);
    // Any mode but 0 counts as AC. In DC the mode label stays and the other nine controls go.
    const bool ac = outputMode_ != 0;
    if (outputModeLbl_) outputModeLbl_->setLabel(ac ? QStringLiteral("OutputMode : AC") : QStringLiteral("OutputMode : DC"));
    // The range and polarity matter to the AC stage only; they come back when AC does.
    for (ZVView* v : stage) ac ? showIfNotVisible(v) : hideIfVisible(v);
}

void ZCCvInterfaceAuCtlr::setupOutputStage()
{
    // layoutAudioOutputs comes here at every new count, and a second pass would bind the same
    // controls again.
    if (stageSetUp_) return;
    stageSetUp_ = true;
    if (outputModeLbl_) setupLabel(outputModeLbl_, QStringLiteral("Output Mode"), 2);
    if (outputRangeMinLbl_) setupLabel(outputRangeMinLbl_, QStringLiteral("Min Out"), 2);
    if (outputRangeMinKnob_ && outputRangeMinNumBox_)
        setupKnobWithNumBox(outputRangeMinKnob_, outputRangeMinNumBox_, 257, 0, 0, 1, 2, 3);
    if (outputRangeMaxLbl_) setupLabel(outputRangeMaxLbl_, QStringLiteral("Max Out"), 2);
    if (outputRangeMaxKnob_ && outputRangeMaxNumBox_)
        setupKnobWithNumBox(outputRangeMaxKnob_, outputRangeMaxNumBox_, 258, 0, 0, 1, 2, 3);
    // The three menus share parameter 551 and differ by index, 0 to 2.
    for (int i = 0; i < 3; ++i)
        if (polarity_[i]) setupMenu(polarity_[i], 551, i, QStringLiteral("Polarity"));
}

// Replaces the output rows to match numAudioOutputs_. Without a body it leaves before
// outputsLaidOut_ is set, so the same count can try again.
void ZCCvInterfaceAuCtlr::layoutAudioOutputs()
{
    ZVBox* body = bodyView();
    if (!body) return;
    outputsLaidOut_ = true;
    // Asked once: every layout's rows share the one menu.
    if (!outputPortMenuAsked_) outputPortMenu_ = cvPortMenu(mainCtlr(), 0);
    // Set even when no menu came back, so a null answer is not asked for again.
    outputPortMenuAsked_ = true;
    setupOutputStage();

    // The rows of an earlier count go, bindings and all; their tags are handed to the new rows.
    std::vector<OutputRow> previous = std::move(outputs_);
    outputs_.clear();
    for (OutputRow& row : previous) {
        // The bindings go before the widgets, so none is left pointing at a deleted view. The tags
        // in previous stay readable for the new rows; its label and menu pointers do not.
        removeBindingForTag(row.menuTag);
        removeBindingForTag(row.labelTag);
        delete row.label;
        delete row.menu;
    }
    const uint32_t n = numAudioOutputs_;
    // Rounds up to full rows of three: 0 outputs need 0 rows, 3 need 1, 4 need 2 and 13 need 5.
    const uint32_t rows = (n + 2) / 3;
    const float oldHeight = float(body->height());
    // Built on baseHeight_ and not on the present height, so repeated changes do not add up.
    const float newHeight = baseHeight_ + float(rows) * kRowHeight;
    const float delta = newHeight - oldHeight;
    if (delta != 0) {
        // The body keeps its controls along its top edge: they move up by what it grows.
        const QList<ZVView*> kept = body->findChildren<ZVView*>(QString(), Qt::FindDirectChildrenOnly);
        body->setFrameSize(QSizeF(body->width(), newHeight));
        for (ZVView* v : kept) {
            QRectF f = v->frame();
            f.moveTop(f.top() + qreal(delta));
            v->setFrame(f);
        }
    }
    const ZVFontAttrs& narrow = ZVViewManager::instance().getFontAttrs(QStringLiteral("NarrowFont2"));
    QList<QWidget*> made;
    // The first row sits highest, in the space the body grew by; each later row 20 points lower,
    // the last 10 points above the bottom edge.
    float x = 10;
    // With two rows the first sits at 2 * 20 + 10 - 20 = 30 and the second at 10.
    float y = float(rows) * kRowHeight + 10 - kRowHeight;
    for (uint32_t i = 1; i <= n; ++i) {
        OutputRow row;
        const bool reuse = i <= previous.size();
        row.label = new ZVLabel(QRectF(x, y, kLabelWidth, 15), body);
        row.label->setFontAttrs(narrow);
        // Tags come from the running counter. For a row that existed before, the counter is set
        // back to the old tags and restored afterwards, so that later bindings do not get numbers
        // already in use.
        const int32_t saved = nextTagNum_;
        if (reuse) nextTagNum_ = previous[i - 1].labelTag;
        row.labelTag = nextTagNum_;
        setupLabel(row.label, outputLabelText(i, n), 2);
        if (reuse) nextTagNum_ = previous[i - 1].menuTag;
        row.menuTag = nextTagNum_;
        row.menu = new ZVMenuButton(QRectF(x + kLabelWidth + 1, y, kMenuWidth, 18), body);
        row.menu->setFontAttrs(narrow);
        // Output 1 uses kFirstOutputParam itself, and each further output the next id.
        setupPortMenu(row.menu, int32_t(kFirstOutputParam + i - 1), outputPortMenu_, 2, 0);
        if (reuse) nextTagNum_ = saved;
        // Qt keeps a child hidden if it is added to a parent that is already visible, until it is
        // shown.
        row.label->show();
        row.menu->show();
        made.append(row.label);
        made.append(row.menu);
        outputs_.push_back(row);
        x += kColumnStep;
        if (i % 3 == 0) {
            x = 10;
            y -= kRowHeight;
        }
    }
    // The new controls hold no values yet; only they need the refresh.
    updateSubViewsFromBindings(made);
    // The count alone can change the stage: going from 2 outputs to 4 hides it.
    showOutputMode();
    // Comes last, when the body has its final height, so the stack can place the modules around
    // it.
    if (ZCStackCtlr* stack = stackCtlr()) stack->layoutModules(0);
}

} // namespace ostrel_oc_ctl
