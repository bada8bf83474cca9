#include "model/framework/Library.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"

namespace ostrel_model {

void Library::print() { ostrel_base::outPrintf("Library[]\n"); }

void Library::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
}

void Library::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // This level's own size, named: a subclass's localStreamSize describes its own segment.
    out->writeSegmentHeader(this, Library::kSegmentSize);
}

} // namespace ostrel_model
