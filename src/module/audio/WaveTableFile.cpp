/*
 * Reads, checks, writes and builds wavetables, keeping no state between calls. Reading compares
 * the stream's version with the magic code before touching an object, then hands out the table
 * only when the stream status and problem() both raise no objection. Writing fills a temporary
 * file and renames it over the target once it has closed without error. Building snaps each
 * source's loop range to zero crossings, resamples it into a new buffer and stores that at the
 * source's own index.
 */
#include "module/audio/WaveTableFile.h"

#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "model/files/FileUtils.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/WaveTable.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::Waveform;
using ostrel_model::WaveSeries;
using ostrel_model::WaveTable;

namespace {

const char* waveTableText(String* s) { return s && s->getChars() ? s->getChars() : ""; }

// The four characters of a type code, for the log.
std::string codeText(uint32_t code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        // Most significant byte first, so 0x77767431 reads as wvt1; bytes outside printable ASCII
        // become question marks.
        const char c = char((code >> (24 - 8 * i)) & 0xff);
        text[size_t(i)] = c >= 32 && c < 127 ? c : '?';
    }
    return text;
}

// Both tests include zero, so a pair touching it at either end counts: 0 and 5 cross, 2 and 3 do
// not. A NaN fails every comparison and never makes a crossing.
bool isCrossing(float a, float b) { return (a >= 0.0f && b <= 0.0f) || (a <= 0.0f && b >= 0.0f); }

// Where the line from a to b meets zero, from p; two zero samples meet it at p.
double crossingAt(int64_t p, float a, float b)
{
    // The magnitudes divide the step in proportion: p = 10, a = 1, b = -3 give 10 + 1/4 = 10.25.
    // This holds only for a pair that isCrossing accepts.
    const double sum = double(std::fabs(a)) + double(std::fabs(b));
    return sum > 0.0 ? double(p) + double(std::fabs(a)) / sum : double(p);
}

// `frames` samples of `source` from `start` to `end`, linearly interpolated, into `target`.
void resample(const float* source, uint32_t n, double start, double end, float* target, uint32_t frames)
{
    // The end itself is not read: 10 to 20 in 4 frames steps by 2.5 and reads 10, 12.5, 15 and
    // 17.5, so a looped wave does not repeat its seam. Both n and frames must be at least 1.
    const double increment = (end - start) / double(frames);
    const double last = double(n - 1);
    for (uint32_t k = 0; k < frames; ++k) {
        // A range snapped past the ends (or reversed) still reads inside the source.
        const double p = std::clamp(start + double(k) * increment, 0.0, last);
        const uint32_t j = uint32_t(p);
        const uint32_t next = j + 1 < n ? j + 1 : n - 1;
        target[k] = float((double(source[next]) - double(source[j])) * (p - double(j)) + double(source[j]));
    }
}

} // namespace

// --- reading ---

WaveTable* WaveTableFile::read(Object* owner, MemoryManager* mm, String* path, const char** why)
{
    *why = nullptr;
    owner->log("WaveOscil readwavetable: %s\n", waveTableText(path));
    ostrel_base::TextFileObjectInputStream* in = path ? ostrel_base::TextFileObjectInputStream::create(mm, path) : nullptr;
    if (!in || in->getStatus() != 0) {
        owner->logError("WaveOscil, illegal magic number\n");
        *why = "the file cannot be opened";
        return nullptr;
    }
    if (in->readVersion() != kMagic) {
        owner->logError("WaveOscil, illegal magic number\n");
        in->close();
        *why = "it is not a wavetable file";
        return nullptr;
    }
    // Lists and strings come with one segment header (as this program writes them) or with
    // the Allocator's empty one before it (as it wrote them before).
    in->setAllowsCompactRecords(true);
    WaveTable* found = nullptr;
    in->forEachObject([&](Object* obj) {
        owner->log("read, obj: %p tc: %s\n", static_cast<void*>(obj), codeText(obj->getTypeCode()).c_str());
        // If the stream holds several tables, the last one met is kept; objects of other types are
        // only logged.
        if (WaveTable* table = dynamic_cast<WaveTable*>(obj)) {
            owner->log("got wavetable: %p\n", static_cast<void*>(table));
            ostrel_base::assignRetained(found, table);
        }
    });
    owner->log("done reading, obj: %p\n", static_cast<void*>(found));
    const uint32_t status = in->getStatus();
    in->close();
    if (found)
        found->autorelease();
    // A stream error outranks a table already found, because that table may lack what came after
    // the break.
    if (status != 0)
        *why = "the file is damaged or cut short";
    else if (!found)
        *why = "the file holds no wavetable";
    else
        *why = problem(found);
    return *why ? nullptr : found;
}

