// The catalogue's prototypes of the MIDI and CV input and output modules and the CV-to-audio
// module, as the dispatcher builds them at start-up: each is of its own class, named by its
// library label, and its definition lists the names, ports and parameters of its type in
// order, written out here once more as the golden copy.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/framework/BusPortMeta.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::PortMeta;

struct PortRow {
    const char* name;
    uint32_t portId, type, direction, index, channels, flags;
};

struct ParamRow {
    uint32_t id;
    const char* name;
    uint32_t flags;
    uint32_t array;
    uint32_t kind; // ParamMeta value kind: 0 float, 1 int, 2 port reference
    float min, max, dflt;
};

struct TypeRow {
    const char* refStr;
    uint32_t typeCode;
    const char* label; // the library's, which names the prototype
    const char* name, *shortName, *protoName, *ctlrClassName;
    bool busPorts;
    std::vector<PortRow> ports;
    std::vector<ParamRow> params; // after Bypass
};

constexpr uint32_t kCv = 0, kMidi = 1, kAudio = 2, kIn = 0, kOut = 1;
constexpr uint32_t kF = 0, kI = 1, kRef = 2;

const std::vector<ParamRow> midiParams(uint32_t srcFlags, uint32_t destFlags)
{
    return {{495, "MIDI Activity", 0x1, 0, kI, 0, 1, 0},
            {191, "MIDI Src Port", srcFlags, 1, kRef, 0, 0, 0},
            {188, "MIDI Dest Port", destFlags, 1, kRef, 0, 0, 0},
            {334, "Mute", 0x4, 0, kI, 0, 1, 0},
            {215, "Eff Mute", 0x8000, 0, kI, 0, 1, 0}};
}

const std::vector<TypeRow>& types()
{
    static const std::vector<TypeRow> rows = {
        {"Ostl_MidiIn", fourCC("mdin"), "MIDI In", "MIDI Input", "MidiIn", "MidiInProto", "ZCMidiInCtlr", false,
         {{"MIDI In", 191, kMidi, kIn, 0, 1, 1}, {"MIDI Out", 188, kMidi, kOut, 0, 1, 0}},
         midiParams(0xC0C0, 0xC0)},
        {"Ostl_MidiOut", fourCC("mout"), "MIDI Out", "MIDI Output", "MidiOut", "MidiOutProto", "ZCMidiOutCtlr",
         false, {{"MIDI In", 191, kMidi, kIn, 0, 1, 0}, {"MIDI Out", 188, kMidi, kOut, 0, 1, 1}},
         midiParams(0xC0, 0xC0C0)},
        {"Ostl_CvIn", fourCC("cvin"), "CV In", "CV Input", "CvIn", "CvInProto", "ZCCvInCtlr", true,
         {{"CV 1 In", 337, kCv, kIn, 0, 1, 1},
          {"CV 2 In", 338, kCv, kIn, 1, 1, 1},
          {"CV 1 Out", 351, kCv, kOut, 0, 1, 0},
          {"CV 2 Out", 352, kCv, kOut, 1, 1, 0}},
         {{496, "CV Activity", 0x10, 2, kF, 0, 1, 0},
          {337, "CV 1 Out", 0xC0C0, 1, kRef, 0, 0, 0},
          {338, "CV 2 Out", 0xC0C0, 1, kRef, 1, 0, 0}, // channel 2 mirrors channel 1
          {351, "CV1 Dest Port", 0xC0, 1, kRef, 0, 0, 0},
          {352, "CV2 Dest Port", 0xC0, 1, kRef, 1, 0, 0}, // channel 2 mirrors channel 1
          {58, "Mute CV 1", 0x800C, 0, kI, 0, 1, 0},
          {41, "Mute CV 2", 0x800C, 0, kI, 0, 1, 0}}},
        {"Ostl_CvOut", fourCC("cvot"), "CV Out", "CV Output", "CvOut", "CvOutProto", "ZCCvOutCtlr", true,
         {{"CV 1 In", 337, kCv, kIn, 0, 1, 0},
          {"CV 2 In", 338, kCv, kIn, 1, 1, 0},
          {"CV 1 Out", 351, kCv, kOut, 0, 1, 1},
          {"CV 2 Out", 352, kCv, kOut, 1, 1, 1}},
         {{337, "CV 1 In", 0xC0, 1, kRef, 0, 0, 0},
          {338, "CV 2 In", 0xC0, 1, kRef, 1, 0, 0},
          {351, "CV1 Dest Port", 0xC0C0, 1, kRef, 0, 0, 0},
          {352, "CV2 Dest Port", 0xC0C0, 1, kRef, 1, 0, 0},
          {496, "CV Activity", 0x10, 2, kF, 0, 1, 0},
          {58, "Mute CV 1", 0x800C, 0, kI, 0, 1, 0},
          {41, "Mute CV 2", 0x800C, 0, kI, 0, 1, 0}}},
        {"Ostl_CvToAudio", fourCC("cv2a"), "CV To Audio", "CV To Audio", "CvToAudio", "CvToAudioProto",
         "ZCCvToAudioCtlr", false,
         {{"CV In 1", 83, kCv, kIn, 0, 1, 0}, {"CV In 2", 85, kCv, kIn, 1, 1, 0}, {"Audio Out", 193, kAudio, kOut, 0, 2, 0}},
         {{83, "CV Input A", 0xC0, 1, kRef, 0, 0, 0},
          {85, "CV Input B", 0xC0, 1, kRef, 0, 0, 0},
          {193, "Audio Out", 0xC0, 1, kRef, 0, 0, 0}}},
    };
    return rows;
}

