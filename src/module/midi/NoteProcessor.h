#pragma once
// NoteProcessor: each note-on passes with a probability; its pitch is scaled about a centre
// note, offset and randomised, its velocity likewise, and its note-off goes to the pitch that
// was played (NoteMapModule's tracker). The input's notes are muted or passed beside the
// processed ones. The random numbers come from the module's own seeded generator, so a seed
// replays the same choices for the same input.
// NoteCloud: a parameter set for clouds of random notes; its render sends nothing.
//
// Threads: as NoteMapModule.

#include "module/midi/MidiProcBase.h"

namespace ostrel_base {
class RandomNumber;
}

namespace ostrel_module {

class NoteProcessor : public ProcType<NoteProcessor, NoteMapModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("npro");
    static constexpr const char* kClassName = "NoteProcessor";
    static constexpr const char* kRefStr = "Ostl_NoteProcessor";
    static constexpr const char* kName = "Note Processor";
    static constexpr const char* kShortName = "NoteProcessor";
    static constexpr const char* kProtoName = "NoteProcessorProto";
    static constexpr const char* kCtlrClassName = "ZCNoteProcessorCtlr";

    static constexpr uint32_t kMuteParam = 58;
    static constexpr uint32_t kMuteInputParam = 279;
    static constexpr uint32_t kSeedParam = 280;
    static constexpr uint32_t kProbabilityParam = 298;
    static constexpr uint32_t kPitchScaleParam = 299;
    static constexpr uint32_t kPitchOffsetParam = 300;
    static constexpr uint32_t kPitchRandomParam = 301;
    static constexpr uint32_t kPitchCenterParam = 303;
    static constexpr uint32_t kVelocityScaleParam = 57;
    static constexpr uint32_t kVelocityOffsetParam = 305;
    static constexpr uint32_t kVelocityRandomParam = 306;
    static constexpr uint32_t kVelocityCenterParam = 308;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Setting Seed (to any value, the same one included) restarts the generator from it.
    void setParamById(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& value, uint32_t notify,
                      uint64_t source, uint32_t flags) override;
    void fileWasLoaded(ostrel_base::MemoryManager* mm) override;
    ostrel_base::RandomNumber* getGenerator() const { return generator; }

protected:
    void resetState() override;
    bool silenced() override;
    bool passesWhenSilenced() override;
    void beginCycle() override;
    void noteOn(ostrel_event::MidiEvent* event, ostrel_model::MediaBuffer* out, uint32_t frame) override;

private:
    ostrel_base::RandomNumber* generator = nullptr; // retained
    struct Cycle {
        double pitchScale, pitchOffset, pitchRandom, pitchCenter;
        double velScale, velOffset, velRandom, velCenter;
        double probability;
        int32_t muteInput;
    } cyc{};
};

class NoteCloud : public ProcType<NoteCloud> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mcld");
    static constexpr const char* kClassName = "NoteCloud";
    static constexpr const char* kRefStr = "Ostl_NoteCloud";
    static constexpr const char* kName = "Note Cloud";
    static constexpr const char* kShortName = "NoteCloud";
    static constexpr const char* kProtoName = "NoteCloudProto";
    static constexpr const char* kCtlrClassName = "ZCNoteCloudCtlr";

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // Not linked into the group's MIDI chain.
    void autoConnect() override {}
    // Nothing is read or written, with or without Bypass.
    void render(ostrel_model::RenderContext*) override {}
};

} // namespace ostrel_module
