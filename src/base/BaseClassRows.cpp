// The class-record rows of the streamable classes of the base layer. The order numbers and
// short tags are constants of every stream the system writes: they never change.

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/Color.h"
#include "base/Command.h"
#include "base/Domain.h"
#include "base/Entity.h"
#include "base/EntityRef.h"
#include "base/Event.h"
#include "base/FileHeader.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Message.h"
#include "base/NotificationManager.h"
#include "base/ParamValueArray.h"
#include "base/ParamValueContainers.h"
#include "base/RandomNumber.h"
#include "base/Stack.h"
#include "base/StandardEvents.h"
#include "base/String.h"

namespace ostrel_base {

namespace {

// An entity is written with its id, and only a registered entity has one.
Object* makeRegisteredEntity(MemoryManager* mm) { return Entity::create(mm, 0, 0); }

// A stack works on the list its create makes.
Object* makeStack(MemoryManager* mm) { return Stack::create(mm, 0); }

// The parameter subscription says on standard output that it is being read, so its row uses
// its own reader.
constexpr ClassRow paramSubscribeRow(uint32_t order, const char* shortTag)
{
    return ClassRow{order, ParamSubscribeCommand::kTypeCode, ParamSubscribeCommand::kClassName, shortTag,
                    uint32_t(sizeof(ParamSubscribeCommand)), &ParamSubscribeCommand::newFromStream,
                    &makeDefault<ParamSubscribeCommand>};
}

constexpr ClassRow kBaseRows[] = {
    streamableRow<Entity>(1, "Ent", &makeRegisteredEntity),
    streamableRow<EntityRef>(2, "Ent"),
    listedRow<Domain>(3, "Dom"),
    streamableRow<Integer>(4, "Int"),
    streamableRow<Float>(5, "Float"),
    streamableRow<RandomNumber>(6, "Int"),
    streamableRow<String>(7, "Str"),
    streamableRow<StringBuffer>(8, "StrBuff"),
    streamableRow<Color>(9, "Clr"),
    streamableRow<ArrayList>(10, "ArrayList"),
    streamableRow<HashMap>(11, "HashMap"),
    streamableRow<ParamValueArray>(12, "PVA "),
    streamableRow<ParamValuePair>(13, "PVA "),
    streamableRow<ParamValueTriple>(14, "PVA "),
    streamableRow<Stack>(15, "Int", &makeStack),
    streamableRow<FileHeader>(24, "FileHdr"),
    listedRow<Event>(46, "Evnt"),
    streamableRow<EventSubscription>(47, "EvSub"),
    streamableRow<Command>(48, "Cmd"),
    streamableRow<Message>(49, "Msg"),
    streamableRow<EventSubscribeCommand>(50, "EventSubCmd"),
    streamableRow<StandardMessage>(58, "StandardMsg"),
    streamableRow<StandardCommand>(60, "PropCmd"),
    paramSubscribeRow(65, "ParamSubCmd"),
    streamableRow<PropertySubscribeCommand>(70, "PropSubCmd"),
};

} // namespace

ClassRowList baseClassRows() { return ClassRowList{kBaseRows, sizeof kBaseRows / sizeof kBaseRows[0]}; }

} // namespace ostrel_base
