// Random markup imported into an HTML field and exported again. The first byte picks the
// file version and the field's flags; the rest is the text. In a multiline field of
// version 8 (no white space dropped, no condensing) the export is a fixed point once it
// has been read back: reading the second export gives it again. Every export is
// balanced: each FONT element written is closed.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Rect.h"
#include "text/FontContext.h"
#include "text/HtmlExport.h"
#include "text/HtmlImport.h"
#include "text/TextField.h"

namespace {

class FixedFont : public FontContext {
public:
    void GetMetrics(const TextStyle& format, int, int32_t* ascent, int32_t* descent) override {
        *ascent = format.SizeMagnitude() * 4 / 5;
        *descent = format.SizeMagnitude() / 5;
    }
    int32_t MeasureRun(const TextStyle&, const uint16_t*, int32_t count, int) override { return 100 * count; }
};

struct Field {
    FixedFont font;
    TextFieldEngine engine;
    Field(int version, uint32_t flags, bool condense)
        : engine(version, Rect::Of(0, 4000, 0, 4000), Definition(flags).data(), 3) {
        engine.SetFontContext(&font);
        engine.UpdateLayout();
        engine.condenseWhite = condense;
    }
    static std::vector<uint8_t> Definition(uint32_t flags) {
        return {static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8), 0};
    }
    std::string RoundTrip(const std::string& html) {
        ImportHtml(engine, html.c_str(), true);
        return GetHtmlText(engine);
    }
};

size_t Count(const std::string& text, const char* part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

void CheckBalanced(const std::string& html) {
    if (Count(html, "<FONT") != Count(html, "</FONT>")) __builtin_trap();
    if (Count(html, "<P ") + Count(html, "<LI>") != Count(html, "</P>") + Count(html, "</LI>")) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    const uint8_t options = data[0];
    const int version = 5 + (options & 3);
    uint32_t flags = TextFieldEngine::kHtml | TextFieldEngine::kEmbeddedFonts;
    if (options & 4) flags |= TextFieldEngine::kMultiline;
    if (options & 8) flags |= TextFieldEngine::kWordWrap;
    const bool condense = options & 16;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string html(text.c_str());  // the property's text ends at a NUL

    Field first(version, flags, condense);
    const std::string once = first.RoundTrip(html);
    CheckBalanced(once);
    GetPlainText(first.engine, 0, first.engine.TextLength());
    if (version != 8 || !(flags & TextFieldEngine::kMultiline) || condense) return 0;
    // The placeholder of an inline image comes back as a space of its own each time.
    if (once.find("<IMG") != std::string::npos) return 0;
    Field second(version, flags, condense);
    const std::string twice = second.RoundTrip(once);
    CheckBalanced(twice);
    Field third(version, flags, condense);
    if (third.RoundTrip(twice) != twice) __builtin_trap();
    return 0;
}
