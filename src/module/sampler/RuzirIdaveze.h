#pragma once
// The sampler, slicer and looper module: an ordered list of sample buffers (BufferInfo) and
// an ordered list of zones (ZoneInfo), each zone playing one buffer. Parameters 5001..5998
// with an index address the zone at that index, 6001..6998 the buffer at that index; their
// values live in the records, every other id in the module's one preset (a static module).
//
// Sample memory is never allocated or freed here: file reads (1726), blank buffers (1731) and
// multiply buffers (1740) are asked of the dispatcher, whose answers install the audio; audio
// a buffer no longer plays waits in the delayed-release list until no zone plays it, and is
// then handed back to the dispatcher (1732). The module reports what it holds (1747).
//
// Threads: the engine domain. handleEvent, the parameter operations and the buffer
// operations run on its thread; the render path (checkSendDelayedDeleteBuffer, the cached
// offset reads) takes no lock, allocates nothing from the general heap and logs through the
// domain's log.

#include "module/ModuleKit.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel_base {
class ArrayList;
class Domain;
struct EntityId;
class ParamValueArray;
class String;
}

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_node {
class Node;
class NodeGraph;
class PolyNode;
class SynthNode;
}

namespace ostrel_model {
class BufferInfo;
class EngineContext;
class MediaBuffer;
class MediaBufferAudio;
class MediaBufferAudioNg;
class MidiClip;
class ModuleMeta;
class ZoneInfo;
}

namespace ostrel_module {

class RuzirIdaveze : public ModuleKit<RuzirIdaveze> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("lvsp");
    static constexpr const char* kClassName = "RuzirIdaveze";
    static constexpr const char* kName = "Brevane";
    static constexpr const char* kRefStr = "Ostl_LiveSampler";

    // Messages to and from the dispatcher.
    static constexpr uint32_t kReadAudioFileMsg = 1726;
    static constexpr uint32_t kAllocNGSampleBuffer = 1731;
    static constexpr uint32_t kFreeNGSampleBuffer = 1732;
    static constexpr uint32_t kAllocLoopMultiplyBuffer = 1740;
    static constexpr uint32_t kLoopMultiplyBufferDone = 1741;
    static constexpr uint32_t kUsedSampleRamMB = 1747;
    static constexpr uint32_t kRemoveFromSampleRamReport = 1749;
    static constexpr uint32_t kDeleteTmpFiles = 1750;
    // Properties published to the panel.
    static constexpr uint32_t kPropModSources = 1064;
    static constexpr uint32_t kPropModDestinations = 1065;
    static constexpr uint32_t kPropChannels = 1077;
    static constexpr uint32_t kPropNewBuffer = 1093;
    static constexpr uint32_t kPropLengthText = 1094;
    static constexpr uint32_t kPropWaveChanged = 1503;
    static constexpr uint32_t kPropFileDescription = 6041;
    static constexpr uint32_t kPropAudioFiles = 1508;
    static constexpr uint32_t kPropMajorMode = 7005;
    static constexpr double kBytesPerMB = 1048576.0;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- object ---
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    uint32_t moduleIsStatic() override { return 1; }
    // A module made (not read) holds zone 0 from the start: type 0 over buffer 0, 0 % to
    // 100 %, named as a new zone is. Its graph is built when production starts.
    void setUpNewInstance() override;

    // --- records and addressing ---
    static bool isZoneParam(uint32_t id) { return id >= 5001 && id < 5999; }
    static bool isBufferParam(uint32_t id) { return id >= 6001 && id < 6999; }
    static bool isZoneOrBufferParam(uint32_t id) { return id >= 5001 && id < 6999; }
    // Null when z >= numZones or the list holds none there.
    ostrel_model::ZoneInfo* getZoneInfo(uint32_t z);
    // Null when b >= numBuffers; a missing record below numBuffers is created.
    ostrel_model::BufferInfo* getBufferInfo(uint32_t b);
    ostrel_base::ParamValue getZoneParm(uint32_t id, uint32_t z);
    float getZoneParmFloat(uint32_t id, uint32_t z) { return getZoneParm(id, z).asFloat(); }
    int32_t getZoneParmInt(uint32_t id, uint32_t z) { return getZoneParm(id, z).asInt(); }
    void setZoneParm(uint32_t id, uint32_t z, const ostrel_base::ParamValue& value);
    ostrel_base::ParamValue getBufferParm(uint32_t id, uint32_t b);
    float getBufferParmFloat(uint32_t id, uint32_t b) { return getBufferParm(id, b).asFloat(); }
    int32_t getBufferParmInt(uint32_t id, uint32_t b) { return getBufferParm(id, b).asInt(); }
    void setBufferParm(uint32_t id, uint32_t b, const ostrel_base::ParamValue& value);
    ostrel_base::ParamValue getIndexedParamById(uint32_t paramId, uint32_t index) override;
    void setParamById(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& value, uint32_t fromCtlr,
                      uint64_t rta, uint32_t recordFlags) override;

    uint32_t getNumBuffers() const { return numBuffers; }
    void setNumBuffers(uint32_t n) { numBuffers = n; }
    uint32_t getNumZones() const { return numZones; }
    void setNumZones(uint32_t n) { numZones = n; }
    uint32_t getMajorMode() const { return majorMode; }
    void setMajorMode(uint32_t mode);
    int32_t getCurrBufferIndex() const { return currBufferIndex; }
    int32_t getCurrZoneIndex() const { return currZoneIndex; }
    // The record lists, for reading: records are put in and taken out through putZoneRecord
    // and putBufferRecord, which keep the store tables in step.
    ostrel_base::ArrayList* getZoneInfoList() const { return zoneInfoList; }
    ostrel_base::ArrayList* getBufferInfoList() const { return bufferInfoList; }
    // Puts `zone` (null: none) at index z of the zone list, or `info` at b of the buffer list,
    // and its store into the store table.
    void putZoneRecord(uint32_t z, ostrel_model::ZoneInfo* zone);
    void putBufferRecord(uint32_t b, ostrel_model::BufferInfo* info);
    // Every table entry taken from the lists again (after the lists were filled from a stream
    // or a record's store was replaced).
    void refreshStoreTables();
    // The stores the parameter reads by index use; for tests.
    static constexpr uint32_t kStoreTableSize = 128;
    const ostrel_base::ParamValueArray* getZoneStoreEntry(uint32_t z) const
    {
        return z < kStoreTableSize ? zoneStores[z] : nullptr;
    }
    const ostrel_base::ParamValueArray* getBufferStoreEntry(uint32_t b) const
    {
        return b < kStoreTableSize ? bufferStores[b] : nullptr;
    }
    ostrel_base::ArrayList* getDelayedReleaseList() const { return delayedReleaseList; }

