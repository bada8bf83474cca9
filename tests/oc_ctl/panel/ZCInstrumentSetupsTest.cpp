// The set-ups of the pads, keyboard, meters, envelope, sample views and keymap, on the real
// definitions of the modules whose panels use them (model only, the module a recording entity):
// the tags each widget learns, the values that reach it by sub-tag, the changes it sends, and
// where each set-up leaves the tag counter.
#include "oc_ctl/panel/BindingPanelFixture.h"

#include "oc_ctl/panel/ZCAudioViewTags.h"
#include "module/audio/AudioMixer.h"
#include "module/midi/Envelope.h"
#include "module/midi/FaderBox.h"
#include "module/midi/Keyboard.h"
#include "module/midi/TripleXY.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/ViewSpec.h"
#include "views/controls/ZVFaderPad.h"
#include "views/controls/ZVXyPad.h"
#include "views/displays/ZVEnvelope.h"
#include "views/displays/ZVMeter.h"
#include "views/steps/ZVKeyboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::ParamValue;
using ostrel_event::ParamChangeCommand;
using ostrel_model::ParamBinding;

// The sample views and the keymap as a recording stand-in: the setters it was told, in order,
// and the last value that reached each tag.
class AudioViewStandIn : public ostrel_views::ZVView,
                         public ostrel_oc_ctl::ZCWaveViewTags,
                         public ostrel_oc_ctl::ZCKeymapTags {
public:
    AudioViewStandIn() : ZVView(QRectF(0, 0, 200, 60), nullptr) {}
    void setSampleStartTag(int32_t t) override { told("SampleStart", t); }
    void setLoopStartTag(int32_t t) override { told("LoopStart", t); }
    void setLoopEndTag(int32_t t) override { told("LoopEnd", t); }
    void setZoomStartTag(int32_t t) override { told("ZoomStart", t); }
    void setZoomEndTag(int32_t t) override { told("ZoomEnd", t); }
    void setLooperModeTag(int32_t t) override { told("LooperMode", t); }
    void setRecOnTag(int32_t t) override { told("RecOn", t); }
    void setClearedTag(int32_t t) override { told("Cleared", t); }
    void setLoopLengthTag(int32_t t) override { told("LoopLength", t); }
    void setSampleBoundsModeTag(int32_t t) override { told("SampleBoundsMode", t); }
    void setRecLocTag(int32_t t) override { told("RecLoc", t); }
    void setEnableRecTag(int32_t t) override { told("EnableRec", t); }
    void setBoundsQuantTag(int32_t t) override { told("BoundsQuant", t); }
    void setZoneLockedToRecTag(int32_t t) override { told("ZoneLockedToRec", t); }
    void setMinVelTag(int32_t t) override { told("MinVel", t); }
    void setMaxVelTag(int32_t t) override { told("MaxVel", t); }
    void setMinNoteNumTag(int32_t t) override { told("MinNoteNum", t); }
    void setMaxNoteNumTag(int32_t t) override { told("MaxNoteNum", t); }
    // Keeps the index beside the value, so a test can tell which element an update was for. The
    // form without an index leaves indices untouched.
    void setFloatValueIndexForTag(float value, int32_t index, int32_t tag) override
    {
        values[tag] = value;
        indices[tag] = index;
    }
    void setFloatValueForTag(float value, int32_t tag) override { values[tag] = value; }

    // Order matters here: the cases compare the whole list, so a setter called twice, left out or
    // called in another order fails.
    std::vector<std::pair<std::string, int32_t>> setters;
    std::map<int32_t, float> values;
    std::map<int32_t, int32_t> indices;

private:
    void told(const char* name, int32_t tag) { setters.emplace_back(name, tag); }
};

