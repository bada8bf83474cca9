// The body layouts of the stack's input and output panels ("GroupInProto", "GroupOutProto")
// and the output panel's advanced settings dialog ("GroupOutDetailProto"), registered on the
// first call. Main thread only.
#pragma once

namespace ostrel_oc_ctl {

void registerStackIoLayouts();

} // namespace ostrel_oc_ctl
