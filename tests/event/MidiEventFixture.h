#pragma once
// A domain bound to the test thread that can read every MIDI event class from streams, with
// binary and text round trips through a temporary folder.

#include "base/BaseFixture.h"

#include "base/String.h"
#include "event/EventLayer.h"
#include "event/MidiEvent.h"
#include "event/MidiMessage.h"
#include "event/MidiScheduleCommand.h"
#include "event/MidiSeqEvent.h"
#include "support/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_event_test {

using namespace ostrel_base;
using namespace ostrel_event;
using ostrel_test::Bytes;

constexpr EntityId kSource{2, 0, 1, 1};
constexpr EntityId kTarget{5, 0, 1, 1};

using ostrel_test::contains;

class MidiEventTest : public ostrel_test::BaseTest {
protected:
    String* text(const char* s) { return String::create(mm(), s); }
};

class MidiStreamTest : public ostrel_test::StreamTest<MidiEventTest> {
protected:
    void SetUp() override
    {
        // The table's rows, as the registrar makes them, then the two classes outside it.
        ostrel_test::addClassRows(dom.domain, {midiEventRows()});
        ostrel_test::addClassMetas(dom.domain, {MidiSeqEvent::createObjectMeta(mm()),
                                                MidiScheduleCommand::createObjectMeta(mm()),
                                                ostrel_test::classMeta<String>(mm(), "Str")});
        logs.take();
    }

    // Reads a text back from a file of the temporary folder; the root of the asked type,
    // retained.
    Object* readText(const std::string& content, uint32_t rootCode)
    {
        return readTextFile(saveText(content), rootCode);
    }
};

} // namespace ostrel_event_test