class InstrumentSetupsTest : public ControllerFixture {
protected:
    // A panel on the module entity with the given module type's real definitions cached.
    std::unique_ptr<TestBindingCtlr> panelFor(ostrel_model::ModuleMeta* meta, const char* ref)
    {
        // Held by the fixture because the panel is given only a raw pointer to it. A second call
        // in the same test would replace the parent of the first panel.
        parent = makeController(3);
        // The definitions are cached under the reference name before the panel is built with that
        // same name.
        main->setModuleMeta(meta, QString::fromLatin1(ref));
        auto p = std::make_unique<TestBindingCtlr>(QStringLiteral("Mod"), module, parent.get(), QString::fromLatin1(ref));
        p->moduleCtlr = false;
        return p;
    }
    // Attaching may itself send events. They are run through and cleared here, so that onlySet
    // later counts just what the test caused.
    void attach(TestBindingCtlr& p)
    {
        p.updateViewsFromBindings();
        cycle();
        clear();
    }
    // Counts the parameter changes (type 2001) and ignores other events. A wrong count fails
    // without stopping, and the result is null when there was none, so callers assert on it. The
    // record is not cleared afterwards, so a second call in one test would count the earlier
    // change again.
    ParamChangeCommand* onlySet()
    {
        cycle();
        ParamChangeCommand* found = nullptr;
        int count = 0;
        for (ostrel_base::Event* e : events)
            if (e->getType() == 2001) {
                found = dynamic_cast<ParamChangeCommand*>(e);
                ++count;
            }
        EXPECT_EQ(count, 1);
        return found;
    }
    std::unique_ptr<RecordingCtlr> parent;
};

TEST_F(InstrumentSetupsTest, XyPadTakesFourTagsShowsByTagAndSends)
{
    using ostrel_module::TripleXY;
    auto p = panelFor(TripleXY::createModuleMeta(main->memoryManagerPtr()), TripleXY::kRefStr);
    ostrel_views::ZVXyPad pad(QRectF(0, 0, 100, 100), nullptr);
    // The parameters take tags 1 to 4 in argument order and the counter stops at 5. The last
    // argument is the index that all four bindings share.
    p->setupXYPad(&pad, TripleXY::kCurrX, TripleXY::kCurrY, TripleXY::kTargX, TripleXY::kTargY, 1);
    EXPECT_EQ(pad.currXTag(), 1);
    EXPECT_EQ(pad.currYTag(), 2);
    EXPECT_EQ(pad.targXTag(), 3);
    EXPECT_EQ(pad.targYTag(), 4);
    EXPECT_EQ(pad.tagIndex(), 1);
    EXPECT_EQ(p->nextTagNum(), 5);
    attach(*p);
    // The pad was not placed in the panel's body, so it gets no delegate. The test therefore calls
    // the panel's change method itself instead of acting on the pad.
    EXPECT_EQ(pad.delegate(), nullptr) << "the walk only meets the body's widgets";
    const ParamValue v = ParamValue::fromFloat(0.25f);
    p->updateParamId(TripleXY::kTargY, 1, &v, 0);
    EXPECT_FLOAT_EQ(pad.targYValue(), 0.25f);
    const ParamValue other = ParamValue::fromFloat(0.9f);
    // Same parameter but index 0, while the pad is bound to index 1, so the earlier 0.25 has to
    // stay.
    p->updateParamId(TripleXY::kTargY, 0, &other, 0);
    EXPECT_FLOAT_EQ(pad.targYValue(), 0.25f) << "another pad's index";
    // The view reports index 0, but the change goes out at index 1: a binding with a fixed index
    // overrides what the view says.
    p->viewChangedIndexFloatValue(pad.targXTag(), 0, 0.75f, 0);
    ParamChangeCommand* sent = onlySet();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->getParamId(), TripleXY::kTargX);
    EXPECT_EQ(sent->getIndex(), 1u);
    EXPECT_FLOAT_EQ(sent->getParamValue().getFloat(), 0.75f);
}

