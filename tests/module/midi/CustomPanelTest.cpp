// The custom panel module in a stack with a MonoNote to drive: its controls and panels in
// both stream forms, the default panel it answers for property 1060, the custom parameter
// ids forwarded to their target (clamped, floats only) and turned into control changes sent
// at the next cycle, bypass passing MIDI through while the pending changes wait (at most 64
// of them, the rest dropped and counted in one line), and its cycles taking nothing from the
// general heap.

#include "module/midi/CvModFixture.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "module/midi/ControlSpec.h"
#include "module/midi/CustomPanel.h"
#include "module/midi/PanelSpec.h"
#include "module/sequencer/MonoNote.h"
#include "support/AllocCounter.h"
#include "support/StreamRoundTrip.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_event::MidiEvent;
using ostrel_model::ControlSpec;
using ostrel_model::PanelSpec;
using ostrel_module::CustomPanel;
using ostrel_module::MonoNote;
using ostrel_base::ParamValueArray;
using ostrel_base::String;

constexpr uint32_t kGateAdjust = 31;  // MonoNote: float 0 to 2
constexpr uint32_t kMidiChannel = 35; // MonoNote: integer 1 to 16
constexpr uint32_t kKnob1 = 20000;

class CustomPanelTest : public CvModTest {
protected:
    void SetUp() override
    {
        CvModTest::SetUp();
        panel = make<CustomPanel>();
        target = make<MonoNote>();
        logs.take();
    }
    String* text(const char* s) { return String::create(mm(), s); }
    // An input of the patchbay linked to the panel's MIDI output.
    void connectOutput()
    {
        PortMeta* meta = PortMeta::create(mm());
        meta->setType(Port::kTypeMidi);
        meta->setDirection(Port::kDirInput);
        meta->setNumChannels(1);
        Port* sink = Port::create(mm(), PortKey::make(Port::kTypeMidi, Port::kDirInput, nextPortIndex++,
                                                      Patchbay::kLevelMaster),
                                  meta, bay, ctx, nullptr);
        bay->addPort(sink);
        link(panel->getPortById(CustomPanel::kMidiOutPort), sink);
    }
    // One cycle with the output emptied first: its events as "frame:type/ch/number/value".
    std::vector<std::string> midiCycle()
    {
        MediaBuffer* out = panel->getPortBuffer(ctx, Port::kTypeMidi, Port::kDirOutput, 0);
        out->releaseMidiEvents();
        cycle(panel);
        std::vector<std::string> got;
        for (uint32_t f = 0; f < ctlFrames(); ++f)
            for (MidiEvent* e = out->getFirstEvent(f); e; e = e->getNext()) {
                std::ostringstream s;
                s << f << ":" << e->getType() << "/" << e->getChannel() << "/" << e->getData1() << "/"
                  << e->getData2();
                got.push_back(s.str());
            }
        return got;
    }
    ControlSpec* knob(uint32_t tag) { return panel->getPanelSpec()->getControlSpecForTag(tag); }
    void aim(uint32_t tag, int32_t module, int32_t param, int32_t index = 0)
    {
        ControlSpec* c = knob(tag);
        ASSERT_NE(nullptr, c);
        c->setTargetModuleId(module);
        c->setTargetParamId(param);
        c->setParamIndex(index);
    }
    void assignCc(uint32_t tag, uint32_t channel, uint32_t number)
    {
        ControlSpec* c = knob(tag);
        ASSERT_NE(nullptr, c);
        c->setMidiAssignType(ControlSpec::kMidiCc);
        c->setMidiChannel(channel);
        c->setMidiNumber(number);
    }
    // The panel's widget moved: the command path's set.
    void move(uint32_t tag, float value)
    {
        panel->setParamById(tag, 0, ParamValue::fromFloat(value), 1, 0, StandardModule::kFromController);
    }
    // A panel of three controls: a labelled knob aimed at a parameter, a CC slider with a
    // MIDI text, and a bare label; every streamed field away from its start value.
    PanelSpec* samplePanel()
    {
        PanelSpec* p = PanelSpec::create(mm(), 321.5f);
        p->setReserved(77);
        ControlSpec* k = ControlSpec::create(mm(), ControlSpec::kTypeKnob, 10, 20, 30, 40);
        k->setLabel(text("Cutoff"));
        k->setTag(20005);
        k->setMinValue(-2.5f);
        k->setMaxValue(9.0f);
        k->setTargetModuleId(12);
        k->setTargetParamId(31);
        k->setParamIndex(-1);
        k->setReserved(0, 5);
        k->setReserved(1, 6);
        k->setReserved(2, 7);
        ControlSpec* s = ControlSpec::create(mm(), ControlSpec::kTypeSlider, 1, 2, 3, 4);
        s->setTag(20006);
        s->setMidiAssignType(ControlSpec::kMidiCc);
        s->setMidiNumber(74);
        s->setMidiNumber2(75);
        s->setMidiChannel(3);
        s->setMidiMinValue(10.0f);
        s->setMidiMaxValue(100.0f);
        s->setMidiText(text("F0 7E F7"));
        ControlSpec* l = ControlSpec::create(mm(), ControlSpec::kTypeLabel, 5, 6, 7, 8);
        for (ControlSpec* c : {k, s, l})
            p->addControlSpec(c);
        return p;
    }
    static std::string describe(ControlSpec* c)
    {
        std::ostringstream s;
        auto str = [](String* t) { return std::string(t && t->getChars() ? t->getChars() : "<none>"); };
        s << c->getControlType() << " " << c->getReserved(0) << " " << c->getReserved(1) << " " << str(c->getLabel())
          << " " << c->getMinValue() << " " << c->getMaxValue() << " " << c->getX() << " " << c->getY() << " "
          << c->getWidth() << " " << c->getHeight() << " " << c->getTargetModuleId() << " " << c->getTargetParamId()
          << " " << c->getParamIndex() << " " << c->getTag() << " " << c->getReserved(2) << " "
          << c->getMidiAssignType() << " " << c->getMidiNumber() << " " << c->getMidiNumber2() << " "
          << c->getMidiChannel() << " " << c->getMidiMinValue() << " " << c->getMidiMaxValue() << " "
          << str(c->getMidiText()) << " view " << (c->getView() ? "set" : "none");
        return s.str();
    }
    static std::vector<std::string> describe(PanelSpec* p)
    {
        std::vector<std::string> out;
        if (!p)
            return out;
        std::ostringstream head;
        head << "size " << p->getSizeValue() << " reserved " << p->getReserved();
        out.push_back(head.str());
        for (uint32_t i = 0; i < p->getNumControlSpecs(); ++i)
            out.push_back(describe(p->getControlSpecAt(i)));
        return out;
    }

