/*
 * Keeps one routing box per module in a stack column, with a cable layer drawn over the boxes and
 * an index that maps a port reference to its socket. Model messages enter through handleEvent: an
 * added module is unpacked into a box and its sockets, and a deleted one leaves the index before
 * the stack's own handling runs. Cable drags ask here for the socket under a window point and for
 * the moving cable to be drawn. The vector of sockets and the map by reference must change
 * together, and changes of layout, selection or filters end in a redraw request to the cable
 * layer.
 */
#include "oc_ctl/windows/routing/ZCRoutingCtlr.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/ModelEditedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/PortMeta.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/routing/ZCModRoutingCtlr.h"
#include "oc_ctl/windows/routing/ZVPortView.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVModuleBoxes.h"
#include "views/controls/ZVButton.h"
#include "views/routing/ZVBezierCable.h"
#include "views/routing/ZVCableView.h"
#include "views/stack/ZVModuleScrollView.h"

#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <set>

namespace ostrel_oc_ctl {

namespace {

constexpr const char* kPbayPortsOutRef = "Ostl_PbayPortsOut";
constexpr const char* kGroupOutRef = "Ostl_GroupOut";

// Class names already logged as missing. The set is one for the whole program, so a second routing
// tab does not log the same name again; it has no lock and relies on use from the main thread.
std::set<QString>& reportedMissingBoxes()
{
    static std::set<QString> names;
    return names;
}

// A null object, or one that is not a String, gives an empty text; ok tells that case from a
// String that is really empty.
QString textOf(ostrel_base::Object* object, bool* ok = nullptr)
{
    auto* text = dynamic_cast<ostrel_base::String*>(object);
    if (ok) *ok = text != nullptr;
    return text ? QString::fromUtf8(text->getChars()) : QString();
}

} // namespace

ZCRoutingCtlr::ZCRoutingCtlr(ZCMainCtlr* mainCtlr, ZCGroupCtlr* group) : ZCStackCtlr(mainCtlr, group, true)
{
    stackBox()->setObjectName(QStringLiteral("routingBox"));
    ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    // The background lies under the boxes of the column; the cables over the whole stack box, so
    // they reach the input and output boxes above and below the column too.
    routingBgView_ = new ZVModuleRoutingView(QRectF(0, 0, 750, 1000), stackView());
    routingBgView_->setObjectName(QStringLiteral("routingView"));
    routingBgView_->setHost(this);
    routingBgView_->lower();
    cableView_ = new ostrel_views::ZVCableView(QRectF(0, 0, 750, 1000), stackBox());
    cableView_->setObjectName(QStringLiteral("cableView"));
    cableView_->setDelegate(this);
    // The layer covers the whole stack box, so without this it would take the clicks meant for the
    // sockets and buttons under it.
    cableView_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    cableView_->show();
    // The filters sit in a strip at the top of the input box.
    filterBar_ = new QWidget(stackTopBox());
    filterBar_->setObjectName(QStringLiteral("cableFilters"));
    // The order of the rows matters: filterButton finds a button by -100 minus its tag, so the row
    // at index i must carry the tag -100 - i.
    const struct {
        int32_t tag;
        const char* label;
        int32_t portType;
    } filters[] = {{kTagShowClock, "Clock", 4}, {kTagShowCv, "Cv", 0}, {kTagShowMidi, "Midi", 1}, {kTagShowAudio, "Audio", 2}};
    int x = 0;
    for (size_t i = 0; i < 4; ++i) {
        auto* b = new ostrel_views::ZVButton(QRectF(x, 0, 60, 16), filterBar_);
        b->setObjectName(QStringLiteral("show%1CablesBtn").arg(QLatin1String(filters[i].label)));
        b->setTag(filters[i].tag);
        b->setLabel(QString::fromLatin1(filters[i].label));
        b->setupAsCheckbox();
        const QColor bg = vm.getColor(QStringLiteral("MedSemiDarkBgColor"));
        b->setBackgroundColor(bg);
        b->setMainColor(bg);
        b->setDetail1Color(ostrel_views::ZVViewManager::colorForPortType(filters[i].portType));
        // Set before the delegate, so this first value cannot call back into viewChangedIntValue.
        b->setIntValue(1);
        b->setDelegate(this);
        filters_[i] = b;
        x += 64;
    }
    // Four buttons of 60 at a step of 64 make the strip 256 wide, the last 4 being the gap after
    // the last button.
    filterBar_->resize(x, 16);
    // The cable layer belongs to the stack box and does not scroll with the boxes, so it must be
    // redrawn at each scroll step for the cables to stay on their sockets. With cableView_ as the
    // context object, the connection ends when that view is destroyed.
    QObject::connect(scrollView()->verticalScrollBar(), &QScrollBar::valueChanged, cableView_,
                     [this](int) { setDrawAllCables(true); });
    placeLayers();
}

ZCRoutingCtlr::~ZCRoutingCtlr()
{
    // The boxes go with the base; they must not reach back into an index already gone.
    for (int32_t i = 0; i < numModuleCtlrs(); ++i)
        if (auto* box = dynamic_cast<ZCModRoutingCtlr*>(moduleCtlrAt(i))) box->setRoutingHost(nullptr);
}

ostrel_views::ZVButton* ZCRoutingCtlr::filterButton(int32_t tag) const
{
    // Tag -102 gives index 2, the Midi button; tag -104 gives 4 and tag -99 gives -1, and both
    // answer null.
    const int32_t i = -100 - tag;
    return i >= 0 && i < 4 ? filters_[size_t(i)] : nullptr;
}

// ---- layers ----

void ZCRoutingCtlr::placeLayers()
{
    if (routingBgView_ && stackView()) {
        routingBgView_->setFrame(QRectF(0, 0, stackView()->width(), stackView()->height()));
        routingBgView_->lower();
    }
    if (cableView_ && stackBox()) {
        cableView_->setFrame(QRectF(0, 0, stackBox()->width(), stackBox()->height()));
        // This also puts the layer over a cable being dragged; the next updateNewCable raises that
        // cable again.
        cableView_->raise();
    }
    if (newCable_) newCable_->setFrame(QRectF(0, 0, stackBox()->width(), stackBox()->height()));
    // A top box 600 wide puts the 256 wide strip at x = (600 - 256) / 2 = 172; in one narrower
    // than 272 it stays at 8.
    if (filterBar_ && stackTopBox()) {
        // Over the middle of the input box's header, clear of its name and its title.
        filterBar_->move(std::max(8, (stackTopBox()->width() - filterBar_->width()) / 2), 2);
        filterBar_->raise();
    }
}

void ZCRoutingCtlr::layoutDone()
{
    // The input and output boxes grow with their sockets; the column then has less room.
    if (refitBoxPanels()) setNeedsLayout(true);
    // A hidden body gets its resize only when shown: the sockets follow the width here too.
    for (int32_t i = 0; i < numModuleCtlrs(); ++i)
        if (auto* box = dynamic_cast<ZCModRoutingCtlr*>(moduleCtlrAt(i))) box->fitSocketsToWidth();
    // Comes before placeLayers, so a cable left from a finished drag is deleted, while one still
    // being dragged survives and is resized there.
    disposeNewCable();
    placeLayers();
    setDrawAllCables(true);
}

void ZCRoutingCtlr::setDrawAllCables(bool /*draw*/)
{
    // The argument is not used: each call counts and asks for a repaint. update() only schedules
    // it, so several calls before the event loop runs again lead to a single repaint.
    ++cableRedraws_;
    if (cableView_) cableView_->update();
}

void ZCRoutingCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    // The tags run downwards from clock at -100 to audio at -103, so audio is the lower bound. A
    // tag outside that range goes to the stack.
    if (tag < kTagShowAudio || tag > kTagShowClock) {
        ZCStackCtlr::viewChangedIntValue(tag, value);
        return;
    }
    setDrawAllCables(true);
    if (!cableView_) return;
    const bool on = value != 0;
    switch (tag) {
    case kTagShowAudio: cableView_->setDrawAudioCables(on); break;
    case kTagShowMidi: cableView_->setDrawMidiCables(on); break;
    case kTagShowCv: cableView_->setDrawCvCables(on); break;
    case kTagShowClock: cableView_->setDrawClockCables(on); break;
    default: return;
    }
    cableView_->update();
}