TEST_F(InstrumentSetupsTest, FaderPadTakesThreeTags)
{
    using ostrel_module::FaderBox;
    auto p = panelFor(FaderBox::createModuleMeta(main->memoryManagerPtr()), FaderBox::kRefStr);
    ostrel_views::ZVFaderPad pad(QRectF(0, 0, 30, 100), nullptr);
    // Three tags this time, all bound to index 2, which leaves the counter at 4.
    p->setupFaderPad(&pad, FaderBox::kCurrValue, FaderBox::kTargValue, FaderBox::kQuantize, 2);
    EXPECT_EQ(pad.currValueTag(), 1);
    EXPECT_EQ(pad.targValueTag(), 2);
    EXPECT_EQ(pad.quantizeTag(), 3);
    EXPECT_EQ(p->nextTagNum(), 4);
    attach(*p);
    const ParamValue v = ParamValue::fromFloat(0.6f);
    p->updateParamId(FaderBox::kCurrValue, 2, &v, 0);
    EXPECT_FLOAT_EQ(pad.currValue(), 0.6f);
    // Reported under the target's tag with index 0. The binding turns that into the target
    // parameter at index 2.
    p->viewChangedIndexFloatValue(pad.targValueTag(), 0, 0.3f, 0);
    ParamChangeCommand* sent = onlySet();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->getParamId(), FaderBox::kTargValue);
    EXPECT_EQ(sent->getIndex(), 2u);
}

TEST_F(InstrumentSetupsTest, KeyboardSkipsAnAbsentHoldParameter)
{
    using ostrel_module::Keyboard;
    auto p = panelFor(Keyboard::createModuleMeta(main->memoryManagerPtr()), Keyboard::kRefStr);
    ostrel_views::ZVKeyboard keyboard(QRectF(0, 0, 300, 60), nullptr);
    // A parameter id of 0 means the module has no such parameter. No tag is spent on it, so the
    // octave moves up to tag 3 and the counter ends at 4 instead of 5.
    p->setupKeyboard(&keyboard, Keyboard::kNoteOffsets, Keyboard::kMode, 0, Keyboard::kBaseOctave);
    EXPECT_EQ(keyboard.tag(), 1);
    EXPECT_EQ(keyboard.modeTag(), 2);
    EXPECT_EQ(keyboard.holdTag(), 0);
    EXPECT_EQ(keyboard.octaveTag(), 3);
    EXPECT_EQ(p->nextTagNum(), 4);
    // Without an index argument the note offsets are bound to -1, meaning every index, while the
    // mode is bound to the single index 0.
    EXPECT_EQ(static_cast<ParamBinding*>(p->bindingForTag(1))->getIndex(), -1);
    EXPECT_EQ(static_cast<ParamBinding*>(p->bindingForTag(2))->getIndex(), 0);
    attach(*p);
    const ParamValue octave = ParamValue::fromInt(5);
    p->updateParamId(Keyboard::kBaseOctave, 0, &octave, 0);
    EXPECT_EQ(keyboard.baseOctave(), 5);
    p->viewChangedIndexIntValue(keyboard.modeTag(), 0, 1, 0);
    ParamChangeCommand* sent = onlySet();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->getParamId(), Keyboard::kMode);
    // The indexed form gives every binding the index.
    ostrel_views::ZVKeyboard second(QRectF(0, 0, 300, 60), nullptr);
    // All four parameters are present now, so the tags go on from 4: offsets 4, mode 5, hold 6,
    // octave 7, and the counter stops at 8.
    p->setupKeyboard(&second, Keyboard::kNoteOffsets, Keyboard::kMode, Keyboard::kHold, Keyboard::kBaseOctave, 3);
    EXPECT_EQ(second.holdTag(), 6);
    EXPECT_EQ(p->nextTagNum(), 8);
    EXPECT_EQ(static_cast<ParamBinding*>(p->bindingForTag(4))->getIndex(), 3);
    EXPECT_EQ(static_cast<ParamBinding*>(p->bindingForTag(7))->getIndex(), 3);
}

