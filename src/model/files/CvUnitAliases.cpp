/*
 * Turns a small text file of plug-in URI and reference string pairs into a list of aliases. The
 * reader loads the file up to a size limit, passes it to the parser as one string, then logs the
 * rejected lines as warnings and the accepted pairs as plain lines. The parser itself neither
 * opens files nor logs, so it works on any string. Nothing is kept between calls, so an edited
 * file counts at the next read.
 */
#include "model/files/CvUnitAliases.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "base/String.h"
#include "model/files/SupportFolders.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ostrel_model {

namespace {

// The largest file accepted, 1048576 bytes; the reader asks for one byte more to tell a file of
// exactly this size from a larger one.
constexpr size_t kCvAliasReadLimit = 1u << 20;

// The carriage return counts as blank so that a line ending in "\r\n" does not leave "\r" stuck to
// the reference string, which would then match no known one.
bool cvAliasSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A URI as LV2 names plug-ins: a scheme of letters, digits, '+', '-' or '.' starting with a
// letter, a ':', then something; no spaces or control characters anywhere.
bool cvAliasUri(const std::string& uri)
{
    // The first colon ends the scheme, so "urn:a:b" has the scheme "urn"; "urn:" and ":a" are
    // refused for an empty part.
    const size_t colon = uri.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == uri.size())
        return false;
    if (!std::isalpha(static_cast<unsigned char>(uri[0])))
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(uri[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    // The unsigned type matters: bytes from 0x80 up, as in UTF-8 text, pass here, while a signed
    // char would make them negative and refuse them.
    for (unsigned char c : uri)
        if (c < 0x21 || c == 0x7F)
            return false;
    return true;
}

} // namespace

bool CvUnitAliases::knownRefString(const std::string& refStr)
{
    for (const char* known : kRefStrings)
        if (refStr == known)
            return true;
    return false;
}

std::vector<CvUnitAlias> CvUnitAliases::parse(const std::string& text, std::vector<std::string>* skipped)
{
    std::vector<CvUnitAlias> aliases;
    auto skip = [&](size_t number, const char* why) {
        if (skipped)
            skipped->push_back("line " + std::to_string(number) + ": " + why);
    };
    size_t number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        // A last line without a newline sets this to size + 1 and ends the loop; a final newline
        // adds no empty line to the count.
        at = end + 1;
        ++number;
        if (line.size() > kMaxLine) {
            skip(number, "too long");
            continue;
        }
        std::vector<std::string> fields;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && cvAliasSpace(line[i]))
                ++i;
            size_t j = i;
            while (j < line.size() && !cvAliasSpace(line[j]))
                ++j;
            if (j > i)
                fields.emplace_back(line, i, j - i);
            i = j;
        }
        // An indented '#' is a comment too, but one after the two fields counts as further fields
        // and gets the line refused.
        if (fields.empty() || fields[0][0] == '#')
            continue;
        if (fields.size() != 2) {
            skip(number, "a line takes a plug-in URI and a reference string");
            continue;
        }
        if (!cvAliasUri(fields[0])) {
            skip(number, "not a plug-in URI");
            continue;
        }
        if (!knownRefString(fields[1])) {
            skip(number, "not a CV interface unit's reference string");
            continue;
        }
        // The first line to name a reference string wins; one URI may still stand for several of
        // them.
        bool named = false;
        for (const CvUnitAlias& a : aliases)
            named = named || a.refStr == fields[1];
        if (named) {
            skip(number, "the reference string has a plug-in already");
            continue;
        }
        aliases.push_back({fields[0], fields[1]});
    }
    return aliases;
}

std::vector<CvUnitAlias> CvUnitAliases::read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno != ENOENT)
            ostrel_base::logInCurrentDomain(ostrel_base::kLogError, "CvUnitAliases, cannot read %s: %s\n", path.c_str(),
                                            std::strerror(errno));
        return {};
    }
    // A shorter file ends the read early, and gcount() then gives the true length to cut the
    // buffer to.
    std::string text(kCvAliasReadLimit + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.size() > kCvAliasReadLimit) {
        ostrel_base::logInCurrentDomain(ostrel_base::kLogError, "CvUnitAliases, %s is larger than %zu bytes: ignored\n",
                                        path.c_str(), kCvAliasReadLimit);
        return {};
    }
    std::vector<std::string> skipped;
    std::vector<CvUnitAlias> aliases = parse(text, &skipped);
    for (const std::string& why : skipped)
        ostrel_base::logInCurrentDomain(ostrel_base::kLogWarning, "CvUnitAliases, %s %s: skipped\n", path.c_str(),
                                        why.c_str());
    for (const CvUnitAlias& a : aliases)
        ostrel_base::logInCurrentDomain(ostrel_base::kLogPlain, "CvUnitAliases, %s stands for %s\n", a.uri.c_str(),
                                        a.refStr.c_str());
    return aliases;
}

std::string CvUnitAliases::defaultPath(ostrel_base::MemoryManager* mm)
{
    ostrel_base::String* path =
        CadmoFileUtils::getSupportFilePath(mm, CadmoFileUtils::kSupportFilesFolder, kFileName);
    return path && path->getChars() ? path->getChars() : "";
}

} // namespace ostrel_model
