/*
 * Plays MIDI through a FluidSynth instance whose bank can be swapped while it sounds. In a cycle
 * beginCycle empties the event queue, sendMidi fills it, and render takes a waiting bank, applies
 * changed settings and runs the synth in stretches between events. prepareBank builds a new bank
 * whole, away from the render thread; offerBank passes it over through the atomic offered, and the
 * core it replaces comes back through retired for collectRetired to free. Parameters cross as
 * atomic values plus bits in changed. track records channel state so that replayChannels can
 * rebuild it on the new synth.
 */
#include "plat/fluid/FluidUnit.h"

#include "plat/fluid/FluidLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace ostrel_plat {

// One synth with its settings and bank, handed between threads as a whole. Once fluidLoadBank has
// filled path and instruments nothing changes them, so they can be listed while the render thread
// plays the synth.
struct FluidCore {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::string path;
    std::vector<FluidInstrument> instruments;
};

namespace {

// Matches the low four bits of a MIDI status byte and the 16 ids prepareBank takes, one per
// channel.
constexpr int kFluidChannels = 16;
constexpr int kFluidMaxPolyphony = 256;
// The library's own gain, heard at the reference level.
constexpr float kFluidDefaultGain = 0.2f;
constexpr float kFluidMaxGain = 10.0f;

// Packs bank and program into one id, which fluidSelect takes apart again: bank 129, program 5
// gives MSB 1, LSB 1 and so 0x010105.
uint32_t fluidIdOf(int bankNum, int program)
{
    // Banks are counted MSB * 128 + LSB (the library's "mma" bank-select style).
    return uint32_t((bankNum >> 7) & 127) << 16 | uint32_t(bankNum & 127) << 8 | uint32_t(program & 127);
}

FluidCore* fluidNewCore(const FluidLibrary* lib, double rate)
{
    auto* c = new FluidCore;
    c->settings = lib->new_fluid_settings();
    if (c->settings) {
        lib->fluid_settings_setnum(c->settings, "synth.sample-rate", rate);
        // Only the render thread calls the synth: its lock would only cost.
        lib->fluid_settings_setint(c->settings, "synth.threadsafe-api", 0);
        // Chorus and reverb stay off: with either on, Debian's library runs its effects mix in
        // an OpenMP parallel region on every render call, and OpenMP takes a team of one
        // thread from the heap each time and frees it (1,030 aligned allocations in 1,000
        // cycles of 256 frames, measured on the render thread with the test programs' counter,
        // at one core; more would put the library's own worker threads beside the render
        // thread). The render thread may not use the heap.
        lib->fluid_settings_setint(c->settings, "synth.reverb.active", 0);
        lib->fluid_settings_setint(c->settings, "synth.chorus.active", 0);
        lib->fluid_settings_setint(c->settings, "synth.cpu-cores", 1);
        // The synth is made at the largest size, so the limit applySettings puts on it afterwards
        // stays within what was built.
        lib->fluid_settings_setint(c->settings, "synth.polyphony", kFluidMaxPolyphony);
        lib->fluid_settings_setstr(c->settings, "synth.midi-bank-select", "mma");
        c->synth = lib->new_fluid_synth(c->settings);
    }
    // Also reached when the settings could not be made; freeCore copes with a partly built core.
    if (!c->synth) {
        FluidUnit::freeCore(c);
        return nullptr;
    }
    return c;
}

bool fluidLoadBank(const FluidLibrary* lib, FluidCore* c, const std::string& path)
{
    // The last argument has the library assign the channels' presets anew, so they use this bank.
    const int sfont = lib->fluid_synth_sfload(c->synth, path.c_str(), 1);
    if (sfont == FLUID_FAILED)
        return false;
    c->path = path;
    fluid_sfont_t* font = lib->fluid_synth_get_sfont_by_id(c->synth, sfont);
    // The bank is loaded even if it cannot be listed: the instrument list just stays empty.
    if (!font)
        return true;
    lib->fluid_sfont_iteration_start(font);
    while (fluid_preset_t* p = lib->fluid_sfont_iteration_next(font)) {
        const char* name = lib->fluid_preset_get_name(p);
        c->instruments.push_back({fluidIdOf(lib->fluid_preset_get_banknum(p), lib->fluid_preset_get_num(p)),
                                  name ? name : ""});
    }
    return true;
}

// Both bank selects come before the program change, because that is when the library looks the
// instrument up.
void fluidSelect(const FluidLibrary* lib, fluid_synth_t* synth, int channel, uint32_t instrument)
{
    lib->fluid_synth_cc(synth, channel, 0, int((instrument >> 16) & 127));
    lib->fluid_synth_cc(synth, channel, 32, int((instrument >> 8) & 127));
    lib->fluid_synth_program_change(synth, channel, int(instrument & 127));
}

// The library makes some of its voice structures the first time a note sounds: one quiet note
// per channel, rendered here off the render thread and stopped, leaves them made.
void fluidWarmUp(const FluidLibrary* lib, FluidCore* c)
{
    float scratch[2][64];
    for (int ch = 0; ch < kFluidChannels; ++ch)
        lib->fluid_synth_noteon(c->synth, ch, 60, 1);
    lib->fluid_synth_write_float(c->synth, 64, scratch[0], 0, 1, scratch[1], 0, 1);
    // Controller 120 silences the notes without waiting for their release; the next block lets the
    // library act on it before the synth is put to use.
    for (int ch = 0; ch < kFluidChannels; ++ch)
        lib->fluid_synth_cc(c->synth, ch, 120, 0);
    lib->fluid_synth_write_float(c->synth, 64, scratch[0], 0, 1, scratch[1], 0, 1);
}

} // namespace

