#pragma once
// What the control-surface folder hands the start-up wiring (installAllLayers): the
// class-record rows of its streamable classes and the reader of the set-up files that
// CadmoDomain::readControllerSpecs calls.
//
// Threads: constant data and a one-time installation at start-up.

#include "base/ClassRow.h"

namespace ostrel_model {

ostrel_base::ClassRowList remoteRows(); // controller specs and their event metas
// Installs the set-up file reader into the domain base.
void installControllerSpecReader();

} // namespace ostrel_model
