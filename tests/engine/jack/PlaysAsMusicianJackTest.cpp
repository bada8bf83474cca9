// The application played as a musician plays it, on a real JACK server: booted as `main` boots
// it, everything asked from the interface domain as the interface asks it. A new project; a
// MonoNote of sixteenths and a Sample Synth that plays a sine made with sox go into Stack 1
// (inserted, their parameters set and the MonoNote's notes routed to the synth, as the
// interface sends those edits); the app's JACK outputs, audio and MIDI, go to a recording
// client of the test's own. Play on the master clock: the notes come out on the beat grid to
// the frame, and the synth sounds on the notes and is silent between them. Stop while a note
// sounds: the note ends at once and the sound dies away. Saved, closed and opened again from
// its file, the project plays the same notes.
//
// The server's period is set (jack_bufsize) before the app boots, so the app starts at it, as
// it would on a machine set up that way.
#include "base/BaseFixture.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/ParamChangeCommand.h"
#include "event/PropertyCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/framework/Port.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "plat/midi/MidiClient.h"
#include "module/audio/AudioPlayer.h"
#include "module/audio/SampleModule.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/MonoNote.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackRecorder.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_musician_test {

using namespace ostrel_base;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_event::ParamChangeCommand;
using ostrel_event::PropertyCommand;
using ostrel_model::Group;
using ostrel_model::Module;
using ostrel_model::Port;
using ostrel_model::Session;
using ostrel_module::AudioPlayer;
using ostrel_module::GrooveClock;
using ostrel_module::MonoNote;

constexpr uint32_t kMusicianSaveReply = 1039; // the engine's 1038, answered by the AU helper on the way
constexpr uint64_t kMusicianSettleCycles = 20;
constexpr double kMusicianTempo = 120.0;
// Frames of one sixteenth at kMusicianTempo: the step grid.
constexpr uint64_t musicianStepFrames(uint32_t sampleRate) { return uint64_t(sampleRate * 60.0 / kMusicianTempo / 4.0); }
// The pattern: sixteen steps of sixteenths, half gates, a line up and down over base note 60
// in which no two neighbouring steps share a pitch (so that, legato, every note-off names the
// note it ends); the muted steps play nothing.
constexpr uint32_t kMusicianSteps = 16;
constexpr float kMusicianStepValues[kMusicianSteps] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 12, 11, 9, 7, 5, 4, 2};
constexpr bool kMusicianMuted[kMusicianSteps] = {false, false, false, true, false, false, false, false,
                                                 false, false, false, true, false, false, false, false};
constexpr float kMusicianGate = 0.5f;
constexpr uint8_t kMusicianBaseNote = 60;
constexpr int kMusicianPlayMs = 3000;
// Louder than this is sound; quieter is silence (the synth's voices end in true zeros).
constexpr float kMusicianSilence = 1.0e-4f;
constexpr float kMusicianSound = 1.0e-2f;
// Frames the synth's release may take after a note-off before it must be silent.
constexpr uint64_t kMusicianReleaseFrames = 1000;
// Frames before the next step left out of a silence check: the MIDI grid is checked to the
// frame elsewhere, the sound only has to be there and gone.
constexpr uint64_t kMusicianAttackMargin = 256;

std::string musicianText(Object* s)
{
    auto* str = dynamic_cast<String*>(s);
    return str ? str->getChars() : "(none)";
}

std::string musicianId(const EntityId& id)
{
    char text[32];
    return id.format(text, sizeof text);
}

bool musicianFileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

bool isNoteOn(const ostrel_test::RecordedMidi& m) { return m.size == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0; }
bool isNoteOff(const ostrel_test::RecordedMidi& m)
{
    return m.size == 3 && ((m.bytes[0] & 0xF0) == 0x80 || ((m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] == 0));
}

// One played note: its note-on and the note-off that ended it (-1 when none came).
struct PlayedNote {
    uint8_t note = 0;
    uint64_t on = 0;
    int64_t off = -1;
};

// The notes of `midi` whose note-on lies in [from, to), each paired with the first later
// note-off of its pitch.
std::vector<PlayedNote> notesIn(const std::vector<ostrel_test::RecordedMidi>& midi, uint64_t from, uint64_t to)
{
    std::vector<PlayedNote> notes;
    for (size_t i = 0; i < midi.size(); ++i) {
        if (!isNoteOn(midi[i]) || midi[i].frame < from || midi[i].frame >= to)
            continue;
        PlayedNote n{midi[i].bytes[1], midi[i].frame, -1};
        for (size_t j = i + 1; j < midi.size() && n.off < 0; ++j)
            if (isNoteOff(midi[j]) && midi[j].bytes[1] == n.note)
                n.off = int64_t(midi[j].frame);
        notes.push_back(n);
    }
    return notes;
}

class PlaysAsMusicianJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>,
                                public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        JackServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* program : {"sox", "jack_bufsize", "jack_connect"})
            if (!ostrel_test::haveProgram(program))
                OSTREL_JACK_UNAVAILABLE(std::string(program) + " is not installed");
        // The period the app is to start at, before it boots.
        const ostrel_test::PeerResult resize = ostrel_test::runJackPeer({"jack_bufsize", std::to_string(GetParam())});
        ASSERT_EQ(resize.exitStatus, 0) << resize.output;
        // The musician's ears are there before the app starts, as a sound card and a MIDI
        // instrument would be.
        std::string why;
        ASSERT_TRUE(recorder.open("musician-ears", kRecorderAudioPorts, 120.0, 4096, &why)) << why;
        ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>::SetUp();
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cout << recorder.describeMissed(uint64_t(std::max<int64_t>(recorder.firstFrame(), 0))) << "\n";
        recorder.close();
        ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>::TearDown();
    }
    // The interface's port menu: `paramId` of `module` refers to the port (type, direction,
    // index among the module's ports of that type and direction) of the module `to`.
    void addPortRef(const EntityId& module, uint32_t paramId, uint32_t type, uint32_t direction, int16_t index,
                    const EntityId& to)
    {
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
            return ParamChangeCommand::createAddPortRef(
                mm, ui, module, paramId,
                ParamValue::fromPortRef(uint8_t(type), uint8_t(direction), index, int16_t(to.id)), 0);
        });
    }

    // The engine's group named `name`, and the first module of a group whose name starts with
    // `prefix` (read from the test thread while no edit of the project's structure is under way).
    Group* engineGroup(const std::string& name)
    {
        Session* session = engine->getFirstSession();
        for (uint32_t g = 0; session && g < session->getNumGroups(); ++g)
            if (musicianText(session->getGroupAt(g)->getName()) == name)
                return session->getGroupAt(g);
        return nullptr;
    }
    Module* engineModule(const std::string& groupName, const std::string& prefix)
    {
        Group* group = engineGroup(groupName);
        for (uint32_t m = 0; group && m < group->getNumModules(); ++m)
            if (musicianText(group->getModuleAt(m)->getName()).rfind(prefix, 0) == 0)
                return group->getModuleAt(m);
        return nullptr;
    }
    std::string describeEngine()
    {
        std::ostringstream out;
        Session* session = engine->getFirstSession();
        for (uint32_t g = 0; session && g < session->getNumGroups(); ++g) {
            Group* group = session->getGroupAt(g);
            out << "group " << musicianText(group->getName()) << " " << musicianId(group->getEntityId()) << "\n";
            for (uint32_t m = 0; m < group->getNumModules(); ++m)
                out << "  " << musicianText(group->getModuleAt(m)->getName()) << " "
                    << musicianId(group->getModuleAt(m)->getEntityId()) << "\n";
        }
        return out.str();
    }
    GrooveClock* masterClock() { return GrooveClock::cast(engineModule("Clock", "Master Clock")); }

    EntityId newProject(const char* name)
    {
        Session* session = newRenderedProject(name, kMusicianSettleCycles);
        return session ? session->getEntityId() : EntityId{};
    }

    // Inserts a module of type `refStr` at `index` of the group `group`, as the interface's
    // module menu does; its id once the interface heard of it and the engine holds it.
    EntityId insertModule(const EntityId& group, const char* refStr, int32_t index, const std::string& namePrefix)
    {
        const size_t from = inbox.entries.size();
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
            ModelEditCommand* cmd =
                ModelEditCommand::create1201(mm, ui, hub, String::create(mm, refStr), group, 0);
            cmd->setIndex(index);
            return cmd;
        });
        EntityId id{};
        const bool heard = pumpUntil([&] {
            id = inbox.moduleAddedSince(from, namePrefix);
            return !(id == EntityId{}) && engineModule("Stack 1", namePrefix) != nullptr;
        });
        EXPECT_TRUE(heard) << refStr << " was not inserted\n" << describeEngine() << logs.take();
        return id;
    }

    // Plays the master clock from the interface; false when the engine does not report it
    // running.
    bool setClockRunning(bool run)
    {
        GrooveClock* clock = masterClock();
        if (!clock)
            return false;
        setParam(clock->getEntityId(), GrooveClock::kClockRunState, 0, ParamValue::fromInt(run ? 1 : 0));
        return pumpUntil([&] { return (clock->isRunning() != 0) == run; });
    }

    // Waits until the recorder holds frames up to `frame`.
    bool recordedUntil(uint64_t frame)
    {
        return pumpUntil([&] { return recorder.endFrame() >= frame; });
    }

    // Connects every JACK output of the app to the recorder: its audio outputs in turn to the
    // recorder's audio inputs, its MIDI outputs to the recorder's MIDI input.
    void connectAppToRecorder()
    {
        // Each port, then its properties ("output," ...) and its type on indented lines.
        const ostrel_test::PeerResult listed = ostrel_test::runJackPeer({"jack_lsp", "-p", "-t"});
        ASSERT_EQ(listed.exitStatus, 0) << listed.output;
        appPorts = listed.output;
        struct Listed {
            std::string name;
            bool output = false, audio = false, midi = false;
        };
        std::vector<Listed> ports;
        std::istringstream lines(listed.output);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line[0] != '\t') {
                ports.push_back({line});
                continue;
            }
            if (ports.empty())
                continue;
            ports.back().output |= line.find("output,") != std::string::npos;
            ports.back().audio |= line.find("audio") != std::string::npos;
            ports.back().midi |= line.find("midi") != std::string::npos;
        }
        const std::string app = std::string(ostrel_model::Dispatcher::kMidiClientName) + ":";
        uint32_t a = 0, m = 0;
        for (const Listed& p : ports) {
            if (p.name.rfind(app, 0) != 0 || !p.output || (p.audio && a >= kRecorderAudioPorts))
                continue;
            const std::string to = p.audio ? recorder.audioPortName(a++) : recorder.midiPortName();
            m += p.midi;
            // The app may have connected its MIDI output to the new destination already.
            const ostrel_test::PeerResult r = ostrel_test::runJackPeer({"jack_connect", p.name, to});
            const ostrel_test::PeerResult c = ostrel_test::runJackPeer({"jack_lsp", "-c", p.name});
            ASSERT_NE(c.output.find("   " + to), std::string::npos)
                << p.name << " -> " << to << ": " << r.output << c.output << appPorts;
        }
        ASSERT_GE(a, 1u) << "the app has no JACK audio output\n" << appPorts;
        ASSERT_GE(m, 1u) << "the app has no JACK MIDI output\n" << appPorts;
    }

    // Every step's length, gate, value and mute, as the step editor sends them; `allOn`
    // unmutes every step.
    void setPattern(const EntityId& mono, float gate, bool allOn)
    {
        for (uint32_t i = 0; i < kMusicianSteps; ++i) {
            setParam(mono, MonoNote::kStepLen, i, ParamValue::fromFloat(1.0f));
            setParam(mono, MonoNote::kGateLen, i, ParamValue::fromFloat(gate));
            setParam(mono, MonoNote::kStepValue, i, ParamValue::fromFloat(kMusicianStepValues[i]));
            setParam(mono, MonoNote::kMuteStep, i, ParamValue::fromInt(kMusicianMuted[i] && !allOn ? 1 : 0));
        }
    }

    // Waits until the engine's MonoNote holds the pattern setPattern sent (the engine takes
    // a few edits a cycle).
    bool patternArrived(float gate, bool allOn)
    {
        return pumpUntil([&] {
            auto* mono = dynamic_cast<MonoNote*>(engineModule("Stack 1", "MonoNote"));
            if (!mono)
                return false;
            for (uint32_t i = 0; i < kMusicianSteps; ++i)
                if (mono->getIndexedFloatParam(MonoNote::kGateLen, i) != gate ||
                    mono->getIndexedFloatParam(MonoNote::kStepValue, i) != kMusicianStepValues[i] ||
                    mono->getIndexedIntParam(MonoNote::kMuteStep, i) != (kMusicianMuted[i] && !allOn ? 1 : 0))
                    return false;
            return true;
        });
    }

    // One take: Play, kMusicianPlayMs of what the app sends from the first step on (the
    // origin: the first step's note-on), the notes whose note-ons came in it.
    struct Take {
        uint64_t played = 0; // the recorder's end when Play was asked for
        uint64_t origin = 0;
        uint64_t end = 0;
        std::vector<PlayedNote> notes;
    };
    Take play(const char* what)
    {
        const uint32_t rate = recorder.sampleRate();
        const uint64_t step = musicianStepFrames(rate);
        const uint64_t length = uint64_t(kMusicianPlayMs) * rate / 1000;
        Take take;
        take.played = recorder.endFrame();
        EXPECT_TRUE(setClockRunning(true)) << what << ": the master clock does not run\n" << logs.take();
        // The first note comes within a bar of the start, or none comes.
        const bool heard = pumpUntil([&] {
            return !notesIn(recorder.midi(), take.played, recorder.endFrame()).empty() ||
                   recorder.endFrame() > take.played + kMusicianSteps * step;
        });
        const std::vector<PlayedNote> first = notesIn(recorder.midi(), take.played, recorder.endFrame());
        if (!heard || first.empty()) {
            ADD_FAILURE() << what << ": no note reached the app's JACK MIDI output in a bar\n"
                          << recorder.describeMissed(take.played);
            return take;
        }
        take.origin = first.front().on;
        // A step past the end, so that the last notes' note-offs are in (and a bar more when
        // the origin may lie further back).
        EXPECT_TRUE(recordedUntil(take.origin + length + (kMusicianSteps + 1) * step)) << what;
        if (recorder.missed(take.played, take.origin + 1)) {
            // The recorder missed frames between Play and the first note it heard: the first
            // step may have been in them. The origin is then the grid, through a note heard in
            // the first bar, whose steps before that note were muted or missed and before
            // which nothing was heard, on which the most heard note-ons lie (their pitch and
            // frame both).
            const std::vector<PlayedNote> heardNotes =
                notesIn(recorder.midi(), take.played, take.origin + length + kMusicianSteps * step);
            size_t best = 0;
            for (const PlayedNote& n : heardNotes) {
                if (n.on >= take.played + (kMusicianSteps + 1) * step)
                    break;
                for (uint64_t k = 0; k < kMusicianSteps && k * step <= n.on - take.played; ++k) {
                    const uint64_t origin = n.on - k * step;
                    // Nothing plays before the first step.
                    if (kMusicianMuted[k] || stepNote(k) != n.note || origin > heardNotes.front().on)
                        continue;
                    bool unheard = true;
                    for (uint64_t j = 0; j < k && unheard; ++j)
                        unheard = kMusicianMuted[j] || recorder.missed(origin + j * step, origin + j * step + 1);
                    if (!unheard)
                        continue;
                    size_t onGrid = 0;
                    for (const PlayedNote& m : heardNotes)
                        if (m.on >= origin && (m.on - origin) % step == 0 && m.on < origin + length &&
                            !kMusicianMuted[((m.on - origin) / step) % kMusicianSteps] &&
                            stepNote((m.on - origin) / step) == m.note)
                            ++onGrid;
                    if (onGrid > best) {
                        best = onGrid;
                        take.origin = origin;
                    }
                }
            }
        }
        take.end = take.origin + length;
        for (const PlayedNote& n : notesIn(recorder.midi(), take.played, take.end))
            take.notes.push_back(n);
        return take;
    }

    static uint8_t stepNote(uint64_t k)
    {
        return uint8_t(kMusicianBaseNote + uint8_t(kMusicianStepValues[k % kMusicianSteps]));
    }

    // What a take was held to: the notes the pattern plays in it, each with whether the
    // recorder heard its note-on and note-off frames (a frame it missed is not checked), and
    // the heard note that answered it.
    struct Graded {
        std::vector<PlayedNote> expected;
        std::vector<bool> onMissed, offMissed;
        std::vector<int64_t> heard; // index into the take's notes, -1 when none
        size_t skipped = 0;         // expected notes with a missed note-on or note-off
    };

    // The take holds the pattern from its first step: each step's note at the origin plus
    // the step's whole steps of frames, its note-off a gate later, the muted steps silent,
    // and no other note; the origin is the first frame of a JACK cycle (the cycle the clock
    // started in). A note-on or note-off in frames the recorder missed is left out (shown as
    // "?"), and so is a note heard later in the missed frames that held its
    // step, or within a period after them (measured: a period or two late, now and then a
    // few frames; the server ran that step's cycle late, or the recorder lost it); everything else
    // is held to the frame. More than a quarter of the notes left out fails.
    Graded expectPatternOnGrid(const Take& take, const char* what)
    {
        const uint32_t period = GetParam();
        const uint64_t step = musicianStepFrames(recorder.sampleRate());
        const uint64_t gate = uint64_t(double(step) * kMusicianGate);
        Graded g;
        for (uint64_t k = 0; take.origin + k * step < take.end; ++k) {
            if (kMusicianMuted[k % kMusicianSteps])
                continue;
            const uint64_t on = take.origin + k * step;
            g.expected.push_back({stepNote(k), on, int64_t(on + gate)});
            g.onMissed.push_back(recorder.missed(on, on + 1));
            // A note whose note-on was missed cannot be paired with its note-off either.
            g.offMissed.push_back(g.onMissed.back() || recorder.missed(on + gate, on + gate + 1));
            g.skipped += g.onMissed.back() || g.offMissed.back();
        }
        g.heard.assign(g.expected.size(), -1);
        std::vector<bool> used(take.notes.size(), false);
        for (size_t e = 0; e < g.expected.size(); ++e)
            for (size_t i = 0; i < take.notes.size() && g.heard[e] < 0; ++i)
                if (!used[i] && take.notes[i].on == g.expected[e].on) {
                    g.heard[e] = int64_t(i);
                    used[i] = true;
                }
        // A heard note that answers no expected one is excused only as a late one.
        const std::vector<ostrel_test::MissedFrames> gaps = recorder.missedRanges();
        auto lateForMissed = [&](const PlayedNote& n) {
            for (size_t e = 0; e < g.expected.size(); ++e) {
                if (!g.onMissed[e] || g.heard[e] >= 0 || g.expected[e].note != n.note)
                    continue;
                for (const ostrel_test::MissedFrames& m : gaps)
                    if (m.from <= g.expected[e].on && g.expected[e].on < m.to && n.on > g.expected[e].on &&
                        n.on < m.to + period)
                        return true;
            }
            return false;
        };
        auto show = [&](std::ostream& out, uint8_t note, uint64_t on, int64_t off, bool onMiss, bool offMiss) {
            out << " " << int(note) << "@";
            if (onMiss)
                out << "?";
            else
                out << int64_t(on - take.origin);
            out << "-";
            if (offMiss)
                out << "?";
            else
                out << (off < 0 ? -1 : off - int64_t(take.origin));
        };
        std::ostringstream want, got;
        for (size_t e = 0; e < g.expected.size(); ++e) {
            const PlayedNote& x = g.expected[e];
            show(want, x.note, x.on, x.off, g.onMissed[e], g.offMissed[e]);
            if (g.heard[e] < 0) {
                if (g.onMissed[e])
                    show(got, x.note, x.on, x.off, true, true);
                else
                    got << " (none)";
                continue;
            }
            const PlayedNote& n = take.notes[size_t(g.heard[e])];
            show(got, n.note, n.on, n.off, g.onMissed[e], g.offMissed[e]);
        }
        for (size_t i = 0; i < take.notes.size(); ++i)
            if (!used[i] && !lateForMissed(take.notes[i]))
                show(got << " +", take.notes[i].note, take.notes[i].on, take.notes[i].off, false, false);
        // Around each note that did not come as expected: what the recorder heard there.
        std::ostringstream near;
        const std::vector<ostrel_test::RecordedMidi> raw = recorder.midi();
        for (size_t e = 0; e < g.expected.size(); ++e) {
            const PlayedNote& x = g.expected[e];
            const PlayedNote* n = g.heard[e] < 0 ? nullptr : &take.notes[size_t(g.heard[e])];
            for (int side = 0; side < 2; ++side) {
                const bool missedHere = side == 0 ? g.onMissed[e] : g.offMissed[e];
                const uint64_t at = side == 0 ? x.on : uint64_t(x.off);
                const bool fine = n && n->note == x.note && (side == 0 || n->off == x.off);
                if (missedHere || fine || (side == 1 && !n))
                    continue;
                near << "\n  near " << int(x.note) << (side == 0 ? " on " : " off ") << int64_t(at - take.origin)
                     << ":";
                for (const ostrel_test::RecordedMidi& m : raw)
                    if (m.frame + 4 * period >= at && m.frame < at + 4 * period)
                        near << " " << std::hex << int(m.bytes[0]) << std::dec << "/" << int(m.bytes[1]) << "@"
                             << int64_t(m.frame - take.origin);
                for (const ostrel_test::MissedFrames& m : gaps)
                    if (m.to + 8 * period >= at && m.from < at + 8 * period)
                        near << " gap[" << int64_t(m.from - take.origin) << "," << int64_t(m.to - take.origin) << ")";
            }
        }
        EXPECT_EQ(got.str(), want.str()) << what << near.str() << "\n" << what << ": note@on-off in frames from the first step's note-on (?: in "
                                         << "frames the recorder missed)\n"
                                         << recorder.describeMissed(take.origin);
        EXPECT_LE(g.skipped * 4, g.expected.size())
            << what << ": " << g.skipped << " of " << g.expected.size()
            << " notes fell in frames the recorder missed\n"
            << recorder.describeMissed(take.origin);
        EXPECT_EQ((take.origin - uint64_t(recorder.firstFrame())) % period, 0u)
            << what << ": the first step is " << (take.origin - uint64_t(recorder.firstFrame())) % period
            << " frames into its cycle\n"
            << recorder.describeMissed(take.origin);
        return g;
    }

    // The app's JACK MIDI output refused nothing, lost nothing and sent nothing malformed:
    // whatever the recorder did not hear, the app did send.
    void expectNoMidiLoss(const char* what)
    {
        const ostrel_plat::MidiClientCounts counts = boot->getDispatcher()->getMidiClient()->counts();
        EXPECT_EQ(counts.droppedOutput, 0u) << what;
        EXPECT_EQ(counts.goneOutput, 0u) << what;
        EXPECT_EQ(counts.badOutput, 0u) << what;
    }

    static constexpr uint32_t kRecorderAudioPorts = 2;
    ostrel_test::JackRecorder recorder;
    std::string appPorts;
};

