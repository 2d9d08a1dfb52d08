// Edits a field as a user and a script might: the input picks the field's version,
// flags, size, restrict text and maximum, then is read as a run of keys, mouse events,
// selections, scrolls and insertions. After every step the field's text length, lines,
// selection and scrolls must hold together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "text/FontContext.h"
#include "text/TextField.h"

namespace {

// Caps one run at 400 steps; input bytes beyond that stay unread.
constexpr size_t kMaxSteps = 400;

// Fixed advances, so the run does not depend on the fonts of the machine.
class FuzzFont : public FontContext {
public:
    void GetMetrics(const TextStyle& format, int, int32_t* ascent, int32_t* descent) override {
        *ascent = format.SizeMagnitude() * 4 / 5;
        *descent = format.SizeMagnitude() / 5;
    }
    // Each unit adds 40 to 160, so none has zero width: unit 65 gives 65 % 7 = 2, hence 40 + 2 *
    // 20 = 80.
    int32_t MeasureRun(const TextStyle&, const uint16_t* units, int32_t count, int) override {
        int32_t width = 0;
        for (int32_t i = 0; i < count; ++i) width += 40 + units[i] % 7 * 20;
        return width;
    }
    // Units divisible by 11 count as missing, so both answers occur in ordinary text: 66 has no
    // glyph, 65 has one.
    bool HasGlyph(const TextStyle&, uint16_t unit) override { return unit % 11 != 0; }
};

// The clock moves only when a step adds to it, so the same input replays with the same times.
class FuzzHost : public TextEditHost {
public:
    uint32_t Now() const override { return now; }
    uint32_t now = 0;
};

// Reads past the end give zero, so a step that starts on the last byte still completes, with zeros
// for the rest.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint16_t Word() { return uint16_t(Byte() | Byte() << 8); }
    // Gives 0 to range - 1, and range must be positive. Callers subtract an offset to reach below
    // zero: Small(2000) - 100 runs from -100 to 1899.
    int32_t Small(int32_t range) { return int32_t(Word() % uint32_t(range)); }
};

// The line counts must add up to the text length, so a re-flow that drops or repeats a character
// aborts here. An empty text still needs one line.
void Check(TextFieldEngine& field) {
    int32_t total = 0;
    for (int32_t i = 0; i < field.LineCount(); ++i) total += field.Line(i).Count();
    if (field.LineCount() < 1 || total != field.TextLength()) abort();
    if (field.selectionAnchor < 0 || field.selectionAnchor > field.TextLength()) abort();
    if (field.selectionCaret < 0 || field.selectionCaret > field.TextLength()) abort();
    if (field.scroll < 0 || field.hscroll < 0) abort();
    if (field.Units().size() != size_t(field.TextLength())) abort();
}

// The script classes' queries answer inside the text, whatever they are asked.
void CheckQueries(Reader& r, TextFieldEngine& field) {
    const int32_t position = r.Small(2000) - 100, line = r.Small(60) - 5;
    const int32_t length = field.TextLength();
    // -1 is accepted as an answer, but nothing lower and no index past the last line.
    const int32_t lineOfChar = field.GetLineIndexOfChar(position);
    if (lineOfChar < -1 || lineOfChar >= field.LineCount()) abort();
    const int32_t first = field.GetFirstCharInParagraph(position);
    // A negative start skips this test; otherwise the paragraph must begin at or before the
    // position and end within the text.
    if (first >= 0 && (first > position || first + field.GetParagraphLength(position) > length)) abort();
    if (field.GetLineOffset(line) + field.GetLineLength(line) > length) abort();
    std::vector<uint16_t> text;
    field.GetLineText(line, &text);
    const int32_t character = field.GetCharIndexAtPoint(r.Small(800) - 100, r.Small(800) - 100);
    if (character < -1 || character >= length) abort();
    if (field.GetLineIndexAtPoint(r.Small(800) - 100, r.Small(800) - 100) >= field.LineCount()) abort();
    Rect box;
    if (field.GetCharBoundaries(position, &box) && box.xmin == box.xmax) abort();
    TextFieldEngine::LinePixelMetrics metrics;
    field.GetLinePixelMetrics(line, &metrics);
    const int32_t from = r.Small(2000) - 100, to = r.Small(2000) - 100;
    if (field.GetTextRange(from, to, nullptr).size() > size_t(length)) abort();
    int32_t end = -1;
    // Runs must be non-empty, ascending and apart, though gaps may lie between them: (0,3) then
    // (3,5) passes, (0,3) then (2,5) aborts because 2 < 3.
    for (const auto& [start, stop] : field.GetFormatRuns(from, to)) {
        if (start >= stop || start < end || stop > length) abort();
        end = stop;
    }
}

