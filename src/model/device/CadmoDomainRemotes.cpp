// The remote-controller lists of the application domain base: controller specs
// with their remote dispatches (the dispatcher; entry i of both lists belongs together) and
// remote managers (an engine), their set-up, per-cycle servicing and shut-down.
//
// A spec that cannot make its dispatch (or manager) leaves a hole in that list, so entry i of
// every list still belongs to spec i; every walk passes over holes. The walks read the list's
// size at every step: a handler may end its own dispatch.

#include "model/device/CadmoDomain.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/String.h"
#include "model/device/RemoteInterfaces.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// A null on either side is no match, so a dispatch without a name is not found even when the
// caller passes a null name.
bool sameName(String* a, String* b) { return a && b && a->equals(b); }

// A missing list counts as empty, so the walks need no null check of their own. Since it is called
// in the loop condition, a list pointer cleared by a handler ends the walk too.
uint32_t sizeOf(ArrayList* list) { return list ? list->size() : 0; }

} // namespace

// Gives null both for a missing list and for a hole, as the two accessors below do, so callers
// have one thing to test. The index is not checked here; callers keep it below the list's size.
ControllerSpecInterface* CadmoDomain::ctlrSpecAt(uint32_t i) const
{
    return ctlrSpecs ? static_cast<ControllerSpecInterface*>(ctlrSpecs->get(i)) : nullptr;
}

RemoteDispatchInterface* CadmoDomain::dispatchAt(uint32_t i) const
{
    return remoteDispatches ? static_cast<RemoteDispatchInterface*>(remoteDispatches->get(i)) : nullptr;
}

RemoteManagerInterface* CadmoDomain::managerAt(uint32_t i) const
{
    return remoteManagers ? static_cast<RemoteManagerInterface*>(remoteManagers->get(i)) : nullptr;
}

// --- the spec list ---

namespace {

// One reader serves every domain in the process and no lock guards it, so it has to be in place
// before a domain calls readControllerSpecs.
CadmoDomain::ControllerSpecReader specReader = nullptr;

} // namespace

void CadmoDomain::setControllerSpecReader(ControllerSpecReader reader) { specReader = reader; }

void CadmoDomain::readControllerSpecs()
{
    log("CadmoDomain.readControllerSpecs\n");
    if (!ctlrSpecs)
        return;
    // Emptying first makes a second read replace the specs instead of doubling them; with no
    // reader set the list stays empty. Existing dispatches are not touched, so they match the
    // specs by index again only after setupRemoteControllers.
    ctlrSpecs->releaseAll();
    if (specReader)
        specReader(MM(), ctlrSpecs);
}

// The answer of a domain that owns no OSC server: a log line and 0. Nothing was opened, so
// releaseOscServer has nothing to undo.
uint32_t CadmoDomain::setupOscServer(uint32_t port, Object*)
{
    logError("CadmoDomain.setupOscServer, port: %d: not the hub\n", int(port));
    return 0;
}

void CadmoDomain::releaseOscServer(uint32_t, Object*) {}

// Appends the spec alone, which leaves the indexes of earlier specs as they were. Its dispatch or
// manager is made by the next set-up call.
void CadmoDomain::addControllerSpec(ControllerSpecInterface* spec)
{
    if (!spec || !ctlrSpecs) {
        logError("CadmoDomain.addControllerSpec, spec: %p list: %p\n", static_cast<void*>(spec),
                 static_cast<void*>(ctlrSpecs));
        return;
    }
    ctlrSpecs->add(spec);
}

void CadmoDomain::clearControllerSpecs()
{
    if (ctlrSpecs)
        ctlrSpecs->releaseAll();
}

// --- set-up ---

void CadmoDomain::setupRemoteControllers(uint32_t mode, HashMap* sources, HashMap* destinations, Object* ref1,
                                         Object* ref2)
{
    log("CadmoDomain.setupRemoteControllers, this: %p\n", static_cast<void*>(this));
    if (!remoteDispatches)
        return;
    remoteDispatches->releaseAll();
    for (uint32_t i = 0; i < sizeOf(ctlrSpecs); ++i) {
        RemoteDispatchInterface* dispatch = nullptr;
        if (ControllerSpecInterface* spec = ctlrSpecAt(i)) {
            // The dispatch is made from a copy, so preparing it for remote control leaves the spec
            // in ctlrSpecs unchanged and a later set-up starts from the same state.
            if (ControllerSpecInterface* copy = spec->clone()) {
                copy->setupForRemoteControl();
                dispatch = copy->createRemoteDispatch(mode, sources, destinations, ref1, ref2);
            }
        }
        if (!dispatch)
            logError("CadmoDomain.setupRemoteControllers, no dispatch for spec: %d\n", int(i));
        // Added even when null. If the second of three specs fails, the list becomes dispatch,
        // hole, dispatch, and index 2 still belongs to spec 2; skipping the add would shift it to
        // index 1.
        remoteDispatches->add(dispatch);
    }
    log("CadmoDomain.setupRemoteControllers, list: %p numCtlrs: %d\n", static_cast<void*>(remoteDispatches),
        int(remoteDispatches->size()));
}

