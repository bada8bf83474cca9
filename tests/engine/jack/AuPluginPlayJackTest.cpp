// Hosted plug-ins played through the whole application on the suite's JACK server, every edit
// sent as the interface sends it and the result judged on a jack_rec capture of the app's
// output:
// - fil4 in two module presets, each with a unit state of its own (per-preset mode), switched
//   while a sine plays through it: the level follows the preset's gain at once, no stretch of
//   the capture falls silent, and each preset brings its controls back, including a gain
//   turned by hand since (captured from the outgoing preset by the plug-in helper on the main
//   thread, through the live dispatcher);
// - a linked fil4 moved below another effect and then deleted while the sine plays: the chain
//   stays whole (the filter's cut is heard after the move, the full level after the delete)
//   and the sound never stops;
// - eg-sampler given a user preset naming a sox-made 440 Hz tone in the project's media folder
//   plays the tone; when the server comes back at another sample rate the application opens
//   the plug-in again at that rate with its whole state, and the sampler plays the same tone
//   (its frames, so the pitch moves by the ratio of the rates).
#include "base/ArrayList.h"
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
#include "event/PresetCommand.h"
#include "event/PropertyCommand.h"
#include "model/framework/Module.h"
#include "model/framework/Port.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/FilterModules.h"
#include "module/audio/GenericAuModule.h"
#include "module/audio/SineModules.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/MonoNote.h"
#include "plat/UserDefaults.h"
#include "plat/lv2/HostedUnit.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"
#include "support/JackRecorder.h"
#include "support/JackServer.h"
#include "support/SoxCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_au_play_jack_test {

using namespace ostrel_base;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_event::ParamChangeCommand;
using ostrel_event::PresetCommand;
using ostrel_event::PropertyCommand;
using ostrel_model::Group;
using ostrel_model::Module;
using ostrel_model::Port;
using ostrel_model::Session;
using ostrel_module::GenericAuModule;

constexpr const char* kFil4Uri = "http://gareus.org/oss/lv2/fil4#mono";
constexpr const char* kSamplerUri = "http://lv2plug.in/plugins/eg-sampler";
constexpr const char* kAppOut1 = "Cadmora3:audio_out_1";
constexpr const char* kAppOut2 = "Cadmora3:audio_out_2";
constexpr uint32_t kSaveReply = 1039; // the engine's 1038, answered by the helper on the way
// The capture is judged in windows of this many seconds.
constexpr double kWindowSeconds = 0.02;
// A window quieter than this is a dropout.
constexpr double kDropoutRms = 1.0e-3;

std::string auPlayText(Object* s)
{
    auto* str = dynamic_cast<String*>(s);
    return str ? str->getChars() : "";
}

// A unit state in the form preset files hold: `uri`'s control ports named by symbol.
std::string portState(const char* uri, const std::vector<std::pair<std::string, float>>& ports)
{
    std::ostringstream t;
    t << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
         "<urn:ostrel:unit-state> a pset:Preset ;\n    lv2:appliesTo <"
      << uri << ">";
    for (const auto& [symbol, value] : ports)
        t << " ;\n    lv2:port [ lv2:symbol \"" << symbol << "\" ; pset:value " << value << " ]";
    t << " .\n";
    return t.str();
}