void FluidUnit::freeCore(FluidCore* c)
{
    const FluidLibrary* lib = FluidLibrary::get();
    if (!c)
        return;
    // The synth goes before the settings it was built from, as the library requires.
    if (lib && c->synth)
        lib->delete_fluid_synth(c->synth);
    if (lib && c->settings)
        lib->delete_fluid_settings(c->settings);
    delete c;
}

std::unique_ptr<FluidUnit> FluidUnit::open(double rate, uint32_t maxBlock, const std::string& bankPath,
                                           std::string* error)
{
    const char* why = nullptr;
    const FluidLibrary* lib = FluidLibrary::get(&why);
    if (!lib) {
        if (error)
            *error = why ? why : "FluidSynth is missing";
        return nullptr;
    }
    std::unique_ptr<FluidUnit> unit(new FluidUnit);
    unit->rate = rate > 0.0 ? rate : 48000.0;
    unit->maxBlock = std::max<uint32_t>(maxBlock, 1);
    unit->left.assign(unit->maxBlock, 0.0f);
    unit->right.assign(unit->maxBlock, 0.0f);
    // outs points into the two buffers, so they must not be resized from here on; render refuses
    // blocks longer than maxBlock.
    unit->outs[0] = unit->left.data();
    unit->outs[1] = unit->right.data();
    HostedParamInfo tune;
    tune.id = kParamTuning;
    tune.name = "Tuning";
    tune.symbol = "tuning";
    tune.minimum = -1200.0f;
    tune.maximum = 1200.0f;
    HostedParamInfo gain;
    gain.id = kParamLevel;
    gain.name = "Level";
    gain.symbol = "level";
    gain.minimum = -120.0f;
    gain.maximum = 40.0f;
    gain.defaultValue = kReferenceLevelDb;
    unit->params = {tune, gain};
    unit->core = fluidNewCore(lib, unit->rate);
    if (!unit->core) {
        if (error)
            *error = "FluidSynth could not make a synth";
        return nullptr;
    }
    // An empty path means the default bank. If no bank loads, the unit still opens, with an empty
    // bankPath() and no instruments.
    const std::string path = bankPath.empty() ? std::string(kDefaultBank) : bankPath;
    // A bank that cannot be read leaves the synth with the default one, as a unit keeps its
    // built-in bank; bankPath() tells the caller which one plays.
    if (!(bankFileUsable(path, nullptr) && fluidLoadBank(lib, unit->core, path)) && path != kDefaultBank &&
        bankFileUsable(kDefaultBank, nullptr))
        fluidLoadBank(lib, unit->core, kDefaultBank);
    unit->applySettings(unit->core);
    fluidWarmUp(lib, unit->core);
    for (ChannelState& c : unit->channels) {
        // kUnset marks a controller that nothing has sent yet; replayChannels leaves such a
        // controller at the new synth's own value.
        std::memset(c.controller, kUnset, sizeof c.controller);
        c.bend = 8192;
    }
    // The bank queries read lastOffered instead of core, which the render thread may replace at
    // any moment.
    unit->lastOffered = unit->core;
    return unit;
}

