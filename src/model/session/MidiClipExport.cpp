#include "model/session/MidiClipExport.h"

#include "base/ArrayList.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/framework/StandardModule.h"
#include "model/session/Clip.h"
#include "model/session/ZMidiFile.h"
#include "plat/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_event::MidiEvent;

static_assert(MidiClipExport::kExportMidiClipDone == StandardModule::kExportFileDone,
              "modules hear the outcome of an export under the framework's code");

namespace {

bool clipExportBeatOk(double beat) { return std::isfinite(beat) && beat >= 0.0; }

// Every event an item holds: the event itself, or the events of a list.
template <class F>
bool clipExportForEachEvent(Object* item, F f)
{
    if (auto* event = dynamic_cast<MidiEvent*>(item)) {
        f(event);
        return true;
    }
    auto* list = dynamic_cast<ArrayList*>(item);
    if (!list)
        return false;
    for (uint32_t k = 0; k < list->size(); ++k) {
        auto* event = dynamic_cast<MidiEvent*>(list->get(k));
        if (!event)
            return false;
        f(event);
    }
    return true;
}

// The beat of the tick nearest to `beat`, half a tick in, so that the writer's rounding down
// finds that tick: clip locations are 32-bit floats, and a step that ends on 408 ticks may be
// stored a hair below it.
double clipExportOnTick(double beat)
{
    const double tick = std::round(beat * double(MidiClipExport::kTicksPerQuarter));
    return (tick + 0.5) / double(MidiClipExport::kTicksPerQuarter);
}

} // namespace

bool MidiClipExport::addEvent(MidiClip* clip, MidiEvent* event, double beat)
{
    if (!clip || !event || !clip->getDataList() || !clip->getBeatLocList())
        return false;
    if (clip->getNumItems() >= Clip::kMaxItems)
        return false;
    // Not addItem: that one makes the first item's beat the clip's start and stores 0 for it,
    // and a step without a note before the first one would then shift the whole file.
    event->setNext(nullptr);
    clip->getDataList()->add(event);
    clip->getBeatLocList()->addFloat(float(beat));
    return true;
}

int32_t MidiClipExport::checkPayload(String* path, MidiClip* clip, const char** why)
{
    const char* reason = nullptr;
    if (!path || !*path->getChars())
        reason = "no path";
    else if (!clip)
        reason = "no clip";
    else if (!clipExportBeatOk(double(clip->getLengthBeats())))
        reason = "the end beat is not a finite number at or above 0";
    for (uint32_t i = 0; !reason && i < clip->getNumItems(); ++i) {
        double beat = 0.0;
        Object* item = clip->getItemAt(i, &beat);
        if (!clipExportBeatOk(beat))
            reason = "a beat is not a finite number at or above 0";
        else if (!clipExportForEachEvent(item, [](MidiEvent*) {}))
            reason = "an item is not a MIDI event";
    }
    if (why)
        *why = reason;
    return reason ? kRefused : kWritten;
}

int32_t MidiClipExport::writeFile(ostrel_base::MemoryManager* mm, MidiClip* clip, const std::string& path,
                                  int* sysError)
{
    int ignored = 0;
    int& err = sysError ? *sysError : ignored;
    err = 0;
    if (!clip || path.empty())
        return kRefused;
    // The events in beat order; a stable sort keeps a note's end before the next note of the
    // same beat, as they were added.
    struct Entry {
        double beat;
        MidiEvent* event;
    };
    std::vector<Entry> entries;
    entries.reserve(clip->getNumItems());
    for (uint32_t i = 0; i < clip->getNumItems(); ++i) {
        double beat = 0.0;
        Object* item = clip->getItemAt(i, &beat);
        if (!clipExportForEachEvent(item, [&](MidiEvent* e) { entries.push_back({beat, e}); }))
            return kRefused;
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.beat < b.beat; });

    ostrel_plat::AtomicFile out;
    err = out.begin(path);
    if (err != 0)
        return kCannotCreate;
    // ZMidiFile writes by name through its own buffered stream.
    out.closeFd();
    ZMidiFile* file = ZMidiFile::create(mm, String::create(mm, out.temporary().c_str()), kTicksPerQuarter, 0.0);
    if (!file || file->open() != 0) {
        err = errno;
        return kCannotCreate;
    }
    int32_t failed = 0;
    for (const Entry& e : entries)
        failed |= file->writeEvent(e.event, clipExportOnTick(e.beat));
    const double end = std::max(double(clip->getLengthBeats()), entries.empty() ? 0.0 : entries.back().beat);
    failed |= file->updateTrackSizeAndClose(clipExportOnTick(end));
    if (failed) {
        err = errno;
        return kWriteFailed;
    }
    err = out.commit();
    return err == 0 ? kWritten : kWriteFailed;
}

} // namespace ostrel_model