std::string samplerState(const std::string& sample)
{
    return std::string("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                       "<urn:ostrel:unit-state> a pset:Preset ;\n    lv2:appliesTo <") +
           kSamplerUri + "> ;\n    state:state [ <" + kSamplerUri + "#sample> <" + sample + "> ] .\n";
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
}

// The RMS of each window of `v` (`rate` frames a second).
std::vector<double> windowRms(const std::vector<float>& v, uint32_t rate)
{
    const size_t n = std::max<size_t>(1, size_t(kWindowSeconds * rate));
    std::vector<double> out;
    for (size_t at = 0; at + n <= v.size(); at += n) {
        double sum = 0.0;
        for (size_t i = at; i < at + n; ++i)
            sum += double(v[i]) * v[i];
        out.push_back(std::sqrt(sum / double(n)));
    }
    return out;
}

// The runs of a capture's windows as levels: each window is 'L' (within a half of `loud`),
// 'q' (within a half of `quiet`), or '?' (between, a window a change fell in); runs of one
// level are written once, '?' runs of at most two windows are dropped.
std::string levelRuns(const std::vector<double>& rms, double loud, double quiet)
{
    std::string runs;
    char last = 0;
    size_t unsure = 0;
    for (double r : rms) {
        const char c = r > loud * 0.5 && r < loud * 1.5 ? 'L' : r > quiet * 0.5 && r < quiet * 1.5 ? 'q' : '?';
        if (c == '?') {
            if (++unsure == 3 && last != '?')
                runs += last = '?';
            continue;
        }
        unsure = 0;
        if (c != last)
            runs += last = c;
    }
    return runs;
}

// The level of a span of the capture: the median of its windows, so that one window cut short
// (the recorder's first, or a cycle late on a busy machine) does not stand for the whole span.
double spanLevel(const std::vector<double>& rms, size_t from, size_t count)
{
    std::vector<double> span(rms.begin() + std::ptrdiff_t(std::min(from, rms.size())),
                             rms.begin() + std::ptrdiff_t(std::min(from + count, rms.size())));
    if (span.empty())
        return 0.0;
    std::nth_element(span.begin(), span.begin() + std::ptrdiff_t(span.size() / 2), span.end());
    return span[span.size() / 2];
}

std::string describeRms(const std::vector<double>& rms)
{
    std::ostringstream out;
    for (size_t i = 0; i < rms.size(); ++i)
        out << (i % 10 == 0 ? "\n" : " ") << rms[i];
    return out.str();
}

// The pitch of `v` (`rate` frames a second): the median distance of its rising zero crossings,
// found between samples by interpolation. A sample started again from its first frame puts
// one odd distance in, which the median passes over.
double medianPitch(const std::vector<float>& v, uint32_t rate)
{
    std::vector<double> crossings, periods;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
            crossings.push_back(double(i - 1) + double(-v[i - 1]) / double(v[i] - v[i - 1]));
    for (size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    if (periods.size() < 10)
        return 0.0;
    std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
    return double(rate) / periods[periods.size() / 2];
}

class AuPluginPlayJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    void SetUp() override
    {
        // The sine oscillator and the low-pass are in the module menu with the extras on, as a
        // user turns them on in the preferences.
        ostrel_plat::UserDefaults::standard().setString("EnableExtras", "YES");
        ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string missing = ostrel_test::missingProgram({"jack_rec", "sox"});
        if (!missing.empty())
            OSTREL_JACK_UNAVAILABLE(missing + " is not installed");
    }
    void TearDown() override
    {
        ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox>::TearDown();
        ostrel_plat::UserDefaults::standard().remove("EnableExtras");
    }

    Group* stack()
    {
        Session* session = engine->getFirstSession();
        for (uint32_t g = 0; session && g < session->getNumGroups(); ++g)
            if (auPlayText(session->getGroupAt(g)->getName()) == "Stack 1")
                return session->getGroupAt(g);
        return nullptr;
    }
    // The module of the first stack whose entity is `id`.
    Module* moduleOf(const EntityId& id)
    {
        Group* g = stack();
        for (uint32_t m = 0; g && m < g->getNumModules(); ++m)
            if (g->getModuleAt(m)->getEntityId() == id)
                return g->getModuleAt(m);
        return nullptr;
    }
    int32_t indexOf(const EntityId& id)
    {
        Group* g = stack();
        for (uint32_t m = 0; g && m < g->getNumModules(); ++m)
            if (g->getModuleAt(m)->getEntityId() == id)
                return int32_t(m);
        return -1;
    }
    // The first module of the stack that `match` takes, other than those of `except`.
    Module* findModule(const std::function<bool(Module*)>& match)
    {
        Group* g = stack();
        for (uint32_t m = 0; g && m < g->getNumModules(); ++m)
            if (match(g->getModuleAt(m)))
                return g->getModuleAt(m);
        return nullptr;
    }
    static bool isUnit(Module* m, const char* uri)
    {
        auto* au = dynamic_cast<GenericAuModule*>(m);
        return au && au->getUnit() && au->getUnit()->identifier() == uri;
    }
    GenericAuModule* engineUnit(const char* uri)
    {
        return static_cast<GenericAuModule*>(findModule([&](Module* m) { return isUnit(m, uri); }));
    }

    // The reference string the dispatcher's plug-in scan gives the plug-in `uri` ("" when none).
    std::string pluginRef(const char* uri)
    {
        ostrel_model::Dispatcher* hub = boot->getDispatcher();
        for (ArrayList* metas : {hub->getAuInstrumentMetas(), hub->getAuEffectMetas()})
            for (uint32_t i = 0; metas && i < metas->size(); ++i) {
                auto* meta = dynamic_cast<ostrel_model::AudioUnitMeta*>(metas->get(i));
                const char* found = meta ? hub->findPluginUri(meta->refString()->getChars()) : nullptr;
                if (found && std::string(found) == uri)
                    return meta->refString()->getChars();
            }
        return {};
    }

    // Inserts a module of type `ref` at `index` of the stack, as the module menu does; the id of
    // the module `match` finds once the engine holds it (its set-up done: rendering).
    EntityId insert(const std::string& ref, int32_t index, const std::function<bool(Module*)>& match)
    {
        const EntityId stackId = stack()->getEntityId();
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
            ModelEditCommand* cmd = ModelEditCommand::create1201(mm, ui, hub, String::create(mm, ref.c_str()), stackId, 0);
            cmd->setIndex(index);
            return cmd;
        });
        Module* found = nullptr;
        const bool in = pumpUntil([&] {
            found = findModule(match);
            return found && found->getStateCode() == 5;
        });
        EXPECT_TRUE(in) << ref << " was not inserted\n" << logs.take();
        return in ? found->getEntityId() : EntityId{};
    }
    EntityId insertUnit(const char* uri, int32_t index)
    {
        const std::string ref = pluginRef(uri);
        if (ref.empty()) {
            ADD_FAILURE() << "the plug-in scan has no " << uri;
            return {};
        }
        return insert(ref, index, [&](Module* m) { return isUnit(m, uri); });
    }
    EntityId insertSine(int32_t index)
    {
        return insert(ostrel_module::SineOsc::kRefStr, index,
                      [](Module* m) { return dynamic_cast<ostrel_module::SineOsc*>(m) != nullptr; });
    }

    // The unit parameter of `unit` whose symbol is `symbol` (its id), or -1.
    static int32_t unitParam(GenericAuModule* unit, const std::string& symbol)
    {
        for (const ostrel_plat::HostedParamInfo& p : unit->getUnit()->parameters())
            if (p.symbol == symbol)
                return int32_t(p.id);
        return -1;
    }
    // Sets a unit parameter as the editor's view does (10000 + its id) and waits for the unit.
    bool setUnitParam(const EntityId& module, int32_t id, float value)
    {
        setParam(module, GenericAuModule::kUnitParamBase + uint32_t(id), 0, ParamValue::fromFloat(value));
        return unitParamIs(module, id, value);
    }
    bool unitParamIs(const EntityId& module, int32_t id, float value)
    {
        float now = NAN;
        const bool reached = pumpUntil([&] {
            auto* au = dynamic_cast<GenericAuModule*>(moduleOf(module));
            return au && au->getUnit() && au->getUnit()->getParameter(uint32_t(id), &now) &&
                   std::fabs(now - value) < 1e-3f;
        });
        EXPECT_TRUE(reached) << "unit parameter " << id << " is " << now << ", not " << value << "\n" << logs.take();
        return reached;
    }

    // A user preset file chosen in the module's preset menu (1033); waits until the helper's
    // reply has the module rendering with it.
    void loadUserPreset(const EntityId& module, const std::string& path)
    {
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
            return PropertyCommand::createSet(mm, ui, module, GenericAuModule::kPropUserPresetFile, nullptr,
                                              String::create(mm, path.c_str()));
        });
    }

    // The stack's module presets as the preset bar sends them.
    void snapshotPreset()
    {
        const EntityId stackId = stack()->getEntityId();
        const uint32_t before = stack()->getNumPresets();
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
            return PresetCommand::createSnapshot(mm, ui, stackId);
        });
        EXPECT_TRUE(pumpUntil([&] { return stack()->getNumPresets() > before; })) << logs.take();
    }
    void selectPreset(uint32_t num)
    {
        const EntityId stackId = stack()->getEntityId();
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
            return PresetCommand::createSelect(mm, ui, stackId, num);
        });
    }
    bool presetIs(uint32_t num)
    {
        return pumpUntil([&] { return stack()->getCurrentPresetIndex() == int32_t(num); });
    }

    // A module edit of the stack sent to it as the stack's view sends it: delete (1204) or move
    // (1205: from index `from` to just before the module now at `to`).
    void deleteModule(const EntityId& module)
    {
        const EntityId stackId = stack()->getEntityId();
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
            return ModelEditCommand::create1204(mm, ui, stackId, module, 0);
        });
    }
    void moveModule(const EntityId& module, int32_t from, int32_t to)
    {
        const EntityId stackId = stack()->getEntityId();
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
            ModelEditCommand* cmd = ModelEditCommand::create1205(mm, ui, stackId, module, 0);
            cmd->setIndex(from);
            cmd->setIndex2(to);
            return cmd;
        });
    }

    // Whether the chain output of `from` (a built-in effect's 193) and the audio input of the
    // plug-in module `to` are linked both ways.
    bool chainLinked(const EntityId& from, const EntityId& to)
    {
        constexpr uint32_t kChainOut = 193;
        auto* a = dynamic_cast<ostrel_model::StandardModule*>(moduleOf(from));
        auto* b = dynamic_cast<ostrel_model::StandardModule*>(moduleOf(to));
        Port* out = a ? a->getPortById(kChainOut) : nullptr;
        Port* in = b ? b->getPortById(GenericAuModule::kAudioInPort) : nullptr;
        return out && in && out->isConnectedTo(in) && in->isConnectedTo(out);
    }

    // jack_rec records the app's outputs for `seconds` on its own thread while this one serves
    // the main thread; `during` runs meanwhile (the edits to be heard), with `pumpFor`.
    std::string recordWhile(double seconds, const std::function<void()>& during)
    {
        const std::string path = home.path() + "/rec" + std::to_string(++recordings) + ".wav";
        auto done = std::async(std::launch::async, [&] {
            return ostrel_test::recordJackPorts(path, seconds, {kAppOut1, kAppOut2});
        });
        // jack_rec's own start: its port is connected when it records.
        pumpUntil([&] { return ostrel_test::jackPortListed(std::string("jackrec:input1")) ||
                               done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        during();
        pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                  int(seconds * 1000) + 60000);
        return done.get();
    }
    // Channel 1 of the app's outputs as heard from just before `during` runs (the edits to be
    // heard, with `pumpFor`) until `tail` seconds of the engine's cycles after it returns. A
    // recorder of the test's own, closed only then: a recording of a fixed length (jack_rec)
    // could end before the last edit on a loaded machine, where each edit's wait takes longer.
    // The frames of cycles the server ran without the recorder are left out and the rest
    // joined, as jack_rec would have written them.
    std::vector<float> heardAround(double tail, const std::function<void()>& during)
    {
        constexpr double kRoomSeconds = 120.0;
        ostrel_test::JackRecorder recorder;
        std::string why;
        const std::string name = "ostrel-auplay-rec-" + std::to_string(++recordings);
        if (!recorder.open(name, 2, kRoomSeconds, 0, &why)) {
            ADD_FAILURE() << why;
            return {};
        }
        for (uint32_t i = 0; i < 2; ++i) {
            const auto r = ostrel_test::runJackPeer({"jack_connect", i == 0 ? kAppOut1 : kAppOut2,
                                                     recorder.audioPortName(i)});
            if (r.exitStatus != 0) {
                ADD_FAILURE() << r.output;
                return {};
            }
        }
        // Heard from the first cycle that began after the connections were made: the cycle that
        // ends next may have begun before.
        const uint64_t connected = recorder.endFrame();
        if (!pumpUntil([&] { return recorder.firstFrame() >= 0 && recorder.endFrame() > connected; })) {
            ADD_FAILURE() << "the recorder heard no cycle";
            return {};
        }
        const uint64_t first = recorder.endFrame();
        during();
        pumpFor(tail);
        const uint64_t end = recorder.endFrame();
        recorder.close();
        EXPECT_FALSE(recorder.overflowed()) << "the edits took longer than " << kRoomSeconds << " s";
        std::vector<float> heard;
        heard.reserve(size_t(end - first));
        for (uint64_t f = first; f < end; ++f)
            if (!recorder.missed(f, f + 1))
                heard.push_back(recorder.sample(0, f));
        return heard;
    }
    // Serves the main thread for `seconds` of the engine's cycles.
    void pumpFor(double seconds)
    {
        cyclesPass(uint64_t(seconds * engine->getRenderContext()->getAudioSampleRate() /
                            engine->getRenderContext()->getAudioBuffSize()));
    }
    uint32_t serverRate() const { return uint32_t(engine->getRenderContext()->getAudioSampleRate()); }

    int recordings = 0;
};

