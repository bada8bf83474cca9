#pragma once
// One hosted plug-in instance, as the hosting modules drive it: what it has (buses and their
// channels, parameters, latency), its life (initialize and uninitialize) and its cycle (MIDI and
// time positions queued for the cycle, then render). The modules know only this interface; the
// LV2 back end (Lv2Unit) implements it, and a second back end (the General MIDI synth) can.
//
// Scopes follow the modules' numbering: 1 input, 2 output.
//
// Threads: made, initialized, uninitialized and destroyed on one set-up thread (the main
// thread, through the plug-in helper); the operations marked "render thread" run on the
// engine's render thread and never allocate, lock or do I/O. Parameter reads and writes are
// plain stores into the unit's own control values and may run on the render thread.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_plat {

struct HostedParamInfo {
    uint32_t id = 0; // the plug-in's own parameter number (the LV2 port index)
    std::string name;
    std::string symbol;
    std::string group; // the label of the parameter's group, "" for none
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    bool integer = false;
    bool toggled = false;
    bool enumeration = false;
    bool logarithmic = false;
    std::vector<std::pair<float, std::string>> scalePoints;
};

// A preset the plug-in ships with.
struct HostedPreset {
    std::string uri;
    std::string name;
};

// The host's musical time at one frame of a cycle.
struct HostedTimePosition {
    int64_t frame = 0;           // frames since the transport started
    double beat = 0.0;           // beats since the start
    int64_t bar = 0;             // bar of `beat`, from 0
    double barBeat = 0.0;        // beat within that bar
    uint32_t beatsPerBar = 4;
    uint32_t beatUnit = 4;
    double beatsPerMinute = 120.0;
    bool playing = false;
};

// Told when the unit's values change from somewhere other than the listener itself: another
// owner setting a parameter, or a state restored into the unit. Called on the thread that made
// the change; the listener keeps to plain stores (it may be called on the render thread).
class HostedUnitListener {
public:
    virtual ~HostedUnitListener() = default;
    virtual void unitParameterChanged(uint32_t id, float value) = 0;
    // The unit's state as a whole was replaced (its parameters may all have moved).
    virtual void unitStateChanged() = 0;
};

// A plug-in's own editor view, embedded in a window of the host's (an X11 window id). The
// view's changes go to the unit as parameter changes (so the unit's listener hears them); the
// unit's changes reach the view at the next idle step.
//
// Threads: made, idled and destroyed on the main thread only, while the unit lives.
class HostedUnitUi {
public:
    virtual ~HostedUnitUi() = default;
    // The view's own window (a child of the parent it was made in).
    virtual uintptr_t nativeWindow() const = 0;
    // The size the view asked for, in pixels; (0, 0) when it asked for none.
    virtual std::pair<int, int> preferredSize() const = 0;
    // One idle step: parameters changed since the last step reach the view, then the view does
    // its own pending work (drawing, its events). False once the view asks to be closed.
    virtual bool idle() = 0;
};

class HostedUnit {
public:
    static constexpr uint32_t kScopeInput = 1;
    static constexpr uint32_t kScopeOutput = 2;
    // render's answers.
    static constexpr int32_t kRenderOk = 0;
    static constexpr int32_t kRenderNotInitialized = -1;
    // The plug-in wrote NaN or infinity: every output of the cycle was set to silence.
    static constexpr int32_t kRenderNonFinite = -2;

    // Where a log line of the plug-in goes when the owner drains them. Levels as PlatLogLevel.
    using LogSink = void (*)(void* context, uint32_t level, const char* text);

    virtual ~HostedUnit() = default;

    virtual const std::string& identifier() const = 0;
    virtual double sampleRate() const = 0;
    // Every render takes at most this many frames.
    virtual uint32_t maxBlockLength() const = 0;

    // --- what the unit has ---
    virtual uint32_t busCount(uint32_t scope) const = 0;
    virtual uint32_t busChannelCount(uint32_t scope, uint32_t bus) const = 0;
    // (input channels, output channels) pairs the unit runs with.
    virtual std::vector<std::pair<int16_t, int16_t>> supportedChannelCounts() const = 0;
    virtual const std::vector<HostedParamInfo>& parameters() const = 0;
    virtual const HostedParamInfo* findParameter(uint32_t id) const = 0;
    // What the description held that made no sense and how it was mended, one line each.
    virtual const std::vector<std::string>& descriptionRepairs() const = 0;
    virtual bool acceptsMidi() const = 0;
    virtual bool acceptsTimePosition() const = 0;

    // --- parameters (any thread that owns the unit at the time, the render thread included) ---
    virtual bool getParameter(uint32_t id, float* value) const = 0;
    // The value is kept inside the parameter's range. False for an unknown id. The listener
    // hears of a change unless it is `sender` itself.
    virtual bool setParameter(uint32_t id, float value, const HostedUnitListener* sender = nullptr) = 0;
    // One listener at a time (null for none); set on the set-up thread before the unit renders.
    virtual void setListener(HostedUnitListener* listener) = 0;
    // The processing delay the unit reports, in seconds (0 when it reports none).
    virtual double latencySeconds() const = 0;
    // The same as reported, unchecked: negative or absurd values included (0 for none or for
    // a value that is not a number), for an owner that clamps and says so.
    virtual double reportedLatencySeconds() const { return latencySeconds(); }

    // --- life (set-up thread) ---
    virtual bool initialize() = 0;
    virtual void uninitialize() = 0;
    virtual bool isInitialized() const = 0;