// ---- the dragged cable ----

void ZCRoutingCtlr::updateNewCable(QPointF start, QPointF end, const QColor& color, bool drawEndCircles)
{
    // Made at the first move of a drag and kept, hidden, after it; a later drag reuses it unless
    // disposeNewCable has deleted it in between.
    if (!newCable_) {
        newCable_ = new ostrel_views::ZVBezierCable(QRectF(0, 0, stackBox()->width(), stackBox()->height()), stackBox());
        newCable_->setObjectName(QStringLiteral("newCable"));
        newCable_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    // The routing area's y-up points into the cable's own y-up points, through the window.
    auto local = [this](QPointF yUp) {
        if (!routingBgView_) return yUp;
        // mapTo and mapFrom work in Qt's y-down points, hence a conversion before the first and
        // after the second.
        const QPointF inWindow = routingBgView_->mapTo(routingBgView_->window(), routingBgView_->pointToQt(yUp));
        return newCable_->pointFromQt(newCable_->mapFrom(newCable_->window(), inWindow));
    };
    newCable_->setStartPoint(local(start), local(end), color, drawEndCircles);
    newCable_->show();
    newCable_->raise();
}

void ZCRoutingCtlr::hideNewCable()
{
    if (newCable_) newCable_->hide();
    // updateNewCable had raised the dragged cable above the cable layer; this puts the layer back
    // on top.
    if (cableView_) cableView_->raise();
}

void ZCRoutingCtlr::disposeNewCable()
{
    // A layout may come in the middle of a drag; the cable then stays, as updateNewCable is still
    // moving it.
    if (routingBgView_ && routingBgView_->draggingANewCable()) return;
    delete newCable_;
    newCable_ = nullptr;
}

// ---- the socket index ----

void ZCRoutingCtlr::addPortView(ZVPortView* view, const ZMPortRefValue& ref)
{
    // A socket indexed twice is listed once, while the map takes the latest socket given for a
    // reference.
    if (std::find(allPortViews_.begin(), allPortViews_.end(), view) == allPortViews_.end()) allPortViews_.push_back(view);
    portViewsByPortRef_[ref] = view;
}

void ZCRoutingCtlr::removePortView(ZVPortView* view, const ZMPortRefValue& ref)
{
    allPortViews_.erase(std::remove(allPortViews_.begin(), allPortViews_.end(), view), allPortViews_.end());
    auto it = portViewsByPortRef_.find(ref);
    // The entry goes only if it still names this socket. If A and then B were indexed under the
    // same reference, removing A leaves the entry for B in place.
    if (it != portViewsByPortRef_.end() && it->second == view) portViewsByPortRef_.erase(it);
}

void ZCRoutingCtlr::indexPortViewsForModCtlr(ZCModRoutingCtlr* box)
{
    if (!box) return;
    // The reference is read from the socket here and again in deindexPortViewsForModCtlr, so it
    // must not change in between; the old entry would stay in the map and point to a removed
    // socket.
    for (ZVPortView* view : box->boxPortViews()) addPortView(view, view->portRefValue());
    setDrawAllCables(true);
}

void ZCRoutingCtlr::deindexPortViewsForModCtlr(ZCModRoutingCtlr* box)
{
    if (!box) return;
    // Reaches only the sockets the box still lists, so it must run before they are removed from
    // the box.
    for (ZVPortView* view : box->boxPortViews()) removePortView(view, view->portRefValue());
}

ZVPortView* ZCRoutingCtlr::portViewForRef(const ostrel_views::ZMPortRef* ref)
{
    // The cast gives null both for a null reference and for another kind of reference, so either
    // answers no socket.
    const auto* value = dynamic_cast<const ZMPortRefValue*>(ref);
    if (!value) return nullptr;
    auto it = portViewsByPortRef_.find(*value);
    return it == portViewsByPortRef_.end() ? nullptr : it->second;
}

std::vector<ostrel_views::ZVPortSocket*> ZCRoutingCtlr::allPortViews()
{
    // A new vector is needed because a vector of ZVPortView pointers does not convert to one of
    // base pointers; the range constructor converts them one by one.
    return std::vector<ostrel_views::ZVPortSocket*>(allPortViews_.begin(), allPortViews_.end());
}

ostrel_views::ZVPortSocket* ZCRoutingCtlr::portViewForPortRef(const ostrel_views::ZMPortRef* ref)
{
    return portViewForRef(ref);
}

void ZCRoutingCtlr::deselectAllPortViewsExcept(ZVPortView* keep)
{
    // A null keep matches no socket, so all are deselected. Sockets that are not selected are
    // passed over.
    for (ZVPortView* view : allPortViews_)
        if (view != keep && view->selected()) view->setSelected(false);
    setDrawAllCables(true);
}

// ---- cable geometry ----

ZVPortView* ZCRoutingCtlr::portViewForCableEndPoint(QPointF windowPoint, uint32_t type, uint32_t mode)
{
    for (int32_t i = 0; i < numModuleCtlrs(); ++i) {
        auto* box = dynamic_cast<ZCModRoutingCtlr*>(moduleCtlrAt(i));
        if (!box || !box->bodyView() || !box->bodyVisible() || !box->bodyView()->isVisible()) continue;
        QWidget* body = box->bodyView();
        const QPoint inBody = body->mapFrom(body->window(), windowPoint.toPoint());
        if (!body->rect().contains(inBody)) continue;
        // The first box whose body holds the point decides: if none of its sockets takes the
        // cable, the answer is null and no later box is tried.
        return portViewForModuleCtlr(box, windowPoint, type, mode);
    }
    return nullptr;
}

ZVPortView* ZCRoutingCtlr::portViewForModuleCtlr(ZCModRoutingCtlr* box, QPointF windowPoint, uint32_t type,
                                                  uint32_t mode)
{
    if (!box) return nullptr;
    // Sockets are tried in the box's own order, so where two would accept the point the earlier
    // one takes the cable.
    for (ZVPortView* view : box->boxPortViews())
        if (view->isVisible() && view->cablePointConnectable(windowPoint, type, mode)) return view;
    return nullptr;
}

// ---- the model's messages ----

void ZCRoutingCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    switch (event->getType()) {
    case kModuleAdded:
    case kModuleAddedFromFile: addModuleFromRoutingMessage(event); return;
    case kModuleDeleted:
        // Must come before the base class handles the deletion, as the index holds plain pointers
        // that do not notice when a socket is destroyed.
        if (auto* message = dynamic_cast<ostrel_event::ModelEditedMessage*>(event))
            moduleWillBeDeletedFromRouting(message->getModelId());
        ZCStackCtlr::handleEvent(event);
        setDrawAllCables(true);
        return;
    case kModuleMoved:
        ZCStackCtlr::handleEvent(event);
        layoutModules(0);
        return;
    default: break;
    }
    if (auto* change = event->getType() == ostrel_event::PropertyChangedMessage::kPropertyChanged
                           ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                           : nullptr) {
        const uint32_t id = change->getPropertyId();
        // Each range covers five types. Id 5012 lies beyond 5004, so the first range is passed
        // over; the second gives type 5012 - 5010 = 2 with mode 1. An id in neither range goes on
        // to the stack.
        for (const uint32_t first : {kPropPatchbayFirst, kPropPatchbayInFirst}) {
            if (id < first || id > first + 4) continue;
            updatePatchbayForType(int32_t(id - first), first == kPropPatchbayFirst ? 0 : 1,
                                  dynamic_cast<ostrel_base::ArrayList*>(change->getValueObject()));
            return;
        }
    }
    ZCStackCtlr::handleEvent(event);
}

