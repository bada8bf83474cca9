// A unit's state and factory presets against Debian's installed plug-ins: fil4 (control values
// and a state interface), eg-amp, mda Detune (presets shipped with the plug-in), eg-sampler (a
// sample file named in its state, made by sox in a project's media folder).

#include "plat/lv2/Lv2Unit.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostrel_plat::HostedUnit;
using ostrel_plat::Lv2Host;
using ostrel_plat::Lv2OpenSettings;

constexpr const char* kStateSystemPath = "/usr/lib/lv2";
constexpr const char* kStateFil4 = "http://gareus.org/oss/lv2/fil4#stereo";
constexpr const char* kStateEgAmp = "http://lv2plug.in/plugins/eg-amp";
constexpr const char* kStateDetune = "http://drobilla.net/plugins/mda/Detune";

constexpr const char* kStateSampler = "http://lv2plug.in/plugins/eg-sampler";

std::unique_ptr<HostedUnit> stateUnitOpen(const char* uri, double rate = 48000.0)
{
    Lv2OpenSettings settings;
    settings.sampleRate = rate;
    settings.maxBlockLength = 1024;
    settings.searchPath = kStateSystemPath;
    return Lv2Host::open(uri, settings, nullptr);
}

const ostrel_plat::HostedParamInfo* stateParamNamed(HostedUnit* unit, const char* symbol)
{
    for (const auto& p : unit->parameters())
        if (p.symbol == symbol)
            return &p;
    return nullptr;
}

float stateValue(HostedUnit* unit, const char* symbol)
{
    float v = NAN;
    const auto* p = stateParamNamed(unit, symbol);
    if (p)
        unit->getParameter(p->id, &v);
    return v;
}

struct StateListener : ostrel_plat::HostedUnitListener {
    int stateChanges = 0;
    void unitParameterChanged(uint32_t, float) override {}
    void unitStateChanged() override { ++stateChanges; }
};

TEST(Lv2State, CapturedStateOfFil4RestoresItsControlsInAnotherInstance)
{
    auto a = stateUnitOpen(kStateFil4);
    auto b = stateUnitOpen(kStateFil4);
    ASSERT_TRUE(a && b);
    const auto* gain = stateParamNamed(a.get(), "gain");
    const auto* hp = stateParamNamed(a.get(), "HPfreq");
    ASSERT_TRUE(gain && hp);
    a->setParameter(gain->id, 6.5f);
    a->setParameter(hp->id, 123.0f);
    const std::string text = a->captureState("");
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find(kStateFil4), std::string::npos) << text;
    EXPECT_TRUE(b->stateMatches(text));

    StateListener heard;
    b->setListener(&heard);
    std::string error;
    ASSERT_TRUE(b->restoreState(text, "", &error)) << error;
    EXPECT_FLOAT_EQ(stateValue(b.get(), "gain"), 6.5f);
    EXPECT_FLOAT_EQ(stateValue(b.get(), "HPfreq"), 123.0f);
    EXPECT_EQ(heard.stateChanges, 1);
    b->setListener(nullptr);
}

TEST(Lv2State, ARunningUnitTakesRestoredControlsAtTheNextCycle)
{
    auto a = stateUnitOpen(kStateFil4);
    auto b = stateUnitOpen(kStateFil4);
    ASSERT_TRUE(a && b && b->initialize());
    const auto* gain = stateParamNamed(a.get(), "gain");
    ASSERT_TRUE(gain);
    a->setParameter(gain->id, -7.0f);
    const float before = stateValue(b.get(), "gain");
    std::string error;
    ASSERT_TRUE(b->restoreState(a->captureState(""), "", &error)) << error;
    // Nothing moves under a cycle in progress: the values wait for the next one.
    EXPECT_FLOAT_EQ(stateValue(b.get(), "gain"), before);
    b->beginCycle(64);
    EXPECT_FLOAT_EQ(stateValue(b.get(), "gain"), -7.0f);
    EXPECT_EQ(b->render(64), HostedUnit::kRenderOk);
}

TEST(Lv2State, BadStatesAreRefusedAndLeaveTheUnitAlone)
{
    auto fil4 = stateUnitOpen(kStateFil4);
    auto amp = stateUnitOpen(kStateEgAmp);
    ASSERT_TRUE(fil4 && amp);
    const auto* gain = stateParamNamed(fil4.get(), "gain");
    ASSERT_TRUE(gain);
    fil4->setParameter(gain->id, 3.0f);
    const std::string good = fil4->captureState("");
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"another plug-in", amp->captureState(""), "another plug-in"},
        {"empty", "", "empty"},
        {"blank", " \n\t ", "empty"},
        {"not Turtle", "this is { not turtle", "cannot be read"},
        {"cut short", good.substr(0, good.size() / 2), ""},
        {"too long", std::string(HostedUnit::kMaxStateText + 1, ' ') + good, "too long"},
        {"with a zero byte", good + std::string(1, '\0'), "not text"},
    };
    StateListener heard;
    fil4->setListener(&heard);
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(fil4->restoreState(c.text, "", &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_FLOAT_EQ(stateValue(fil4.get(), "gain"), 3.0f) << c.what;
    }
    EXPECT_EQ(heard.stateChanges, 0);
    EXPECT_FALSE(fil4->stateMatches(cases[0].text));
    fil4->setListener(nullptr);
}

