// The standard module's render hooks: finding ports and their buffers, the port steps before
// and after each render, the automation played and reported from the current preset, MIDI
// output chains, per-frame event lists, the random generator and the plug-in parameter export.
//
// Everything called per cycle runs on the engine's render thread and walks lists made at
// set-up: ports are found by slot and index, buffers are emptied and metered in place, and the
// only memory taken is the engine manager's events copied into MIDI outputs.

#include "model/framework/StandardModule.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Log.h"
#include "base/RandomNumber.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamDetail.h"
#include "model/framework/BusPort.h"
#include "model/framework/Port.h"
#include "model/framework/Preset.h"
#include "model/framework/RtaEventTrack.h"
#include "plat/HostTime.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_event::MidiEvent;

namespace {

// Addresses below this are never objects: a render list entry there is a damaged entry.
constexpr uintptr_t kLowestObjectAddress = 4096;
// Each frame's list of deferred events starts this large.
constexpr uint32_t kFrameEventCapacity = 4;

bool isPortEntry(const ostrel_base::Object* entry)
{
    return reinterpret_cast<uintptr_t>(entry) >= kLowestObjectAddress;
}

// %x of the log lines that print a pointer's low word.
uint32_t lowWord(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }


// Automation tracks play into the module's one write path.
class AutomationTarget final : public RtaParamTarget {
public:
    explicit AutomationTarget(StandardModule* m) : module(m) {}
    void setParamById(uint32_t paramId, uint32_t index, const ParamValue& value, uint32_t notify, uint64_t source,
                      uint32_t flags) override
    {
        module->setParamById(paramId, index, value, notify, source, flags);
    }

private:
    StandardModule* module;
};

// What the automation report prints about the module: its group's name (the group is a
// model object when it has one), its own name and its entity id.
class ReportNames final : public RtaReportSource {
public:
    explicit ReportNames(StandardModule* m) : module(m) {}
    RtaReportNames getRtaReportNames() override
    {
        RtaReportNames names;
        if (auto* group = dynamic_cast<CadmoModelObject*>(module->getGroup()))
            names.groupName = group->getName();
        names.moduleName = module->getName();
        names.moduleEid = module->getEntityId();
        return names;
    }

private:
    StandardModule* module;
};

} // namespace

// --- ports ---

uint32_t StandardModule::getNumPorts(uint32_t mediaType, uint32_t direction)
{
    if (!portLists || mediaType >= kDirectionStride || direction > Port::kDirOutput)
        return 0;
    ArrayList* list = static_cast<ArrayList*>(portLists->get(mediaType + kDirectionStride * direction));
    return list ? list->size() : 0;
}

MediaBuffer* StandardModule::getPortBufferFromLists(RenderContext* context, uint32_t mediaType, uint32_t direction,
                                                    uint32_t index)
{
    // A type of 7 or more would otherwise land in the other direction's slots.
    const bool inRange = portLists && mediaType < kDirectionStride && direction <= Port::kDirOutput;
    ArrayList* list =
        inRange ? static_cast<ArrayList*>(portLists->ArrayList::get(mediaType + kDirectionStride * direction))
                : nullptr;
    if (!list) {
        logError("StdMod.getPort None Found! this: %x type: %d mode: %d id: %d modId: %d\n", lowWord(this),
                 int(mediaType), int(direction), int(index), int(getModId()));
        logError("StdMod.getPort None Found, module: %s\n", textOf(getName()));
        return nullptr;
    }
    // Plain ArrayLists, read as getPort reads them.
    Port* port = static_cast<Port*>(list->ArrayList::get(index));
    return port ? port->getBuffer(context) : nullptr;
}

void StandardModule::setPortBufferWindows(RenderContext* context)
{
    if (!portLists)
        return;
    for (uint32_t slot = 0; slot < portLists->size(); ++slot) {
        ArrayList* list = static_cast<ArrayList*>(portLists->get(slot));
        for (uint32_t i = 0; list && i < list->size(); ++i)
            if (Port* port = static_cast<Port*>(list->get(i)))
                port->setBufferWindow(context);
    }
}

void StandardModule::afterPortBufferWindows(RenderContext*) {}

bool StandardModule::needsCycleStart(Port* port)
{
    // Ports of the two classes that keep the base step (Port::beginCycle) and have nothing of
    // the last cycle to let go only forget that their buffer was read, and only an input that
    // sums two or more connections asks that again. Every other class takes its own step.
    const std::type_info& type = typeid(*port);
    if (type != typeid(Port) && type != typeid(BusPort))
        return true;
    if (port->getMeter())
        return true;
    if (port->isInput())
        return port->getNumConnections() >= 2;
    return port->getPortKey().type == Port::kTypeMidi;
}

