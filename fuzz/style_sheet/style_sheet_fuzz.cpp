// A random style text read as a style sheet, and random markup styled by its rules.
// The first byte picks the file version and the field's kind; the text up to the first
// NUL is the style text, the rest the HTML. The reader keeps its selector limit, every
// rule's style reads as a format, the styled field keeps its source and its export
// stays balanced.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/Rect.h"
#include "text/FontContext.h"
#include "text/HtmlExport.h"
#include "text/HtmlImport.h"
#include "text/StyleFormat.h"
#include "text/StyleSheetRules.h"
#include "text/StyleText.h"
#include "text/TextField.h"

namespace {

class EvenFont : public FontContext {
public:
    void GetMetrics(const TextStyle& format, int, int32_t* ascent, int32_t* descent) override {
        *ascent = format.SizeMagnitude();
        *descent = 0;
    }
    int32_t MeasureRun(const TextStyle&, const uint16_t*, int32_t count, int) override { return 80 * count; }
};

class Rules : public StyleSheetRules {
public:
    std::map<std::string, TextFormatRecord> bySelector;
    const TextFormatRecord* FindRule(const std::string& selector) const override {
        auto it = bySelector.find(StyleSelectorKey(selector));
        return it == bySelector.end() ? nullptr : &it->second;
    }
};

size_t Count(const std::string& text, const char* part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    const int version = 6 + (data[0] & 3);
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    const std::string css = rest.substr(0, split);
    const std::string html = split == std::string::npos ? std::string() : std::string(rest.c_str() + split + 1);

    std::vector<StyleRule> parsed;
    ParseStyleText(css, version, &parsed);
    Rules rules;
    for (const StyleRule& rule : parsed) {
        if (rule.selectors.size() > kMaxRuleSelectors) __builtin_trap();
        for (const std::string& selector : rule.selectors)
            rules.bySelector[StyleSelectorKey(selector)] = TextFormatOfStyle(rule.declarations);
    }
    uint32_t color;
    ParseColorText(css, &color);
    // Every comma of a mapped list was in the list: it joins entries, or sits in a quoted one.
    if (Count(MapFontFamilies(css), ",") > Count(css, ",")) __builtin_trap();

    uint32_t flags = TextFieldEngine::kHtml | TextFieldEngine::kEmbeddedFonts;
    if (data[0] & 4) flags |= TextFieldEngine::kMultiline;
    const std::vector<uint8_t> definition = {uint8_t(flags), uint8_t(flags >> 8), 0};
    EvenFont font;
    TextFieldEngine field(version, Rect::Of(0, 4000, 0, 4000), definition.data(), definition.size());
    field.SetFontContext(&font);
    field.UpdateLayout();
    field.hasStyleSheet = true;
    std::string source;
    HtmlImportOptions options;
    options.styleSheet = &rules;
    options.styledSource = &source;
    ImportHtml(field, html.c_str(), true, options);
    if (source != html) __builtin_trap();
    const std::string out = GetHtmlRange(field, 0, field.TextLength());
    if (Count(out, "<FONT") != Count(out, "</FONT>")) __builtin_trap();
    return 0;
}
