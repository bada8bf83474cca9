// Feeds arbitrary bytes to what the sampler's slicing reads from outside: a slice list saved
// in a buffer record of a project file (with the buffer's slice settings beside it), and a
// list another domain sends to be applied. Whatever the bytes, the list the module hands out
// is bounded (finite, 0..100, ascending, at most 64 entries); applying it leaves at most 128
// zones and exactly one slice zone per slice, each starting at its slice on notes the start
// note's range gives; the clip of the slices holds MIDI events at beats within it, or is
// refused whole.
//
// The input's first byte picks how the bytes are used: (0) read as a stream as they are; (1)
// spliced into a well-formed sampler whose first buffer holds a saved list, from an offset
// the next two bytes pick (the first byte's bit 2 cuts the stream there instead); (2) read as
// 32-bit floats, a list sent for the well-formed sampler's first buffer, whose slice settings
// (note-assign mode, start note, beats) the three 32-bit ints before them set.

#include "FuzzSupport.h"

#include "base/ArrayList.h"
#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/Float.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/framework/ModuleMeta.h"
#include "model/session/Clip.h"
#include "model/session/MidiClipExport.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdaveze.h"
#include "module/sampler/ZoneInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ostrel_base;
using ostrel_model::BufferInfo;
using ostrel_model::MidiClip;
using ostrel_module::RuzirIdaveze;

