/*
 * Sends form posts through libcurl, one at a time and in the order queued, on a worker thread.
 * post() queues a job; run() takes it, perform() sets up the transfer, performAbortable() drives
 * it, and the reply goes to the callback on the worker. mutex_ guards the queue, the in-flight id
 * and the multi handle, while abortInFlight_ is atomic so that libcurl's callbacks can read it
 * without the lock. A cancel sets that flag first and then wakes the transfer, and a cancelled job
 * gets no reply.
 */
#include "plat/net/HttpClient.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace ostrel_plat {

namespace {

// libcurl's global set-up is not to be raced; every client shares it for the process's life.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the libcurl callbacks share with perform() for one request. abort has to be set before the
// transfer starts, since onProgress() follows it without a null check.
struct Transfer {
    std::string body;
    std::string statusLine;
    size_t limit = 0;
    bool tooLarge = false;
    const std::atomic<bool>* abort = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Checked before the append, so body never grows past the limit: with a limit of 1000 and 900
    // bytes held, a block of 200 is refused whole. tooLarge lets perform() tell this from other
    // write errors.
    if (transfer->body.size() + bytes > transfer->limit) {
        transfer->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Every header line arrives here; the last status line wins (a redirect's is replaced).
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // libcurl does not end the line with a null byte, so the size is checked before the compare
    // and the string is built from an explicit length.
    if (bytes > 5 && std::strncmp(data, "HTTP/", 5) == 0) {
        std::string line(data, bytes);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        transfer->statusLine = std::move(line);
    }
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    // A non-zero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK, the same code
    // performAbortable() gives for a cancel.
    return transfer->abort->load() ? 1 : 0;
}

// "HTTP/1.1 404 Not Found" -> "Not Found".
std::string reasonOf(const std::string& statusLine)
{
    const size_t first = statusLine.find(' ');
    if (first == std::string::npos) return {};
    const size_t second = statusLine.find(' ', first + 1);
    // A status line without a reason, such as "HTTP/2 200", has no second space and yields an
    // empty string.
    return second == std::string::npos ? std::string() : statusLine.substr(second + 1);
}

std::string schemeOf(const std::string& url) { return url.substr(0, url.find(':')); }

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// Builds the body of a form that is not multipart: a field named "a b" with value "c&d" becomes
// "a%20b=c%26d". Only name and value are used; a field's filePath counts in multipart requests
// alone.
std::string urlEncoded(CURL* handle, const std::vector<HttpFormField>& fields)
{
    std::string out;
    for (const HttpFormField& field : fields) {
        if (!out.empty()) out += '&';
        char* name = curl_easy_escape(handle, field.name.data(), int(field.name.size()));
        char* value = curl_easy_escape(handle, field.value.data(), int(field.value.size()));
        out += name ? name : "";
        out += '=';
        out += value ? value : "";
        curl_free(name);
        curl_free(value);
    }
    return out;
}

} // namespace

HttpClient::HttpClient(ReplyCallback onReply) : onReply_(std::move(onReply))
{
    // libcurl's set-up (TLS libraries included) takes a while: it runs on the worker, so the
    // owner's thread (the interface's, at start-up) never waits for it.
    worker_ = std::thread([this] {
        // Runs before the first job is taken; a post() made meanwhile just waits in the queue.
        initCurlOnce();
        run();
    });
}

// Drops the queued jobs, aborts the running one and waits for the worker, which may still be
// inside the reply callback. It must not run from that callback, as the worker cannot join itself.
HttpClient::~HttpClient()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
        abortInFlight_.store(true);
        wakeInFlight();
    }
    // Needed for an idle worker, which sleeps on wake_ and not in a transfer.
    wake_.notify_all();
    worker_.join();
}

int64_t HttpClient::post(HttpRequest request)
{
    int64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = ++lastId_;
        queue_.push_back(Job{id, std::move(request)});
    }
    wake_.notify_one();
    return id;
}

// Returns how many jobs it cancelled, the running one included. Jobs not marked cancellable keep
// their place in the queue.
size_t HttpClient::cancelPending()
{
    std::lock_guard<std::mutex> lock(mutex_);
    size_t dropped = 0;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->request.cancellable) {
            it = queue_.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    // The test of the flag keeps a second call from counting the same running job again while it
    // winds down.
    if (inFlightId_ != 0 && inFlightCancellable_ && !abortInFlight_.load()) {
        abortInFlight_.store(true);
        wakeInFlight();
        ++dropped;
    }
    return dropped;
}

size_t HttpClient::pendingCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A job whose reply is being delivered is no longer counted, since run() clears inFlightId_
    // before the callback.
    return queue_.size() + (inFlightId_ != 0 ? 1 : 0);
}

bool HttpClient::isWebAddress(const std::string& url)
{
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::strlen(scheme);
        if (url.size() > n && url.compare(0, n, scheme) == 0) {
            const char first = url[n];
            return first != '/' && first != '?' && first != '#';
        }
    }
    return false;
}

