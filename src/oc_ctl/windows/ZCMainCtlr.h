// ZCMainCtlr: the application controller as the other controllers see it: the interface domain
// and its memory, the set-up of a controller's own entity in that domain, the ids of the engine
// and the dispatcher, the log lines every controller passes up, Tab navigation, the module
// metadata cache and reference numbers. It also serves the interface domain's own entity: the
// notifications other domains send there for this domain's subscribers are handed on to them.
//
// Threads: main thread only, the thread that runs the interface domain's cycle.
#pragma once

#include "oc_ctl/panel/ZCController.h"

#include <QString>

#include <cstdarg>
#include <cstdint>
#include <map>

namespace ostrel_base {
class Domain;
class Event;
class MemoryManager;
class Object;
} // namespace ostrel_base

namespace ostrel_oc_ctl {

class ZCMainCtlr : public ZCController {
public:
    static constexpr ostrel_base::EntityId kEngineEid{2, 0, 1, 1};
    static constexpr ostrel_base::EntityId kDispatcherEid{1, 0, 1, 1};
    static constexpr int32_t kMaxRefNum = 999999999;

    // On the interface domain (9): takes its memory manager, makes the controller's own pointer
    // entity, serves the domain's own entity and installs the kit's model hooks.
    explicit ZCMainCtlr(ostrel_base::Domain* interfaceDomain);
    ~ZCMainCtlr() override;

    ostrel_base::MemoryManager* memoryManagerPtr() const { return memory_; }
    ostrel_base::Domain* interfaceDomain() const { return interface_; }

    // Under `scope` when it is 0 or more (the directory's current scope is given back
    // afterwards), else under the current scope (0 with none): a pointer entity of type 5 for
    // the controller, handed to it with setPointerRef.
    void setupController(ZCController* controller, int32_t scope);

    ostrel_views::OZR_Z3A_ZMEntityId engineEid() const { return ostrel_views::OZR_Z3A_ZMEntityId(kEngineEid); }
    ostrel_views::OZR_Z3A_ZMEntityId dispatcherEid() const
    {
        return ostrel_views::OZR_Z3A_ZMEntityId(kDispatcherEid);
    }

    // "LogLevel" (default 1): 0 → 5, 1 → 3, other → 2.
    static int32_t getLogLevelFromPrefs();
    static QString sanitizeFileName(const QString& name);

    // A line a controller passed up, by the threshold of its method (3 debug ... 9 panic):
    // debug, info, warn and error through the interface domain at levels 2 to 5 when the
    // domain's level allows; userWarn, userError and panic at level 2 whatever it is. Without
    // a domain, "[  0] " and a short tag on standard output.
    void logArgs(int32_t threshold, const char* format, va_list args);

    // Focus to the next (previous) widget of the focused window's chain.
    void tabNavigation() override;
    void shiftTabNavigation() override;

    // The module types' metadata by type identifier, as the dispatcher answered it (retained).
    ostrel_base::Object* getModuleMeta(const QString& refStr) const;
    void setModuleMeta(ostrel_base::Object* meta, const QString& refStr);
    // One more than the last, from 1; after 999999999 it starts again.
    int32_t nextRefNum();

    ostrel_views::ZCController* navigationController() override { return this; }

private:
    static void serveDomainEntity(ostrel_base::Domain* domain, ostrel_base::Event* event, uint64_t* result1,
                                  uint64_t* result2, void* context);
    void installModelHooks();

    ostrel_base::Domain* interface_ = nullptr;
    ostrel_base::MemoryManager* memory_ = nullptr;
    std::map<QString, ostrel_base::Object*> moduleMetas_;
    int32_t lastRefNum_ = 0;
    ostrel_views::ZCController::ModelHooks previousHooks_;
};

} // namespace ostrel_oc_ctl