TEST_F(InstrumentSetupsTest, MetersOneTagPerMeterAndTheLevelMeterWithout)
{
    using ostrel_module::AudioMixer;
    auto p = panelFor(AudioMixer::createModuleMeta(main->memoryManagerPtr()), AudioMixer::kRefStr);
    ostrel_views::ZVAudioMeter meter(QRectF(0, 0, 20, 100), nullptr);
    // Starts at index 2 with two channels. The meter learns one tag, but each channel needs a
    // binding of its own, to index 2 and to index 3.
    p->setupAudioMeter(&meter, AudioMixer::kVolumeParam, 2, 2);
    EXPECT_EQ(meter.tag(), 1);
    EXPECT_EQ(meter.numChannels(), 2);
    EXPECT_EQ(p->nextTagNum(), 2);
    ASSERT_EQ(p->bindingListForParamId(AudioMixer::kVolumeParam)->size(), 2u);
    EXPECT_EQ(static_cast<ParamBinding*>(p->bindingListForParamId(AudioMixer::kVolumeParam)->get(1))->getIndex(), 3);
    attach(*p);
    // A range that contains the value used below.
    meter.setMinValue(0.0f);
    meter.setMaxValue(110.0f);
    const ParamValue v = ParamValue::fromFloat(80.0f);
    // The channel is the index less the first one: 3 - 2 = 1. Channel 0 keeps its 0.
    p->updateParamId(AudioMixer::kVolumeParam, 3, &v, 0);
    EXPECT_FLOAT_EQ(meter.currValue(1), 80.0f) << "index 3 is the second channel from index 2";
    EXPECT_FLOAT_EQ(meter.currValue(0), 0.0f);
    // The level meter: no tag, no binding, both channels at -80.
    ostrel_views::ZVAudioMeter level(QRectF(0, 0, 20, 100), nullptr);
    // A static call that is given no panel, so it cannot take a tag or add a binding. The counter
    // checked below stays at 2.
    ostrel_oc_ctl::ZCBindingCtlr::setupAudioLevelMeter(&level);
    EXPECT_EQ(level.tag(), 0);
    EXPECT_FLOAT_EQ(level.minValue(), -80.0f);
    EXPECT_FLOAT_EQ(level.maxValue(), 6.0f);
    EXPECT_FLOAT_EQ(level.currValue(0), -80.0f);
    EXPECT_FLOAT_EQ(level.currValue(1), -80.0f);
    EXPECT_EQ(p->nextTagNum(), 2);
    // Plain and CV meters take one tag each.
    ostrel_views::ZVAudioMeter plain(QRectF(0, 0, 20, 100), nullptr), cv(QRectF(0, 0, 20, 100), nullptr);
    p->setupMeter(&plain, AudioMixer::kPanParam);
    p->setupCvMeter(&cv, AudioMixer::kPanParam, 1);
    EXPECT_EQ(plain.tag(), 2);
    EXPECT_EQ(cv.tag(), 3);
    EXPECT_EQ(static_cast<ParamBinding*>(p->bindingForTag(3))->getIndex(), 1);
}

TEST_F(InstrumentSetupsTest, EnvelopeTakesTwelveTagsByItsParameters)
{
    using ostrel_module::Envelope;
    using ostrel_views::ZVEnvelopeParam;
    auto p = panelFor(Envelope::createModuleMeta(main->memoryManagerPtr()), Envelope::kRefStr);
    ostrel_views::ZVEnvelope envelope(QRectF(0, 0, 200, 80), nullptr);
    p->setupEnvelope(&envelope);
    // Twelve parameters from tag 1 on leave the counter at 13. The envelope's own tag is the first
    // of them, not an extra one.
    EXPECT_EQ(p->nextTagNum(), 13);
    EXPECT_EQ(envelope.tag(), 1);
    // Parameter ids in tag order. They do not rise steadily, so the position in this list is what
    // ties a tag to its parameter.
    const uint32_t ids[] = {266, 272, 269, 267, 273, 268, 270, 274, 277, 329, 382, 383};
    for (int32_t t = 1; t <= 12; ++t)
        EXPECT_EQ(static_cast<ParamBinding*>(p->bindingForTag(t))->getParamId(), ids[t - 1]) << t;
    // The first and the last binding share one view spec, as all twelve tags belong to the same
    // widget.
    EXPECT_EQ(p->bindingForTag(1)->getViewSpec(), p->bindingForTag(12)->getViewSpec());
    attach(*p);
    const ParamValue sustain = ParamValue::fromFloat(0.4f);
    p->updateParamId(Envelope::kSustain, 0, &sustain, 0);
    EXPECT_FLOAT_EQ(envelope.param(ZVEnvelopeParam::Sustain), 0.4f);
    const ParamValue stage = ParamValue::fromInt(3);
    p->updateParamId(Envelope::kCurrStage, 0, &stage, 0);
    EXPECT_EQ(envelope.currStage(), 3);
    // Tag 6 is the sixth entry above, 268, which is the sustain parameter expected in the change.
    p->viewChangedIndexFloatValue(6, 0, 0.7f, 0);
    ParamChangeCommand* sent = onlySet();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->getParamId(), Envelope::kSustain);
}

