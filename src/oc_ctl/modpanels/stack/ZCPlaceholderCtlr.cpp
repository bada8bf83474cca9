/*
 * Shows a placeholder's name and close button, and decides which module identifiers fit its slot.
 * The deciding number isn't known at construction: the constructor sets it to 0 and asks for the
 * property, and handleEvent() stores the value when a change message brings it. Until then
 * isPlaceholderFor() refuses everything. A press of the close button comes back through
 * viewChangedIndexIntValue(), which asks the group above the stack for an undoable delete.
 */
#include "oc_ctl/modpanels/stack/ZCPlaceholderCtlr.h"

#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

namespace {

// These three lists hold identifiers that must match whole; the plug-in kinds are found by a
// marker inside the identifier in placeholderTypeAccepts().
constexpr const char* kSequencers[] = {"Ostl_MonoNote", "Ostl_PolyNote",  "Ostl_DrumSeq",
                                       "Ostl_ChordSeq", "Ostl_MatrixSeq", "Ostl_MatrixArp"};
constexpr const char* kInstruments[] = {"Ostl_AudioPlayer", "Ostl_DrumKit", "Ostl_LiveSampler", "Ostl_ZarizaZez",
                                        "Ostl_DlsSynth"};
constexpr const char* kEffects[] = {"Ostl_RingMod",           "Ostl_PanVol",           "Ostl_MultiFilter",
                                    "Ostl_AudioMixer",        "Ostl_AudioDelay",       "Ostl_PingPong",
                                    "Ostl_Cu_aufx_mrev_appl", "Ostl_Cu_aufx_tmpt_appl", "Ostl_Cu_aufx_dcmp_appl"};

// N is deduced from the array, so a list can grow with no count to keep in step. The comparison is
// exact and minds case: "Ostl_PanVol" matches, "ostl_panvol" doesn't.
template <size_t N> bool listed(const char* const (&list)[N], const QString& refStr)
{
    for (const char* ref : list)
        if (refStr == QLatin1String(ref)) return true;
    return false;
}

} // namespace

// The nib name passed in is ignored; the body is always built from kBodyNib.
ZCPlaceholderCtlr::ZCPlaceholderCtlr(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                     ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, QString::fromLatin1(kBodyNib), QString(), parent)
{
    ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    const QColor bg = vm.getColor(QStringLiteral("MedDarkBgColor"));
    // The children are found by object name, and either may be absent, so both pointers can stay
    // null for the life of the panel.
    if (bodyView()) {
        bodyView()->setBackgroundColor(bg);
        labelView_ = bodyView()->findChild<ostrel_views::ZVLabel*>(QStringLiteral("labelView"));
        closeBtn_ = bodyView()->findChild<ostrel_views::ZVButton*>(QStringLiteral("closeBtn"));
    }
    if (labelView_) {
        labelView_->setLabel(name);
        labelView_->setFontAttrKey(QStringLiteral("Placeholder"));
        labelView_->setJustification(1);
    }
    if (closeBtn_) {
        // viewChangedIndexIntValue() tells this button from other views by the tag alone, so the
        // tag is set before the delegate.
        closeBtn_->setTag(kTagClose);
        closeBtn_->setIntValue(0);
        closeBtn_->setDelegate(this);
        closeBtn_->setMode(1);
        closeBtn_->setBackgroundColor(bg);
        closeBtn_->setBorderColor(bg);
        closeBtn_->setViewStyle(0);
        closeBtn_->setOnIconType(15);
        closeBtn_->setOffIconType(15);
    }
    // Reset before the request below, so that an answer arriving during getProperty() isn't
    // overwritten.
    placeholderType_ = 0;
    updateViewsFromBindings();
    getProperty(kPropPlaceholderType);
}

ZCPlaceholderCtlr::~ZCPlaceholderCtlr() = default;

// For example, "Ostl_DrumKit" fits type 2 through the list, and an identifier with "aumu_"
// anywhere in it fits type 2 without being listed. Neither "Ostl_DrumKit" nor an empty identifier
// fits type 3.
bool ZCPlaceholderCtlr::placeholderTypeAccepts(int32_t type, const QString& refStr)
{
    if (refStr.isEmpty()) return false;
    switch (type) {
    case 1: return listed(kSequencers, refStr);
    case 2: return refStr.contains(QLatin1String("aumu_")) || listed(kInstruments, refStr);
    case 3:
        return refStr.contains(QLatin1String("aufx_")) || refStr.contains(QLatin1String("aumf_")) ||
               listed(kEffects, refStr);
    default: return false;
    }
}

bool ZCPlaceholderCtlr::isPlaceholderFor(const QString& refStr)
{
    // The temporary from toUtf8() lives until the end of this statement, so its data pointer is
    // valid for the call only and must not be kept.
    debug("ZCPlaceholderCtlr isPlaceholderFor, type: %d ref: %s\n", int(placeholderType_), refStr.toUtf8().constData());
    return placeholderTypeAccepts(placeholderType_, refStr);
}

void ZCPlaceholderCtlr::resizeBy(float delta)
{
    if (!bodyView()) return;
    // The delta counts from the base height, not from the present one, so calls don't add up: 50
    // gives 150, and a later 20 gives 120.
    const float h = kBaseHeight + delta;
    bodyView()->setFrameSize(QSizeF(bodyView()->width(), h));
    // Kit views keep their distance to the bottom: the name and the button go back under the top.
    const float w = float(bodyView()->width());
    // With h = 150 and w = 300 the label sits at y = 108, 34 high, and the button at x = 274, y =
    // 126, 16 high; both end at 142, 8 below the top edge.
    if (labelView_) labelView_->setFrame(QRectF(60, h - 42, w - 120, 34));
    if (closeBtn_) closeBtn_->setFrame(QRectF(w - 26, h - 24, 16, 16));
}

void ZCPlaceholderCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (change && event->getType() == 3001 && change->getPropertyId() == kPropPlaceholderType) {
        // A value that isn't an Integer leaves the known type alone, yet the message still counts
        // as handled and doesn't reach the base class.
        if (auto* type = dynamic_cast<ostrel_base::Integer*>(change->getValueObject()))
            placeholderType_ = type->getValue();
        return;
    }
    ZCModuleCtlr::handleEvent(event);
}

void ZCPlaceholderCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    if (tag != kTagClose) {
        ZCModuleCtlr::viewChangedIndexIntValue(tag, index, value, modFlags);
        return;
    }
    // A momentary button reports the press and the release: the press deletes.
    if (value == 0) return;
    // The group is reached through the stack; if either is missing, the press does nothing.
    ZCStackCtlr* stack = stackCtlr();
    if (ZCGroupCtlr* group = stack ? stack->parentGroupCtlr() : nullptr) group->deleteModuleUndoably(moduleEid(), moduleName());
}

} // namespace ostrel_oc_ctl