void StandardModule::buildPortRenderLists()
{
    ostrel_base::MemoryManager* mm = MM();
    uint32_t total = 0;
    for (uint32_t slot = 0; portLists && slot < portLists->size(); ++slot)
        if (ArrayList* list = static_cast<ArrayList*>(portLists->get(slot)))
            total += list->size();
    for (ArrayList** list : {&preRenderPorts, &postRenderPorts}) {
        // Room for every port, so that a connection that adds a port to the walk before the
        // render never grows the list on the render thread.
        if (*list && (*list)->getCapacity() >= total)
            continue;
        if (ArrayList* made = ArrayList::create(mm, std::max(kRenderListCapacity, total))) {
            made->retain();
            ostrel_base::releaseAndClear(*list);
            *list = made;
        }
    }
    if (!preRenderPorts || !postRenderPorts)
        return;
    preRenderPorts->removeAll();
    postRenderPorts->removeAll();
    for (uint32_t slot = 0; portLists && slot < portLists->size(); ++slot) {
        ArrayList* list = static_cast<ArrayList*>(portLists->get(slot));
        for (uint32_t i = 0; list && i < list->size(); ++i) {
            Port* port = static_cast<Port*>(list->get(i));
            if (port && port->needsPreRender() && needsCycleStart(port))
                preRenderPorts->add(port);
            if (port && port->needsPostRender())
                postRenderPorts->add(port);
        }
    }
}

void StandardModule::portConnectionsChanged(Port* port)
{
    if (!preRenderPorts || !port || port->getModule() != this || !port->isInput())
        return;
    const bool listed = preRenderPorts->containsPointer(port) != 0;
    const bool wanted = port->needsPreRender() && needsCycleStart(port);
    if (wanted && !listed)
        preRenderPorts->add(port);
    else if (!wanted && listed)
        preRenderPorts->remove(port);
}

// --- render hooks ---

// Both lists are plain ArrayLists made by buildPortRenderLists: their count and slots are read
// without the virtual calls, as every module walks them on every cycle. The walk before the
// render holds only the ports whose cycle-start step has work (needsCycleStart).
void StandardModule::preRender(RenderContext* context)
{
    ArrayList* ports = preRenderPorts;
    for (uint32_t i = 0; ports && i < ports->ArrayList::size(); ++i) {
        ostrel_base::Object* entry = ports->ArrayList::get(i);
        if (!isPortEntry(entry)) {
            reportDamagedRenderEntry(true, i, entry);
            continue;
        }
        static_cast<Port*>(entry)->beginCycle(context);
    }
    // Most modules' presets hold no automation track: the step is not called for them.
    if (context && context->getRtaPlayback() && currPreset && currPreset->getRtaRenderList())
        playAutomation(context);
}

// Out of the walks' line: the log call's set-up would otherwise be paid on every walk.
void StandardModule::reportDamagedRenderEntry(bool before, uint32_t index, ostrel_base::Object* entry)
{
    // The domain's log, not standard output: this runs on the render thread.
    if (before)
        logWarning("Port.preRender: null port in portRenderList, index: %d, port: %p\n", int(index),
                   static_cast<void*>(entry));
    else
        logWarning("Port.postRender: null port in portRenderList, index: %d, port: %x\n", int(index),
                   lowWord(entry));
}

void StandardModule::playAutomation(RenderContext* context)
{
    if (!context || !context->getRtaPlayback() || !currPreset)
        return;
    AutomationTarget target(this);
    currPreset->renderRta(context, &target);
}

void StandardModule::render(RenderContext*) {}

void StandardModule::postRender(RenderContext* context)
{
    ArrayList* ports = postRenderPorts;
    for (uint32_t i = 0; ports && i < ports->ArrayList::size(); ++i) {
        ostrel_base::Object* entry = ports->ArrayList::get(i);
        if (!isPortEntry(entry)) {
            reportDamagedRenderEntry(false, i, entry);
            continue;
        }
        static_cast<Port*>(entry)->endModuleCycle(context);
    }
}

// --- MIDI output ---

bool StandardModule::addMidiOutputEv(MediaBuffer* frameSlots, uint32_t frame, MidiEvent* event)
{
    return frameSlots && event && frameSlots->addMidiEvent(frame, event);
}

