// A plug-in's state through the whole application on the suite's JACK server: eg-sampler in a
// project plays a sox-made tone from the project's media folder; the save writes its state
// beside the project with the sample named relative to that folder, and once the project and
// its media folder are moved elsewhere and opened again, the reopened sampler has loaded the
// moved tone (its state names it, not the sampler's own click).
#include "base/BaseFixture.h"
#include "base/ArrayList.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/GenericAuModule.h"
#include "plat/lv2/HostedUnit.h"
#include "BootedAppJackTest.h"
#include "ModelEditInbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ostrel_au_preset_jack_test {

using namespace ostrel_base;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_model::Group;
using ostrel_model::Session;
using ostrel_module::GenericAuModule;

constexpr const char* kSamplerUri = "http://lv2plug.in/plugins/eg-sampler";
constexpr uint32_t kSaveReply = 1039; // the engine's 1038, answered by the helper on the way

std::string presetJackText(Object* s)
{
    auto* str = dynamic_cast<String*>(s);
    return str ? str->getChars() : "";
}

std::string samplerStateNaming(const std::string& sample)
{
    return std::string("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                       "<urn:ostrel:unit-state> a pset:Preset ;\n    lv2:appliesTo <") +
           kSamplerUri + "> ;\n    state:state [ <" + kSamplerUri + "#sample> <" + sample + "> ] .\n";
}

class AuPresetStateJackTest : public ostrel_test::BootedAppJackTest<ostrel_test::ModelEditInbox> {
protected:
    // The sampler in the engine's project, once it has its unit.
    GenericAuModule* engineSampler()
    {
        Session* session = engine->getFirstSession();
        for (uint32_t g = 0; session && g < session->getNumGroups(); ++g) {
            Group* group = session->getGroupAt(g);
            for (uint32_t m = 0; m < group->getNumModules(); ++m)
                if (auto* au = dynamic_cast<GenericAuModule*>(group->getModuleAt(m)))
                    return au->getUnit() ? au : nullptr;
        }
        return nullptr;
    }
    // The reference string the dispatcher's plug-in scan gives eg-sampler ("" without one).
    std::string samplerRef()
    {
        // The scan files a plug-in that takes MIDI and plays audio with the music effects.
        ostrel_model::Dispatcher* hub = boot->getDispatcher();
        for (ArrayList* metas : {hub->getAuInstrumentMetas(), hub->getAuEffectMetas()})
            for (uint32_t i = 0; metas && i < metas->size(); ++i) {
                auto* meta = dynamic_cast<ostrel_model::AudioUnitMeta*>(metas->get(i));
                const char* uri = meta ? hub->findPluginUri(meta->refString()->getChars()) : nullptr;
                if (uri && std::string(uri) == kSamplerUri)
                    return meta->refString()->getChars();
            }
        return {};
    }
    Group* firstStack()
    {
        Session* session = engine->getFirstSession();
        for (uint32_t g = 0; session && g < session->getNumGroups(); ++g)
            if (presetJackText(session->getGroupAt(g)->getName()) == "Stack 1")
                return session->getGroupAt(g);
        return nullptr;
    }
    EntityId awaitAddedSession(size_t addedBefore)
    {
        EXPECT_TRUE(pumpUntil([&] { return inbox.count(ModelEditedMessage::kAddSessionDone) > addedBefore; }))
            << logs.take();
        const ostrel_test::ModelEditInbox::Entry* added = inbox.lastAddedSession();
        if (!added)
            return EntityId{};
        const EntityId id = added->modelId;
        return rendersSession(id, 4) ? id : EntityId{};
    }
    void saveAs(const EntityId& project, const std::string& path)
    {
        const size_t before = inbox.count(kSaveReply);
        sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
            return ModelEditCommand::create1006(mm, ui, hub, String::create(mm, path.c_str()), project, 0);
        });
        EXPECT_TRUE(pumpUntil([&] { return inbox.count(kSaveReply) > before; })) << logs.take();
    }
    // The files of `folder` whose names end in ".aupreset", with their text.
    static std::vector<std::pair<std::string, std::string>> presetFiles(const std::string& folder)
    {
        std::vector<std::pair<std::string, std::string>> out;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 9 && name.compare(name.size() - 9, 9, ".aupreset") == 0) {
                std::ifstream in(entry.path());
                std::stringstream text;
                text << in.rdbuf();
                out.emplace_back(name, text.str());
            }
        }
        return out;
    }
};

