#pragma once
// One socket of a module or of a patchbay through which a signal of one media type flows
// during the render cycle. A port owns one media buffer, keeps the ports it is connected to
// (each connection is held by both ends) and hands out the buffer a reader must use in the
// current cycle: an output its own buffer; an input the buffer of its single source (no
// copy), the sum of several sources (made once per cycle into its own buffer), or a silent
// buffer. It can also meter its signal and record it into take buffers that travel to the
// dispatcher inside record commands and come back to be reused.
//
// Threads: engine domain only. The per-cycle operations (getBuffer, releaseMidiEvents,
// postRender, the level reads, the recording steps) run on the render thread: they copy and
// sum into buffers made in advance, take record buffers from a preallocated pool, allocate
// only events and commands from the engine domain's pools, and take no lock. Creation,
// connecting, enabling the meter and reinitializeBuffers run while the engine holds its model
// lock (or on the engine thread between cycles).

#include "base/ArrayList.h"
#include "base/EntityId.h"
#include "base/Object.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/PortKey.h"
#include "model/framework/PortMeter.h"

#include <atomic>
#include <bit>
#include <cstdint>

namespace ostrel_base {
class ArrayList;
class ParamValueArray;
class Stack;
}

namespace ostrel_event {
class RecordCommand;
}

namespace ostrel_model {

struct AudioBufferList;
class EngineContext;
class MediaBuffer;
class Module;
class PortMeta;
class PortPatchbay;
class RenderContext;

class Port : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("port");
    static constexpr const char* kClassName = "Port";

    // Media types.
    static constexpr uint32_t kTypeCv = 0;
    static constexpr uint32_t kTypeMidi = 1;
    static constexpr uint32_t kTypeAudio = 2;
    static constexpr uint32_t kTypeCycleValue = 3;
    static constexpr uint32_t kTypeClock = 4;
    static constexpr uint32_t kTypeCtlData = 5;
    static constexpr uint32_t kTypeLevel = 6;
    static constexpr uint32_t kDirInput = 0;
    static constexpr uint32_t kDirOutput = 1;

    static constexpr uint32_t kConnectionCapacity = 4;
    static constexpr uint32_t kRecordPoolSize = 20;
    static constexpr uint32_t kRecordBufferFrames = 4096;
    // The level of silence: what a meter shows before its first level, and what a channel
    // whose output fell under the floor reports (once).
    static constexpr float kNoLevel = -200.0f;
    // Levels below this are not reported.
    static constexpr float kLevelFloor = -100.0f;
    // A level closer than this to the one reported last is not reported again.
    static constexpr float kLevelHysteresis = 0.01f;

    // A port with `key` and `definition` (retained), a buffer sized from `engineContext`;
    // `patchbay` for a patchbay port, `module` for a module port (neither retained).
    // Autoreleased.
    static Port* create(ostrel_base::MemoryManager* mm, const PortKey& key, PortMeta* definition,
                        PortPatchbay* patchbay, EngineContext* engineContext, Module* module);
    // Accepts Port and every class derived from it.
    static Port* cast(Object* o);

