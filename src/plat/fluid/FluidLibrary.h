#pragma once
// FluidSynth, opened at run time ("libfluidsynth.so.3", the version of the headers this code is
// built against), never linked: a program that plays no General MIDI bank does not load it.
// Every function the DLS synth's back end calls comes through the table below.
//
// Threads: any; the first get() opens the library once for the process.

#include <fluidsynth.h>

namespace ostrel_plat {

#define OSTREL_FLUID_FUNCTIONS(X)                                                                                      \
    X(new_fluid_settings)                                                                                              \
    X(delete_fluid_settings)                                                                                           \
    X(fluid_settings_setint)                                                                                           \
    X(fluid_settings_setnum)                                                                                           \
    X(fluid_settings_setstr)                                                                                           \
    X(new_fluid_synth)                                                                                                 \
    X(delete_fluid_synth)                                                                                              \
    X(fluid_synth_sfload)                                                                                              \
    X(fluid_synth_get_sfont_by_id)                                                                                     \
    X(fluid_sfont_iteration_start)                                                                                     \
    X(fluid_sfont_iteration_next)                                                                                      \
    X(fluid_preset_get_name)                                                                                           \
    X(fluid_preset_get_banknum)                                                                                        \
    X(fluid_preset_get_num)                                                                                            \
    X(fluid_synth_noteon)                                                                                              \
    X(fluid_synth_noteoff)                                                                                             \
    X(fluid_synth_cc)                                                                                                  \
    X(fluid_synth_pitch_bend)                                                                                          \
    X(fluid_synth_program_change)                                                                                      \
    X(fluid_synth_channel_pressure)                                                                                    \
    X(fluid_synth_key_pressure)                                                                                        \
    X(fluid_synth_all_notes_off)                                                                                       \
    X(fluid_synth_set_gen)                                                                                             \
    X(fluid_synth_set_gain)                                                                                            \
    X(fluid_synth_set_polyphony)                                                                                       \
    X(fluid_synth_set_interp_method)                                                                                   \
    X(fluid_synth_write_float)                                                                                         \
    X(fluid_set_log_function)

struct FluidLibrary {
#define OSTREL_FLUID_POINTER(name) decltype(&::name) name = nullptr;
    OSTREL_FLUID_FUNCTIONS(OSTREL_FLUID_POINTER)
#undef OSTREL_FLUID_POINTER

    // The table, the library opened on the first call; null when it or one of its functions is
    // missing (then `error`, when given, says which). The answer stays for the process's life.
    static const FluidLibrary* get(const char** error = nullptr);
    static constexpr const char* kLibraryName = "libfluidsynth.so.3";
};

} // namespace ostrel_plat
