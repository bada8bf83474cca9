// Group: creation, defaults, release, copying, the object graph walk and the accessors.

#include "model/session/Group.h"
#include "model/session/GrooveMapper.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Event.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleSession.h"
#include "model/session/Clip.h"
#include "model/session/PresetDetail.h"
#include "model/session/Timeline.h"

#include <cstring>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::assignRetained;
using ostrel_base::releaseAndClear;
using ostrel_base::HashMap;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

namespace {

// A new object groupHeld by a field: created retained, so the field owns the one reference.
template <class T>
T* groupHeld(T* obj)
{
    // A null from a failed create passes through and leaves the field null. The retain is what
    // lets the object outlive its autorelease. The result is assigned straight over the field, so
    // the field must hold nothing yet, or its old object would leak.
    if (obj)
        obj->retain();
    return obj;
}

constexpr const char* kFirstPresetName = "Preset-1";

} // namespace

Group* Group::create(MemoryManager* mm, String* name)
{
    Group* group = Object::construct<Group>(mm);
    if (!group)
        return nullptr;
    // Registering runs the object init (and so initSelf) under the domain's current scope.
    group->CadmoModelObject::init(-1, kEntityType);
    group->setName(name);
    return group;
}

void Group::init(uint32_t autorelease)
{
    CadmoModelObject::init(autorelease);
    initSelf();
}

// The objects the defaults make; reading runs the object init and then this again, so what a
// first run made goes first.
void Group::releaseOwned()
{
    releaseModules();
    releaseAndClear(engineContext);
    releaseAndClear(auParamMap);
    releaseAndClear(presetDetailList);
    releaseAndClear(assnKey);
    releaseAndClear(midiAssnMap);
    releaseAndClear(keyAssnMap);
    releaseAndClear(lastCommand);
    // A held clip and the preset it waits for are retained as a pair, so both references go, and
    // the count returns to 0 with them.
    for (uint32_t i = 0; i < kHeldClipSwaps; ++i) {
        releaseAndClear(heldMidiClips[i]);
        releaseAndClear(heldClipPresets[i]);
    }
    heldClipSwaps = 0;
    // The timeline may live on through another reference, so its pointer back to this group is
    // cleared while the field still reaches it.
    if (timeline)
        timeline->setOwner(nullptr);
    releaseAndClear(timeline);
    releaseAndClear(remoteInfos);
    dropGrooveMapper();
}

// Modules leave with their link to this group cleared: a module that outlives the group (groupHeld
// elsewhere) must not point at freed memory.
void Group::releaseModules()
{
    if (!modules)
        return;
    for (uint32_t i = 0; i < modules->size(); ++i)
        if (Module* m = dynamic_cast<Module*>(modules->get(i)))
            if (m->getGroup() == this)
                m->setGroup(nullptr);
    releaseAndClear(modules);
    // These three are plain pointers to modules of the list and hold no reference of their own, so
    // they must not outlive it.
    groupIn = nullptr;
    groupOut = nullptr;
    boundaryModule = nullptr;
}

