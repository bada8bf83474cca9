#pragma once
// A group of modules in a stack, for the tests of automatic wiring: the modules in list order
// (index 0 at the top), the patchbay they find each other through, and the port searches and
// the parameter-193 relay a group offers its modules. The searches follow the group's rules:
// nearest module first, upwards for search direction 1 and downwards for 2; a module that
// stops the search ends it without a port; an unknown source searches from the top downwards
// and finds nothing upwards.

#include "model/framework/ModuleGroup.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"

#include "base/ArrayList.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ostrel_model_test {
namespace stack {

class FakeGroup : public ostrel_model::ModuleGroup {
public:
    static constexpr uint32_t kRelayedParamId = 193;
    static constexpr uint32_t kUp = 1;
    static constexpr uint32_t kDown = 2;

    ostrel_base::Object* getEngine() override { return patchbay; }
    ostrel_model::ModuleSession* getSession() override { return nullptr; }
    ostrel_base::EntityId getGroupEntityId() override { return ostrel_base::EntityId{1, 0, 3, 1}; }
    int32_t indexOfModule(ostrel_model::Module* module) override
    {
        for (size_t i = 0; i < modules.size(); ++i)
            if (modules[i] == module)
                return int32_t(i);
        return -1;
    }

    ostrel_model::Port* searchForPort(ostrel_model::Module* source, const char* portName, uint32_t mediaType,
                                      uint32_t subType, uint32_t direction, uint32_t searchDirection) override
    {
        for (int32_t i : candidates(indexOfModule(source), searchDirection)) {
            ostrel_model::StandardModule* m = modules[size_t(i)];
            if (portName && !hasPortNamed(m, portName))
                continue;
            if (m->stopsPortSearch(mediaType, subType, direction))
                return nullptr;
            if (ostrel_model::Port* port = m->findPortBySubType(mediaType, subType, direction, 0))
                return port;
        }
        return nullptr;
    }

    ostrel_model::Port* searchForPortByEid(const ostrel_base::EntityId& sourceEid, ostrel_model::Port* otherPort,
                                           uint32_t subType, uint32_t searchDirection) override
    {
        int32_t from = -1;
        for (size_t i = 0; i < modules.size(); ++i)
            if (modules[i]->getEntityId() == sourceEid)
                from = int32_t(i);
        for (int32_t i : candidates(from, searchDirection))
            if (ostrel_model::Port* port = modules[size_t(i)]->findConnectedPortBySubType(otherPort, subType))
                return port;
        return nullptr;
    }

    void portRefParamChanged(uint32_t paramId) override
    {
        changes.push_back(paramId);
        if (paramId != kRelayedParamId)
            return;
        for (ostrel_model::StandardModule* m : modules)
            m->portRefParamConnected(paramId);
    }

    // Appends the module and links it to this group.
    void add(ostrel_model::StandardModule* m)
    {
        modules.push_back(m);
        m->setGroup(this);
    }

    ostrel_base::Object* patchbay = nullptr;
    std::vector<ostrel_model::StandardModule*> modules;
    // Every parameter id a module reported through portRefParamChanged, in order.
    std::vector<uint32_t> changes;

private:
    // The module indices to ask, nearest first.
    std::vector<int32_t> candidates(int32_t from, uint32_t searchDirection) const
    {
        std::vector<int32_t> out;
        const int32_t n = int32_t(modules.size());
        if (searchDirection == kUp)
            for (int32_t i = from - 1; from >= 0 && i >= 0; --i)
                out.push_back(i);
        else if (searchDirection == kDown)
            for (int32_t i = from < 0 ? 0 : from + 1; i < n; ++i)
                out.push_back(i);
        return out;
    }

    static bool hasPortNamed(ostrel_model::StandardModule* m, const char* name)
    {
        ostrel_base::ArrayList* lists = m->getPortLists();
        for (uint32_t s = 0; lists && s < lists->size(); ++s) {
            auto* list = static_cast<ostrel_base::ArrayList*>(lists->get(s));
            for (uint32_t i = 0; list && i < list->size(); ++i) {
                auto* port = static_cast<ostrel_model::Port*>(list->get(i));
                const char* own = port && port->getPortMeta() ? port->getPortMeta()->getNameCStr() : nullptr;
                if (own && strcmp(own, name) == 0)
                    return true;
            }
        }
        return false;
    }
};

} // namespace stack
} // namespace ostrel_model_test
