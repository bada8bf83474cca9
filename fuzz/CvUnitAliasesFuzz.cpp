// Feeds arbitrary text to the CV interface alias list's parser: it never reads past the input,
// every alias it keeps names a known reference string and a URI without spaces or control
// characters, no reference string is kept twice, and every skipped line is reported with a
// line number the text has.

#include "FuzzSupport.h"

#include "model/files/CvUnitAliases.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using ostrel_model::CvUnitAlias;
using ostrel_model::CvUnitAliases;

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> skipped;
    const std::vector<CvUnitAlias> aliases = CvUnitAliases::parse(text, &skipped);
    std::set<std::string> refs;
    for (const CvUnitAlias& a : aliases) {
        check(CvUnitAliases::knownRefString(a.refStr));
        check(refs.insert(a.refStr).second);
        check(!a.uri.empty() && a.uri.find(':') != std::string::npos);
        for (unsigned char c : a.uri)
            check(c > 0x20 && c != 0x7F);
    }
    size_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    for (const std::string& line : skipped) {
        check(line.rfind("line ", 0) == 0);
        check(std::stoul(line.substr(5)) <= lines);
    }
    return 0;
}