// One byte picks the action; keys hold two of the nine cases, so they come up twice as often as
// any other.
void Step(Reader& r, TextFieldEngine& field, FuzzHost& host) {
    switch (r.Byte() % 9) {
        case 0:
        case 1: {
            TextKey key;
            const uint8_t how = r.Byte();
            key.special = how & 1;
            key.shift = how & 2;
            key.control = how & 4;
            key.code = key.special ? r.Small(34) : r.Word();
            field.HandleKey(key);
            break;
        }
        case 2: {
            // The two points are drawn independently, so they need not describe the same spot.
            const Point device{r.Small(400) - 50, r.Small(400) - 50};
            const Point layout{r.Small(12000) - 1000, r.Small(12000) - 1000};
            field.HandleMouse(device, layout, r.Small(6), r.Byte() & 1);
            break;
        }
        case 3:
            // The clock advances by 0 to 299 before the call, so a drag scroll sees the later
            // time.
            host.now += uint32_t(r.Small(300));
            field.AutoScrollDrag();
            break;
        // The ends may be reversed or outside the text; the check after the step requires both to
        // land within it.
        case 4: field.SetSelection(r.Small(2000) - 100, r.Small(2000) - 100, r.Byte() & 1, r.Byte() & 1, r.Byte() & 1); break;
        case 5: {
            std::vector<uint16_t> units(size_t(r.Small(40)));
            // About one unit in four is a control from 10 to 13, which includes line feed and
            // carriage return; the others take any 16-bit value, lone surrogates included.
            for (uint16_t& u : units) u = r.Byte() % 4 == 0 ? uint16_t(10 + r.Byte() % 4) : r.Word();
            // One time in sixteen the count drops by 50. With at most 39 units it is then always
            // negative, so it never claims more units than the buffer holds.
            field.ReplaceSelection(units.data(), int32_t(units.size()) - (r.Byte() % 16 == 0 ? 50 : 0), r.Byte() & 1);
            break;
        }
        case 6:
            field.SetScroll(r.Small(40) - 5);
            field.SetHScroll(r.Small(20000) - 100);
            field.ScrollBy(r.Small(20) - 10);
            break;
        case 7: field.DeleteRange(r.Small(2000) - 100, r.Small(2000) - 100); break;
        default: {
            // These results are discarded, so only CheckQueries below judges answers.
            LinePosition at = field.HitTestPoint(r.Small(12000) - 1000, r.Small(12000) - 1000, r.Byte() & 1, r.Byte() & 1);
            std::string url;
            field.HitTestText(Point{r.Small(12000), r.Small(12000)}, &url, nullptr);
            (void)at;
            (void)field.GetEditMenuFlags();
            (void)field.SelectionClipboardText();
            CheckQueries(r, field);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    const int version = 5 + r.Byte() % 5;
    EditTextRecord record;
    record.flags = uint16_t(r.Word() & ~(0x0001 | 0x0004 | 0x8000));
    // The length is read only when its flag is set, so that flag also shifts the meaning of all
    // later bytes.
    if (record.flags & 0x0002) record.maxLength = uint16_t(r.Small(200));
    const std::vector<uint8_t> bytes = MovieWriter::EditTextData(record);
    const int32_t width = 200 + r.Small(4000), height = 200 + r.Small(4000);
    TextFieldEngine field(version, Rect::Of(0, width, 0, height), bytes.data(), bytes.size());
    FuzzFont font;
    FuzzHost host;
    field.SetFontContext(&font);
    field.SetEditHost(&host);
    field.UpdateLayout();
    std::string restrict;
    // Up to five characters from 0x20 to 0x7E, so '-' and '^' can occur; a count of zero leaves
    // the text empty.
    for (int n = r.Small(6); n > 0; --n) restrict.push_back(char(0x20 + r.Byte() % 0x5F));
    field.SetRestrict(restrict);
    // Checking before the first step separates a bad initial layout from damage done by an edit.
    Check(field);
    // Each step reads at least its action byte, so the loop ends with the input or at the cap.
    for (size_t step = 0; step < kMaxSteps && r.More(); ++step) {
        Step(r, field, host);
        Check(field);
    }
    return 0;
}
