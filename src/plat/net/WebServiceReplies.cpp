/*
 * Turns raw answer bodies into checked values. A news body is parsed by readNewsFeed and then
 * judged by isUsableNewsFeed, which a feed that is already parsed can enter directly. newsText and
 * newsUrl pick fields out of a single entry and test its shape again, so they do not rely on that
 * check having run. The checks and the getters find fields through one helper and so agree on
 * which spelling counts.
 */
#include "plat/net/WebServiceReplies.h"

#include "plat/net/HttpClient.h"

#include <cctype>

namespace ostrel_plat {

namespace {

// The casts matter: isspace is undefined for negative values, which a plain char above 0x7F can
// be. The result is a view into the caller's text, not a copy.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// A member of either spelling; a present member that is no string counts as wrong, not absent.
const nlohmann::json* member(const nlohmann::json& entry, const char* upper, const char* lower)
{
    // The upper spelling wins even when its value is wrong: with "Description": 5 and
    // "description": "a", the number is found and the entry is refused.
    auto it = entry.find(upper);
    if (it == entry.end()) it = entry.find(lower);
    return it == entry.end() ? nullptr : &*it;
}

void say(std::string* why, const std::string& text)
{
    if (why) *why = text;
}

} // namespace

UpdateAnswer WebServiceReplies::readUpdateAnswer(std::string_view body)
{
    UpdateAnswer answer;
    const std::string_view text = trimmed(body);
    // Compared whole after trimming: " 0\n" means up to date, while "00" goes on to the address
    // check.
    if (text == "0") {
        answer.kind = UpdateAnswer::Kind::kUpToDate;
        return answer;
    }
    // One address: no white space or control characters inside it.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return answer;
    const std::string address(text);
    if (!HttpClient::isWebAddress(address)) return answer;
    answer.kind = UpdateAnswer::Kind::kNewVersion;
    answer.address = address;
    return answer;
}

std::optional<nlohmann::json> WebServiceReplies::readNewsFeed(std::string_view body, std::string* why)
{
    // Tested before parsing, so an oversized body costs no parse: 65536 bytes pass, 65537 do not.
    if (body.size() > kMaxNewsFeedBytes) {
        say(why, "the feed is larger than 64 KB");
        return std::nullopt;
    }
    // With exceptions turned off by the last argument, malformed text comes back as a discarded
    // value.
    nlohmann::json feed = nlohmann::json::parse(body, nullptr, false);
    if (feed.is_discarded()) {
        say(why, "the feed is not JSON");
        return std::nullopt;
    }
    if (!isUsableNewsFeed(feed, why)) return std::nullopt;
    return feed;
}

bool WebServiceReplies::isUsableNewsFeed(const nlohmann::json& feed, std::string* why)
{
    if (!feed.is_array()) {
        say(why, "the feed is not a list");
        return false;
    }
    if (feed.size() > kMaxNewsItems) {
        say(why, "the feed holds more than 100 entries");
        return false;
    }
    // One bad entry refuses the whole feed; an empty list passes.
    for (const nlohmann::json& entry : feed) {
        if (!entry.is_object()) {
            say(why, "an entry of the feed is not an object");
            return false;
        }
        const nlohmann::json* text = member(entry, "Description", "description");
        if (!text || !text->is_string()) {
            say(why, "an entry of the feed has no text");
            return false;
        }
        const nlohmann::json* url = member(entry, "Url", "url");
        // The link may be absent, but a null one counts as present and is refused.
        if (url && !url->is_string()) {
            say(why, "an entry's link is not a text");
            return false;
        }
    }
    return true;
}

std::optional<std::string> WebServiceReplies::newsText(const nlohmann::json& entry)
{
    if (!entry.is_object()) return std::nullopt;
    const nlohmann::json* text = member(entry, "Description", "description");
    if (!text || !text->is_string()) return std::nullopt;
    return text->get<std::string>();
}

std::optional<std::string> WebServiceReplies::newsUrl(const nlohmann::json& entry)
{
    if (!entry.is_object()) return std::nullopt;
    const nlohmann::json* url = member(entry, "Url", "url");
    if (!url || !url->is_string()) return std::nullopt;
    return url->get<std::string>();
}

} // namespace ostrel_plat