void Group::initSelf()
{
    // Has to come first: the fields below are overwritten without a release, so on a second run
    // the objects of the first would leak.
    releaseOwned();
    MemoryManager* mm = MM();
    playlistTime = 0.0;
    playlistEntryStart = 0.0;
    playlistIndex = 0;
    playlistLoopsLeft = 0;
    playlistLoopEndIndex = 0;
    playlistTotal = 0;
    exitLoop = 0;
    session = nullptr;
    sessionObject = nullptr;
    sessionRender = nullptr;
    modules = groupHeld(ArrayList::create(mm, kModuleCapacity));
    arrangeMode = 0;
    nextPresetNum = 0;
    currPresetNum = 0;
    presetDetailList = groupHeld(ArrayList::create(mm, kPresetCapacity));
    PresetDetail* first = PresetDetail::create(mm, String::create(mm, kFirstPresetName), 1);
    if (first) {
        first->setPresetNum(0);
        presetDetailList->add(first);
    }
    // The first preset was created with 1, so new ids go on from 2.
    nextPresetId = 2;
    pendingTrackEnable = -1;
    pendingPresetEnd = 0;
    forcePresetSwitch = 0;
    // Beat 0 and frame 0 are real positions, so -1 is what says that nothing is pending here and
    // in pendingFrame.
    pendingLocateBeat = -1.0;
    pendingFrame = -1;
    cvOffset = 0;
    lastClockEvent = 0;
    beatCounter = -1;
    // Any mode but 0 makes a next-preset request wait for the switch point while the transport
    // runs.
    syncMode = 2;
    boundaryMode = 0;
    autoAssign = 0;
    assignType = 2;
    assignBase = 1;
    assignChannel = 0;
    groupType = kStandardGroup;
    bypass = 0;
    bypassChanged = 0;
    streamedInt1 = 0;
    audioRecEnable = 0;
    midiRecEnable = 0;
    groove = 0.0f;
    moduleDelayMs = 0.0f;
    userDelayMs = 0.0f;
    sessionBaseDelayMs = 0.0f;
    firstRenderDone = 0;
    timeline = groupHeld(ostrel_base::create<Timeline>(mm));
    if (timeline) {
        timeline->setOwner(this);
        timeline->setProp1(1);
        timeline->setProp2(1);
    }
    resetOnPresetChange = 1;
    remoteInfos = groupHeld(ArrayList::create(mm, kRemoteInfoCapacity));
    assnKey = groupHeld(ostrel_base::Integer::create(mm, 0));
    midiAssnMap = groupHeld(HashMap::create(mm, kAssnMapBuckets));
    keyAssnMap = groupHeld(HashMap::create(mm, kAssnMapBuckets));
    auParamMap = groupHeld(ArrayList::create(mm, kAuParamCapacity));
    auWindowWidth = 0;
    auWindowHeight = 0;
}

void Group::deInit()
{
    releaseOwned();
    // The session was never retained, so the three views of it are only cleared, not released.
    session = nullptr;
    sessionObject = nullptr;
    sessionRender = nullptr;
    CadmoModelObject::deInit();
}

Object* Group::clone()
{
    MemoryManager* mm = MM();
    Group* copy = Object::construct<Group>(mm);
    if (!copy)
        return nullptr;
    // The copy gets an entity id of its own, and this init also runs initSelf. It therefore starts
    // with a default preset list and timeline, which the steps below replace when this group has
    // its own.
    copy->CadmoModelObject::init(-1, kEntityType);
    copy->setName(getName());
    for (uint32_t i = 0; modules && i < modules->size(); ++i) {
        Module* m = dynamic_cast<Module*>(modules->get(i));
        Module* mc = m ? dynamic_cast<Module*>(m->clone()) : nullptr;
        // An entry that is no module, or whose clone fails, is left out. The copy can then be
        // shorter than the original, and the modules after the gap move up one place.
        if (!mc)
            continue;
        copy->addModule(mc, -1);
        // The copy's input and output are paired by identity: the clone of this group's groupIn
        // becomes the copy's groupIn, so the copy never points into the original's modules.
        if (m == groupIn)
            copy->groupIn = mc;
        if (m == groupOut)
            copy->groupOut = mc;
    }
    copy->currPresetNum = currPresetNum;
    copy->nextPresetNum = nextPresetNum;
    copy->groupType = groupType;
    // Copied along with the presets so that a preset added to the copy later does not take an id
    // already in its list.
    copy->nextPresetId = nextPresetId;
    if (presetDetailList)
        copy->replacePresetList(static_cast<ArrayList*>(presetDetailList->deepCopy()));
    if (Timeline* tl = timeline ? timeline->clone() : nullptr)
        copy->replaceTimeline(tl);
    copy->setComment(getComment());
    // The total is not copied but worked out from the preset list, so this has to follow its
    // replacement.
    copy->playlistCalcTotal();
    return copy;
}

void Group::copyFrom(Group* source)
{
    if (!source || source == this)
        return;
    ArrayList* theirs = source->modules;
    // The module list itself stays as it is: a source module whose type is absent here is passed
    // over, and a module here without a counterpart keeps its settings.
    for (uint32_t i = 0; theirs && i < theirs->size(); ++i) {
        Module* src = dynamic_cast<Module*>(theirs->get(i));
        Module* dst = src ? firstModuleOfType(src->getRefStr()) : nullptr;
        if (!dst)
            continue;
        dst->copyFrom(src);
        dst->setAllParamsChanged();
    }
    currPresetNum = source->currPresetNum;
    resetOnPresetChange = source->resetOnPresetChange;
    syncMode = source->syncMode;
    arrangeMode = source->arrangeMode;
    if (source->presetDetailList)
        replacePresetList(static_cast<ArrayList*>(source->presetDetailList->deepCopy()));
    assignType = source->assignType;
    assignBase = source->assignBase;
    assignChannel = source->assignChannel;
    autoAssign = source->autoAssign;
    // The larger counter wins, so no id from either group is given out again: with 7 here and 4 in
    // the source it stays 7, with 9 in the source it becomes 9.
    nextPresetId = source->nextPresetId > nextPresetId ? source->nextPresetId : nextPresetId;
    // Listeners get their own deep copy, so they never share records with the live list.
    if (presetDetailList)
        notifyProperty(kPropPresetList, presetDetailList->deepCopy());
    playlistCalcTotal();
}

