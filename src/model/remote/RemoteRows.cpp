// The class-record rows of the control surfaces. Each surface kind's spec class adds its row
// here as it comes (order numbers 179 to 197 are theirs).

#include "model/remote/RemoteRows.h"

#include "model/device/CadmoDomain.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kRemoteRows[] = {
    streamableRow<ControllerSpec>(179, "CtlrSpec"),
    streamableRow<MidiEventMeta>(193, "PrmMeta"),
    streamableRow<OscEventMeta>(194, "PrmMeta"),
};

} // namespace

ostrel_base::ClassRowList remoteRows()
{
    return ostrel_base::ClassRowList{kRemoteRows, sizeof kRemoteRows / sizeof kRemoteRows[0]};
}

void installControllerSpecReader() { CadmoDomain::setControllerSpecReader(&CadmoFileUtils::readAllCtlrSpecs); }

} // namespace ostrel_model
