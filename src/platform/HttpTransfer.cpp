/*
 * Runs a request on a pool thread and hands its results to the polling thread through a locked
 * queue. Start fills a Shared block and submits it; Perform then blocks in libcurl, whose
 * callbacks push the response and body and end the transfer early by their return values. Because
 * libcurl reports such a stop only in general terms, the callbacks leave the real reason in
 * Shared, and Perform turns it into the last event. Poll takes events out and so makes room for a
 * waiting worker. Shared is owned by both sides, so either may finish first.
 */
#include "platform/HttpTransfer.h"

#include "platform/NetworkService.h"
#include "platform/ProxyService.h"
#include "platform/TlsSession.h"
#include "platform/TransferRegistry.h"

#include <curl/curl.h>

#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

std::once_flag curlStarted;
// Written inside the call_once of Start and read after it, which orders the two without a lock.
bool curlReady = false;

// The longest single wait for room. Cancel sets its flag without the mutex, so its notification
// can fall between the worker's test and its wait; the time limit makes the worker test Stopped()
// again anyway.
constexpr int kRoomWaitMs = 100;

bool HasPrefixIgnoringCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

std::atomic<int32_t> runningTransfers{0};

// Each pool thread keeps one transfer handle for the transfers it runs: its caches of
// names, connections and secure sessions serve the next transfer.
struct WorkerHandle {
    CURL* curl = nullptr;
    ~WorkerHandle() {
        if (curl) curl_easy_cleanup(curl);
    }
    // A reset clears the options but keeps the caches, so each transfer has to set all its options
    // anew. If no handle could be made, curl stays null and the next call tries again.
    CURL* Take() {
        if (curl) curl_easy_reset(curl);
        else curl = curl_easy_init();
        return curl;
    }
};
// One handle per thread needs no locking, and its destructor runs when the thread ends.
thread_local WorkerHandle workerHandle;

