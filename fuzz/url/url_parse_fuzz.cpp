// Arbitrary texts through the URL parser, the relative resolution against a parsed base,
// the file URL maker and the path checks.
//
// Input: the bytes up to the first NUL are the base, the bytes after it the relative
// text (the whole input is the relative text when there is no NUL).

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/TextHelpers.h"
#include "security/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t nul = input.find('\0');
    std::string baseText = nul == std::string::npos ? std::string() : input.substr(0, nul);
    std::string relative = nul == std::string::npos ? input : input.substr(nul + 1);
    relative = relative.substr(0, relative.find('\0'));

    Url base;
    base.SetRelative(baseText.c_str(), nullptr, false);
    Url url;
    url.SetRelative(relative.c_str(), &base, true);
    url.SetRelative(relative.c_str(), &url, true);
    (void)url.NamesLocation();
    if (char* host = url.GetHostText(9)) FreeText(host);
    if (char* path = url.GetPathText(5)) FreeText(path);
    url.ToSystemCodePage(true);
    url.ToUtf8(true);

    Url file;
    file.SetFromPath(relative.c_str(), 1);
    StringBuffer out;
    MakeFileUrl(relative.c_str(), out, 0);
    ToCanonicalLocalPath(relative.c_str(), out, true, true);
    DecodeDotAndSlashEscapes(relative.c_str(), out);
    (void)PathClimbsAboveRoot(relative.c_str(), true);
    NormalizeUrlPath(relative.c_str(), out);
    (void)IsPrivateIpv4Address(relative.c_str());
    return 0;
}