// --- fil4's module presets ---

TEST_F(AuPluginPlayJackTest, Fil4PresetsEachBringTheirOwnStateBackWhileTheSinePlays)
{
    ASSERT_NE(newRenderedProject("Presets", 4), nullptr);
    const EntityId sine = insertSine(1);
    ASSERT_FALSE(sine == EntityId{});
    const EntityId fil4 = insertUnit(kFil4Uri, 2);
    ASSERT_FALSE(fil4 == EntityId{});
    auto* unit = dynamic_cast<GenericAuModule*>(moduleOf(fil4));
    ASSERT_NE(unit, nullptr);
    const int32_t gain = unitParam(unit, "gain");
    ASSERT_GE(gain, 0);
    // One unit state per module preset; set before any switch, which reaches the engine after.
    unit->setStaticPresetMode(0);

    // Module preset 0 gets the state of a user preset file at -18 dB.
    const std::string quiet = home.path() + "/quiet.aupreset", full = home.path() + "/full.aupreset";
    writeText(quiet, portState(kFil4Uri, {{"gain", -18.0f}}));
    writeText(full, portState(kFil4Uri, {{"gain", 0.0f}}));
    loadUserPreset(fil4, quiet);
    ASSERT_TRUE(unitParamIs(fil4, gain, -18.0f));
    ASSERT_TRUE(pumpUntil([&] { return unit->getHasCurrentPresetMeta() == 1; })) << logs.take();
    const int32_t quietTag = unit->getIntParam(GenericAuModule::kPresetTagParam);
    // Module preset 1, a copy of 0, gets the 0 dB file: a state of its own under a new tag.
    snapshotPreset();
    selectPreset(1);
    ASSERT_TRUE(presetIs(1));
    loadUserPreset(fil4, full);
    ASSERT_TRUE(unitParamIs(fil4, gain, 0.0f));
    ASSERT_TRUE(pumpUntil([&] { return unit->getHasCurrentPresetMeta() == 1; })) << logs.take();
    EXPECT_NE(unit->getIntParam(GenericAuModule::kPresetTagParam), quietTag);
    ASSERT_TRUE(cyclesPass(20));

    // Playing: 1, 0 and 1 again, as the preset bar switches them.
    const std::vector<float> heard = heardAround(0.8, [&] {
        pumpFor(0.8);
        selectPreset(0);
        EXPECT_TRUE(presetIs(0));
        EXPECT_TRUE(unitParamIs(fil4, gain, -18.0f));
        pumpFor(0.8);
        selectPreset(1);
        EXPECT_TRUE(presetIs(1));
        EXPECT_TRUE(unitParamIs(fil4, gain, 0.0f));
    });
    const std::vector<double> rms = windowRms(heard, serverRate());
    ASSERT_FALSE(rms.empty());
    const double loud = *std::max_element(rms.begin(), rms.end());
    ASSERT_GT(loud, 0.05) << "the sine is not heard";
    EXPECT_EQ("LqL", levelRuns(rms, loud, loud * std::pow(10.0, -18.0 / 20.0))) << describeRms(rms);
    EXPECT_GT(*std::min_element(rms.begin(), rms.end()), kDropoutRms) << "a dropout" << describeRms(rms);

    // A gain turned by hand in preset 1 is captured when preset 0 takes over, and comes back
    // with preset 1.
    ASSERT_TRUE(setUnitParam(fil4, gain, -6.0f));
    selectPreset(0);
    ASSERT_TRUE(presetIs(0));
    EXPECT_TRUE(unitParamIs(fil4, gain, -18.0f));
    // The capture's reply comes back through the dispatcher; a switch made in the same instant
    // could overtake it, which no hand on the preset bar does.
    ASSERT_TRUE(cyclesPass(50));
    selectPreset(1);
    ASSERT_TRUE(presetIs(1));
    EXPECT_TRUE(unitParamIs(fil4, gain, -6.0f));

    // Away and straight back, before the helper has answered the capture: preset 1 waits for
    // its captured state instead of bringing back the one it had before the hand's change.
    ASSERT_TRUE(setUnitParam(fil4, gain, -9.0f));
    selectPreset(0);
    selectPreset(1);
    ASSERT_TRUE(presetIs(1));
    EXPECT_TRUE(unitParamIs(fil4, gain, -9.0f));
    selectPreset(0);
    ASSERT_TRUE(presetIs(0));
    EXPECT_TRUE(unitParamIs(fil4, gain, -18.0f));
}