    // Render reads through the cached value offsets.
    int32_t bypassByOffset() const;
    float masterVolumeByOffset() const;
    int32_t globalParamTypeByOffset() const;
    float audioLevelByOffset(uint32_t index);

    // --- buffers and their audio ---
    void loadAudioFiles(ostrel_base::ArrayList* paths, uint32_t bufferIndex, uint32_t loadAction);
    void haveAudioFileRead(uint32_t bufferIndex, uint32_t loadAction, ostrel_base::ArrayList* paths,
                           uint32_t frameCapacity, uint32_t isUndo, uint32_t multFraction, float sampleRate);
    void setupNewBufferFromAudioFile(uint32_t bufferIndex, ostrel_base::ArrayList* paths,
                                     ostrel_model::MediaBufferAudioNg* audio, uint32_t isUndo, float sampleRate);
    void makeNewAudioBufferActive(uint32_t bufferIndex, ostrel_model::MediaBufferAudioNg* audio);
    uint32_t addNewBuffer();
    uint32_t setupNewBuffer(ostrel_model::MediaBufferAudioNg* audio, int32_t bufferType, ostrel_base::ArrayList* paths);
    // False when the request was refused (the user was told) or could not be sent.
    bool createBlankAudioBuffer(uint32_t bufferIndex, uint32_t channels, double seconds, double sampleRate);
    // The memory a blank buffer will take: frames x channels x 4 bytes, times (1/f + 1) with a
    // multiply buffer of fraction f, in MB.
    static double blankBufferEstimateMB(uint32_t frames, uint32_t channels, int32_t multFraction);
    void setupBlankAudioBuffer(uint32_t bufferIndex, uint32_t channels, double seconds,
                               ostrel_model::MediaBufferAudioNg* audio);
    void setupNewMultiplyBuffer(uint32_t bufferIndex, ostrel_model::MediaBufferAudio* multiply);
    void updateBufferInfo(uint32_t bufferIndex, ostrel_base::ArrayList* paths, int32_t channels, double seconds);
    double calcTotalSampleMemoryUsedMB();
    void reportSampleMemory();
    // Render: hands every parked audio object no zone plays any more to the dispatcher.
    void checkSendDelayedDeleteBuffer();
    ostrel_model::MediaBufferAudioNg* getBufferAudio(uint32_t bufferIndex);

    // --- descriptions and waveforms ---
    // The single path, "Multiple Files", or "Blank Buffer": the path's own characters, valid
    // while the record keeps its path list. Makes nothing.
    const char* fileDescription(uint32_t bufferIndex);
    // "%6.2fs Mono" (or "Stereo") at full capacity, used and capacity lengths when trimmed,
    // written into `text` (kLengthTextSize is room enough). Makes nothing.
    static constexpr size_t kLengthTextSize = 64;
    void formatLengthText(uint32_t bufferIndex, char* text, size_t size);
    std::string lengthText(uint32_t bufferIndex);
    void publishBufferFileName(uint32_t bufferIndex);
    void notifyWaveChanged(uint32_t bufferIndex, uint32_t start, uint32_t end);
    static uint32_t getWaveformSegment(ostrel_model::MediaBufferAudio* audio, ostrel_model::MediaBuffer* points,
                                       uint32_t segment, float zoom, uint32_t bins);
    static uint32_t getDisplayWaveform(ostrel_model::MediaBufferAudio* audio, ostrel_model::MediaBuffer* points,
                                       uint32_t start, uint32_t count, float zoom, uint32_t values);

    // --- zones ---
    // Creates or re-initialises zone `z` (its graph is built by the voices, not here).
    void setupNewZone(uint32_t z, int32_t zoneType, uint32_t bufferIndex, uint32_t createGraph, uint32_t notify,
                      float startPct, float endPct);

