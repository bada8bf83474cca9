/*
 * Builds the sockets of one module's box in the routing view and keeps them in step with the
 * module. A list of port metas arrives in handleEvent(); createPortViews() drops the old sockets,
 * placePortViews() lays out new ones, and addPortView() records each by port ref and ties it to a
 * binding through its tag. The module is then asked for the connections. Later events rename
 * sockets or end a connection listing, which is where a refused cable is noticed. The host's index
 * of sockets has to follow each rebuild, so sockets are deindexed before they go and indexed once
 * they are complete.
 */
#include "oc_ctl/windows/routing/ZCModRoutingCtlr.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/Object.h"
#include "base/String.h"
#include "base/StandardEvents.h"
#include "event/ParamChangedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/PortMeta.h"
#include "model/framework/PortRefObject.h"
#include "model/viewspec/PortRefBinding.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/routing/ZVModuleRoutingView.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"

#include <QEvent>
#include <QObject>
#include <QRectF>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ostrel_oc_ctl {

namespace {
// A user message of the warning level (shown in the next message dialog and logged).
constexpr uint32_t kUserWarningMessage = 106;
} // namespace

using ostrel_model::PortMeta;

namespace {

constexpr float kBoxWidth = 640.0f;

// Starts with an empty body 40 points high. For a resizeable box, placePortViews() sets the real
// height once the number of rows is known.
void buildModRoutingBody(ZCLayout& layout)
{
    constexpr float h = 40.0f;
    auto* holder = new ZCLayoutView();
    holder->resize(int(kBoxWidth), int(h));
    layout.addWindow(holder);
    addKitView<ostrel_views::ZVBox>(layout, QStringLiteral("bodyView"), holder, QRectF(0, 0, kBoxWidth, h));
}

// Calls back when the watched view's width changes.
class WidthWatcher : public QObject {
public:
    WidthWatcher(QObject* parent, std::function<void()> onWidth) : QObject(parent), onWidth_(std::move(onWidth)) {}
    // Changes of height alone are ignored, as the sockets' columns depend on the width only. The
    // event is passed on in either case, so the watched view still handles its own resize.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->size().width() != resize->oldSize().width()) onWidth_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onWidth_;
};

// A null meta counts as not visible, so callers can pass the result of a failed cast straight in.
bool visibleMeta(const PortMeta* meta) { return meta && (meta->getFlags() & PortMeta::kFlagHidden) == 0; }

} // namespace

// The constructor calls this while it prepares the base class's arguments, so the layout is
// registered before the base receives its name. The static local makes the registration happen
// once, however many boxes are made.
QString ZCModRoutingCtlr::routingBodyNib(const QString& nibFile)
{
    static const bool registered = [] {
        ZCLayouts::registerLayout(QString::fromLatin1(kBodyNib), buildModRoutingBody);
        return true;
    }();
    (void)registered;
    return nibFile.isEmpty() ? QString::fromLatin1(kBodyNib) : nibFile;
}

bool ZCModRoutingCtlr::isPatchbayRef(const QString& refStr)
{
    return refStr == QLatin1String("Ostl_PbayPortsIn") || refStr == QLatin1String("Ostl_PbayPortsOut");
}

ZCModRoutingCtlr::ZCModRoutingCtlr(const QString& name, const QString& title, const QString& refStr,
                                   const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, routingBodyNib(nibFile), QString(), parent)
{
    portViewsByPortRef_.reserve(31);
    allPortViews_.reserve(16);
    isPatchbay_ = isPatchbayRef(refStr);
    if (isFixedModule() && bodyView())
        bodyView()->setBackgroundColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray3Clr")));
}

ZCModRoutingCtlr::~ZCModRoutingCtlr()
{
    // The body may outlive the box for a moment; its watcher must not call back into it.
    delete widthWatcher_.data();
    // The host must drop this box's sockets while the controller is still whole, or its index
    // would keep pointing at a destroyed box.
    if (host_) host_->deindexPortViewsForModCtlr(this);
}

void ZCModRoutingCtlr::setupBindings()
{
    ZCModuleCtlr::setupBindings();
    if (host_) host_->indexPortViewsForModCtlr(this);
}