    CustomPanel* panel = nullptr;
    MonoNote* target = nullptr;
};

// --- controls and panels ---

TEST_F(CustomPanelTest, NewAndReadControlsStartAlikeWithoutTargetOnChannelOne)
{
    // A control made by the panel editor must not drive module 0 nor send on channel 0.
    ControlSpec* made = ControlSpec::create(mm(), ControlSpec::kTypeKnob, 1, 2, 3, 4);
    EXPECT_EQ("13 0 0 <none> 0 0 1 2 3 4 -1 -1 -1 0 0 0 60 60 1 0 127 <none> view none", describe(made));
    // An empty segment reads back the same start values (a record of an older, shorter writer).
    ControlSpec* bare = ControlSpec::create(mm(), 0, 0, 0, 1, 1);
    const ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm(), bare);
    const ostrel_test::Bytes cut =
        ostrel_test::cutLastRecord(bytes, bare->streamSize(), ControlSpec::kSegmentSize, ControlSpec::kSegmentSize - 8);
    auto* read = ControlSpec::cast(ostrel_test::readBinaryRoot(mm(), cut));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ("0 0 0 <none> 0 0 0 0 1 1 -1 -1 -1 0 0 0 60 60 1 0 127 <none> view none", describe(read));
}

TEST_F(CustomPanelTest, TypeNamesCoverTheViewKindsAndNameTheRestUnknown)
{
    const std::vector<std::pair<int64_t, const char*>> table = {
        {0, "None"},        {1, "Label"},   {7, "Timing Scane"}, {13, "Knob"},     {19, "Audio Waveform"},
        {21, "Meter"},      {22, "Unknown"}, {-1, "Unknown"},    {100000, "Unknown"}};
    for (const auto& [type, name] : table)
        EXPECT_STREQ(name, ControlSpec::typeNameOf(type)) << type;
    ControlSpec* c = ControlSpec::create(mm(), 7, 0, 0, 1, 1);
    String* named = c->getTypeName();
    ASSERT_NE(nullptr, named);
    EXPECT_STREQ("Timing Scane", named->getChars());
    c->setControlType(uint32_t(-1));
    EXPECT_STREQ("Unknown", c->getTypeName()->getChars());
}

