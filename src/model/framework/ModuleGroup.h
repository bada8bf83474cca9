#pragma once
// What a module needs of the group whose module list holds it: the patchbay its ports are
// found in and the session the group belongs to. The group class implements this; a module
// keeps only this view of it, unretained (the group sets and clears the link).
//
// Threads: the engine domain's (or the dispatcher's while the engine holds its model lock);
// no lock, no allocation.

#include "base/EntityId.h"

#include <cstdint>

namespace ostrel_base {
class Object;
}

namespace ostrel_module {
class GroupOutHost;
}

namespace ostrel_model {

class CadmoModelObject;
class Module;
class ModuleSession;
class Port;

class ModuleGroup {
public:
    // The patchbay the group's modules use: the patchbay of the group's session, or the
    // group's own when it is in no session; null when it has neither.
    virtual ostrel_base::Object* getEngine() = 0;
    // The session the group belongs to; null for a group on its own.
    virtual ModuleSession* getSession() = 0;
    // The group's entity id: the source of the messages that tell the interface about the
    // group's modules.
    virtual ostrel_base::EntityId getGroupEntityId() = 0;
    // The module's position in the group's module list (0 at the top), or -1.
    virtual int32_t indexOfModule(Module* module) = 0;
    // How many presets the group has: every module keeps one per group preset. 0 from a
    // group that keeps no presets of its own.
    virtual uint32_t getGroupPresetCount() { return 0; }
    // The group as a model object, and as what a stack output asks of its stack; null where it
    // is not one. Modules ask these every cycle: the session's group class answers itself
    // without a run-time type search; the defaults search (so any group answers right).
    virtual CadmoModelObject* asModelObject();
    virtual ostrel_module::GroupOutHost* asGroupOutHost();

    // --- port searches and relays of the automatic wiring ---
    // These answer "nothing" here so that groups which never wire modules need not implement
    // them; the session's group class does.
    // The first port of (type, subType, direction) on the modules above `source` (search
    // direction 1, nearest first) or below it (2); any other direction finds nothing. A module
    // whose stopsPortSearch answers non-zero ends the search without a port. With a port name
    // only modules having a port of that name are asked.
    virtual Port* searchForPort(Module* source, const char* portName, uint32_t mediaType, uint32_t subType,
                                uint32_t direction, uint32_t searchDirection);
    // The first port, on the modules above or below the module with `sourceEid`, that each
    // module's findConnectedPortBySubType(otherPort, subType) answers.
    virtual Port* searchForPortByEid(const ostrel_base::EntityId& sourceEid, Port* otherPort, uint32_t subType,
                                     uint32_t searchDirection);
    // A module's port-reference parameter `paramId` changed its connections. When it is 193
    // (the audio output reference) every module of the group hears it through
    // portRefParamConnected; other ids are not passed on.
    virtual void portRefParamChanged(uint32_t paramId);
    // A sequencer's pattern passed its start at `step` and `beat` (the group pass report).
    // The session's group releases a waiting preset change when `module` is its boundary
    // reference; nothing here.
    virtual void reportPatternStart(Module* module, int32_t step, double beat);

protected:
    ~ModuleGroup() = default;
};

inline Port* ModuleGroup::searchForPort(Module*, const char*, uint32_t, uint32_t, uint32_t, uint32_t) { return nullptr; }

inline Port* ModuleGroup::searchForPortByEid(const ostrel_base::EntityId&, Port*, uint32_t, uint32_t) { return nullptr; }

inline void ModuleGroup::portRefParamChanged(uint32_t) {}

inline void ModuleGroup::reportPatternStart(Module*, int32_t, double) {}

} // namespace ostrel_model
