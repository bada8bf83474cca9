// The wavetable oscillator's panel on the application's real start-up: the module added to the
// shown stack with the panel its type names; a real WAV loaded into a wave slot through the
// scripted open dialog or a drop, a table built from it and exported to a real file, the tuning
// controls swapped by the tuning mode the module echoes, the wavetable menu from the module's list.
#include "oc_ctl/modpanels/UtilityPanelFixture.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/String.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/viewspec/ParamBinding.h"
#include "module/audio/WaveOscil.h"
#include "oc_ctl/modpanels/player/ZCPanelWaveform.h"
#include "oc_ctl/modpanels/player/ZCWaveOscilCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"
#include "views/ZCGlobals.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/support/DragEvents.h"
#include "views/support/ViewTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::WaveOscil;
using ostrel_oc_ctl::ZCWaveOscilCtlr;
using ostrel_views::ZVView;

bool writeOscSawWav(const QString& path, int frames, float amplitude = 0.8f)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toUtf8().constData(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<float> data(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        data[size_t(i)] = amplitude * (float(i % 441) / 220.5f - 1.0f);
    const sf_count_t written = sf_writef_float(file, data.data(), frames);
    sf_close(file);
    return written == frames;
}

std::string oscNum(float v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

class WaveOscilPanelTest : public UtilityPanelFixture {
protected:
    // The oscillator is in the catalogue with the second set of audio modules on, as a user
    // turns it on in the preferences.
    void SetUp() override
    {
        ostrel_plat::UserDefaults::standard().setString("EnableAudioPlugs2", "YES");
        UtilityPanelFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir.isValid());
        panel = addPanel<ZCWaveOscilCtlr>(WaveOscil::kRefStr, int32_t(WaveOscil::kTuningMode));
        ASSERT_NE(panel, nullptr);
        module = dynamic_cast<WaveOscil*>(standard(panel->moduleEid()));
        ASSERT_NE(module, nullptr);
        column = showColumn();
        panel->setDetailVisible(1);
        stack->layoutModules(0);
        pumpFor(10);
    }
    void TearDown() override
    {
        ostrel_oc_ctl::ZCFileDialogs::install(nullptr);
        if (column) column->hide();
        UtilityPanelFixture::TearDown();
        ostrel_plat::UserDefaults::standard().remove("EnableAudioPlugs2");
    }
    ZVView* at(const char* role) const
    {
        if (auto* v = panel->bodyView()->findChild<ZVView*>(QString::fromLatin1(role))) return v;
        return panel->detailView()->findChild<ZVView*>(QString::fromLatin1(role));
    }
    // Read while the engine handles no event: the module replaces the path when a read comes back.
    std::string wavePath(uint32_t n) const
    {
        return readEngine([&] {
            ostrel_base::String* s = module->getWavePath(n);
            return std::string(s ? s->getChars() : "");
        });
    }
    int32_t shownPoints() const { return panel->waveform()->numSamples(); }
    // The panel's slot chooser set to `slot`, as a click on it does, once the module took it.
    void chooseSlot(int32_t slot)
    {
        auto* slots = dynamic_cast<ostrel_views::ZVMultiButton*>(at("waveNumMBtn"));
        ASSERT_NE(slots, nullptr);
        panel->viewChangedIndexIntValue(slots->tag(), 0, slot, 0);
        ASSERT_TRUE(pumpUntil([&] { return module->getWaveNumber() == uint32_t(slot); })) << logs.take();
    }

    QTemporaryDir dir;
    ZCWaveOscilCtlr* panel = nullptr;
    WaveOscil* module = nullptr;
    QWidget* column = nullptr;
};

TEST_F(WaveOscilPanelTest, WidgetsByTagMatchTheTables)
{
    std::ifstream in(ostrel_test::sourcePath("tests/data/panels/waveoscil-panel.txt"));
    std::vector<std::string> golden;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') golden.push_back(line);
    ASSERT_FALSE(golden.empty()) << "tests/data/panels/waveoscil-panel.txt";
    auto bound = [this](int32_t tag) -> std::string {
        if (auto* b = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(tag)))
            return "p" + std::to_string(b->getParamId()) + "[" + std::to_string(b->getIndex()) + "]";
        return panel->bindingForTag(tag) ? "prop" : "p-";
    };
    std::map<int32_t, ZVView*> byTag;
    for (QWidget* root : {static_cast<QWidget*>(panel->bodyView()), static_cast<QWidget*>(panel->detailView())})
        for (ZVView* v : root->findChildren<ZVView*>())
            if (v->tag() >= 2 || v->tag() < 0) byTag.emplace(v->tag(), v);
    std::vector<std::string> made;
    for (const auto& [tag, v] : byTag) {
        std::string line = std::to_string(tag) + " " + v->objectName().toStdString() + " ";
        if (auto* l = dynamic_cast<ostrel_views::ZVLabel*>(v)) {
            line += "Label \"" + l->label().toStdString() + "\" j" + std::to_string(l->justification());
        } else if (auto* b = dynamic_cast<ostrel_views::ZVNumberBox*>(v)) {
            line += "NumBox " + bound(tag) + " " + oscNum(b->minValue()) + " " + oscNum(b->maxValue()) + " dec" +
                    std::to_string(b->precision());
        } else if (auto* m = dynamic_cast<ostrel_views::ZVMultiButton*>(v)) {
            line += "Multi " + bound(tag) + " \"" + m->items().join(QLatin1Char('|')).toStdString() + "\"";
        } else if (auto* b = dynamic_cast<ostrel_views::ZVButton*>(v)) {
            line += "Button " + bound(tag) + " \"" + b->currentText().toStdString() + "\" m" + std::to_string(b->mode());
        } else if (auto* m = dynamic_cast<ostrel_views::ZVMenuButton*>(v)) {
            line += "Menu " + bound(tag) + " " + std::to_string(m->numItems());
        } else if (auto* s = dynamic_cast<ostrel_views::ZVSlider*>(v)) {
            line += "Slider " + bound(tag) + " " + oscNum(s->minValue()) + " " + oscNum(s->maxValue()) + " m" +
                    std::to_string(s->mode());
        } else if (auto* k = dynamic_cast<ostrel_views::ZVKnob*>(v)) {
            line += "Knob " + bound(tag) + " " + oscNum(k->minValue()) + " " + oscNum(k->maxValue()) + " m" +
                    std::to_string(k->mode());
        } else if (auto* w = dynamic_cast<ostrel_oc_ctl::ZCPanelWaveform*>(v)) {
            line += "Waveform start " + std::to_string(w->sampleStartTag()) + " " + bound(w->loopStartTag()) + " " +
                    bound(w->loopEndTag()) + (w->showStartMarker() ? " shown" : " no-start");
        } else {
            line += "View";
        }
        made.push_back(line);
    }
    const size_t n = std::max(made.size(), golden.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string a = i < made.size() ? made[i] : "(none)";
        const std::string b = i < golden.size() ? golden[i] : "(none)";
        if (a != b) {
            ADD_FAILURE() << "line " << i << "\n  made:   " << a << "\n  golden: " << b;
            break;
        }
    }
    EXPECT_EQ(panel->moduleSettingsDirName(), QStringLiteral("WavetableOscillator"));
}

