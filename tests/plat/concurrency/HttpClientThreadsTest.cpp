// The HTTP client's worker thread against a real server on loopback: what arrives, what comes
// back, and what is refused or cut short, each reported in words.
#include "plat/net/HttpClient.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

using ostrel_plat::HttpClient;
using ostrel_plat::HttpReply;
using ostrel_plat::HttpRequest;
using ostrel_test::LoopbackHttpServer;

namespace {

// Collects the replies the worker hands over.
class HttpReplies {
public:
    // Runs as the client's reply callback while the test thread may be waiting or reading, so the
    // list changes only under the lock.
    void add(HttpReply reply)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_.push_back(std::move(reply));
        changed_.notify_all();
    }
    // Waits until at least count replies have come in since the start, not count new ones. The
    // condition is tested before sleeping, so replies already there return at once, and a wake-up
    // without enough replies goes back to waiting. False means 60 seconds passed first.
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return replies_.size() >= count; });
    }
    // Returns a copy made under the lock, so the caller can index it freely while later replies
    // are added.
    std::vector<HttpReply> all()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return replies_;
    }

private:
    // Guards replies_; changed_ is waited on with this same mutex.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<HttpReply> replies_;
};

class HttpClientThreads : public ::testing::Test {
protected:
    // The fixture's members, the client among them, are built before SetUp runs, so these
    // variables are in place for the posts but not for the client's constructor.
    void SetUp() override
    {
        // A proxy of the machine must not stand between the test and its own server.
        ::setenv("no_proxy", "127.0.0.1", 1);
        ::setenv("NO_PROXY", "127.0.0.1", 1);
    }
    // The name holds spaces and an ampersand on purpose: sent unescaped, the ampersand would end
    // the field early. The empty third part marks a plain value; the multipart test puts a file
    // path there.
    HttpRequest formTo(const std::string& path)
    {
        HttpRequest request;
        request.url = server.address() + path;
        request.fields = {{"prodId", "3", {}}, {"name", "Ada Lovelace & co", {}}};
        return request;
    }

    LoopbackHttpServer server;
    HttpReplies replies;
    // Declared last, so it is destroyed first: the callback uses replies, which must exist for as
    // long as the client does.
    HttpClient client{[this](HttpReply reply) { replies.add(std::move(reply)); }};
};

TEST_F(HttpClientThreads, AUrlEncodedPostArrivesWithItsFieldsAndTheAnswerComesBack)
{
    // An answer is the status, the body, extra header lines, a delay and a flag that keeps the
    // server silent.
    server.script("/svc/check", {200, "0", {}, {}, false});
    const int64_t id = client.post(formTo("/svc/check"));
    // Asserted because the next line takes the first reply, which is not there if the wait timed
    // out.
    ASSERT_TRUE(replies.waitFor(1));
    const HttpReply reply = replies.all()[0];
    EXPECT_EQ(reply.id, id);
    EXPECT_TRUE(reply.answered) << reply.error;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.statusMessage, "OK");
    EXPECT_EQ(reply.body, "0");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/svc/check");
    EXPECT_EQ(seen[0].fields.at("prodId").value, "3");
    EXPECT_EQ(seen[0].fields.at("name").value, "Ada Lovelace & co");
}

TEST_F(HttpClientThreads, AMultipartPostCarriesTheFileUnderItsBareName)
{
    ostrel_test::TempDir dir;
    const std::string file = dir.file("z3ReportsAndLogs.zip");
    // The length is given because the bytes contain a zero: without it the string would end after
    // 4 bytes instead of 11. The stream is a temporary, closed at the end of the statement, so the
    // file is complete before it is posted.
    std::ofstream(file, std::ios::binary) << std::string("PK\x03\x04\0binary", 11);
    server.script("/svc/feedback", {200, "sent", {}, {}, false});
    HttpRequest request = formTo("/svc/feedback");
    request.multipart = true;
    request.fields.push_back({"attachment", {}, file});
    client.post(request);
    ASSERT_TRUE(replies.waitFor(1));
    EXPECT_EQ(replies.all()[0].status, 200);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // rfind at position 0 tests for a prefix, since a boundary follows the type in the header.
    EXPECT_EQ(seen[0].contentType.rfind("multipart/form-data", 0), 0u);
    EXPECT_EQ(seen[0].fields.at("name").value, "Ada Lovelace & co");
    EXPECT_EQ(seen[0].fields.at("attachment").fileName, "z3ReportsAndLogs.zip");
    EXPECT_EQ(seen[0].fields.at("attachment").value, std::string("PK\x03\x04\0binary", 11));
}