void CadmoDomain::updateRemoteControllers(uint32_t, HashMap* sources, HashMap* destinations, Object* ref1,
                                          Object* ref2)
{
    log("CadmoDomain.updateRemoteControllers\n");
    for (uint32_t i = 0; i < sizeOf(remoteDispatches); ++i) {
        if (RemoteDispatchInterface* dispatch = dispatchAt(i)) {
            // Wiring comes before the refresh, so the controller is refreshed against the new
            // sources and destinations.
            dispatch->setupInputsAndOutputs(sources, destinations, ref1, ref2);
            dispatch->refreshController();
        }
    }
}

void CadmoDomain::setupRemoteManagers(uint32_t mode, Object* ref1, Object* ref2)
{
    log("CadmoDomain.setupRemoteManagers, dom: %d\n", int(domainId));
    // Making this list also switches serviceRemoteControllers from dispatches to managers, even
    // when there are no specs and the list stays empty.
    if (!remoteManagers)
        remoteManagers = ArrayList::create(MM(), 0, kRemoteListCapacity);
    remoteManagers->releaseAll();
    for (uint32_t i = 0; i < sizeOf(ctlrSpecs); ++i) {
        RemoteManagerInterface* manager = nullptr;
        if (ControllerSpecInterface* spec = ctlrSpecAt(i)) {
            if (ControllerSpecInterface* copy = spec->clone()) {
                copy->setupForRemoteControl();
                manager = copy->createRemoteManager(MM(), mode, ref1, ref2);
            }
        }
        remoteManagers->add(manager); // the base spec makes none: a hole
    }
    log("CadmoDomain.setupRemoteManagers, this: %p numCtlrs: %d\n", static_cast<void*>(this),
        int(remoteManagers->size()));
}

// Gives the spec to the first dispatch that says it uses it, or else appends the spec with a new
// dispatch. The append relies on both lists having equal length beforehand.
void CadmoDomain::updateRemoteDispatchWithNewCtlrSpec(ControllerSpecInterface* spec, uint32_t mode, uint32_t* created,
                                                      HashMap* sources, HashMap* destinations, Object* ref1,
                                                      Object* ref2)
{
    // Cleared before any return, so a refused call and an update in place both report 0; only the
    // append path sets 1.
    if (created)
        *created = 0;
    if (!spec || !ctlrSpecs || !remoteDispatches) {
        logError("CadmoDomain.updateRemoteDispatchWithNewCtlrSpec, spec: %p lists: %p %p\n", static_cast<void*>(spec),
                 static_cast<void*>(ctlrSpecs), static_cast<void*>(remoteDispatches));
        return;
    }
    for (uint32_t i = 0; i < remoteDispatches->size(); ++i) {
        RemoteDispatchInterface* dispatch = dispatchAt(i);
        if (!dispatch || !dispatch->usesSpec(spec))
            continue;
        log("CadmoDomain.updateRemoteDispatchWithNewCtlrSpec, spec: %p disp: %p\n", static_cast<void*>(spec),
            static_cast<void*>(dispatch));
        // The order matters: the dispatch prepares while it still holds its old spec, the new spec
        // is made ready before it is handed over, and inputs and outputs are set up last, when the
        // new spec is in place.
        dispatch->prepareForNewControllerSpec(spec);
        spec->setupForRemoteControl();
        dispatch->setControllerSpec(spec);
        dispatch->setupInputsAndOutputs(sources, destinations, ref1, ref2);
        return; // the spec list stays as it was
    }
    if (created)
        *created = 1;
    log("CadmoDomain.updateRemoteDispatchWithNewCtlrSpec: %p\n", static_cast<void*>(spec));
    // No clone is made here, unlike in setupRemoteControllers: the spec list and the new dispatch
    // work from the very object the caller passed.
    spec->setupForRemoteControl();
    ctlrSpecs->add(spec);
    RemoteDispatchInterface* dispatch = spec->createRemoteDispatch(mode, sources, destinations, ref1, ref2);
    if (!dispatch)
        logError("CadmoDomain.updateRemoteDispatchWithNewCtlrSpec, no dispatch for spec: %p\n",
                 static_cast<void*>(spec));
    // Runs for a null dispatch as well, so both lists grow by one: with three entries in each, the
    // new pair sits at index 3.
    remoteDispatches->add(dispatch);
}

// --- removal and shut-down ---

void CadmoDomain::deleteRemoteController(String* name)
{
    // Only the first dispatch of that name is disabled. Afterwards
    // buildAllActiveOscPortNumbersList leaves it out, while the per-event walks still call it.
    for (uint32_t i = 0; i < sizeOf(remoteDispatches); ++i) {
        RemoteDispatchInterface* dispatch = dispatchAt(i);
        if (dispatch && sameName(dispatch->getSpecName(), name)) {
            dispatch->disable(); // it stays in the list, parallel to its spec
            return;
        }
    }
    logError("CadmoDomain.deleteRemoteController: %s, NOT FOUND!\n", name ? name->getChars() : "(null)");
}