// "Track" shows only the fine tuning, "Free" only the absolute tuning, each time the module
// reports the mode back.
TEST_F(WaveOscilPanelTest, TheTuningModeSwapsTheTuningControls)
{
    auto* mode = dynamic_cast<ostrel_views::ZVMultiButton*>(at("tuneModeMBtn"));
    ASSERT_NE(mode, nullptr);
    for (int32_t value : {1, 0, 1, 0}) {
        SCOPED_TRACE(value);
        panel->viewChangedIndexIntValue(mode->tag(), 0, value, 0);
        ASSERT_TRUE(pumpUntil([&] {
            return moduleInt(panel, WaveOscil::kTuningMode) == value && at("fineTuningKnob")->isHidden() == (value != 0);
        })) << logs.take();
        for (const char* role : {"coarseTuningLabel", "coarseTuningKnob", "coarseTuningNumBox"})
            EXPECT_EQ(at(role)->isHidden(), value == 0) << role;
        for (const char* role : {"fineTuningLabel", "fineTuningKnob", "fineTuningNumBox"})
            EXPECT_EQ(at(role)->isHidden(), value != 0) << role;
    }
}

// A WAV into the third slot by the dialog, its name and picture; a table built from it and
// exported to a real file; the import dialog.
TEST_F(WaveOscilPanelTest, LoadBuildExportAndImport)
{
    const QString saw = dir.filePath(QStringLiteral("saw.wav"));
    ASSERT_TRUE(writeOscSawWav(saw, 44100));
    auto* slots = dynamic_cast<ostrel_views::ZVMultiButton*>(at("waveNumMBtn"));
    ASSERT_NE(slots, nullptr);
    panel->viewChangedIndexIntValue(slots->tag(), 0, 2, 0);
    ASSERT_TRUE(pumpUntil([&] { return module->getWaveNumber() == 2; })) << logs.take();

    std::vector<ostrel_oc_ctl::ZCFileDialogRequest> asked;
    std::optional<QString> answer = saw;
    ostrel_oc_ctl::ZCFileDialogs::install([&](const ostrel_oc_ctl::ZCFileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    ostrel_views_test::click(at("loadSampleBtn"), QPoint(10, 8));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Load Audio Sample"));
    EXPECT_TRUE(asked[0].nameFilters.join(' ').contains(QStringLiteral("*.M4A")));
    ASSERT_TRUE(pumpUntil([&] {
        return wavePath(2) == saw.toStdString() && panel->waveform()->numSamples() == 2 * ZCWaveOscilCtlr::kPicturePoints;
    })) << logs.take();
    EXPECT_TRUE(panel->sampleNameLabel()->label().endsWith(QStringLiteral("saw.wav")));
    EXPECT_EQ(wavePath(0), "");
    // The loop markers follow the sliders; there is no start marker.
    EXPECT_FALSE(panel->waveform()->showStartMarker());
    EXPECT_EQ(panel->waveform()->sampleStartTag(), 0);
    auto* loopEnd = dynamic_cast<ostrel_views::ZVSlider*>(at("loopEndSlider"));
    panel->viewChangedIndexFloatValue(loopEnd->tag(), 0, 50.0f, 0);
    ASSERT_TRUE(pumpUntil([&] { return std::fabs(panel->waveform()->loopEnd() - 50.0f) < 0.01f; })) << logs.take();

    ostrel_views_test::click(at("buildBtn"), QPoint(10, 8));
    const QString table = dir.filePath(QStringLiteral("mine.zwt"));
    answer = table;
    ASSERT_TRUE(pumpUntil([&] { return module->getWaveTable() != nullptr; })) << logs.take();
    pumpFor(20);
    ostrel_views_test::click(at("exportBtn"), QPoint(10, 8));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, QStringLiteral("Save WaveTable"));
    EXPECT_TRUE(asked[1].save);
    EXPECT_EQ(asked[1].defaultSuffix, QStringLiteral("zwt"));
    EXPECT_TRUE(pumpUntil([&] { return QFileInfo(table).size() > 0; })) << logs.take();

    answer.reset();
    ostrel_views_test::click(at("importBtn"), QPoint(10, 8));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].title, QStringLiteral("Load WaveTable"));
    EXPECT_EQ(asked[2].nameFilters.join(' '), QStringLiteral("WaveTables (*.zwt)"));
    ostrel_views_test::saveShot(panel->detailView(), QStringLiteral("WaveOscil/track"));
    ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("WaveOscil/body"));
}

