/*
 * Builds the status window in code, registers it as a layout, and keeps its labels in step with
 * the records of one remote manager. The constructor loads the layout, fills in placeholder texts,
 * then subscribes to the manager property and asks for it. The answer reaches handleEvent, which
 * hands it to setupForRemoteManager, and that subscribes to the status property of the manager
 * named. Each accepted record redraws the labels in updateFromRemoteStatus, whether or not the
 * window is on screen. remoteMgrEid_ links these steps: it decides which records are accepted and
 * which subscription has to be withdrawn.
 */
#include "oc_ctl/windows/remote/ZCRemoteCtlr.h"

#include "base/EntityRef.h"
#include "base/Event.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ParamMeta.h"
#include "model/remote/RemoteStatus.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/decor/ZVLabel.h"

#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_model::ParamMeta;
using ostrel_model::RemoteStatus;
using namespace ostrel_views;

namespace {

constexpr float kHudWidth = 410;
constexpr float kHudHeight = 124;

// The content box filling the panel, the captions and values of the stack, module, page and
// section in two rows above the parameter labels (which layoutParamLabels places).
void buildRemoteProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("hudPanel"), QSize(int(kHudWidth), int(kHudHeight)),
                                           QStringLiteral("Remote Status"));
    auto* box = addKitView<ZVBox>(layout, QStringLiteral("boxView"), panel, QRectF(0, 0, kHudWidth, kHudHeight));
    // The frames count y upwards from the bottom of the box. The rows at 98 and 74 therefore lie
    // above the parameter labels at 45 and 20, and the upper one ends at 118 of the 124 available.
    const struct {
        const char* role;
        QRectF frame;
    } labels[] = {
        {"currGroupLbl", QRectF(5, 98, 60, 20)},     {"groupLbl", QRectF(70, 98, 130, 20)},
        {"currModuleLbl", QRectF(200, 98, 65, 20)},  {"moduleLbl", QRectF(270, 98, 135, 20)},
        {"currPageLbl", QRectF(5, 74, 60, 20)},      {"pageLbl", QRectF(70, 74, 60, 20)},
        {"currSectionLbl", QRectF(200, 74, 65, 20)}, {"sectionLbl", QRectF(270, 74, 100, 20)},
    };
    for (const auto& label : labels)
        addKitView<ZVLabel>(layout, QString::fromLatin1(label.role), box, label.frame);
}

// The initialiser runs during static initialisation, so the layout name is known by the time a
// controller loads it. The constant itself carries no information; the constructor mentions it
// only to mark it as used.
const bool kRemoteLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCRemoteCtlr::kLayoutName), buildRemoteProto);
    return true;
}();

} // namespace

ZCRemoteCtlr::ZCRemoteCtlr(ZCMainCtlr* mainCtlr) : ZCController(mainCtlr)
{
    (void)kRemoteLayoutRegistered;
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    hudPanel_ = layout_->outletAs<ZCLayoutPanel>(QStringLiteral("hudPanel"));
    boxView_ = layout_->outletAs<ZVBox>(QStringLiteral("boxView"));
    if (hudPanel_) {
        hudPanel_->setWindowFlag(Qt::Tool);
        // Closing the window by its own button does not pass through hideHUD, so the flag is
        // cleared here. Otherwise the next toggleHUD would take the closed window for a visible
        // one and hide it again.
        hudPanel_->setCloseHandler([this] {
            hudVisible_ = false;
            return true;
        });
    }
    if (boxView_) {
        boxView_->setBackgroundColor(ZVViewManager::instance().getColor(QStringLiteral("Gray1Clr")));
        boxView_->setDrawBackground(true);
    }
    paramNames_.reserve(size_t(numParams_));
    paramValues_.reserve(size_t(numParams_));
    // Needs boxView_, so it has to follow the outlet lookups above.
    layoutParamLabels();
    auto outlet = [this](const char* role) { return layout_->outletAs<ZVLabel>(QString::fromLatin1(role)); };
    currGroupLbl_ = outlet("currGroupLbl");
    groupLbl_ = outlet("groupLbl");
    currModuleLbl_ = outlet("currModuleLbl");
    moduleLbl_ = outlet("moduleLbl");
    currPageLbl_ = outlet("currPageLbl");
    pageLbl_ = outlet("pageLbl");
    currSectionLbl_ = outlet("currSectionLbl");
    sectionLbl_ = outlet("sectionLbl");
    setupCaption(currGroupLbl_, QStringLiteral("Stack:"), ZVLabel::kRight);
    setupCaption(groupLbl_, QStringLiteral("<Stack>"), 0);
    setupCaption(currModuleLbl_, QStringLiteral("Module:"), ZVLabel::kRight);
    setupCaption(moduleLbl_, QStringLiteral("<Mod>"), 0);
    setupCaption(currPageLbl_, QStringLiteral("Page:"), ZVLabel::kRight);
    setupCaption(pageLbl_, QStringLiteral("<Page>"), 0);
    setupCaption(currSectionLbl_, QStringLiteral("Section:"), ZVLabel::kRight);
    setupCaption(sectionLbl_, QStringLiteral("Sec"), 0);
    // Without a main controller the window is complete but follows nothing and keeps its
    // placeholder texts.
    if (!mainCtlr) return;
    mainCtlr->setupController(this, 0);
    setParent(mainCtlr);
    // The engine announces the manager whenever it sets one up; the first answer may be none.
    subscribeToPropertyChange(kPropStatusRemoteManager, mainCtlr->engineEid());
    getPropertyForEntity(kPropStatusRemoteManager, mainCtlr->engineEid());
}