void StandardModule::addMidiOutputEvents(RenderContext* context, MediaBuffer* source, MediaBuffer* destination)
{
    if (!context || !source || !destination)
        return;
    if (source == destination) {
        // The walk would meet its own copies at the end of every chain and never finish.
        logError("StdMod.addMidiOutputEvents, source is the destination: %p\n", static_cast<void*>(source));
        return;
    }
    ostrel_base::MemoryManager* mm = MM();
    const uint32_t frames = context->getNumCtlFrames();
    for (uint32_t frame = 0; frame < frames; ++frame)
        for (MidiFrameCursor it(source, frame); MidiEvent* event = it.next();)
            addMidiOutputEv(destination, frame, MidiEvent::makeCopy(event, mm));
}

// --- per-frame event lists ---

void StandardModule::buildFrameEventLists(EngineContext* context)
{
    releaseFrameEventLists();
    const uint32_t frames = context ? context->getCtlBufferSize() : 0;
    ArrayList* lists = ArrayList::create(MM(), frames ? frames : 1);
    if (!lists)
        return;
    for (uint32_t frame = 0; frame < frames; ++frame)
        lists->add(ArrayList::create(MM(), kFrameEventCapacity));
    lists->retain();
    frameEventLists = lists;
}

void StandardModule::releaseFrameEventLists() { ostrel_base::releaseAndClear(frameEventLists); }

void StandardModule::addFrameEvent(ostrel_base::Event* event, uint32_t frame)
{
    ArrayList* list = frameEventLists ? static_cast<ArrayList*>(frameEventLists->get(frame)) : nullptr;
    if (list && event)
        list->add(event);
}

int32_t StandardModule::dispatchFrameEvents(uint32_t frame)
{
    ArrayList* list = frameEventLists ? static_cast<ArrayList*>(frameEventLists->get(frame)) : nullptr;
    if (!list)
        return 0;
    // A handler may release the lists (a reset); the frame's list stays alive to the end.
    list->retain();
    for (uint32_t i = 0; i < list->size(); ++i)
        handleFrameEvent(static_cast<ostrel_base::Event*>(list->get(i)));
    list->removeAll();
    list->release();
    return 0;
}

int32_t StandardModule::handleFrameEvent(ostrel_base::Event*) { return 0; }

// --- automation ---

void StandardModule::olh_getRtaReport(ostrel_base::Domain* offlineDomain, ArrayList* list)
{
    if (!currPreset)
        return;
    ReportNames names(this);
    currPreset->olh_getRtaReport(offlineDomain ? offlineDomain->getMemoryManager() : MM(), &names, list);
}

void StandardModule::deleteAutomationTrack(uint32_t paramId, uint32_t index)
{
    if (currPreset)
        currPreset->deleteRtaParamTrack(paramId, index);
}

void StandardModule::toggleAutomationTrack(uint32_t paramId, uint32_t index)
{
    if (currPreset)
        currPreset->toggleRtaPlaybackForTrack(paramId, index);
}

void StandardModule::toggleAllAutomation()
{
    if (!currPreset)
        return;
    currPreset->toggleAllRtaPlayback();
    if (engineContext)
        engineContext->setRtaReportDirty(1);
}

// --- random numbers ---

void StandardModule::initRandomNumberGenerator()
{
    initRandomNumberGeneratorWithSeed(uint32_t(ostrel_plat::HostTime::now()));
}

void StandardModule::initRandomNumberGeneratorWithSeed(uint32_t seed)
{
    log("StandardModule.initRandomNumberGenerator, this: %p\n", static_cast<void*>(this));
    ostrel_base::RandomNumber* generator = ostrel_base::RandomNumber::create(MM());
    if (!generator)
        return;
    generator->setSeed(seed);
    setRandomNumberGenerator(generator);
}

// --- plug-in parameter export ---

void StandardModule::addParamToAuParamMap(uint32_t paramId, uint32_t index, ArrayList* list)
{
    if (!list)
        return;
    ModuleMeta* def = getModuleMeta();
    ParamMeta* meta = def ? def->getParamMetaById(paramId) : nullptr;
    if (!meta) {
        // An entry without a definition would read as the group's empty first entry.
        logError("StdMod.addParamToAuParamMap, no param meta for paramId: %d\n", int(paramId));
        return;
    }
    const uint32_t hostParamNumber = list->size();
    log("StdMod.addNumParamToAuParamMap, paramId: %d index: %d auParamId: %d meta: %p\n", int(paramId), int(index),
        int(hostParamNumber), static_cast<void*>(meta));
    list->add(AuParamMeta::create(MM(), getModId(), hostParamNumber, index, meta));
}

void StandardModule::addArrayParamToAuParamMap(uint32_t paramId, uint32_t count, ArrayList* list)
{
    for (uint32_t index = 0; index < count; ++index)
        addParamToAuParamMap(paramId, index, list);
}

} // namespace ostrel_model