TEST_F(InstrumentSetupsTest, SampleViewsAndKeymapThroughTheirTagInterfaces)
{
    using ostrel_module::Envelope;
    auto p = panelFor(Envelope::createModuleMeta(main->memoryManagerPtr()), Envelope::kRefStr);
    using Setters = std::vector<std::pair<std::string, int32_t>>;
    struct Case {
        const char* what;
        std::function<void(AudioViewStandIn&)> setUp;
        // How far the counter must move: one tag for the view itself plus one for each sub-tag,
        // such as 1 + 3 = 4 for the plain waveform. The keymap has no tag of its own, so its four
        // sub-tags are all it takes.
        int32_t tagsTaken;
        bool ownTag, delegate;
        // Tags are written as offsets from the counter's value before the set-up. They start at 1
        // when the view's own tag comes first and at 0 for the keymap.
        Setters setters;
        // Runs parallel to setters: entry i is the parameter bound to the tag of setter i.
        std::vector<uint32_t> params;
        // The index each binding must carry; -1 stands for a set-up that was given none.
        int32_t index;
    };
    const Case cases[] = {
        {"plain waveform", [&](AudioViewStandIn& v) { p->setupAudioWaveform(&v); }, 4, true, false,
         {{"SampleStart", 1}, {"LoopStart", 2}, {"LoopEnd", 3}}, {428, 429, 430}, -1},
        {"waveform 2", [&](AudioViewStandIn& v) { p->setupAudioWaveform2(&v, 2); }, 4, true, false,
         {{"SampleStart", 1}, {"LoopStart", 2}, {"LoopEnd", 3}}, {428, 429, 430}, 2},
        {"overview", [&](AudioViewStandIn& v) { p->setupAudioOverview(&v, 1); }, 3, true, true,
         {{"ZoomStart", 1}, {"ZoomEnd", 2}}, {6035, 6036}, 1},
        {"sampler overview", [&](AudioViewStandIn& v) { p->setupAudioOverviewZEvov(&v, 0); }, 6, true, true,
         {{"ZoomStart", 1}, {"ZoomEnd", 2}, {"LooperMode", 3}, {"RecOn", 4}, {"Cleared", 5}},
         {6035, 6036, 6010, 6001, 6041}, 0},
        {"wave view", [&](AudioViewStandIn& v) { p->setupAudioWaveView(&v, 0); }, 8, true, true,
         {{"ZoomStart", 1}, {"ZoomEnd", 2}, {"SampleStart", 3}, {"LoopStart", 4}, {"LoopEnd", 5},
          {"SampleBoundsMode", 6}, {"RecLoc", 7}},
         {624, 625, 428, 429, 430, 628, 682}, 0},
        {"sampler wave view", [&](AudioViewStandIn& v) { p->setupAudioWaveViewZEvov(&v, 4); }, 15, true, true,
         {{"ZoomStart", 1}, {"ZoomEnd", 2}, {"SampleStart", 3}, {"LoopStart", 4}, {"LoopEnd", 5}, {"LoopLength", 6},
          {"SampleBoundsMode", 7}, {"RecLoc", 8}, {"EnableRec", 9}, {"BoundsQuant", 10}, {"ZoneLockedToRec", 11},
          {"LooperMode", 12}, {"RecOn", 13}, {"Cleared", 14}},
         {6035, 6036, 5012, 5013, 5014, 5015, 5011, 6007, 6002, 5074, 5070, 6010, 6001, 6041}, 4},
        {"keymap", [&](AudioViewStandIn& v) { p->setupKeymap(&v); }, 4, false, true,
         {{"MinVel", 0}, {"MaxVel", 1}, {"MinNoteNum", 2}, {"MaxNoteNum", 3}}, {5030, 5031, 5028, 5029}, -1},
    };
    for (const Case& c : cases) {
        AudioViewStandIn view;
        // The cases share one panel, so the counter runs on from case to case and has to be read
        // before each set-up.
        const int32_t t = p->nextTagNum();
        c.setUp(view);
        EXPECT_EQ(p->nextTagNum(), t + c.tagsTaken) << c.what;
        EXPECT_EQ(view.tag(), c.ownTag ? t : 0) << c.what;
        EXPECT_EQ(view.delegate() == p.get(), c.delegate) << c.what;
        Setters expected = c.setters;
        // Turns offsets into real tags. The first case starts at 1 and expects 2, 3 and 4; the
        // second starts at 5 and expects 6, 7 and 8.
        for (auto& s : expected)
            s.second += t;
        EXPECT_EQ(view.setters, expected) << c.what;
        // One shared spec holding the view; each sub-tag bound to its parameter.
        ostrel_model::ViewSpec* spec = nullptr;
        for (size_t i = 0; i < c.params.size(); ++i) {
            auto* b = static_cast<ParamBinding*>(p->bindingForTag(expected[i].second));
            ASSERT_NE(b, nullptr) << c.what;
            EXPECT_EQ(b->getParamId(), c.params[i]) << c.what;
            EXPECT_EQ(b->getIndex(), c.index) << c.what;
            // The first binding supplies the spec that all the later ones are compared with.
            if (!spec) spec = b->getViewSpec();
            EXPECT_EQ(b->getViewSpec(), spec) << c.what;
            EXPECT_EQ(spec->getView(), static_cast<ostrel_views::ZVView*>(&view)) << c.what;
        }
    }
    // A view without the family's interface is refused.
    ostrel_views::ZVView plain(QRectF(0, 0, 10, 10), nullptr);
    const int32_t before = p->nextTagNum();
    p->setupAudioWaveView(&plain, 0);
    EXPECT_EQ(p->nextTagNum(), before);
}

