// A unit's state and factory presets against Debian's installed plug-ins: fil4 (control values
// and a state interface), eg-amp, mda Detune (presets shipped with the plug-in).

#include "plat/lv2/Lv2Unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using ostrel_plat::HostedUnit;
using ostrel_plat::Lv2Host;
using ostrel_plat::Lv2OpenSettings;

constexpr const char* kStateSystemPath = "/usr/lib/lv2";
constexpr const char* kStateFil4 = "http://gareus.org/oss/lv2/fil4#stereo";
constexpr const char* kStateEgAmp = "http://lv2plug.in/plugins/eg-amp";
constexpr const char* kStateDetune = "http://drobilla.net/plugins/mda/Detune";

std::unique_ptr<HostedUnit> stateUnitOpen(const char* uri)
{
    Lv2OpenSettings settings;
    settings.sampleRate = 48000.0;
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

} // namespace