FluidUnit::~FluidUnit()
{
    // A core sits in just one of these three places, so it is freed once. Rendering must have
    // ended by now.
    freeCore(offered.exchange(nullptr));
    freeCore(retired.exchange(nullptr));
    freeCore(core);
}

bool FluidUnit::bankFileUsable(const std::string& path, std::string* error)
{
    // The checks look at the name and the file's metadata, not its contents, so the library may
    // still refuse a bank that passes. st is read only after stat has succeeded, which fixes their
    // order.
    struct stat st {};
    const char* why = nullptr;
    if (path.empty())
        why = "no bank file named";
    else if (::stat(path.c_str(), &st) != 0)
        why = "the bank file does not exist";
    else if (!S_ISREG(st.st_mode))
        why = "the bank path is not a regular file";
    else if (st.st_size < 12)
        why = "the bank file is too short to be a bank";
    if (why && error)
        *error = why;
    return !why;
}

// Reads a file and allocates, so it must stay off the render thread. The caller owns the returned
// core until it gives it to offerBank.
FluidCore* FluidUnit::prepareBank(const std::string& path, const std::array<uint32_t, 16>& instrumentIds,
                                  std::string* error)
{
    const FluidLibrary* lib = FluidLibrary::get();
    if (!lib || !bankFileUsable(path, error))
        return nullptr;
    FluidCore* c = fluidNewCore(lib, rate);
    if (!c || !fluidLoadBank(lib, c, path)) {
        if (error)
            *error = "the library could not read the bank";
        freeCore(c);
        return nullptr;
    }
    applySettings(c);
    fluidWarmUp(lib, c);
    for (int ch = 0; ch < kFluidChannels; ++ch)
        fluidSelect(lib, c->synth, ch, instrumentIds[size_t(ch)]);
    return c;
}

void FluidUnit::offerBank(FluidCore* c)
{
    collectRetired();
    // A core still waiting here was never taken, so nothing plays it and it can be freed at once.
    // Two offers between cycles leave only the second.
    freeCore(offered.exchange(c, std::memory_order_acq_rel));
    lastOffered = c;
}

// True means that no offer is waiting. The render thread may take one between the two lines, so
// its old core can still sit in retired until the next call.
bool FluidUnit::collectRetired()
{
    freeCore(retired.exchange(nullptr, std::memory_order_acq_rel));
    return offered.load(std::memory_order_acquire) == nullptr;
}

std::vector<FluidInstrument> FluidUnit::instruments() const
{
    return lastOffered ? lastOffered->instruments : std::vector<FluidInstrument>();
}

uint32_t FluidUnit::instrumentCount() const
{
    return lastOffered ? uint32_t(lastOffered->instruments.size()) : 0;
}

// The index must be below instrumentCount(), as nothing is checked here. The reference lasts only
// as long as that bank's core.
const FluidInstrument& FluidUnit::instrumentAt(uint32_t index) const { return lastOffered->instruments[index]; }

std::string FluidUnit::bankPath() const { return lastOffered ? lastOffered->path : std::string(); }

bool FluidUnit::hasInstrument(uint32_t instrument) const
{
    if (!lastOffered)
        return false;
    for (const FluidInstrument& i : lastOffered->instruments)
        if (i.id == instrument)
            return true;
    return false;
}

void FluidUnit::setQuality(int32_t quality)
{
    static constexpr int32_t kMethods[] = {FLUID_INTERP_NONE, FLUID_INTERP_LINEAR, FLUID_INTERP_4THORDER,
                                           FLUID_INTERP_7THORDER, FLUID_INTERP_7THORDER};
    // Out-of-range values take the nearest end: 9 becomes 4, which like 3 selects seventh-order
    // interpolation.
    interp.store(kMethods[std::clamp(quality, 0, 4)]);
    // The value is stored before its bit is set, so a render thread that sees the bit also reads
    // the new value. setParameter keeps the same order.
    changed.fetch_or(kChangedInterp);
}