    // The node layer hands in how meters are built; without one, enabling metering sets the
    // flag and builds nothing.
    static void setMeterFactory(PortMeterFactory factory);
    static PortMeterFactory getMeterFactory();

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    // Releases the definition, buffer, connection list, meter, meter levels, record pool,
    // current record buffer and record target.
    void deInit() override;
    // The definition, buffer, connection list, meter, record pool, record target and levels.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    // --- port operations, in slot order ---
    // Stores key and definition, patchbay and module, clears the flags, makes the connection
    // list and the buffer: an audio port a MediaBufferAudio of the definition's channel count
    // and the audio frame count, any other type a MediaBuffer of the type's element size and
    // frame count.
    virtual void init(const PortKey& key, PortMeta* definition, PortPatchbay* patchbay, EngineContext* engineContext,
                      Module* module);
    // The buffer a reader uses in this cycle; sets the buffer-ready flag.
    virtual MediaBuffer* getBuffer(RenderContext* renderContext);
    // getBuffer without the call in its common cases: a port whose read is its own buffer (a
    // plain output), a plain input unconnected or whose single source is such a port. The
    // same buffer as getBuffer; a read remembered from an earlier call leaves the
    // buffer-ready flags as they are, which only a summing read looks at. Every other case
    // takes getBuffer.
    MediaBuffer* readBuffer(RenderContext* renderContext)
    {
        // A read that writes nothing hands out the same buffer every cycle until something
        // it depends on changes: remembered, it is a load and a compare.
        if (steadyGeneration == readGeneration.load(std::memory_order_relaxed))
            return steadyBuffer;
        return readAndRemember(renderContext);
    }
    // Every change that can move what a port's read hands out (connections, buffers, the read
    // flags, a module's patchbay, group or ports, a patchbay's zero buffers) calls this: every
    // remembered read, and every port a render keeps by id, is taken anew. Set-up calls it; so
    // may the render thread (a parting MIDI buffer let go), hence the atomic.
    static void forgetSteadyReads() { readGeneration.fetch_add(1, std::memory_order_relaxed); }
    // The count forgetSteadyReads moves (never 0): a reader that keeps reads of its own across
    // cycles takes them anew when it moved.
    static uint64_t steadyReadGeneration() { return readGeneration.load(std::memory_order_relaxed); }
    // readBuffer's read with its flags, remembered when it writes nothing (see readWritesNothing):
    // its result then stands until the next forgetSteadyReads.
    MediaBuffer* readAndRemember(RenderContext* renderContext)
    {
        const uint64_t generation = readGeneration.load(std::memory_order_relaxed);
        const bool steady = readWritesNothing();
        MediaBuffer* read = readUncached(renderContext);
        if (steady) {
            steadyBuffer = read;
            steadyGeneration = generation;
        }
        return read;
    }
    // readBuffer without the remembered read.
    MediaBuffer* readUncached(RenderContext* renderContext)
    {
        if (ownBufferRead) {
            bufferReady = 1;
            return buffer;
        }
        if (plainInput && getNumConnections() == 1)
            if (MediaBuffer* read = readOwnBufferOf(soleConnection())) {
                bufferReady = 1;
                return read;
            }
        return getBuffer(renderContext);
    }
    // True while this port's read is its own buffer and nothing else (see ownBufferRead).
    bool readsOwnBuffer() const { return ownBufferRead; }
    // True when a read hands out a buffer and writes none (no sum, gain or copy): a plain
    // output, or a plain input unconnected or reading a plain output. A reader may then make
    // its own output ready before or after the read alike.
    bool readWritesNothing() const
    {
        if (ownBufferRead)
            return true;
        if (!plainInput)
            return false;
        const uint32_t n = getNumConnections();
        if (n == 0)
            return true;
        const Port* source = n == 1 ? soleConnection() : nullptr;
        return source && source->ownBufferRead;
    }
    // readBuffer for a read that writes nothing (see readWritesNothing): true with the
    // buffer read in `read`; false, with nothing read, for any other read.
    bool readIfWritesNothing(RenderContext* renderContext, MediaBuffer** read)
    {
        if (ownBufferRead) {
            bufferReady = 1;
            *read = buffer;
            return true;
        }
        if (!plainInput)
            return false;
        const uint32_t n = getNumConnections();
        if (n == 0) {
            *read = getBuffer(renderContext);
            return true;
        }
        MediaBuffer* own = n == 1 ? readOwnBufferOf(soleConnection()) : nullptr;
        if (!own)
            return false;
        bufferReady = 1;
        *read = own;
        return true;
    }
    // The plain output a plain input reads as its one connection (its own buffer, nothing
    // written), or null for any other read: what a reader may keep to take the next reads
    // with readSoleSource.
    Port* soleOwnBufferSource() const
    {
        if (!plainInput || getNumConnections() != 1)
            return nullptr;
        Port* source = soleConnection();
        return source && source->ownBufferRead ? source : nullptr;
    }
    // readIfWritesNothing for a reader that kept `source` (see soleOwnBufferSource): while it
    // is still the read, true with the read's buffer and flags; else false, nothing read.
    // Fewer steps, as the read is known: the port had its connection list then, which it
    // keeps until it goes, and its kind of read comes with its class.
    bool readSoleSource(Port* source, MediaBuffer** read)
    {
        if (connections->ArrayList::size() != 1 || soleConnection() != source || !source->ownBufferRead)
            return false;
        source->bufferReady = 1;
        bufferReady = 1;
        *read = source->buffer;
        return true;
    }
    // An input with exactly one connection whose port lists only this port.
    virtual bool hasSoleConnection();
    // One-sided: appends `port`, then tells the module.
    virtual void addConnection(Port* port);
    // The cycle-start step: clears buffer-ready, empties a MIDI output's frames, starts the
    // meter's cycle.
    virtual void releaseMidiEvents(RenderContext* renderContext);
    // The cycle-end step: metering and recording.
    virtual void postRender(RenderContext* renderContext);
    // The cycle-start step as a module's or a patchbay's loop takes it for every port, every
    // cycle: a port of a class that keeps the base step, with nothing of the last cycle to let
    // go (no meter; not MIDI, or a MIDI input that gathered no sum), only forgets that its
    // buffer was read; every other port takes releaseMidiEvents. So does a metered port whose
    // meter has no cycle-start step, gathers nothing and holds nothing to let go of.
    void beginCycle(RenderContext* renderContext)
    {
        if (baseCycleStep && !partingMidi && (key.type != kTypeMidi || (isInput() && !midiGathered)) &&
            (!meterRuns() || quietMeterStart())) {
            bufferReady = 0;
            return;
        }
        if (baseCycleStep && !meterRuns() && !partingMidi) {
            // A MIDI output that sent nothing in the last cycle: releaseMidiEvents' steps
            // for it, without the calls.
            if (!isInput() && renderContext && buffer && buffer->holdsNoChains()) {
                bufferReady = 0;
                midiGathered = false;
                buffer->setWritePosition(0);
                return;
            }
        }
        releaseMidiEvents(renderContext);
    }
    // The cycle-end step as a patchbay's loop takes it for every port: a port of a class that
    // keeps the base step, neither metered nor recording, has nothing to do; every other port
    // takes postRender.
    void endCycle(RenderContext* renderContext)
    {
        if (baseCycleStep && !meterRuns() && !recordTarget)
            return;
        postRender(renderContext);
    }
    // The cycle-end step as a module's loop takes it for its metered or recording ports: a
    // port of a class that keeps the base step runs its meter here, without the call.
    void endModuleCycle(RenderContext* renderContext)
    {
        if (!baseCycleStep || recordTarget) {
            postRender(renderContext);
            return;
        }
        if (meteringEnabled && meterRuns())
            meter->render(renderContext, readBuffer(renderContext));
    }
    // True while both cycle steps of this port, as `owner`'s walk takes them, do nothing that
    // is ever read: the base steps, no meter running, no record target, nothing parting, and
    // fewer than two connections (only a sum reads the buffer-ready flag the cycle start
    // clears). A MIDI port must also hold nothing to let go of: an input that gathered no sum
    // (with fewer than two sources it never gathers one), or an output of the patchbay whose
    // reads are its partner's (nothing writes its own buffer) while that buffer holds no
    // events. Every change of those tells the port's patchbay (portCycleStepsChanged).
    bool quietInCycle(const PortPatchbay* owner) const
    {
        if (!baseCycleStep || patchbay != owner || meterRuns() || recordTarget || partingMidi ||
            (connections && connections->ArrayList::size() >= 2))
            return false;
        if (key.type != kTypeMidi)
            return true;
        if (isInput())
            return !midiGathered;
        return partnered && !module && buffer && buffer->holdsNoChains() && !buffer->isGathering();
    }

