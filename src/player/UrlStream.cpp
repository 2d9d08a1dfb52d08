#include "player/UrlStream.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "platform/OsServices.h"

UrlStream::UrlStream() = default;

UrlStream::~UrlStream() = default;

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

bool UrlStream::Open(const std::string& text) {
    url = text;
    path = LocalPathOf(url);
    if (path.empty()) return false;
    file.reset(PlatformFile::OpenRegularForRead(path));
    if (!file) return false;
    block.reset(new (std::nothrow) uint8_t[kBlockSize]);
    if (!block) {
        file.reset();
        return false;
    }
    return true;
}

int32_t UrlStream::ReadBlock() {
    if (!file || finished || failed) return 0;
    // One byte more than the limit leaves tells a file that runs past it.
    const int64_t room = readLimit - bytesRead;
    const int32_t asked = int32_t(std::min<int64_t>(kBlockSize, room < INT64_MAX ? room + 1 : room));
    int32_t n = file->Read(block.get(), asked);
    if (n <= 0) {
        failed = n < 0;
        finished = true;
        return 0;
    }
    if (n > room) {
        n = int32_t(room);
        Fail();
    }
    bytesRead += n;
    return n;
}

void UrlStream::Fail() {
    failed = true;
    finished = true;
    file.reset();
}