    // --- zone graphs and voices (RuzirIdavezeVoices.cpp) ---
    // Positions of a voice's nodes in its modulation list: the same for every voice built.
    struct VoiceNodeTable {
        uint32_t ampEnvIndex = 0;
        uint32_t sampleNodeIndex = 0;
        uint32_t filterIndex = 0;
        uint32_t filterEnvIndex = 0;
        uint32_t ampEnvFanoutIndex = 0;
        uint32_t filterEnvFanoutIndex = 0;
        uint32_t ampEnvCvFanoutIndex = 0;
        uint32_t filterModMixerIndex = 0;
        uint32_t sampleModMixer1Index = 0;
        uint32_t sampleModMixer2Index = 0;
        uint32_t lfoIndex = 0;
        uint32_t lfoFanoutIndex = 0;
        uint32_t modConst1Index = 0;
        uint32_t modConst2Index = 0;
    };
    const VoiceNodeTable& voiceNodeTable() const { return voiceNodes; }
    // --- parameter ids and constants the zone, render and change code share ---
    static constexpr uint32_t kZoneType = 5001;
    static constexpr uint32_t kZoneBuffer = 5002;
    static constexpr uint32_t kPlay = 5003;
    static constexpr uint32_t kCoarseTune = 5005;
    static constexpr uint32_t kTrackPitch = 5009;
    static constexpr uint32_t kBaseNote = 5010;
    static constexpr uint32_t kBoundsMode = 5011;
    static constexpr uint32_t kSampleStart = 5012;
    static constexpr uint32_t kLoopStart = 5013;
    static constexpr uint32_t kLoopEnd = 5014;
    static constexpr uint32_t kLoopLength = 5015;
    static constexpr uint32_t kModSrc1 = 5042;
    static constexpr uint32_t kZoneMute = 5052;
    static constexpr uint32_t kVelocitySens = 5053;
    static constexpr uint32_t kCrossFade = 5054;
    static constexpr uint32_t kSpeedPitchMode = 5056;
    static constexpr uint32_t kLoopMode = 5057;
    static constexpr uint32_t kDirection = 5058;
    static constexpr uint32_t kConstLoopPitch = 5059;
    static constexpr uint32_t kStartOnLastEnd = 5060;
    static constexpr uint32_t kMuteGroup = 5063;
    static constexpr uint32_t kZoneState = 5064;
    static constexpr uint32_t kNumVoices = 5065;
    static constexpr uint32_t kZoneSolo = 5067;
    static constexpr uint32_t kZoneVolume = 5050;
    static constexpr uint32_t kZonePan = 5051;
    static constexpr uint32_t kShowZoneEditor = 5072;
    static constexpr uint32_t kScrubTime = 5069;
    static constexpr uint32_t kLockToRecTap = 5070;
    static constexpr int32_t kSourceNote = 1005;
    static constexpr int32_t kSourceVelocity = 1006;
    static constexpr float kFollowerAttackMs = 1.0f;
    static constexpr float kFollowerReleaseMs = 50.0f;
    static constexpr uint32_t kMuteGroupCapacity = 8;
    static constexpr uint32_t kMeterIndexes = 16;
    static constexpr uint32_t kAudioLevels = 333;
    static constexpr uint32_t kInputLevels = 677;
    static constexpr uint32_t kOutputLevels = 678;
    static constexpr uint32_t kMasterVolume = 695;
    static constexpr uint32_t kMainMute = 58;
    static constexpr uint32_t kEntry = 5001;
    static constexpr uint32_t kMidiChannel = 5027;
    static constexpr uint32_t kMinNote = 5028;
    static constexpr uint32_t kMaxNote = 5029;
    static constexpr uint32_t kMinVelocity = 5030;
    static constexpr uint32_t kMaxVelocity = 5031;
    static constexpr uint32_t kAudioOutput = 5061;
    static constexpr uint32_t kMidiInputMode = 5076;
    static constexpr float kGlide = 0.9f;
    static constexpr float kSettled = 0.0001f;
    static constexpr float kMeterFloorDb = -100.0f;
    static constexpr float kMeterStepDb = 0.01f;
    static constexpr uint32_t kInterval = 5006;
    static constexpr uint32_t kOctave = 5007;
    static constexpr uint32_t kDetune = 5008;
    static constexpr uint32_t kLinkStart = 5032;
    static constexpr uint32_t kLinkLoop = 5033;
    static constexpr uint32_t kSpeed = 5055;
    static constexpr uint32_t kScrub = 5068;
    static constexpr uint32_t kBoundsQuantMode = 5073;
    static constexpr uint32_t kBoundsQuantFrac = 5074;
    static constexpr uint32_t kRecOn = 6001;
    static constexpr uint32_t kRecEnable = 6002;
    static constexpr uint32_t kOverdub = 6003;
    static constexpr uint32_t kLoopMultiply = 6004;
    static constexpr uint32_t kFeedback = 6006;
    static constexpr uint32_t kInputLevel = 6009;
    static constexpr uint32_t kLooperMode = 6010;
    static constexpr uint32_t kAutoSave = 6022;
    static constexpr uint32_t kLoopUndo = 6024;
    static constexpr uint32_t kRecTapTuning = 6032;
    static constexpr uint32_t kRecTapDir = 6033;
    static constexpr uint32_t kRecTapSpeed = 6034;
    static constexpr uint32_t kLoopRedo = 6037;
    static constexpr uint32_t kLoopReplace = 6038;
    static constexpr uint32_t kRecBeatSync = 6040;
    static constexpr uint32_t kGlobalParam = 687;
    static constexpr uint32_t kGlobalParamType = 688;
    static constexpr uint32_t kPropCurrBuffer = 1079;
    static constexpr uint32_t kPropCurrZone = 1080;
    static constexpr uint32_t kNumMuteGroups = 8;
    static constexpr uint32_t kNumAudioPorts = 8;
    // Builds the zone's graph: poly node, pan and volume, output fan-out, level follower and
    // `voices` voices. False when memory ran out (the record then holds no graph).
    bool createNodeGraphForZone(ostrel_base::MemoryManager* mm, ostrel_model::EngineContext* context, uint32_t z,
                                ostrel_model::ZoneInfo* zone, uint32_t voices, uint32_t speedPitchMode);
    void shutdownNodeGraphForZone(uint32_t z);
    uint32_t getNumVoicesForZone(uint32_t z);
    void stopVoicesForZone(uint32_t z);
    uint32_t anyZoneIsSoloed();
    void updateEffectiveMuteForZone(uint32_t z, uint32_t anySolo);
    void updateEffectiveMuteForAllZones();
    void prepareNote(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent) override;
    void noteOffVoice(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent) override;
    // A voice started by the Play control (channel 99) has ended: Play goes off.
    void voiceReleased(ostrel_node::SynthNode* voice, int32_t, int32_t, int32_t, int32_t) override;
    // Lets go of the group's sounding voices at the frame of the note being routed, for which
    // `choking` (never itself let go) starts; at once without one.
    void chokeMuteGroup(int32_t group, uint32_t z, ostrel_node::SynthNode* choking = nullptr);
    // The node of `voice` at position `index` of its modulation list, or null.
    static ostrel_node::Node* voiceNode(ostrel_node::SynthNode* voice, uint32_t index);
    // The channels a voice of `zone` renders: 1 when the zone's pan stage reads a mono input.
    static uint32_t voiceChannels(ostrel_model::ZoneInfo* zone);
    // The zone's pan stage reads one channel or two, and its sounding voices' filters follow.
    void setZoneStereo(ostrel_model::ZoneInfo* zone, uint32_t stereo);
    // Every voice of zone z whose sample player holds `audio` (as its buffer or as the one
    // waiting) lets go of it: the audio is about to be handed back.
    void detachVoicesFromAudio(ostrel_model::MediaBufferAudio* audio);
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;

    // --- propagation and production set-up (RuzirIdavezePropagation.cpp) ---
    static const uint32_t kZoneAnnounceIds[72];
    static const uint32_t kBufferAnnounceIds[30];
    void setZoneParamsChanged(uint32_t z);
    void setBuffParamsChanged(uint32_t b);
    void olh_setZoneParamsChanged(uint32_t z, uint32_t ignored, ostrel_base::ParamValueArray* list);
    void olh_setBufferParamsChanged(uint32_t b, uint32_t ignored, ostrel_base::ParamValueArray* list);
    void setAllParamsChanged() override;
    void olh_gatherOtherChangedParams(ostrel_base::ParamValueArray* list);
    // A new panel's values: the zones' and buffers' come from their records.
    void addAllParamsChangedExtras(ostrel_base::Domain*, ostrel_base::ParamValueArray* array) override
    {
        olh_gatherOtherChangedParams(array);
    }
    void createSampleBuffersForBuffer(ostrel_model::BufferInfo* info, uint32_t b, ostrel_base::String* pathName,
                                      ostrel_model::EngineContext* context);
    void setupNodeGraphForZone(uint32_t z, uint32_t numVoices, uint32_t speedPitchMode);
    void muteGroupsSetupAll();
    ostrel_base::ArrayList* getMuteGroupLists() const { return muteGroupLists; }
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void initProdData() override;
    void olh_addAllPropertiesForUi(ostrel_base::Domain* offlineDomain, const ostrel_base::EntityId& target,
                                   ostrel_base::ArrayList* list) override;

