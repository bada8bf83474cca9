// The MIDI clip of a buffer's slices: one note per slice, in order, spread over "Slice Len In
// Beats", on the note the slice's zone listens to. The module collects the events on the
// engine's thread and hands them to the hub (8021), which writes the Standard MIDI File away
// from the render; the answer (8022) says whether the file was written, and only a written
// file becomes the buffer's clip path and is announced (1097).
//
// The file's name comes from the group's and module's names, reduced to characters that are
// safe in a file name, so it always lands inside the temporary "MidiClips" folder.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/CadmoDomain.h"
#include "model/files/FileUtils.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/ModuleGroup.h"
#include "model/session/Clip.h"
#include "model/session/MidiClipExport.h"
#include "module/sampler/BufferInfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Float;
using ostrel_base::Integer;
using ostrel_base::String;
using ostrel_event::MidiEvent;
using ostrel_model::BufferInfo;
using ostrel_model::MidiClip;
using ostrel_model::MidiClipExport;

namespace {

constexpr float kRzClipVelocity = 0.7f;

// Letters, digits, space, '-' and '.' stay; anything else (path separators, control bytes,
// shell and glob characters) becomes '_'; an empty name becomes "untitled". '_' itself
// becomes '-', so that the underscores of the file name separate its fields.
std::string rzClipSafe(const char* text)
{
    std::string out;
    for (const char* c = text ? text : ""; *c && out.size() < 64; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' || u == '-' ||
            u == '.')
            out += char(u);
        else
            out += u == '_' ? '-' : '_';
    }
    if (out.empty() || out[0] == '.')
        out.insert(out.begin(), 'x');
    return out;
}

const char* rzClipBaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

std::string RuzirIdaveze::clipNamePrefix()
{
    const char* group = "";
    if (ostrel_model::ModuleGroup* g = getGroup())
        if (ostrel_model::CadmoModelObject* o = g->asModelObject())
            if (String* n = o->getName())
                group = n->getChars();
    const char* module = getName() ? getName()->getChars() : kName;
    return rzClipSafe(group) + "_" + rzClipSafe(module) + "_";
}