// The dispatcher, which reads the files, holds its domain's mutex while it takes its requests;
// holding it here keeps a read waiting, as a dispatcher that the machine's load holds back does.
class HeldDispatcher {
public:
    explicit HeldDispatcher(ostrel_base::Domain* hub) : hub_(hub) { hub_->takeMutex(true); }
    ~HeldDispatcher() { release(); }
    void release()
    {
        if (hub_) hub_->giveMutex();
        hub_ = nullptr;
    }

private:
    ostrel_base::Domain* hub_;
};

// The read comes back only after the panel, told the new path, asked for the picture and was
// answered with none: the module's notification brings the picture. A slot chosen later brings
// its own picture the same way (the panel does not ask on a slot change).
TEST_F(WaveOscilPanelTest, APictureReachesThePanelWhenTheReadEndsAfterThePanelAsked)
{
    const QString loud = dir.filePath(QStringLiteral("late.wav"));
    const QString soft = dir.filePath(QStringLiteral("first.wav"));
    ASSERT_TRUE(writeOscSawWav(loud, 44100, 0.8f));
    ASSERT_TRUE(writeOscSawWav(soft, 22050, 0.4f));
    const int32_t full = 2 * ZCWaveOscilCtlr::kPicturePoints;
    // The highest point the panel shows: each file's saw reaches just below its amplitude.
    auto peak = [&] {
        float high = 0.0f;
        for (int32_t i = 0; i < shownPoints(); ++i) high = std::max(high, panel->waveform()->sampleAt(i));
        return high;
    };
    auto shows = [&](float amplitude) { return shownPoints() == full && std::fabs(peak() - amplitude) < 0.02f; };
    // Slot 0 filled the ordinary way first, so that a slot change has another picture to bring.
    panel->viewChangedDraggedFiles(panel->waveform()->tag(), 0, {soft}, false);
    ASSERT_TRUE(pumpUntil([&] { return wavePath(0) == soft.toStdString() && shows(0.4f); }))
        << "peak " << peak() << " of " << shownPoints() << "\n" << logs.take();
    chooseSlot(2);
    if (HasFatalFailure()) return;

    HeldDispatcher held(boot->getDispatcher());
    panel->viewChangedDraggedFiles(panel->waveform()->tag(), 0, {loud}, false);
    ASSERT_TRUE(pumpUntil([&] { return panel->sampleNameLabel()->label().endsWith(QStringLiteral("late.wav")); }))
        << logs.take();
    // The panel asked for the picture on the path's echo. A question of our own, sent after
    // it on the same way to the engine, comes back once the engine has answered the panel's.
    RecordingCtlr probe(main.get());
    main->setupController(&probe, 0);
    bool answered = false;
    probe.onEvent = [&](ostrel_base::Event* event) {
        auto* m = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        answered = answered || (m && m->getPropertyId() == ZCWaveOscilCtlr::kPropWaveNumber);
    };
    probe.getPropertyForEntity(ZCWaveOscilCtlr::kPropWaveNumber,
                               ostrel_views::OZR_Z3A_ZMEntityId(panel->moduleEid()), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return answered; })) << logs.take();
    EXPECT_EQ(wavePath(2), "") << "the read waits for the dispatcher";

    held.release();
    ASSERT_TRUE(pumpUntil([&] { return wavePath(2) == loud.toStdString() && shows(0.8f); }))
        << "peak " << peak() << " of " << shownPoints() << "\n" << logs.take();

    for (const std::pair<int32_t, float>& choice : {std::pair{0, 0.4f}, std::pair{2, 0.8f}}) {
        SCOPED_TRACE(choice.first);
        chooseSlot(choice.first);
        if (HasFatalFailure()) return;
        EXPECT_TRUE(pumpUntil([&] { return shows(choice.second); }))
            << "peak " << peak() << " of " << shownPoints() << "\n" << logs.take();
    }
}