std::string text(String* s) { return s && s->getChars() ? s->getChars() : "<none>"; }

class CatalogueIoModulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ostrel_model::installAllLayers();
        dut.bind();
        dut.d->setLogLevel(kLogPlain);
        registrar = ostrel_model::CadmoObjectRegistrar::create(dut.mm);
        registrar->retain();
        registrar->registerAll(0);
        dut.d->addObjectMetas(registrar->getMetas());
    }
    void TearDown() override
    {
        dut.bind();
        registrar->release();
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
};

TEST_F(CatalogueIoModulesTest, EachPrototypeHasItsClassNamesPortsAndParametersInOrder)
{
    dut.bind();
    dut.d->readLibrary();
    for (const TypeRow& t : types()) {
        SCOPED_TRACE(t.refStr);
        ostrel_model::Module* proto = dut.d->getProtoModule(String::create(dut.mm, t.refStr));
        ASSERT_NE(proto, nullptr) << "catalogued";
        auto* module = dynamic_cast<ostrel_model::StandardModule*>(proto);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(t.typeCode, module->getTypeCode());
        EXPECT_EQ(t.label, text(module->getName()));
        EXPECT_EQ(t.refStr, text(module->getRefStr()));
        ModuleMeta* meta = module->getModuleMeta();
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(meta, dut.d->lookupModuleMetaByRef(String::create(dut.mm, t.refStr)));
        EXPECT_EQ(t.name, text(meta->getName()));
        EXPECT_EQ(t.shortName, text(meta->getShortName()));
        EXPECT_EQ(t.protoName, text(meta->getProtoName()));
        EXPECT_EQ(t.ctlrClassName, text(meta->getCtlrClassName()));
        EXPECT_EQ(nullptr, meta->getRoutingProtoName());

        ArrayList* ports = meta->getPortMetaList();
        ASSERT_NE(ports, nullptr);
        ASSERT_EQ(t.ports.size(), ports->size());
        for (uint32_t i = 0; i < ports->size(); ++i) {
            const PortRow& want = t.ports[i];
            SCOPED_TRACE(want.name);
            auto* p = dynamic_cast<PortMeta*>(ports->get(i));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(want.name, std::string(p->getNameCStr()));
            EXPECT_EQ(want.portId, p->getPortId());
            EXPECT_EQ(want.type, p->getType());
            EXPECT_EQ(want.direction, p->getDirection());
            EXPECT_EQ(want.index, p->getIndex());
            EXPECT_EQ(want.channels, p->getNumChannels());
            EXPECT_EQ(want.flags, p->getFlags());
            EXPECT_EQ(t.busPorts, p->getTypeCode() == ostrel_model::BusPortMeta::kTypeCode);
        }

        std::vector<ParamRow> params = {{109, "Bypass", 0x100008, 0, kI, 0, 1, 0}};
        params.insert(params.end(), t.params.begin(), t.params.end());
        ASSERT_EQ(params.size(), meta->getParamCount());
        for (uint32_t i = 0; i < meta->getParamCount(); ++i) {
            const ParamRow& want = params[i];
            SCOPED_TRACE(want.name);
            ParamMeta* p = meta->getParamMetaAt(i);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(want.id, p->getParamId());
            EXPECT_EQ(want.name, std::string(p->getNameCStr()));
            EXPECT_EQ(want.flags, p->getFlags());
            EXPECT_EQ(want.array, p->getArraySize());
            EXPECT_EQ(want.kind, p->getValueType());
            EXPECT_EQ(int32_t(i), p->getOffset());
            if (want.kind == kF) {
                EXPECT_EQ(want.min, p->getMinFloat());
                EXPECT_EQ(want.max, p->getMaxFloat());
                EXPECT_EQ(want.dflt, p->getDefaultFloat());
            } else {
                EXPECT_EQ(int32_t(want.min), p->getMinInt());
                EXPECT_EQ(int32_t(want.max), p->getMaxInt());
                EXPECT_EQ(int32_t(want.dflt), p->getDefaultInt());
            }
        }
    }
}

} // namespace
} // namespace ostrel_engine_test
