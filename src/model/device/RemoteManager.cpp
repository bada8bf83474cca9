#include "model/device/RemoteManager.h"

namespace ostrel_model {

void RemoteManager::selectionChanged(uint32_t, int32_t) {}

} // namespace ostrel_model
