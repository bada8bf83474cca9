#pragma once
// What a module needs of the session its group belongs to: a way to mark the session edited,
// so the interface shows unsaved changes and the auto-save timer picks the session up. The
// session class implements this.
//
// Threads: the engine domain's (or the dispatcher's while the engine holds its model lock);
// no lock.

namespace ostrel_model {

class ModuleSession {
public:
    // Marks the session changed and tells the session's subscribers.
    virtual void setChangedWithNotify() = 0;

protected:
    ~ModuleSession() = default;
};

} // namespace ostrel_model
