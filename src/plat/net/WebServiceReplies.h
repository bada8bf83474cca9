// WebServiceReplies: what the network features accept of the web service's answers. The server
// is outside the program, so each answer is checked before anything acts on it or stores it.
//
// - The update check's answer: "0" (up to date) or exactly one http or https address (the page
//   of the new version), surrounding white space aside. Anything else (an HTML page, another
//   scheme, several words) is no answer.
// - The news feed: a body of at most 64 KB holding a JSON array of at most 100 objects, each with
//   a string "Description" (or "description") and, when it has a link, a string "Url" (or
//   "url"). The same check runs on a feed read back from the preferences.
//
// Threads: any; nothing here keeps state.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_plat {

struct UpdateAnswer {
    enum class Kind { kUpToDate, kNewVersion, kUnusable };
    Kind kind = Kind::kUnusable;
    // The new version's page, for kNewVersion.
    std::string address;
};

class WebServiceReplies {
public:
    static constexpr size_t kMaxNewsFeedBytes = 64 * 1024;
    static constexpr size_t kMaxNewsItems = 100;

    static UpdateAnswer readUpdateAnswer(std::string_view body);
    // The feed to store, or nothing with the reason in `why`.
    static std::optional<nlohmann::json> readNewsFeed(std::string_view body, std::string* why);
    // The same rules for a feed already parsed (the stored one).
    static bool isUsableNewsFeed(const nlohmann::json& feed, std::string* why);
    // The entry's text ("Description", else "description") and link ("Url", else "url").
    static std::optional<std::string> newsText(const nlohmann::json& entry);
    static std::optional<std::string> newsUrl(const nlohmann::json& entry);
};

} // namespace ostrel_plat
