// Object graphs of any depth: a chain of lists inside lists is freed without running out of
// stack, and a stream whose records nest deeper than a reader accepts is damaged (error 2001)
// in both forms, however deep it goes; anything up to that depth still reads.

#include "BaseFixture.h"

#include "base/ArrayList.h"
#include "base/BinaryObjectInputStream.h"
#include "base/ClassRow.h"
#include "base/Integer.h"
#include "base/ObjectInputStream.h"
#include "base/TextObjectInputStream.h"
#include "support/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel_base;
using ostrel_test::Bytes;

namespace {

// The depth the reports describe: 100,000 lists in a chain.
constexpr uint32_t kDeepChain = 100000;

class DeepNestingTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    void SetUp() override { ostrel_test::addClassRows(dom.domain, {baseClassRows()}); }

    // A list holding `innermost` inside `levels` lists (levels = 0: the object itself).
    Object* chain(uint32_t levels, Object* innermost)
    {
        Object* inner = innermost;
        inner->retain();
        for (uint32_t i = 0; i < levels; ++i) {
            ArrayList* outer = ArrayList::create(mm(), 0, 1);
            outer->add(inner);
            inner->release();
            inner = outer;
        }
        return inner; // one reference, the caller's
    }

    // The binary form of `levels` lists in a chain around an Integer, built record by record
    // from the records the writer makes for a chain of two: numbering from the innermost.
    Bytes binaryChain(uint32_t levels)
    {
        Object* two = chain(1, Integer::create(mm(), 7));
        const Bytes model = writeBinary(two);
        two->release();
        // The Integer's record (refnum 2), then the list's (refnum 1, referring to 2).
        const uint32_t integerSize = ostrel_test::loadU32(model, 4);
        const Bytes integer(model.begin(), model.begin() + integerSize);
        const Bytes list(model.begin() + integerSize, model.end());
        Bytes bytes = integer;
        ostrel_test::storeU32(bytes, 8, 1);
        for (uint32_t n = 2; n <= levels + 1; ++n) {
            Bytes record = list;
            ostrel_test::storeU32(record, 8, n);
            ostrel_test::storeU32(record, record.size() - 4, n - 1);
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        return bytes;
    }

    // The text form of the same chain, one line per record.
    std::string textChain(uint32_t levels)
    {
        Object* two = chain(1, Integer::create(mm(), 7));
        const std::string model = writeText(two);
        two->release();
        // Lines: the magic, the Integer (refnum 2), the list (refnum 1, last field 2).
        std::vector<std::string> lines;
        for (size_t at = 0; at < model.size();) {
            const size_t end = model.find('\n', at);
            lines.push_back(model.substr(at, end - at));
            at = end + 1;
        }
        EXPECT_EQ(lines.size(), 3u) << model;
        auto renumber = [](const std::string& line, uint32_t refNum) {
            const size_t first = line.find(',');
            const size_t second = line.find(',', first + 1);
            return line.substr(0, first + 1) + std::to_string(refNum) + line.substr(second);
        };
        const std::string& listLine = lines[2];
        const size_t lastField = listLine.rfind(',', listLine.size() - 2);
        std::string text = lines[0] + "\n" + renumber(lines[1], 1) + "\n";
        text.reserve(text.size() + size_t(levels) * (listLine.size() + 8));
        for (uint32_t n = 2; n <= levels + 1; ++n)
            text += renumber(listLine.substr(0, lastField + 1), n) + std::to_string(n - 1) + ",\n";
        return text;
    }

    // The nesting of a chain read back: lists down to the Integer.
    static uint32_t depthOf(Object* obj)
    {
        uint32_t depth = 1;
        while (ArrayList* list = ArrayList::cast(obj)) {
            obj = list->get(0);
            ++depth;
        }
        return Integer::cast(obj) && Integer::cast(obj)->getValue() == 7 ? depth : 0;
    }
};

TEST_F(DeepNestingTest, ReleasingAVeryDeepChainOfListsStaysOnTheStack)
{
    Object* root = chain(kDeepChain, Integer::create(mm(), 7));
    dom.drain();
    EXPECT_EQ(root->getRefCount(), 1u);
    root->release();
    dom.drain();
    // Every block went back: the next chain is made from the same pool blocks again.
    Object* again = chain(3, Integer::create(mm(), 7));
    EXPECT_EQ(depthOf(again), 4u);
    again->release();
}

TEST_F(DeepNestingTest, StreamsNestedUpToTheBoundReadBack)
{
    const uint32_t levels = ObjectInputStream::kMaxNesting - 1; // the Integer is the last level
    uint32_t error = 0;
    Object* fromBinary = readBinary(binaryChain(levels), &error);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(depthOf(fromBinary), ObjectInputStream::kMaxNesting);
    fromBinary->release();

    Object* fromText = readText(textChain(levels), ArrayList::kTypeCode);
    EXPECT_EQ(depthOf(fromText), ObjectInputStream::kMaxNesting);
    fromText->release();
}

TEST_F(DeepNestingTest, DeeperStreamsAreDamagedInBothForms)
{
    for (uint32_t levels : {ObjectInputStream::kMaxNesting, kDeepChain}) {
        SCOPED_TRACE(levels);
        const Bytes bytes = binaryChain(levels);
        BinaryObjectInputStream* binary = ostrel_test::binaryReader(mm(), bytes);
        const std::vector<Object*> objects = ostrel_test::readAll(binary);
        EXPECT_EQ(binary->getError(), ObjectInputStream::kErrorReadPastRecord);
        EXPECT_EQ(objects.size(), size_t(ObjectInputStream::kMaxNesting));
        EXPECT_NE(logs.take().find("nests deeper than 1000 levels"), std::string::npos);

        TextFileObjectInputStream* text = ostrel_test::textReader(mm(), textChain(levels));
        // Reading ends at the record past the bound: what came before it is no deeper.
        Object* root = ostrel_test::readTextRoot(text, ArrayList::kTypeCode);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(depthOf(root), ObjectInputStream::kMaxNesting);
        EXPECT_EQ(text->getError(), ObjectInputStream::kErrorReadPastRecord);
        EXPECT_NE(logs.take().find("nests deeper than 1000 levels"), std::string::npos);
        // Everything read is released with the streams.
        dom.drain();
    }
}

} // namespace