TEST_F(HttpClientThreads, RefusalsAndFailuresAreReportedInWords)
{
    struct Case {
        const char* name;
        LoopbackHttpServer::Answer answer;
        const char* words;
    };
    // One byte over the limit: 1048577 against 1048576.
    const std::string big(1024 * 1024 + 1, 'x');
    const Case cases[] = {
        {"a silent server", {200, "", {}, {}, true}, "no answer within 1 seconds"},
        {"a reply over 1 MB", {200, big, {}, {}, false}, "larger than 1048576 bytes"},
        {"a reply that is not UTF-8", {200, "caf\xe9", {}, {}, false}, "not UTF-8"},
        {"a redirect to another scheme", {302, "", {"Location: ftp://127.0.0.1/x"}, {}, false}, "another scheme"},
    };
    // Counts the replies due so far and also numbers the paths: the first case posts to /case0 and
    // waits for 1 reply, the second posts to /case1 and waits for 2.
    size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/case" + std::to_string(expected);
        server.script(path, c.answer);
        HttpRequest request = formTo(path);
        // Keeps the silent case short, and is where the "1 seconds" in its expected words comes
        // from.
        request.timeoutMilliseconds = 1000;
        client.post(request);
        ASSERT_TRUE(replies.waitFor(++expected));
        // The last reply belongs to this case, because each case waits for its reply before the
        // next one posts.
        const HttpReply reply = replies.all().back();
        EXPECT_FALSE(reply.answered);
        EXPECT_NE(reply.error.find(c.words), std::string::npos) << reply.error;
    }
    // An address of another scheme never leaves the client.
    HttpRequest notWeb = formTo("/x");
    notWeb.url = "ftp://127.0.0.1/x";
    client.post(notWeb);
    // A refused address still produces a reply through the callback, so the count goes up as for
    // the others.
    ASSERT_TRUE(replies.waitFor(++expected));
    EXPECT_EQ(replies.all().back().error, "not an http or https address");
}

TEST_F(HttpClientThreads, ARedirectOnTheSameSchemeIsFollowed)
{
    server.script("/old", {302, "", {"Location: " + server.address() + "/new"}, {}, false});
    server.script("/new", {200, "https://host/new", {}, {}, false});
    client.post(formTo("/old"));
    ASSERT_TRUE(replies.waitFor(1));
    // This body is scripted only for /new, so receiving it shows the redirect was followed.
    EXPECT_EQ(replies.all()[0].body, "https://host/new") << replies.all()[0].error;
}

TEST_F(HttpClientThreads, CancellingAbortsTheRequestInFlightButNotAnUploadThatMustGoThrough)
{
    server.script("/silent", {200, "", {}, {}, true});
    server.script("/slow", {200, "crash report stored", {}, std::chrono::milliseconds(300), false});
    server.script("/quick", {200, "1", {}, {}, false});
    client.post(formTo("/silent"));
    // Waits until the server has the request, so that the cancel below hits one in flight and not
    // one still queued.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(client.cancelPending(), 1u);
    HttpRequest upload = formTo("/slow");
    upload.cancellable = false;
    const int64_t uploadId = client.post(upload);
    // Queued behind the slow upload, whose 300 ms delay leaves time to cancel this one before its
    // turn.
    client.post(formTo("/quick"));
    // The newer round cancels what is queued, but the upload stays.
    client.cancelPending();
    // Posted after the cancel, so it must be answered: cancelling touches only what was pending at
    // that moment.
    const int64_t lastId = client.post(formTo("/quick"));
    ASSERT_TRUE(replies.waitFor(2));
    const auto all = replies.all();
    // Four requests were posted but two replies are due: the silent one and the first quick one
    // were cancelled and report nothing.
    ASSERT_EQ(all.size(), 2u) << "the silent request got no reply";
    EXPECT_EQ(all[0].id, uploadId);
    EXPECT_EQ(all[0].body, "crash report stored");
    EXPECT_EQ(all[1].id, lastId);
    EXPECT_EQ(all[1].body, "1");
}

TEST(HttpClientText, Utf8AndWebAddresses)
{
    EXPECT_TRUE(HttpClient::isUtf8("plain"));
    EXPECT_TRUE(HttpClient::isUtf8("caf\xc3\xa9 \xf0\x9f\x8e\xb9"));
    EXPECT_FALSE(HttpClient::isUtf8("caf\xe9"));
    // These two bytes would decode to 0x2F, a plain slash, which has a one-byte form.
    EXPECT_FALSE(HttpClient::isUtf8("\xc0\xaf")) << "overlong";
    // These bytes would decode to U+D800, which UTF-8 does not allow.
    EXPECT_FALSE(HttpClient::isUtf8("\xed\xa0\x80")) << "surrogate";
    EXPECT_FALSE(HttpClient::isUtf8("\xe2\x82")) << "cut short";
    EXPECT_TRUE(HttpClient::isWebAddress("https://host/new"));
    EXPECT_TRUE(HttpClient::isWebAddress("http://127.0.0.1:8080"));
    EXPECT_FALSE(HttpClient::isWebAddress("ftp://x"));
    // The scheme alone is not enough; an address needs something after it.
    EXPECT_FALSE(HttpClient::isWebAddress("https://"));
    EXPECT_FALSE(HttpClient::isWebAddress("file:///etc/passwd"));
}

} // namespace
