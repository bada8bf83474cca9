// The properties the dispatcher answers, as a table of rows by property id. An id without a
// row gets the inherited answer (module metadata, then the entity's own properties).

#include "engine/Dispatcher.h"

#include "base/ArrayList.h"
#include "model/framework/GeneratorLib.h"

namespace ostrel_model {

using ostrel_base::Object;

namespace {

constexpr uint32_t kChordLib = 6020;
constexpr uint32_t kGeneratorLib = 6031;

// A deep copy: the caller's domain must share no object with the dispatcher's library.
Object* chordLibraryCopy(Dispatcher& d, Object*)
{
    ostrel_base::ArrayList* library = d.getChordLibrary();
    return library ? library->clone() : nullptr;
}

Object* generatorLibraryCopy(Dispatcher& d, Object*)
{
    Object* library = d.getLibrary(GeneratorLib::kLibraryKey);
    d.log("Dispatcher kGeneratorLib: %p\n", static_cast<void*>(library));
    return library ? library->clone() : nullptr;
}

struct PropertyRow {
    uint32_t id;
    Object* (*answer)(Dispatcher& d, Object* args);
};

const PropertyRow kPropertyRows[] = {
    {kChordLib, chordLibraryCopy},
    {kGeneratorLib, generatorLibraryCopy},
    {Dispatcher::kPropProtoTrees, &Dispatcher::answerProtoTrees},
    {Dispatcher::kPropAuSynthChunk, &Dispatcher::answerAuSynthChunk},
    {Dispatcher::kPropAuEffectChunk, &Dispatcher::answerAuEffectChunk},
};

const PropertyRow* findRow(uint32_t id)
{
    for (const PropertyRow& row : kPropertyRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

} // namespace

Object* Dispatcher::getProperty(uint32_t propertyId, Object* args)
{
    if (const PropertyRow* row = findRow(propertyId))
        return row->answer(*this, args);
    return CadmoDomain::getProperty(propertyId, args);
}

} // namespace ostrel_model
