#pragma once
// The class-record rows the model layer hands the registrar: one list per family of
// streamable classes, each kept in the file of its family.
//
// Threads: constant data, read at start-up by the thread that builds the class records.

#include "base/ClassRow.h"

namespace ostrel_model {

ostrel_base::ClassRowList moduleMetaRows(); // module, parameter and port metadata
ostrel_base::ClassRowList modelObjectRows(); // parameter details and module I/O configurations
ostrel_base::ClassRowList presetRows(); // module presets and their automation tracks
ostrel_base::ClassRowList audioDeviceRows(); // audio device descriptions, ReWire output included
ostrel_base::ClassRowList mediaBufferRows(); // media buffers
ostrel_base::ClassRowList midiEndpointRows(); // MIDI endpoints and output endpoints
ostrel_base::ClassRowList userPrefsRows(); // the user preferences
ostrel_base::ClassRowList portRows(); // port references and port menu entries
ostrel_base::ClassRowList patchbaySpecRows(); // the master patchbay set-up, its entries, bus port definitions
ostrel_base::ClassRowList timelineRows(); // timelines, their events and preset blocks
ostrel_base::ClassRowList groupPresetRows(); // group preset records and their MIDI and audio clips
ostrel_base::ClassRowList groupRows(); // groups (stacks)
ostrel_base::ClassRowList sessionRows(); // sessions (open projects)
ostrel_base::ClassRowList stackInfoRows(); // the stack file's library record
ostrel_base::ClassRowList generatorLibRows(); // the generator library, its algorithms and their steps
ostrel_base::ClassRowList chordRows(); // the chord library's chords and families
ostrel_base::ClassRowList seqDataRows(); // the steps of a sequencer's step data
ostrel_base::ClassRowList wrapperRows(); // module wrappers (module file roots) and data tables
ostrel_base::ClassRowList compositeRows(); // composite module definitions and the composite module
ostrel_base::ClassRowList groupInRows(); // the stack-input module
ostrel_base::ClassRowList groupOutRows(); // the stack-output module
ostrel_base::ClassRowList grooveMapperRows(); // the groove mapper of a group on its own

} // namespace ostrel_model