ZCRemoteCtlr::~ZCRemoteCtlr()
{
    // The subscriptions can only be withdrawn while the main controller and the domain are still
    // there. Both go: the one on the engine and the one on the manager followed last.
    if (mainCtlr() && domain()) {
        unsubscribeToPropertyChange(kPropStatusRemoteManager, mainCtlr()->engineEid());
        stopFollowing();
    }
    layout_.reset();
}

void ZCRemoteCtlr::setupCaption(ZVLabel* label, const QString& text, int32_t justification)
{
    if (!label) return;
    label->setLabel(text);
    label->setJustification(justification);
    label->setFontAttrKey(QStringLiteral("ZHud1Font"));
}

void ZCRemoteCtlr::layoutParamLabels()
{
    // A second call returns here, so the labels are not made twice. Without a box none are made,
    // and the two label getters then return null.
    if (!boxView_ || !paramNames_.empty()) return;
    const float boxWidth = float(boxView_->width());
    // The width is truncated so that each label starts on a whole pixel. With a box of 410 and 8
    // parameters the step is (410 - 10) / 8 = 50: the first label starts at 10, the last at 360
    // and, being 40 wide, ends at 400.
    const float labelWidth = std::trunc((boxWidth - 10.0f) / float(numParams_));
    debug("ZCRemoteCtlr layoutParams, numParams: %d boxWidth: %f labelWidth: %f\n", int(numParams_), double(boxWidth),
          double(labelWidth));
    for (int32_t i = 0; i < numParams_; ++i) {
        const float x = float(i) * labelWidth + 10.0f;
        auto* name = new ZVLabel(QRectF(x, 45, labelWidth - 10.0f, 20), boxView_);
        // The set-up call writes a text of its own, so the placeholder has to be set after it.
        setupParamNameLabel(name);
        name->setLabel(QStringLiteral("Param"));
        auto* value = new ZVLabel(QRectF(x, 20, labelWidth - 10.0f, 20), boxView_);
        setupParamValueLabel(value);
        value->setLabel(QStringLiteral("Val"));
        name->show();
        value->show();
        // Both vectors grow together, so one index names the same knob in each;
        // updateFromRemoteStatus relies on this when it checks only the size of the names.
        paramNames_.push_back(name);
        paramValues_.push_back(value);
    }
}

void ZCRemoteCtlr::setupParamNameLabel(ZVLabel* label)
{
    label->setLabel(QStringLiteral("ParamName"));
    label->setJustification(ZVLabel::kCenter);
    label->setFontAttrKey(QStringLiteral("ZSmallWhiteLabelFont"));
}

void ZCRemoteCtlr::setupParamValueLabel(ZVLabel* label)
{
    label->setLabel(QStringLiteral("ParamName"));
    label->setJustification(ZVLabel::kCenter);
    label->setFontAttrKey(QStringLiteral("ZSmallWhiteLabelFont"));
}

ZVLabel* ZCRemoteCtlr::paramNameLabel(int32_t i) const
{
    return i >= 0 && size_t(i) < paramNames_.size() ? paramNames_[size_t(i)] : nullptr;
}