    // --- a deleted source's last events ---
    // A module about to be deleted hands over, while it is still connected, the buffer of its
    // MIDI output that fed this input, holding the note-offs of the notes it sent and did not
    // end. The input reads it beside its connections (or alone) in the next cycle whatever it
    // is connected to by then, and lets go of it at the cycle start after. A second hand-over
    // before that read adds copies of its events. Set-up only (the delete command), never in
    // the render: reserving the gather room may allocate. MIDI inputs only; others ignore it.
    void takePartingMidi(MediaBuffer* source);
    // A MIDI output its module hands its input on through unchanged (MediaBuffer::passChainsOf):
    // whatever buffer the port is given keeps room to gather that one source. Set-up only:
    // the room may allocate.
    void setPassesMidiThrough(bool value)
    {
        passesMidiThrough = value;
        reserveGather();
    }
    bool hasPartingMidi() const { return partingMidi != nullptr; }

    // --- buffers ---
    // Re-creates the buffer (and an existing record pool) for new sizes and hands the
    // context to the meter.
    void reinitializeBuffers(EngineContext* engineContext);
    void setMediaBuffer(MediaBuffer* buffer);
    MediaBuffer* getMediaBuffer() const { return buffer; }
    void setBufferWindow(RenderContext* renderContext);
    void setBufferFrames(RenderContext* renderContext);