void FluidUnit::setMaxCpu(float percent)
{
    // Maps 0 to 16 voices, 50 to 136 and 100 to 256. A value that is not finite counts as 50.
    const float p = std::isfinite(percent) ? std::clamp(percent, 0.0f, 100.0f) : 50.0f;
    // The library resizes its voice tables when the polyphony changes, which must not happen on
    // the render thread: the new limit holds from the next bank prepared.
    polyphony.store(16 + int32_t(p * float(kFluidMaxPolyphony - 16) / 100.0f));
}

// Writes every setting straight to the synth, whose own locking is off, so c must not be playing
// yet.
void FluidUnit::applySettings(FluidCore* c)
{
    const FluidLibrary* lib = FluidLibrary::get();
    if (!lib || !c)
        return;
    // At the reference level the gain is 0.2 and 20 dB above it 2.0; from about 34 dB above, the
    // cap of 10 holds.
    const float db = level.load();
    lib->fluid_synth_set_gain(c->synth,
                              std::min(kFluidMaxGain, kFluidDefaultGain * std::pow(10.0f, (db - kReferenceLevelDb) / 20.0f)));
    for (int ch = 0; ch < kFluidChannels; ++ch)
        lib->fluid_synth_set_gen(c->synth, ch, GEN_FINETUNE, tuning.load());
    lib->fluid_synth_set_interp_method(c->synth, -1, interp.load());
    lib->fluid_synth_set_polyphony(c->synth, polyphony.load());
}

void FluidUnit::applyChangedSettings()
{
    // Takes all bits in one step: a setter that comes later sets its bit again and is served in
    // the next cycle.
    const uint32_t bits = changed.exchange(0, std::memory_order_acq_rel);
    if (!bits)
        return;
    const FluidLibrary* lib = FluidLibrary::get();
    fluid_synth_t* s = core->synth;
    if (bits & kChangedGain)
        lib->fluid_synth_set_gain(
            s, std::min(kFluidMaxGain, kFluidDefaultGain * std::pow(10.0f, (level.load() - kReferenceLevelDb) / 20.0f)));
    if (bits & kChangedTuning)
        for (int ch = 0; ch < kFluidChannels; ++ch)
            lib->fluid_synth_set_gen(s, ch, GEN_FINETUNE, tuning.load());
    if (bits & kChangedInterp)
        lib->fluid_synth_set_interp_method(s, -1, interp.load());
}

uint32_t FluidUnit::busChannelCount(uint32_t scope, uint32_t bus) const
{
    return scope == kScopeOutput && bus == 0 ? 2 : 0;
}

const HostedParamInfo* FluidUnit::findParameter(uint32_t paramId) const
{
    for (const HostedParamInfo& p : params)
        if (p.id == paramId)
            return &p;
    return nullptr;
}

bool FluidUnit::getParameter(uint32_t paramId, float* value) const
{
    if (paramId == kParamTuning)
        *value = tuning.load();
    else if (paramId == kParamLevel)
        *value = level.load();
    else
        return false;
    return true;
}

bool FluidUnit::setParameter(uint32_t paramId, float value, const HostedUnitListener* sender)
{
    const HostedParamInfo* p = findParameter(paramId);
    if (!p)
        return false;
    // A tuning of 1500 is stored and reported as 1200. The lines below treat any id but tuning as
    // the level, so a further parameter needs its own branch.
    const float v = std::isfinite(value) ? std::clamp(value, p->minimum, p->maximum) : p->defaultValue;
    (paramId == kParamTuning ? tuning : level).store(v);
    changed.fetch_or(paramId == kParamTuning ? kChangedTuning : kChangedGain);
    // The sender knows its own change already and is skipped, so it does not get an echo.
    if (listener && listener != sender)
        listener->unitParameterChanged(paramId, v);
    return true;
}

bool FluidUnit::initialize()
{
    active = core != nullptr;
    return active;
}

const float* FluidUnit::outputChannel(uint32_t bus, uint32_t channel) const
{
    return bus == 0 && channel < 2 ? outs[channel] : nullptr;
}

float* const* FluidUnit::inputChannels(uint32_t, uint32_t* channels)
{
    *channels = 0;
    return nullptr;
}

const float* const* FluidUnit::outputChannels(uint32_t bus, uint32_t* channels) const
{
    *channels = bus == 0 ? 2 : 0;
    return bus == 0 ? outs : nullptr;
}

void FluidUnit::beginCycle(uint32_t frames)
{
    eventCount = 0;
    cycleFrames = frames;
}