namespace {

std::vector<uint8_t> sliceFuzzWellFormed(MemoryManager* mm)
{
    RuzirIdaveze* m = RuzirIdaveze::create(mm);
    m->setUpAsNewModule(RuzirIdaveze::createModuleMeta(mm), RuzirIdaveze::kName);
    m->setNumBuffers(2);
    for (uint32_t b = 0; b < 2; ++b) {
        BufferInfo* info = m->getBufferInfo(b);
        info->setLengthInSeconds(4.0);
        ArrayList* list = ArrayList::create(mm, 8);
        for (uint32_t i = 0; i < (b ? 2u : 8u); ++i)
            list->add(Float::create(mm, float(i) * (b ? 50.0f : 12.5f)));
        info->setSliceAnalysis(list);
        info->setBufferParam(RuzirIdaveze::kSliceNoteAssignMode, ParamValue::fromInt(int32_t(b)));
    }
    m->setNumZones(3);
    for (uint32_t z = 0; z < 3; ++z)
        m->setupNewZone(z, z ? 2 : 0, 0, 0, 0, 0.0f, 100.0f);
    BinaryObjectOutputStream* out = BinaryObjectOutputStream::create(mm, 1 << 16);
    out->writeObject(m);
    const uint8_t* bytes = out->getBuffer();
    std::vector<uint8_t> result(bytes, bytes + out->getIndex());
    m->removeFromDomain();
    return result;
}

// Every entry a Float, finite, within 0..100, above the one before; at most 64.
void sliceFuzzCheckBounded(ArrayList* list)
{
    if (!list)
        return;
    if (list->size() > RuzirIdaveze::kMaxSlices)
        abort();
    float previous = -1.0f;
    for (uint32_t i = 0; i < list->size(); ++i) {
        auto* f = dynamic_cast<Float*>(list->get(i));
        if (!f)
            abort();
        const float v = f->getValue();
        if (!std::isfinite(v) || v < 0.0f || v > 100.0f || v <= previous)
            abort();
        previous = v;
    }
}

// The clip: MIDI events at beats finite, at or above 0 and within the clip; or a clip the
// export refuses as a whole (the file writer keeps each data byte within 0..127 itself).
void sliceFuzzCheckClip(MemoryManager* mm, MidiClip* clip)
{
    if (!clip)
        return;
    const char* why = nullptr;
    String* path = String::create(mm, "/nonexistent/x.mid");
    if (ostrel_model::MidiClipExport::checkPayload(path, clip, &why) != ostrel_model::MidiClipExport::kWritten)
        return;
    ArrayList* items = clip->getDataList();
    for (uint32_t i = 0; items && i < items->size(); ++i) {
        if (!dynamic_cast<ostrel_event::MidiEvent*>(items->get(i)))
            abort();
        const float beat = clip->getBeatLocList()->getValue(i).asFloat();
        if (!std::isfinite(beat) || beat < 0.0f || beat > clip->getLengthBeats())
            abort();
    }
}

void sliceFuzzRun(RuzirIdaveze* m, ArrayList* sent, uint32_t sentTo)
{
    const uint32_t buffers = std::min(m->getNumBuffers(), RuzirIdaveze::kMaxBuffers);
    for (uint32_t b = 0; b < buffers; ++b) {
        ArrayList* handedOut = m->savedSliceList(b);
        sliceFuzzCheckBounded(handedOut);
        ArrayList* list = b == sentTo && sent ? sent : handedOut;
        if (!list)
            continue;
        ArrayList* bounded = RuzirIdaveze::boundedSliceList(m->MM(), list);
        sliceFuzzCheckBounded(bounded);
        const bool applied = m->applySliceEdits(b, list);
        if (m->getNumZones() > RuzirIdaveze::kMaxZones)
            abort();
        if (applied) {
            if (m->countSliceZonesForBuffer(b) != bounded->size())
                abort();
            uint32_t i = 0;
            for (uint32_t z = 0; z < m->getNumZones(); ++z) {
                if (!m->getZoneInfo(z) || m->getZoneParmInt(RuzirIdaveze::kZoneBuffer, z) != int32_t(b) ||
                    m->getZoneParmInt(RuzirIdaveze::kZoneType, z) != RuzirIdaveze::kSliceZoneType)
                    continue;
                const float start = static_cast<Float*>(bounded->get(i))->getValue();
                if (m->getZoneParmFloat(RuzirIdaveze::kSampleStart, z) != start)
                    abort();
                // Notes from the start note's range: 0 up to 120 plus nine octaves and a
                // seventh for the 64th slice on the white keys (above 127 no key reaches them,
                // as the note assignment gives for a high start note).
                const int32_t lo = m->getZoneParmInt(RuzirIdaveze::kMinNote, z);
                const int32_t hi = m->getZoneParmInt(RuzirIdaveze::kMaxNote, z);
                if (lo < 0 || lo > hi || hi > RuzirIdaveze::kSliceMaxStartNote + 12 * 9 + 11)
                    abort();
                ++i;
            }
        }
        sliceFuzzCheckClip(m->MM(), m->buildSliceClip(b, list));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    if (size < 1 || size > (1u << 16))
        return 0;
    MemoryManager* mm = fuzz.mm;
    static const std::vector<uint8_t> base = [&] {
        std::vector<uint8_t> b = sliceFuzzWellFormed(mm);
        fuzz.drain();
        return b;
    }();
    // The catalogue gives a module read from a project its definition; this domain has no
    // catalogue, so the target does.
    static ostrel_model::ModuleMeta* meta = [&] {
        ostrel_model::ModuleMeta* made = RuzirIdaveze::createModuleMeta(mm);
        made->retain();
        return made;
    }();
    const uint32_t mode = data[0] % 3;
    std::vector<uint8_t> bytes;
    ArrayList* sent = nullptr;
    int32_t settings[3] = {0, 36, 4};
    if (mode == 1) {
        bytes = base;
        const size_t at = size > 2 ? (size_t(data[1]) << 8 | data[2]) % bytes.size() : 0;
        if (data[0] & 4)
            bytes.resize(at);
        for (size_t i = 3; i < size && at + i - 3 < bytes.size(); ++i)
            bytes[at + i - 3] = data[i];
    } else if (mode == 2) {
        bytes = base;
        // Note-assign mode, start note and beats as a file could hold them: any int.
        for (size_t k = 0; k < 3 && 4 * k + 5 <= size; ++k)
            std::memcpy(&settings[k], data + 1 + 4 * k, 4);
        sent = ArrayList::create(mm, 16);
        for (size_t i = 13; i + 4 <= size; i += 4) {
            float f;
            std::memcpy(&f, data + i, 4);
            sent->add(Float::create(mm, f));
        }
    } else {
        bytes.assign(data + 1, data + size);
    }
    BinaryObjectInputStream* in = BinaryObjectInputStream::create(mm, bytes.data(), uint32_t(bytes.size()), 0);
    std::vector<Object*> objects;
    while (Object* obj = in->readObject())
        objects.push_back(obj);
    const bool damaged = in->getError() != 0;
    for (Object* obj : objects) {
        auto* m = dynamic_cast<RuzirIdaveze*>(obj);
        if (!m || damaged)
            continue;
        m->setModuleMeta(meta);
        if (mode == 2 && m->getBufferInfo(0)) {
            m->setBufferParm(RuzirIdaveze::kSliceNoteAssignMode, 0, ParamValue::fromInt(settings[0]));
            m->setBufferParm(RuzirIdaveze::kSliceNoteAssignStart, 0, ParamValue::fromInt(settings[1]));
            m->setBufferParm(RuzirIdaveze::kSliceLenInBeats, 0, ParamValue::fromInt(settings[2]));
        }
        sliceFuzzRun(m, sent, 0);
    }
    for (Object* obj : objects)
        if (auto* module = dynamic_cast<ostrel_model::StandardModule*>(obj))
            module->removeFromDomain();
    fuzz.drain();
    return 0;
}
