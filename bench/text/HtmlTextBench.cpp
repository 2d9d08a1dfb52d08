// HTML text: 1 MB of markup imported into a multiline HTML field (tokenizing, formats,
// insertion and the layout that follows, over fixed-width glyphs) and exported again,
// against libxml2's HTML parser reading the same bytes into a tree as the anchor.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/XmlTokenizer.h"
#include "text/HtmlExport.h"
#include "text/HtmlImport.h"
#include "text/TextFieldFixture.h"

#if defined(QVX_BENCH_LIBXML2)
#include <libxml/HTMLparser.h>
#endif

namespace {

// A lower limit: Markup stops after the first whole paragraph that reaches it, so the rates use
// the real size of the string.
constexpr size_t kMarkupBytes = 1 << 20;

// Paragraphs of words in nested fonts, bold and italic runs, links and entities.
std::string Markup() {
    std::string html;
    const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
    // Face, size and colour cycle with periods 3, 8 and 2, so a combination returns only after 24
    // paragraphs and neighbours always differ in format.
    for (int i = 0; html.size() < kMarkupBytes; ++i) {
        html += "<p align='" + std::string(i % 2 ? "left" : "center") + "'><font face='" + faces[i % 3] +
                "' size='" + std::to_string(10 + i % 8) + "' color='#" + (i % 2 ? "FF0000" : "0000FF") + "'>";
        html += "Words of paragraph " + std::to_string(i) + " with <b>bold</b>, <i>italic &amp; more</i> and ";
        html += "<a href='http://example.org/" + std::to_string(i) + "' target='_blank'>a link</a> &lt;here&gt;. ";
        // The inner size is relative to the enclosing font, and the text after it falls back to
        // the outer format, so nesting has to be tracked.
        html += "<font size='+2'>Larger text</font> then plain words to fill the line out.</font></p>\n";
    }
    return html;
}

// A field wide enough for every paragraph on one line, or 40 characters wide and wrapped.
struct BenchField {
    // Members are initialized in this order: field reads the bytes of definition in its
    // initializer and later holds a pointer to font, so both must stay above it.
    qvx::test::FixedWidthFont font;
    std::vector<uint8_t> definition;
    TextFieldEngine field;
    static std::vector<uint8_t> Definition(bool wrap) {
        qvx::test::EditTextDefinition d;
        d.flags = TextFieldEngine::kHtml | TextFieldEngine::kMultiline | TextFieldEngine::kEmbeddedFonts;
        if (wrap) d.flags |= TextFieldEngine::kWordWrap;
        return d.Bytes();
    }
    explicit BenchField(bool wrap = false)
        : definition(Definition(wrap)),
          field(8, Rect::Of(0, wrap ? 4080 : 200000, 0, 200000), definition.data(), definition.size()) {
        // The font context has to be set before the layout, which measures glyphs through it.
        field.SetFontContext(&font);
        field.UpdateLayout();
    }
};

void Bytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void ImportHtml1MB(benchmark::State& state) {
    const std::string html = Markup();
    for (auto _ : state) {
        // A fresh field per iteration keeps text from piling up; building and destroying it is
        // part of the measured time.
        BenchField f(state.range(0) != 0);
        ImportHtml(f.field, html.c_str(), true);
        benchmark::DoNotOptimize(f.field.TextLength());
    }
    Bytes(state, html.size());
}
// Argument 1: the wrapped field.
BENCHMARK(ImportHtml1MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ExportHtml1MB(benchmark::State& state) {
    const std::string html = Markup();
    // The import happens once, outside the timed loop, and into the unwrapped field.
    BenchField f;
    ImportHtml(f.field, html.c_str(), true);
    size_t written = 0;
    for (auto _ : state) {
        std::string out = GetHtmlText(f.field);
        written = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts the bytes exported, which need not equal the size of the markup imported.
    Bytes(state, written);
}
BENCHMARK(ExportHtml1MB)->Unit(benchmark::kMillisecond);

void TokenizeHtml1MB(benchmark::State& state) {
    const std::string html = Markup();
    for (auto _ : state) {
        // A tokenizer is used up by one pass, so each iteration starts a new one at the beginning
        // of the text. The token count gives the loop a result that the optimizer must keep.
        XmlTokenizer tokenizer;
        tokenizer.Init(html.c_str(), 8, false, false, false);
        XmlToken token;
        int tokens = 0;
        while (tokenizer.NextToken(&token) == kXmlStatusOk) ++tokens;
        token.Clear();
        benchmark::DoNotOptimize(tokens);
    }
    Bytes(state, html.size());
}
BENCHMARK(TokenizeHtml1MB)->Unit(benchmark::kMillisecond);

#if defined(QVX_BENCH_LIBXML2)
void Libxml2HtmlParse1MB(benchmark::State& state) {
    const std::string html = Markup();
    for (auto _ : state) {
        // The options silence reports about the markup and forbid network access. The tree is
        // freed inside the loop, so the time covers building and releasing it.
        htmlDocPtr doc = htmlReadMemory(html.data(), int(html.size()), nullptr, "UTF-8",
                                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    Bytes(state, html.size());
}
BENCHMARK(Libxml2HtmlParse1MB)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
