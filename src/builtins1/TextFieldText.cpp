#include "builtins1/TextFieldText.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/Encodings.h"
#include "player/MoviePlayer.h"
#include "text/HtmlExport.h"
#include "text/HtmlImport.h"
#include "text/PlacedTextField.h"

namespace {

constexpr int kLeadingCountsVersion = 8;
constexpr int32_t kMinHScrollMargin = 16;

int32_t AreaHeight(const TextFieldEngine& field) { return field.TextArea().ymax - field.TextArea().ymin; }
int32_t AreaWidth(const TextFieldEngine& field) { return field.TextArea().xmax - field.TextArea().xmin; }

// The height a line needs at the bottom of the box.
int32_t LineNeeds(TextFieldEngine& field, int32_t line) {
    const LineMetrics m = field.GetLineMetrics(line);
    int32_t needs = m.ascent + m.descent;
    if (field.GetFileVersion() >= kLeadingCountsVersion && m.leading > 0) needs += m.leading;
    return needs;
}

}  // namespace

std::string FieldPlainText(const TextFieldEngine& field) { return GetPlainText(field, 0, field.TextLength(), "\r"); }

std::string FieldHtmlText(const TextFieldEngine& field) { return GetHtmlText(field); }

void ImportFieldText(MoviePlayer& player, PlacedTextField& field, const std::string& text, bool compareFirst) {
    HtmlImportOptions options;
    options.useCodePage = player.engine.useCodePage;
    ImportHtml(field.engine, text.c_str(), compareFirst, options);
}

void SetFieldPlainText(MoviePlayer& player, PlacedTextField& field, const std::string& text) {
    ImportFieldText(player, field, text, false);
    // The tick's refresh writes the variable of a field whose text changed.
    if (!field.engine.variableName.empty()) player.text.RefreshChangedTextFields();
}

int32_t FieldMaxScroll(TextFieldEngine& field) {
    field.UpdateLayout();
    int32_t count = field.LineCount();
    // A read-only field's empty last line is not scrolled to.
    if (count > 1 && field.HasFlag(TextFieldEngine::kReadOnly) && field.Line(count - 1).Count() == 0) --count;
    if (count < 2) return 0;
    const int32_t height = AreaHeight(field);
    int32_t below = 0, top = count - 1;
    for (int32_t line = count - 1; line >= 0; --line) {
        if (below + LineNeeds(field, line) > height) break;
        top = line;
        below += field.GetLineMetrics(line).height;
    }
    return std::min(top, count - 1);
}

int32_t FieldVisibleLines(TextFieldEngine& field) {
    field.UpdateLayout();
    const int32_t height = AreaHeight(field);
    int32_t shown = 0, top = 0;
    for (int32_t line = std::max(field.scroll, 0); line < field.LineCount(); ++line) {
        if (top + LineNeeds(field, line) > height) break;
        top += field.GetLineMetrics(line).height;
        ++shown;
    }
    return std::max(shown, 1);
}

void SetFieldScroll(TextFieldEngine& field, int32_t line) {
    field.scroll = line == 0 ? 0 : std::clamp(line, 0, FieldMaxScroll(field));
}

int32_t FieldMaxHScroll(TextFieldEngine& field) {
    field.UpdateLayout();
    if (field.HasFlag(TextFieldEngine::kWordWrap)) return 0;
    const int32_t box = AreaWidth(field);
    int32_t widest = field.GetTextWidth();
    if (!field.HasFlag(TextFieldEngine::kReadOnly)) widest += std::max(box / 4, kMinHScrollMargin);
    return std::max(widest - box, 0);
}

void SetFieldHScroll(TextFieldEngine& field, int32_t scroll) {
    const bool locked = field.HasFlag(TextFieldEngine::kWordWrap) || field.HasFlag(TextFieldEngine::kNotSelectable);
    if (locked && !field.HasFlag(TextFieldEngine::kScriptHScroll)) {
        field.hscroll = 0;
        return;
    }
    field.hscroll = std::clamp(scroll, 0, FieldMaxHScroll(field));
}

void ReplaceFieldRange(PlacedTextField& placed, int32_t begin, int32_t end, const char* text, bool isSelection) {
    TextFieldEngine& field = placed.engine;
    begin = std::clamp(begin, 0, field.TextLength());
    end = std::clamp(end, begin, field.TextLength());
    const int32_t format = field.FindOrAddCharFormat(field.currentFormat);
    const int32_t paragraph = field.FindOrAddParaFormat(field.currentParagraph);
    if (format < 0 || paragraph < 0) return;
    // Removed line by line from the end, so the earlier positions stay put.
    for (int32_t remaining = end - begin; remaining > 0;) {
        const LinePosition at = field.PositionToLine(begin + remaining - 1);
        const int32_t count = std::min(remaining, at.offset + 1);
        field.DeleteChars(at.line, at.offset + 1 - count, count);
        remaining -= count;
    }
    std::vector<char16_t> units(std::strlen(text) + 1);
    units.resize(Utf8ToUtf16(text, std::strlen(text), units.data(), units.size()));
    std::vector<TextChar> chars;
    for (char16_t u : units) chars.push_back({uint16_t(u), uint16_t(format), uint16_t(paragraph)});
    const LinePosition at = field.PositionToLine(begin);
    const int32_t line = std::min(at.line, field.LineCount() - 1);
    const int32_t offset = at.line < field.LineCount() ? at.offset : field.Line(line).Count();
    field.InsertChars(line, offset, chars.data(), int32_t(chars.size()));
    field.Relayout(std::max(line - 1, 0), 0);
    if (isSelection) field.selectionAnchor = field.selectionCaret = begin + int32_t(chars.size());
}