TEST(Lv2State, FactoryPresetsAreListedByNameAndOneChosenSetsTheControls)
{
    auto detune = stateUnitOpen(kStateDetune);
    ASSERT_TRUE(detune);
    const auto presets = detune->factoryPresets();
    ASSERT_GE(presets.size(), 3u);
    std::vector<std::string> names;
    for (const auto& p : presets)
        names.push_back(p.name);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), "Stereo Detune"), names.end());

    const size_t at = size_t(std::find(names.begin(), names.end(), "Stereo Detune") - names.begin());
    const auto* mix = stateParamNamed(detune.get(), "mix");
    ASSERT_TRUE(mix);
    detune->setParameter(mix->id, 0.1f);
    std::string error;
    ASSERT_TRUE(detune->applyFactoryPreset(uint32_t(at), &error)) << error;
    EXPECT_FLOAT_EQ(stateValue(detune.get(), "mix"), 0.9f);
    EXPECT_FLOAT_EQ(stateValue(detune.get(), "detune"), 0.2f);

    EXPECT_FALSE(detune->applyFactoryPreset(uint32_t(presets.size()), &error));
    EXPECT_NE(error.find("no preset"), std::string::npos);
    EXPECT_FLOAT_EQ(stateValue(detune.get(), "mix"), 0.9f);
}

TEST(Lv2State, APluginWithoutPresetsListsNone)
{
    auto amp = stateUnitOpen(kStateEgAmp);
    ASSERT_TRUE(amp);
    EXPECT_TRUE(amp->factoryPresets().empty());
    std::string error;
    EXPECT_FALSE(amp->applyFactoryPreset(0, &error));
}

// A sampler state naming `sample` (a Turtle object: a URI or a typed literal).
std::string samplerState(const std::string& sample)
{
    return "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "<urn:ostrel:unit-state> a pset:Preset ;\n"
           "    lv2:appliesTo <" +
           std::string(kStateSampler) + "> ;\n    state:state [ <" + kStateSampler + "#sample> " + sample +
           " ] .\n";
}

// The sampler's output for one note: `cycles` cycles of 1024 frames from a note-on at frame 0.
std::vector<float> samplerPlays(HostedUnit* unit, uint32_t cycles)
{
    std::vector<float> out;
    const uint8_t note[3] = {0x90, 60, 100};
    for (uint32_t c = 0; c < cycles; ++c) {
        unit->beginCycle(1024);
        if (c == 0)
            unit->sendMidi(note, 3, 0);
        if (unit->render(1024) != HostedUnit::kRenderOk)
            break;
        const float* played = unit->outputChannel(0, 0);
        for (uint32_t i = 0; played && i < 1024; ++i)
            out.push_back(played[i]);
    }
    return out;
}

