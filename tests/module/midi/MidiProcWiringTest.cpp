// Automatic wiring inside a stack: a note processor links itself into the MIDI chain between
// the nearest MIDI output above and the MIDI input below, the generators point their MIDI
// output at the nearest MIDI input below, and MIDI To CV takes the nearest MIDI output above.
// The group here has no patchbay to connect through: what autoConnect decides is the
// reference it stores.

#include "module/midi/ProcFixture.h"

#include "base/ParamValueArray.h"
#include "base/String.h"
#include "model/session/Group.h"
#include "module/midi/CtlGenerators.h"
#include "module/midi/MidiIn.h"
#include "module/midi/MidiOut.h"
#include "module/midi/MidiToCtl.h"
#include "module/midi/NoteQuantizers.h"

namespace ostrel_proc_test::wiring {
namespace {

using namespace ostrel_module;

class WiringTest : public ProcTest {
protected:
    void TearDown() override
    {
        for (auto* g : groups) {
            for (uint32_t i = 0; i < g->getNumModules(); ++i)
                if (auto* m = dynamic_cast<ostrel_model::StandardModule*>(g->getModuleAt(i)))
                    m->setGroup(nullptr);
            g->release();
        }
        ProcTest::TearDown();
    }
    void stack(std::initializer_list<ostrel_model::StandardModule*> modules)
    {
        auto* g = ostrel_model::Group::create(mm(), ostrel_base::String::create(mm(), "Stack"));
        g->retain();
        groups.push_back(g);
        for (auto* m : modules)
            g->addModule(m, -1);
    }
    // The first reference the parameter stores: (module id, port type, direction, index).
    static std::tuple<int32_t, uint32_t, uint32_t, int32_t> ref(ostrel_model::StandardModule* m, uint32_t paramId)
    {
        ostrel_base::ParamValueArray* refs = m->getParamValueArray(paramId);
        if (!refs || refs->getCount() == 0)
            return {-1, 0, 0, 0};
        const ostrel_base::ParamValue v = refs->getValue(0);
        return {v.getModuleId(), uint32_t(v.getPortType()), uint32_t(v.getPortMode()), v.getPortIndex()};
    }
    std::vector<ostrel_model::Group*> groups;
};

TEST_F(WiringTest, ProcessorsLinkIntoTheChainAndGeneratorsFindTheirNeighbours)
{
    MidiIn* in = make<MidiIn>();
    KestScale* k = make<KestScale>();
    MidiOut* out = make<MidiOut>();
    stack({in, k, out});
    k->autoConnect();
    EXPECT_EQ(std::make_tuple(int32_t(in->getModId()), Port::kTypeMidi, Port::kDirOutput, 0), ref(k, 191));
    EXPECT_EQ(std::make_tuple(int32_t(out->getModId()), Port::kTypeMidi, Port::kDirInput, 0), ref(k, 188));

    CcGen* cc = make<CcGen>();
    MidiOut* below = make<MidiOut>();
    stack({cc, below});
    cc->autoConnect();
    EXPECT_EQ(std::make_tuple(int32_t(below->getModId()), Port::kTypeMidi, Port::kDirInput, 0), ref(cc, 188));

    MidiIn* above = make<MidiIn>();
    MidiToCtl* toCv = make<MidiToCtl>();
    stack({above, toCv});
    toCv->autoConnect();
    EXPECT_EQ(std::make_tuple(int32_t(above->getModId()), Port::kTypeMidi, Port::kDirOutput, 0),
              ref(toCv, MidiToCtl::kMidiInPort));
}

} // namespace
} // namespace ostrel_proc_test::wiring
