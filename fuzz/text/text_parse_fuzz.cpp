// Number, encoding and URL-escape parsers over arbitrary text; also checks that a
// formatted number reads back close to itself (both directions scale by powers of ten
// in floating point, so the last digits may move).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/Encodings.h"
#include "foundation/NumberText.h"
#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const char* t = text.data();

    double d = 0;
    for (bool strict : {false, true}) {
        if (ParseDouble(t, &d, strict) && std::isfinite(d) && std::fabs(d) > 1e-300) {
            char* once = NumberToText(d);
            double back = 0;
            if (!ParseDouble(once, &back, true)) __builtin_trap();
            if (!(std::fabs(back - d) <= 1e-12 * std::fabs(d))) __builtin_trap();
            FreeText(once);
        }
    }
    int32_t n = 0;
    int radix = size ? 2 + data[0] % 35 : 10;
    ParseInteger(t, &n, radix, false);
    ParseInteger(t, &n, 10, true);

    DetectBom(reinterpret_cast<const char*>(data), size);
    for (int id = 0; id <= 6; ++id) FreeText(NewUtf8FromEncodingN(reinterpret_cast<const char*>(data), size, id));
    FreeText(NewUtf16FromUtf8(t));
    FreeText(UrlDecodeToNewText(t, false));
    FreeText(UrlDecodeToNewText(t, true));
    return 0;
}