TEST_F(CustomPanelTest, PanelsKeepEveryStreamedFieldInBothFormsWithDeclaredSegmentSizes)
{
    PanelSpec* original = samplePanel();
    original->getControlSpecAt(0)->setView(original); // any widget: never streamed
    const std::vector<std::string> want = [&] {
        std::vector<std::string> d = describe(original);
        d[1].replace(d[1].find("view set"), 8, "view none");
        return d;
    }();

    const ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm(), original);
    ostrel_test::expectRootRecord(original, bytes, PanelSpec::kTypeCode, {8 + 12});
    auto* binary = PanelSpec::cast(ostrel_test::readBinaryRoot(mm(), bytes));
    ASSERT_NE(nullptr, binary);
    EXPECT_EQ(want, describe(binary));

    ControlSpec* one = original->getControlSpecAt(1);
    ostrel_test::expectRootRecord(one, ostrel_test::writeBinary(mm(), one), ControlSpec::kTypeCode, {8 + 88});

    const std::string path = dir.file("panel.txt");
    ostrel_test::writeTextFile(mm(), path, original);
    auto* in = ostrel_test::textFileReader(mm(), path);
    in->readVersion();
    auto* text = PanelSpec::cast(in->readLast(PanelSpec::kTypeCode));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(want, describe(text));
    // Nothing complained about a segment's size while reading.
    const std::string log = logs.take();
    EXPECT_EQ(std::string::npos, log.find("segment")) << log;
    EXPECT_EQ(std::string::npos, log.find("ERR")) << log;
}

