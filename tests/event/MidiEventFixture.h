#pragma once
// A domain bound to the test thread that can read every MIDI event class from streams, with
// binary and text round trips through a temporary folder.

#include "base/BaseFixture.h"

#include "base/ArrayList.h"
#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/ObjectMeta.h"
#include "base/StreamFactory.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "event/EventLayer.h"
#include "event/MidiEvent.h"
#include "event/MidiMessage.h"
#include "event/MidiScheduleCommand.h"
#include "event/MidiSeqEvent.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_event_test {

using namespace ostrel_base;
using namespace ostrel_event;
using Bytes = std::vector<uint8_t>;

constexpr EntityId kSource{2, 0, 1, 1};
constexpr EntityId kTarget{5, 0, 1, 1};

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline uint32_t loadU32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class MidiEventTest : public ostrel_test::BaseTest {
protected:
    String* text(const char* s) { return String::create(mm(), s); }
};

class MidiStreamTest : public MidiEventTest {
protected:
    void SetUp() override
    {
        ArrayList* metas = ArrayList::create(mm(), 0);
        // The table's rows, as the registrar makes them, then the two classes outside it.
        const ClassRowList rows = midiEventRows();
        for (size_t i = 0; i < rows.count; ++i) {
            const ClassRow& row = rows.rows[i];
            ObjectMeta* meta = ObjectMeta::create(mm(), row.typeCode, row.className, row.shortTag, row.instanceSize);
            meta->setNewFromStreamProc(row.factory);
            metas->add(meta);
        }
        metas->add(MidiSeqEvent::createObjectMeta(mm()));
        metas->add(MidiScheduleCommand::createObjectMeta(mm()));
        ObjectMeta* strings = ObjectMeta::create(mm(), String::kTypeCode, String::kClassName, "Str", sizeof(String));
        strings->setNewFromStreamProc(newFromStream<String>);
        metas->add(strings);
        dom.domain->addObjectMetas(metas);
        logs.take();
    }

    Bytes writeBinary(Object* root, uint32_t* error = nullptr)
    {
        BinaryObjectOutputStream* out = BinaryObjectOutputStream::create(mm(), 1 << 16);
        EXPECT_NE(out->writeObject(root), 0u);
        if (error)
            *error = out->getError();
        else
            EXPECT_EQ(out->getError(), 0u);
        return Bytes(out->getBuffer(), out->getBuffer() + out->getIndex());
    }

    // Reads every record and returns the last (the root), retained by the caller.
    Object* readBinary(const Bytes& bytes)
    {
        BinaryObjectInputStream* in = BinaryObjectInputStream::create(mm(), bytes.data(), uint32_t(bytes.size()), 0);
        Object* last = nullptr;
        while (Object* obj = in->readObject())
            last = obj;
        EXPECT_EQ(in->getError(), 0u);
        if (last)
            last->retain();
        return last;
    }

    // Writes `root` to a text file of the temporary folder and returns the file's text.
    std::string writeText(Object* root)
    {
        const std::string path = dir.file("midi" + std::to_string(++files) + ".txt");
        TextFileObjectOutputStream* out = TextFileObjectOutputStream::create(mm(), text(path.c_str()));
        EXPECT_EQ(out->getStatus(), 0u);
        out->writeVersion(fourCC("zpt1"));
        EXPECT_NE(out->writeObject(root), 0u);
        EXPECT_EQ(out->close(), 0u);
        return ostrel_test::readFile(path);
    }

    // Reads a text back from a file and returns the root of the asked type, retained.
    Object* readText(const std::string& content, uint32_t rootCode)
    {
        const std::string path = dir.file("in" + std::to_string(++files) + ".txt");
        ostrel_test::writeFile(path, content);
        TextFileObjectInputStream* in = TextFileObjectInputStream::create(mm(), text(path.c_str()));
        EXPECT_EQ(in->readVersion(), fourCC("zpt1"));
        Object* root = in->readLast(rootCode);
        if (root)
            root->retain();
        in->close();
        return root;
    }

    ostrel_test::TempDir dir;
    int files = 0;
};

} // namespace ostrel_event_test