void CadmoDomain::shutdownRemoteDispatchers()
{
    log("CadmoDomain.shutdownRemoteDispatchers\n");
    // Every dispatch is shut down while the list still holds the others; the references are let go
    // only after the whole walk.
    for (uint32_t i = 0; i < sizeOf(remoteDispatches); ++i)
        if (RemoteDispatchInterface* dispatch = dispatchAt(i))
            dispatch->shutdown();
    if (remoteDispatches)
        remoteDispatches->releaseAll();
}

void CadmoDomain::shutdownRemoteManagers()
{
    log("CadmoDomain.shutdownRemoteManagers\n");
    if (!remoteManagers)
        return;
    for (uint32_t i = 0; i < remoteManagers->size(); ++i)
        if (RemoteManagerInterface* manager = managerAt(i))
            manager->shutdown();
    // The emptied list itself is kept, so serviceRemoteControllers stays on the manager branch and
    // does nothing until setupRemoteManagers fills it again.
    remoteManagers->releaseAll();
}

// --- per cycle and per event ---

void CadmoDomain::serviceRemoteControllers(RenderContext* context)
{
    // The two kinds are never serviced in the same call: once a manager list exists, dispatches
    // get no cycle from here, whatever the list holds.
    if (remoteManagers) {
        for (uint32_t i = 0; i < remoteManagers->size(); ++i)
            if (RemoteManagerInterface* manager = managerAt(i))
                manager->serviceCycle(context);
        return;
    }
    for (uint32_t i = 0; i < sizeOf(remoteDispatches); ++i)
        if (RemoteDispatchInterface* dispatch = dispatchAt(i))
            dispatch->serviceCycle(context);
}

void CadmoDomain::sendEventToRemoteDispatches(Event* event)
{
    for (uint32_t i = 0; i < sizeOf(remoteDispatches); ++i) {
        if (RemoteDispatchInterface* dispatch = dispatchAt(i)) {
            // Fresh zeroed results for each dispatch, dropped after the call: no dispatch can keep
            // the event from the ones after it.
            uint64_t result1 = 0, result2 = 0;
            dispatch->handleEvent(event, &result1, &result2);
        }
    }
}

void CadmoDomain::sendOscEventToRemoteDispatches(Event* event, Object* argument)
{
    for (uint32_t i = 0; i < sizeOf(remoteDispatches); ++i)
        if (RemoteDispatchInterface* dispatch = dispatchAt(i))
            dispatch->handleOscEvent(event, argument);
}

void CadmoDomain::routeMidiToRemoteDispatches(Object* source, ostrel_event::MidiEvent* event)
{
    for (uint32_t i = 0; i < sizeOf(remoteDispatches); ++i) {
        RemoteDispatchInterface* dispatch = dispatchAt(i);
        // Each dispatch decides for itself, so one MIDI event may be handled by several of them or
        // by none.
        if (dispatch && dispatch->acceptsMidiEvent(source, event))
            dispatch->handleMidiEvent(source, event);
    }
}

RemoteDispatchInterface* CadmoDomain::findRemoteDispatchForSpecName(String* name)
{
    for (uint32_t i = 0; i < sizeOf(remoteDispatches); ++i) {
        RemoteDispatchInterface* dispatch = dispatchAt(i);
        // Compares the name of the spec the dispatch holds now, where deleteRemoteController asks
        // the dispatch for its spec name. Disabled dispatches are found too.
        ControllerSpecInterface* spec = dispatch ? dispatch->getControllerSpec() : nullptr;
        if (spec && sameName(spec->getName(), name))
            return dispatch;
    }
    return nullptr;
}

// --- OSC ports ---

ArrayList* CadmoDomain::buildAllActiveOscPortNumbersList()
{
    log("CadmoDomain::buildAllActiveOscPortNumbersList\n");
    ArrayList* ports = ArrayList::create(MM(), kOscPortListCapacity);
    // If the list could not be made, the loop is skipped, the log shows size 0 and the caller gets
    // null.
    for (uint32_t i = 0; ports && i < sizeOf(remoteDispatches); ++i) {
        RemoteDispatchInterface* dispatch = dispatchAt(i);
        if (!dispatch || !dispatch->isEnabled())
            continue;
        ControllerSpecInterface* spec = dispatch->getControllerSpec();
        // A dispatch without a spec yields port 0, which can't pass the unsigned comparison below
        // and so is left out.
        const uint32_t port = spec ? spec->getOscPort() : 0;
        if (port > kHighestNonOscPort)
            ports->add(Integer::create(MM(), int32_t(port))); // duplicates are kept
    }
    log("CadmoDomain::buildAllActiveOscPortNumbersList, size: %d\n", int(sizeOf(ports)));
    return ports;
}

} // namespace ostrel_model
