// The audio sampler's and audio recorder's panels on the application's real start-up. Their module
// types are outside the catalogue (the panels serve modules read from project files), so each
// panel is made through the panel-class registry on the stack's placeholder and the module's
// reports are delivered as the interface delivers them: the sampler's scripted open dialog, the
// whole path, and the picture shown as it comes.
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "model/viewspec/ParamBinding.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "module/audio/AudioRecorder.h"
#include "module/audio/AudioSampler.h"
#include "oc_ctl/modpanels/player/ZCAudioSamplerCtlrs.h"
#include "oc_ctl/modpanels/player/ZCPanelWaveform.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/support/ViewTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::AudioRecorder;
using ostrel_module::AudioSampler;
using ostrel_oc_ctl::ZCAudioRecorderCtlr;
using ostrel_oc_ctl::ZCAudioSamplerCtlr;
using ostrel_oc_ctl::ZCSamplePicturePanel;

class SamplerPanelsTest : public ModulePanelFixture {
protected:
    void TearDown() override
    {
        ostrel_oc_ctl::ZCFileDialogs::install(nullptr);
        if (column) column->hide();
        ModulePanelFixture::TearDown();
    }
    // The module types are outside the catalogue (their panels serve modules read from files):
    // the panel is made through the panel-class registry on the placeholder, and the module's
    // reports are delivered as the interface delivers them.
    template <class P> P* addPanel(const char* ref, const char* name, const char* ctlr, const char* nib)
    {
        ostrel_oc_ctl::ZCPanelArgs args{QString::fromLatin1(name), QString::fromLatin1(name), QString::fromLatin1(ref),
                                        placeholder, QString::fromLatin1(nib), stack.get()};
        auto made = ostrel_oc_ctl::ZCPanelClasses::make(QString::fromLatin1(ctlr), args);
        P* p = dynamic_cast<P*>(stack->insertModuleCtlr(std::move(made), -1, false));
        EXPECT_NE(p, nullptr) << logs.take();
        column = stack->stackBox();
        column->resize(692, 500);
        column->show();
        stack->layoutModules(0);
        pumpFor(5);
        return p;
    }
    // A picture message from the module as the interface delivers it.
    ostrel_base::ParamValueArray* picture(uint32_t count, float value)
    {
        auto* values = ostrel_base::ParamValueArray::create(uiMemory(), count);
        for (uint32_t i = 0; i < count; ++i) values->addFloat(i % 2 ? value : -value);
        return values;
    }

    QTemporaryDir dir;
    QWidget* column = nullptr;
};

TEST_F(SamplerPanelsTest, TheSamplerOffersSevenTypesAndShowsTheWholePathAndPicture)
{
    auto* panel = addPanel<ZCAudioSamplerCtlr>(AudioSampler::kRefStr, AudioSampler::kName,
                                               AudioSampler::kCtlrClassName, AudioSampler::kProtoName);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->detailView(), nullptr);
    EXPECT_FALSE(panel->supportsModuleSettings());
    // The markers and sliders bound to the sample range.
    auto* loopEnd = panel->bodyView()->findChild<ostrel_views::ZVSlider*>(QStringLiteral("loopEndSlider"));
    ASSERT_NE(loopEnd, nullptr);
    auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(loopEnd->tag()));
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->getParamId(), 430u);
    EXPECT_NE(panel->waveform()->loopEndTag(), 0);

    std::vector<ostrel_oc_ctl::ZCFileDialogRequest> asked;
    ostrel_oc_ctl::ZCFileDialogs::install([&](const ostrel_oc_ctl::ZCFileDialogRequest& r) -> std::optional<QString> {
        asked.push_back(r);
        return std::nullopt;
    });
    ostrel_views_test::click(panel->loadButton(), QPoint(10, 8));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Load Audio Sample"));
    // Seven types: no MP3 or M4A.
    const QString types = asked[0].nameFilters.join(' ');
    for (const char* type : {"*.aiff", "*.aif", "*.AIF", "*.wav", "*.WAV", "*.sd2", "*.SD2"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(type))) << type;
    EXPECT_FALSE(types.contains(QStringLiteral("mp3"), Qt::CaseInsensitive));
    EXPECT_FALSE(types.contains(QStringLiteral("m4a"), Qt::CaseInsensitive));

    // The whole path, however long; the picture as it comes; one without a value is dropped.
    const QString path = QStringLiteral("/home/player/Music/Samples/Strings/Long Folder Name/Cello A2.wav");
    deliver(panel, ZCSamplePicturePanel::kPropAudioFile, ostrel_base::String::create(uiMemory(), path.toUtf8().constData()));
    EXPECT_EQ(panel->sampleNameLabel()->label(), path);
    deliver(panel, ZCSamplePicturePanel::kPropWavePicture, picture(1200, 0.4f));
    EXPECT_EQ(panel->waveform()->numSamples(), 1200);
    deliver(panel, ZCSamplePicturePanel::kPropWavePicture, nullptr);
    EXPECT_EQ(panel->waveform()->numSamples(), 1200);
    EXPECT_FLOAT_EQ(panel->waveform()->sampleAt(1), 0.4f);
    ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("Sampler/body"));
}

TEST_F(SamplerPanelsTest, TheRecorderOnlyRefreshesItsPicture)
{
    auto* panel = addPanel<ZCAudioRecorderCtlr>(AudioRecorder::kRefStr, AudioRecorder::kName,
                                                AudioRecorder::kCtlrClassName, AudioRecorder::kProtoName);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->bodyView()->findChild<ostrel_views::ZVButton*>(QStringLiteral("loadSampleBtn")), nullptr);
    // The picture as it comes, whole: 1200 values.
    deliver(panel, ZCSamplePicturePanel::kPropWavePicture, picture(1200, 0.5f));
    EXPECT_EQ(panel->waveform()->numSamples(), 1200);
    EXPECT_FLOAT_EQ(panel->waveform()->sampleAt(1), 0.5f);
    // A reported file only asks for a new picture; no label changes (there is none).
    const int before = int(panel->bodyView()->findChildren<ostrel_views::ZVLabel*>().size());
    deliver(panel, ZCSamplePicturePanel::kPropAudioFile,
            ostrel_base::String::create(uiMemory(), dir.filePath(QStringLiteral("take.wav")).toUtf8().constData()));
    EXPECT_EQ(int(panel->bodyView()->findChildren<ostrel_views::ZVLabel*>().size()), before);
    // The loop end pushed to its binding shows on the slider and the marker.
    auto* loopEnd = panel->bodyView()->findChild<ostrel_views::ZVSlider*>(QStringLiteral("loopEndSlider"));
    ASSERT_NE(loopEnd, nullptr);
    EXPECT_NE(panel->waveform()->loopEndTag(), 0);
    ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("Recorder/body"));
}

} // namespace
} // namespace ostrel_oc_ctl_test