// The Location header's value resolved against the URL that answered; empty when
// there is none or it cannot be resolved.
std::string ResolveLocation(const std::string& headers, const std::string& base) {
    std::string location;
    size_t at = 0;
    while (at < headers.size()) {
        size_t end = headers.find('\n', at);
        if (end == std::string::npos) end = headers.size();
        std::string line = headers.substr(at, end - at);
        at = end + 1;
        if (!HasPrefixIgnoringCase(line, "location:")) continue;
        // 9 is the length of "location:".
        line.erase(0, 9);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.erase(0, 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        location = line;
        break;
    }
    if (location.empty()) return location;
    std::string resolved;
    CURLU* parsed = curl_url();
    char* text = nullptr;
    // Setting a relative URL on a handle that already holds one resolves it: a base path of /a/b/c
    // with the location d gives /a/b/d. CURLU_NON_SUPPORT_SCHEME lets a target of a scheme unknown
    // to libcurl through, so the caller still sees where the redirect leads.
    if (parsed && curl_url_set(parsed, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(parsed, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK)
        resolved = text;
    curl_free(text);
    curl_url_cleanup(parsed);
    return resolved;
}

}  // namespace

// The state of one transfer, held by the HttpTransfer and by the task in the pool. Start fills in
// request, proxy and ticket before the task is submitted; after that the worker's fields are used
// without a lock, so code on the polling side must keep to the queue, the ticket and cancelled.
struct HttpTransfer::Shared {
    explicit Shared(const HttpRequest& request) : request(request) {}

    // Both threads, under the mutex.
    std::mutex mutex;
    // Notified by Poll and Cancel, waited on in PushData.
    std::condition_variable room;
    std::deque<HttpEvent> events;
    // The sum of the data sizes of the kData events in the queue; other events do not count
    // towards the limit.
    int64_t queuedBytes = 0;
    // Atomic because the worker's callbacks read it without the mutex.
    std::atomic<bool> cancelled{false};
    // Closed by the last release of the core globals: nothing more is delivered.
    std::shared_ptr<TransferTicket> ticket;

    bool Stopped() const { return cancelled || ticket->Closed(); }

    // The worker's own.
    HttpRequest request;
    std::string proxy;
    // Borrowed from workerHandle while Perform runs, and not freed here.
    CURL* curl = nullptr;
    std::string headerText;
    int32_t status = 0;
    // Set once the response event was built. OnBody refuses bytes before that, and ErrorOf uses it
    // to tell a cut body from a missing response.
    bool responded = false;
    // Marks a stop after the headers as intended, so that Perform reports kComplete although
    // libcurl returns an error.
    bool stopAfterHeaders = false;
    int64_t bodyBytes = 0;
    // Why a callback stopped the transfer; it takes precedence over libcurl's own code in Perform.
    HttpError abortReason = HttpError::kNone;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;

    // Does not wait for room, so the response and the last event get in even when the queue is
    // full of body bytes.
    void Push(HttpEvent event) {
        std::lock_guard<std::mutex> lock(mutex);
        if (ticket->Closed()) return;
        events.push_back(std::move(event));
    }

    void Fail(HttpError error, std::string message) {
        HttpEvent event;
        event.kind = HttpEvent::kFailed;
        event.status = status;
        event.error = error;
        event.message = std::move(message);
        Push(std::move(event));
    }

    // Appends body bytes, waiting while the queue is full; false when cancelled.
    bool PushData(const uint8_t* data, size_t length) {
        std::unique_lock<std::mutex> lock(mutex);
        bool waited = false;
        // The limit is tested before the append, so one call can carry the queue past it: with
        // 1,048,575 bytes queued, a piece of 16,384 still goes in whole and leaves 1,064,959.
        while (queuedBytes >= kQueueBytes && !Stopped()) {
            room.wait_for(lock, std::chrono::milliseconds(kRoomWaitMs));
            waited = true;
        }
        // Time spent waiting for the main thread is no stall of the server's.
        if (waited) lastActivity = Clock::now();
        if (Stopped()) return false;
        while (length > 0) {
            HttpEvent* last = events.empty() ? nullptr : &events.back();
            // Small pieces are joined to the last block while it has space. With 60,000 bytes in
            // it and 10,000 arriving, 5,536 fill it up and 4,464 open a new one. Poll moves blocks
            // out under the same mutex, so the last one cannot vanish meanwhile.
            if (!last || last->kind != HttpEvent::kData || last->data.size() >= size_t(kBlockBytes)) {
                events.emplace_back();
                events.back().kind = HttpEvent::kData;
                last = &events.back();
            }
            const size_t n = std::min(length, size_t(kBlockBytes) - last->data.size());
            last->data.insert(last->data.end(), data, data + n);
            queuedBytes += int64_t(n);
            data += n;
            length -= n;
        }
        return true;
    }

    // The end of the final response's headers.
    bool OnHeadersDone() {
        HttpEvent event;
        event.kind = HttpEvent::kResponse;
        event.status = status;
        event.headers = headerText;
        // Stays -1 when no length was announced. That passes the size test below, and OnBody then
        // enforces the cap on the bytes received.
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) event.contentLength = length;
        if (status >= 300 && status <= 399) {
            char* effective = nullptr;
            curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
            event.location = ResolveLocation(headerText, effective ? effective : request.url);
        }
        responded = true;
        Push(std::move(event));
        // The response event is already queued at this point, so the caller sees status and
        // headers whether the transfer then ends well or fails on its size.
        if (status != 200) {
            stopAfterHeaders = true;
            return false;
        }
        if (length > request.maxBodyBytes) {
            abortReason = HttpError::kTooLarge;
            return false;
        }
        return true;
    }

    // libcurl calls this with one whole header line at a time, not ended by a zero; returning
    // anything but the full length ends the transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        Shared& s = *static_cast<Shared*>(self);
        const size_t length = size * count;
        s.lastActivity = Clock::now();
        if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
            // A new response begins (after an interim one of status 1xx).
            s.headerText.clear();
            long code = 0;
            curl_easy_getinfo(s.curl, CURLINFO_RESPONSE_CODE, &code);
            s.status = int32_t(code);
        }
        if (s.headerText.size() + length > size_t(kMaxHeaderBytes)) {
            s.abortReason = HttpError::kTooLarge;
            return 0;
        }
        s.headerText.append(data, length);
        // An empty line closes a header block, with or without the carriage return. For a status
        // below 200 it is passed over, and the next status line clears the collected text.
        const bool blankLine = (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
        if (blankLine && s.status >= 200 && !s.OnHeadersDone()) return 0;
        return length;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        Shared& s = *static_cast<Shared*>(self);
        const size_t length = size * count;
        if (!s.responded) {
            s.abortReason = HttpError::kProtocol;
            return 0;
        }
        // The bytes up to the cap are delivered, then the transfer fails.
        const int64_t room = s.request.maxBodyBytes - s.bodyBytes;
        // With a cap of 100,000 and 98,304 bytes received, a piece of 16,384 is cut to 1,696. A
        // body of exactly the cap passes, since nothing is cut then.
        const size_t taken = int64_t(length) > room ? size_t(room) : length;
        s.bodyBytes += int64_t(taken);
        // PushData fails only after a cancel or a closed ticket, so no abortReason is set: Perform
        // reports the cancel, and Push drops events once the ticket is closed.
        if (!s.PushData(reinterpret_cast<const uint8_t*>(data), taken)) return 0;
        if (taken < length) {
            s.abortReason = HttpError::kTooLarge;
            return 0;
        }
        return length;
    }

    // libcurl calls this regularly, also while no bytes move, which is what lets a cancel or a
    // stall be noticed on a silent connection. A non-zero result ends the transfer.
    static int OnProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        Shared& s = *static_cast<Shared*>(self);
        if (s.Stopped()) return 1;
        const Clock::time_point now = Clock::now();
        // Movement in either direction counts, so a long upload with no answer yet is no stall.
        if (down != s.lastDown || up != s.lastUp) {
            s.lastDown = down;
            s.lastUp = up;
            s.lastActivity = now;
            return 0;
        }
        if (now - s.lastActivity > std::chrono::milliseconds(s.request.stallTimeoutMs)) {
            s.abortReason = HttpError::kStalled;
            return 1;
        }
        return 0;
    }

    // Translates libcurl's code when no callback gave a reason of its own.
    HttpError ErrorOf(CURLcode code) const {
        switch (code) {
            case CURLE_COULDNT_CONNECT:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
                return HttpError::kConnect;
            case CURLE_OPERATION_TIMEDOUT:
                return HttpError::kTimeout;
            case CURLE_PARTIAL_FILE:
            case CURLE_RECV_ERROR:
            case CURLE_GOT_NOTHING:
                // The same loss of connection means a cut body after the response, but no usable
                // answer before it.
                return responded ? HttpError::kTruncated : HttpError::kProtocol;
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CERTPROBLEM:
            case CURLE_SSL_CACERT_BADFILE:
                return HttpError::kCertificate;
            case CURLE_URL_MALFORMAT:
                return HttpError::kUnsupported;
            // The scheme was checked before the start: this is a reply without a
            // status line.
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_WEIRD_SERVER_REPLY:
            case CURLE_BAD_CONTENT_ENCODING:
                return HttpError::kProtocol;
            case CURLE_FILESIZE_EXCEEDED:
                return HttpError::kTooLarge;
            default:
                return HttpError::kOther;
        }
    }

    void Run() {
        // The count surrounds Perform so that its early returns are covered too.
        runningTransfers++;
        Perform();
        runningTransfers--;
    }

    void Perform() {
        if (Stopped()) return;
        curl = workerHandle.Take();
        if (!curl) {
            Fail(HttpError::kOther, "no transfer handle");
            return;
        }
        curl_slist* lines = nullptr;
        for (const std::string& line : request.headers) lines = curl_slist_append(lines, line.c_str());
        // A POST goes out at once, without waiting for an interim 100 response.
        if (request.post) lines = curl_slist_append(lines, "Expect:");
        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps libcurl from using signals, which would act on the whole process and not just this
        // thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, HttpRequest::kAgent);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
        // Empty: a direct connection, whatever the environment says.
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, long(kBlockBytes));
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Shared::OnHeader);
        // The callbacks get a bare pointer; it stays valid because the task in the pool holds a
        // reference to this object.
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Shared::OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        // Without this libcurl would not call OnProgress, and neither stalls nor cancels on a
        // silent connection would end the transfer.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Shared::OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        if (lines) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines);
        if (request.post) {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.postData.size()));
            // libcurl does not copy these bytes, so postData must stay unchanged until the
            // transfer ends. An empty body needs "" because a null pointer would make libcurl ask
            // a read callback for the data.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.postData.empty() ? "" : reinterpret_cast<const char*>(request.postData.data()));
        }
        // Shared was built in Start; time spent queued in the pool must not count as a stall.
        lastActivity = Clock::now();
        const CURLcode code = curl_easy_perform(curl);
        // The order matters: a cancel wins over everything, then a callback's own reason. A stop
        // after the headers has to be tested before ErrorOf, as it also arrives as an error code.
        // A default HttpEvent is kComplete.
        if (cancelled)
            Fail(HttpError::kCancelled, "cancelled");
        else if (abortReason != HttpError::kNone)
            Fail(abortReason, HttpErrorText(abortReason));
        else if (stopAfterHeaders || code == CURLE_OK)
            Push(HttpEvent{});
        else
            Fail(ErrorOf(code), curl_easy_strerror(code));
        // The handle stays with the thread; nothing of this transfer stays in it.
        curl_easy_reset(curl);
        // libcurl keeps only a pointer to this list, so it is freed after the transfer and the
        // reset.
        curl_slist_free_all(lines);
        curl = nullptr;
    }
};