Module* Group::firstModuleOfType(String* refStr)
{
    if (!refStr)
        return nullptr;
    for (uint32_t i = 0; modules && i < modules->size(); ++i) {
        Module* m = dynamic_cast<Module*>(modules->get(i));
        String* own = m ? m->getRefStr() : nullptr;
        // Types are compared by the text of their reference strings, not by pointer, because the
        // two modules come from different groups. The first match in stack order is returned.
        if (own && std::strcmp(own->getChars(), refStr->getChars()) == 0)
            return m;
    }
    return nullptr;
}

void Group::replacePresetList(ArrayList* list)
{
    assignRetained(presetDetailList, list);
    // A preset's number is its position, so records from another list are renumbered: the third
    // gets 2. Their ids are left alone.
    for (uint32_t i = 0; presetDetailList && i < presetDetailList->size(); ++i)
        if (PresetDetail* d = dynamic_cast<PresetDetail*>(presetDetailList->get(i)))
            d->setPresetNum(int32_t(i));
}

void Group::replaceTimeline(Timeline* tl)
{
    // The outgoing timeline is unlinked before the assignment, which may drop its last reference
    // and free it.
    if (timeline && timeline != tl)
        timeline->setOwner(nullptr);
    assignRetained(timeline, tl);
    if (timeline)
        timeline->setOwner(this);
}

void Group::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    CadmoModelObject::traverse(visitor, arg);
    // groupIn and groupOut are reached through this list and need no visit of their own. The
    // session is left out because the group does not own it.
    visitor->visit(modules, arg);
    visitor->visit(engineContext, arg);
    visitor->visit(presetDetailList, arg);
    visitor->visit(timeline, arg);
    visitor->visit(assnKey, arg);
    visitor->visit(midiAssnMap, arg);
    visitor->visit(keyAssnMap, arg);
    visitor->visit(lastCommand, arg);
    visitor->visit(remoteInfos, arg);
    // The groove mapper moves with the group like everything else it owns.
    visitor->visit(grooveMapper, arg);
}

// --- ModuleGroup and TimelineOwner ---

void Group::setSession(ModuleSession* value)
{
    session = value;
    // A cast of null gives null, so passing null clears all three pointers together. Set the
    // session only through here, or the cached views would point at the previous one.
    sessionObject = dynamic_cast<CadmoModelObject*>(value);
    sessionRender = dynamic_cast<RenderSession*>(value);
}

Object* Group::getEngine()
{
    // A session is a model object: its patchbay serves every group in it.
    if (sessionObject)
        return sessionObject->getPatchbay();
    return getPatchbay();
}

const char* Group::timelineOwnerName()
{
    // The characters belong to the group's name string, so the pointer is good only while that
    // string lives.
    String* n = getName();
    return n ? n->getChars() : nullptr;
}

bool Group::hasPresetId(int32_t presetId)
{
    // Searches by id, which stays with a preset when it moves, and not by number, which follows
    // its position.
    for (uint32_t i = 0; presetDetailList && i < presetDetailList->size(); ++i) {
        auto* d = dynamic_cast<PresetDetail*>(presetDetailList->get(i));
        if (d && d->getPresetId() == presetId)
            return true;
    }
    return false;
}

// --- accessors ---

uint32_t Group::getNumPresets() { return presetDetailList ? presetDetailList->size() : 0; }

// The first group of a session is its clock stack (property 2008 tells the interface so).
int32_t Group::sessionIndex() { return getSessionGroupIndex(); }

void Group::setSessionChanged()
{
    log("Group::setSessionChanged\n");
    if (session)
        session->setChangedWithNotify();
}

} // namespace ostrel_model
