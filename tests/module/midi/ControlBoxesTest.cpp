// The fader box, the button box and the triple XY pad on a stack of their own: glides that
// arrive on their frame, the controller mapping and when it sends, quantizing, the controller
// range pulling the fader in, learnt controllers mapped over that range, the button messages
// and radio groups, the XY pads' two-float OSC messages, the label and pad-name lists (and
// the indexes they refuse), and their stream form.

#include "module/midi/CvModFixture.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "event/PropertyChangedMessage.h"
#include "module/midi/ButtonBox.h"
#include "module/midi/FaderBox.h"
#include "module/midi/GlideMath.h"
#include "module/midi/TripleXY.h"

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_event::MidiEvent;
using ostrel_module::ButtonBox;
using ostrel_module::FaderBox;
using ostrel_module::TripleXY;

class ControlBoxesTest : public CvModTest {
protected:
    // An input of the patchbay that the module's MIDI output feeds.
    MediaBuffer* midiSink(StandardModule* module, uint32_t portId)
    {
        PortMeta* meta = PortMeta::create(mm());
        meta->setType(Port::kTypeMidi);
        meta->setDirection(Port::kDirInput);
        meta->setNumChannels(1);
        Port* sink = Port::create(mm(), PortKey::make(Port::kTypeMidi, Port::kDirInput, nextPortIndex++, Patchbay::kLevelMaster),
                                  meta, bay, ctx, nullptr);
        bay->addPort(sink);
        link(module->getPortById(portId), sink);
        return module->getPortBuffer(ctx, Port::kTypeMidi, Port::kDirOutput, 0);
    }
    // One cycle with the MIDI output emptied first; the events it got, "frame:type/ch/d1/d2".
    std::vector<std::string> midiCycle(StandardModule* module)
    {
        MediaBuffer* midi = module->getPortBuffer(ctx, Port::kTypeMidi, Port::kDirOutput, 0);
        midi->releaseMidiEvents();
        cycle(module);
        std::vector<std::string> out;
        for (uint32_t f = 0; f < ctlFrames(); ++f)
            for (MidiEvent* e = midi->getFirstEvent(f); e; e = e->getNext()) {
                std::ostringstream s;
                s << f << ":" << e->getType() << "/" << e->getChannel() << "/" << e->getData1() << "/"
                  << e->getData2();
                out.push_back(s.str());
            }
        return out;
    }
    // Frames until output `k` of `module` first equals `target` (0 = already in the first).
    uint32_t framesToArrive(StandardModule* module, uint32_t k, float target, uint32_t limit)
    {
        uint32_t frames = 0;
        while (frames < limit) {
            cycle(module);
            const float* out = cvOut(module, k);
            for (uint32_t i = 0; i < ctlFrames(); ++i, ++frames)
                if (out[i] == target)
                    return frames + 1;
        }
        return limit;
    }
    static ostrel_base::String* text(MemoryManager* mm, const char* s) { return ostrel_base::String::create(mm, s); }
};

// --- glides ---

