/*
 * Reads a URL's bytes block by block, from a local file or an HTTP transfer, under one byte limit.
 * Open picks the source; then Poll reports responses, data, redirects and the end, while ReadBlock
 * serves callers that only want bytes. Poll reads files through ReadBlock, and ReadBlock fetches
 * network data through Poll. Post data and time limits must be set before Open, because starting
 * the transfer hands over the request. A redirect halts the stream until FollowRedirect is called.
 */
#include "player/UrlStream.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <strings.h>

#include "platform/OsServices.h"

UrlStream::UrlStream() = default;

UrlStream::~UrlStream() = default;

// Returns text without a scheme unchanged, and an empty string for a URL that names no local file.
// A colon at index 1, as in "C:/a", counts as a drive letter, not as the end of a scheme.
std::string UrlStream::LocalPathOf(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon < 2) return url;
    // A scheme of two or more characters: a letter, then letters, digits, '+', '-', '.'.
    bool scheme = std::isalpha(static_cast<unsigned char>(url[0])) != 0;
    for (size_t i = 1; scheme && i < colon; i++) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        scheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (!scheme) return url;
    std::string lower;
    for (size_t i = 0; i < colon; i++) lower += char(std::tolower(static_cast<unsigned char>(url[i])));
    if (lower != "file") return std::string();
    std::string rest = url.substr(colon + 1);
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        // Only this machine's files: "file:///p" or "file://localhost/p".
        std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && host != "localhost") return std::string();
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    return rest;
}

bool UrlStream::IsNetworkUrl(const std::string& text) {
    return strncasecmp(text.c_str(), "http://", 7) == 0 || strncasecmp(text.c_str(), "https://", 8) == 0;
}

bool UrlStream::Open(const std::string& text) {
    url = text;
    originalUrl = text;
    if (IsNetworkUrl(url)) {
        network = true;
        return StartTransfer();
    }
    path = LocalPathOf(url);
    if (path.empty()) return false;
    file.reset(PlatformFile::OpenRegularForRead(path));
    if (!file) return false;
    block.reset(new (std::nothrow) uint8_t[kBlockSize]);
    if (!block) {
        file.reset();
        return false;
    }
    blockData = block.get();
    return true;
}

int32_t UrlStream::ReadBlock() {
    if (network) {
        for (;;) {
            const Event event = Poll();
            if (event == Event::kData) return blockLength;
            if (event == Event::kResponse) continue;
            // Nobody decides on redirects here: none is taken.
            if (event == Event::kRedirect) FailWith(HttpError::kTooManyRedirects);
            // A 0 here can also mean that nothing has arrived yet; finished tells the two apart.
            return 0;
        }
    }
    if (!file || finished || failed) return 0;
    // One byte more than the limit leaves tells a file that runs past it.
    const int64_t room = readLimit - bytesRead;
    // With a limit of 100 and 90 bytes read, room is 10 and 11 are asked for: an 11th byte proves
    // the file too long, so the block is cut to 10 and the stream fails. The test against
    // INT64_MAX keeps room + 1 from overflowing.
    const int32_t asked = int32_t(std::min<int64_t>(kBlockSize, room < INT64_MAX ? room + 1 : room));
    int32_t n = file->Read(block.get(), asked);
    if (n <= 0) {
        failed = n < 0;
        finished = true;
        return 0;
    }
    if (n > room) {
        n = int32_t(room);
        // Fail closes the file but leaves the block, so the bytes that fit are still returned.
        Fail();
    }
    bytesRead += n;
    blockLength = n;
    return n;
}