bool FluidUnit::sendMidi(const uint8_t* bytes, uint32_t length, uint32_t offset)
{
    // Each message needs its own status byte: running status is refused, and so is anything longer
    // than three bytes.
    if (!bytes || length == 0 || length > 3 || !(bytes[0] & 0x80))
        return false;
    if (eventCount == kMaxEvents) {
        ++dropped;
        return false;
    }
    // An offset of 40 after one of 100 becomes 100. render relies on this order, or its unsigned
    // offset - at would wrap.
    Event& e = events[eventCount];
    // Later than an event already queued, never earlier: the cycle's order stays.
    e.offset = std::max(offset, eventCount ? events[eventCount - 1].offset : 0u);
    e.length = uint8_t(length);
    // Bytes past length keep what an earlier event left there, so track and play check the length
    // before reading them.
    std::memcpy(e.bytes, bytes, length);
    ++eventCount;
    return true;
}

void FluidUnit::takeOfferedBank()
{
    if (retired.load(std::memory_order_acquire))
        return; // the last one has not been collected yet: next cycle
    // The acquire side pairs with the release in offerBank, so the core's contents are complete
    // when seen here.
    FluidCore* fresh = offered.exchange(nullptr, std::memory_order_acq_rel);
    if (!fresh)
        return;
    // From this store on another thread may free the old core, so nothing below may touch it.
    retired.store(core, std::memory_order_release);
    core = fresh;
    replayChannels(fresh);
}

// Mirrors what play sends, as the notes and controllers a replacement synth would need. A velocity
// other than 0 means that the key still sounds.
void FluidUnit::track(const Event& e)
{
    ChannelState& c = channels[e.bytes[0] & 0x0F];
    const uint8_t d1 = e.length > 1 ? e.bytes[1] & 0x7F : 0;
    const uint8_t d2 = e.length > 2 ? e.bytes[2] & 0x7F : 0;
    const bool pedal = c.controller[64] != kUnset && c.controller[64] >= 64;
    switch (e.bytes[0] & 0xF0) {
    case 0x90:
        // A struck key is held again, even if it was only ringing on the pedal; velocity 0 falls
        // through as a release.
        if (d2) {
            c.velocity[d1] = d2;
            c.releasedUnderPedal[d1] = 0;
            break;
        }
        [[fallthrough]];
    case 0x80:
        // With the pedal down the note rings on, so its velocity stays. Key 60 at velocity 90
        // released under the pedal keeps 90 with its flag set, until controller 64 drops below 64
        // and both are cleared.
        if (pedal && c.velocity[d1])
            c.releasedUnderPedal[d1] = 1;
        else
            c.velocity[d1] = 0;
        break;
    case 0xB0:
        if (d1 == 120 || d1 == 123) {
            // All sound off, all notes off.
            std::memset(c.velocity, 0, sizeof c.velocity);
            std::memset(c.releasedUnderPedal, 0, sizeof c.releasedUnderPedal);
        } else if (d1 == 121) {
            // Reset all controllers; the bank selects stay (the instrument does).
            for (uint32_t k = 0; k < 120; ++k)
                if (k != 0 && k != 32)
                    c.controller[k] = kUnset;
            c.bend = 8192;
            c.pressure = 0;
        } else if (d1 < 120) {
            c.controller[d1] = d2;
            if (d1 == 64 && d2 < 64)
                for (uint32_t k = 0; k < 128; ++k)
                    if (c.releasedUnderPedal[k]) {
                        c.releasedUnderPedal[k] = 0;
                        c.velocity[k] = 0;
                    }
        }
        break;
    case 0xE0:
        // The wheel is 14 bits, low seven first: bytes 0 and 64 give 8192, the centre.
        c.bend = uint16_t(d1 | d2 << 7);
        break;
    case 0xD0:
        c.pressure = d1;
        break;
    // Program changes end up here and are not recorded, because prepareBank selects the
    // instruments of a new core.
    default:
        break;
    }
}