    // --- parameter changes (RuzirIdavezeParamChanges.cpp) ---
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    // The module's own setter: stores, runs the change handling and queues the notice.
    void setParam(uint32_t id, uint32_t index, const ostrel_base::ParamValue& value);
    void setParamForCurrZone(uint32_t paramId);
    void setParamForCurrBuffer(uint32_t paramId);
    void pulseCurrBufferSwitch(uint32_t paramId);
    void toggleCurrZoneHalfSpeed();
    void updateBoundsQuantFrac(uint32_t z);
    void updateInputLevelForBuffer(uint32_t b, float level);
    uint32_t zoneLockToRecTap(uint32_t z);
    void zoneUNLockToRecTap(uint32_t z);
    void rebuildVoicesForZone(uint32_t z);
    float calcLengthNeededForSemitone(uint32_t z, float note);
    void selectZoneForCurrBuffer();
    void setCurrZone(int32_t index);
    float getMasterGain() const { return masterGain; }
    float getAppliedMasterGain() const { return appliedMasterGain; }
    // The zone parameter each (type, subtype) of "Global Param" stands for; 0 for none.
    static uint32_t globalParamFor(int32_t type, int32_t subtype);
    // The zone holding buffer b's record tap, -1 for none.
    int32_t getRecTapLockedZone(uint32_t b);

    // --- render (RuzirIdavezeRender.cpp) ---
    // The master gain over `frames` frames of `channels` channel pointers, starting from and
    // leaving the applied gain; the settled case is one constant factor.
    static float applyMasterGain(float* const* channels, uint32_t channelCount, uint32_t frames, float applied,
                                 float target);

    // --- events, properties, production ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args) override;
    Object* getIndexedProperty(uint32_t propertyId, int32_t index, Object* args) override;
    // The counts of buffers (1070) and zones (1071) and the zones' types (1110), as a new panel
    // asks them; every other id as the base answers it.
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void render(ostrel_model::RenderContext* context) override;
    // Hands every audio object back to the dispatcher exactly once, then leaves the report
    // (1749); replies arriving afterwards are dropped.
    void deInitProductionData() override;
    bool isTornDown() const { return tornDown; }

    // ===== events, stream form, copying and settings load (RuzirIdavezeEvents.cpp,
    // RuzirIdavezeStream.cpp) =====
    // Bounds a stored module is held to: more zones, more buffers, a major mode past the last,
    // or a list of more records is a damaged stream.
    static constexpr uint32_t kMaxZones = 128;
    static constexpr uint32_t kMaxBuffers = kStoreTableSize;
    static constexpr uint32_t kMaxMajorMode = 4;
    // Own segment: header and seven words.
    static constexpr uint32_t kOwnSegmentSize = 8 + 28;
    // Events of the table this module answers itself.
    static constexpr uint32_t kEvMidiPanic = 7007;
    static constexpr uint32_t kEvPropChanged = 3001;
    static constexpr uint32_t kGetAudioWaveSegment = 1721;
    static constexpr uint32_t kAudioWaveSegmentDone = 1722;
    static constexpr uint32_t kGetDisplayWaveform = 1723;
    static constexpr uint32_t kDisplayWaveformDone = 1724;
    static constexpr uint32_t kEvReallocMultiply = 1739;
    static constexpr uint32_t kEvBufferParamsChanged = 2017;
    static constexpr uint32_t kEvZoneParamsChanged = 2018;
    static constexpr uint32_t kEvClockStart = 7001;
    static constexpr uint32_t kEvClockStop = 7002;
    static constexpr uint32_t kEvClockWasReset = 7008;
    static constexpr uint32_t kEvAddZone = 1710;
    static constexpr uint32_t kEvAddZoneAndBuffer = 1728;
    static constexpr uint32_t kCopyBufferSegment = 1729;
    static constexpr uint32_t kEvCopiedSegment = 1730;
    static constexpr uint32_t kEvAddZoneOverPart = 1727;
    static constexpr uint32_t kEvAddBuffer = 1720;
    static constexpr uint32_t kEvNothing = 1711;
    static constexpr uint32_t kEvSaveSliceAnalysis = 1743;
    static constexpr uint32_t kEvReloadSliceAnalysis = 1746;
    static constexpr uint32_t kEvRunSliceAnalysis = 1742;
    static constexpr uint32_t kEvApplySliceEdits = 1744;
    static constexpr uint32_t kEvBlankOfLength = 1714;
    static constexpr uint32_t kEvFileWasImported = 1021;
    static constexpr uint32_t kEvFileWillBeSaved = 1016;
    static constexpr uint32_t kEvFileWasLoaded = 1018;
    static constexpr uint32_t kLinkZoneToTransport = 5075;
    static constexpr uint32_t kPropBufferRemoved = 1092;
    static constexpr uint32_t kPropZoneAdded = 1091;
    static constexpr uint32_t kPropZoneRemoved = 1090;
    static constexpr uint32_t kPropZoneName = 1072;
    static constexpr uint32_t kPropBufferName = 1073;
    static constexpr uint32_t kPropZoneColor = 1074;
    static constexpr uint32_t kPropBufferColor = 1075;
    static constexpr uint32_t kPropNextBufferHue = 1096;
    // The panel's current buffer and zone, kept here (the module reports its own as 1079, 1080).
    static constexpr uint32_t kPropPanelCurrBuffer = 1081;
    static constexpr uint32_t kPropPanelCurrZone = 1082;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kOwnSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kOwnSegmentSize; }
    uint32_t totalStreamSize() override;
    // The other module's presets, values and settings, and clones of its records made in this
    // module's memory manager; no audio, graphs or run-time state.
    void copyFrom(ostrel_model::Module* other) override;
    void loadPropertiesFromModule(ostrel_model::StandardModule* other) override;
    float getNextBufferColorHue() const { return nextBufferColorHue; }
    void setNextBufferColorHue(float hue) { nextBufferColorHue = hue; }
    // A new zone at index numZones over `bufferIndex`, its graph built when the module renders.
    uint32_t addZoneForEvent(int32_t zoneType, uint32_t bufferIndex, float startPct, float endPct);

