#pragma once
// The phrase sequencer: a module that keeps its sequence as events per step (SeqData) and hands
// its panel a copy of it (property 1701), which the panel's sequence view draws. It is not one of
// the step sequencers: it has the sequencer parameters (a list of its own), a clock input and a
// MIDI output, but no step clock and no rendering; its render does nothing, its output stays
// silent and its parameters only store their values. Each production set-up builds a fresh
// phrase of three notes and publishes a copy to the subscribers of 1701; streams and clones carry
// no phrase.
//
// Offered in the catalogue only when the user default "EnablePhraseSeq" reads YES.
//
// Threads: the module's own domain (the engine) builds, replaces and copies the phrase; the
// panel works on its copy.

#include "module/ModuleKit.h"

#include <cstdint>

namespace ostrel_model {
class SeqData;
}

namespace ostrel_module {

class PhraseSeq : public ModuleKit<PhraseSeq> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pseq");
    static constexpr const char* kClassName = "PhraseSeq";
    static constexpr uint32_t kSegmentSize = 8;

    // --- the module type's definition ---
    // The definition's own identifier; the catalogue registers the type as kCatalogueRefStr.
    static constexpr const char* kRefStr = "Ostl_PSeq";
    static constexpr const char* kCatalogueRefStr = "Ostl_PhraseSeq";
    static constexpr const char* kName = "Phrase Seq";
    static constexpr const char* kShortName = "PhraseSeq";
    static constexpr const char* kProtoName = "PhraseSeqProto";
    static constexpr const char* kCtlrClassName = "ZCPhraseSeqCtlr";
    static constexpr uint32_t kClockInPortId = 28;
    static constexpr uint32_t kMidiOutPortId = 188;
    // The Stripe Pattern row's id in this type (the step sequencers use 515).
    static constexpr uint32_t kStripePatternId = 0x100203;

    // --- the phrase ---
    static constexpr uint32_t kPropSeqData = 1701;
    static constexpr uint32_t kPhraseEventType = 4001;
    static constexpr float kPhraseFirstNote = 60.0f;
    static constexpr uint32_t kPhraseNotes = 3;
    static constexpr float kPhraseArg = 0.5f;

    // create, createStoredDefault, cast, clone and print come with the module kit; a clone has
    // the parameter values and no phrase.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object and lifecycle ---
    void init(uint32_t autorelease) override;
    void initSelf() override;
    void deInit() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }

    // --- module protocol ---
    // The events the step sequencers handle themselves are ignored; every other goes to the
    // standard handler (property requests among them).
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    // 1701: a copy of the phrase, or none before the first production set-up.
    ostrel_base::Object* getProperty(uint32_t propertyId, ostrel_base::Object* args) override;
    // Builds a new three-note phrase, replacing the one held, and hands the subscribers of 1701 a
    // copy of it.
    void initProdData() override;
    void paramWasSet(uint32_t, uint32_t, const ostrel_base::ParamValue&, const ostrel_base::ParamValue&) override {}
    void locateToBeat(double beat) override { seqLocate(beat); }
    void render(ostrel_model::RenderContext*) override {}
    // Values a controller sends in normalised form are not taken.
    void setParamFromNormalized(uint32_t, uint32_t, float) override {}

    virtual void seqReset() { reset(); }
    virtual void seqLocate(double) {}

    ostrel_model::SeqData* getSeqData() const { return seqData; }
    // Retains `data` (or none) and releases the phrase held before.
    void setSeqData(ostrel_model::SeqData* data);

    // Whether the step sequencers' base handles event `code` itself (this type ignores those).
    static bool isSequencerEvent(uint32_t code);

private:
    ostrel_model::SeqData* seqData = nullptr;
};

} // namespace ostrel_module
