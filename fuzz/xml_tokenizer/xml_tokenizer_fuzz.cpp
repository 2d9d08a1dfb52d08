// Both forms of the markup tokenizer over arbitrary text. The first byte picks the script
// version and the options; the rest is the text (pairs of bytes are units for the wide
// form). Every call must move the cursor forward or stop with a known status, and every
// token must be well formed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/XmlTokenizer.h"

namespace {

bool KnownType(int type) {
    return type == kXmlTokenElement || type == kXmlTokenText || type == kXmlTokenDeclaration ||
           type == kXmlTokenDocType || type == kXmlTokenCData;
}

template <typename Token>
void CheckToken(const Token& token) {
    if (!KnownType(token.Type()) || !token.Text()) __builtin_trap();
    for (size_t i = 0; i < token.Length(); ++i) {
        if (sizeof(*token.Text()) == 1 && !token.Text()[i]) __builtin_trap();
    }
    if (token.Text()[token.Length()]) __builtin_trap();
    if (token.Type() == kXmlTokenElement && !token.Length()) __builtin_trap();
    for (auto* a = token.Attributes(); a; a = a->next) {
        if (!a->name || !a->value || !a->name[0]) __builtin_trap();
    }
}

template <typename Tokenizer, typename Token>
void Run(Tokenizer& tokenizer) {
    Token token;
    auto* last = tokenizer.Cursor();
    for (;;) {
        int status = tokenizer.NextToken(&token);
        if (status != kXmlStatusOk) {
            if (status < kXmlStatusAttributeNotTerminated || status > kXmlStatusEndOfInput) __builtin_trap();
            break;
        }
        CheckToken(token);
        // Even the last empty text token of an old movie follows the white run it skipped.
        if (tokenizer.Cursor() <= last) __builtin_trap();
        last = tokenizer.Cursor();
    }
    token.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    uint8_t options = data[0];
    int version = 5 + (options & 3);
    bool ignoreWhite = options & 4;
    bool useCodePage = options & 8;
    bool collapse = options & 16;
    ++data;
    --size;

    std::vector<char> text(data, data + size);
    text.push_back('\0');
    XmlTokenizer narrow;
    narrow.Init(text.data(), version, useCodePage, options & 32, ignoreWhite);
    narrow.SetCollapseWhite(collapse);
    if (options & 64) narrow.SetSourceEncoding(options & 128 ? 4 : 3);
    Run<XmlTokenizer, XmlToken>(narrow);

    std::vector<char16_t> units(size / 2);
    std::memcpy(units.data(), data, units.size() * 2);
    XmlTokenizerWide wide;
    wide.Init(units.data(), units.size(), version, useCodePage, ignoreWhite);
    wide.SetCollapseWhite(collapse);
    Run<XmlTokenizerWide, XmlTokenWide>(wide);
    return 0;
}