private:
    void forwardWaveformRequest(ostrel_base::Event* event, bool logIt);
    void requestZoneAndBufferCopy(ostrel_base::Event* event);
    void handleCopiedSegment(ostrel_base::Event* event);
    void setPlayOnLinkedZones(int32_t play);
    void fileWillBeSaved(ostrel_base::Event* event);
    // The read lists hold only records of their kind and stay within the bounds; false (the
    // stream marked damaged) otherwise.
    bool acceptReadLists(ostrel_base::ObjectInputStream* in, ostrel_base::ArrayList* zones,
                         ostrel_base::ArrayList* buffers, int32_t zoneCount, int32_t bufferCount, int32_t mode);
    void silenceZonesAndFreeAudio();
    void publishSettingsLoad(uint32_t oldBuffers, uint32_t oldZones);

public:
    // --- looper control (RuzirIdavezeLooper.cpp) and the record head (LooperRecordHead.cpp) ---
    // Control runs on the engine thread from parameter changes and dispatcher answers; the
    // record head runs in the render once per buffer. Neither locks; both log through the
    // domain (the render thread's lines go through the engine's log ring).
    static constexpr uint32_t kRecLocation = 6007;
    static constexpr uint32_t kBufferAudioInput = 6021;
    static constexpr uint32_t kAllocMultBufferId = 6025;
    static constexpr uint32_t kMultBufferFracId = 6026;
    static constexpr uint32_t kMultBufferQuantize = 6027;
    static constexpr uint32_t kLoopClear = 6041;
    static constexpr uint32_t kResetOnNewLoop = 5066;
    static constexpr uint32_t kPlayOnRecStop = 5082;
    static constexpr uint32_t kAutoSaveRecordingToFile = 1725;
    static constexpr uint32_t kRecordingSavedToFile = 1745;
    static constexpr uint32_t kPropMultPass = 1084;
    static constexpr uint32_t kPropMultStopSet = 1085;
    static constexpr uint32_t kPropCanUndo = 1087;
    static constexpr uint32_t kPropCanRedo = 1089;
    static constexpr uint32_t kPropUndoPosition = 1109;
    static constexpr uint32_t kPropButtonEnable = 7007;
    static constexpr uint32_t kRecTapForwardBit = 0x8;
    static constexpr uint32_t kPropZoneFlags = 7008;
    // Zone flag bit: clear while the zone is locked to the record tap of a multiplying buffer.
    static constexpr uint32_t kZoneMultiplyFreeBit = 0x2;
    // Undo files kept per buffer: older ones leave the history and are deleted.
    static constexpr uint32_t kUndoHistoryKeep = 16;
    static constexpr float kMinRecTapSpeed = 0.25f;
    static constexpr float kMaxRecTapSpeed = 4.0f;
    void requestStartRecording(uint32_t b, uint32_t fade);
    void requestStopRecording(uint32_t b, uint32_t inputFade);
    void startRecording(uint32_t b, uint32_t fade);
    // `stopFrame` < 0: the current record index.
    void stopRecording(uint32_t b, uint32_t fadeOut, int64_t stopFrame);
    void startOverdub(uint32_t b, uint32_t rules);
    void stopOverdub(uint32_t b, uint32_t rules);
    void startReplace(uint32_t b, uint32_t rules);
    void stopReplace(uint32_t b, uint32_t rules);
    void startMultiply(uint32_t b, uint32_t rules);
    void requestMultiplyStop(uint32_t b);
    void stopMultiply(uint32_t b, uint32_t finish);
    void clearLoopForCurrBuffer(uint32_t b);
    void loopUndo(uint32_t b);
    void loopRedo(uint32_t b);
    void copyPostRecFadeOut(uint32_t b, ostrel_model::MediaBufferAudioNg* audio, uint32_t mix);
    void runRecStopRulesForBuffer(uint32_t b);
    // A saved pass joins the history (the newest kUndoHistoryKeep stay; the files of older
    // ones are handed to the dispatcher for deletion); the undo state is published.
    void addUndoFile(uint32_t b, ostrel_base::String* path);
    void publishUndoState(uint32_t b);
    void updateButtonEnableFlagForBuffer(uint32_t b, uint32_t mask, uint32_t on);
    // Sets or clears `mask` in the zone's flag word; a change is announced with the new word.
    void updateZoneFlag(uint32_t z, uint32_t mask, uint32_t on);
    // The multiply bit of every zone of buffer b, after "Loop Multiply" changed.
    void updateZoneMultiplyFlags(uint32_t b);
    // The frames of one quantisation step of the multiply stop ("Mult Buffer Quantize" 1..3),
    // 0 when the step is shorter than a frame, the tempo is not a usable number or the mode
    // quantises nothing.
    static uint64_t multiplyStopPeriod(int32_t mode, uint32_t loopLength, double tempo, double msPerSample,
                                       uint32_t beatsPerBar);
    // The buffer parameters of the looper (RecOn, Overdub, ...); false for any other id.
    bool looperParamChanged(uint32_t id, uint32_t b, const ostrel_base::ParamValue& oldValue,
                            const ostrel_base::ParamValue& value);
    // 1745 from the dispatcher: [buffer index] and the saved file's path.
    void handleRecordingSaved(ostrel_base::Event* event);
    // The record head of buffer b for one cycle of `frames` frames; `beatOffset` is the
    // cycle's beat in audio frames, -1 for none.
    // With `silent`, the frames pass as if the input held silence (frames the device played
    // past without a cycle).
    void recordHeadStep(uint32_t b, int32_t beatOffset, ostrel_model::RenderContext* context, uint32_t frames,
                        bool silent = false);
    // Every buffer's record head, with the beat the clock marked in this cycle. Frames the
    // device played past without a cycle (an xrun, seen as a jump of the cycle's sample time)
    // are passed first, as silence: a take keeps the length its bars give and a loop stays
    // where the clock is.
    void runRecordHeads(ostrel_model::RenderContext* context, uint32_t frames);
    // Frames between the sample time the last cycle ended at and this cycle's; 0 without a
    // valid sample time, on the first cycle, or for a jump of more than kMaxMissedSeconds (a
    // restarted device, not a missed cycle).
    uint32_t missedFrames(ostrel_model::RenderContext* context, uint32_t frames);
    static constexpr double kMaxMissedSeconds = 1.0;
    // Resampler phases and histories back to a fresh start (every record start).
    static void resetRecordHead(ostrel_model::BufferInfo* info);
    // Each interface tick: the framework's batch, then the waveform changes the heads made
    // (in steps of more than 100 frames) and the voices' play positions (1507).
    void sendPendingParamChanges() override;
    static constexpr uint32_t kPropPlayPositions = 1507;

