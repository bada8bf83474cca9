#pragma once
// What the event layer hands the layers above it: the class-record rows of its streamable
// classes, one list per family, and the hooks through which the base layer's entities and
// notification manager build this layer's events.

#include "base/ClassRow.h"

namespace ostrel_event {

using ostrel_base::ClassRowList;

ClassRowList paramEventRows();     // parameter and property events
ClassRowList midiEventRows();      // MIDI events
ClassRowList modelEditEventRows(); // model-edit, preset and file events
ClassRowList clockEventRows();     // clock, recording and offline commands
ClassRowList timelineEventRows();  // track edits of a group's timeline
ClassRowList seqEventRows();       // the events of a sequencer's step data

// Installs the base layer's hooks that need this layer's classes (property replies of
// entities, change messages of the notification manager). Idempotent.
void installEventHooks();

} // namespace ostrel_event