TEST_P(PlaysAsMusicianJackTest, APatternPlaysOnTheGridStopsCleanAndPlaysTheSameAfterSaveAndOpen)
{
    ASSERT_NE(engine->getUnit(), nullptr);
    ASSERT_EQ(engine->getUnit()->deviceId(), 1u) << "the engine is not on JACK";
    const uint32_t period = GetParam();
    const uint32_t rate = recorder.sampleRate();
    const uint64_t step = musicianStepFrames(rate);

    // The sample: a sine of a quarter second, on disk.
    const std::string sine = home.path() + "/sine.wav";
    const ostrel_test::PeerResult made = ostrel_test::runPeer(
        {"sox", "-n", "-r", std::to_string(rate), "-b", "16", "-c", "1", sine, "synth", "0.25", "sine", "440", "vol", "0.5"});
    ASSERT_EQ(made.exitStatus, 0) << made.output;

    const EntityId project = newProject("Musician");
    ASSERT_FALSE(project == EntityId{});
    Group* stack = engineGroup("Stack 1");
    ASSERT_NE(stack, nullptr) << describeEngine();
    const EntityId stackId = stack->getEntityId();

    // Below the stack's input: the MonoNote, then the synth it plays.
    const EntityId mono = insertModule(stackId, MonoNote::kRefStr, 1, "MonoNote");
    ASSERT_FALSE(mono == EntityId{});
    const EntityId synth = insertModule(stackId, AudioPlayer::kRefStr, 2, AudioPlayer::kName);
    ASSERT_FALSE(synth == EntityId{});
    setPattern(mono, kMusicianGate, false);
    setParam(mono, MonoNote::kStepLengthMode, 0, ParamValue::fromInt(1));
    setParam(mono, MonoNote::kBaseNoteNumber, 0, ParamValue::fromInt(kMusicianBaseNote));
    // The synth's sample, chosen in its file dialog; the MonoNote's notes routed to it from
    // the port menu.
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
        return PropertyCommand::createSet(mm, ui, synth, ostrel_module::SampleModule::kPropSamplePath, nullptr,
                                          String::create(mm, sine.c_str()));
    });
    addPortRef(synth, AudioPlayer::kMidiInPort, Port::kTypeMidi, Port::kDirOutput, 0, mono);
    GrooveClock* clock = masterClock();
    ASSERT_NE(clock, nullptr) << describeEngine();
    setParam(clock->getEntityId(), GrooveClock::kTempo, 0, ParamValue::fromFloat(float(kMusicianTempo)));
    ASSERT_TRUE(patternArrived(kMusicianGate, false));
    ASSERT_TRUE(cyclesPass(kMusicianSettleCycles));
    auto* player = dynamic_cast<AudioPlayer*>(engineModule("Stack 1", AudioPlayer::kName));
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return player->getSample() != nullptr; })) << "the sample did not arrive\n"
                                                                           << logs.take();
    connectAppToRecorder();
    if (HasFatalFailure())
        return;

    // Play: the pattern from its first step, on the grid, to the frame.
    const Take first = play("the first play");
    if (HasFatalFailure())
        return;
    const Graded firstGraded = expectPatternOnGrid(first, "the first play");
    // The synth sounds on every note and is silent between them: from a little after each
    // note-off (the release) until the next step. Frames the recorder missed read as
    // silence. A note whose note-on it missed, or half of whose sound window it missed, is
    // not listened to; a silence is left out when the recorder missed the note-off or frames
    // of the release (the server may have skipped them, and the synth, rendering no skipped
    // frame, then ends its release later on the frame clock).
    auto missedIn = [&](uint64_t from, uint64_t to) {
        uint64_t frames = 0;
        for (const ostrel_test::MissedFrames& m : recorder.missedRanges())
            if (m.from < to && from < m.to)
                frames += std::min(m.to, to) - std::max(m.from, from);
        return frames;
    };
    size_t soundSkipped = 0;
    for (size_t e = 0; e < firstGraded.expected.size(); ++e) {
        const PlayedNote& n = firstGraded.expected[e];
        if (recorder.missed(n.on, n.on + 1) || 2 * missedIn(n.on, n.on + step / 4) > step / 4) {
            ++soundSkipped;
        } else {
            EXPECT_GT(recorder.peak(n.on, n.on + step / 4), kMusicianSound)
                << "no sound on the note at " << n.on - first.origin << "\n"
                << recorder.describeMissed(first.origin);
        }
        const uint64_t quietFrom = uint64_t(n.off) + kMusicianReleaseFrames;
        const uint64_t quietTo = n.on + step - kMusicianAttackMargin;
        if (recorder.missed(uint64_t(n.off), quietFrom)) {
            ++soundSkipped;
        } else {
            EXPECT_LT(recorder.peak(quietFrom, quietTo), kMusicianSilence)
                << "sound after the note at " << n.on - first.origin << "\n"
                << recorder.describeMissed(first.origin);
        }
    }
    EXPECT_LE(soundSkipped * 4, 2 * firstGraded.expected.size())
        << soundSkipped << " of " << 2 * firstGraded.expected.size()
        << " sound and silence windows fell in frames the recorder missed\n"
        << recorder.describeMissed(first.origin);
    expectNoMidiLoss("the first play");

    // Stop while a note sounds: with every gate full and no step muted some note always
    // sounds. It ends within a period of the stop, nothing plays after it, and the sound dies
    // away. Where a check fails and the recorder missed frames in what it looks at (the stop
    // may have come in them, or the last note's note-on or note-off), it is left out.
    setPattern(mono, 1.0f, true);
    ASSERT_TRUE(patternArrived(1.0f, true));
    // A note that began before the pattern arrived keeps its half gate: a step goes by.
    ASSERT_TRUE(recordedUntil(recorder.endFrame() + step + 2 * period));
    const uint64_t beforeStop = recorder.endFrame();
    ASSERT_TRUE(setClockRunning(false)) << logs.take();
    const uint64_t stopSeen = recorder.endFrame();
    ASSERT_TRUE(recordedUntil(stopSeen + rate));
    const std::vector<ostrel_test::RecordedMidi> all = recorder.midi();
    const std::vector<PlayedNote> everyNote = notesIn(all, 0, recorder.endFrame());
    ASSERT_FALSE(everyNote.empty());
    const std::string gapsAtStop = recorder.describeMissed(first.origin);
    for (size_t i = 0; i < everyNote.size(); ++i) {
        const PlayedNote& n = everyNote[i];
        // Its note-off comes by the next note-on (legato: in the same frame), or by the stop.
        const uint64_t endsBy = (i + 1 < everyNote.size() ? everyNote[i + 1].on : stopSeen) + period;
        if (n.off < 0 && !recorder.missed(n.on, endsBy))
            ADD_FAILURE() << "note " << int(n.note) << " at " << int64_t(n.on - first.origin) << " never ended\n"
                          << gapsAtStop;
    }
    const PlayedNote& last = everyNote.back();
    // The last note heard is the one sounding at the stop unless a later step's note-on
    // came in frames the recorder missed.
    bool lastUnsure = recorder.missed(beforeStop, stopSeen + period);
    for (uint64_t g = first.origin; g < stopSeen + period; g += step)
        lastUnsure |= g > last.on && recorder.missed(g, g + 1);
    std::ostringstream atStop;
    atStop << "the stop asked for after " << int64_t(beforeStop - first.origin) << ", seen by "
           << int64_t(stopSeen - first.origin) << "; the last notes (note@on-off from the first play's origin):";
    for (size_t i = everyNote.size() > 4 ? everyNote.size() - 4 : 0; i < everyNote.size(); ++i)
        atStop << " " << int(everyNote[i].note) << "@" << int64_t(everyNote[i].on - first.origin) << "-"
               << (everyNote[i].off < 0 ? -1 : everyNote[i].off - int64_t(first.origin));
    auto stopCheck = [&](bool ok, const std::string& failure, bool unsure) {
        if (!ok && !unsure)
            ADD_FAILURE() << failure << "\n" << atStop.str() << "\n" << gapsAtStop;
        else if (!ok)
            std::cout << "left out, the recorder missed frames around the stop: " << failure << "\n";
    };
    stopCheck(last.on < stopSeen + period, "a note started after the stop", lastUnsure);
    stopCheck(last.off >= 0, "the note sounding at the stop was left on", lastUnsure);
    if (last.off >= 0) {
        stopCheck(uint64_t(last.off) >= beforeStop, "the last note ended before the stop was asked for", lastUnsure);
        stopCheck(uint64_t(last.off) < stopSeen + period,
                  "the last note ended " + std::to_string(int64_t(uint64_t(last.off) - stopSeen)) +
                      " frames after the clock was seen stopped",
                  lastUnsure);
        stopCheck(recorder.peak(last.on, uint64_t(last.off)) > kMusicianSound ||
                      recorder.missed(last.on, uint64_t(last.off)),
                  "nothing sounded when the stop came", lastUnsure);
    }
    // However the note ended, the sound dies away within the release (the synth's release
    // starts at its note-off, or at the stop at the latest); frames the recorder missed are
    // silence to it, which leaves them out.
    const uint64_t quietFrom = (last.off >= 0 ? uint64_t(last.off) : stopSeen + period) + kMusicianReleaseFrames;
    stopCheck(recorder.peak(quietFrom, recorder.endFrame()) < kMusicianSilence,
              "the sound did not die away after the stop",
              lastUnsure || recorder.missed(last.off >= 0 ? uint64_t(last.off) : beforeStop, quietFrom));

    // The pattern as it was; save; close; open the file by path; play again: the same notes.
    setPattern(mono, kMusicianGate, false);
    ASSERT_TRUE(patternArrived(kMusicianGate, false));
    const std::string path = home.path() + "/Musician.zprj";
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1006(mm, ui, hub, String::create(mm, path.c_str()), project, 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(kMusicianSaveReply) >= 1; })) << logs.take();
    ASSERT_TRUE(musicianFileExists(path));
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1009(mm, ui, hub, project, 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return engineSessions() == 0; })) << logs.take();
    const size_t sessionsDone = inbox.count(ModelEditedMessage::kAddSessionDone);
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1008(mm, ui, hub, String::create(mm, path.c_str()), 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(ModelEditedMessage::kAddSessionDone) > sessionsDone; }))
        << logs.take();
    const ostrel_test::ModelEditInbox::Entry* opened = inbox.lastAddedSession();
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(rendersSession(opened->modelId, kMusicianSettleCycles)) << logs.take();
    auto* reopened = dynamic_cast<AudioPlayer*>(engineModule("Stack 1", AudioPlayer::kName));
    ASSERT_NE(reopened, nullptr) << describeEngine();
    ASSERT_TRUE(pumpUntil([&] { return reopened->getSample() != nullptr; })) << "the sample did not come back\n"
                                                                             << logs.take();

    const Take again = play("the play after opening");
    if (HasFatalFailure())
        return;
    const Graded againGraded = expectPatternOnGrid(again, "the play after opening");
    // The same notes as the first time, where both recordings heard them.
    ASSERT_EQ(againGraded.expected.size(), firstGraded.expected.size());
    for (size_t k = 0; k < firstGraded.expected.size(); ++k) {
        if (firstGraded.heard[k] < 0 || againGraded.heard[k] < 0)
            continue;
        const PlayedNote& a = again.notes[size_t(againGraded.heard[k])];
        const PlayedNote& f = first.notes[size_t(firstGraded.heard[k])];
        EXPECT_EQ(a.note, f.note) << k;
        EXPECT_EQ(a.on - again.origin, f.on - first.origin) << k;
    }
    expectNoMidiLoss("the play after opening");
    EXPECT_FALSE(recorder.overflowed());
    // A musician's session logs no error: inserts, edits, plays, stops, save and open.
    const std::string log = logs.take();
    EXPECT_EQ(log.find(" ERR "), std::string::npos) << log;
    std::cout << "period " << period << ": " << recorder.gaps() << " recorder gaps; notes left out "
              << firstGraded.skipped << "/" << firstGraded.expected.size() << " and " << againGraded.skipped << "/"
              << againGraded.expected.size() << ", sound windows " << soundSkipped << "\n";
}

// At 1024 frames only: on a loaded machine (six busy loops beside the test, as a parallel build
// or CI makes it) the recorder missed 150 to 1000 cycles of a run at 64 frames, 39 to 163 at
// 256 and 0 to 30 at 1024; at 64 up to every note of a take fell in them, and at 256 a third
// of them in one run of three, so that a take could not be judged. The app's MIDI counters
// stayed at 0 throughout. The steps' frames at 64 and 256 are held by the sequencer's own
// JACK tests, which freewheel the server so that no cycle is missed.
INSTANTIATE_TEST_SUITE_P(Periods, PlaysAsMusicianJackTest, ::testing::Values(1024u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Period" + std::to_string(info.param);
                         });

} // namespace ostrel_musician_test