TEST_F(WaveOscilPanelTest, TheWavetableMenuFollowsTheModulesList)
{
    auto* names = ostrel_base::ArrayList::create(uiMemory(), 3);
    names->add(ostrel_base::String::create(uiMemory(), "Strings"));
    names->add(ostrel_base::Integer::create(uiMemory(), 7));
    names->add(ostrel_base::String::create(uiMemory(), "Vox"));
    deliver(panel, ZCWaveOscilCtlr::kPropTableNames, names);
    ostrel_views::ZVMenuButton* menu = panel->wavetablesMenu();
    ASSERT_EQ(menu->numItems(), 3);
    const char* titles[] = {"Strings", "", "Vox"};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(menu->getZVMenu()->itemAtIndex(i)->title(), QString::fromLatin1(titles[i]));
        EXPECT_EQ(menu->getZVMenu()->itemAtIndex(i)->tag(), i);
    }
    auto* b = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(menu->tag()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getParamId(), ZCWaveOscilCtlr::kParamWavetable);
    // Each answer replaces the menu.
    auto* one = ostrel_base::ArrayList::create(uiMemory(), 1);
    one->add(ostrel_base::String::create(uiMemory(), "Bells"));
    deliver(panel, ZCWaveOscilCtlr::kPropTableNames, one);
    EXPECT_EQ(panel->wavetablesMenu()->numItems(), 1);
}

TEST_F(WaveOscilPanelTest, ADroppedAudioFileFillsTheSlot)
{
    const QString saw = dir.filePath(QStringLiteral("drop.WAV"));
    ASSERT_TRUE(writeOscSawWav(saw, 22050));
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not audio\n");
    }
    ostrel_views_test::DragEvents drag(panel->waveform());
    QMimeData refused;
    ostrel_views::zvSetDraggedFiles(&refused, {notes});
    drag.enter(&refused, QPointF(20, 10));
    EXPECT_FALSE(panel->waveform()->dropHighlighted());
    QMimeData taken;
    ostrel_views::zvSetDraggedFiles(&taken, {saw});
    EXPECT_TRUE(drag.enter(&taken, QPointF(20, 10)).accepted);
    EXPECT_TRUE(panel->waveform()->dropHighlighted());
    EXPECT_TRUE(drag.drop(&taken, QPointF(20, 10)).accepted);
    ASSERT_TRUE(pumpUntil([&] { return wavePath(0) == saw.toStdString(); })) << logs.take();
}

} // namespace
} // namespace ostrel_oc_ctl_test
