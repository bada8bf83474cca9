// The class-record rows of the control surfaces. Each surface kind's spec class adds its row
// here as it comes (order numbers 179 to 197 are theirs).

#include "model/remote/RemoteRows.h"

#include "model/device/CadmoDomain.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

constexpr ClassRow kRemoteRows[] = {
    streamableRow<ControllerSpec>(179, "CtlrSpec"),
    streamableRow<GridControllerSpec>(181, "KnobCtlrSpec"),
    streamableRow<Lpad2ControllerSpec>(184, "KnobCtlrSpec"),
    streamableRow<LpadProControllerSpec>(185, "KnobCtlrSpec"),
    streamableRow<LpadPro3ControllerSpec>(186, "KnobCtlrSpec"),
    streamableRow<LpadMini3ControllerSpec>(187, "KnobCtlrSpec"),
    streamableRow<LpadXControllerSpec>(188, "KnobCtlrSpec"),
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
