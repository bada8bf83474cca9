#pragma once
// What reached the interface domain's own entity in a booted application's test, in order:
// each event's type and, for model notices, the model id and name. Handed to the interface
// domain as its event handler (`record`), it stands where the interface's controllers will.

#include "base/Domain.h"
#include "base/EntityId.h"
#include "base/String.h"
#include "event/ModelEditedMessage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_test {

struct ModelEditInbox {
    static constexpr uint32_t kModuleAdded = 1202;

    struct Entry {
        uint32_t type = 0;
        ostrel_base::EntityId modelId{};
        std::string name;
    };
    std::vector<Entry> entries;

    static void record(ostrel_base::Domain*, ostrel_base::Event* event, uint64_t*, uint64_t*, void* context)
    {
        Entry e;
        e.type = event->getType();
        if (auto* edited = dynamic_cast<ostrel_event::ModelEditedMessage*>(event)) {
            e.modelId = edited->getModelId();
            if (auto* s = dynamic_cast<ostrel_base::String*>(edited->getName()))
                e.name = s->getChars();
        }
        static_cast<ModelEditInbox*>(context)->entries.push_back(e);
    }
    size_t count(uint32_t type) const
    {
        size_t n = 0;
        for (const Entry& e : entries)
            n += e.type == type;
        return n;
    }
    // The id of the module named `name` the interface last heard of (0.0.0.0 when none).
    ostrel_base::EntityId lastModuleNamed(const std::string& name) const
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->type == kModuleAdded && it->name == name)
                return it->modelId;
        return ostrel_base::EntityId{};
    }
    // The first module-added notice since entry `from` whose name starts with `prefix`.
    ostrel_base::EntityId moduleAddedSince(size_t from, const std::string& prefix) const
    {
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].type == kModuleAdded && entries[i].name.rfind(prefix, 0) == 0)
                return entries[i].modelId;
        return ostrel_base::EntityId{};
    }
    // The last add-session notice (1002 with the session's id).
    const Entry* lastAddedSession() const
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->type == ostrel_event::ModelEditedMessage::kAddSession && !(it->modelId == ostrel_base::EntityId{}))
                return &*it;
        return nullptr;
    }
};

} // namespace ostrel_test