// ---- layout ----

int32_t ZCModRoutingCtlr::pbayPortsPerRow(float bodyWidth)
{
    // A box narrower than one socket and its margin still shows its ports, one a row.
    return std::max(1, int32_t(std::trunc(double(bodyWidth) * 0.05263157894736842 - 1.3157894736842104)));
}

// Rounds up to whole rows of six: 7 ports give (7 + 5) / 6 = 2 rows, and no ports give 0. The six
// must agree with the portsPerRow at which placePortViews() wraps, or the body's height won't fit
// the rows.
int32_t ZCModRoutingCtlr::calcNumPortRowsForIn(int32_t inputs, int32_t outputs)
{
    return (inputs + outputs + 5) / 6;
}

// Counts slots, not just ports: each change of type between neighbours costs one empty slot, just
// as placePortViews() leaves one. With 32 slots a row, 20 ports of one type followed by 12 of
// another take 33 slots, so (33 + 31) / 32 = 2 rows. The order of the list matters, since types
// that alternate cost a gap each time.
int32_t ZCModRoutingCtlr::calcNumPbayPortRows(ostrel_base::ArrayList* portMetas, int32_t portsPerRow)
{
    if (!portMetas || portsPerRow <= 0) return 0;
    int32_t slots = 0;
    int32_t prevType = -1;
    for (uint32_t i = 0; i < portMetas->size(); ++i) {
        auto* meta = dynamic_cast<PortMeta*>(portMetas->get(i));
        if (!meta) continue;
        const int32_t type = int32_t(meta->getType());
        // The first port sets the type to compare with, so no gap is counted ahead of it.
        if (prevType < 0) prevType = type;
        ++slots;
        if (type != prevType) ++slots;
        prevType = type;
    }
    return (slots + portsPerRow - 1) / portsPerRow;
}

ZCPortLayout ZCModRoutingCtlr::portLayout() const
{
    ZCPortLayout l;
    if (isPatchbay_) {
        const float width = bodyView() ? float(bodyView()->bounds().width()) : kBoxWidth;
        // The count works out as (width - 25) / 19 cut to a whole number, which are the firstX and
        // columnStep set below: a width of 640 gives 615 / 19, so 32 sockets. Changing either
        // value means changing the formula too.
        l.portsPerRow = pbayPortsPerRow(width);
        l.width = 19;
        l.height = 100;
        l.rowHeight = 120;
        l.columnStep = 19;
        l.firstX = 25;
        l.topMargin = 2;
    } else {
        l.topMargin = topMarginForPortViews();
        // Six sockets a row fit the box: a narrower box closes the gaps, then narrows the sockets.
        const float width = bodyView() ? float(bodyView()->bounds().width()) : kBoxWidth;
        // The step is a whole number between 24 and 120, and the socket takes 6 less, up to 100. A
        // step of 120 gives sockets 100 wide with gaps of 20; at 106 the gap is down to 6, and
        // below that the sockets shrink, to 74 at a step of 80 and 18 at the smallest.
        l.columnStep = std::max(24.0f, std::min(120.0f, std::floor((width - l.firstX - 4) / float(l.portsPerRow))));
        l.width = std::min(100.0f, l.columnStep - 6);
    }
    return l;
}

