/*
 * Carries one retained text string through the module's life: starting empty, cloning, traversal,
 * saving, loading and property access. The field is either null or one held reference, and each
 * path that replaces it lets the old reference go. For saving, writeReferencedObjects puts out the
 * string itself, while writeToStream stores only a reference to it in the module's segment, which
 * initFromStream follows on loading.
 */
#include "module/midi/CommentMod.h"

#include "base/Domain.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/ModuleMeta.h"

namespace ostrel_module {

using ostrel_base::Object;

ostrel_model::ModuleMeta* CommentMod::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    ostrel_model::ModuleMeta* meta = ostrel_model::ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
    meta->initPortMetaList(0);
    meta->finalize();
    return meta;
}

void CommentMod::initSelf()
{
    StandardModule::initSelf();
    ostrel_base::releaseAndClear(text);
}

void CommentMod::deInit()
{
    ostrel_base::releaseAndClear(text);
    StandardModule::deInit();
}

Object* CommentMod::cloneWithMemoryManager(ostrel_base::MemoryManager* mm)
{
    CommentMod* copy = cloneAs<CommentMod>(mm);
    // The copy shares the text object; neither changes it in place.
    if (copy)
        ostrel_base::assignRetained(copy->text, text);
    return copy;
}

void CommentMod::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    if (text)
        visitor->visit(text, arg);
}

void CommentMod::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    in->nextSegment();
    // The read below overwrites the pointer, so an earlier text must be released first or its
    // reference would leak.
    ostrel_base::releaseAndClear(text);
    // The holder's reference comes with the read; anything but a String reads as no text.
    text = in->readHeldObjectRefOf<ostrel_base::String>();
    logAt(ostrel_base::kLogTrace, "CommentMod.initFromStream, text: %d\n", text ? 1 : 0);
}

void CommentMod::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeReferencedObjects(out);
    out->writeObject(text);
}

void CommentMod::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    // The segment is 12 bytes, an 8-byte header and a 4-byte reference. A field added here must
    // also be counted in kSegmentSize and read at the same place in initFromStream.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(text);
}

uint32_t CommentMod::totalStreamSize()
{
    return StandardModule::totalStreamSize() + (text ? text->totalStreamSize() : 0);
}

Object* CommentMod::getProperty(uint32_t propertyId, Object* args)
{
    if (propertyId != kPropText)
        return StandardModule::getProperty(propertyId, args);
    // Returns a fresh string, so a caller that changes the result can't alter the text this module
    // may share with its clones.
    return text ? ostrel_base::String::create(MM(), text->getChars()) : nullptr;
}

void CommentMod::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    if (propertyId != kPropText) {
        StandardModule::setProperty(propertyId, value, args);
        return;
    }
    ostrel_base::String* given = value ? ostrel_base::String::cast(value) : nullptr;
    if (given) {
        ostrel_base::Domain* domain = ostrel_base::Domain::getCurrentDomain();
        logAt(ostrel_base::kLogTrace, "CommentMod.setText, obj: %p domain: %d\n", static_cast<void*>(given),
              domain ? int(domain->getDomainId()) : -1);
    }
    ostrel_base::assignRetained(text, given);
}

} // namespace ostrel_module