TEST_F(CustomPanelTest, ClonesShareTheLabelCopyTheMidiTextAndDropWidgetAndReservedWord)
{
    PanelSpec* original = samplePanel();
    ControlSpec* k = original->getControlSpecAt(0);
    ControlSpec* s = original->getControlSpecAt(1);
    k->setView(original);
    auto* copy = PanelSpec::cast(original->clone());
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(3u, copy->getNumControlSpecs());
    EXPECT_EQ(321.5f, copy->getSizeValue());
    EXPECT_EQ(77u, copy->getReserved());
    ControlSpec* k2 = copy->getControlSpecAt(0);
    ControlSpec* s2 = copy->getControlSpecAt(1);
    EXPECT_NE(k, k2);
    EXPECT_EQ(k->getLabel(), k2->getLabel());
    EXPECT_EQ(nullptr, k2->getView());
    EXPECT_EQ(0u, k2->getReserved(2));
    EXPECT_EQ(5u, k2->getReserved(0));
    ASSERT_NE(nullptr, s2->getMidiText());
    EXPECT_NE(s->getMidiText(), s2->getMidiText());
    EXPECT_STREQ("F0 7E F7", s2->getMidiText()->getChars());
    EXPECT_EQ(20006u, s2->getTag());
    EXPECT_EQ(3u, s2->getMidiChannel());
    // copyFrom takes a copy of the label and nothing else.
    ControlSpec* fresh = ControlSpec::create(mm(), ControlSpec::kTypeButton, 0, 0, 1, 1);
    fresh->copyFrom(k);
    ASSERT_NE(nullptr, fresh->getLabel());
    EXPECT_NE(k->getLabel(), fresh->getLabel());
    EXPECT_STREQ("Cutoff", fresh->getLabel()->getChars());
    EXPECT_EQ(ControlSpec::kTypeButton, fresh->getControlType());
    EXPECT_EQ(0u, fresh->getTag());
    fresh->copyFrom(original->getControlSpecAt(2)); // no label there: the own one stays
    EXPECT_STREQ("Cutoff", fresh->getLabel()->getChars());
    // Lookup by tag.
    EXPECT_EQ(1, original->indexOfControlSpecForTag(20006));
    EXPECT_EQ(-1, original->indexOfControlSpecForTag(20999));
    EXPECT_EQ(nullptr, original->getControlSpecForTag(20999));
    EXPECT_EQ(nullptr, original->getControlSpecAt(3));
}

// --- the module's panel ---

TEST_F(CustomPanelTest, NewModuleAnswersACloneOfTheDefaultPanel)
{
    auto* answer = PanelSpec::cast(panel->getProperty(CustomPanel::kPropPanelSpec, nullptr));
    ASSERT_NE(nullptr, answer);
    EXPECT_NE(panel->getPanelSpec(), answer);
    EXPECT_EQ(200.0f, answer->getSizeValue());
    ASSERT_EQ(24u, answer->getNumControlSpecs());
    std::vector<uint32_t> tags;
    for (uint32_t i = 0; i < 24; ++i)
        tags.push_back(answer->getControlSpecAt(i)->getTag());
    std::vector<uint32_t> want(8, 0);
    for (uint32_t t = 20000; t <= 20015; ++t)
        want.push_back(t);
    EXPECT_EQ(want, tags);
    EXPECT_EQ("1 0 0 Lbl 1 0 0 72 100 50 18 -1 -1 -1 0 0 0 60 60 1 0 127 <none> view none",
              describe(answer->getControlSpecAt(0)));
    EXPECT_EQ("13 0 0 Knob 8 0 0 581 60 35 35 -1 -1 -1 20007 0 0 60 60 1 0 127 <none> view none",
              describe(answer->getControlSpecAt(15)));
    EXPECT_EQ("2 0 0 Button 1 0 0 70 30 50 18 -1 -1 -1 20008 0 0 60 60 1 0 127 <none> view none",
              describe(answer->getControlSpecAt(16)));
}

TEST_F(CustomPanelTest, PanelPropertyTakesAPanelOrNoneAndIgnoresAnythingElse)
{
    PanelSpec* edited = samplePanel();
    panel->setProperty(CustomPanel::kPropPanelSpec, edited, nullptr);
    EXPECT_EQ(edited, panel->getPanelSpec());
    panel->setProperty(CustomPanel::kPropPanelSpec, text("not a panel"), nullptr);
    EXPECT_EQ(edited, panel->getPanelSpec());
    EXPECT_NE(std::string::npos, logs.take().find("1060 wants a PanelSpec"));
    panel->setProperty(CustomPanel::kPropPanelSpec, ostrel_base::Integer::create(mm(), 3), nullptr);
    EXPECT_EQ(edited, panel->getPanelSpec());
    panel->setProperty(CustomPanel::kPropPanelSpec, nullptr, nullptr);
    EXPECT_EQ(nullptr, panel->getPanelSpec());
    EXPECT_EQ(nullptr, panel->getProperty(CustomPanel::kPropPanelSpec, nullptr));
    // Without a panel a moved control changes nothing.
    move(kKnob1, 0.5f);
    EXPECT_EQ(0u, panel->getNumPendingMidi());
}