void FluidUnit::replayChannels(FluidCore* fresh)
{
    const FluidLibrary* lib = FluidLibrary::get();
    fluid_synth_t* s = fresh->synth;
    for (int ch = 0; ch < kFluidChannels; ++ch) {
        const ChannelState& c = channels[size_t(ch)];
        // The new synth has its instrument already (bank selects and program): the rest of
        // the controllers, the wheel and the pressure, then the notes.
        for (int k = 0; k < 120; ++k)
            if (c.controller[k] != kUnset && k != 0 && k != 32)
                lib->fluid_synth_cc(s, ch, k, c.controller[k]);
        lib->fluid_synth_pitch_bend(s, ch, c.bend);
        lib->fluid_synth_channel_pressure(s, ch, c.pressure);
        // Notes come after the controllers: with the pedal already down, the note-off for a
        // released key leaves it ringing instead of ending it. The notes start again from their
        // attack.
        for (int key = 0; key < 128; ++key)
            if (c.velocity[key]) {
                lib->fluid_synth_noteon(s, ch, key, c.velocity[key]);
                if (c.releasedUnderPedal[key])
                    lib->fluid_synth_noteoff(s, ch, key);
            }
    }
}

void FluidUnit::play(const Event& e)
{
    const FluidLibrary* lib = FluidLibrary::get();
    fluid_synth_t* s = core->synth;
    const int ch = e.bytes[0] & 0x0F;
    const int d1 = e.length > 1 ? e.bytes[1] & 0x7F : 0;
    const int d2 = e.length > 2 ? e.bytes[2] & 0x7F : 0;
    switch (e.bytes[0] & 0xF0) {
    case 0x90:
        // A note-on with velocity 0 is MIDI's other form of note-off, and track reads it the same
        // way.
        if (d2)
            lib->fluid_synth_noteon(s, ch, d1, d2);
        else
            lib->fluid_synth_noteoff(s, ch, d1);
        break;
    case 0x80:
        lib->fluid_synth_noteoff(s, ch, d1);
        break;
    case 0xB0:
        lib->fluid_synth_cc(s, ch, d1, d2);
        break;
    case 0xC0:
        lib->fluid_synth_program_change(s, ch, d1);
        break;
    case 0xE0:
        lib->fluid_synth_pitch_bend(s, ch, d1 | d2 << 7);
        break;
    case 0xD0:
        lib->fluid_synth_channel_pressure(s, ch, d1);
        break;
    case 0xA0:
        lib->fluid_synth_key_pressure(s, ch, d1, d2);
        break;
    default:
        break;
    }
}

void FluidUnit::runSynth(uint32_t from, uint32_t frames)
{
    if (frames == 0)
        return;
    // Writes frames from..from + frames - 1 of both buffers with a stride of 1; callers keep that
    // end within maxBlock.
    FluidLibrary::get()->fluid_synth_write_float(core->synth, int(frames), left.data(), int(from), 1, right.data(),
                                                 int(from), 1);
    ++runs;
}

int32_t FluidUnit::render(uint32_t frames)
{
    runs = 0;
    // A refused block leaves the event queue and any offered bank untouched.
    if (!active || !core || frames > maxBlock)
        return kRenderNotInitialized;
    // The bank comes first, so settings still pending go to the synth that plays this cycle.
    takeOfferedBank();
    applyChangedSettings();
    // Sub-blocks split at the frames that carry events: the library plays an event from the
    // start of the next block it renders.
    uint32_t at = 0;
    // With 256 frames and events at 0, 100, 100 and 300, the synth runs for 100 frames, takes both
    // middle events, then runs for 156. The last offset is cut to 256, so that event is heard from
    // the next block on.
    for (uint32_t i = 0; i < eventCount; ++i) {
        const uint32_t offset = std::min(events[i].offset, frames);
        runSynth(at, offset - at);
        at = offset;
        play(events[i]);
        track(events[i]);
    }
    runSynth(at, frames - at);
    // Emptied here too, so a second render without beginCycle does not play the events again.
    eventCount = 0;
    return kRenderOk;
}

void FluidUnit::runPluginOnly(uint32_t frames)
{
    // Only advances the synth: queued events, an offered bank and changed settings all wait for
    // the next render.
    if (core && frames <= maxBlock)
        runSynth(0, frames);
}

bool FluidUnit::restoreState(const std::string&, const std::string&, std::string* error)
{
    if (error)
        *error = "the General MIDI synth keeps no state of its own";
    return false;
}

bool FluidUnit::applyFactoryPreset(uint32_t, std::string* error)
{
    if (error)
        *error = "the General MIDI synth has no factory presets";
    return false;
}

} // namespace ostrel_plat