// --- fil4 in the insert chain ---

TEST_F(AuPluginPlayJackTest, AMovedThenDeletedFil4KeepsTheChainSounding)
{
    ASSERT_NE(newRenderedProject("Chain", 4), nullptr);
    const EntityId sine = insertSine(1);
    ASSERT_FALSE(sine == EntityId{});
    const EntityId fil4 = insertUnit(kFil4Uri, 2);
    ASSERT_FALSE(fil4 == EntityId{});
    // A low-pass open far above the sine below fil4: sine -> fil4 -> low-pass -> output.
    const EntityId lowpass =
        insert(ostrel_module::LpFilter::kRefStr, 3, [](Module* m) { return dynamic_cast<ostrel_module::LpFilter*>(m); });
    ASSERT_FALSE(lowpass == EntityId{});
    setParam(lowpass, ostrel_module::LpFilter::kCutoff, 0, ParamValue::fromFloat(120.0f));
    auto* unit = dynamic_cast<GenericAuModule*>(moduleOf(fil4));
    ASSERT_NE(unit, nullptr);
    const int32_t gain = unitParam(unit, "gain");
    ASSERT_TRUE(setUnitParam(fil4, gain, -18.0f));
    ASSERT_TRUE(cyclesPass(20));
    ASSERT_EQ(indexOf(fil4), 2);

    const std::vector<float> heard = heardAround(0.8, [&] {
        pumpFor(0.8);
        // Below the low-pass, before the output (index 4 then): sine -> low-pass -> fil4 -> output.
        moveModule(fil4, 2, 4);
        EXPECT_TRUE(pumpUntil([&] { return indexOf(fil4) == 3; })) << logs.take();
        // Linked at its new place: the low-pass's chain output feeds it.
        EXPECT_TRUE(pumpUntil([&] { return chainLinked(lowpass, fil4); })) << logs.take();
        pumpFor(0.8);
        // Deleted: sine -> low-pass -> output.
        deleteModule(fil4);
        EXPECT_TRUE(pumpUntil([&] { return indexOf(fil4) < 0; })) << logs.take();
    });
    const std::vector<double> rms = windowRms(heard, serverRate());
    ASSERT_FALSE(rms.empty());
    std::vector<double> sorted = rms;
    std::sort(sorted.begin(), sorted.end());
    // fil4's -18 dB before and after the move (it is still in the chain at its new place), the
    // full level once it is gone (its neighbours joined).
    // A fifth of a second at each end: before the move and after the delete.
    const size_t span = size_t(0.2 / kWindowSeconds);
    const double before = spanLevel(rms, 0, span), after = spanLevel(rms, rms.size() - std::min(span, rms.size()), span);
    EXPECT_GT(before, kDropoutRms);
    EXPECT_NEAR(20.0 * std::log10(after / before), 18.0, 1.5) << describeRms(rms);
    EXPECT_EQ("qL", levelRuns(rms, after, before)) << describeRms(rms);
    EXPECT_GT(sorted.front(), kDropoutRms) << "a dropout" << describeRms(rms);
}