ZVLabel* ZCRemoteCtlr::paramValueLabel(int32_t i) const
{
    return i >= 0 && size_t(i) < paramValues_.size() ? paramValues_[size_t(i)] : nullptr;
}

// ---- showing ----

void ZCRemoteCtlr::toggleHUD()
{
    // Goes by the flag and not by the widget's own state, so any new way to open or close the
    // window must keep hudVisible_ right.
    if (hudVisible_)
        hideHUD();
    else
        showHUD();
}

void ZCRemoteCtlr::showHUD()
{
    debug("ZCRemoteCtlr showHUD\n");
    if (hudPanel_) {
        hudPanel_->show();
        hudPanel_->raise();
    }
    hudVisible_ = true;
}

void ZCRemoteCtlr::hideHUD()
{
    if (hudPanel_) hudPanel_->hide();
    hudVisible_ = false;
}

// ---- the manager ----

void ZCRemoteCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (change && change->getPropertyId() == kPropStatusRemoteManager) {
        setupForRemoteManager(change->getValueObject());
        return;
    }
    if (change && change->getPropertyId() == kPropRemoteStatus) {
        // Only the records of the manager followed now (an answer of an earlier one may still
        // be on its way).
        if (remoteMgrEid_ && change->getSource() == remoteMgrEid_->entityId())
            updateFromRemoteStatus(change->getValueObject());
        return;
    }
    // Property changes other than these two, and all other kinds of event, are left to the base
    // class.
    ZCController::handleEvent(event);
}

void ZCRemoteCtlr::stopFollowing()
{
    // Only the subscription ends here. remoteMgrEid_ keeps the old id until the caller replaces
    // it, and before the first manager there is nothing to withdraw.
    if (remoteMgrEid_) unsubscribeToPropertyChange(kPropRemoteStatus, *remoteMgrEid_);
}

void ZCRemoteCtlr::setupForRemoteManager(ostrel_base::Object* entityRef)
{
    debug("ZCRemoteCtrlr setupForRemoteManager\n");
    auto* ref = dynamic_cast<ostrel_base::EntityRef*>(entityRef);
    // An answer without a manager leaves the one followed now in place, together with what the
    // labels show.
    if (!ref) return;
    const ostrel_base::EntityId eid = ref->getEntityId();
    // The same manager announced again needs no new subscription, only a fresh record to draw
    // from.
    if (remoteMgrEid_ && remoteMgrEid_->entityId() == eid) {
        getProperty(kPropRemoteStatus);
        return;
    }
    // Must come before remoteMgrEid_ is overwritten, since it unsubscribes from the id stored
    // there.
    stopFollowing();
    remoteMgrEid_ = OZR_Z3A_ZMEntityId(eid);
    debug("ZCRemoteCtlr, got remote mgr eid: %d.%d.%d\n", int(eid.domain), int(eid.scope), int(eid.id));
    // The subscribe and get calls below name no entity, so the target has to be the new manager
    // before they run.
    setTargetEid(eid);
    subscribeToPropertyChange(kPropRemoteStatus);
    getProperty(kPropRemoteStatus);
}

ZCGroupCtlr* ZCRemoteCtlr::groupCtlrForGroup(int32_t groupNum)
{
    return mainCtlr() ? mainCtlr()->groupCtlrForGroup(groupNum) : nullptr;
}

ZCModuleCtlr* ZCRemoteCtlr::moduleCtlrFor(ZCGroupCtlr* group, uint32_t moduleNum) const
{
    ZCStackCtlr* stack = group ? group->stackCtlr() : nullptr;
    // The module is matched by its entity id and not by its place in the stack. A missing group, a
    // missing stack or an unknown number all end in null.
    for (int32_t i = 0; stack && i < stack->numModuleCtlrs(); ++i)
        if (ZCModuleCtlr* module = stack->moduleCtlrAt(i); module && module->moduleEid().id == moduleNum) return module;
    return nullptr;
}