void ZCModRoutingCtlr::createPortViews(ostrel_base::ArrayList* portMetas)
{
    // The host lets go of the old sockets first, while the maps still hold them; the matching call
    // at the end enters the new ones.
    if (host_) host_->deindexPortViewsForModCtlr(this);
    portViewsByPortRef_.clear();
    allPortViews_.clear();
    socketColumns_.clear();
    // One watcher serves all rebuilds, as it belongs to the body and not to the sockets. A
    // patchbay gets none, because its sockets have a fixed width and no recorded columns.
    if (bodyView() && !widthWatcher_ && !isPatchbay_) {
        widthWatcher_ = new WidthWatcher(bodyView(), [this] { fitSocketsToWidth(); });
        bodyView()->installEventFilter(widthWatcher_);
    }
    if (bodyView()) {
        for (ZVPortView* old : bodyView()->findChildren<ZVPortView*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Detaching takes the old socket out of the body at once, so it neither shows nor
            // turns up among the body's children again. The deletion waits for the event loop,
            // since a rebuild may be running while a call into that socket is still on the stack.
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    placePortViews(portMetas);
    // The sockets fill their connection lists from the module's answers.
    if (portMetas) {
        for (uint32_t i = 0; i < portMetas->size(); ++i) {
            auto* meta = dynamic_cast<PortMeta*>(portMetas->get(i));
            if (visibleMeta(meta)) getPortRef(meta->getPortId(), 0);
        }
    }
    // The names of patchbay ports are reported by the engine and not by this module, hence the
    // subscription to the engine's id.
    if (isPatchbay_ && mainCtlr()) subscribeToPropertyChange(kPropPortName, mainCtlr()->engineEid());
    if (host_) host_->indexPortViewsForModCtlr(this);
}

// Places the visible ports from left to right in list order. It works in two passes, because the
// number of rows sets the body's height and each socket's y is measured from that height.
void ZCModRoutingCtlr::placePortViews(ostrel_base::ArrayList* portMetas)
{
    const uint32_t n = portMetas ? portMetas->size() : 0;
    int32_t inputs = 0, outputs = 0;
    for (uint32_t i = 0; i < n; ++i) {
        auto* meta = dynamic_cast<PortMeta*>(portMetas->get(i));
        if (!visibleMeta(meta)) continue;
        (meta->getDirection() != 0 ? outputs : inputs)++;
    }
    const ZCPortLayout l = portLayout();
    const int32_t rows =
        isPatchbay_ ? calcNumPbayPortRows(portMetas, l.portsPerRow) : calcNumPortRowsForIn(inputs, outputs);
    if (bodyView() && isResizeable()) {
        const QRectF f = bodyView()->frame();
        bodyView()->setFrame(QRectF(f.x(), f.y(), f.width(), 10 + l.topMargin + rows * l.rowHeight));
        bodyView()->update();
    }
    setNeedsLayout();
    // Read only after the resize above, or the rows would be placed against the old height.
    const float bodyHeight = bodyView() ? float(bodyView()->bounds().height()) : 0.0f;
    // Remembered so that fitSocketsToWidth() can skip a resize that brings no new width.
    placedWidth_ = bodyView() ? float(bodyView()->bounds().width()) : 0.0f;
    int32_t c = 0, r = 0, prevType = -1;
    for (uint32_t i = 0; i < n; ++i) {
        auto* meta = dynamic_cast<PortMeta*>(portMetas->get(i));
        if (!visibleMeta(meta)) continue;
        const int32_t type = int32_t(meta->getType());
        if (isPatchbay_ && prevType >= 0 && type != prevType) {
            // A free slot between kinds of ports, so each kind reads as a group.
            if (++c == l.portsPerRow) {
                // The empty slot may itself be the last of a row; the next kind of port then
                // starts at column 0 of the following row.
                ++r;
                c = 0;
            }
        }
        // A meta can bring its own x or y, each taken separately when above 0. Otherwise the slot
        // decides, with later rows at a smaller y: a one-row patchbay body is 10 + 2 + 120 = 132
        // high, so its sockets lie at 132 - 2 + 10 - 120 = 20. A port with its own position still
        // uses up a slot.
        const float x = meta->getViewX() > 0 ? meta->getViewX() : c * l.columnStep + l.firstX;
        const float y = meta->getViewY() > 0 ? meta->getViewY() : (bodyHeight - l.topMargin + 10) - (r + 1) * l.rowHeight;
        ZVPortView* view = addPortView(meta, QRectF(x, y, l.width, l.height));
        // Column -1 marks a socket whose x came from its meta, which a change of width must not
        // move.
        if (view && !isPatchbay_) socketColumns_.emplace_back(view, meta->getViewX() > 0 ? -1 : c);
        if (++c == l.portsPerRow) {
            ++r;
            c = 0;
        }
        prevType = type;
    }
}

// Moves and narrows the existing sockets instead of rebuilding them, so bindings, selection and
// connection lists stay. The number of sockets in a row doesn't change with the width, so y and
// height can stay too.
void ZCModRoutingCtlr::fitSocketsToWidth()
{
    // During a rebuild socketColumns_ is empty until the sockets are placed, so a resize arriving
    // in between does nothing here.
    if (isPatchbay_ || socketColumns_.empty() || !bodyView()) return;
    const float width = float(bodyView()->bounds().width());
    if (width == placedWidth_) return;
    placedWidth_ = width;
    const ZCPortLayout l = portLayout();
    for (auto [view, column] : socketColumns_) {
        const QRectF f = view->frame();
        const float x = column < 0 ? float(f.x()) : column * l.columnStep + l.firstX;
        view->setFrame(QRectF(x, f.y(), l.width, f.height()));
    }
    // The cables end at the sockets, so they are redrawn once all of them have moved.
    if (routingBgView_) routingBgView_->redisplayWithCables();
}

ZVPortView* ZCModRoutingCtlr::addPortView(PortMeta* meta, const QRectF& frame)
{
    if (!bodyView() || !meta) return nullptr;
    // A port may name another module through its aux id; 0 means that it belongs to this box's
    // module.
    const int32_t moduleNum = meta->getAuxId() != 0 ? meta->getAuxId() : int32_t(moduleId());
    const ZMPortRefValue ref(meta->getDirection(), meta->getType(), int32_t(meta->getIndex()), moduleNum);
    auto* view = new ZVPortView(frame, bodyView());
    view->setPortRef(ref);
    view->setObjectName(QStringLiteral("portView:%1:%2:%3").arg(moduleNum).arg(ref.portMode()).arg(ref.portId()));
    const QString portName = meta->getName() ? QString::fromUtf8(meta->getNameCStr()) : QString();
    view->setPortName(portName);
    view->setLongName(moduleName() + QStringLiteral(" : %1").arg(portName));
    view->setDelegate(this);
    view->setPortOwner(this);
    view->show();
    // The tag is the link between socket and binding: refreshPortRefs() and portRefsListed() find
    // the binding again through the view's tag.
    const int32_t tag = takeTag();
    view->setTag(tag);
    // If two metas give an equal ref, the later socket takes the place in the map, while
    // allPortViews_ holds both.
    portViewsByPortRef_[ref] = view;
    allPortViews_.push_back(view);
    // The flag passed is the reverse of the port's own direction: 1 for an input (direction 0) and
    // 0 for an output (direction 1). Without a binding the socket is still shown, but
    // refreshPortRefs() does nothing for it.
    auto* binding = ostrel_model::PortRefBinding::create(mm(), selfEid(), uint32_t(tag), targetEid(), meta->getType(),
                                                         meta->getDirection() != 1 ? 1u : 0u, meta->getPortId());
    if (binding) {
        binding->setViewSpec(ostrel_model::PortViewSpec::create(mm(), static_cast<ostrel_views::ZVView*>(view)));
        addBinding(binding);
    }
    return view;
}

ZVPortView* ZCModRoutingCtlr::ownPortViewForRef(const ZMPortRefValue& ref) const
{
    auto it = portViewsByPortRef_.find(ref);
    return it == portViewsByPortRef_.end() ? nullptr : it->second;
}

// ---- names ----

void ZCModRoutingCtlr::updatePortName(const QString& name, const ZMPortRefValue& ref)
{
    // A ref with no socket here is ignored, which lets renamePortFromEvent() try refs that may not
    // exist.
    if (ZVPortView* view = ownPortViewForRef(ref)) {
        view->setPortName(name);
        view->setLongName(moduleName() + QStringLiteral(" : %1").arg(name));
    }
}

void ZCModRoutingCtlr::setModuleNameAndPorts(const QString& name)
{
    setModuleNameShown(name);
    // The long name is built from the module's and the port's name, so a new module name has to
    // reach each socket: port "In 1" of "Mixer" reads "Mixer : In 1".
    for (ZVPortView* view : allPortViews_) view->setLongName(name + QStringLiteral(" : %1").arg(view->portName()));
}

void ZCModRoutingCtlr::renamePortFromEvent(ostrel_base::Object* arg, ostrel_base::Object* value)
{
    auto* portRef = dynamic_cast<ostrel_base::PortRefObject*>(arg);
    auto* text = dynamic_cast<ostrel_base::String*>(value);
    if (!portRef || !text) return;
    const ostrel_model::PortKey key = portRef->getPortKey();
    const QString name = QString::fromUtf8(text->getChars());
    int32_t portId = key.signedIndex();
    // The name reported is seen from the port's far side: an input of the patchbay is what
    // modules send into, so its socket is an output here, and the other way round.
    if (key.direction == 2) {
        // Direction 2 names a port whose sockets carry ids 100 higher: index 3 renames socket 103
        // on both the input and the output side. For the other directions the id stays and only
        // the side is swapped.
        portId += 100;
        updatePortName(name, ZMPortRefValue(0, key.type, portId, int32_t(moduleId())));
        updatePortName(name, ZMPortRefValue(1, key.type, portId, int32_t(moduleId())));
        return;
    }
    updatePortName(name, ZMPortRefValue(key.direction == 0 ? 1 : 0, key.type, portId, int32_t(moduleId())));
}

// ---- events ----

void ZCModRoutingCtlr::handleEvent(ostrel_base::Event* event)
{
    // The end of a listing is dealt with here alone and does not go on to the base class.
    if (event && event->getType() == ostrel_event::ParamChangedMessage::kPortRefsListed) {
        if (auto* end = dynamic_cast<ostrel_event::ParamChangedMessage*>(event))
            portRefsListed(end->getParamId(), end->getIndex(), end->getParamValue());
        return;
    }
    auto* message = event && event->getType() == ostrel_event::PropertyChangedMessage::kPropertyChanged
                        ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                        : nullptr;
    if (message) {
        switch (message->getPropertyId()) {
        case kPropPortMetas: {
            auto* list = dynamic_cast<ostrel_base::ArrayList*>(message->getValueObject());
            if (!list) return;
            // The whole list is checked before anything is torn down, so a list with a wrong entry
            // leaves the present sockets as they are.
            for (uint32_t i = 0; i < list->size(); ++i)
                if (!dynamic_cast<PortMeta*>(list->get(i))) return;
            setupPortMetaMap(list);
            createPortViews(list);
            return;
        }
        case kPropPortName:
            renamePortFromEvent(message->getArgObject(), message->getValueObject());
            break;
        case kPropModuleName: {
            // The base class handles the event first, because the sockets are then relabelled from
            // moduleName().
            ZCModuleCtlr::handleEvent(event);
            setModuleNameAndPorts(moduleName());
            return;
        }
        default: break;
        }
    }
    ZCModuleCtlr::handleEvent(event);
}

// ---- drags and redraws ----

void ZCModRoutingCtlr::startCableDragAt(QPointF windowPoint, ZVPortView* portView)
{
    if (routingBgView_) routingBgView_->startCableDragAt(windowPoint, portView);
}

void ZCModRoutingCtlr::continueCableDragAt(QPointF windowPoint)
{
    if (routingBgView_) routingBgView_->continueCableDragAt(windowPoint);
}

void ZCModRoutingCtlr::endCableDragAt(QPointF windowPoint)
{
    if (routingBgView_) routingBgView_->endCableDragAt(windowPoint);
}

void ZCModRoutingCtlr::redrawForPortDrag(ZVPortView* /*portView*/)
{
    if (routingBgView_) routingBgView_->redisplayWithCables();
    if (bodyView()) bodyView()->update();
}

// With a host the lookup is left to it, so the far end of a cable can be found in another box.
// Without one only this box's own sockets are searched, and a null ref gives null.
ZVPortView* ZCModRoutingCtlr::portViewForRef(const ostrel_views::ZMPortRef* ref)
{
    if (host_) return host_->portViewForRef(ref);
    const auto* value = dynamic_cast<const ZMPortRefValue*>(ref);
    return value ? ownPortViewForRef(*value) : nullptr;
}

void ZCModRoutingCtlr::portViewWasSelected(ZVPortView* portView, bool selected)
{
    // Only a selection clears the others. Reacting to a deselection as well would make each socket
    // cleared this way start another round.
    if (selected && host_) host_->deselectAllPortViewsExcept(portView);
}

// Asks the module again for one socket's connections. With a connection in asked, the end of the
// answer leads portRefsListed() to check whether it was taken; with null an empty value is sent,
// and that check is skipped.
void ZCModRoutingCtlr::refreshPortRefs(ZVPortView* portView, const ZMPortRefValue* asked)
{
    auto* binding = portView ? dynamic_cast<ostrel_model::PortRefBinding*>(bindingForTag(portView->tag())) : nullptr;
    if (!binding) return;
    // The answers come in the order the module takes commands, so after the change just sent;
    // each lands in its slot over what the socket shows. The request carries the connection
    // sent, which the answer's end names: held or refused.
    getPortRef(binding->getParamId(), 0,
               asked ? ostrel_base::ParamValue::fromPortRef(uint8_t(asked->portType()), uint8_t(asked->portMode()),
                                                            int16_t(asked->portId()), int16_t(asked->moduleId()))
                     : ostrel_base::ParamValue());
}

void ZCModRoutingCtlr::portRefsListed(uint32_t paramId, uint32_t count, const ostrel_base::ParamValue& asked)
{
    // Plain refreshes carry no port ref, and module 0 stands for no connection, so there is
    // nothing to check for either.
    if (!asked.isPortRef() || asked.getModuleId() == 0) return;
    ZVPortView* socket = nullptr;
    for (ZVPortView* view : allPortViews_) {
        auto* binding = dynamic_cast<ostrel_model::PortRefBinding*>(bindingForTag(view->tag()));
        if (binding && binding->getParamId() == paramId) socket = view;
    }
    if (!socket) return;
    const ZMPortRefValue wanted(asked.getPortMode(), asked.getPortType(), asked.getPortIndex(), asked.getModuleId());
    int32_t held = 0;
    const ostrel_views::ZMArrayList* refs = socket->portRefArray();
    for (int32_t i = 0; refs && i < refs->size(); ++i) {
        const ostrel_views::ZMPortRef* ref = ostrel_views::zvPortRefIn(refs->objectAtIndex(i));
        if (!ref || ref->isNullPortRef()) continue;
        // The wanted connection is in the socket's list, so the module took it and there is
        // nothing to report.
        if (wanted.isEqual(ref)) return;
        ++held;
    }
    // Refused. What the module listed tells one reason apart: no free entry left.
    ZVPortView* other = portViewForRef(&wanted);
    const QString otherName = other ? other->longName() : QStringLiteral("module %1").arg(wanted.moduleId());
    // With count 4 and 4 connections held, the message says that all 4 are in use; with 2 held, or
    // a count of 0, it says that the module did not take it.
    const QString why = count > 0 && uint32_t(held) >= count
                            ? QStringLiteral("all %1 of its connections are in use").arg(count)
                            : QStringLiteral("the module did not take it");
    lastRefusal_ = QStringLiteral("The cable from %1 to %2 was not connected: %3.\n")
                       .arg(socket->longName(), otherName, why);
    info("ZCModRoutingCtlr connection refused: %s", lastRefusal_.toUtf8().constData());
    ostrel_base::MemoryManager* mm = memoryManager();
    // The refusal is already stored in lastRefusal_ and logged by now; only the message to the
    // user needs the main controller and a memory manager.
    if (!mainCtlr() || !mm) return;
    if (auto* message = ostrel_base::StandardMessage::create(
            mm, kUserWarningMessage, selfEid(), selfEid(), nullptr,
            ostrel_base::String::create(mm, lastRefusal_.toUtf8().constData())))
        mainCtlr()->queueUserMessage(message);
}

void ZCModRoutingCtlr::deselectAllPortViews()
{
    for (ZVPortView* view : allPortViews_)
        if (view->selected()) view->setSelected(false);
}

float ZCModRoutingCtlr::headerCenterY() const
{
    if (!headerView()) return 0.0f;
    const QRectF f = headerView()->frame();
    return float(f.y() + f.height() / 2);
}

void ZCModRoutingCtlr::prepareForRoutingDelete()
{
    // Has to run while the sockets still exist, as each one clears the connections to itself.
    for (ZVPortView* view : allPortViews_) view->clearConnectionsToUs();
}

} // namespace ostrel_oc_ctl
