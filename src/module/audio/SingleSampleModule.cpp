/*
 * Keeps the path of a single sample as a retained string and fits it into the slot methods of
 * SampleModule. A new path enters through setProperty, which requests the sample for slot 0, while
 * storePathAt does the assigning. In a stream the string goes out through writeReferencedObjects
 * and the reference to it through writeSamplePath, which readSamplePath reads back.
 */
#include "module/audio/SingleSampleModule.h"

#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "node/PolyNode.h"

namespace ostrel_module {

using ostrel_base::String;

void SingleSampleModule::deInit()
{
    ostrel_base::releaseAndClear(samplePath);
    SampleModule::deInit();
}

void SingleSampleModule::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    SampleModule::traverse(visitor, arg);
    if (samplePath)
        visitor->visit(samplePath, arg);
}

void SingleSampleModule::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeReferencedObjects(out);
    if (samplePath)
        out->writeObject(samplePath);
}

void SingleSampleModule::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    if (propertyId != kPropSamplePath) {
        StandardModule::setProperty(propertyId, value, args);
        return;
    }
    auto* path = dynamic_cast<String*>(value);
    if (!path) {
        logError("SingleSampleModule.setProperty 1501, no path\n");
        return;
    }
    // Only requests the sample; this method does not write samplePath itself.
    requestSample(0, path);
}

void SingleSampleModule::storePathAt(uint32_t slot, String* path)
{
    if (slot == 0)
        ostrel_base::assignRetained(samplePath, path);
}

std::string SingleSampleModule::savedSampleName(uint32_t) const
{
    String* name = getName();
    return name && name->getChars() ? name->getChars() : "";
}

void SingleSampleModule::copySamplePathTo(SingleSampleModule* copy, ostrel_base::MemoryManager* mm) const
{
    // The copy gets a string of its own made with `mm`, so the two modules do not share one.
    if (copy && samplePath)
        ostrel_base::assignRetained(copy->samplePath, static_cast<String*>(samplePath->cloneWithMemoryManager(mm)));
}

void SingleSampleModule::writeSamplePath(ostrel_base::ObjectOutputStream* out) { out->writeObjectRef(samplePath); }

void SingleSampleModule::readSamplePath(ostrel_base::ObjectInputStream* in)
{
    // Released first because the plain assignment below would overwrite the pointer without giving
    // up the old string.
    ostrel_base::releaseAndClear(samplePath);
    in->nextSegment();
    samplePath = in->readHeldObjectRefOf<String>();
}

uint32_t SingleSampleModule::samplePathStreamSize() const { return ostrel_base::totalStreamSizeOf(samplePath); }

// The event goes to the pool directly, not through the module's event handling. Before the pool
// exists, or when no event could be created, nothing is played.
void SingleSampleModule::playVoiceNote(bool on, float note)
{
    ostrel_node::PolyNode* pool = getVoicePool();
    if (!pool)
        return;
    ostrel_event::MidiEvent* event = on ? ostrel_event::MidiEvent::createNoteOn(MM(), 0, note, 1.0f)
                                        : ostrel_event::MidiEvent::createNoteOff(MM(), 0, note, 1.0f);
    if (event)
        pool->handleNoteEvent(event, 0);
}

} // namespace ostrel_module
