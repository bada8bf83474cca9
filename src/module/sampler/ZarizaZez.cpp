// The drum-kit form of the sampler: its definition, its parts, its stream segment and what a
// project save does to its sample files.

#include "module/sampler/ZarizaZez.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/FileMessage.h"
#include "model/framework/Port.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdavezeParams.h"
#include "module/sampler/ZoneInfo.h"

#include <cmath>
#include <cstdio>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Event;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::Port;

namespace {

// The part index a 1735 carries (an Integer, or a whole Float from a panel), -1 for none.
int32_t zzPartIndexOf(Event* event)
{
    Object* arg = nullptr;
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        arg = m->getArgObject();
    else if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        arg = c->getArgObject();
    if (auto* i = dynamic_cast<ostrel_base::Integer*>(arg))
        return i->getValue();
    if (auto* f = dynamic_cast<ostrel_base::Float*>(arg))
        return std::isfinite(f->getValue()) && f->getValue() >= 0.0f && f->getValue() < 1.0e6f
                   ? int32_t(f->getValue())
                   : -1;
    return -1;
}

} // namespace

ostrel_model::ModuleMeta* ZarizaZez::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return RuzirIdavezeParams::createModuleMeta(mm, true);
}

// --- object ---

void ZarizaZez::initSelf()
{
    RuzirIdaveze::initSelf();
    log("ZarizaZez.initSelf, this: %p\n", static_cast<void*>(this));
}

Object* ZarizaZez::cloneWithMemoryManager(ostrel_base::MemoryManager* mm)
{
    log("ZarizaZez.clone\n");
    return cloneAs<ZarizaZez>(mm);
}

void ZarizaZez::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    RuzirIdaveze::initFromStream(in, refNum);
    // The own segment carries nothing: reading its header moves past whatever a later writer
    // may have put there.
    in->nextSegment();
    log("ZarizaZez.initFromStream\n");
}

void ZarizaZez::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    RuzirIdaveze::writeReferencedObjects(out);
    log("ZarizaZez.writeSubObjectsToStream\n");
}

void ZarizaZez::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    RuzirIdaveze::writeToStream(out);
    log("ZarizaZez.writeToStream, numBuff: %d numZones: %d\n", int(getNumBuffers()), int(getNumZones()));
    out->writeSegmentHeader(this, kKitSegmentSize);
}

void ZarizaZez::autoConnect()
{
    log("ZarizaZez.autoConnect, this: %p\n", static_cast<void*>(this));
    if (!getGroup())
        return;
    setPortRefParamToGroupPort(191, Port::kTypeMidi, 0, Port::kDirOutput, 1);
    setPortRefParamToGroupPort(1064, Port::kTypeAudio, 0, Port::kDirInput, 2);
}

void ZarizaZez::nameNewZone(ostrel_model::ZoneInfo* zone, uint32_t z)
{
    char name[16];
    std::snprintf(name, sizeof name, "Part %u", unsigned(z + 1));
    zone->setNameChars(name);
}

// A kit is never edited from a pad grid: its rack-navigation pad stays dark.
uint32_t ZarizaZez::hasGridPages(ostrel_model::GridRemote*) { return 0; }

// --- parts ---

bool ZarizaZez::addPart()
{
    if (getNumBuffers() >= kMaxBuffers || getNumZones() >= kMaxZones) {
        logError("ZarizaZez.addPart, %d buffers and %d zones already, no more parts are made\n",
                 int(getNumBuffers()), int(getNumZones()));
        return false;
    }
    // No blank audio: the part's buffer stays empty until a file is loaded into it.
    const uint32_t bi = setupNewBuffer(nullptr, ostrel_model::BufferInfo::kTypeBlank, nullptr);
    log("ZarizaZez.handleEvent, new zone, bi: %d\n", int(bi));
    addNewZone(0, bi, 1, 0.0f, 100.0f);
    return true;
}

void ZarizaZez::deletePart(uint32_t i)
{
    log("ZarizaZez.handleEvent kDeleteBuffer\n");
    stopVoicesForZone(i);
    deleteBuffer(i, 0);
    deleteZone(i, 0);
}

// --- events ---

void ZarizaZez::kitFileWillBeSaved(Event* event)
{
    auto* message = dynamic_cast<ostrel_event::FileMessage*>(event);
    // An auto-save or a stack or module export is not the project: the sample files and the
    // project path stay as they are.
    if (!message || message->getFlags() != 0)
        return;
    String* held = getProjectPath();
    for (uint32_t b = 0; b < getNumBuffers(); ++b) {
        ostrel_model::BufferInfo* buffer = getBufferInfo(b);
        ArrayList* paths = buffer ? buffer->getPathList() : nullptr;
        for (uint32_t j = 0; paths && j < paths->size(); ++j)
            if (String* stored = prepareSampleFileForSave(dynamic_cast<String*>(paths->get(j)), message, held))
                paths->set(j, stored);
    }
    if (auto* path = dynamic_cast<String*>(message->getPathName()))
        setProjectPath(static_cast<String*>(path->cloneWithMemoryManager(MM())));
}

void ZarizaZez::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case kEvAddBuffer:
        addPart();
        return;
    case kEvDeleteBuffer:
        if (const int32_t i = zzPartIndexOf(event); i >= 0)
            deletePart(uint32_t(i));
        return;
    case kEvFileWillBeSaved:
        kitFileWillBeSaved(event);
        return;
    default:
        break;
    }
    RuzirIdaveze::handleEvent(event, result1, result2);
}

} // namespace ostrel_module