TEST_F(InstrumentSetupsTest, WaveformBoundWithoutIndexTakesEveryIndex)
{
    // Definitions of the sample parameters as an indexed module would publish them.
    ostrel_base::MemoryManager* mm = main->memoryManagerPtr();
    auto* meta = ostrel_model::ModuleMeta::create(mm);
    for (uint32_t id : {428u, 429u, 430u}) {
        auto* pm = ostrel_model::ParamMeta::createWithName(mm, "Sample", id);
        // Eight elements make the indices 5 and 6 used below valid ones.
        pm->setArraySize(8);
        meta->addParamMeta(pm);
    }
    // Comes after the last parameter is added and before the panel uses the definitions.
    meta->finalize();
    auto p = panelFor(meta, "Test_Sampler");
    AudioViewStandIn view;
    // The view takes tag 1, and 428, 429 and 430 follow on tags 2, 3 and 4.
    p->setupAudioWaveform(&view);
    attach(*p);
    const ParamValue v = ParamValue::fromFloat(0.3f);
    // Parameter 429 sits on tag 3. The binding names no index, so the update for element 6 is let
    // through and its index is handed on to the view.
    p->updateParamId(429, 6, &v, 0);
    EXPECT_FLOAT_EQ(view.values[3], 0.3f);
    EXPECT_EQ(view.indices[3], 6);
    // A change the view reports under a sub-tag goes out at the index it names.
    p->viewChangedIndexFloatValue(4, 5, 0.9f, 0);
    ParamChangeCommand* sent = onlySet();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->getParamId(), 430u);
    EXPECT_EQ(sent->getIndex(), 5u);
}

} // namespace
} // namespace ostrel_oc_ctl_test
