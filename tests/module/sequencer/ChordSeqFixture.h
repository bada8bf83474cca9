#pragma once
// Chord sequencers on the real master clock (MonoNote's fixture: 120 bpm, 48 kHz, control
// rate 8, 750 control frames a sixteenth step), with the chord library the dispatcher builds
// delivered the way the dispatcher answers property 6020: a property-changed message holding
// a copy. Library orders can be changed to stand for a library that moved its chords.

#include "module/sequencer/MonoNoteFixture.h"

#include "base/Command.h"
#include "base/Integer.h"
#include "base/String.h"
#include "engine/dispatcher/ChordLibraryData.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/Chord.h"
#include "model/framework/ChordFamily.h"
#include "model/framework/TaggedMap.h"
#include "module/sequencer/ChordSeq.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ostrel_chord_test {

using namespace ostrel_mono_test;
using ostrel_base::ArrayList;
using ostrel_base::String;
using ostrel_model::Chord;
using ostrel_model::ChordFamily;
using ostrel_model::TaggedMap;
using ostrel_module::ChordSeq;
using CS = ostrel_module::ChordSeq;

class ChordSeqTest : public MonoNoteTest {
protected:
    // The built-in library, in the dispatcher's order, or with its families and each family's
    // chords reversed.
    ArrayList* library(bool reversed = false)
    {
        ArrayList* list = ArrayList::create(mm, 8);
        const auto& table = ostrel_model::chordLibraryTable();
        for (size_t i = 0; i < table.size(); ++i) {
            const auto& spec = table[reversed ? table.size() - 1 - i : i];
            ChordFamily* family = ChordFamily::create(mm);
            family->setNameFromText(spec.name);
            for (size_t c = 0; c < spec.chords.size(); ++c) {
                const auto& cs = spec.chords[reversed ? spec.chords.size() - 1 - c : c];
                Chord* chord = Chord::create(mm, String::create(mm, cs.name));
                for (int32_t v : cs.intervals)
                    chord->addInterval(v);
                family->addChord(chord);
            }
            list->add(family);
        }
        return list;
    }

    // The dispatcher's answer to the module's request.
    void deliver(ChordSeq* c, ArrayList* lib)
    {
        c->handleEvent(ostrel_event::PropertyChangedMessage::create(mm, {1, 0, 1, 1}, c->getEntityId(),
                                                                     CS::kPropChordLibrary, nullptr, lib),
                       nullptr, nullptr);
        engine->drainAutoreleasePool();
    }

    // A chord sequencer of sixteenth steps with GateLen `gate` and the library delivered.
    ChordSeq* makeChord(float gate = 0.5f, bool withLibrary = true)
    {
        ostrel_model::ModuleMeta* meta = engine->lookupModuleMetaByRef(String::create(mm, CS::kRefStr));
        ChordSeq* c = setUp(ChordSeq::create(mm), meta, "Chords");
        c->setIntParam(CS::kStepLengthMode, 1);
        for (uint32_t i = 0; i < 16; ++i) {
            c->setIndexedFloatParam(CS::kStepLen, i, 1.0f);
            c->setIndexedFloatParam(CS::kGateLen, i, gate);
        }
        sent[c];
        if (withLibrary)
            deliver(c, library());
        return c;
    }

    // A command of the panel's (row resets, step edits).
    void send(ChordSeq* c, uint32_t code)
    {
        c->handleEvent(ostrel_base::Command::create(mm, c->getEntityId(), c->getEntityId(), code, 0), nullptr, nullptr);
        engine->drainAutoreleasePool();
    }

    // A write as a panel makes it: through the framework, the handlers run.
    void set(ChordSeq* c, uint32_t id, uint32_t step, int32_t v)
    {
        c->setParamById(id, step, ParamValue::fromInt(v), 1, 0, ostrel_model::StandardModule::kFromController);
    }
    void setF(ChordSeq* c, uint32_t id, uint32_t step, float v)
    {
        c->setParamById(id, step, ParamValue::fromFloat(v), 1, 0, ostrel_model::StandardModule::kFromController);
    }

    // A value stored as a damaged file or another module could leave it: no handler runs.
    void store(ChordSeq* c, uint32_t id, uint32_t step, int32_t v)
    {
        c->setIndexedIntParamByOffset(CS::chordParamOffset(id) >= 0 ? CS::chordParamOffset(id)
                                                                     : c->getModuleMeta()->getOffsetForParamId(id),
                                      step, v);
    }
    void storeF(ChordSeq* c, uint32_t id, uint32_t step, float v)
    {
        c->setIndexedFloatParamByOffset(CS::chordParamOffset(id) >= 0 ? CS::chordParamOffset(id)
                                                                       : c->getModuleMeta()->getOffsetForParamId(id),
                                        step, v);
    }

    std::vector<float> adjusted(ChordSeq* c, uint32_t step)
    {
        std::vector<float> v;
        for (uint32_t k = 0; k < CS::kMaxNotes; ++k) {
            const float n = c->getIndexedFloatParam(CS::kChordAdjNote1 + k, step);
            if (n > -1000.0f)
                v.push_back(n);
        }
        return v;
    }
    std::vector<float> notes(ChordSeq* c, uint32_t step)
    {
        std::vector<float> v;
        for (uint32_t k = 0; k < CS::kMaxNotes; ++k) {
            const float n = c->getIndexedFloatParam(CS::kChordNote1 + k, step);
            if (n > -1000.0f)
                v.push_back(n);
        }
        return v;
    }
    std::string tagName(ChordSeq* c, uint32_t step)
    {
        auto* s = dynamic_cast<String*>(c->getChordTagMap()->getItem(c->getIndexedIntParam(CS::kChordTag, step)));
        return s ? s->getChars() : "(none)";
    }

    // (frame, note) of every event of `type` sent, in order.
    std::vector<std::pair<uint64_t, float>> events(ChordSeq* c, uint32_t type)
    {
        std::vector<std::pair<uint64_t, float>> v;
        for (const MonoOut& e : ofType(c, type))
            v.push_back({std::get<0>(e), std::get<3>(e)});
        return v;
    }
    // The note numbers sent in [from, to).
    std::vector<float> notesIn(ChordSeq* c, uint32_t type, uint64_t from, uint64_t to)
    {
        std::vector<float> v;
        for (const auto& [f, n] : events(c, type))
            if (f >= from && f < to)
                v.push_back(n);
        return v;
    }
};

} // namespace ostrel_chord_test
