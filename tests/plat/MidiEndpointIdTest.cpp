#include "plat/MidiEndpointId.h"

#include <gtest/gtest.h>

#include <string>

using ostrel_plat::MidiEndpointId;

// The published FNV-1a test vectors: ids written to disk by one build must be found by the next.
TEST(MidiEndpointId, MatchesTheKnownFnv1aVectors)
{
    struct Case {
        const char* text;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0x811c9dc5u},
        {"a", 0xe40c292cu},
        {"foobar", 0xbf9cf968u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.hash, MidiEndpointId::fnv1a(c.text, std::char_traits<char>::length(c.text)));
        EXPECT_EQ(static_cast<int32_t>(c.hash), MidiEndpointId::forPortName(c.text));
    }
    static_assert(MidiEndpointId::fnv1a("a", 1) == 0xe40c292cu, "usable at compile time");
}

TEST(MidiEndpointId, UsesTheWholeNameAndOnlyTheGivenBytes)
{
    const std::string name = "a2j:USB MIDI Interface [20] (capture): USB MIDI Interface MIDI 1";
    const int32_t id = MidiEndpointId::forPortName(name.c_str());
    EXPECT_EQ(id, MidiEndpointId::forPortName(name.c_str(), name.size()));
    // Ports of one device differ only near the end of their names.
    const std::string sibling = name.substr(0, name.size() - 1) + "2";
    EXPECT_NE(id, MidiEndpointId::forPortName(sibling.c_str()));
    // A length shorter than the text hashes only that prefix; bytes past it are not read.
    EXPECT_EQ(MidiEndpointId::forPortName("foo"), MidiEndpointId::forPortName("foobar", 3));
    // Bytes above 0x7F count as unsigned, whatever the signedness of char.
    const char high[] = {'\xe9', '\0'};
    EXPECT_EQ(static_cast<int32_t>((0x811c9dc5u ^ 0xe9u) * 0x01000193u), MidiEndpointId::forPortName(high));
}

TEST(MidiEndpointId, NullNameCountsAsEmpty)
{
    EXPECT_EQ(static_cast<int32_t>(0x811c9dc5u), MidiEndpointId::forPortName(nullptr));
    EXPECT_EQ(static_cast<int32_t>(0x811c9dc5u), MidiEndpointId::forPortName(nullptr, 12));
}
