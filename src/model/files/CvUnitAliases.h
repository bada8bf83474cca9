#pragma once
// The CV interface units' alias list: a support file ("CvInterfaceAliases.txt" in the Support
// Files folder) naming, line by line, the installed LV2 plug-in that stands in for one of the
// CV interface units the catalogue knows by reference string:
//
//     # comment
//     urn:example:my-cv-plugin   aumu_SWvc_ExSl
//
// Each line is a plug-in URI and a reference string, separated by spaces or tabs. Blank lines
// and lines starting with '#' are skipped. A line with another number of fields, a URI that
// is not one (no scheme, control characters), a reference string the catalogue does not know,
// a reference string named a second time, or a line longer than kMaxLine is logged with its
// number and skipped; the rest of the file still counts. A missing file means no aliases.
//
// Threads: the dispatcher's, at start-up (file I/O). Not for the render thread.

#include <string>
#include <vector>

namespace ostrel_base {
class MemoryManager;
}

namespace ostrel_model {

struct CvUnitAlias {
    std::string uri;
    std::string refStr;
};

class CvUnitAliases {
public:
    static constexpr const char* kFileName = "CvInterfaceAliases.txt";
    static constexpr size_t kMaxLine = 2048;
    // The reference strings an alias may name.
    static constexpr const char* kRefStrings[] = {"aumu_SWvc_ExSl", "aumu_Volt_Motu", "aumf_SWdc_ExSl"};

    // The aliases of `text`; one line for each line skipped goes to `skipped` ("line N: why").
    static std::vector<CvUnitAlias> parse(const std::string& text, std::vector<std::string>* skipped);
    // The aliases of the file at `path`, skipped lines logged; none when the file is missing or
    // cannot be read (logged, unless it is simply not there).
    static std::vector<CvUnitAlias> read(const std::string& path);
    // The file in the Support Files folder (a String of `mm` is made on the way).
    static std::string defaultPath(ostrel_base::MemoryManager* mm);
    static bool knownRefString(const std::string& refStr);
};

} // namespace ostrel_model
