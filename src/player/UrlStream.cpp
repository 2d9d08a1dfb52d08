#include "player/UrlStream.h"

#include <cctype>
#include <new>

UrlStream::~UrlStream() {
    if (file) fclose(file);
    delete[] block;
}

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
    file = fopen(path.c_str(), "rb");
    if (!file) return false;
    block = new (std::nothrow) uint8_t[kBlockSize];
    if (!block) {
        fclose(file);
        file = nullptr;
        return false;
    }
    return true;
}

int32_t UrlStream::ReadBlock() {
    if (!file || finished || failed) return 0;
    size_t n = fread(block, 1, kBlockSize, file);
    if (n < size_t(kBlockSize)) {
        if (ferror(file)) failed = true;
        finished = true;
    }
    return int32_t(n);
}