private:
    void looperResetZoneForNewLoop(uint32_t z);
    void looperSwitchVoicesToAudio(uint32_t b, ostrel_model::MediaBufferAudioNg* audio);
    void looperRestoreFromFile(uint32_t b, ostrel_base::String* path);
    bool looperParamOn(uint32_t id, uint32_t b);
    double looperTempo(double* msPerSample, uint32_t* beatsPerBar);
    void looperReportWaveAndPositions(uint32_t b);
    // Per-cycle parts of the record head.
    // The cycle of a plain recording (speed 1 forwards, no feedback) that an earlier cycle
    // decided, while the parameters it was decided from are the same and the buffers and the
    // head's state allow it: false, with nothing changed that the whole cycle does not change
    // the same way, when they do not (recordHeadStep then goes the whole way).
    bool recordHeadSteadyPlain(ostrel_model::BufferInfo* info, ostrel_model::MediaBufferAudioNg* audio,
                               ostrel_model::MediaBufferAudio* head, int32_t beatOffset,
                               ostrel_model::RenderContext* context, uint32_t frames);
    // The record head's cycle the whole way (recordHeadStep without the steady plain cycle); kept
    // out of line so that a steady cycle does not pay for setting up this one.
    [[gnu::noinline]] void recordHeadCycle(ostrel_model::BufferInfo* info, ostrel_model::MediaBufferAudioNg* audio,
                                           ostrel_model::MediaBufferAudio* head, uint32_t b, int32_t beatOffset,
                                           ostrel_model::RenderContext* context, uint32_t frames, bool silent);
    uint32_t recordHeadMultiplyCopy(ostrel_model::BufferInfo* info, ostrel_model::MediaBufferAudioNg* audio,
                                    uint32_t b, uint32_t channel, float* head, uint32_t frames, uint32_t ri,
                                    bool publishPasses);

public:
    // --- slicing (RuzirIdavezeSlicing.cpp) and MIDI clips of slices (RuzirIdavezeMidiClip.cpp) ---
    // A slice list is an ArrayList of Floats: each slice's start in per cent of the buffer's
    // frames, ascending. The analysis runs on the dispatcher's thread over the frames the
    // buffer held when it was asked for; lists coming from another domain are bounded first.
    static constexpr uint32_t kSliceMode = 6014;
    static constexpr uint32_t kSliceNumSlices = 6015;
    static constexpr uint32_t kSliceSens = 6016;
    static constexpr uint32_t kSliceMinLength = 6017;
    static constexpr uint32_t kSliceNoteAssignMode = 6020;
    static constexpr uint32_t kSliceWithTail = 6028;
    static constexpr uint32_t kSliceLenInBeats = 6029;
    static constexpr uint32_t kSliceNoteAssignStart = 6030;
    static constexpr uint32_t kSliceNoteAssignChannel = 6031;
    static constexpr int32_t kSliceMaxStartNote = 120; // the top of "Slice Note Assign Start"
    static constexpr uint32_t kPropSliceRefused = 1095;
    static constexpr uint32_t kPropMidiClipPath = 1097;
    static constexpr uint32_t kMaxSlices = 64;
    static constexpr uint32_t kSliceBlockFrames = 1024;
    static constexpr float kSliceAttackMs = 0.1f;
    static constexpr float kSliceReleaseMs = 25.0f;
    static constexpr int32_t kSliceZoneType = 2;
    void runSliceAnalysis(uint32_t b, const ostrel_base::EntityId& requester);
    void reloadSliceAnalysis(uint32_t b, const ostrel_base::EntityId& requester);
    void saveSliceAnalysis(uint32_t b, ostrel_base::ArrayList* list);
    // False when refused (too many zones, or no record for b).
    bool applySliceEdits(uint32_t b, ostrel_base::ArrayList* list);
    void setupSliceZone(uint32_t b, uint32_t z, uint32_t slice, int32_t nam, int32_t startNote, int32_t channel,
                        int32_t tail, float startPct, float endPct);
    uint32_t countSliceZonesForBuffer(uint32_t b);
    // The note of slice i under note-assign mode 0 or 1 from `startNote`.
    static int32_t sliceNoteFor(int32_t nam, int32_t startNote, uint32_t i);
    // Dispatcher side.
    static ostrel_base::ArrayList* makeEqualSlices(ostrel_base::MemoryManager* mm, uint32_t b, uint32_t n);
    // Transient detection over the first `usedFrames` frames of channel 0; null without audio.
    static ostrel_base::ArrayList* runSliceAnalysisAuto(ostrel_base::MemoryManager* mm,
                                                        ostrel_model::EngineContext* context, uint32_t b,
                                                        ostrel_model::MediaBufferAudio* audio, uint32_t usedFrames,
                                                        uint32_t maxSlices, uint32_t minLenFrames, float sens);
    // A new list of the entries of `list` that are finite, within 0..100 and above the entry
    // before, at most kMaxSlices of them; null for anything that is not a list.
    static ostrel_base::ArrayList* boundedSliceList(ostrel_base::MemoryManager* mm, Object* list);
    // True while buffer b is being recorded into (its samples change under a reader).
    bool bufferIsRecording(uint32_t b);
    // A bounded copy of buffer b's saved list (it may come from a damaged file); null when
    // none is saved.
    ostrel_base::ArrayList* savedSliceList(uint32_t b);
    void writeMidiClipForBuffer(uint32_t b);
    void writeMidiClip(uint32_t b, ostrel_base::ArrayList* list);
    // The clip of the slices of `list` (bounded first) on buffer b; null without a record.
    ostrel_model::MidiClip* buildSliceClip(uint32_t b, ostrel_base::ArrayList* list);
    // Hands the clip to the dispatcher's export; the path it is written to, or null.
    ostrel_base::String* writeMidiEventListToTmpDir(uint32_t b, ostrel_model::MidiClip* clip, float beats);
    // 8022: the stored path and 1097 follow only a written file.
    void exportFileDone(ostrel_base::String* path, int32_t status) override;
    // The buffer a clip path made by this module names, or -1.
    int32_t bufferOfClipPath(const char* path);

private:
    // The record of b without making one; null past the list.
    ostrel_model::BufferInfo* existingBufferInfo(uint32_t b);
    // "<group>_<module>_" made safe for a file name.
    std::string clipNamePrefix();