    // --- accessors ---
    const PortKey& getPortKey() const { return key; }
    PortMeta* getPortMeta() const { return definition; }
    Module* getModule() const { return module; }
    void setModule(Module* m)
    {
        module = m;
        forgetSteadyReads();
    }
    void setPatchbay(PortPatchbay* p)
    {
        patchbay = p;
        forgetSteadyReads();
    }
    // The own patchbay, else the module's, else null.
    PortPatchbay* getPatchbay() const;
    // The owning module's number; all ones without a module.
    uint32_t getModuleNumber() const;
    bool matchesKey(const PortKey& other) const { return key == other; }
    bool isInput() const { return key.direction == kDirInput; }
    void setKeepOwnBuffer(uint32_t flag)
    {
        keepOwnBuffer = flag;
        forgetSteadyReads();
    }
    uint32_t getKeepOwnBuffer() const { return keepOwnBuffer; }
    // The first enable builds the meter (and the two level entries).
    void setMeteringEnabled(uint32_t flag);
    uint32_t isMeteringEnabled() const { return meteringEnabled; }
    // A meter nobody reads is not rendered: whoever publishes its levels sets it idle while
    // nothing subscribes to them, and awake again (for a cycle or more before it reads the
    // levels: the follower picks the signal up from where it stands) once something does.
    // Set on the render thread, where the levels are read; a plain flag, no lock.
    // Waking forgets the levels sent before: a reader that subscribed since has none of them,
    // so the first report after the wake carries every channel's level.
    void setMeterIdle(bool idle);
    bool isMeterIdle() const { return meterIdle; }
    // The meter renders this cycle.
    bool meterRuns() const { return meter && !meterIdle; }
    // releaseMidiEvents' steps for a running meter come to nothing: the meter has no
    // cycle-start step and the port gathers no sum.
    bool quietMeterStart() const
    {
        return !meter->hasCycleStart() && !midiGathered && !(buffer && buffer->isGathering());
    }
    // Tells the port's patchbay that quietInCycle may answer otherwise now.
    void cycleStepsChanged();
    // The port's module vouches that the own buffer holds positive zeros over its whole
    // capacity, and clears this before it writes anything else there: a sum may then leave
    // the port out (adding +0 to a sum that started from +0 changes no bit). Set and read on
    // the render thread; a new buffer clears it.
    void setHoldsSilence(bool flag) { holdsSilenceFlag = flag; }
    bool holdsSilence() const { return holdsSilenceFlag; }
    // True when `read`, a buffer this port's read just handed out, holds positive zeros over
    // its whole capacity: the own buffer the module vouches for, or a read the port itself
    // knows to be silence (a bus reading nothing, or silence at a settled gain).
    bool vouchesSilence(const MediaBuffer* read) const
    {
        return read && ((read == buffer && holdsSilenceFlag) || read == silentRead);
    }
    void setGainEnabled(uint32_t flag)
    {
        gainEnabled = flag;
        holdsSilenceFlag = false;
        refreshReadFlags();
    }
    uint32_t isGainEnabled() const { return gainEnabled; }
    void setGain(float g) { gain = g; }
    float getGain() const { return gain; }
    float getCurrentGain() const { return currentGain; }
    void setCurrentGain(float g) { currentGain = g; }
    void setMuted(uint32_t flag) { muted = flag; }
    uint32_t isMuted() const { return muted; }
    void setBufferReady(uint32_t flag) { bufferReady = flag; }
    uint32_t isBufferReady() const { return bufferReady; }
    PortMeter* getMeter() const { return meter; }
    ostrel_base::ParamValueArray* getMeterLevels() const { return meterLevels; }
    bool needsPreRender() const { return true; }
    bool needsPostRender() const { return meter || recordTarget; }

