/*
 * Runs a window that lists a module panel's parameters, one row each, with their MIDI and OSC
 * assignments. The rows come from the panel's parameter map, so the list stays empty until
 * setModuleCtlr has supplied a panel. An edit in a row arrives here as a tagged change, is written
 * to the panel's ParamDetail and, for most tags, goes to the module as a clone. In the other
 * direction, updateParamDetail refreshes the rows of one parameter, and a change of the OSC ports
 * menu reloads the list.
 */
#include "oc_ctl/windows/remote/ZCMappingCtlr.h"

#include "base/Event.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ParamDetail.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/ZMParamMapInfo.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/remote/ZVMappingListItem.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVListView.h"

namespace ostrel_oc_ctl {

using ostrel_model::ParamDetail;
using namespace ostrel_views;

namespace {

constexpr float kMapPanelWidth = 560;
constexpr float kMapPanelHeight = 420;
constexpr float kMapHeaderHeight = 26;

// The list under a header row of column titles; the OSC column's title is made (and hidden).
void buildMappingProto(ZCLayout& layout)
{
    ZCLayoutPanel* panel = layout.addPanel(QStringLiteral("_dialogPanel"), QSize(int(kMapPanelWidth), int(kMapPanelHeight)),
                                           QString());
    auto* box = layout.add<ZVBox>(QStringLiteral("_bgBox"), panel, QRectF(0, 0, kMapPanelWidth, kMapPanelHeight),
                                  kZCWidthSizable | kZCHeightSizable);
    box->setFrame(QRectF(0, 0, kMapPanelWidth, kMapPanelHeight));
    // The titles sit inside the 26 high strip above the list: the list ends at 394, and the labels
    // run from 398 to 416.
    const float headerY = kMapPanelHeight - kMapHeaderHeight + 4;
    addKitView<ZVLabel>(layout, QStringLiteral("_idHeaderLbl"), panel, QRectF(4, headerY, 44, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_nameHeaderLbl"), panel, QRectF(52, headerY, 230, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_midiHeaderLbl"), panel, QRectF(290, headerY, 226, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("_oscHeaderLbl"), panel, QRectF(520, headerY, 36, 18));
    auto* list = layout.add<ZVListView>(QStringLiteral("_mappingListView"), panel,
                                        QRectF(0, 0, kMapPanelWidth, kMapPanelHeight - kMapHeaderHeight),
                                        kZCWidthSizable | kZCHeightSizable);
    list->setFrame(QRectF(0, 0, kMapPanelWidth, kMapPanelHeight - kMapHeaderHeight));
}

// Runs while the program's static objects are being set up, so the layout's name is known before a
// controller asks for it in normal running. The order of such set-up across source files is not
// fixed, so registerLayout must not depend on another file's statics being ready.
const bool kMappingLayoutRegistered = [] {
    ZCLayouts::registerLayout(QString::fromLatin1(ZCMappingCtlr::kLayoutName), buildMappingProto);
    return true;
}();

void mappingHeader(ZCLayout& layout, const char* role, const char* text, int32_t justification)
{
    auto* label = layout.outletAs<ZVLabel>(QString::fromLatin1(role));
    // A title missing from the layout is passed over in silence.
    if (!label) return;
    label->setLabel(QString::fromLatin1(text));
    label->setJustification(justification);
    label->setFontAttrKey(QStringLiteral("ZStandardWhiteFont"));
}

} // namespace

ZCMappingCtlr::ZCMappingCtlr(ZCMainCtlr* mainCtlr) : ZCController(mainCtlr)
{
    (void)kMappingLayoutRegistered;
    // Depends on the registration above. The outlets fetched next may each be null, and the code
    // checks them before use.
    layout_ = ZCLayouts::load(QString::fromLatin1(kLayoutName));
    dialogPanel_ = layout_->outletAs<ZCLayoutPanel>(QStringLiteral("_dialogPanel"));
    bgBox_ = layout_->outletAs<ZVBox>(QStringLiteral("_bgBox"));
    mappingListView_ = layout_->outletAs<ZVListView>(QStringLiteral("_mappingListView"));
    oscHeaderLbl_ = layout_->outletAs<ZVLabel>(QStringLiteral("_oscHeaderLbl"));
    if (dialogPanel_) {
        // Changing the window flags hides a widget in Qt, so this belongs before the first show().
        dialogPanel_->setWindowFlag(Qt::Tool);
        // The handler holds a bare this and is valid only as long as the controller lives.
        dialogPanel_->setCloseHandler([this] { return windowShouldClose(); });
    }
    if (bgBox_) {
        bgBox_->setBackgroundColor(ZVViewManager::instance().getColor(QStringLiteral("z3StackBg")));
        bgBox_->setDrawBackground(true);
    }
    mappingHeader(*layout_, "_idHeaderLbl", "Id", ZVLabel::kRight);
    mappingHeader(*layout_, "_nameHeaderLbl", "Parameter", 0);
    mappingHeader(*layout_, "_midiHeaderLbl", "MIDI", 0);
    mappingHeader(*layout_, "_oscHeaderLbl", "OSC", 0);
    // The rows make no OSC controls, so the column has nothing under its title.
    if (oscHeaderLbl_) oscHeaderLbl_->hide();
    if (mappingListView_) {
        mappingListView_->setSelectionDrawStyle(kSelectionDrawStyle);
        // From here on the list may ask this object for rows; with no panel set yet the answer is
        // zero.
        mappingListView_->setDelegate(this);
    }
    // Without a main controller there is no event domain to listen to, so nothing is subscribed;
    // the destructor makes the matching check before it unsubscribes.
    if (mainCtlr) {
        mainCtlr->setupController(this, 0);
        setParent(mainCtlr);
        subscribeToEvent(kOscPortsMenuChanged, mainCtlr->uiDomainEid());
    }
}

ZCMappingCtlr::~ZCMappingCtlr()
{
    if (mainCtlr() && domain()) unsubscribeToEvent(kOscPortsMenuChanged, mainCtlr()->uiDomainEid());
    // The list must lose its delegate before the layout is let go, or it could call back into a
    // controller that is being destroyed.
    if (mappingListView_) mappingListView_->setDelegate(nullptr);
    layout_.reset();
}

QWidget* ZCMappingCtlr::window() const { return dialogPanel_; }

void ZCMappingCtlr::setTitle(const QString& title)
{
    if (dialogPanel_) dialogPanel_->setWindowTitle(title);
}

void ZCMappingCtlr::setModuleCtlr(ZCPanelRef panel)
{
    panel_ = panel;
    // A delegate that is already set is kept; the panel steps in only when there is none.
    if (!delegate_) delegate_ = panel_.get();
    reload();
}

void ZCMappingCtlr::show()
{
    if (!dialogPanel_) return;
    dialogPanel_->show();
    dialogPanel_->raise();
}

void ZCMappingCtlr::hide()
{
    if (dialogPanel_) dialogPanel_->hide();
}

void ZCMappingCtlr::reload()
{
    if (!mappingListView_) return;
    // The scroll view is laid out for the list's present size before the rows are made again, as
    // each new row takes its width from the list.
    mappingListView_->layoutScrollViewAndScrollerWithFrame(QRectF(QPointF(0, 0), QSizeF(mappingListView_->size())));
    mappingListView_->reload();
}

int ZCMappingCtlr::rowCount() const { return mappingListView_ ? mappingListView_->numberOfListItems() : 0; }

// Null is a normal answer for a row that has not been made, so callers must check it.
ZVMappingListItem* ZCMappingCtlr::rowItem(int row) const
{
    return mappingListView_ ? qobject_cast<ZVMappingListItem*>(mappingListView_->listItemAtIndex(row)) : nullptr;
}

QString ZCMappingCtlr::rowTitle(const QString& name, bool indexed, uint32_t index)
{
    // Indexes count from 0 and are shown from 1, so index 0 of "Level" reads "Level : 1". Widening
    // to 64 bits first keeps the largest index from wrapping round to 0.
    return indexed ? QStringLiteral("%1 : %2").arg(name).arg(qint64(index) + 1) : name;
}

// ---- the list ----

int32_t ZCMappingCtlr::numRowsForListView(ZVView*)
{
    // The panel is fetched from its reference at each use and checked for null, in which case the
    // list simply has no rows.
    ZCModuleCtlr* panel = panel_.get();
    return panel ? int32_t(panel->paramMapInfoList().size()) : 0;
}

float ZCMappingCtlr::heightForRow(int32_t, ZVView*) { return kRowHeight; }

ZVView* ZCMappingCtlr::listItemForRow(int32_t row, ZVView* list)
{
    ZCModuleCtlr* panel = panel_.get();
    if (!panel || row < 0) return nullptr;
    const std::vector<ZMParamMapInfo>& rows = panel->paramMapInfoList();
    if (size_t(row) >= rows.size()) return nullptr;
    const ZMParamMapInfo& info = rows[size_t(row)];
    auto* item = new ZVMappingListItem(QRectF(0, 0, list ? list->width() : kMapPanelWidth, kRowHeight), nullptr);
    item->setKey(row);
    // The id and index travel with the item, because the edit handlers find the parameter from
    // them and not from the row number.
    item->setParamId(info.paramId());
    item->setParamIndex(info.paramIndex());
    item->setTitle(rowTitle(info.paramName(), info.isIndexedParam(), info.paramIndex()));
    item->layoutView();
    updateItem(item, info.paramId(), info.paramIndex());
    return item;
}

void ZCMappingCtlr::updateItem(ZVMappingListItem* item, uint32_t paramId, uint32_t index)
{
    ZCModuleCtlr* panel = panel_.get();
    if (!item || !panel) return;
    // A missing detail is normal here and shows as a row without assignments, whereas the edit
    // handlers pass true and treat null as an error.
    ParamDetail* detail = panel->paramDetailForParamId(paramId, index, false);
    debug("ZCMappingCtlr updateItem for param: %d %d detail: %p\n", int(paramId), int(index), static_cast<void*>(detail));
    if (ZCMainCtlr* main = mainCtlr(); main && main->oscPortsMenu()) item->setOscPortMenu(main->oscPortsMenu());
    if (!detail) {
        item->setMidiAssignType(0);
        item->setOscAddr(QString());
        item->setOscAssignType(0);
        return;
    }
    const uint32_t type = detail->getAssignType();
    // Types above 3 are shown as 0, the same as a parameter without an assignment.
    item->setMidiAssignType(type <= 3 ? int32_t(type) : 0);
    item->setMidiDataNum(int32_t(detail->getMidiNumber()));
    const ostrel_base::String* address = detail->getOscAddress();
    const QString text = address && address->getChars() ? QString::fromUtf8(address->getChars()) : QString();
    item->setOscAddr(text);
    // The OSC type is not stored by itself; it follows from the address, and an empty one counts
    // as off.
    item->setOscAssignType(text.isEmpty() ? 0 : 1);
    item->setOscPort(detail->getOscPort());
    // Fresh values also end the row's learn display. The early return above leaves the learn
    // buttons as they are.
    item->clearMidiLearnBtn();
    item->clearOscLearnBtn();
}

void ZCMappingCtlr::updateParamDetail(ParamDetail* detail)
{
    if (!detail || !mappingListView_) return;
    // Only the rows in view are made; the others are made from the details when they show.
    const int32_t count = mappingListView_->numberOfListItems();
    // The detail passed in serves only as a key: updateItem reads the values from the panel again,
    // so the panel must hold the new ones before this call. Panel and rows are looked up on each
    // pass, which ends the loop if either has gone or become shorter. The loop runs on after a
    // match, so a parameter listed twice is refreshed in both rows.
    for (int32_t i = 0; i < count; ++i) {
        ZCModuleCtlr* panel = panel_.get();
        if (!panel) return;
        const std::vector<ZMParamMapInfo>& rows = panel->paramMapInfoList();
        if (size_t(i) >= rows.size()) return;
        if (rows[size_t(i)].paramId() != detail->getParamId() || rows[size_t(i)].paramIndex() != detail->getIndex())
            continue;
        auto* item = qobject_cast<ZVMappingListItem*>(mappingListView_->listItemAtIndex(i));
        if (item) updateItem(item, detail->getParamId(), detail->getIndex());
    }
}

void ZCMappingCtlr::sendParamDetailToModule(ParamDetail* detail)
{
    ZCModuleCtlr* panel = panel_.get();
    if (!panel || !detail) return;
    // The module gets a clone, so the panel's own record can go on changing without touching what
    // was sent.
    panel->setProperty(kPropParamDetail, nullptr, detail->cloneWithMemoryManager(memoryManager()));
}

// ---- row changes ----

void ZCMappingCtlr::viewChangedIntValueListItem(int32_t tag, int32_t value, ZVView* view)
{
    auto* item = qobject_cast<ZVMappingListItem*>(view);
    ZCModuleCtlr* panel = panel_.get();
    if (!item || !panel) return;
    const uint32_t paramId = item->paramId();
    const uint32_t index = item->paramIndex();
    ParamDetail* detail = panel->paramDetailForParamId(paramId, index, true);
    if (!detail) {
        error("ZCMappingCtlr, view changed, no param detail for param: %d\n", int(paramId));
        return;
    }
    // Stands before the switch, so each tag marks the document as edited, learn requests included.
    panel->setDocEdited(true);
    switch (tag) {
    case ZVMappingListItem::kTagMidiType:
        detail->setAssignType(uint32_t(value));
        sendParamDetailToModule(detail);
        break;
    case ZVMappingListItem::kTagMidiData:
        detail->setMidiNumber(uint32_t(value));
        sendParamDetailToModule(detail);
        break;
    case ZVMappingListItem::kTagMidiLearn:
        // Only 1 starts learning, and nothing is sent yet, since there is no new value at this
        // point.
        if (value == 1) panel->learnMidiForParamId(paramId, index);
        break;
    case ZVMappingListItem::kTagMidiChannel:
        detail->setChannelWord(uint32_t(value));
        sendParamDetailToModule(detail);
        break;
    case ZVMappingListItem::kTagOscLearn:
        if (value == 1) panel->learnOscForParamId(paramId, index);
        break;
    case ZVMappingListItem::kTagOscType:
        // Switching on only proposes a port; the address that follows is what gets sent.
        if (value != 0) {
            // A result of 0 means no port was proposed, and the stored one stays.
            if (const uint32_t port = item->setDefaultOscPort()) detail->setOscPort(port);
        } else {
            // Clearing the address is what switches OSC off, as updateItem derives the type from
            // it. The port is left in the record.
            detail->setOscAddress(nullptr);
            sendParamDetailToModule(detail);
        }
        break;
    case ZVMappingListItem::kTagOscPort:
        // Port 0 is no choice and is ignored.
        if (value != 0) {
            detail->setOscPort(uint32_t(value));
            sendParamDetailToModule(detail);
        }
        break;
    default:
        break;
    }
}

void ZCMappingCtlr::viewChangedListItemObjectValue(int32_t tag, ZVView* view, const QVariant& value)
{
    auto* item = qobject_cast<ZVMappingListItem*>(view);
    ZCModuleCtlr* panel = panel_.get();
    if (!item || !panel || tag != ZVMappingListItem::kTagOscAddr) return;
    ParamDetail* detail = panel->paramDetailForParamId(item->paramId(), item->paramIndex(), true);
    if (!detail) {
        error("ZCMappingCtlr, view changed, no param detail for param: %d\n", int(item->paramId()));
        return;
    }
    panel->setDocEdited(true);
    // The limit counts UTF-16 units before the conversion, so the UTF-8 text may be longer in
    // bytes: ten "é" make twenty.
    const QByteArray text = value.toString().left(ZVMappingListItem::kMaxOscAddrLength).toUtf8();
    // An empty text becomes a null address, the same state that switching OSC off leaves behind.
    detail->setOscAddress(text.isEmpty() ? nullptr : ostrel_base::String::create(memoryManager(), text.constData()));
    // Writes the cut text back, so the row shows what was stored and not what was typed.
    item->setOscAddr(QString::fromUtf8(text));
    sendParamDetailToModule(detail);
}

void ZCMappingCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    // The news may come as an event of this type or as a property message carrying the same
    // number; both count. The whole list is reloaded because each row is handed the menu when it
    // is filled. Other events go to the base class.
    if (event->getType() == kOscPortsMenuChanged || (change && change->getPropertyId() == kOscPortsMenuChanged)) {
        debug("ZCMappingCtlr kPropOscPortsMenu\n");
        reload();
        return;
    }
    ZCController::handleEvent(event);
}

} // namespace ostrel_oc_ctl