// Null comes back only when the pool refuses the task. Other failures found here are queued as
// kFailed on a valid transfer, so the caller meets them through Poll like any later one.
std::unique_ptr<HttpTransfer> HttpTransfer::Start(const HttpRequest& request) {
    std::call_once(curlStarted, [] {
        // The provider starts OpenSSL first, as it must be started (no teardown at exit
        // under running workers, SIGPIPE ignored for writes to peers that left).
        SecureSocketProvider::Get();
        curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    NetworkService* service = NetworkService::Current();
    auto shared = std::make_shared<Shared>(request);
    TransferRegistry* registry = service ? service->Registry() : nullptr;
    // Set before anything can be pushed, since Push and Stopped use the ticket without a null
    // test. Without a registry the transfer gets a ticket of its own.
    shared->ticket = registry ? registry->Register() : std::make_shared<TransferTicket>();
    const ProxyService* proxies = service ? service->Proxies() : nullptr;
    // Settled here, on the caller's thread, so the worker needs no access to the proxy service.
    shared->proxy = (proxies ? *proxies : ProxyService::ProcessDefault()).ProxyFor(request.url);
    std::unique_ptr<HttpTransfer> transfer(new HttpTransfer(shared));
    if (!HasPrefixIgnoringCase(request.url, "http://") && !HasPrefixIgnoringCase(request.url, "https://")) {
        shared->Fail(HttpError::kUnsupported, "only http and https");
        return transfer;
    }
    if (!curlReady) {
        shared->Fail(HttpError::kOther, "the transfer library did not start");
        return transfer;
    }
    // The worker's own reference: the transfer may be gone before the worker ends.
    WorkerPool& pool = service ? service->Workers() : NetworkService::ProcessPool();
    if (!pool.Submit([shared] { shared->Run(); })) return nullptr;
    return transfer;
}

// Does not wait for the worker, whose reference keeps Shared alive until its task is done.
HttpTransfer::~HttpTransfer() { Cancel(); }

// The flag goes first, so that a worker woken from PushData finds it set. A worker inside libcurl
// notices it at the next OnProgress.
void HttpTransfer::Cancel() {
    shared->cancelled = true;
    shared->room.notify_all();
}

bool HttpTransfer::Poll(HttpEvent& out) {
    if (ended) return false;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->ticket->Closed()) {
            // Whatever the worker reported before the close is not delivered either.
            std::deque<HttpEvent>().swap(shared->events);
            shared->queuedBytes = 0;
        }
        if (shared->events.empty()) return false;
        out = std::move(shared->events.front());
        shared->events.pop_front();
        // Must match what PushData added, or the worker would wait for room that is there.
        if (out.kind == HttpEvent::kData) shared->queuedBytes -= int64_t(out.data.size());
        assert(shared->queuedBytes >= 0);
    }
    // Notified after the lock is released, so the woken worker does not run straight into a held
    // mutex.
    shared->room.notify_all();
    ended = out.kind == HttpEvent::kComplete || out.kind == HttpEvent::kFailed;
    return true;
}

int64_t HttpTransfer::QueuedBytes() const {
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->queuedBytes;
}

// Transfers still waiting in the pool are not counted, and the number may change as soon as it is
// read.
int32_t HttpTransfer::Running() { return runningTransfers; }

// The texts are literals, so callers need not copy or free them. The last return serves values
// outside the enum.
const char* HttpErrorText(HttpError error) {
    switch (error) {
        case HttpError::kNone: return "none";
        case HttpError::kConnect: return "could not connect";
        case HttpError::kTimeout: return "connecting timed out";
        case HttpError::kStalled: return "the transfer stalled";
        case HttpError::kTooLarge: return "the response is too large";
        case HttpError::kTruncated: return "the response ended early";
        case HttpError::kCertificate: return "the secure connection failed";
        case HttpError::kProtocol: return "not an HTTP response";
        case HttpError::kUnsupported: return "unsupported URL";
        case HttpError::kCancelled: return "cancelled";
        case HttpError::kTooManyRedirects: return "too many redirects";
        case HttpError::kOther: return "the transfer failed";
    }
    return "the transfer failed";
}