    // --- connections ---
    // Null past the end.
    Port* getConnection(uint32_t index) const;
    // Inline, and the list (a plain ArrayList the port makes) read without the virtual call:
    // modules ask this of their ports on every cycle.
    uint32_t getNumConnections() const { return connections ? connections->ArrayList::size() : 0; }
    // True for a plain input with nothing connected: its read is the patchbay's buffer of
    // silence (or none), which a reader whose absent input adds nothing may take as no input
    // and so skip the per-frame work a live input needs.
    bool readsSilence() const { return plainInput && !keepOwnBuffer && getNumConnections() == 0; }
    // The first connected port with `key`, else null.
    Port* findConnection(const PortKey& other) const;
    // True when `port` is among this port's connections.
    bool isConnectedTo(const Port* port) const;
    // Same type, other direction; nothing else is compared.
    bool portIsCompat(const PortKey& other);
    void connectPorts(const PortKey& other);
    void disconnectPorts(const PortKey& other);
    // One-sided: drops `port` from the list, then tells the module.
    void removeConnection(Port* port);
    // Lets go of every connected port without telling them (the patchbay's teardown).
    void dropConnections();
    // Brings the connections in line with the stored references; 1 when anything changed.
    uint32_t updateConnections(ostrel_base::ParamValueArray* refs);

    // --- metering ---
    // Sets float parameter `paramId` at index base + channel on `target` for every channel
    // whose level moved (20 log10 of the meter output).
    // Inline while nothing it reads can have moved (see judgedSerial): modules send every cycle.
    void sendMeterLevels(Module* target, uint32_t paramId, uint32_t indexBase = 0)
    {
        if (meter && !levelsStand(kScale20))
            judgeLevels20(target, paramId, indexBase);
    }
    // Appends paramId, channel, level (10 log10 of the meter output) for every channel whose
    // level moved; a channel fallen under the floor reports kNoLevel, once.
    void appendMeterLevels(ostrel_base::ParamValueArray* values, uint32_t paramId);

    // --- recording ---
    // `target` is the recording key, a String ("Main", "Alt", or a group's name, "-" and a
    // number): every record command carries it as its fileObject, where the hub reads it, with
    // the port's index as portId and the take object as recPath. `targetEid` is the commands'
    // source. Makes the pool of record buffers when none exists.
    void setRecordTarget(Object* target, const ostrel_base::EntityId& targetEid);
    void clearRecordTarget();
    uint32_t isRecording() const { return recording; }
    // A start while a take runs puts the buffer being filled back into the pool first.
    void startRecording(Object* take, uint32_t takeNumber, double beat);
    void stopRecording(double beat);
    // A used buffer comes back from the dispatcher: reset and pooled again.
    void returnRecordBuffer(MediaBuffer* recordBuffer);
    Object* getRecordTarget() const { return recordTarget; }
    MediaBuffer* getCurrentRecordBuffer() const { return currentRecordBuffer; }
    void setCurrentRecordBuffer(MediaBuffer* recordBuffer);
    const ostrel_base::EntityId& getRecordTargetEid() const { return recordTargetEid; }
    void setRecordTargetEid(const ostrel_base::EntityId& eid) { recordTargetEid = eid; }
    uint32_t getRecordPoolSize() const;
    // Frames a take lost because no record buffer was free (counted since the port was made).
    uint64_t getDroppedRecordFrames() const { return droppedRecordFrames; }

    // Copies source frames offset .. offset + n - 1 to destination frames 0 .. n - 1 (n: the
    // destination's frame count) for CV and clock buffers.
    void copyNonOffsetToOffsetBuffer(MediaBuffer* source, MediaBuffer* destination, uint32_t offset);

    void dump();