TEST_F(CustomPanelTest, ModuleStreamsAndClonesKeepItsPanel)
{
    PanelSpec* edited = samplePanel();
    panel->setProperty(CustomPanel::kPropPanelSpec, edited, nullptr);
    const std::vector<std::string> want = describe(edited);

    const Bytes bytes = writeBinary(panel);
    auto* binary = CustomPanel::cast(readBinary(bytes));
    ASSERT_NE(nullptr, binary);
    EXPECT_EQ(want, describe(binary->getPanelSpec()));
    EXPECT_EQ(0u, binary->getNumPendingMidi());

    auto* text = CustomPanel::cast(textRoundTrip(panel));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(want, describe(text->getPanelSpec()));

    // A clone holds a clone of the panel; the word after the tag starts at 0 there.
    auto* copy = CustomPanel::cast(panel->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(edited, copy->getPanelSpec());
    std::vector<std::string> cloned = want;
    cloned[1].replace(cloned[1].find(" 20005 7 "), 9, " 20005 0 ");
    EXPECT_EQ(cloned, describe(copy->getPanelSpec()));

    // A module written without a panel reads back with the default one.
    panel->setProperty(CustomPanel::kPropPanelSpec, nullptr, nullptr);
    auto* bare = CustomPanel::cast(readBinary(writeBinary(panel)));
    ASSERT_NE(nullptr, bare);
    ASSERT_NE(nullptr, bare->getPanelSpec());
    EXPECT_EQ(24u, bare->getPanelSpec()->getNumControlSpecs());
    const std::string log = logs.take();
    EXPECT_EQ(std::string::npos, log.find("segment")) << log;
}

// --- custom parameters ---

TEST_F(CustomPanelTest, CustomIdsReadZeroAndOnlyTheirRangeIsCustom)
{
    EXPECT_TRUE(CustomPanel::isCustomParamId(20000));
    EXPECT_TRUE(CustomPanel::isCustomParamId(22000));
    EXPECT_FALSE(CustomPanel::isCustomParamId(22001));
    EXPECT_FALSE(CustomPanel::isCustomParamId(19999));
    aim(kKnob1, target->getModId(), kGateAdjust);
    move(kKnob1, 1.5f);
    EXPECT_EQ(ParamValue::kInteger, panel->getParamById(kKnob1).getKind());
    EXPECT_EQ(0, panel->getIntParam(kKnob1));
    EXPECT_EQ(0.0f, panel->getIndexedFloatParam(kKnob1, 0));
    // The change was published to the subscribers with the next batch.
    ostrel_base::ArrayList* pending = panel->getPendingChanges();
    ASSERT_NE(nullptr, pending);
    bool seen = false;
    for (uint32_t a = 0; a < pending->size(); ++a) {
        auto* batch = dynamic_cast<ParamValueArray*>(pending->get(a));
        for (uint32_t i = 0; batch && i + 3 < batch->getCount(); i += 4)
            seen |= batch->getValue(i).getInt() == int32_t(kKnob1) && batch->getValue(i + 2).getFloat() == 1.5f;
    }
    EXPECT_TRUE(seen);
    // An ordinary id outside the range stays an ordinary parameter: none is defined here.
    panel->setParamById(22001, 0, ParamValue::fromFloat(1.0f), 1, 0, 0);
    EXPECT_NE(std::string::npos, logs.take().find("no paramMeta for paramId: 22001"));
}

TEST_F(CustomPanelTest, ForwardingClampsToFloatTargetsAndLeavesEverythingElseAlone)
{
    struct Case {
        const char* what;
        int32_t module; // -2: the MonoNote's own number
        int32_t param;
        float value;
        float gateAdjust; // what 31 holds afterwards (it starts at 1.0)
        int32_t channel;  // what 35 holds afterwards
    };
    const int32_t mono = target->getModId();
    const float start = target->getFloatParam(kGateAdjust);
    ASSERT_EQ(1.0f, start);
    const int32_t channel = target->getIntParam(kMidiChannel);
    const std::vector<Case> cases = {
        {"inside the range", -2, kGateAdjust, 0.7f, 0.7f, channel},
        {"above the maximum", -2, kGateAdjust, 2.7f, 2.0f, channel},
        {"below the minimum", -2, kGateAdjust, -0.5f, 0.0f, channel},
        {"integer target", -2, kMidiChannel, 5.0f, start, channel},
        {"no such parameter", -2, 9999, 0.3f, start, channel},
        {"no target module", -1, kGateAdjust, 0.3f, start, channel},
        {"module not in the registry", 9876, kGateAdjust, 0.3f, start, channel},
        {"not a number", -2, kGateAdjust, std::numeric_limits<float>::quiet_NaN(), start, channel},
        {"infinite", -2, kGateAdjust, std::numeric_limits<float>::infinity(), start, channel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target->setFloatParam(kGateAdjust, start);
        aim(kKnob1, c.module == -2 ? mono : c.module, c.param);
        move(kKnob1, c.value);
        EXPECT_FLOAT_EQ(c.gateAdjust, target->getFloatParam(kGateAdjust));
        EXPECT_EQ(c.channel, target->getIntParam(kMidiChannel));
    }
    // A tag that no control carries drives nothing.
    aim(kKnob1, mono, kGateAdjust);
    target->setFloatParam(kGateAdjust, start);
    move(20999, 0.2f);
    EXPECT_EQ(start, target->getFloatParam(kGateAdjust));
}

TEST_F(CustomPanelTest, ControlChangesLeaveAtTheNextCycleWhenConnectedAndAreDroppedOtherwise)
{
    assignCc(kKnob1, 3, 74);
    // Unconnected: queued, then dropped by the cycle.
    move(kKnob1, 1.3f);
    EXPECT_EQ(1u, panel->getNumPendingMidi());
    EXPECT_TRUE(midiCycle().empty());
    EXPECT_EQ(0u, panel->getNumPendingMidi());
    connectOutput();
    move(kKnob1, 1.3f);
    move(kKnob1, -0.4f);
    move(kKnob1, std::numeric_limits<float>::quiet_NaN());
    move(20008, 0.5f); // a button without MIDI
    // Channel 3 is word 2; the value clamped to 0..1.
    const std::vector<std::string> want = {"0:4006/2/74/1", "0:4006/2/74/0"};
    EXPECT_EQ(want, midiCycle());
    EXPECT_TRUE(midiCycle().empty());
    // Other assignment types send nothing.
    for (uint32_t type : {ControlSpec::kMidiNrpn, ControlSpec::kMidiNoteNum, ControlSpec::kMidiSysEx}) {
        knob(kKnob1)->setMidiAssignType(type);
        move(kKnob1, 0.5f);
        EXPECT_TRUE(midiCycle().empty()) << type;
    }
}

TEST_F(CustomPanelTest, BypassPassesMidiInAndKeepsAtMostSixtyFourChangesForLater)
{
    connectOutput();
    Port* src = source(Port::kTypeMidi);
    link(src, panel->getPortById(CustomPanel::kMidiInPort));
    assignCc(kKnob1, 1, 7);
    panel->setIntParam(StandardModule::kBypassParamId, 1);
    src->getMediaBuffer()->addMidiEvent(5, MidiEvent::createNoteOn(mm(), 0, 60.0f, 0.5f));
    MediaBuffer* out = panel->getPortBuffer(ctx, Port::kTypeMidi, Port::kDirOutput, 0);
    move(kKnob1, 0.0f); // the change entry for the subscribers exists from here on
    mm()->topUpPools();
    logs.take();
    {
        // The changes, the drops and the bypassed cycle on the engine's thread: nothing from the
        // general heap, no lock.
        ostrel_test::AllocCounter counter;
        for (int i = 1; i < 100; ++i)
            move(kKnob1, float(i % 2));
        panel->render(ctx);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    }
    EXPECT_EQ(CustomPanel::kPendingCapacity, panel->getNumPendingMidi());
    EXPECT_EQ(0u, panel->getDroppedMidi()); // counted in the cycle's line
    std::vector<std::string> through;
    for (uint32_t f = 0; f < ctlFrames(); ++f)
        for (MidiEvent* e = out->getFirstEvent(f); e; e = e->getNext())
            through.push_back(std::to_string(f) + ":" + std::to_string(e->getType()) + "/" +
                              std::to_string(e->getChannel()) + "/" + std::to_string(int(e->getData1())) + "/");
    disp.domain->drainAutoreleasePool();
    ASSERT_EQ(1u, through.size());
    EXPECT_EQ(0u, through[0].find("5:" + std::to_string(MidiEvent::kNoteOn) + "/0/60/"));
    // One line for the lot, at the first cycle after the drops.
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("36 control changes dropped")) << log;
    EXPECT_EQ(CustomPanel::kPendingCapacity, panel->getNumPendingMidi());
    src->getMediaBuffer()->releaseMidiEvents();
    EXPECT_TRUE(midiCycle().empty());
    EXPECT_EQ(std::string::npos, logs.take().find("dropped"));

    // Bypass off: the 64 kept changes leave in order; the input is not passed on.
    panel->setIntParam(StandardModule::kBypassParamId, 0);
    src->getMediaBuffer()->addMidiEvent(2, MidiEvent::createNoteOn(mm(), 0, 61.0f, 0.5f));
    const std::vector<std::string> sent = midiCycle();
    ASSERT_EQ(64u, sent.size());
    EXPECT_EQ("0:4006/0/7/0", sent[0]);
    EXPECT_EQ("0:4006/0/7/1", sent[1]);
    EXPECT_EQ(0u, panel->getNumPendingMidi());
}

TEST_F(CustomPanelTest, ForwardingAndControlChangesTakeNothingFromTheGeneralHeap)
{
    connectOutput();
    aim(kKnob1, target->getModId(), kGateAdjust);
    for (uint32_t k = 0; k < 8; ++k)
        assignCc(kKnob1 + k, 1 + k, 20 + k);
    disp.domain->setLogLevel(ostrel_base::kLogError);
    auto burst = [&](uint32_t pass) {
        for (uint32_t i = 0; i < CustomPanel::kPendingCapacity; ++i)
            move(kKnob1 + i % 8, float((i + pass) % 10) / 10.0f);
    };
    // Warm-up: the pending change arrays and pools reach their working sizes.
    for (uint32_t pass = 0; pass < 4; ++pass) {
        burst(pass);
        cycle(panel);
        panel->sendPendingParamChanges();
        target->sendPendingParamChanges();
        disp.domain->drainAutoreleasePool();
        mm()->topUpPools();
    }
    ostrel_test::AllocCounts total;
    for (uint32_t pass = 0; pass < 1000; ++pass) {
        ostrel_test::AllocCounter counter;
        burst(pass);
        ctx->setCycleFrames(cycleFrames);
        panel->render(ctx);
        total += counter.counts();
        // Between cycles, as the engine's pass and the dispatcher do.
        panel->getPortBuffer(ctx, Port::kTypeMidi, Port::kDirOutput, 0)->releaseMidiEvents();
        panel->sendPendingParamChanges();
        target->sendPendingParamChanges();
        disp.domain->drainAutoreleasePool();
        mm()->topUpPools();
    }
    EXPECT_EQ(0u, total.total()) << total.describe();
    // The forwarding ran: the target holds knob 1's last value of the last pass.
    EXPECT_FLOAT_EQ(float((56 + 999) % 10) / 10.0f, target->getFloatParam(kGateAdjust));
}

} // namespace
} // namespace ostrel_model_test
