// The readers of one module file and one standard MIDI file.

#include "model/session/FileReaders.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Log.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "model/device/CadmoDomain.h"
#include "model/files/FileUtils.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleWrapper.h"
#include "model/session/MidiFileReader.h"

#include <cstdio>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ostrel_model::CadmoFileUtils {

using ostrel_base::ArrayList;
using ostrel_base::logInCurrentDomain;
using ostrel_base::Object;
using ostrel_base::String;

namespace {

// stat follows symbolic links, so a link whose target is gone counts as missing.
bool fileReadersExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

// Answers the module of the last ModuleWrapper in the text file, or null when the file is missing,
// the stream is refused or no wrapper turns up. The result is autoreleased: a caller that keeps it
// past the pool must retain it.
Module* readModule(ostrel_base::MemoryManager* mm, const char* path, uint32_t entityScope)
{
    if (!path || !fileReadersExists(path)) {
        logInCurrentDomain(ostrel_base::kLogError, "CadmoFileUtils.readModule, file does not exist!");
        return nullptr;
    }
    auto* in = ostrel_base::TextFileObjectInputStream::create(mm, String::create(mm, path));
    if (!in)
        return nullptr;
    in->setEntityScope(entityScope);
    // The status is tested first, so no version is read from a stream already in error. The
    // version has to be read before the objects that follow it.
    if (in->getStatus() || in->readVersion() != CadmoDomain::kTextStreamMagic) {
        logInCurrentDomain(ostrel_base::kLogError, "CadmoFileUtils: illegal magic number for file!");
        in->close();
        return nullptr;
    }
    ModuleWrapper* last = nullptr;
    // Every line, those no class claims included: a line that makes no object still moves on.
    in->forEachObject([&](Object* obj) {
        // Each wrapper replaces the one before, so of three the third counts. The type code must
        // match exactly; a subclass with a code of its own is not taken.
        if (obj->getTypeCode() == ModuleWrapper::kTypeCode)
            if (auto* wrapper = dynamic_cast<ModuleWrapper*>(obj))
                last = wrapper;
    });
    Module* module = last ? last->getModule() : nullptr;
    // The stream forgets what it read when it goes; the caller keeps the module past it.
    if (module) {
        // Done before close, while the module is still held by what was read. The autorelease
        // balances the retain, so the caller owes no release.
        module->retain();
        module->autorelease();
    }
    in->close();
    return module;
}

// The texts complete a sentence that names the file and ends in a colon, hence the small first
// letter and no full stop. A code without a case gets the general text.
const char* midiFileErrorText(int32_t code)
{
    switch (code) {
    case kMidiFileOk: return "";
    case kMidiFileBadSize: return "it is empty, missing or larger than 5 MB";
    case kMidiFileCannotOpen: return "it cannot be opened";
    case kMidiFileNoMemory: return "there is not enough memory to read it";
    case kMidiFileTruncated: return "it is cut short";
    case kMidiFileNotMidi: return "it is not a standard MIDI file";
    case kMidiFileBadHeader: return "its header is damaged";
    case kMidiFileZeroDivision: return "its time division is 0";
    case kMidiFileSmpte: return "its times are in SMPTE frames, which cannot be placed in beats";
    case kMidiFileNoTrack: return "it holds no track where one should be";
    case kMidiFileBadVarLen: return "it holds a damaged event";
    default: return "it is damaged";
    }
}

namespace {

// The user hears which file could not be read, and why.
void tellUnread(const char* path, int32_t code)
{
    logInCurrentDomain(ostrel_base::kLogError, "ERR, MIDI file not read (%d): %s", int(code), path ? path : "");
    // Without a current domain the log line above is the only report.
    if (ostrel_base::Domain* domain = ostrel_base::Domain::getCurrentDomain())
        domain->userError("Cadmora could not read the MIDI file %s: %s.", path ? path : "", midiFileErrorText(code));
}

} // namespace

// Loads the whole file into memory, reads the header and one track, and turns to the second track
// when the first holds no events. Null means nothing was kept and the error says why. A list
// together with a nonzero error means a partial read, so callers must look at both. The list is
// autoreleased.
ArrayList* readMidiFile(ostrel_base::MemoryManager* mm, const char* path, int32_t* error)
{
    int32_t ignored = 0;
    // Binds to a local when the caller passes no error pointer, so the code below can set err
    // without testing.
    int32_t& err = error ? *error : ignored;
    logInCurrentDomain(ostrel_base::kLogPlain, "CadmoFileUtils read MIDI File: %s", path ? path : "");
    err = kMidiFileOk;
    // A null path becomes size 0 and ends at the check below, so fopen and the later messages get
    // a real path.
    const uint64_t size = path ? FileUtils::getFileSize(path) : 0;
    // Checked before the allocation, so the limit also bounds the buffer.
    if (size < 1 || size > kMaxMidiFileSize) {
        logInCurrentDomain(ostrel_base::kLogError, "ERR, MIDI File empty, or too large!");
        err = kMidiFileBadSize;
        tellUnread(path, err);
        return nullptr;
    }
    logInCurrentDomain(ostrel_base::kLogPlain, "CadmoFileUtils read MIDI File, size: %u", unsigned(size));
    FILE* file = fopen(path, "rb");
    if (!file) {
        logInCurrentDomain(ostrel_base::kLogError, "ERR, can't open file");
        err = kMidiFileCannotOpen;
        tellUnread(path, err);
        return nullptr;
    }
    std::vector<uint8_t> buffer;
    try {
        // Zero-filled, so bytes that fread does not reach are 0. The file is closed by hand on
        // this and each later way out.
        buffer.assign(size_t(size) + kMidiFileSlack, 0);
    } catch (const std::bad_alloc&) {
        fclose(file);
        logInCurrentDomain(ostrel_base::kLogError, "ERR, can't alloc buffer");
        err = kMidiFileNoMemory;
        tellUnread(path, err);
        return nullptr;
    }
    const size_t count = fread(buffer.data(), 1, buffer.size(), file);
    logInCurrentDomain(ostrel_base::kLogPlain, "read %d chars", int(count));

    // The reader is given the count actually read, not the size asked for earlier, so a short read
    // does not pass the zero filling off as file data.
    MidiFileReader* reader = MidiFileReader::create(mm, buffer.data(), uint32_t(count), 0);
    // A reader without an event list is treated like no reader, because the list is used below
    // without a check.
    if (!reader || !reader->getEvents()) {
        fclose(file);
        logInCurrentDomain(ostrel_base::kLogError, "ERR, can't alloc buffer");
        err = kMidiFileNoMemory;
        tellUnread(path, err);
        return nullptr;
    }
    // A refused header, or no track at all, leaves nothing to read: the file is not taken for
    // an empty one.
    auto partway = [](int32_t code) {
        return code == MidiFileReader::kErrTruncated || code == MidiFileReader::kErrBadVarLen;
    };
    int32_t result = reader->readHeader();
    // Set only after a good header. A truncated header therefore refuses the file, while the same
    // code from the track keeps the events read before the damage.
    bool partial = false;
    if (result == MidiFileReader::kOk) {
        result = reader->readTrack();
        partial = partway(result);
    }
    if (result != MidiFileReader::kOk && !partial) {
        fclose(file);
        // The base moves the reader's own code into the numbering that midiFileErrorText switches
        // on.
        err = kMidiFileReaderBase + result;
        tellUnread(path, err);
        return nullptr;
    }
    ArrayList* events = reader->getEvents();
    logInCurrentDomain(ostrel_base::kLogPlain, "Got %d events", int(events->size()));
    // Standard MIDI files of format 1 keep the tempo map in their first track, so its list may be
    // empty while the music starts in the second. A damaged first track does not lead here, and
    // tracks after the second are not read.
    if (result == MidiFileReader::kOk && events->size() == 0 && reader->getNumTracks() >= 2) {
        logInCurrentDomain(ostrel_base::kLogPlain, ".. Read 2nd track!");
        reader->reset();
        result = reader->readTrack();
        // Asked for again after reset, so nothing here depends on the reader keeping the same
        // list.
        events = reader->getEvents();
        logInCurrentDomain(ostrel_base::kLogPlain, "2nd Track :Got %d events", int(events->size()));
    }
    fclose(file);
    // Reached after a damaged first track or any error from the second, so the list may be empty
    // while err is set.
    if (result != MidiFileReader::kOk) {
        // What came before the damage is kept; the user learns that the rest is missing.
        err = kMidiFileReaderBase + result;
        logInCurrentDomain(ostrel_base::kLogWarning, "ERR, MIDI file read in part (%d): %s", int(err), path);
        if (ostrel_base::Domain* domain = ostrel_base::Domain::getCurrentDomain())
            domain->userWarn("The MIDI file %s was read only in part (%d events): %s.", path, int(events->size()),
                             midiFileErrorText(err));
    }
    // The list outlives the reader, which goes with the autorelease pool.
    events->retain();
    // Balances the retain above: the list lasts until the pool drains, and the caller retains it
    // to keep it longer.
    events->autorelease();
    return events;
}

} // namespace ostrel_model::CadmoFileUtils
