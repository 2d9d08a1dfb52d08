/*
 * Lays out each editable text field of the movie as a placed field would be and prints the result:
 * a summary, the lines with their metrics, the HTML where the field has it, and the automatic
 * size. Fields come in order of id, and each is built, printed and freed before the next.
 */
#include "InspectText.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "movie/Definition.h"
#include "movie/Movie.h"
#include "text/HtmlExport.h"
#include "text/PlacedTextField.h"

namespace {

// One line: its metrics and the x of every character boundary, in layout units
// (twips for embedded fonts, device pixels for device fonts).
void PrintLine(TextFieldEngine& field, int32_t index) {
    const LineMetrics m = field.GetLineMetrics(index);
    const TextLine& line = field.Line(index);
    std::printf("  line %d chars %d ascent %d descent %d leading %d height %d x", index, line.Count(), m.ascent,
                m.descent, m.leading, m.height);
    // A line of n characters has n + 1 boundaries, hence the inclusive end; an empty line prints
    // one x.
    for (int32_t offset = 0; offset <= line.Count(); ++offset) std::printf(" %d", field.GetCharX(index, offset));
    std::printf(" text \"");
    for (const TextChar& c : line.chars) {
        if (c.code == '\\' || c.code == '"') std::printf("\\%c", char(c.code));
        else if (c.code >= 0x20 && c.code < 0x7F) std::printf("%c", char(c.code));
        else std::printf("\\u%04x", unsigned(c.code));
    }
    std::printf("\"\n");
}

// An HTML field's text as its HTML text property reads it.
void PrintHtml(const TextFieldEngine& field) {
    std::printf("  html \"");
    for (char c : GetHtmlText(field)) {
        // Only quotes and backslashes are escaped here; other bytes go out as they are.
        if (c == '\\' || c == '"') std::printf("\\%c", c);
        else std::printf("%c", c);
    }
    std::printf("\"\n");
}

}  // namespace

void PrintTextFields(const Movie& movie) {
    std::vector<const Definition*> texts;
    movie.ForEachDefinition([&](const Definition* d) {
        if (d->kind == kKindEditText) texts.push_back(d);
    });
    // Stable, so definitions that share an id keep the order in which the movie gave them.
    std::stable_sort(texts.begin(), texts.end(), [](const Definition* a, const Definition* b) { return a->id < b->id; });
    for (const Definition* d : texts) {
        std::unique_ptr<PlacedTextField> placed(PlacedTextField::Create(*d));
        // A definition that yields no placed field is left out of the output.
        if (!placed) continue;
        TextFieldEngine& field = placed->engine;
        const Rect& area = field.TextArea();
        std::printf("text-field %u flags 0x%04x fonts %s lines %d area %d %d %d %d\n", unsigned(d->id),
                    unsigned(field.Flags() & 0xFFFF),
                    field.HasFlag(TextFieldEngine::kEmbeddedFonts) ? "embedded" : "device", field.LineCount(),
                    area.xmin, area.xmax, area.ymin, area.ymax);
        for (int32_t i = 0; i < field.LineCount(); ++i) PrintLine(field, i);
        if (field.HasFlag(TextFieldEngine::kHtml)) PrintHtml(field);
        // Comes last because it may change the field's bounds; the area and lines above are those
        // from before the sizing.
        if (field.AutoSizeMode() != TextFieldEngine::kAutoSizeNone) {
            // The box the text sizes the field to (twips), as a placed field takes it.
            field.ApplyAutoSize();
            const Rect& b = field.Bounds();
            std::printf("  auto-size %d bounds %d %d %d %d\n", field.AutoSizeMode(), b.xmin, b.xmax, b.ymin, b.ymax);
        }
    }
}
