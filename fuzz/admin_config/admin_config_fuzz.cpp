// Arbitrary bytes through the administrator's configuration reader and the trust-file
// reader, each after the byte-order-mark conversion the files go through.
//
// Input: the first byte chooses the reader (even: configuration, odd: trust list and
// author file); the rest is the file's bytes. A trust list is then asked about each of
// its own lines.

#include <cstddef>
#include <cstdint>
#include <string>

#include "security/AdminConfig.h"
#include "security/ConfigFileRead.h"
#include "security/TrustFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string text = ConfigBytesToUtf8(bytes);
    if (data[0] % 2 == 0) {
        AdminSettings settings;
        settings.ApplyText(text.data(), text.size());
        settings.ApplyText(bytes.data(), bytes.size());
        (void)settings.GetDownloadBaseUrl("default");
        return 0;
    }
    TrustedPathList list;
    list.AddListText(text);
    for (const std::string& entry : list.Paths()) {
        std::string again;
        if (CanonicalTrustPath(entry.c_str(), &again)) (void)list.Covers(again);
    }
    (void)ParseAuthorPromptMode(bytes);
    return 0;
}
