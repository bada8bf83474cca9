#pragma once
// What a module needs of the group whose module list holds it: the patchbay its ports are
// found in and the session the group belongs to. The group class implements this; a module
// keeps only this view of it, unretained (the group sets and clears the link).
//
// Threads: the engine domain's (or the dispatcher's while the engine holds its model lock);
// no lock, no allocation.

namespace ostrel_base {
class Object;
}

namespace ostrel_model {

class ModuleSession;

class ModuleGroup {
public:
    // The patchbay the group's modules use: the patchbay of the group's session, or the
    // group's own when it is in no session; null when it has neither.
    virtual ostrel_base::Object* getEngine() = 0;
    // The session the group belongs to; null for a group on its own.
    virtual ModuleSession* getSession() = 0;

protected:
    ~ModuleGroup() = default;
};

} // namespace ostrel_model