// --- eg-sampler at another rate ---

class AuSamplerRateJackTest : public AuPluginPlayJackTest {
protected:
    // The pitch the app plays on channel 1 over `seconds`, with the MonoNote's notes running.
    double playedPitch(double seconds, double* level)
    {
        const std::string rec = recordWhile(seconds, [] {});
        const std::vector<float> v = ostrel_test::soxChannel(rec, 1, "0.1");
        double sum = 0.0;
        for (float x : v)
            sum += double(x) * x;
        *level = v.empty() ? 0.0 : std::sqrt(sum / double(v.size()));
        return medianPitch(v, serverRate());
    }
};

TEST_F(AuSamplerRateJackTest, TheSamplersToneIsPlayedAgainAfterTheServerComesBackAtAnotherRate)
{
    ASSERT_EQ(serverRate(), 48000u);
    const EntityId project = newRenderedProject("Tone", 4) ? engine->getFirstSession()->getEntityId() : EntityId{};
    ASSERT_FALSE(project == EntityId{});
    // A MonoNote playing sixteenths into eg-sampler below it.
    const EntityId mono = insert(ostrel_module::MonoNote::kRefStr, 1,
                                 [](Module* m) { return dynamic_cast<ostrel_module::MonoNote*>(m) != nullptr; });
    ASSERT_FALSE(mono == EntityId{});
    const EntityId sampler = insertUnit(kSamplerUri, 2);
    ASSERT_FALSE(sampler == EntityId{});
    for (uint32_t i = 0; i < 16; ++i) {
        setParam(mono, ostrel_module::MonoNote::kStepLen, i, ParamValue::fromFloat(1.0f));
        setParam(mono, ostrel_module::MonoNote::kGateLen, i, ParamValue::fromFloat(0.5f));
        setParam(mono, ostrel_module::MonoNote::kMuteStep, i, ParamValue::fromInt(0));
    }
    setParam(mono, ostrel_module::MonoNote::kStepLengthMode, 0, ParamValue::fromInt(1));
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId&) {
        return ParamChangeCommand::createAddPortRef(
            mm, ui, sampler, GenericAuModule::kMidiInPort,
            ParamValue::fromPortRef(uint8_t(Port::kTypeMidi), uint8_t(Port::kDirOutput), 0, int16_t(mono.id)), 0);
    });

    // Saved once, so that the media folder is there; the tone and a user preset naming it go in.
    const std::string path = home.path() + "/Tone.zprj", media = home.path() + "/Tone.media";
    {
        const size_t before = inbox.count(kSaveReply);
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
            return ModelEditCommand::create1006(mm, ui, hub, String::create(mm, path.c_str()), project, 0);
        });
        ASSERT_TRUE(pumpUntil([&] { return inbox.count(kSaveReply) > before; })) << logs.take();
    }
    std::filesystem::create_directories(media);
    const auto made = ostrel_test::runPeer(
        {"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", media + "/tone.wav", "synth", "4", "sine", "440", "vol", "0.5"},
        15000);
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    writeText(media + "/tone.aupreset", samplerState("tone.wav"));
    loadUserPreset(sampler, media + "/tone.aupreset");
    auto* unit = dynamic_cast<GenericAuModule*>(moduleOf(sampler));
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return unit->getHasCurrentPresetMeta() == 1; })) << logs.take();

    // The master clock runs the MonoNote.
    ostrel_module::GrooveClock* clock = nullptr;
    Session* session = engine->getFirstSession();
    for (uint32_t g = 0; session && g < session->getNumGroups() && !clock; ++g)
        for (uint32_t m = 0; m < session->getGroupAt(g)->getNumModules() && !clock; ++m)
            clock = dynamic_cast<ostrel_module::GrooveClock*>(session->getGroupAt(g)->getModuleAt(m));
    ASSERT_NE(clock, nullptr);
    setParam(clock->getEntityId(), ostrel_module::GrooveClock::kClockRunState, 0, ParamValue::fromInt(1));
    ASSERT_TRUE(pumpUntil([&] { return clock->isRunning() != 0; })) << logs.take();

    double level = 0.0;
    const double at48 = playedPitch(1.5, &level);
    EXPECT_GT(level, 0.05) << "the sampler is not heard";
    EXPECT_NEAR(at48, 440.0, 1.0);

    // The server goes and comes back at 44.1 kHz: the engine follows it, the sampler is opened
    // again at that rate with its state.
    GenericAuModule* before = unit;
    ostrel_plat::HostedUnit* oldUnit = unit->getUnit();
    server->kill();
    std::string why;
    ASSERT_TRUE(server->startAgainAt(44100, &why)) << why;
    ASSERT_TRUE(pumpUntil([&] { return serverRate() == 44100u; }, 60000)) << logs.take();
    ASSERT_TRUE(pumpUntil([&] {
        auto* again = dynamic_cast<GenericAuModule*>(moduleOf(sampler));
        return again && again->getUnit() && again->getUnit() != oldUnit &&
               again->getUnit()->sampleRate() == 44100.0;
    }, 60000)) << logs.take();
    EXPECT_EQ(before, moduleOf(sampler)) << "the module stays; its unit is new";
    // A short settle, then the first recording is judged: the master clock runs on from where
    // it was (the returned server counts its frames from zero again), so the MonoNote's next
    // sixteenth reaches the new instance at once and it plays its tone.
    ASSERT_TRUE(cyclesPass(20));
    level = 0.0;
    const double at44 = playedPitch(1.5, &level);
    auto* again = dynamic_cast<GenericAuModule*>(moduleOf(sampler));
    EXPECT_GT(level, 0.05) << "the sampler is not heard at the new rate; clock running: " << clock->isRunning()
                           << " sampler state code: " << (again ? again->getStateCode() : 0) << "\n"
                           << (again ? again->getUnit()->captureState(media) : std::string()) << logs.take();
    // eg-sampler plays the file's frames as they are.
    EXPECT_NEAR(at44, 440.0 * 44100.0 / 48000.0, 1.0);
}

} // namespace ostrel_au_play_jack_test
