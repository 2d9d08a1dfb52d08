#include "security/ConfigFileRead.h"

#include <cstdint>
#include <memory>

#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "platform/OsServices.h"

namespace {

// Whether every sequence is a well-formed UTF-8 sequence.
bool IsWellFormedUtf8(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        uint8_t lead = uint8_t(bytes[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (!length || i + length > bytes.size()) return false;
        for (int k = 1; k < length; k++)
            if ((uint8_t(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string Converted(const char* bytes, size_t length, int encoding) {
    char* text = NewUtf8FromEncodingN(bytes, length, encoding);
    std::string out = text ? text : "";
    FreeText(text);
    return out;
}

}  // namespace

bool ReadWholeFile(OsServices& os, const std::string& path, std::string* out) {
    out->clear();
    std::unique_ptr<PlatformFile> file(os.OpenFileForRead(path));
    if (!file) return false;
    int64_t size = file->Size();
    if (size < 0 || size > int64_t(kMaxConfigFileBytes)) return false;
    out->resize(size_t(size));
    for (int32_t done = 0; done < int32_t(size);) {
        int32_t got = file->Read(&(*out)[size_t(done)], int32_t(size) - done);
        if (got <= 0) {
            out->clear();
            return false;
        }
        done += got;
    }
    return true;
}

std::string ConfigBytesToUtf8(const std::string& bytes) {
    const char* b = bytes.data();
    switch (DetectBom(b, bytes.size())) {
        case kEncodingUtf8:
            return Converted(b + 3, bytes.size() - 3, kEncodingUtf8);
        case kEncodingUtf16LittleEndian:
            return Converted(b + 2, bytes.size() - 2, kEncodingUtf16LittleEndian);
        case kEncodingUtf16BigEndian:
            return Converted(b + 2, bytes.size() - 2, kEncodingUtf16BigEndian);
        default:
            return Converted(b, bytes.size(), IsWellFormedUtf8(bytes) ? kEncodingUtf8 : kEncodingSystemCodePage);
    }
}

bool ReadTextFileAsUtf8(OsServices& os, const std::string& path, std::string* out) {
    std::string bytes;
    if (!ReadWholeFile(os, path, &bytes)) {
        out->clear();
        return false;
    }
    *out = ConfigBytesToUtf8(bytes);
    return true;
}
