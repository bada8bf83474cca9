#pragma once
// The control-surface tests' fixture: a domain whose class records hold every layer's rows
// and the test surface's, with HOME and the XDG folders in a temporary folder.

#include "TestSurface.h"
#include "model/device/RegistrarFixture.h"

#include "base/String.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/remote/EventMeta.h"

namespace ostrel_remote_test {

class RemoteTest : public ostrel_model_test::RegistrarTest {
protected:
    void SetUp() override
    {
        ostrel_model::CadmoObjectRegistrar::addRows(kTestSurfaceRows, 1);
        RegistrarTest::SetUp();
        dom.domain->setLogLevel(ostrel_base::kLogPlain);
    }
    ostrel_base::String* str(const char* text) { return ostrel_base::String::create(mm(), text); }
    // A spec with every stored field set.
    TestSurfaceSpec* fullSpec(const char* name)
    {
        using namespace ostrel_model;
        TestSurfaceSpec* spec = TestSurfaceSpec::create(mm());
        spec->setName(str(name));
        spec->setUuid(str("1B4E28BA-2FA1-41D2-883F-0016D3CCA427"));
        spec->setSetupType(21);
        spec->setMidiInputName(0, str("Pads In"));
        spec->setMidiInputName(1, str("Keys In"));
        spec->setMidiOutputName(0, str("Pads Out"));
        spec->setMidiChannel(0, 3);
        spec->setMidiChannel(1, 5);
        spec->setOscPortNum(2512);
        MidiEventMeta* note = MidiEventMeta::createNoteOn(mm(), 60, 2);
        note->setOnBytes(str("\x90\x3c\x7f"));
        note->setOffBytes(str("\x80\x3c"));
        spec->setEventMeta(0, note);
        spec->setEventMeta(7, MidiEventMeta::createControlChange(mm(), 7, -1));
        spec->setEventMeta(40, OscEventMeta::create(mm(), "/1/masterVol"));
        spec->setEventMeta(255, MidiEventMeta::createProgramChange(mm(), 9, 0));
        return spec;
    }
    ostrel_test::ScopedHome home;
};

} // namespace ostrel_remote_test