public:
    // --- end of the looper ---

    // ===== zone and buffer editing (RuzirIdavezeEditing.cpp), modulation routes and mute
    // groups (RuzirIdavezeModulation.cpp) =====
    // Engine thread, between render passes: zones and buffers are numbered by their place in
    // the lists, and every edit keeps the zones' buffer numbers pointing at the same records.
    static constexpr uint32_t kEvDeleteZone = 1733;
    static constexpr uint32_t kEvDeleteBuffer = 1735;
    static constexpr uint32_t kEvMoveZone = 1737;
    static constexpr uint32_t kEvMoveBuffer = 1738;
    // A new zone at index numZones (its graph built now when `createGraph` and the module renders).
    uint32_t addNewZone(int32_t zoneType, uint32_t bufferIndex, uint32_t createGraph, float startPct, float endPct);
    // The zone's voices stop, a looper zone's buffer leaves beat sync, the record leaves the
    // list (and its mute group); the zones after it move down by one. Publishes 1090 when
    // `notify`. No record at `z`: nothing.
    void deleteZone(uint32_t z, uint32_t notify);
    // The buffer's record leaves the list and its audio goes back to the dispatcher; the zones
    // on it are silenced, detached and put on buffer 0, the zones on later buffers follow
    // their records down by one. Publishes 1092 when `notify`.
    void deleteBuffer(uint32_t b, uint32_t notify);
    // The record lands just before the one at `to` before the move, or last when `to` is at or
    // past the end.
    void moveZone(uint32_t from, uint32_t to);
    void moveBuffer(uint32_t from, uint32_t to);
    // Asks the dispatcher (1740) for a new multiply buffer when "Alloc Mult Buffer" is on and
    // "Mult Buffer Frac" is not 0.
    void reallocLoopMultiplyBuffer(uint32_t b);

    // Modulation: each zone has two buses; a bus routes one source node of every voice to a
    // destination mixer input or to the voice's synth-parameter input of that bus.
    static constexpr uint32_t kModSrc2 = 5043;
    static constexpr uint32_t kModDest1 = 5044;
    static constexpr uint32_t kModDest2 = 5045;
    static constexpr uint32_t kModAmount1 = 5046;
    static constexpr uint32_t kModAmount2 = 5047;
    static constexpr int32_t kSourceLfo1 = 1001;
    static constexpr int32_t kSourceLfo2 = 1002;
    static constexpr int32_t kSourceAmpEnv = 1003;
    static constexpr int32_t kSourceFilterEnv = 1004;
    static constexpr int32_t kSourceAftertouch = 1008;
    static constexpr int32_t kDestCutoff = 5001;
    static constexpr int32_t kDestSampleStart = 5004;
    static constexpr int32_t kDestTuning = 5007;
    static constexpr int32_t kDestCrossFade = 5020;
    static constexpr int32_t kDestLoopLength = 5021;
    static constexpr uint32_t kSynthParamSampleStart = 428;
    static constexpr uint32_t kSynthParamLoopLength = 630;
    static constexpr uint32_t kNumModBuses = 2;
    void setupModulation(int32_t source, int32_t destination, uint32_t bus, uint32_t z);
    void shutdownModulation(int32_t destination, uint32_t bus, uint32_t z);
    // Both buses of zone z wired from the zone's parameters (after its graph was built).
    virtual void initModulationForZone(uint32_t z);
    // A change of "Modulation Src/Dest/Amount 1/2": the bus rewired or its amount set; false
    // for any other id.
    bool modulationParamChanged(uint32_t id, uint32_t z, const ostrel_base::ParamValue& oldValue,
                                const ostrel_base::ParamValue& value);
    // The voice-list position of a source's node (0: none) and of a destination's mixer.
    uint32_t modSourceNodeIndex(int32_t source, uint32_t bus) const;
    uint32_t modDestMixerIndex(int32_t destination) const;
    // Mute groups: a zone is in the list of its "Zone Mute Group" only; groups outside 0..7
    // (a damaged file's value among them) touch no list.
    void muteGroupsAdd(int32_t group, uint32_t z);
    void muteGroupsRemove(int32_t group, uint32_t z);
    // "Zone Mute Group" of zone z went from `previous` to `group`.
    void muteGroupChanged(uint32_t z, int32_t previous, int32_t group);

private:
    void editMoveRecord(ostrel_base::ArrayList* list, uint32_t from, uint32_t to);
    void editRemoveFromMuteGroups(ostrel_model::ZoneInfo* zone);
    void editPublishRemoved(uint32_t propertyId, uint32_t index);

public:
    // ===== end of editing and modulation =====

    // ===== pad-grid pages (RuzirIdavezeGrid.cpp) =====
    // Ten pages, chosen with the scene buttons, play and shape the current zone from a pad
    // grid in rack edit. Each manager's page and the alternate-page choice of scene buttons 0
    // and 1 live in the module's record for that manager, so two grids can show different
    // pages. Engine thread, one entry at a time with render; presses set single LEDs or ask
    // the manager for a full redraw, parameter changes mark the grid for its next update.
    static constexpr uint32_t kLatch = 5004;
    static constexpr uint32_t kFilterCutoff = 5023;
    static constexpr uint32_t kFilterResonance = 5025;
    static constexpr uint32_t kFilterMode = 5026;
    static constexpr uint32_t kZoomStart = 5077;
    static constexpr uint32_t kZoomEnd = 5078;
    static constexpr uint32_t kPalindrome = 5079;
    static constexpr uint32_t kGridLengthMode = 5080;
    static constexpr uint32_t kLoopLengthNote = 5081;
    static constexpr uint32_t kGridPageStart = 0;
    static constexpr uint32_t kGridPagePlay = 1;
    static constexpr uint32_t kGridPageFilter = 2;
    static constexpr uint32_t kGridPageBuffer = 3;
    static constexpr uint32_t kGridPageZoom = 8;
    static constexpr uint32_t kGridPageSelect = 9;
    uint32_t hasGridPages(ostrel_model::GridRemote* manager) override;
    ostrel_model::ModuleRemoteInfo* createModuleRemoteInfo(ostrel_model::RemoteManager* manager) override;
    void gr_UpdateFullGrid(ostrel_model::GridRemote* manager, uint32_t* colours, uint32_t columns,
                           uint32_t rows) override;
    void getPageButtonColors(ostrel_model::GridRemote* manager, uint32_t* colours, uint32_t count) override;
    uint32_t gr_HandleGridPress(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                uint32_t* colour, uint32_t* style) override;
    uint32_t handleSceneBtn(ostrel_model::GridRemote* manager, uint32_t index, uint32_t pressed, uint32_t* colour,
                            uint32_t* style) override;
    void gr_ParamChanged(ostrel_model::RemoteManager* manager, uint32_t paramId, uint32_t index,
                         const ostrel_base::ParamValue& value) override;
    void gridPropertyChanged(ostrel_model::RemoteManager* manager, uint32_t propertyId, int32_t value) override;
    // Parameter changes of the sampler are never recorded as real-time automation.
    void recordRtaParam(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& value) override;
    // The page `manager` shows (0 without a record).
    uint32_t getGridPage(ostrel_model::GridRemote* manager);
    uint32_t isZoomPressHeld() const { return zoomPressHeld; }
    uint32_t getLoopLengthPadRow() const { return loopLengthPadRow; }
    uint32_t getLoopLengthPadCol() const { return loopLengthPadCol; }
    // Names a new zone ("Z%d" with the zone's number from 1); the drum-kit form names parts.
    virtual void nameNewZone(ostrel_model::ZoneInfo* zone, uint32_t z);