    // Ramp of a port's gain, per audio frame: g = g * kGainKeep + kGainStep * target.
    static constexpr float kGainKeep = 0.99f;
    static constexpr float kGainStep = 0.00999999f;
    // Closer than this to the target, the gain is applied as it stands.
    static constexpr float kGainDone = 0.0001f;

protected:
    // `source`'s read when it is its own buffer and nothing else (see ownBufferRead): the
    // read's steps without the call. Null when the source must be asked.
    static MediaBuffer* readOwnBufferOf(Port* source)
    {
        if (!source || !source->ownBufferRead)
            return nullptr;
        source->bufferReady = 1;
        return source->buffer;
    }
    // The first connection, read without the call (the list is the plain ArrayList the port
    // makes); only where the count said there is one.
    Port* soleConnection() const { return static_cast<Port*>(connections->ArrayList::get(0)); }
    // A bus port tells whether it has a partner, which its read follows.
    void setPartnered(bool flag)
    {
        partnered = flag;
        refreshReadFlags();
    }
    // Hands a record command to the engine's domain. Overridable so a port can be watched.
    virtual void sendRecordCommand(ostrel_event::RecordCommand* command);
    // Fills the own buffer with `source` once per cycle (several connections).
    void sumConnections(RenderContext* renderContext);
    // True when this MIDI input's sum would gather no event: it holds no parting buffer, its
    // own buffer holds no chain, and every connection is a port whose read is its own buffer
    // (marked read, as the sum's read marks it) holding no chain. False, possibly with some
    // sources marked read, for anything else.
    bool midiSumIsEmpty();
    // Writes `source` times the smoothed gain (0 while muted) into the own audio buffer and
    // returns the own buffer. Every channel ramps from the gain stored at the end of the last
    // cycle, so all channels follow one curve; the gain reached is stored once. Other media
    // types are handed back unchanged.
    MediaBuffer* applyGain(MediaBuffer* source, RenderContext* renderContext);
    // applyGain for a source known to hold positive zeros (`silent`): at a settled,
    // non-negative gain the product is positive zeros too, written once and then left as it
    // stands while it stays so. Notes in silentRead whether the buffer handed out is silence.
    MediaBuffer* applyGainKnowing(MediaBuffer* source, bool silent, RenderContext* renderContext);
    // The last read known to be silence (see vouchesSilence); set by the reads that know.
    MediaBuffer* silentRead = nullptr;

private:
    void makeBuffer(EngineContext* engineContext);
    MediaBuffer* readUnconnected();
    void sumSamples(RenderContext* renderContext, bool wide);
    void sumMidi(RenderContext* renderContext);
    // The sum as copies of the sources' events in the own chains.
    void copyMidi(RenderContext* renderContext);
    // Reserves the buffer's room to gather every connection (MIDI inputs with two or more), or
    // the one source of a MIDI output a module passes its input through on.
    void reserveGather();
    // Drops a gathered sum (a connection goes): the next read sums again.
    void forgetGathered();
    void sumAudio(RenderContext* renderContext);
    static AudioBufferList* readAudioList(Port* source, RenderContext* renderContext);
    // sendMeterLevels' work once the levels may have moved.
    void judgeLevels20(Module* target, uint32_t paramId, uint32_t indexBase);
    // The first sample of the meter's output for `channel` (0 reads output 0, others 1).
    float meterOutput(uint32_t channel);
    bool levelMoved(uint32_t channel, float level) const;
    // False when the level of meter output `output` on `scale` (kScale20 or kScale10) cannot
    // have moved from `stored`: silence already told, or the output and stored level the same
    // as when the channel was last judged on that scale. True means the level must be computed
    // and compared.
    bool levelMayMove(uint32_t scale, uint32_t channel, float output, float stored) const;
    // The output is silence on `scale`: at or under its floor.
    static bool underLevelFloor(uint32_t scale, float output);
    // The level of meter output `output` on `scale`: kNoLevel for silence.
    static float levelOf(uint32_t scale, float output);
    // Notes the output just judged on `scale` and the stored level after it.
    void rememberLevel(uint32_t scale, uint32_t channel, float output, float stored);
    static bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
    void initRecordingBuffers();
    void recordCycle(RenderContext* renderContext);
    // Appends the cycle's frames from `startFrame` to the current record buffer; the count
    // taken.
    uint32_t copyIntoRecordBuffer(MediaBuffer* source, RenderContext* renderContext, uint32_t startFrame);
    void dropRecordFrames(RenderContext* renderContext, uint32_t frames);
    void sendRecord(uint32_t audioType, MediaBuffer* carried, Object* take, uint32_t takeNumber, double beat);
    void notifyConnected(Port* other);
    void notifyDisconnected(Port* other);