TEST_F(ControlBoxesTest, GlideStepIsTheDistanceOverTheBeatsInFrames)
{
    EXPECT_FLOAT_EQ(0.001f, ostrel_module::glideIncrement(0.5, 0.0f, 1.0f, 1.0f, 120.0f));
    EXPECT_FLOAT_EQ(0.0005f, ostrel_module::glideIncrement(0.5, 0.0f, 1.0f, 2.0f, 120.0f));
    EXPECT_FLOAT_EQ(-0.001f, ostrel_module::glideIncrement(0.5, 1.0f, -1.0f, 2.0f, 120.0f));
    EXPECT_EQ(0.0f, ostrel_module::glideIncrement(0.5, 0.0f, 1.0f, 0.0009f, 120.0f));
    // No tempo to speak of counts as 120: never an infinite or NaN step.
    EXPECT_FLOAT_EQ(0.001f, ostrel_module::glideIncrement(0.5, 0.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(0.001f, ostrel_module::glideIncrement(0.5, 0.0f, 1.0f, 1.0f, std::nanf("")));
}

TEST_F(ControlBoxesTest, FaderGlidesOneBeatInAThousandFrames)
{
    setRate(16000.0, 512); // 0.5-ms control frames, 64 a cycle
    FaderBox* box = make<FaderBox>();
    box->setIndexedFloatParam(FaderBox::kCurrValue, 0, 0.0f);
    box->setIndexedFloatParam(FaderBox::kGlideRate, 0, 1.0f);
    box->setIndexedFloatParam(FaderBox::kTargValue, 0, 1.0f);
    EXPECT_FLOAT_EQ(0.001f, box->getStep(0));
    EXPECT_EQ(1000u, framesToArrive(box, 0, 1.0f, 5000));
    // It stays there; "Curr Value" follows.
    cycle(box);
    EXPECT_EQ(1.0f, cvOut(box, 0)[63]);
    EXPECT_EQ(1.0f, box->getIndexedFloatParam(FaderBox::kCurrValue, 0));
    // Fader 4 is in the second bank: its glide time is index 1, 0 here, so it jumps.
    box->setIndexedFloatParam(FaderBox::kTargValue, 4, -0.5f);
    cycle(box);
    EXPECT_EQ(-0.5f, cvOut(box, 4)[0]);
}

TEST_F(ControlBoxesTest, BypassHoldsAGlidingFader)
{
    setRate(16000.0, 512);
    FaderBox* box = make<FaderBox>();
    box->setIndexedFloatParam(FaderBox::kCurrValue, 1, 0.0f);
    box->setIndexedFloatParam(FaderBox::kGlideRate, 0, 1.0f);
    box->setIndexedFloatParam(FaderBox::kTargValue, 1, 1.0f);
    cycle(box);
    const float held = cvOut(box, 1)[63];
    box->setIntParam(StandardModule::kBypassParamId, 1);
    cycle(box);
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        ASSERT_EQ(held, cvOut(box, 1)[i]);
    box->setIntParam(StandardModule::kBypassParamId, 0);
    cycle(box);
    EXPECT_GT(cvOut(box, 1)[0], held);
}

TEST_F(ControlBoxesTest, XyPadGlidesTwoBeatsInTwoThousandFramesExactly)
{
    setRate(16000.0, 512);
    TripleXY* xy = make<TripleXY>();
    xy->setIndexedFloatParam(TripleXY::kGlideRate, 1, 2.0f);
    xy->setIndexedFloatParam(TripleXY::kTargX, 1, 1.0f);
    EXPECT_FLOAT_EQ(0.0005f, xy->getStep(1, 0));
    EXPECT_EQ(0.0f, xy->getStep(1, 1));
    // Pad 2's X is output 2.
    EXPECT_EQ(2000u, framesToArrive(xy, 2, 1.0f, 6000));
    cycle(xy);
    EXPECT_EQ(1.0f, xy->getIndexedFloatParam(TripleXY::kCurrX, 1));
    // Without glide a target is there from the next frame; a distance of 0.001 snaps.
    xy->setIndexedFloatParam(TripleXY::kTargY, 0, 0.5f);
    cycle(xy);
    EXPECT_EQ(0.5f, cvOut(xy, 1)[0]);
    EXPECT_EQ(0.5f, xy->getIndexedFloatParam(TripleXY::kCurrY, 0));
    xy->setIndexedFloatParam(TripleXY::kTargX, 1, 0.9995f);
    EXPECT_EQ(0.0f, xy->getStep(1, 0));
    EXPECT_EQ(0.9995f, xy->getCurrent(1, 0));
}

// --- the fader box's controllers ---

TEST_F(ControlBoxesTest, ControllerIsSentWhenItsValueChangesAndOnlyWhenConnected)
{
    FaderBox* box = make<FaderBox>();
    box->setIndexedIntParam(FaderBox::kControllerNum, 0, 7);
    box->setIndexedIntParam(FaderBox::kMidiChannel, 0, 3);
    box->setIndexedFloatParam(FaderBox::kTargValue, 0, 0.0f);
    // Not connected: nothing, whatever the fader does.
    EXPECT_TRUE(midiCycle(box).empty());
    midiSink(box, FaderBox::kMidiOutPort);
    // At 0 over -1..1: 0.5, which the wire carries as 64.
    EXPECT_EQ((std::vector<std::string>{"0:4006/2/7/0.5"}), midiCycle(box));
    EXPECT_EQ(0.5f, box->getLastSent(0));
    EXPECT_TRUE(midiCycle(box).empty());
    // A move within the same step of 127 sends nothing; the next step sends.
    box->setIndexedFloatParam(FaderBox::kTargValue, 0, 0.005f);
    EXPECT_TRUE(midiCycle(box).empty());
    box->setIndexedFloatParam(FaderBox::kTargValue, 0, 0.02f);
    EXPECT_EQ(1u, midiCycle(box).size());
    // Controller number 0 sends nothing.
    box->setIndexedIntParam(FaderBox::kControllerNum, 0, 0);
    box->setIndexedFloatParam(FaderBox::kTargValue, 0, 0.9f);
    EXPECT_TRUE(midiCycle(box).empty());
}

TEST_F(ControlBoxesTest, ControllerValueOverAnEmptyRangeIsZero)
{
    const struct {
        float v, min, max, u;
    } cases[] = {{0.0f, -1.0f, 1.0f, 0.5f}, {-2.0f, -1.0f, 1.0f, 0.0f}, {3.0f, -1.0f, 1.0f, 1.0f},
                 {0.3f, 0.3f, 0.3f, 0.0f},  {0.5f, 0.3f, 0.3f, 0.0f},   {std::nanf(""), 0.0f, 1.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(c.u, FaderBox::controllerValue(c.v, c.min, c.max)) << c.v << " " << c.min << " " << c.max;
    FaderBox* box = make<FaderBox>();
    midiSink(box, FaderBox::kMidiOutPort);
    box->setIndexedIntParam(FaderBox::kControllerNum, 2, 9);
    box->setIndexedFloatParam(FaderBox::kCcMin, 2, 0.25f);
    box->setIndexedFloatParam(FaderBox::kCcMax, 2, 0.25f);
    box->setIndexedFloatParam(FaderBox::kTargValue, 2, 0.9f);
    // u = 0, the same as nothing sent yet: no message, and never NaN.
    EXPECT_TRUE(midiCycle(box).empty());
    EXPECT_EQ(0.0f, box->getLastSent(2));
}

TEST_F(ControlBoxesTest, ControllerRangePullsTheFaderInAndMapsLearntValues)
{
    FaderBox* box = make<FaderBox>();
    box->setIndexedFloatParam(FaderBox::kTargValue, 3, 0.8f);
    ASSERT_EQ(0.8f, box->getIndexedFloatParam(FaderBox::kCurrValue, 3));
    box->setIndexedFloatParam(FaderBox::kCcMax, 3, 0.5f);
    EXPECT_EQ(0.5f, box->getIndexedFloatParam(FaderBox::kCurrValue, 3));
    EXPECT_EQ(0.5f, box->getIndexedFloatParam(FaderBox::kTargValue, 3));
    box->setIndexedFloatParam(FaderBox::kCcMin, 3, 0.6f);
    EXPECT_EQ(0.6f, box->getIndexedFloatParam(FaderBox::kTargValue, 3));

    // A learnt controller covers the fader's controller range, rounded when quantized.
    box->setIndexedFloatParam(FaderBox::kCcMin, 5, -10.0f);
    box->setIndexedFloatParam(FaderBox::kCcMax, 5, 10.0f);
    float lo = 0.0f, hi = 0.0f;
    box->getParamRangeAsFloat(FaderBox::kTargValue, 5, nullptr, &lo, &hi);
    EXPECT_EQ(-10.0f, lo);
    EXPECT_EQ(10.0f, hi);
    box->setParamFromNormalized(FaderBox::kTargValue, 5, 0.26f);
    EXPECT_FLOAT_EQ(-4.8f, box->getIndexedFloatParam(FaderBox::kTargValue, 5));
    box->setIndexedIntParam(FaderBox::kQuantize, 5, 1);
    box->setParamFromNormalized(FaderBox::kTargValue, 5, 0.26f);
    EXPECT_EQ(-5.0f, box->getIndexedFloatParam(FaderBox::kTargValue, 5));
    cycle(box);
    EXPECT_EQ(-5.0f, cvOut(box, 5)[0]);
}

// --- the button box ---

TEST_F(ControlBoxesTest, RadioGroupSendsTheOldButtonsNoteOffThenTheNewNoteOn)
{
    ButtonBox* box = make<ButtonBox>();
    for (uint32_t b = 0; b < 2; ++b) {
        box->setIndexedIntParam(ButtonBox::kButtonMode, b, 2);
        box->setIndexedIntParam(ButtonBox::kMsgType, b, ButtonBox::kMsgNote);
        box->setIndexedIntParam(ButtonBox::kMsgNumber, b, int32_t(60 + b));
    }
    box->setIndexedIntParam(ButtonBox::kCurrValue, 0, 1);
    // Sent whether or not the output is connected.
    EXPECT_EQ((std::vector<std::string>{"0:4001/0/60/1"}), midiCycle(box));
    EXPECT_EQ(1.0f, cvOut(box, 0)[5]);
    box->setIndexedIntParam(ButtonBox::kCurrValue, 1, 1);
    EXPECT_EQ(0, box->getIndexedIntParam(ButtonBox::kCurrValue, 0));
    EXPECT_EQ((std::vector<std::string>{"0:4002/0/60/0.5", "0:4001/0/61/1"}), midiCycle(box));
    EXPECT_EQ(0.0f, cvOut(box, 0)[5]);
    EXPECT_EQ(1.0f, cvOut(box, 1)[5]);
    EXPECT_TRUE(midiCycle(box).empty());
    // A toggle button in no group leaves the others alone.
    box->setIndexedIntParam(ButtonBox::kCurrValue, 2, 1);
    EXPECT_EQ(1, box->getIndexedIntParam(ButtonBox::kCurrValue, 1));
}

TEST_F(ControlBoxesTest, ControlChangesBothWaysProgramChangesOnlyWhenSwitchedOn)
{
    ButtonBox* box = make<ButtonBox>();
    box->setIndexedIntParam(ButtonBox::kMidiChannel, 0, 10);
    box->setIndexedIntParam(ButtonBox::kMsgType, 3, ButtonBox::kMsgCc);
    box->setIndexedIntParam(ButtonBox::kMsgNumber, 3, 20);
    box->setIndexedIntParam(ButtonBox::kMsgType, 4, ButtonBox::kMsgProgram);
    box->setIndexedIntParam(ButtonBox::kMsgNumber, 4, 5);
    box->setIndexedIntParam(ButtonBox::kCurrValue, 3, 1);
    box->setIndexedIntParam(ButtonBox::kCurrValue, 4, 1);
    EXPECT_EQ((std::vector<std::string>{"0:4006/9/20/1", "0:4009/9/5/0"}), midiCycle(box));
    box->setIndexedIntParam(ButtonBox::kCurrValue, 3, 0);
    box->setIndexedIntParam(ButtonBox::kCurrValue, 4, 0);
    EXPECT_EQ((std::vector<std::string>{"0:4006/9/20/0"}), midiCycle(box));
}

// --- labels and names ---

TEST_F(ControlBoxesTest, LabelsAcceptTheirEntriesAndRefuseOthers)
{
    FaderBox* fader = make<FaderBox>();
    ButtonBox* buttons = make<ButtonBox>();
    TripleXY* xy = make<TripleXY>();
    auto qualifier = [this](int32_t i) { return ostrel_base::Integer::create(mm(), i); };
    const struct {
        StandardModule* module;
        uint32_t propertyId;
        int32_t entries;
    } lists[] = {{fader, 1021, 8}, {buttons, 1021, 8}, {buttons, 1029, 8}, {buttons, 1030, 8}, {xy, 1021, 3}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.propertyId);
        for (int32_t i : {0, l.entries - 1}) {
            l.module->setProperty(l.propertyId, text(mm(), "Cutoff"), qualifier(i));
            auto* got = dynamic_cast<ostrel_base::String*>(l.module->getProperty(l.propertyId, qualifier(i)));
            ASSERT_NE(nullptr, got);
            EXPECT_STREQ("Cutoff", got->getChars());
        }
        logs.take();
        // -1 as the interface sends it, and the first index past the list.
        for (int32_t i : {l.entries, -1, int32_t(0x7fffffff)}) {
            l.module->setProperty(l.propertyId, text(mm(), "Bad"), qualifier(i));
            EXPECT_EQ(nullptr, l.module->getProperty(l.propertyId, qualifier(i)));
        }
        EXPECT_NE(std::string::npos, logs.take().find("no entry -1"));
    }
    EXPECT_EQ(8u, fader->getLabels()->size());
    EXPECT_EQ(3u, xy->getNames()->size());
    // The command path: the index travels in the command when no qualifier does.
    fader->setIndexedProperty(1021, 6, text(mm(), "Six"), nullptr);
    auto* six = dynamic_cast<ostrel_base::String*>(fader->getIndexedProperty(1021, 6, nullptr));
    ASSERT_NE(nullptr, six);
    EXPECT_STREQ("Six", six->getChars());
    fader->setIndexedProperty(1021, 8, text(mm(), "Eight"), nullptr);
    EXPECT_EQ(8u, fader->getLabels()->size());
}

// A property that is not one of the box's lists is the standard module's, read and written
// plainly: the box's own reading went through the indexed one and back, and never returned
// (a panel asking for any such property ended the engine's thread on a stack overflow).
TEST_F(ControlBoxesTest, PropertiesOutsideTheListsAreTheStandardModules)
{
    constexpr uint32_t kMinimized = 1031;
    constexpr uint32_t kNobodys = 987654;
    const std::vector<std::pair<const char*, StandardModule*>> boxes{
        {"fader box", make<FaderBox>()}, {"button box", make<ButtonBox>()}, {"XY pads", make<TripleXY>()}};
    for (const auto& [name, module] : boxes) {
        SCOPED_TRACE(name);
        module->setProperty(kMinimized, ostrel_base::Integer::create(mm(), 1), nullptr);
        auto* minimized = dynamic_cast<ostrel_base::Integer*>(module->getProperty(kMinimized, nullptr));
        ASSERT_NE(nullptr, minimized);
        EXPECT_EQ(1, minimized->getValue());
        EXPECT_EQ(nullptr, module->getProperty(kNobodys, nullptr));
        module->setProperty(kNobodys, text(mm(), "ignored"), nullptr);
    }
}

TEST_F(ControlBoxesTest, FaderLabelsReachThePanelAndAllListsTravelWithTheModule)
{
    FaderBox* fader = make<FaderBox>();
    ButtonBox* buttons = make<ButtonBox>();
    TripleXY* xy = make<TripleXY>();
    auto q = [this](int32_t i) { return ostrel_base::Integer::create(mm(), i); };
    fader->setProperty(1021, text(mm(), "Lo"), q(2));
    buttons->setProperty(1030, text(mm(), "B0 00 00"), q(7));
    xy->setProperty(1021, text(mm(), "Pad C"), q(2));

    ostrel_base::ArrayList* messages = ostrel_base::ArrayList::create(mm(), 8);
    fader->olh_buildAllUiUpdateMessages(mm(), messages, fader->getEntityId());
    uint32_t labelMessages = 0;
    for (uint32_t i = 0; i < messages->size(); ++i)
        if (auto* m = dynamic_cast<ostrel_event::PropertyChangedMessage*>(messages->get(i)))
            if (m->getPropertyId() == 1021) {
                ++labelMessages;
                EXPECT_EQ(2, intOf(m->getArgObject()));
            }
    EXPECT_EQ(1u, labelMessages);

    auto* f2 = FaderBox::cast(readBinary(writeBinary(fader)));
    auto* b2 = ButtonBox::cast(readBinary(writeBinary(buttons)));
    auto* x2 = TripleXY::cast(readBinary(writeBinary(xy)));
    ASSERT_TRUE(f2 && b2 && x2);
    auto textAt = [](ostrel_base::ArrayList* l, uint32_t i) {
        auto* s = l ? dynamic_cast<ostrel_base::String*>(l->get(i)) : nullptr;
        return std::string(s && s->getChars() ? s->getChars() : "<none>");
    };
    EXPECT_EQ("Lo", textAt(f2->getLabels(), 2));
    EXPECT_EQ("<none>", textAt(f2->getLabels(), 1));
    EXPECT_EQ("B0 00 00", textAt(b2->getList(2), 7));
    EXPECT_EQ("Pad C", textAt(x2->getNames(), 2));
    // A clone keeps its own copy.
    auto* f3 = FaderBox::cast(fader->clone());
    ASSERT_NE(nullptr, f3);
    EXPECT_NE(fader->getLabels(), f3->getLabels());
    EXPECT_EQ("Lo", textAt(f3->getLabels(), 2));
}

// --- the XY pads' OSC ---

TEST_F(ControlBoxesTest, TwoFloatOscMessageSetsTheLearntAxisThenTheOther)
{
    TripleXY* xy = make<TripleXY>();
    ostrel_base::String* address = text(mm(), "/xy/2");
    xy->learnOscAssignForParam(ostrel_event::OscEvent::createWithAddress(mm(), address, 0.0f), TripleXY::kTargY, 1);
    auto* event = ostrel_event::OscEvent::createWithTwoFloats(mm(), address, 0.75f, 0.25f);
    logs.take();
    xy->handleOscEvent(event);
    // 0..1 over -1..1: Y of pad 2 from the first float, X from the second.
    EXPECT_EQ(0.5f, xy->getIndexedFloatParam(TripleXY::kTargY, 1));
    EXPECT_EQ(-0.5f, xy->getIndexedFloatParam(TripleXY::kTargX, 1));
    const std::string lines = logs.take();
    EXPECT_LT(lines.find("paramId: 172"), lines.find("paramId: 171"));
    cycle(xy);
    EXPECT_EQ(-0.5f, cvOut(xy, 2)[0]);
    EXPECT_EQ(0.5f, cvOut(xy, 3)[0]);
    // A single float goes the ordinary way (the cycle emptied the pool: a new address).
    xy->handleOscEvent(ostrel_event::OscEvent::createWithAddress(mm(), text(mm(), "/xy/2"), 1.0f));
    EXPECT_EQ(1.0f, xy->getIndexedFloatParam(TripleXY::kTargY, 1));
    EXPECT_EQ(-0.5f, xy->getIndexedFloatParam(TripleXY::kTargX, 1));
}

} // namespace
} // namespace ostrel_model_test