    // --- the cycle (render thread) ---
    // The unit's own channel buffers of maxBlockLength floats; null past the last one.
    virtual float* inputChannel(uint32_t bus, uint32_t channel) = 0;
    virtual const float* outputChannel(uint32_t bus, uint32_t channel) const = 0;
    // A bus's channel buffers at once (what inputChannel and outputChannel give, channel by
    // channel), their count in *channels; null with 0 past the last bus. The arrays stay put
    // for the unit's life, so a cycle asks once per bus.
    virtual float* const* inputChannels(uint32_t bus, uint32_t* channels) = 0;
    virtual const float* const* outputChannels(uint32_t bus, uint32_t* channels) const = 0;
    // Lets the plug-in read (scope input) or write (scope output) one audio channel at
    // `samples` in place of the unit's own buffer, from the next render on: an owner whose
    // buffers fit saves the copy through the unit's. Null gives the channel its own buffer
    // back. `samples` must hold the frames of every render until the channel is connected
    // anew; inputChannel(s) and outputChannel(s) keep handing out the unit's own buffers.
    // Called on the thread that renders the unit (or while nobody renders it); nothing is
    // allocated. False, with nothing changed, where the unit has no such channel or its back
    // end reads its own buffers only (the owner copies then).
    virtual bool connectChannel(uint32_t scope, uint32_t bus, uint32_t channel, float* samples)
    {
        (void)scope;
        (void)bus;
        (void)channel;
        return samples == nullptr;
    }
    // Whether an output channel may share its buffer with the input channel of the same number.
    virtual bool rendersInPlace() const { return false; }
    // Empties the event inputs and outputs for a cycle of `frames` frames.
    virtual void beginCycle(uint32_t frames) = 0;
    // Queues one MIDI message at a frame of the cycle (offsets earlier than the last queued
    // one are moved up to it, so the cycle's events stay in order). False when it was not
    // queued (no MIDI input, no room, empty message).
    virtual bool sendMidi(const uint8_t* bytes, uint32_t length, uint32_t offset) = 0;
    // Queues a time position at a frame for every event input that takes one.
    virtual bool sendTimePosition(const HostedTimePosition& position, uint32_t offset) = 0;
    virtual int32_t render(uint32_t frames) = 0;
    // Queues one event in the back end's own form (for LV2 a whole atom, header and body) from
    // a thread other than the render thread (an editor, a set-up step): the next cycle hands it
    // to the unit's first event input at frame 0. Lock-free for one posting thread at a time;
    // false when the unit takes no events, the event is malformed or the queue is full.
    virtual bool postEvent(const void* event, uint32_t size) = 0;
    // For measurements only: the plug-in's own processing on the unit's buffers, with nothing
    // of the host around it (no event buffers prepared, no worker, no output check).
    virtual void runPluginOnly(uint32_t frames) = 0;
    // What the unit wrote on its event outputs in the last render, in the back end's own form
    // (for LV2 an atom sequence); null past the last one.
    virtual uint32_t eventOutputCount() const = 0;
    virtual const void* eventOutput(uint32_t index) const = 0;

    // --- state (set-up thread: the main thread through the plug-in helper) ---
    // The unit's whole state (its control values and what its own state interface saves) as
    // Turtle text that names the plug-in. Files the plug-in refers to inside `baseFolder` are
    // written relative to it, so the text survives the folder's move; "" keeps every path as it
    // is. "" when nothing could be captured. May run while the unit renders.
    virtual std::string captureState(const std::string& baseFolder) = 0;
    // Applies a state made by captureState for the same plug-in, relative paths resolved against
    // `baseFolder`. Control values reach the render thread between two cycles; a plug-in whose
    // own restore may not run beside its render is held out of one cycle. False, with the
    // reason in `error`, for text that is empty, too long, cannot be parsed or names another
    // plug-in: the unit is then unchanged. The listener hears unitStateChanged on success.
    static constexpr size_t kMaxStateText = 4u << 20;
    virtual bool restoreState(const std::string& text, const std::string& baseFolder, std::string* error) = 0;
    // Whether a state text names this unit's plug-in (nothing is applied).
    virtual bool stateMatches(const std::string& text) const = 0;
    // The presets the plug-in ships with, in the order of their names (read when the unit was
    // opened). The count and names are plain reads, callable on the render thread.
    virtual std::vector<HostedPreset> factoryPresets() = 0;
    virtual uint32_t factoryPresetCount() const = 0;
    virtual const char* factoryPresetName(uint32_t number) const = 0;
    // Applies the factory preset `number` (an index into factoryPresets); false when there is no
    // such preset or it cannot be read.
    virtual bool applyFactoryPreset(uint32_t number, std::string* error) = 0;
    // The name of the factory preset the unit plays, when the last state it took was one; null
    // otherwise. A plain read (render thread too).
    virtual const char* presentPresetName() const { return nullptr; }

    // --- the plug-in's own view (main thread) ---
    // Whether the plug-in brings a view that can be embedded in an X11 window (nothing loaded).
    virtual bool hasEmbeddableUi() const { return false; }
    // The plug-in's view, made inside the X11 window `parentWindow`; null, with the reason in
    // `error`, when there is none or it would not start (the caller shows a view of its own).
    virtual std::unique_ptr<HostedUnitUi> openUi(uintptr_t parentWindow, std::string* error)
    {
        (void)parentWindow;
        if (error)
            *error = "the plug-in has no view to embed";
        return nullptr;
    }

    // Hands the queued log lines to `sink` (any thread; a line that arrives meanwhile waits
    // for the next call). Lines that found the queue full are counted.
    virtual uint32_t drainLog(LogSink sink, void* context) = 0;
    virtual uint64_t droppedLogLines() const = 0;
};

} // namespace ostrel_plat
