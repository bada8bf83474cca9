#pragma once
// The controller set-up files: one text object stream "<name>.fcs" per set-up in the
// controller set-ups folder of the Music folder, holding the magic "fcs1", a file header and
// the spec (every object it refers to first). Files are replaced atomically. A file of another
// magic, a damaged one or one without a spec of a surface kind is skipped with a line; the
// others load.
//
// The file's name comes from the set-up's name with the characters that are not safe in file
// names (/ \ ? % * | " < > and control characters) and any leading dots taken out, so a name
// typed or read from a file never reaches outside the folder; a file this code would delete
// because the set-up was renamed is deleted only when it lies in the folder.
//
// Threads: any domain's thread but the render thread (disk I/O).

#include <cstdint>
#include <string>

namespace ostrel_base {
class ArrayList;
class MemoryManager;
class String;
class TextFileObjectInputStream;
} // namespace ostrel_base

namespace ostrel_model {

class ControllerSpec;

// The file-name stem of a set-up named `name` ("_" when nothing is left).
std::string ctlrSpecFileStem(const char* name);
// True for a type code of the fifteen surface spec kinds a file may hold.
bool isFileSpecTypeCode(uint32_t typeCode);
// The spec of the first surface kind in the stream after its magic, or null (a wrong magic
// is logged with `path`). The spec outlives the stream (autoreleased).
ControllerSpec* readCtlrSpecFrom(ostrel_base::MemoryManager* mm, ostrel_base::TextFileObjectInputStream* in,
                                 const char* path);

namespace CadmoFileUtils {

// One set-up file: the spec with its file path set, or null.
ControllerSpec* readCtlrSpec(ostrel_base::MemoryManager* mm, const char* path);
// Every ".fcs" file of the set-ups folder, appended to `list` (retained) in name order;
// answers how many were added.
uint32_t readAllCtlrSpecs(ostrel_base::MemoryManager* mm, ostrel_base::ArrayList* list);
// The path the spec is saved under: <folder>/<stem>.fcs; null without a folder.
ostrel_base::String* ctlrSpecPath(ostrel_base::MemoryManager* mm, ControllerSpec* spec);
// Writes the spec to its path (the file it was read from goes when the name changed and it
// lies in the folder) and sets its file path; false with a line when nothing was written (and
// `why`, when given, the cause in words for the user).
bool saveCtlrSpec(ostrel_base::MemoryManager* mm, ControllerSpec* spec, std::string* why = nullptr);
// Deletes the spec's file when it lies in the set-ups folder; false with a line otherwise.
bool deleteCtlrSpecFile(ostrel_base::MemoryManager* mm, ControllerSpec* spec);

} // namespace CadmoFileUtils

} // namespace ostrel_model