private:
    ostrel_model::ModuleRemoteInfo* gridPageRecord(ostrel_model::GridRemote* manager);
    // The zoom range of zone z: [start, end] when both are set and end lies above start,
    // else [0, 100].
    bool gridZoomRange(uint32_t z, float* low, float* high);
    void gridSet(uint32_t id, uint32_t z, const ostrel_base::ParamValue& value);
    void gridDrawStart(uint32_t* colours, uint32_t z);
    void gridDrawPlay(uint32_t* colours);
    void gridDrawFilter(uint32_t* colours, uint32_t z);
    void gridDrawBuffer(uint32_t* colours, uint32_t z);
    void gridDrawZoom(uint32_t* colours, uint32_t z);
    void gridDrawSelect(uint32_t* colours);
    void gridPressStart(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t z);
    void gridPressPlay(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed);
    void gridPressFilter(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t z);
    void gridPressBuffer(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t z);
    void gridPressZoom(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t z);
    void gridPressSelect(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column);
    uint32_t zoomPressHeld = 0;
    uint32_t loopLengthPadRow = 0;
    uint32_t loopLengthPadCol = 0;

public:
    // ===== end of the pad-grid pages =====

    // Public for the object factory; the drum-kit form derives from the sampler.
    RuzirIdaveze() = default;

private:
    void buildVoice(ostrel_base::MemoryManager* mm, ostrel_model::EngineContext* context, ostrel_node::NodeGraph* graph,
                    ostrel_node::PolyNode* poly, uint32_t speedPitchMode, bool* ok);
    void setVoiceSample(ostrel_node::SynthNode* voice, uint32_t z);
    void setVoiceModConstants(ostrel_node::SynthNode* voice, uint32_t z, ostrel_event::MidiEvent* noteEvent);
    void routeMidi(ostrel_model::MediaBuffer* in, uint32_t ctlFrames);
    void routeNoteOn(ostrel_event::MidiEvent* event, uint32_t frame);
    void renderZones(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* const* outs);
    void sendZoneMeter(uint32_t z, ostrel_model::ZoneInfo* zone, ostrel_model::RenderContext* context);
    void sendPortMeters();
    void zoneParamChanged(uint32_t id, uint32_t z, const ostrel_base::ParamValue& oldValue,
                          const ostrel_base::ParamValue& value);
    bool zoneNodeParamChanged(uint32_t id, uint32_t z, float value);
    void bufferParamChanged(uint32_t id, uint32_t b, const ostrel_base::ParamValue& oldValue,
                            const ostrel_base::ParamValue& value);
    void globalParamChanged(uint32_t id, uint32_t index, const ostrel_base::ParamValue& value);
    void coarseTuneChanged(uint32_t z, float value);
    void boundsChanged(uint32_t id, uint32_t z, float value);
    void zoneTypeChanged(uint32_t z, int32_t type, int32_t previous);
    void triggerZone(uint32_t z, int32_t on);
    void publishCurrent(uint32_t propertyId, int32_t value);
    void updateMasterGain();
    // Store and queue, no change handling.
    void storeAndQueue(uint32_t id, uint32_t index, const ostrel_base::ParamValue& value);
    // getIndexedParamById past its fast path: missing records, undefined entries, globals.
    __attribute__((noinline)) ostrel_base::ParamValue getIndexedParamChecked(uint32_t paramId, uint32_t index);
    bool parkForRelease(ostrel_model::MediaBufferAudioNg* old);
    void sendToHub(uint32_t type, Object* first, Object* second);
    void freeAudio(ostrel_model::MediaBufferAudio* audio);
    void dropReply(ostrel_base::Event* event, ostrel_model::MediaBufferAudio* audio, const char* why);
    void handleAudioFileReply(ostrel_base::Event* event);
    void handleBlankReply(ostrel_base::Event* event);
    void handleMultiplyReply(ostrel_base::Event* event);
    void publish(uint32_t propertyId, uint32_t bufferIndex, Object* value);
    void presetNewBufferForMode(uint32_t bufferIndex);
    double engineSampleRate() const;

    uint32_t runWord0 = 0;
    uint32_t majorMode = 0;
    uint32_t loopBoundsGuard = 0;
    uint32_t runWord1 = 0;
    uint32_t tuneFromPartsGuard = 0;
    uint32_t speedFromTuneGuard = 0;
    uint32_t applyingSliceEdits = 0;
    ostrel_base::ArrayList* zoneInfoList = nullptr;
    ostrel_base::ArrayList* bufferInfoList = nullptr;
    ostrel_base::ArrayList* delayedReleaseList = nullptr;
    uint32_t numBuffers = 1;
    uint32_t numZones = 1;
    int32_t currZoneIndex = 0;
    int32_t currBufferIndex = 0;
    float masterGain = 0.0f;
    float appliedMasterGain = 0.0f;
    // The control frame of the note being routed to a zone (0 outside the routing).
    uint32_t noteFrame = 0;
    // Frames missed right before this cycle (see missedFrames).
    uint32_t cycleGapFrames = 0;
    // The sample time the last cycle ended at (-1: none yet).
    double headSampleTime = -1.0;
    ostrel_base::ArrayList* muteGroupLists = nullptr;
    float nextBufferColorHue = 42.0f;
    uint32_t runWord2 = 0;
    bool tornDown = false;
    VoiceNodeTable voiceNodes;
    // Zones whose missing record under a live render was logged already (bit per zone).
    uint64_t missingZoneLogged[2] = {0, 0};
    // Zones whose missing graph was logged already.
    uint64_t missingGraphLogged[2] = {0, 0};
    // The store of the record at each of the first list indexes (null: no record), so that a
    // parameter read by index reaches the values without going through the list and the
    // record. Indexes past the table take the lists.
    const ostrel_base::ParamValueArray* zoneStores[kStoreTableSize] = {};
    const ostrel_base::ParamValueArray* bufferStores[kStoreTableSize] = {};
};

} // namespace ostrel_module
