// PLACEHOLDER: neutral answers until this concern is built; the owner replaces this file.

#include "model/framework/StandardModule.h"

namespace ostrel_model {



} // namespace ostrel_model