int32_t RuzirIdaveze::bufferOfClipPath(const char* path)
{
    if (!path)
        return -1;
    for (uint32_t b = 0; b < numBuffers; ++b)
        if (BufferInfo* info = existingBufferInfo(b))
            if (String* held = info->getMidiClipPath(); held && std::strcmp(held->getChars(), path) == 0)
                return int32_t(b);
    const std::string folder = ostrel_model::FileUtils::getTempFolder();
    const std::string prefix = clipNamePrefix();
    if (folder.empty() || std::strncmp(path, folder.c_str(), folder.size()) != 0)
        return -1;
    const char* name = rzClipBaseName(path);
    if (std::strcmp(std::string(path, size_t(name - path)).c_str(), (folder + "/MidiClips/").c_str()) != 0 ||
        std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
        return -1;
    char* end = nullptr;
    const long b = std::strtol(name + prefix.size(), &end, 10);
    if (end == name + prefix.size() || *end != '_' || b < 0 || b >= long(numBuffers))
        return -1;
    return int32_t(b);
}

void RuzirIdaveze::writeMidiClipForBuffer(uint32_t b)
{
    BufferInfo* info = existingBufferInfo(b);
    if (auto* list = info ? dynamic_cast<ArrayList*>(info->getSliceAnalysis()) : nullptr)
        writeMidiClip(b, list);
}

void RuzirIdaveze::writeMidiClip(uint32_t b, ArrayList* list)
{
    log("ZEvov.writeMidiClip, buff: %d\n", int(b));
    MidiClip* clip = buildSliceClip(b, list);
    if (!clip)
        return;
    writeMidiEventListToTmpDir(b, clip, clip->getLengthBeats());
}

MidiClip* RuzirIdaveze::buildSliceClip(uint32_t b, ArrayList* list)
{
    if (!existingBufferInfo(b))
        return nullptr;
    ArrayList* slices = boundedSliceList(MM(), list);
    const uint32_t n = slices ? slices->size() : 0;
    MidiClip* clip = MidiClip::create(MM(), 2 * n + 2);
    if (!clip)
        return nullptr;
    const int32_t nam = getBufferParmInt(kSliceNoteAssignMode, b);
    const int32_t sn = std::clamp(getBufferParmInt(kSliceNoteAssignStart, b), 0, kSliceMaxStartNote);
    const float beats = float(getBufferParmInt(kSliceLenInBeats, b));
    const float beatsPerPercent = 0.01f * beats;
    log("ZEvov.writeMidiClip, numBeats: %f beatsPerPercent: %f\n", double(beats), double(beatsPerPercent));
    float note = float(sn);
    for (uint32_t i = 0; i < n; ++i) {
        const float start = static_cast<Float*>(slices->get(i))->getValue();
        const float end = i + 1 < n ? static_cast<Float*>(slices->get(i + 1))->getValue() : 100.0f;
        const float beatStart = start * beatsPerPercent;
        const float beatEnd = end * beatsPerPercent;
        log(".. si: %d note: %f beat start: %f beat end: %f\n", int(i), double(note), double(beatStart),
            double(beatEnd));
        MidiClipExport::addEvent(clip, MidiEvent::createNoteOn(MM(), 0, note, kRzClipVelocity), double(beatStart));
        MidiClipExport::addEvent(clip, MidiEvent::createNoteOff(MM(), 0, note, kRzClipVelocity), double(beatEnd));
        if (nam == 0 || nam == 1)
            note = float(sliceNoteFor(nam, sn, i + 1));
    }
    clip->setLengthBeats(beats);
    return clip;
}

String* RuzirIdaveze::writeMidiEventListToTmpDir(uint32_t b, MidiClip* clip, float beats)
{
    (void)beats;
    BufferInfo* info = existingBufferInfo(b);
    ostrel_base::Domain* domain = getDomain();
    if (!info || !clip || !domain)
        return nullptr;
    String* path = info->getMidiClipPath();
    if (!path) {
        log("ZEvov.writeMidiEventListToTmpDir\n");
        const std::string prefix = clipNamePrefix();
        // prefix ends in '_': the helper puts "<first>_<second>_<buffer>_<counter>.mid".
        const std::string first = prefix.substr(0, prefix.find('_'));
        const std::string second = prefix.substr(first.size() + 1, prefix.size() - first.size() - 2);
        path = ostrel_model::FileUtils::makeTempMidiClipPath(MM(), first.c_str(), second.c_str(), int32_t(b));
        if (!path) {
            logError("ZEvov.writeMidiEventListToTmpDir, no temporary folder\n");
            return nullptr;
        }
    }
    log("ZEvov.writeMidiEventListToTmpDir, path: %s\n", path->getChars());
    log("ZEvov.writeMidiEventListToTmpDir, write: %d events\n", int(clip->getNumItems()));
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    auto* command = ostrel_base::StandardCommand::create(MM(), getEntityId(), hub, MidiClipExport::kExportMidiClip,
                                                         String::create(MM(), path->getChars()), clip);
    if (!command)
        return nullptr;
    domain->sendEventToTarget(command);
    return path;
}

void RuzirIdaveze::exportFileDone(String* path, int32_t status)
{
    const int32_t b = path ? bufferOfClipPath(path->getChars()) : -1;
    if (b < 0) {
        StandardModule::exportFileDone(path, status);
        return;
    }
    if (status != MidiClipExport::kWritten) {
        // The stored path stays as it was: a clip that was not written is not offered.
        logError("err opening midi file: %d\n", int(status));
        return;
    }
    BufferInfo* info = existingBufferInfo(uint32_t(b));
    if (!info)
        return;
    if (!info->getMidiClipPath() || std::strcmp(info->getMidiClipPath()->getChars(), path->getChars()) != 0)
        info->setMidiClipPath(static_cast<String*>(path->cloneWithMemoryManager(MM())));
    publish(kPropMidiClipPath, uint32_t(b), path->cloneWithMemoryManager(MM()));
}

} // namespace ostrel_module