    PortKey key;
    PortMeta* definition = nullptr;
    PortPatchbay* patchbay = nullptr;
    // The module's patchbay object last asked for and what it is as a patchbay (not retained:
    // only compared and, while it is the module's, used).
    mutable Object* castFrom = nullptr;
    mutable PortPatchbay* castBay = nullptr;
    mutable uint32_t castCode = 0;
    uint32_t bufferReady = 0;
    uint32_t keepOwnBuffer = 0;
    // Set at init for the classes known to keep Port::releaseMidiEvents and Port::postRender
    // (see beginCycle and endCycle); any other class, a subclass of a test included, takes the
    // virtual steps.
    bool baseCycleStep = false;
    // Set while the own buffer gathers this cycle's sum of the connections (sumMidi): the
    // cycle start must end that sum, whose sources a disconnect may free.
    bool midiGathered = false;
    // A deleted source's buffer (retained), read once (see takePartingMidi); armed until the
    // first cycle start after the hand-over, live for that cycle, let go at the next.
    MediaBuffer* partingMidi = nullptr;
    bool partingArmed = false;
    bool passesMidiThrough = false;
    // Which read this port's class has: its getBuffer is Port's, BusPort's, or another's.
    enum class ReadClass : uint8_t { kOther, kPort, kBusPort };
    ReadClass readClass = ReadClass::kOther;
    // A bus port with a partner reads the partner's side.
    bool partnered = false;
    // True while getBuffer would only set the buffer-ready flag and hand out the own buffer:
    // an output of class Port, or a BusPort output with neither partner nor gain. Follows
    // every change of what it depends on (init, setGainEnabled, setPartnered).
    bool ownBufferRead = false;
    // An input of class Port: its read is Port::getBuffer's.
    bool plainInput = false;
    void refreshReadFlags()
    {
        const bool output = key.direction != kDirInput;
        ownBufferRead = output && (readClass == ReadClass::kPort ||
                                   (readClass == ReadClass::kBusPort && !gainEnabled && !partnered));
        // A held parting buffer takes the summing read until it is let go.
        plainInput = !output && readClass == ReadClass::kPort && !partingMidi;
        // A read of the other kind may not take the silence of the last one's.
        silentRead = nullptr;
        forgetSteadyReads();
    }
    void dropPartingMidi();
    // The last read that wrote nothing and the generation it was taken in (0: none yet; the
    // count starts at 1 and, 64 bits wide, never comes round again).
    MediaBuffer* steadyBuffer = nullptr;
    uint64_t steadyGeneration = 0;
    static inline std::atomic<uint64_t> readGeneration{1};
    Module* module = nullptr;
    MediaBuffer* buffer = nullptr;
    ostrel_base::ArrayList* connections = nullptr;
    uint32_t meteringEnabled = 0;
    bool meterIdle = false;
    bool holdsSilenceFlag = false;
    uint32_t gainEnabled = 0;
    PortMeter* meter = nullptr;
    float gain = 1.0f;
    float currentGain = 1.0f;
    uint32_t muted = 0;
    ostrel_base::ParamValueArray* meterLevels = nullptr;
    ostrel_base::Stack* recordPool = nullptr;
    MediaBuffer* currentRecordBuffer = nullptr;
    Object* recordTarget = nullptr;
    ostrel_base::EntityId recordTargetEid;
    uint32_t recording = 0;
    uint64_t droppedRecordFrames = 0;
    // Audio frames since "out of rec buffers" was last logged; 0 logs at once.
    uint64_t framesSinceOutOfBuffersLog = 0;
    // Outputs whose level is safely under the floor, 20 log10 (parameters) and 10 log10
    // (published arrays): 20 log10(0.99e-5) is -100.09 dB, 10 log10(0.99e-10) -100.04 dB.
    static constexpr float kFloorOutput20 = 0.99e-5f;
    static constexpr float kFloorOutput10 = 0.99e-10f;
    // Per channel (the first two): the meter output last judged and the stored level after it.
    static constexpr uint32_t kMeterCacheChannels = 2;
    struct MeterCache {
        float output = 0.0f;
        float stored = 0.0f;
        bool valid = false;
    };
    static constexpr uint32_t kScale20 = 0;
    static constexpr uint32_t kScale10 = 1;
    MeterCache meterCache[2][kMeterCacheChannels];
    // Per scale: the meter's output serial when that scale's levels were last judged, valid
    // while no level was stored since by the other scale. Judging again with the same outputs
    // and stored levels changes and sends nothing, so a send is skipped while both stand.
    uint32_t judgedSerial[2] = {0, 0};
    bool judgedValid[2] = {false, false};
    // True when scale `scale` can skip this judging (see judgedSerial).
    bool levelsStand(uint32_t scale) const
    {
        return judgedValid[scale] && meter->keepsOutputSerial() && meter->getOutputSerial() == judgedSerial[scale];
    }
    // After judging on `scale`: `wrote` when a level was stored, which the other scale must
    // judge afresh.
    void levelsJudged(uint32_t scale, bool wrote)
    {
        judgedSerial[scale] = meter->getOutputSerial();
        judgedValid[scale] = true;
        if (wrote)
            judgedValid[1 - scale] = false;
    }
    // Not retained: the engine's context outlives its ports; the meter is built from it.
    EngineContext* engineContext = nullptr;
};

} // namespace ostrel_model