// Returns the first problem met, as a string literal the caller must not free. A series with no
// waveforms passes, and so does a length of exactly kMaxCount.
const char* WaveTableFile::problem(WaveTable* table)
{
    if (!table)
        return "there is no wavetable";
    const uint32_t seriesCount = table->getNumSeries();
    if (seriesCount == 0)
        return "the wavetable has no series";
    if (seriesCount > kMaxCount)
        return "the wavetable has too many series";
    for (uint32_t s = 0; s < seriesCount; ++s) {
        WaveSeries* series = table->getSeriesAt(s);
        if (!series)
            return "a series of the wavetable is missing";
        const uint32_t waveCount = series->getNumWaveforms();
        if (waveCount > kMaxCount)
            return "a series has too many waveforms";
        for (uint32_t w = 0; w < waveCount; ++w) {
            // A hole (no record at all) is played over; a record that was refused is damage.
            Waveform* waveform = series->getWaveformAt(w);
            if (!waveform)
                continue;
            const uint32_t frames = waveform->getNumFrames();
            if (frames == 0)
                return "a waveform is empty or damaged";
            if (frames > kMaxCount)
                return "a waveform is too long";
        }
    }
    return nullptr;
}

// --- writing ---

int32_t WaveTableFile::write(Object* owner, MemoryManager* mm, WaveTable* table, String* path)
{
    owner->log("WaveOscil, export wt: %s\n", waveTableText(path));
    if (!table || !path || !path->getChars() || !*path->getChars()) {
        owner->logError("File Error: could not open file\n");
        return EINVAL;
    }
    const std::string target = path->getChars();
    // Lies in the target's own directory, so the rename need not cross file systems and an
    // existing file stays whole until its replacement is complete.
    const std::string temporary = target + ".part";
    String* temporaryPath = String::create(mm, temporary.c_str());
    ostrel_base::TextFileObjectOutputStream* out =
        temporaryPath ? ostrel_base::TextFileObjectOutputStream::create(mm, temporaryPath) : nullptr;
    if (!out || out->getStatus() != 0) {
        owner->logError("File Error: could not open file\n");
        return out ? int32_t(out->getStatus()) : ENOMEM;
    }
    out->setWritesCompactRecords(true);
    out->writeVersion(kMagic);
    out->writeObject(table);
    out->flush();
    const uint32_t status = out->close();
    // A bad status skips the rename, which leaves the previous target in place.
    if (status != 0 || std::rename(temporary.c_str(), target.c_str()) != 0) {
        // errno is copied at once, since the logging and the remove below may overwrite it.
        const int32_t err = status != 0 ? int32_t(status) : errno;
        owner->logError("WaveOscil.saveWT, could not write %s: %d\n", target.c_str(), int(err));
        std::remove(temporary.c_str());
        return err;
    }
    // The table is already in place here, so a failure is only logged and the result is still 0.
    if (!ostrel_model::FileUtils::setCreatorAndType(target.c_str(), kCreatorCode, kFileTypeCode))
        owner->logError("WaveOscil.saveWT, couldn't set creatorAndType!\n");
    return 0;
}

// --- building ---