void ZCRemoteCtlr::updateFromRemoteStatus(ostrel_base::Object* object)
{
    debug("ZCRemoteCtrlr updateFromRemoteStatus\n");
    auto* status = dynamic_cast<RemoteStatus*>(object);
    if (!status) return;
    ZCGroupCtlr* group = groupCtlrForGroup(int32_t(status->getGroupNum()));
    ZCModuleCtlr* module = moduleCtlrFor(group, status->getModuleNum());
    // A stack or module the interface does not show (yet) is not named after an older one.
    if (groupLbl_) groupLbl_->setLabel(group ? group->groupName() : QStringLiteral("?"));
    if (moduleLbl_) moduleLbl_->setLabel(module ? module->moduleName() : QStringLiteral("?"));
    // Pages count from 0 in the record and from 1 on screen, so page 0 reads "1".
    if (pageLbl_) pageLbl_->setLabel(QString::asprintf("%u", status->getPage() + 1));
    const int32_t section = status->getSection();
    debug("ZCRemoteCtrlr updateFromRemoteStatus page: %d section: %d\n", int(status->getPage()), int(section));
    // A negative section stands for a page without sections: caption and value are both hidden,
    // and both come back with the next record that has one.
    if (section < 0) {
        if (currSectionLbl_) currSectionLbl_->hide();
        if (sectionLbl_) sectionLbl_->hide();
    } else {
        if (sectionLbl_) {
            // Section 0 reads "1-8" and section 2 reads "17-24". The product is taken in 64 bits
            // so that a very large section number cannot overflow.
            const int64_t first = int64_t(section) * numParams_ + 1;
            sectionLbl_->setLabel(QStringLiteral("%1-%2").arg(first).arg(first + numParams_ - 1));
            sectionLbl_->show();
        }
        if (currSectionLbl_) currSectionLbl_->show();
    }
    for (int32_t i = 0; i < numParams_ && size_t(i) < paramNames_.size(); ++i) {
        // Starts as "no parameter", so a knob for which getKnob writes nothing is drawn as
        // unassigned.
        int32_t paramId = -1, index = 0;
        ostrel_base::ParamValue value;
        status->getKnob(uint32_t(i), &paramId, &index, &value);
        ZVLabel* nameLbl = paramNames_[size_t(i)];
        ZVLabel* valueLbl = paramValues_[size_t(i)];
        // A meta is only found through a module, so past the null check on meta below, module is
        // known to be set as well.
        ParamMeta* meta = paramId >= 0 && module ? module->paramMetaForParamId(uint32_t(paramId)) : nullptr;
        // The two marks differ: "--" is a knob without a parameter, "?" is a knob whose parameter
        // cannot be looked up in the modules shown now.
        if (paramId < 0) {
            nameLbl->setLabel(QStringLiteral("--"));
            valueLbl->setLabel(QStringLiteral("--"));
            continue;
        }
        if (!meta) {
            nameLbl->setLabel(QStringLiteral("?"));
            valueLbl->setLabel(QStringLiteral("?"));
            continue;
        }
        // Size 0 means the parameter is not indexed, and then only index 0 is accepted. With size
        // 4 the indexes 0 to 3 pass, and 4 is drawn as "--".
        const uint32_t arraySize = meta->getArraySize();
        // An index the parameter does not have is shown as no parameter, never as a value.
        if (index < 0 || (arraySize > 0 && uint32_t(index) >= arraySize) || (arraySize == 0 && index != 0)) {
            nameLbl->setLabel(QStringLiteral("--"));
            valueLbl->setLabel(QStringLiteral("--"));
            continue;
        }
        // An indexed parameter is named by its key name and an index counted from 1, so index 2
        // gives the key name followed by ".3".
        if (arraySize > 0) {
            const ostrel_base::String* key = meta->getKeyName();
            const QString keyName = key && key->getChars() ? QString::fromUtf8(key->getChars()) : QString();
            nameLbl->setLabel(QStringLiteral("%1.%2").arg(keyName).arg(index + 1));
        } else {
            nameLbl->setLabel(QString::fromUtf8(meta->getNameCStr() ? meta->getNameCStr() : ""));
        }
        QString text = module->stringValueForParam(uint32_t(paramId), uint32_t(index), &value, meta);
        // Only a null string means that the module has no text of its own; an empty one is shown
        // as it is. The fallback prints integers, raised by one under the one-based flag so that 0
        // reads "1", and treats other types as floats with two decimals.
        if (text.isNull()) {
            if (meta->getValueType() == ParamMeta::kValueInt)
                text = QString::asprintf("%d", value.asInt() + ((meta->getFlags() & kParamFlagOneBased) ? 1 : 0));
            else
                text = QString::asprintf("%5.2f", double(value.asFloat()));
        }
        valueLbl->setLabel(text);
    }
}

} // namespace ostrel_oc_ctl