TEST_F(AuPresetStateJackTest, SamplersStateFollowsTheMovedProjectsMediaFolder)
{
    const size_t addedBefore = inbox.count(ModelEditedMessage::kAddSessionDone);
    boot->openNewProject("Song");
    const EntityId project = awaitAddedSession(addedBefore);
    ASSERT_FALSE(project == EntityId{});
    const std::string ref = samplerRef();
    if (ref.empty())
        GTEST_FAIL() << "the plug-in scan has no eg-sampler (Debian's lv2-examples)";
    Group* stack = firstStack();
    ASSERT_NE(stack, nullptr);
    const EntityId stackId = stack->getEntityId();
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        ModelEditCommand* cmd = ModelEditCommand::create1201(mm, ui, hub, String::create(mm, ref.c_str()), stackId, 0);
        cmd->setIndex(1);
        return cmd;
    });
    ASSERT_TRUE(pumpUntil([&] { return engineSampler() != nullptr; })) << logs.take();

    // A first save makes the media folder; the tone goes into it and the sampler loads it.
    const std::string path = home.path() + "/Song.zprj", media = home.path() + "/Song.media";
    saveAs(project, path);
    std::filesystem::create_directories(media);
    const auto made = ostrel_test::runPeer(
        {"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", media + "/tone.wav", "synth", "1", "sine", "440"}, 15000);
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    std::string error;
    ASSERT_TRUE(engineSampler()->getUnit()->restoreState(samplerStateNaming("tone.wav"), media, &error)) << error;
    saveAs(project, path);
    auto files = presetFiles(media + "/AUPresets");
    ASSERT_EQ(files.size(), 1u) << logs.take();
    EXPECT_NE(files[0].second.find("tone.wav"), std::string::npos) << files[0].second;
    EXPECT_EQ(files[0].second.find(media), std::string::npos) << "the sample is named relative to the folder:\n"
                                                              << files[0].second;
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1009(mm, ui, hub, project, 0);
    });
    ASSERT_TRUE(pumpUntil([&] { return engineSessions() == 0; })) << logs.take();

    // The project and its media folder move together; the old place is empty.
    const std::string moved = home.path() + "/Elsewhere";
    std::filesystem::create_directories(moved);
    std::filesystem::rename(path, moved + "/Song.zprj");
    std::filesystem::rename(media, moved + "/Song.media");
    const size_t openedBefore = inbox.count(ModelEditedMessage::kAddSessionDone);
    sendFromInterface([&](MemoryManager* mm, const EntityId& ui, const EntityId& hub) {
        return ModelEditCommand::create1008(mm, ui, hub, String::create(mm, (moved + "/Song.zprj").c_str()), 0);
    });
    ASSERT_FALSE(awaitAddedSession(openedBefore) == EntityId{});
    // The helper applies the preset file once the dispatcher has read it: the sampler's state
    // then names the moved tone.
    std::string now;
    const bool loaded = pumpUntil([&] {
        GenericAuModule* again = engineSampler();
        now = again ? again->getUnit()->captureState(moved + "/Song.media") : std::string();
        return now.find("tone.wav") != std::string::npos;
    });
    EXPECT_TRUE(loaded) << now << "\n" << logs.take();
    EXPECT_EQ(now.find("click.wav"), std::string::npos) << now;
}

} // namespace ostrel_au_preset_jack_test