double WaveTableFile::findNearestZeroCrossing(const float* d, uint32_t frames, float position)
{
    if (!d || frames < 2 || !std::isfinite(position))
        return position;
    const int64_t n = frames;
    const int64_t t = int64_t(position);
    // For position 10.6 in 100 frames t is 10: the walk toward the end begins with samples 9 and
    // 10, the walk toward the start with 10 and 11. Near the ends these starting indices are
    // clamped.
    const int64_t right = t + 1 < n ? t + 1 : n - 1;
    const int64_t left = t - 1 < 0 ? 0 : t - 1;
    if (right < 0 || left >= n)
        return position;
    // Each pass tests one more pair on each side, so no pair is ever tested twice.
    int64_t up = left;
    int64_t down = right;
    for (;;) {
        // The pair on the upward walk is tested first and so wins a tie. The search stops once
        // either walk runs out of samples: at 100 percent t equals n and only the last pair is
        // looked at.
        const bool upward = up + 1 < n;
        if (upward) {
            if (isCrossing(d[up], d[up + 1]))
                return crossingAt(up, d[up], d[up + 1]);
            ++up;
        }
        if (down <= 0)
            return position;
        --down;
        if (isCrossing(d[down], d[down + 1]))
            return crossingAt(down, d[down], d[down + 1]);
        if (!upward)
            return position;
    }
}

WaveTable* WaveTableFile::build(Object* owner, MemoryManager* mm, const WaveSource* sources, uint32_t count,
                                double sampleRate)
{
    owner->log("WaveOscil.buildWavetableFromWaves, num waves: %d\n", int(count));
    WaveTable* table = WaveTable::create(mm);
    WaveSeries* series = WaveSeries::create(mm);
    if (!table || !series)
        return nullptr;
    table->addSeries(series);
    // The cap of 11 waves keeps every length above zero: wave 0 gets 4096 frames, wave 10 gets
    // 4096 >> 10 = 4.
    for (uint32_t i = 0; i < std::min(count, kMaxWaves); ++i) {
        const WaveSource& source = sources[i];
        const uint32_t frames = targetFrames(i);
        owner->log("WaveOscil.buildWavetableFromWaves, wave: %d srcSize: %d targBuffSize: %d\n", int(i),
                   int(source.frames), int(frames));
        if (!source.samples || source.frames == 0)
            continue;
        const uint32_t n = source.frames;
        const double start =
            findNearestZeroCrossing(source.samples, n, source.startPercent * float(n) / 100.0f);
        const double end = findNearestZeroCrossing(source.samples, n, source.endPercent * float(n) / 100.0f);
        owner->log("zero crossing start: %f end: %f\n", start, end);
        // Negative for a reversed range and zero when both ends snap to one point, hence the test
        // before dividing. The range counts as one cycle: 441 frames at 44100 Hz log 100 Hz and,
        // for wave 0, a step of 441 / 4096, about 0.108.
        const double span = end - start;
        owner->log("WaveOscil, readSamples, start: %f end: %f freq: %f phaseInc: %f\n", start, end,
                   span != 0.0 ? sampleRate / span : 0.0, span / double(frames));
        auto* buffer = ostrel_model::MediaBufferAudio::create(mm, ostrel_model::MediaBuffer::kMediaAudio, 4, frames, 1);
        float* target = buffer && buffer->getAudioBufferList() ? buffer->getAudioBufferList()->channelData(0) : nullptr;
        Waveform* waveform = target ? Waveform::create(mm) : nullptr;
        // Running out of memory abandons the whole table, so that it cannot pass for a source
        // without samples.
        if (!waveform)
            return nullptr;
        resample(source.samples, n, start, end, target, frames);
        waveform->setBuffer(buffer);
        series->setWaveformAt(waveform, i);
    }
    owner->log("WaveOscil.buildWavetableFromWaves DONE\n");
    return table;
}

} // namespace ostrel_module
