/*
 * Stores the versions a file was written with, plus one word that combines reserved bits with a
 * flag for escaped text. Reading splits that word into two fields and writing joins it again,
 * choosing the flag by the kind of output stream. The fields must be read in the order they are
 * written.
 */
#include "base/FileHeader.h"

#include "base/Float.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/TextObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_base {

FileHeader* FileHeader::create(MemoryManager* mm, uint32_t fileVersion, uint32_t cadmoVersion,
                               uint32_t reserved, float buildVersion)
{
    FileHeader* header = ostrel_base::create<FileHeader>(mm);
    if (header) {
        header->fileVersion = fileVersion;
        header->cadmoVersion = cadmoVersion;
        header->reserved = reserved;
        header->buildVersion = buildVersion;
    }
    return header;
}

void FileHeader::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    fileVersion = in->readUInt();
    cadmoVersion = in->readUInt();
    // The flag bit is taken out of reserved, so equals and a later binary write do not depend on
    // the form the header was read from.
    const uint32_t word = in->readUInt();
    textEscapesAll = (word & kTextEscapesAll) != 0;
    reserved = word & ~kTextEscapesAll;
    // A header without a build version comes from a build before build versions existed.
    buildVersion = in->readFloatOrDefault(0.0f);
}

void FileHeader::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, FileHeader::localStreamSize());
    out->writeUInt(fileVersion);
    out->writeUInt(cadmoVersion);
    // Only the text form escapes strings; the binary one keeps the word as it is.
    const bool text = dynamic_cast<TextFileObjectOutputStream*>(out) != nullptr;
    out->writeUInt(text ? (reserved | kTextEscapesAll) : reserved);
    out->writeFloat(buildVersion);
}

void FileHeader::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

Object* FileHeader::clone()
{
    FileHeader* copy = create(MM(), fileVersion, cadmoVersion, reserved, buildVersion);
    // create has no parameter for this flag, so it is copied separately.
    if (copy)
        copy->textEscapesAll = textEscapesAll;
    return copy;
}

bool FileHeader::equals(Object* other)
{
    if (other == this)
        return true;
    if (!other || other->getTypeCode() != kTypeCode)
        return false;
    const FileHeader* o = static_cast<FileHeader*>(other);
    // Testing neither less nor greater makes two NaN build versions match, where == would not, so
    // a header still equals its clone. The text flag is left out of the comparison.
    return fileVersion == o->fileVersion && cadmoVersion == o->cadmoVersion &&
           reserved == o->reserved && !(buildVersion < o->buildVersion) &&
           !(buildVersion > o->buildVersion);
}

void FileHeader::print()
{
    char build[64];
    outPrintf("FileHeader[file: %u prog: %u build: %s]", unsigned(fileVersion), unsigned(cadmoVersion),
              Float::formatFixed(buildVersion, build, sizeof build));
}

} // namespace ostrel_base