// Runs silent cycles until the unit's state names `sample`: the sampler loads a restored
// sample on its worker and takes it in a later cycle. Gives the last state captured.
std::string samplerSettles(HostedUnit* unit, const std::string& base, const std::string& sample)
{
    std::string state;
    for (int i = 0; i < 500; ++i) {
        unit->beginCycle(1024);
        unit->render(1024);
        state = unit->captureState(base);
        if (state.find(sample) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return state;
}

// The tone's frequency from its rising zero crossings, over the frames where it sounds.
double samplerPitch(const std::vector<float>& played, double rate)
{
    size_t first = 0, last = 0, rises = 0;
    for (size_t i = 1; i < played.size(); ++i) {
        if (played[i - 1] < 0.0f && played[i] >= 0.0f) {
            if (rises++ == 0)
                first = i;
            last = i;
        }
    }
    return rises > 1 ? double(rises - 1) * rate / double(last - first) : 0.0;
}

// The sample lives in the project's media folder and the state names it relative to that
// folder, so moving the whole project keeps it; a unit at another rate plays it too.
TEST(Lv2State, SamplerStateFollowsItsMediaFolderWhenTheProjectMovesAndReopensAtAnotherRate)
{
    ostrel_test::TempDir dir;
    const std::string before = dir.file("Song.media"), after = dir.file("Moved/Song.media");
    std::filesystem::create_directories(before);
    std::filesystem::create_directories(dir.file("Moved"));
    const auto made = ostrel_test::runPeer(
        {"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", before + "/tone.wav", "synth", "2", "sine", "440"}, 15000);
    ASSERT_EQ(made.exitStatus, 0) << made.output;

    auto first = stateUnitOpen(kStateSampler);
    ASSERT_TRUE(first && first->initialize());
    std::string error;
    ASSERT_TRUE(first->restoreState(samplerState("<tone.wav>"), before, &error)) << error;
    const std::string saved = samplerSettles(first.get(), before, "tone.wav");
    EXPECT_NE(saved.find("tone.wav"), std::string::npos) << saved;
    EXPECT_EQ(saved.find(before), std::string::npos) << "the path is kept relative:\n" << saved;
    const double pitchBefore = samplerPitch(samplerPlays(first.get(), 20), 48000.0);
    EXPECT_NEAR(pitchBefore, 440.0, 5.0);
    first.reset();

    std::filesystem::rename(before, after);
    for (const double rate : {48000.0, 44100.0}) {
        auto reopened = stateUnitOpen(kStateSampler, rate);
        ASSERT_TRUE(reopened && reopened->initialize());
        ASSERT_TRUE(reopened->restoreState(saved, after, &error)) << error;
        const std::string again = samplerSettles(reopened.get(), after, "tone.wav");
        EXPECT_NE(again.find("tone.wav"), std::string::npos) << again;
        const std::vector<float> played = samplerPlays(reopened.get(), 20);
        const double pitch = samplerPitch(played, rate);
        // The sampler plays its sample frame for frame: at another rate the same tone sounds
        // at the rate's share of 440 Hz, which shows it is the moved file playing.
        EXPECT_NEAR(pitch, 440.0 * rate / 48000.0, 5.0) << "at " << rate;
    }
}

// A re-open at a new sample rate carries the state without a folder: the sample's absolute path
// must come through the text and be read back as that file, or the new instance plays its click.
TEST(Lv2State, SamplerStateCapturedWithoutAFolderCarriesItsSampleToAnInstanceAtAnotherRate)
{
    ostrel_test::TempDir dir;
    const std::string tone = dir.file("tone.wav");
    const auto made = ostrel_test::runPeer(
        {"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", tone, "synth", "2", "sine", "440"}, 15000);
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    auto first = stateUnitOpen(kStateSampler);
    ASSERT_TRUE(first && first->initialize());
    std::string error;
    ASSERT_TRUE(first->restoreState(samplerState("<file://" + tone + ">"), std::string(), &error)) << error;
    const std::string carried = samplerSettles(first.get(), std::string(), "tone.wav");
    ASSERT_NE(carried.find("tone.wav"), std::string::npos) << carried;

    auto reopened = stateUnitOpen(kStateSampler, 44100.0);
    ASSERT_TRUE(reopened && reopened->initialize());
    ASSERT_TRUE(reopened->restoreState(carried, std::string(), &error)) << error;
    const std::string again = samplerSettles(reopened.get(), std::string(), "tone.wav");
    EXPECT_NE(again.find(tone), std::string::npos) << again;
    EXPECT_NEAR(samplerPitch(samplerPlays(reopened.get(), 20), 44100.0), 440.0 * 44100.0 / 48000.0, 5.0);
}

// A state kept beside a project may name files in the media folder and in the plug-in's
// bundle; any other file is refused before the plug-in sees it, and the unit stays as it was.
TEST(Lv2State, AStateNamingAFileOutsideTheMediaFolderOrBundleIsRefused)
{
    ostrel_test::TempDir dir;
    const std::string media = dir.file("Song.media");
    std::filesystem::create_directories(media + "/sub");
    const std::string bundleClick = "<file:///usr/lib/lv2/eg-sampler.lv2/click.wav>";
    struct Case {
        const char* what;
        std::string object;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"relative, in the media folder", "<sub/tone.wav>", true},
        {"relative, up and back in", "<../Song.media/tone.wav>", true},
        {"the plug-in's bundle", bundleClick, true},
        {"absolute, elsewhere", "<file:///etc/passwd>", false},
        {"relative, out of the folder", "<../../secret.wav>", false},
        {"a sibling sharing the folder's prefix", "<../Song.media2/tone.wav>", false},
        {"a path literal, elsewhere", "\"/etc/passwd\"^^atom:Path", false},
        {"a path literal going up", "\"../../secret.wav\"^^atom:Path", false},
        {"a file on another host", "<file://elsewhere/etc/passwd>", false},
        {"a broken escape", "<tone.w%v>", false},
        {"an escaped zero byte", "<tone%00.wav>", false},
    };
    auto sampler = stateUnitOpen(kStateSampler);
    ASSERT_TRUE(sampler);
    StateListener heard;
    sampler->setListener(&heard);
    int taken = 0;
    for (const Case& c : cases) {
        std::string error;
        const bool done = sampler->restoreState(samplerState(c.object), media, &error);
        EXPECT_EQ(done, c.taken) << c.what << ": " << error;
        if (!c.taken) {
            EXPECT_NE(error.find("outside the media folder"), std::string::npos) << c.what << ": " << error;
        }
        taken += done ? 1 : 0;
    }
    EXPECT_EQ(heard.stateChanges, taken);
    // Without a project any local file may stand, but a URI naming none is refused still.
    std::string error;
    EXPECT_TRUE(sampler->restoreState(samplerState("<file:///elsewhere/tone.wav>"), "", &error)) << error;
    EXPECT_FALSE(sampler->restoreState(samplerState("<file:///elsewhere/tone.w%v>"), "", &error));
    EXPECT_FALSE(sampler->restoreState(samplerState("<file://elsewhere/tone.wav>"), "", &error));
    sampler->setListener(nullptr);
}

} // namespace
