// The ReWire library loader on a machine without the library: it looks once, by the name it
// was given, reports in one line that there is none, and answers the same afterwards without
// looking again. A library that exists but lacks the panel entry points counts as none, and
// the line names the entry point that is missing.

#include "plat/rewire/ReWireLibraryLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ostrel_plat::ReWireLibraryLoader;

struct Case {
    const char* why;
    std::string name;
    const char* reason; // part of the line
};

TEST(ReWireLibraryLoaderTest, WithoutAUsableLibraryItLooksOnceAndSaysSoOnce)
{
    const Case cases[] = {
        {"the default name, not installed here", ReWireLibraryLoader::kDefaultLibraryName, "libReWire.so"},
        {"a configured name that does not exist", "libNoSuchReWireForTests.so.9", "libNoSuchReWireForTests.so.9"},
        {"a path that does not exist", "/nonexistent/folder/libReWire.so", "/nonexistent/folder/libReWire.so"},
        {"no name at all", "", "no library name"},
        // The C library is always there and exports none of the panel calls.
        {"a library without the entry points", "libc.so.6", "no entry point RWPComCheckConnectionImp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> lines;
        ReWireLibraryLoader loader(c.name, [&](const std::string& line) { lines.push_back(line); });
        EXPECT_FALSE(loader.hasLooked());
        EXPECT_EQ(nullptr, loader.find());
        EXPECT_TRUE(loader.hasLooked());
        EXPECT_EQ(nullptr, loader.find());
        EXPECT_EQ(nullptr, loader.find());
        ASSERT_EQ(1u, lines.size()) << "one line, and only at the first look";
        EXPECT_NE(std::string::npos, lines[0].find("ReWire: no library \"" + c.name + "\"")) << lines[0];
        EXPECT_NE(std::string::npos, lines[0].find(c.reason)) << lines[0];
        EXPECT_NE(std::string::npos, lines[0].find("without the panel role")) << lines[0];
    }
}

} // namespace