void ZCRoutingCtlr::moduleWillBeDeletedFromRouting(const ostrel_base::EntityId& moduleEid)
{
    auto* box = dynamic_cast<ZCModRoutingCtlr*>(getModuleCtlrForModId(moduleEid));
    if (!box) return;
    // Done while the host and the index are still in place, since sockets of other boxes are found
    // through them. Only then do this box's sockets leave the index, and the host is taken away
    // last.
    box->prepareForRoutingDelete();
    deindexPortViewsForModCtlr(box);
    box->setRoutingHost(nullptr);
}

void ZCRoutingCtlr::addModuleFromRoutingMessage(ostrel_base::Event* event)
{
    auto* message = dynamic_cast<ostrel_event::ModelEditedMessage*>(event);
    if (!message) return;
    const QString name = textOf(message->getName());
    const QString title = textOf(message->getText2());
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(message->getList());
    QString refStr, nib, ctlrClass;
    int32_t index = -1;
    bool minimized = false;
    ostrel_base::Object* portMetas = nullptr;
    // Items 2 to 4 are read only from a list of at least five. The later items are optional:
    // without them the box gets no port definitions, no layout and the default class.
    if (list && list->size() >= 5) {
        refStr = textOf(list->get(2));
        if (auto* at = dynamic_cast<ostrel_base::Integer*>(list->get(3))) index = at->getValue();
        if (auto* mini = dynamic_cast<ostrel_base::Integer*>(list->get(4))) minimized = mini->getValue() != 0;
        if (list->size() > 5) portMetas = list->get(5);
        if (list->size() > 6) {
            // The class and its layout, in either order: the class is the name the routing table
            // knows (or, failing that, the one named like a controller).
            bool okA = false, okB = false;
            const QString a = textOf(list->get(6), &okA);
            const QString b = list->size() > 7 ? textOf(list->get(7), &okB) : QString();
            // With a = "ModRoutingProto" and b = "ZCModRoutingCtlr" only b is in the table, so b
            // is the class and a the layout. If neither is known, the ending of a decides. A lone
            // layout name leaves the class empty, and the default is filled in below.
            const bool aIsClass = ZCPanelClasses::hasRoutingClass(a) ||
                                  (!ZCPanelClasses::hasRoutingClass(b) && a.endsWith(QLatin1String("Ctlr")));
            ctlrClass = aIsClass ? a : b;
            nib = aIsClass ? b : a;
        }
    } else {
        error("ZCRoutingCtlr, module %s added without its box values; default box\n", name.toUtf8().constData());
    }
    if (ctlrClass.isEmpty()) ctlrClass = QString::fromLatin1(ZCModRoutingCtlr::kClassName);
    ZCModRoutingCtlr* box =
        addRoutingBox(message->getModelId(), name, title, refStr, nib, ctlrClass, index, minimized, portMetas);
    if (!box) return;
    // Puts the sockets into the index, so it has to follow addRoutingBox, which makes them and
    // sets the host.
    box->setupBindings();
    if (refStr == QLatin1String(kPbayPortsOutRef))
        if (ZCModuleCtlr* out = getModuleCtlrForRefString(QString::fromLatin1(kGroupOutRef))) out->fixupPortMenus();
}