bool HttpClient::isUtf8(const std::string& text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        // extra is the number of continuation bytes the lead byte announces, and cp collects the
        // code point. E2 82 AC has extra 2 and gives 0x20AC.
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so text that ends in mid-character
        // is refused before anything past the end is read.
        if (i + extra >= n) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        // kMinimum is indexed by extra: C0 80 decodes to 0, below the 0x80 a two-byte form must
        // reach, and is refused.
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

void HttpClient::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Tested before the queue is touched, so nothing new starts once the destructor has
            // run its locked part.
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            inFlightId_ = job.id;
            inFlightCancellable_ = job.request.cancellable;
            // Cleared under the lock that also sets the id: an abort meant for the previous job
            // cannot end this one, and a cancel of this one cannot be wiped out.
            abortInFlight_.store(false);
        }
        HttpReply reply = perform(job);
        bool deliver = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Cancelled while it ran (or the client is going): no reply.
            if (abortInFlight_.load()) deliver = false;
            inFlightId_ = 0;
            if (stopping_) return;
        }
        // Called without the lock, so the callback may itself call post() or cancelPending(). A
        // cancel that comes after inFlightId_ was cleared no longer stops this reply.
        if (deliver && onReply_) onReply_(std::move(reply));
    }
}

// Call with mutex_ held: the handle is set and cleared under it, so a wake never reaches one
// already cleaned up. A cancel that finds no handle yet is still seen, because performAbortable()
// tests the flag before it waits.
void HttpClient::wakeInFlight()
{
    if (inFlightMulti_) curl_multi_wakeup(static_cast<CURLM*>(inFlightMulti_));
}

// curl_easy_perform would notice a cancel only at its next progress call, up to a second later
// on a silent server, and a quit would wait that long: the multi interface's wait can be woken.
int HttpClient::performAbortable(void* easy)
{
    CURL* h = static_cast<CURL*>(easy);
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi, h) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inFlightMulti_ = multi;
    }
    CURLcode result = CURLE_OK;
    bool finished = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // Looked at before the abort flag, so a transfer that has just ended keeps its own result;
        // run() still withholds the reply if it was cancelled.
        if (running == 0) {
            finished = true;
            break;
        }
        // A cancel between this test and the poll is not lost: libcurl remembers the wake-up and
        // the next poll returns at once.
        if (abortInFlight_.load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Returns sooner when the transfer's own time-out falls due, or when woken.
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    if (finished) {
        int left = 0;
        // Stands if libcurl reports no finished message for this handle.
        result = CURLE_FAILED_INIT;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == h) result = message->data.result;
    }
    {
        // The pointer is taken back before the clean-up below, so wakeInFlight() cannot use a
        // handle that is being destroyed.
        std::lock_guard<std::mutex> lock(mutex_);
        inFlightMulti_ = nullptr;
    }
    curl_multi_remove_handle(multi, h);
    curl_multi_cleanup(multi);
    return result;
}

HttpReply HttpClient::perform(const Job& job)
{
    HttpReply reply;
    reply.id = job.id;
    const HttpRequest& request = job.request;
    if (!isWebAddress(request.url)) {
        reply.error = "not an http or https address";
        return reply;
    }
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        reply.error = "the HTTP client could not be set up";
        return reply;
    }
    CURL* h = handle.get();
    Transfer transfer;
    transfer.limit = request.maxReplyBytes;
    transfer.abort = &abortInFlight_;
    char errorText[CURL_ERROR_SIZE] = {0};
    const std::string scheme = schemeOf(request.url);

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // Threads of our own: no signals for time-outs of the name look-up.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // A redirect may not leave the scheme it started on (https never falls back to http).
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(request.timeoutMilliseconds));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    // libcurl leaves progress calls off by default; without this onProgress() would never run.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Cadmora");

    std::unique_ptr<curl_mime, MimeDeleter> mime;
    // Declared outside the branch because libcurl keeps only a pointer to POSTFIELDS: the text has
    // to live until the transfer is over.
    std::string encoded;
    if (request.multipart) {
        mime.reset(curl_mime_init(h));
        for (const HttpFormField& field : request.fields) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, field.name.c_str());
            if (!field.filePath.empty()) {
                if (curl_mime_filedata(part, field.filePath.c_str()) != CURLE_OK) {
                    reply.error = "the attachment could not be read";
                    return reply;
                }
                curl_mime_type(part, "application/octet-stream");
            } else {
                // The explicit size lets a value contain null bytes.
                curl_mime_data(part, field.value.data(), field.value.size());
            }
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    } else {
        encoded = urlEncoded(h, request.fields);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(encoded.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, encoded.c_str());
    }

    const CURLcode code = CURLcode(performAbortable(h));
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    if (code != CURLE_OK) {
        // Tested first, because a refused body reaches this point as a plain write error.
        if (transfer.tooLarge) {
            reply.error = "the reply is larger than " + std::to_string(request.maxReplyBytes) + " bytes, refused";
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            char words[64];
            // The time-out is shown in seconds without trailing zeros: 1500 gives "within 1.5
            // seconds".
            std::snprintf(words, sizeof words, "no answer within %g seconds", request.timeoutMilliseconds / 1000.0);
            reply.error = words;
        } else if (code == CURLE_ABORTED_BY_CALLBACK) {
            reply.error = "cancelled";
        } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
            reply.error = "redirected to another scheme, refused";
        } else {
            reply.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
        }
        return reply;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (request.requireUtf8 && !isUtf8(transfer.body)) {
        reply.error = "the reply is not UTF-8 text, refused";
        return reply;
    }
    // answered means that a whole reply arrived, whatever its status: a 404 comes through here
    // too, with error left empty.
    reply.answered = true;
    reply.status = int(status);
    reply.statusMessage = reasonOf(transfer.statusLine);
    reply.body = std::move(transfer.body);
    return reply;
}

} // namespace ostrel_plat
