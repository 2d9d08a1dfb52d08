#include "text/PlacedTextField.h"

#include <new>

#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "movie/Definition.h"
#include "movie/FontRecord.h"
#include "movie/Movie.h"
#include "system/CodePage.h"
#include "text/HtmlImport.h"

namespace {

// The name, style and language of the font a definition names by id.
bool FontById(void* context, uint16_t id, TextFieldEngine::FontInfo* out) {
    const Movie* movie = static_cast<const Movie*>(context);
    const Definition* font = movie ? movie->FindDefinition(id) : nullptr;
    if (!font || font->kind != kKindFont) return false;
    const FontRecord record(font);
    out->name = record.Name();
    out->languageCode = font->font.language;
    out->formatFlags = record.StyleFlags() & (TextStyle::kBold | TextStyle::kItalic);
    // The oldest kind keeps its character set in its information record after the name.
    bool japanese = (font->font.flags & FontRecord::kFlagShiftJis) != 0;
    if (font->font.infoTagCode && font->font.info) {
        const int32_t at = 1 + font->font.nameLength;
        const uint8_t info = at < font->font.infoLength ? font->font.info[at] : 0;
        japanese = (info & 0xF0) == FontRecord::kInfoMultiByte;
    }
    if (japanese) out->formatFlags |= TextStyle::kDoubleByte;
    return true;
}

}  // namespace

PlacedTextField* PlacedTextField::Create(const Definition& d) {
    if (d.kind != kKindEditText || !d.owner) return nullptr;
    // The tag bounds the definition; a length the movie did not give counts as none.
    const size_t length = d.data && d.dataLength > 0 && d.dataLength < 0x7fffffff ? size_t(d.dataLength) : 0;
    PlacedTextField* field = new (std::nothrow) PlacedTextField(d.owner, d.bounds, length ? d.data : nullptr, length);
    if (field && d.text.settings && d.text.settingsLength > 0)
        field->renderSettings = TextRenderSettings::FromSettingsTag(d.text.settings, size_t(d.text.settingsLength));
    return field;
}

PlacedTextField::PlacedTextField(const Movie* movie, const Rect& bounds, const uint8_t* data, size_t length)
    : engine(movie->GetVersion(), bounds, data, length, FontById, const_cast<Movie*>(movie)), embedded(movie) {
    UseFontsOfFlags();
    if (engine.initialText.empty()) return;
    if (engine.HasFlag(TextFieldEngine::kHtml)) {
        // The initial text of an HTML field is HTML in the field's own encoding.
        ImportHtml(engine, engine.initialText.c_str(), true);
        return;
    }
    if (engine.GetFileVersion() >= 6) {
        engine.SetTextUtf8(engine.initialText);
        return;
    }
    char* utf8 = NewUtf8FromCodePage(engine.initialText.c_str(), SystemAnsiCodePage());
    engine.SetTextUtf8(utf8 ? utf8 : engine.initialText);
    FreeText(utf8);
}

void PlacedTextField::UseFontsOfFlags() {
    if (engine.HasFlag(TextFieldEngine::kEmbeddedFonts)) {
        engine.SetFontContext(&embedded);
        engine.SetLayoutScale(1, 1);
    } else {
        engine.SetFontContext(&device);
        engine.SetLayoutScale(kPixelsPerTwip, kPixelsPerTwip);
    }
    engine.UpdateLayout();
}