std::unique_ptr<ZCModuleCtlr> ZCRoutingCtlr::makePanelFor(const QString& ctlrClass, const ZCPanelArgs& args)
{
    std::unique_ptr<ZCModuleCtlr> box = ZCPanelClasses::makeRouting(ctlrClass, args);
    if (box) return box;
    // A module without a box would shift every later offset by one: it gets the default box.
    if (reportedMissingBoxes().insert(ctlrClass).second)
        debug("ZCStackCtlr: no class for name: %s, default routing box\n", ctlrClass.toUtf8().constData());
    // The layout was meant for the missing class, so the default box is made without it and falls
    // back on its own.
    ZCPanelArgs plain = args;
    plain.nibFile.clear();
    return ZCPanelClasses::makeRouting(QString::fromLatin1(ZCModRoutingCtlr::kClassName), plain);
}

ZCModRoutingCtlr* ZCRoutingCtlr::addRoutingBox(const ostrel_base::EntityId& eid, const QString& name,
                                               const QString& title, const QString& refStr, const QString& nibFile,
                                               const QString& ctlrClass, int32_t insertIndex, bool minimized,
                                               ostrel_base::Object* portMetas)
{
    if (insertIndex > numModuleCtlrs())
        error("ZCRoutingCtlr createModuleCtlr, insertIndex: %d > subCtlrs count: %d\n", int(insertIndex),
              int(numModuleCtlrs()));
    // For a class the table does not know, makePanelFor will make the default box, so the layout
    // is dropped here already.
    const QString nib = ZCPanelClasses::hasRoutingClass(ctlrClass) ? nibFile : QString();
    ZCModuleCtlr* made = createModuleCtlrForMod(eid, name, title, refStr, nib, ctlrClass, insertIndex, minimized);
    auto* box = dynamic_cast<ZCModRoutingCtlr*>(made);
    if (!box) return nullptr;
    box->setRoutingBgView(routingBgView_);
    box->setRoutingHost(this);
    if (ZCModRoutingCtlr::isPatchbayRef(refStr)) box->setIsPatchbay(true);
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(portMetas);
    // Only a list made up wholly of PortMeta objects counts. An empty list counts too: the box
    // then has no sockets and its module is not asked.
    bool ports = list != nullptr;
    for (uint32_t i = 0; ports && i < list->size(); ++i)
        ports = dynamic_cast<ostrel_model::PortMeta*>(list->get(i)) != nullptr;
    if (ports) {
        box->setupPortMetaMap(list);
        box->createPortViews(list);
    } else {
        // Not the port definitions: an empty box, which asks its module for them (1006).
        box->createPortViews(nullptr);
        box->getProperty(ZCModRoutingCtlr::kPropPortMetas);
    }
    // The layout pass ends in layoutDone, which fits the new sockets to the width the box was
    // given.
    setNeedsLayout(true);
    return box;
}

} // namespace ostrel_oc_ctl
