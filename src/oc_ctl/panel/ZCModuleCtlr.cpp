// The module panel's creation, header, visibility, name and comment, and module messages.
#include "oc_ctl/panel/ZCModuleCtlr.h"

#include "base/Event.h"
#include "base/ExactCast.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/panel/ZCAddModulationCtlr.h"
#include "oc_ctl/panel/ZCEvolveEditCtlr.h"
#include "oc_ctl/windows/remote/ZCMappingCtlr.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModuleDetailCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModulePresetCtlr.h"
#include "views/ZCGlobals.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVModuleBgView.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVLabel.h"
#include "views/wells/ZVDragWells.h"

#include <QPointer>

namespace ostrel_oc_ctl {

using ostrel_views::ZVBox;
using ostrel_views::ZVButton;
using ostrel_views::ZVLabel;

namespace {
// References are matched whole and case-sensitively. A panel whose reference is listed here gets
// isFixedModule_, which later decides whether it has a header and can be dragged.
constexpr const char* kFixedRefs[] = {"Ostl_PbayPortsIn", "Ostl_PbayPortsOut", "Ostl_GroupIn", "Ostl_GroupOut"};
constexpr const char* kPlaceholderRef = "Ostl_Placeholder";

ostrel_views::ZVViewManager& viewMgr() { return ostrel_views::ZVViewManager::instance(); }

// Taking a view out of its layout's root leaves it without a Qt parent, so nothing deletes it on
// the panel's behalf; the destructor does that. A null view, from an outlet the layout lacks, is
// ignored.
void detach(QWidget* view)
{
    if (view) view->setParent(nullptr);
}
} // namespace

bool ZCModuleCtlr::isFixedModuleRef(const QString& refStr)
{
    for (const char* ref : kFixedRefs)
        if (refStr == QLatin1String(ref)) return true;
    return false;
}

// The body must load before the detail, since loadDetail first looks at the detail button loadBody
// may have found. The header is left out because setupHeader calls virtual hooks such as
// isRoutingBox and supportsModuleSettings, which would not reach a subclass from here.
ZCModuleCtlr::ZCModuleCtlr(const QString& name, const QString& title, const QString& refStr,
                           const ostrel_base::EntityId& eid, const QString& bodyNib, const QString& detailNib,
                           ZCController* parent)
    : ZCBindingCtlr(name, eid, parent, refStr), self_(std::make_shared<ZCModuleCtlr*>(this)), modTitle_(title)
{
    isFixedModule_ = isFixedModuleRef(refStr);
    loadBody(bodyNib);
    loadDetail(detailNib);
    getProperty(kPropEvoTrans);
    bodyVisible_ = true;
    nextTagNum_ = 1;
}

ZCModuleCtlr::~ZCModuleCtlr()
{
    // Holders of a ZCPanelRef see the panel gone from here on.
    *self_ = nullptr;
    self_.reset();
    if (bodyView()) bodyView()->setDelegate(nullptr);
    // A virtual call made in a destructor stops at this class, so a subclass's own close is not
    // run from here.
    close();
    moduleSettingsCtlr_.reset();
    // Both objects were retained when stored, so each is given back once here.
    if (supportedEvoTrans_) supportedEvoTrans_->release();
    if (paramDetailMap_) paramDetailMap_->release();
    releaseLinks();
    // The views may sit in a stack's column: they go with the panel. A layout whose root is
    // the view itself deletes it with the layout; the guards see that.
    const QPointer<QWidget> header(headerView_), detail(detailView_), body(bodyView());
    // The local guards above took the pointers first; after this line bodyView() no longer leads
    // to the view about to be deleted.
    setBodyView(nullptr);
    headerLayout_.reset();
    detailLayout_.reset();
    bodyLayout_.reset();
    // A guard whose view already went with its layout holds null, and deleting null does nothing,
    // so no view is deleted twice.
    delete header.data();
    delete detail.data();
    delete body.data();
}

void ZCModuleCtlr::loadBody(const QString& bodyNib)
{
    bodyLayout_ = ZCLayouts::load(bodyNib);
    auto* body = bodyLayout_->outletAs<ZVBox>(QStringLiteral("bodyView"));
    // Without a "bodyView" outlet the panel has no body: bodyView() is not set and showDetailBtn_
    // stays null, which is why other methods test the body view before using it.
    if (!body) return;
    detach(body);
    body->setDelegate(this);
    body->setBackgroundColor(viewMgr().getColor(QStringLiteral("z3ModStdBg")));
    body->setDrawBottomBorder(false);
    setBodyView(body);
    showDetailBtn_ = bodyLayout_->outletAs<ZVButton>(QStringLiteral("showDetailBtn"));
}

void ZCModuleCtlr::loadDetail(const QString& detailNib)
{
    detailVisible_ = false;
    if (detailNib.isEmpty()) {
        // A detail button works only with a detail view: without one it is not shown.
        hideIfVisible(showDetailBtn_);
        showDetailBtn_ = nullptr;
        return;
    }
    detailLayout_ = ZCLayouts::load(detailNib);
    detailView_ = detailLayout_->outletAs<ZVBox>(QStringLiteral("detailView"));
    detach(detailView_);
    // A button found in the body wins; the detail layout's own button is only the fallback.
    if (!showDetailBtn_) showDetailBtn_ = detailLayout_->outletAs<ZVButton>(QStringLiteral("showDetailBtn"));
    if (!detailView_) {
        hideIfVisible(showDetailBtn_);
        showDetailBtn_ = nullptr;
    }
    if (showDetailBtn_) {
        // The negative tag sends the button's changes through handleHeaderChange to
        // setDetailVisible. The value 0 set next agrees with detailVisible_, which starts false.
        showDetailBtn_->setTag(kTagDetail);
        showDetailBtn_->setIntValue(0);
        showDetailBtn_->setDelegate(this);
        showDetailBtn_->setOnIconType(3);
        showDetailBtn_->setOffIconType(2);
    }
}

void ZCModuleCtlr::loadHeader()
{
    if (headerLoaded_) return;
    // Set before the work and even when setupHeader returns early, so a panel without a header
    // does not try again. A second run would load another layout over the widgets already in use
    // and bind the bypass button again.
    headerLoaded_ = true;
    setupHeader();
}

void ZCModuleCtlr::setupHeader()
{
    // The placeholder and fixed modules other than routing boxes stop here with headerView_ and
    // the header's widgets still null. Code that touches a header widget therefore has to test it
    // first.
    if (refString() == QLatin1String(kPlaceholderRef)) return;
    if (isFixedModule_ && !isRoutingBox()) return;
    const QColor detail = viewMgr().getColor(QStringLiteral("Gray6Clr"));
    const QColor header = viewMgr().getColor(QStringLiteral("z3ModStdHeader"));
    headerLayout_ = ZCLayouts::load(QStringLiteral("ModuleHeaderProto"));
    const ZCLayout& l = *headerLayout_;
    headerView_ = l.outletAs<ZVBox>(QStringLiteral("headerView"));
    if (!headerView_) return;
    detach(headerView_);
    headerView_->setBackgroundColor(header);
    headerView_->setDrawTopBorder(false);
    headerView_->setDrawLeftBorder(false);
    headerView_->setDrawBottomBorder(false);
    headerView_->setDrawRightBorder(false);
    headerView_->setDelegate(this);
    headerBevel_ = new ostrel_views::ZVBevel(QRectF(0, 0, headerView_->width(), 2), headerView_);
    headerTopGradient_ = l.outletAs<ostrel_views::ZVGradient>(QStringLiteral("headerTopGradient"));
    headerBottomGradient_ = l.outletAs<ostrel_views::ZVGradient>(QStringLiteral("headerBottomGradient"));
    // A missing image leaves the gradient as the layout made it.
    if (headerTopGradient_)
        if (const QImage* image = viewMgr().getImage(65)) headerTopGradient_->setGradientImage(*image);

    if ((minimizeBtn_ = l.outletAs<ZVButton>(QStringLiteral("minimizeBtn")))) {
        minimizeBtn_->setTag(kTagMinimize);
        // For this button 1 means the body is shown, matching bodyVisible_ at the start. The
        // kPropMinimized property runs the other way: 1 means the body is hidden.
        minimizeBtn_->setIntValue(1);
        minimizeBtn_->setDelegate(this);
        minimizeBtn_->setOnIconType(3);
        minimizeBtn_->setOffIconType(2);
        minimizeBtn_->setBorderColor(header);
        minimizeBtn_->setBackgroundColor(header);
        minimizeBtn_->setMainColor(header);
        minimizeBtn_->setDetail1Color(detail);
        minimizeBtn_->setDetail2Color(detail);
        minimizeBtn_->setReadonly(true);
        minimizeBtn_->setViewStyle(0);
    }
    if ((bypassBtn_ = l.outletAs<ZVButton>(QStringLiteral("bypassBtn")))) {
        bypassBtn_->setOnIconType(14);
        bypassBtn_->setOffIconType(13);
        bypassBtn_->setIntValue(0);
        bypassBtn_->setBackgroundColor(header);
        bypassBtn_->setMainColor(header);
        bypassBtn_->setDetail2Color(detail);
        bypassBtn_->setDrawBorder(false);
        bypassBtn_->setDelegate(this);
        bypassBtn_->setViewStyle(0);
        // Unlike its neighbours, this button is bound to a parameter and gets no negative header
        // tag. Its changes go to ZCBindingCtlr and not through handleHeaderChange.
        setupButton(bypassBtn_, int32_t(kParamBypass), 0, QString(), 0);
    }
    // Accepts a null label, so the outlet lookups below can be passed straight in and a layout may
    // leave one out.
    auto label = [&](ZVLabel* lbl, const QString& text, int32_t justification, int32_t tag, bool editable) {
        if (!lbl) return;
        lbl->setLabel(text);
        lbl->setJustification(justification);
        lbl->setTag(tag);
        lbl->setFontAttrKey(QStringLiteral("SuperWhite"));
        lbl->setDelegate(this);
        lbl->setEditable(editable);
    };
    label(modNameLbl_ = l.outletAs<ZVLabel>(QStringLiteral("modNameLbl")), moduleName(), 0, kTagName, true);
    if ((moveLbl_ = l.outletAs<ZVLabel>(QStringLiteral("moveLbl")))) {
        label(moveLbl_, QStringLiteral("--"), 0, kTagMove, false);
        moveLbl_->setDrawBorder(false);
        moveLbl_->setIconType(4);
        moveLbl_->setDetail1Color(detail);
        moveLbl_->setPasteboardDataType(ostrel_views::ZCGlobals::shared().moduleRef);
        // A fixed module keeps its place in the stack: its handle is hidden and dragging is never
        // switched on.
        if (isFixedModule_)
            hideIfVisible(moveLbl_);
        else
            moveLbl_->setAllowsDragging(true);
    }
    if ((presetWell_ = l.outletAs<ostrel_views::ZVDragWell>(QStringLiteral("presetWell")))) {
        presetWell_->setPasteboardDataType(ostrel_views::ZCGlobals::shared().modulePreset);
        presetWell_->setAllowsDragging(true);
        presetWell_->setWritable(true);
        presetWell_->setDelegate(this);
        presetWell_->setTag(kTagPresetWell);
        presetWell_->setFocusable(true);
        presetWell_->setBackgroundColor(header);
    }
    if ((moduleDetailMenu_ = l.outletAs<ostrel_views::ZVMenuButton>(QStringLiteral("moduleDetailMenu")))) {
        moduleDetailMenu_->setTag(kTagModuleMenu);
        moduleDetailMenu_->setDelegate(this);
        moduleDetailMenu_->setMenuMode(1);
        moduleDetailMenu_->setViewStyle(0);
        moduleDetailMenu_->setZVMenu(viewMgr().getMenuShared(
            supportsModuleSettings() ? QStringLiteral("ModDetailWPresetsMenu") : QStringLiteral("ModDetailMenu")));
        // The flag is read only here during set-up, so setting it once the header is loaded does
        // not add the item by itself.
        if (opensUnitEditor_) addShowEditorItem();
        moduleDetailMenu_->setBackgroundColor(header);
        moduleDetailMenu_->setMainColor(detail);
        moduleDetailMenu_->setDetail1Color(detail);
        moduleDetailMenu_->setDetail2Color(detail);
    }
    // Title and comment share kTagComment, but only the comment is editable. editViewItem tests
    // editable() as well as the tag, so the title does not open the detail dialog.
    label(modTitleLbl_ = l.outletAs<ZVLabel>(QStringLiteral("modTitleLbl")), modTitle_, 2, kTagComment, false);
    label(commentLbl_ = l.outletAs<ZVLabel>(QStringLiteral("commentLbl")), QStringLiteral("..."), 1, kTagComment,
          true);
    // Of the fixed modules only a routing box gets this far. It keeps the strip but loses the menu
    // and the bypass button, and its name and comment cannot be edited.
    if (isFixedModule_) {
        hideIfVisible(moduleDetailMenu_);
        hideIfVisible(bypassBtn_);
        if (modNameLbl_) modNameLbl_->setEditable(false);
        if (commentLbl_) commentLbl_->setEditable(false);
    }
}

void ZCModuleCtlr::setupBindings()
{
    // The header's set-up comes first so the bypass button takes tag 1 and the subclass's
    // bindings start at 2 (the constructor ran before any subclass existed).
    loadHeader();
    createBindings();
    updateViewsFromBindings();
    if (detailView_) updateSubViewsFromBindings(detailView_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // Changes to these three come back through handleEvent: the comment is dealt with there, the
    // other two in handleModuleProperty.
    subscribeToPropertyChange(kPropComment);
    subscribeToPropertyChange(kPropSettingsList);
    subscribeToPropertyChange(kPropParamDetail);
    if (bodyView()) collectTaggedViews(bodyView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    if (domain()) getParam(kParamBypass, 0, 0);
    if (headerView_) {
        headerView_->setStyleArea(2);
        setAreaForSubviews(2, headerView_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    }
}

std::optional<ostrel_views::OZR_Z3A_ZMEntityId> ZCModuleCtlr::modelEid()
{
    return ostrel_views::OZR_Z3A_ZMEntityId(moduleEid());
}

// Only the direct parent counts. The result is null for a panel placed elsewhere, so callers that
// ask for layout test it first.
ZCStackCtlr* ZCModuleCtlr::stackCtlr() const { return dynamic_cast<ZCStackCtlr*>(parent()); }

// Climbs from the parent and stops at the nearest group; null when no ancestor is one. rackCtlr
// and currPresetNum depend on this, the latter giving -1 without a group.
ZCGroupCtlr* ZCModuleCtlr::groupCtlr() const
{
    for (ZCController* c = parent(); c; c = c->parent())
        if (auto* group = dynamic_cast<ZCGroupCtlr*>(c)) return group;
    return nullptr;
}

ZCRackCtlr* ZCModuleCtlr::rackCtlr() const
{
    ZCGroupCtlr* group = groupCtlr();
    return group ? group->parentRackCtlr() : nullptr;
}

QString ZCModuleCtlr::groupName() const
{
    ZCGroupNames* group = parentGroupCtlr();
    return group ? group->groupName() : QString();
}

int32_t ZCModuleCtlr::currPresetNum() const
{
    ZCGroupCtlr* group = groupCtlr();
    return group ? group->currPresetNum() : -1;
}

// The header label is the only place this class keeps the comment. A panel without a header
// reports an empty one, and the label starts out as "...".
QString ZCModuleCtlr::moduleComment() const { return commentLbl_ ? commentLbl_->label() : QString(); }

// Together with canInsertModuleAfter this keeps the group's ends in place: Ostl_GroupIn takes a
// module after it but not before, Ostl_GroupOut before it but not after, and the two patchbay port
// panels neither.
bool ZCModuleCtlr::canInsertModuleBefore() const
{
    const QString& r = refString();
    return r != QLatin1String("Ostl_PbayPortsIn") && r != QLatin1String("Ostl_PbayPortsOut") &&
           r != QLatin1String("Ostl_GroupIn");
}

bool ZCModuleCtlr::canInsertModuleAfter() const
{
    const QString& r = refString();
    return r != QLatin1String("Ostl_PbayPortsIn") && r != QLatin1String("Ostl_PbayPortsOut") &&
           r != QLatin1String("Ostl_GroupOut");
}

// Listed from top to bottom. A minimised body hides the detail too, whatever detailVisible_ says:
// with a header of 20, a body of 100 and an open detail of 60, totalVisibleHeight gives 180, or 20
// once minimised.
QList<QWidget*> ZCModuleCtlr::visibleSubViews() const
{
    QList<QWidget*> views;
    if (headerView_) views.append(headerView_);
    if (bodyVisible_ && bodyView()) {
        views.append(bodyView());
        if (detailVisible()) views.append(detailView_);
    }
    return views;
}

// Entries may be null when the panel lacks that view; callers must check each one.
QList<QWidget*> ZCModuleCtlr::allViews() const { return {headerView_, bodyView(), detailView_}; }

float ZCModuleCtlr::totalVisibleHeight() const
{
    float total = 0.0f;
    for (QWidget* view : visibleSubViews())
        total += float(view->height());
    return total;
}

QRectF ZCModuleCtlr::dragTargetRectFull() const
{
    // Starts as a null rectangle, which united() ignores, so the first frame is taken as it is and
    // the origin is not drawn in.
    QRectF rect;
    if (headerView_) rect = rect.united(headerView_->frame());
    if (bodyVisible_ && bodyView()) rect = rect.united(bodyView()->frame());
    if (detailVisible_ && detailView_) rect = rect.united(detailView_->frame());
    return rect;
}

// Does not write kPropMinimized; the callers acting for the user do that themselves, so a change
// that came from the module is not sent back to it. With triggerLayout false the caller must see
// to the stack's layout.
void ZCModuleCtlr::setBodyVisible(int32_t visible, bool triggerLayout)
{
    bodyVisible_ = visible > 0;
    if (minimizeBtn_) minimizeBtn_->setIntValue(visible);
    if (!triggerLayout) return;
    if (ZCStackCtlr* stack = stackCtlr()) {
        stack->layoutModulesFrom(this);
        stack->scrollToModuleHeader(this);
    }
}

void ZCModuleCtlr::setDetailVisible(int32_t visible)
{
    // Stays false for a panel without a detail view, whatever is asked for.
    detailVisible_ = visible > 0 && detailView_;
    if (ZCStackCtlr* stack = stackCtlr()) stack->layoutModulesFrom(this);
}

// Neither this nor collapseViews lays out the stack. The flag changes before the property is
// written, so a message repeating the new state finds nothing to change in handleModuleProperty.
void ZCModuleCtlr::expandViews()
{
    setBodyVisible(1, false);
    setIntProperty(kPropMinimized, 0);
}

void ZCModuleCtlr::collapseViews()
{
    setBodyVisible(0, false);
    setIntProperty(kPropMinimized, 1);
}

void ZCModuleCtlr::setNeedsLayout()
{
    if (ZCStackCtlr* stack = stackCtlr()) stack->setNeedsLayout(true);
}

void ZCModuleCtlr::removeViewsFromSuperview()
{
    // The views are only unhooked, not deleted: the panel keeps its pointers and can be placed in
    // a column again.
    for (QWidget* view : allViews())
        if (view) {
            view->hide();
            view->setParent(nullptr);
        }
}

void ZCModuleCtlr::updateSubViewsFromBindings()
{
    ZCBindingCtlr::updateSubViewsFromBindings();
    if (detailView_) updateSubViewsFromBindings(detailView_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// Changes only what is held and shown here and writes no property, so handleEvent can call it for
// a name that came from the module.
void ZCModuleCtlr::setModuleNameShown(const QString& name)
{
    setModuleName(name);
    if (modNameLbl_) modNameLbl_->setLabel(name);
}

void ZCModuleCtlr::setModuleComment(const QString& comment)
{
    if (commentLbl_) commentLbl_->setLabel(comment);
}

void ZCModuleCtlr::editViewItem(ostrel_views::ZVView* view)
{
    if (view && (view->tag() == kTagName || view->tag() == kTagComment) && view->editable()) editModuleDetail();
}

void ZCModuleCtlr::editModuleDetail()
{
    // The panel may be deleted while the dialog runs, so the callback goes through this reference,
    // and nothing after the dialog's run may touch a member.
    const ZCPanelRef ref = panelRef();
    ZCModuleDetailCtlr dialog;
    dialog.editModuleDetailName(modNameLbl_ ? modNameLbl_->label() : moduleName(), moduleComment(),
                                modTitleLbl_ ? modTitleLbl_->label() : modTitle_, groupName(),
                                [ref](const QString& name, const QString& comment) {
                                    // The interface ran while the dialog was open.
                                    if (ZCModuleCtlr* panel = ref.get()) panel->updateModuleName(name, comment);
                                });
}

// Name and comment are compared separately, so confirming the dialog unchanged writes nothing and
// does not mark the document edited. If only the comment differs, the name property is left alone
// and the stack is not told of a rename.
void ZCModuleCtlr::updateModuleName(const QString& name, const QString& comment)
{
    if (name != moduleName()) {
        setModuleNameShown(name);
        setProperty(kPropModuleName, nullptr, ostrel_base::String::create(mm(), name.toUtf8().constData()));
        setDocEdited(true);
        if (ZCStackCtlr* stack = stackCtlr()) stack->updateForRenamedModule(this);
    }
    if (comment != moduleComment()) {
        setModuleComment(comment);
        setProperty(kPropComment, nullptr, ostrel_base::String::create(mm(), comment.toUtf8().constData()));
        setDocEdited(true);
    }
}

// Both prepareForDelete and the destructor come here, so it can run twice on the same settings
// controller. The object itself is freed only in the destructor.
void ZCModuleCtlr::close()
{
    if (moduleSettingsCtlr_) {
        moduleSettingsCtlr_->hide();
        moduleSettingsCtlr_->close();
    }
}

void ZCModuleCtlr::setDocEdited(bool edited)
{
    if (moduleSettingsCtlr_) moduleSettingsCtlr_->clearSelectedSetting();
    ZCBindingCtlr::setDocEdited(edited);
}

void ZCModuleCtlr::setSupportedEvoTrans(ostrel_base::Object* list)
{
    // Retaining first matters when the same object is passed again: a count of 1 goes to 2 and
    // back to 1, whereas releasing first could destroy it before it is kept. Null just drops the
    // old list.
    if (list) list->retain();
    if (supportedEvoTrans_) supportedEvoTrans_->release();
    supportedEvoTrans_ = list;
}

// ---- module messages ----

void ZCModuleCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = ostrel_base::exactOrDynamicCast<ostrel_event::PropertyChangedMessage>(event);
    if (message && event->getType() == 3001) {
        const uint32_t id = message->getPropertyId();
        ostrel_base::Object* value = message->getValueObject();
        // The offset from the first id is the dimension: 1052 gives 0 and 1054 gives 2, and
        // likewise 1055 to 1057 for the period. These messages end here and do not reach the base
        // class.
        if (id >= 1052 && id <= 1054) return updateEvolveSettings(value, int32_t(id - 1052));
        if (id >= 1055 && id <= 1057) return updateEvolvePeriod(value, int32_t(id - 1055));
        // The module's name shows in the header as well as in the binding controller.
        if (id == kPropModuleName) {
            if (auto* text = dynamic_cast<ostrel_base::String*>(value)) setModuleNameShown(QString::fromUtf8(text->getChars()));
            return;
        }
        if (id == kPropComment) {
            if (auto* text = dynamic_cast<ostrel_base::String*>(value))
                setModuleComment(QString::fromUtf8(text->getChars()));
            return;
        }
        // Unlike the cases above there is no return, so the base class also sees these properties.
        handleModuleProperty(id, value);
    }
    ZCBindingCtlr::handleEvent(event);
}

void ZCModuleCtlr::handleModuleProperty(uint32_t propertyId, ostrel_base::Object* value)
{
    switch (propertyId) {
    case kPropMinimized:
        if (auto* minimized = dynamic_cast<ostrel_base::Integer*>(value)) {
            const bool show = minimized->getValue() == 0;
            // Acting only on a real change spares the layout and the scroll to this header when
            // the message repeats a state already shown, as after a click on the minimise button.
            if (show != bodyVisible_) setBodyVisible(show ? 1 : 0);
        }
        break;
    case kPropEvoTrans:
        setSupportedEvoTrans(value);
        break;
    case kPropSettingsList:
        // The value is not used; the message only signals that the list should be refreshed.
        updateModuleSettingsList();
        break;
    case kPropParamDetailMap:
        setParamDetailMap(value);
        break;
    case kPropParamDetail:
        updateParamDetail(value);
        break;
    default:
        break;
    }
}

// ---- header ----

void ZCModuleCtlr::viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags)
{
    // Tags from -9 to 0 without modifier flags are handled as header changes; the rest go to the
    // bindings. So -1 with no flags minimises, the same tag with a flag goes to the base class,
    // and 0 reaches the switch below but matches no case.
    if (tag > 0 || modFlags != 0 || tag < kTagPresetWell) {
        ZCBindingCtlr::viewChangedIndexIntValue(tag, index, value, modFlags);
        return;
    }
    handleHeaderChange(tag, value);
}

void ZCModuleCtlr::handleHeaderChange(int32_t tag, int32_t value)
{
    switch (tag) {
    case kTagPresetWell:
        // A non-zero value is the press and zero the release. The well's string is cleared at both
        // ends, so no path from an earlier drag stays in it.
        if (value) {
            if (ZCRackCtlr* rack = rackCtlr()) rack->focusModuleCtlr(this, 0, false);
            // The export starts at the press, so the file has a head start before the drag asks.
            if (presetWell_) presetWell_->setStringValue(QString());
            pendingWellExport_ = startWellExport();
        } else {
            if (ZCRackCtlr* rack = rackCtlr()) rack->unfocusModuleCtlr(this);
            if (presetWell_) presetWell_->setStringValue(QString());
        }
        break;
    case kTagModuleOn:
        setModuleOn(value);
        break;
    case kTagDetail:
        setDetailVisible(value);
        break;
    case kTagModuleMenu:
        runModuleMenuItem(value);
        break;
    case kTagMinimize:
        // The state changes and the stack is laid out first, then the property is written
        // inverted: a button value of 1 shows the body and stores 0.
        setBodyVisible(value);
        setIntProperty(kPropMinimized, value ? 0 : 1);
        break;
    default:
        break;
    }
}

} // namespace ostrel_oc_ctl
