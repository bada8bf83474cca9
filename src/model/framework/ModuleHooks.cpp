// The defaults of the module protocol: type queries, lifecycle hooks, parameter and preset
// hooks, the plug-in host key, and the control-surface hooks. Every module type inherits
// these unless it overrides them. The render-thread hooks among them (parameter, voice and
// grid hooks) allocate nothing and log nothing.

#include "model/framework/Module.h"

#include "base/String.h"
#include "model/framework/GridRemote.h"

#include <cstdio>

namespace ostrel_model {

using namespace ostrel_base;

// --- definitions, type queries, production ---

ModuleMeta* Module::createCustomModuleMeta(ModuleIoConfig*, String*) { return nullptr; }

// The type queries from here down answer 0, so a module type counts as one of these kinds only by
// overriding the query.
uint32_t Module::isSequencer() { return 0; }
uint32_t Module::isNoteSequencer() { return 0; }
uint32_t Module::isPreferredRemoteModule() { return 0; }
uint32_t Module::isPerformanceModule() { return 0; }

double Module::getLatency() { return 0.0; }

void Module::locateToBeat(double) {}

void Module::shutdown()
{
    // Connections are removed before the production flag is cleared, so an override reached from
    // removeAllConnections still sees the flag as it was.
    removeAllConnections();
    setProductionFlag(0);
}

// Unlike shutdown, this leaves the connections alone: it clears the production flag and nothing
// else, so a caller that needs the ports unlinked has to see to that separately.
void Module::willBeDeleted()
{
    log("Module.willBeDeleted\n");
    setProductionFlag(0);
}

void Module::moduleWasDeleted(Module*) {}

void Module::reservedHook1() {}
void Module::reservedHook2() {}
void Module::reservedHook3() {}

// --- parameters ---

void Module::paramWillBeSet(uint32_t, uint32_t, const ParamValue&) {}
void Module::paramWasSet(uint32_t, uint32_t, const ParamValue&, const ParamValue&) {}
void Module::seqSizeChanged(int32_t, int32_t) {}

void Module::reservedHook4(int32_t) {}
void Module::reservedHook5(int32_t) {}

// --- plug-in host, renumbering, voices, ports ---

String* Module::createExtraDataKey()
{
    // The longest result is 5 letters, a sign with 10 digits, the newline and the terminator, 18
    // bytes in all, so 32 bytes never truncate a 32-bit id.
    char text[32];
    // The newline belongs to the key: module id 7 gives "ModId7" plus a line feed. Dropping it
    // would produce a different string, and data filed under the old key would no longer be found
    // by comparison.
    snprintf(text, sizeof text, "ModId%d\n", int(getModId()));
    String* key = String::create(MM(), text);
    // Logs the local buffer and not the String, so the line does not depend on the creation having
    // succeeded.
    log("Module.createExtraDataKey %s\n", text);
    return key;
}

void Module::addAuParams(ArrayList*) {}
void Module::didRenewEids() {}
void Module::remapEids(Domain*, int32_t, HashMap*) {}

void Module::prepareNote(ostrel_node::SynthNode*, ostrel_event::MidiEvent*) {}
void Module::noteOffVoice(ostrel_node::SynthNode*, ostrel_event::MidiEvent*) {}
void Module::voiceReleased(ostrel_node::SynthNode*, int32_t, int32_t, int32_t, int32_t) {}

void Module::autoConnect() {}
Port* Module::findConnectedPortBySubType(Port*, uint32_t) { return nullptr; }
Port* Module::findPortBySubType(uint32_t, uint32_t, uint32_t, uint32_t) { return nullptr; }

// --- presets ---

void Module::recreatePresets()
{
    // The release has to come first; the other way round it would take the newly created presets
    // with it.
    releaseAllPresets();
    createAuxPresets();
}

void Module::presetWillBeSet(int32_t) {}
void Module::presetWasSet(int32_t) {}

ArrayList* Module::getIoConfigList() { return nullptr; }

void Module::clockHookWithBeat(double) {}
void Module::clockHook() {}

// --- control-surface hooks ---

uint32_t Module::unlitColorOf(GridRemote* manager) { return manager ? manager->getOffColor() : kUnlitPadColor; }

// Stores one colour through two optional pointers, skipping a null one. The colour is handed back
// so that a caller can store and return it in a single statement, as gr_GetPartColors does.
uint32_t Module::setBoth(uint32_t* first, uint32_t* second, uint32_t colour)
{
    if (first)
        *first = colour;
    if (second)
        *second = colour;
    return colour;
}

void Module::updateRemotesForValue(int32_t) {}
uint32_t Module::gridCapability(GridRemote*) { return 0; }
void Module::gr_addSlaveLinkage(GridRemote*, Object*, Object*) {}
ArrayList* Module::gr_getSlaveLinkages(GridRemote*) { return nullptr; }
void Module::gr_RackNavAway(GridRemote*) {}
void Module::gr_RackNavTo(GridRemote*) {}
void Module::gr_HandleRemoteMidiEvent(GridRemote*, ostrel_event::MidiEvent*) {}
uint32_t Module::gr_AcceptsRemoteMidi(GridRemote*) { return 0; }
uint32_t Module::hasGridPages(GridRemote*) { return 0; }
void Module::gr_UpdateFullGrid(GridRemote*, uint32_t*, uint32_t, uint32_t) {}
void Module::gr_UpdateFullGrid_EditMenu(GridRemote*, uint32_t*, uint32_t, uint32_t) {}
uint32_t Module::supportsEditMenu(GridRemote*) { return 0; }
uint32_t Module::openEditMenu(GridRemote*, uint32_t) { return 0; }
// Answers 0 without writing through the two pointers, so a caller must not read them after a 0
// unless it set them beforehand.
uint32_t Module::handleEditMenuGridButton(GridRemote*, uint32_t, uint32_t, uint32_t, uint32_t*, uint32_t*) { return 0; }

void Module::getPageButtonColors(GridRemote* manager, uint32_t* colours, uint32_t count)
{
    if (!colours)
        return;
    // Looked up once before the loop, so the manager is asked a single time however many buttons
    // there are, and a null manager falls back to kUnlitPadColor.
    const uint32_t unlit = unlitColorOf(manager);
    for (uint32_t i = 0; i < count; ++i)
        colours[i] = unlit;
}

// The return value here is the colour itself, while the incr and decr hooks below store the same
// colour but return 0. The two kinds of result must not be mixed up by an override.
uint32_t Module::gr_GetPartColors(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    return setBoth(first, second, unlitColorOf(manager));
}

uint32_t Module::getSectionButtonColors(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    return setBoth(first, second, unlitColorOf(manager));
}

// Nothing is stepped, yet both colours are still written, so the caller has defined values to show
// even though the result is 0.
uint32_t Module::incrPart(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    setBoth(first, second, unlitColorOf(manager));
    return 0;
}

uint32_t Module::decrPart(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    setBoth(first, second, unlitColorOf(manager));
    return 0;
}

// Answers -1 and not 0, which keeps "no section" apart from a section numbered 0.
int32_t Module::getSection(GridRemote*) { return -1; }

// Follows incrPart: both colours are set to unlit and the 0 is returned separately, not taken from
// setBoth, whose result would be the colour.
uint32_t Module::incrSection(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    setBoth(first, second, unlitColorOf(manager));
    return 0;
}

uint32_t Module::decrSection(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    setBoth(first, second, unlitColorOf(manager));
    return 0;
}

// Gives the unlit colour twice, as the result and through the pointer; a null pointer loses only
// the second.
uint32_t Module::gridHook20(GridRemote* manager, uint32_t* colour)
{
    const uint32_t unlit = unlitColorOf(manager);
    if (colour)
        *colour = unlit;
    return unlit;
}

// The end of the press chain: gr_HandleGridButtonWithVelocity calls gr_HandleGridButton, which
// calls this. A type that overrides only this one therefore receives presses from all three
// entries. The default leaves colour and style unwritten.
uint32_t Module::gr_HandleGridPress(GridRemote*, uint32_t, uint32_t, uint32_t, uint32_t*, uint32_t*) { return 0; }

uint32_t Module::gr_HandleGridButton(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                     uint32_t* colour, uint32_t* style)
{
    return gr_HandleGridPress(manager, row, column, pressed, colour, style);
}

// The velocity is dropped here, so a type that needs it must override this method; one that does
// not gets the same handling as for a plain press.
uint32_t Module::gr_HandleGridButtonWithVelocity(GridRemote* manager, float, uint32_t row, uint32_t column,
                                                 uint32_t pressed, uint32_t* colour, uint32_t* style)
{
    return gr_HandleGridButton(manager, row, column, pressed, colour, style);
}

uint32_t Module::handleSceneBtn(GridRemote*, uint32_t, uint32_t, uint32_t*, uint32_t*) { return 0; }

void Module::gr_HandleGridEncoder(GridRemote*, uint32_t, uint32_t, uint32_t) {}
void Module::gr_HandleColumnControl(GridRemote*, uint32_t, uint32_t, uint32_t) {}
uint32_t Module::gr_UsesFineAdjust(GridRemote*) { return 0; }
uint32_t Module::gr_FineAdjustAvailable(GridRemote*) { return 0; }
uint32_t Module::gridHook27(GridRemote*) { return 0; }
uint32_t Module::gridHook28(GridRemote*) { return 0; }
void Module::gr_UpdateNewStep(GridRemote*, int32_t, int32_t) {}
String* Module::gr_getModeName(GridRemote*) { return nullptr; }
uint32_t Module::gridHook31(GridRemote*) { return 0; }
void Module::lpadRackNavAway(GridRemote*) {}
void Module::lpadRackNavTo(GridRemote*) {}
uint32_t Module::lpadHook34(GridRemote*) { return 0; }

// The grid is 8 x 8 with rows 8 cells apart: larger counts would write past the row or the
// grid the caller handed over.
void Module::lpadHook35(uint32_t* cells, uint32_t rows, uint32_t columns)
{
    if (!cells)
        return;
    // The row count is capped by the grid's height and the column count by the distance between
    // rows, so a row can never spill into the next one.
    const uint32_t rowCount = rows < kGridRows ? rows : kGridRows;
    const uint32_t columnCount = columns < kGridRowStride ? columns : kGridRowStride;
    // Cells outside the requested area keep their values. With rows 8 apart, 2 rows of 3 columns
    // write cells 0 to 2 and 8 to 10 and leave 3 to 7 as they were.
    for (uint32_t r = 0; r < rowCount; ++r)
        for (uint32_t c = 0; c < columnCount; ++c)
            cells[r * kGridRowStride + c] = kUnlitPadColor;
}

// Unlike lpadHook35 this does not cap the count, so the array must really hold that many entries.
// A count of 0 writes nothing.
void Module::lpadHook36(uint32_t* colours, uint32_t count)
{
    if (!colours)
        return;
    for (uint32_t i = 0; i < count; ++i)
        colours[i] = kUnlitPadColor;
}

void Module::lpadHook37(GridRemote*) {}
void Module::lpadHook38(GridRemote*) {}

// No manager is passed to this family of hooks, so the fixed kUnlitPadColor is used where incrPart
// would ask the surface for its own off colour.
uint32_t Module::lpadIncrPart(uint32_t* first, uint32_t* second)
{
    setBoth(first, second, kUnlitPadColor);
    return 0;
}

uint32_t Module::lpadDecrPart(uint32_t* first, uint32_t* second)
{
    setBoth(first, second, kUnlitPadColor);
    return 0;
}

uint32_t Module::lpadIncrSection(uint32_t* first, uint32_t* second)
{
    setBoth(first, second, kUnlitPadColor);
    return 0;
}

uint32_t Module::lpadDecrSection(uint32_t* first, uint32_t* second)
{
    setBoth(first, second, kUnlitPadColor);
    return 0;
}

// With a single output, setBoth is not needed; a null pointer makes the call do nothing.
void Module::lpadHook43(uint32_t* colour)
{
    if (colour)
        *colour = kUnlitPadColor;
}

uint32_t Module::lpadHook44(GridRemote*) { return 0; }
uint32_t Module::lpadHook45(GridRemote*) { return 0; }
void Module::lpadHook46(GridRemote*) {}

} // namespace ostrel_model