// The end is reported once, as kComplete or kFailed, after the last data; later calls give
// kNothing.
UrlStream::Event UrlStream::Poll() {
    if (!finished) {
        if (!network) {
            if (ReadBlock() > 0) return Event::kData;
            // A stream that never opened ends as failed.
            if (!finished) Fail();
        } else {
            HttpEvent event;
            // Events with nothing for the caller are consumed here until one matters or the
            // transfer has no more. Handling an event may reset transfer, so the pointer is tested
            // again on each turn.
            while (!finished && !redirectPending && transfer && transfer->Poll(event)) {
                const Event found = TakeTransferEvent(event);
                if (found != Event::kNothing) return found;
            }
            if (!finished) return Event::kNothing;
        }
    }
    if (endReported) return Event::kNothing;
    endReported = true;
    return failed ? Event::kFailed : Event::kComplete;
}

UrlStream::Event UrlStream::TakeTransferEvent(HttpEvent& event) {
    switch (event.kind) {
        case HttpEvent::kResponse:
            httpStatus = event.status;
            responseHeaders = std::move(event.headers);
            expectedLength = event.contentLength;
            if (httpStatus >= 300 && httpStatus <= 399 && !event.location.empty()) {
                // The transfer ends by itself; the loader decides where to go on.
                redirectUrl = std::move(event.location);
                redirectPending = true;
                transfer.reset();
                return Event::kRedirect;
            }
            if (httpStatus == 200 && expectedLength > readLimit) {
                FailWith(HttpError::kTooLarge);
                return Event::kNothing;
            }
            return Event::kResponse;
        case HttpEvent::kData: {
            netBlock = std::move(event.data);
            const int64_t room = readLimit - bytesRead;
            const bool over = int64_t(netBlock.size()) > room;
            if (over) netBlock.resize(size_t(room));
            bytesRead += int64_t(netBlock.size());
            blockData = netBlock.data();
            blockLength = int32_t(netBlock.size());
            if (over) FailWith(HttpError::kTooLarge);
            return blockLength > 0 ? Event::kData : Event::kNothing;
        }
        case HttpEvent::kComplete:
            // Only a 200 carries the data; any other status is the load's failure.
            failed = httpStatus != 200;
            finished = true;
            transfer.reset();
            return Event::kNothing;
        case HttpEvent::kFailed:
            if (httpStatus == 0) httpStatus = event.status;
            FailWith(event.error);
            return Event::kNothing;
    }
    return Event::kNothing;
}

bool UrlStream::StartTransfer() {
    request.url = url;
    request.maxBodyBytes = readLimit;
    // Each hop starts without the previous response's status and headers, while bytesRead and
    // originalUrl carry over.
    httpStatus = 0;
    expectedLength = -1;
    responseHeaders.clear();
    transfer = HttpTransfer::Start(request);
    if (!transfer) {
        FailWith(HttpError::kOther);
        return false;
    }
    return true;
}

bool UrlStream::FollowRedirect(std::string newUrl) {
    if (!redirectPending || finished) return false;
    redirectPending = false;
    redirectUrl.clear();
    // Counted before the test, so kMaxRedirects hops are followed and the next one fails.
    if (++redirects > kMaxRedirects) {
        FailWith(HttpError::kTooManyRedirects);
        return false;
    }
    // Only a network URL is fetched on: a redirect never reads a local file.
    if (!IsNetworkUrl(newUrl)) {
        FailWith(HttpError::kUnsupported);
        return false;
    }
    // 307 and 308 repeat the request with its method and body; after others, such as 302, a post
    // becomes a plain fetch without data.
    if (httpStatus != 307 && httpStatus != 308) {
        request.post = false;
        request.postData.clear();
    }
    url = std::move(newUrl);
    return StartTransfer();
}

void UrlStream::SetPostData(std::vector<uint8_t> data) {
    request.post = true;
    request.postData = std::move(data);
}

void UrlStream::SetTimeLimits(int32_t connectMs, int32_t stallMs) {
    request.connectTimeoutMs = connectMs;
    request.stallTimeoutMs = stallMs;
}

// Ends the stream and releases its source, but leaves endReported alone, so that Poll can still
// report the failure.
void UrlStream::Fail() {
    failed = true;
    finished = true;
    redirectPending = false;
    file.reset();
    transfer.reset();
}

void UrlStream::FailWith(HttpError error) {
    networkError = error;
    Fail();
}
