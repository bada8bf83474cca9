// The stack templates: ready-made groups a new stack starts from, built once at start-up from
// the catalogue's prototypes and kept by group type and name. A new stack is a clone of one,
// or the standard layout when no template of that type and name exists.
//
// Each template is a table row; a module whose prototype the catalogue does not have (yet) is
// left out with a log line, so the templates fill as the module types arrive.
//
// Threads: setupStackTemplates runs on the main thread at start-up, before the dispatcher's
// thread starts; everything else on the dispatcher's thread.

#include "engine/dispatcher/Dispatcher.h"

#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "module/Placeholder.h"

#include <iterator>

namespace ostrel_model {

using ostrel_base::HashMap;
using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_module::GroupIn;
using ostrel_module::GroupOut;
using ostrel_module::Placeholder;

namespace {

struct TemplateModule {
    const char* refStr;
    const char* name;
    uint32_t placeholderKind; // only for placeholders
};

constexpr TemplateModule kStackInput = {GroupIn::kRefStr, "Stack Input", 0};
constexpr TemplateModule kStackOutput = {GroupOut::kRefStr, "Stack Output", 0};
constexpr TemplateModule kSequencerSlot = {Placeholder::kRefStr, "Drag a Note Sequencer Here",
                                           Placeholder::kKindNoteSequencer};
constexpr TemplateModule kSoundSlot = {Placeholder::kRefStr, "Drag a Sound, ZarizaZez or AU Synth Here",
                                       Placeholder::kKindSound};
constexpr TemplateModule kEffectSlot = {Placeholder::kRefStr, "Drag an Effect Here", Placeholder::kKindEffect};

constexpr TemplateModule kStandardSeqModules[] = {kStackInput, kSequencerSlot, kSoundSlot, kEffectSlot, kStackOutput};
constexpr TemplateModule kEmptyStackModules[] = {kStackInput, kStackOutput};
constexpr TemplateModule kStandardAuxModules[] = {kStackInput, kEffectSlot, kStackOutput};

struct StackTemplate {
    const char* name;
    int32_t groupType;
    const char* comment; // null: none
    const TemplateModule* modules;
    size_t count;
};

constexpr const char* kStandardSeq = "Standard Seq";

// In the order they are built and registered.
constexpr StackTemplate kTemplates[] = {
    {kStandardSeq, Dispatcher::kStandardStackType, nullptr, kStandardSeqModules, std::size(kStandardSeqModules)},
    {"Empty Stack", Dispatcher::kStandardStackType, nullptr, kEmptyStackModules, std::size(kEmptyStackModules)},
    {"Standard Aux", Dispatcher::kAuxStackType, "Standard Aux", kStandardAuxModules, std::size(kStandardAuxModules)},
    {"Empty Stack", Dispatcher::kAuxStackType, nullptr, kEmptyStackModules, std::size(kEmptyStackModules)},
};

// A copy of a string, so that no two groups share one (their names travel to other domains).
String* copyOf(MemoryManager* mm, String* s) { return s ? String::create(mm, s->getChars()) : nullptr; }

// Appends clones of the prototypes of `modules` to `group`, each named and, for placeholders,
// kinded; a type the catalogue has no prototype of is left out.
void addTemplateModules(Dispatcher* d, Group* group, const TemplateModule* modules, size_t count)
{
    MemoryManager* mm = d->getMemoryManager();
    for (size_t i = 0; i < count; ++i) {
        const TemplateModule& row = modules[i];
        Module* proto = d->getProtoModule(String::create(mm, row.refStr));
        Module* module = proto ? dynamic_cast<Module*>(proto->clone()) : nullptr;
        if (!module) {
            d->logWarning("Dispatcher.stackTemplate, no prototype of %s: \"%s\" left out of %s\n", row.refStr,
                          row.name, group->getName() ? group->getName()->getChars() : "?");
            continue;
        }
        module->setName(String::create(mm, row.name));
        if (auto* placeholder = dynamic_cast<Placeholder*>(module))
            placeholder->setPlaceholderKind(row.placeholderKind);
        // Input and output modules become the group's frame as they are added.
        group->addModule(module, -1);
    }
}

// A stack's modules are addressed by their entity ids once the stack runs, so each must be an
// entity of the caller's current scope. Module clones come from the module layer without a
// directory entry; those get one here (a module already registered is left as it is).
void registerModules(Dispatcher* d, Group* group)
{
    for (uint32_t i = 0; i < group->getNumModules(); ++i) {
        Module* module = group->getModuleAt(i);
        if (!module)
            continue;
        // An id of 0 was never registered: no directory look-up (it would only warn).
        const ostrel_base::EntityId id = module->getEntityId();
        if (id == ostrel_base::EntityId{} || d->getEntity(id) != module)
            d->addEntityAutoId(module, -1, Module::kEntityType);
    }
}

Group* buildGroup(Dispatcher* d, String* name, int32_t groupType, const TemplateModule* modules, size_t count)
{
    Group* group = Group::create(d->getMemoryManager(), name);
    if (!group)
        return nullptr;
    group->setGroupType(groupType);
    addTemplateModules(d, group, modules, count);
    registerModules(d, group);
    return group;
}

} // namespace

void Dispatcher::setupStackTemplates()
{
    log("Dispatcher.setupStackTemplates\n");
    if (!stackTemplates)
        return;
    if (stackTemplates->size() != 0) {
        logWarning("Dispatcher.setupStackTemplates, the templates exist already\n");
        return;
    }
    for (const StackTemplate& t : kTemplates) {
        Group* group = buildGroup(this, String::create(MM(), t.name), t.groupType, t.modules, t.count);
        if (!group)
            continue;
        if (t.comment)
            group->setComment(String::create(MM(), t.comment));
        addStackTemplate(group);
    }
}

void Dispatcher::addStackTemplate(Group* group)
{
    if (!group || !group->getName() || !stackTemplates)
        return;
    Integer* type = Integer::create(MM(), group->getGroupType());
    auto* byName = dynamic_cast<HashMap*>(stackTemplates->get(type));
    if (!byName) {
        byName = HashMap::create(MM(), kTemplateNameBuckets);
        stackTemplates->set(type, byName);
    }
    byName->set(group->getName(), group);
    log("Dispatcher.addStackTemplate: %s type: %d\n", group->getName()->getChars(), int(group->getGroupType()));
}

Group* Dispatcher::getStackTemplate(int32_t groupType, String* name)
{
    if (!stackTemplates || !name)
        return nullptr;
    auto* byName = dynamic_cast<HashMap*>(stackTemplates->get(Integer::create(MM(), groupType)));
    return byName ? dynamic_cast<Group*>(byName->get(name)) : nullptr;
}

Group* Dispatcher::createStandardGroup(String* name, uint32_t groupType)
{
    log("Dispatcher.createStandardGroup: %s type: %d\n", name ? name->getChars() : "", int(groupType));
    const StackTemplate& standard = kTemplates[0];
    return buildGroup(this, copyOf(MM(), name), int32_t(groupType), standard.modules, standard.count);
}

Group* Dispatcher::createGroupFromTemplate(String* name, uint32_t groupType, String* templateName)
{
    Group* found = getStackTemplate(int32_t(groupType), templateName);
    if (!found)
        return createStandardGroup(name, groupType);
    log("Dispatcher.createGroupFromTemplate: %s\n", templateName->getChars());
    // The clone's modules are new entities of the caller's current scope.
    auto* group = dynamic_cast<Group*>(found->clone());
    if (!group)
        return nullptr;
    group->setName(copyOf(MM(), name));
    // The clone took the template's comment object; a copy of its own keeps the two apart.
    group->setComment(copyOf(MM(), found->getComment()));
    registerModules(this, group);
    return group;
}

} // namespace ostrel_model
