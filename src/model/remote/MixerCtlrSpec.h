#pragma once
// The set-up of a mixer surface (set-up types 14 to 17): faders, knobs and buttons over MIDI or
// OSC that drive the session's stacks as mixer channels (volume, pan, mute, solo, two aux
// sends, audio record, playlist-loop exit, preset steps) and the main and alternate outputs.
// Channels come in banks; a new spec holds an empty description for every control of its
// form (4 or 8 channels), and makes the mixer dispatch and the mixer manager.
//
// Keys: 1..6 the outputs, 50..55 the banks, 100..323 sixteen channels per family.
//
// Threads: the domain that holds it (dispatcher or engine); other domains get clones.

#include "model/remote/ControllerSpec.h"

namespace ostrel_model {

class MixerCtlrSpec : public ControllerSpec {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mxcs");
    static constexpr const char* kClassName = "MixerCtlrSpec";
    static constexpr uint32_t kMixSegmentSize = 8 + 4;
    static constexpr uint32_t kMidiForm = 4006;
    static constexpr uint32_t kOscForm = 4500;
    static constexpr uint32_t kMaxMixerKey = 323;
    static constexpr uint32_t kChannelsPerFamily = 16;

    // Output and bank keys.
    static constexpr uint32_t kKeyMasterVolume = 1;
    static constexpr uint32_t kKeySetBank1 = 50;
    static constexpr uint32_t kKeySetBank4 = 53;
    static constexpr uint32_t kKeyPrevBank = 54;
    static constexpr uint32_t kKeyNextBank = 55;
    // First key of each channel family.
    static constexpr uint32_t kKeyVolume = 100;
    static constexpr uint32_t kKeyPan = 116;
    static constexpr uint32_t kKeyMute = 132;
    static constexpr uint32_t kKeySolo = 148;
    static constexpr uint32_t kKeyAux1 = 164;
    static constexpr uint32_t kKeyAux2 = 180;
    static constexpr uint32_t kKeyAudioRec = 196;
    static constexpr uint32_t kKeyExitLoop = 228;
    static constexpr uint32_t kKeyUnused = 260;
    static constexpr uint32_t kKeyPrevPreset = 292;
    static constexpr uint32_t kKeyNextPreset = 308;

    // Parameter ids of the commands.
    static constexpr uint32_t kParamMute = 58;
    static constexpr uint32_t kParamSolo = 113;
    static constexpr uint32_t kParamPan = 209;
    static constexpr uint32_t kParamAux = 228;
    static constexpr uint32_t kParamVolume = 437;
    static constexpr uint32_t kParamMainVolume = 695;
    static constexpr uint32_t kParamAltVolume = 751;
    static constexpr uint32_t kParamMainMute = 752;
    static constexpr uint32_t kParamAltMute = 753;
    static constexpr uint32_t kParamMainRec = 754;
    static constexpr uint32_t kParamAltRec = 755;
    static constexpr uint32_t kParamAudioRec = 756;
    static constexpr uint32_t kParamExitLoop = 758;
    static constexpr uint32_t kParamPrevPreset = 763;
    static constexpr uint32_t kParamNextPreset = 764;
    static constexpr uint32_t kParamUnused = 765;

    // An empty spec (no descriptions, form 0), as a stream reader makes it.
    static MixerCtlrSpec* create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<MixerCtlrSpec>(mm); }
    // A new spec of `channelsPerBank` channels (4 or 8) in form `eventKind` with its defaults.
    static MixerCtlrSpec* create(ostrel_base::MemoryManager* mm, uint32_t channelsPerBank, uint32_t eventKind);

    // --- ControllerSpec ---
    MixerCtlrSpec* clone() override;
    RemoteDispatchInterface* createRemoteDispatch(uint32_t broadcast, ostrel_base::HashMap* sources,
                                                  ostrel_base::HashMap* destinations, ostrel_base::Object* ref1,
                                                  ostrel_base::Object* ref2) override;
    RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t index,
                                                ostrel_base::Object* ref1, ostrel_base::Object* ref2) override;
    ostrel_base::String* descriptionForKey(uint32_t key) override;
    uint32_t needsMidiOutput() override { return 0; }
    uint32_t getIoMode() override { return 0; }
    uint32_t getNavIoType() override { return eventKind == kMidiForm ? 1 : 2; }
    uint32_t getEditIoType() override { return 0; }
    uint32_t usesMidiChannel() override { return eventKind == kMidiForm ? 1 : 0; }
    uint32_t maxEventKey() const override { return kMaxMixerKey; }

    // The parameter a key commands, with its index and channel; 0 (and 0, 0) outside the table.
    static uint32_t paramForKey(uint32_t key, uint32_t* index, uint32_t* channel);
    // The command value of `event` on `key` (see the .cpp); controlKind gets the description's kind.
    float valueForEvent(ostrel_base::Event* event, uint32_t key, uint32_t* controlKind);

    uint32_t getEventKind() const { return eventKind; }
    uint32_t getChannelsPerBank() const { return channelsPerBank; }

    // --- Object ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kMixSegmentSize; }
    uint32_t streamSize() override { return ControllerSpec::streamSize() + kMixSegmentSize; }
    void print() override;

private:
    void setupDefaultMidiMetas();
    void setupDefaultOscMetas();
    void setChannelDefaults(uint32_t family, bool osc);

    uint32_t channelsPerBank = 0;
    uint32_t eventKind = 0;
};

} // namespace ostrel_model
