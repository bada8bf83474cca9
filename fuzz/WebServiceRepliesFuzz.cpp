// Feeds arbitrary bytes as the web service's answers: the update answer and the news feed are
// either refused or accepted in the shape the features rely on, and an accepted feed passes the
// check the stored feed gets again at every load.

#include "plat/net/HttpClient.h"
#include "plat/net/WebServiceReplies.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using ostrel_plat::UpdateAnswer;
using ostrel_plat::WebServiceReplies;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const UpdateAnswer answer = WebServiceReplies::readUpdateAnswer(body);
    if (answer.kind == UpdateAnswer::Kind::kNewVersion && !ostrel_plat::HttpClient::isWebAddress(answer.address))
        std::abort();
    std::string why;
    if (auto feed = WebServiceReplies::readNewsFeed(body, &why)) {
        if (!feed->is_array() || feed->size() > WebServiceReplies::kMaxNewsItems) std::abort();
        // What is stored is written out and read back at the next start: it must pass again.
        if (!WebServiceReplies::isUsableNewsFeed(nlohmann::json::parse(feed->dump()), nullptr)) std::abort();
        for (const auto& entry : *feed)
            if (!WebServiceReplies::newsText(entry)) std::abort();
    } else if (why.empty()) {
        std::abort();
    }
    return 0;
}
