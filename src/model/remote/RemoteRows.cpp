// The class-record rows of the control surfaces. Each surface kind's spec class adds its row
// here as it comes (order numbers 179 to 197 are theirs).

#include "model/remote/RemoteRows.h"

#include "model/device/CadmoDomain.h"
#include "model/remote/BrevaneFootCtlrSpec.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"
#include "model/remote/GenericCtlrSpec.h"
#include "model/remote/KnobControllerSpec.h"
#include "model/remote/MixerCtlrSpec.h"
#include "model/remote/OscCtlrSpec.h"
#include "model/remote/PerfCtlrSpec.h"
#include "model/remote/TransportCtlrSpec.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"
#include "model/remote/grid/OhmControllerSpec.h"
#include "model/remote/grid/PushControllerSpec.h"

namespace ostrel_model {

namespace {

using ostrel_base::ClassRow;
using ostrel_base::streamableRow;

// The MK2 family's set-ups read back with grid type 0 whatever was stored (the family numbers
// its pads itself): their default instance is that loaded form, so it writes and reads back
// as it stands.
template <class T>
ostrel_base::Object* loadedLpadDefault(ostrel_base::MemoryManager* mm)
{
    T* spec = T::create(mm);
    spec->setGridType(0);
    return spec;
}

constexpr ClassRow kRemoteRows[] = {
    streamableRow<ControllerSpec>(179, "CtlrSpec"),
    streamableRow<KnobControllerSpec>(180, "KnobCtlrSpec"),
    streamableRow<GridControllerSpec>(181, "KnobCtlrSpec"),
    streamableRow<OhmControllerSpec>(182, "KnobCtlrSpec", &loadedLpadDefault<OhmControllerSpec>),
    streamableRow<PushControllerSpec>(183, "KnobCtlrSpec", &loadedLpadDefault<PushControllerSpec>),
    streamableRow<Lpad2ControllerSpec>(184, "KnobCtlrSpec", &loadedLpadDefault<Lpad2ControllerSpec>),
    streamableRow<LpadProControllerSpec>(185, "KnobCtlrSpec", &loadedLpadDefault<LpadProControllerSpec>),
    streamableRow<LpadPro3ControllerSpec>(186, "KnobCtlrSpec", &loadedLpadDefault<LpadPro3ControllerSpec>),
    streamableRow<LpadMini3ControllerSpec>(187, "KnobCtlrSpec", &loadedLpadDefault<LpadMini3ControllerSpec>),
    streamableRow<LpadXControllerSpec>(188, "KnobCtlrSpec", &loadedLpadDefault<LpadXControllerSpec>),
    streamableRow<BrevaneFootCtlrSpec>(189, "KnobCtlrSpec"),
    streamableRow<TransportCtlrSpec>(190, "TransCtlrSpec"),
    streamableRow<MixerCtlrSpec>(191, "MixerCtlrSpec"),
    streamableRow<OscCtlrSpec>(192, "TransCtlrSpec"),
    streamableRow<MidiEventMeta>(193, "PrmMeta"),
    streamableRow<OscEventMeta>(194, "PrmMeta"),
    streamableRow<PerfCtlrSpec>(196, "PerfCtlrSpec"),
    // The remote tests' stand-in surface registers a row of this code after these: in their
    // programs its row is the one read.
    streamableRow<GenericCtlrSpec>(197, "GenericCtlrSpec"),
};

} // namespace

ostrel_base::ClassRowList remoteRows()
{
    return ostrel_base::ClassRowList{kRemoteRows, sizeof kRemoteRows / sizeof kRemoteRows[0]};
}

void installControllerSpecReader() { CadmoDomain::setControllerSpecReader(&CadmoFileUtils::readAllCtlrSpecs); }

} // namespace ostrel_model
