// The class-record row of the media buffer. Only the plain buffer is streamed; the audio
// forms never are. The order number and short tag are constants of every stream the system
// writes: they never change.

#include "model/framework/MediaBuffer.h"
#include "model/device/ModelRows.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kMediaBufferRows[] = {
    streamableRow<MediaBuffer>(198, "MediaBuffer"),
};

} // namespace

ostrel_base::ClassRowList mediaBufferRows()
{
    return ostrel_base::ClassRowList{kMediaBufferRows, sizeof kMediaBufferRows / sizeof kMediaBufferRows[0]};
}

} // namespace ostrel_model
