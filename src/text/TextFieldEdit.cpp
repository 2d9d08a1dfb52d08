// Editing a focused field: keys, the selection and caret, insertion through one path
// (ReplaceSelection) with its restrict, length and overwrite rules, deletion, the
// clipboard and the edit-menu states.
#include <algorithm>
#include <vector>

#include "foundation/Assert.h"
#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "text/FontContext.h"
#include "text/LineBreak.h"
#include "text/TextField.h"

namespace {

constexpr uint16_t kSpace = 32;
constexpr uint16_t kHyphen = '-';
// From this version on, strings convert between UTF-8 and UTF-16 units. Below it they are
// code-page bytes, and a double-byte character is held in a single unit.
constexpr int32_t kFirstUnicodeVersion = 6;
constexpr int32_t kFirstVersionInsertingNothing = 8;  // below it, an empty insertion does nothing
constexpr int32_t kFirstVersionPickingParagraph = 9;

bool IsAsciiLetter(uint16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Only meaningful for ASCII letters: whatever is not a lower-case letter gets 32 added, so callers
// test IsAsciiLetter first. 'a' (97) gives 'A' (65) and back.
uint16_t OtherCase(uint16_t c) { return c >= 'a' && c <= 'z' ? uint16_t(c - 32) : uint16_t(c + 32); }

// UTF-8 from file version 6, else code-page units as bytes (a double-byte unit high
// byte first).
std::string UnitsToText(const std::vector<uint16_t>& units, int fileVersion) {
    if (fileVersion >= kFirstUnicodeVersion) {
        char* utf8 = NewUtf8FromUtf16N(reinterpret_cast<const char16_t*>(units.data()), units.size());
        // The string takes its own copy before FreeText releases the buffer; a null result gives
        // empty text.
        std::string text = utf8 ? utf8 : "";
        FreeText(utf8);
        return text;
    }
    std::string bytes;
    for (uint16_t u : units) {
        // A unit above 0xFF is a double-byte character and gives two bytes, so 0x82A0 becomes 0x82
        // then 0xA0; any other unit gives one byte.
        if (u > 0xFF) bytes.push_back(char(u >> 8));
        bytes.push_back(char(u & 0xFF));
    }
    return bytes;
}

}  // namespace

// ---- the selection -------------------------------------------------------------------

void TextFieldEngine::PickFormatAt(int32_t position) {
    TextChar c;
    if (!GetCharAt(position, &c)) return;
    currentFormat = charFormats[c.format];
    if (fileVersion >= kFirstVersionPickingParagraph) currentParagraph = paraFormats[c.paragraph];
    caretFormat = true;
}

// Both ends are clamped to the text, and anchor may lie after caret. When the clamped pair equals
// the present selection nothing more happens: no format is picked, nothing is remembered and the
// view does not scroll.
void TextFieldEngine::SetSelection(int32_t anchor, int32_t caret, bool noLayout, bool remember, bool pickFormat) {
    anchor = std::clamp(anchor, 0, textLength);
    caret = std::clamp(caret, 0, textLength);
    if (anchor == selectionAnchor && caret == selectionCaret) return;
    selectionAnchor = anchor;
    selectionCaret = caret;
    // A collapse to (0, 0) is not remembered unless the caller asks, so a plain reset to the start
    // leaves the earlier remembered selection for RestoreSelection.
    if (anchor || caret || remember) {
        rememberedAnchor = anchor;
        rememberedCaret = caret;
    }
    if (pickFormat) {
        bool before = false;
        if (fileVersion == 8) {
            before = dragging;
        } else if (fileVersion >= 9) {
            const LinePosition at = PositionToLine(caret);
            // From version 9 the format comes from the character before the caret, but only when
            // the caret is not at a line start and the selection is either collapsed or being
            // dragged. Otherwise it comes from the character at the caret.
            before = at.offset != 0 && !(anchor != caret && !dragging);
        }
        PickFormatAt(before ? caret - 1 : caret);
    }
    if (!noLayout) {
        UpdateLayout();
        ScrollCaretIntoView();
    }
}

// Saves the selection before clearing it, so that RestoreSelection can bring it back. The fields
// are set directly, because SetSelection would also lay out and scroll.
void TextFieldEngine::OnFocusLost() {
    rememberedAnchor = selectionAnchor;
    rememberedCaret = selectionCaret;
    if (keepSelectionVisible) return;
    selectionAnchor = selectionCaret = 0;
}

// Negative values in both remembered fields mean that no selection has been stored yet; the whole
// text is then selected.
void TextFieldEngine::RestoreSelection() {
    if (rememberedAnchor < 0 && rememberedCaret < 0) {
        SetSelection(0, textLength, false, true);
        return;
    }
    SetSelection(rememberedAnchor, rememberedCaret, false, true);
}

// ---- insertion and deletion ----------------------------------------------------------

bool TextFieldEngine::RestrictionInForce() const {
    // From version 9 a set but empty restriction counts as in force and, through RestrictAllows,
    // refuses every character. In earlier versions an empty map means no restriction.
    return fileVersion >= 9 ? restrictSet : !restrictMap.empty();
}

bool TextFieldEngine::RestrictAllows(uint16_t code) const {
    if (!RestrictionInForce()) return true;
    if (restrictMap.empty()) return false;
    // The map holds one bit per character code, 64 to an entry. Code 65 ('A') is found in entry 1,
    // bit 1.
    return (restrictMap[code >> 6] >> (code & 63)) & 1;
}

// Replaces the selected text and leaves the caret after what was inserted. The selection is
// deleted first, so a false result can still mean the text changed: this happens when no format
// slot is found, when every unit is filtered out or when there is no room. From version 8 a count
// of zero deletes the selection in the same way.
bool TextFieldEngine::ReplaceSelection(const uint16_t* units, int32_t count, bool userInput) {
    if (count < 0 || (count == 0 && fileVersion < kFirstVersionInsertingNothing)) return false;
    const int32_t low = std::min(selectionAnchor, selectionCaret);
    const int32_t high = std::max(selectionAnchor, selectionCaret);
    if (low != high) {
        DeleteRange(low, high);
        selectionAnchor = selectionCaret = low;
    }
    const int32_t format = FindOrAddCharFormat(currentFormat);
    const int32_t paragraph = FindOrAddParaFormat(currentParagraph);
    if (format < 0 || paragraph < 0) return false;

    const bool embedded = HasFlag(kEmbeddedFonts);
    // Embedded fonts need the glyph checks for script and user text alike, while the restriction
    // binds user input only. Paragraph ends skip both checks.
    const bool filter = embedded || (userInput && RestrictionInForce());
    std::vector<TextChar> chars;
    chars.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        uint16_t u = units[i];
        if (filter && !IsParagraphEnd(u)) {
            const TextStyle& style = charFormats[size_t(format)];
            const bool glyph = !embedded || !fontContext || fontContext->HasGlyph(style, u);
            // Below version 6, text set by the program loses the characters the embedded font
            // cannot show. User input is not dropped here; a letter without a glyph is tried in
            // its other case instead.
            if (embedded && !userInput && !glyph && fileVersion < kFirstUnicodeVersion) continue;
            if (embedded && userInput && !glyph && IsAsciiLetter(u)) u = OtherCase(u);
            if (userInput && !RestrictAllows(u)) {
                // A refused letter is still accepted if its other case is allowed: with only A to
                // Z permitted, a typed 'b' goes in as 'B'. A refused character that is not a
                // letter is skipped.
                if (!IsAsciiLetter(u) || !RestrictAllows(OtherCase(u))) continue;
                u = OtherCase(u);
            }
        }
        chars.push_back({u, uint16_t(format), uint16_t(paragraph)});
    }

    const int32_t caret = selectionCaret;
    LinePosition at = PositionToLine(caret);
    // A caret past the last line, as in a field with no lines, needs a line to insert into before
    // Line(at.line) can be used.
    if (at.line >= LineCount()) InsertLine(LineCount());
    TextLine& line = Line(at.line);
    int32_t overwritten = 0;
    const bool overwrite = userInput && !EditHost().InsertionMode();
    if (overwrite) {
        // Overwriting stops short of the paragraph's terminator, so typing never joins two lines.
        // With 5 units in the line, the last a terminator, and the caret at offset 3, at most one
        // unit is replaced.
        const int32_t end = line.Count() - (line.EndsParagraph() ? 1 : 0);
        overwritten = std::clamp(end - at.offset, 0, int32_t(chars.size()));
    }
    if (userInput && maxChars > 0) {
        // Units about to be overwritten free their places. In a full field with maxChars 10,
        // replacing one unit leaves room for 10 - (10 - 1) = 1.
        const int32_t room = std::max(maxChars - (textLength - overwritten), 0);
        if (int32_t(chars.size()) > room) chars.resize(size_t(room));
        // After the cut to the available room, no more may be overwritten than will be inserted.
        overwritten = std::min(overwritten, int32_t(chars.size()));
    }
    if (chars.empty()) return false;
    if (overwritten) DeleteChars(at.line, at.offset, overwritten);
    InsertChars(at.line, at.offset, chars.data(), int32_t(chars.size()));
    const int32_t end = caret + int32_t(chars.size());
    // During an HTML import this path only moves the selection and the remembered one to the end
    // of the new text; it returns before the Relayout below.
    if (htmlImporting) {
        selectionAnchor = selectionCaret = rememberedAnchor = rememberedCaret = end;
        return true;
    }
    // The inserted terminators split the line; wrapped lines flow again from the line
    // before the caret's, whose end may now take a word of it.
    Relayout(std::max(at.line - 1, 0), 0);
    if (end != caret && !caretUpdateSuppressed) SetSelection(end, end, true, false, true);
    return true;
}

// Decodes the text into units by file version and hands them to ReplaceSelection, which applies
// the rules for user input when userInput is set.
bool TextFieldEngine::InsertText(const char* text, size_t length, bool userInput) {
    std::vector<uint16_t> units;
    if (fileVersion >= kFirstUnicodeVersion) {
        // UTF-8 never needs more UTF-16 units than it has bytes, so length is enough room; the
        // second resize trims to the number written.
        units.resize(length);
        units.resize(Utf8ToUtf16(text, length, reinterpret_cast<char16_t*>(units.data()), units.size()));
    } else {
        for (size_t i = 0; i < length; ++i) {
            const uint8_t byte = uint8_t(text[i]);
            // A lead byte takes the byte after it into the same unit. One at the very end of the
            // text has no partner and is kept as a unit of its own.
            if (i + 1 < length && EditHost().IsLeadByte(byte)) {
                units.push_back(uint16_t(byte << 8 | uint8_t(text[++i])));
            } else {
                units.push_back(byte);
            }
        }
    }
    return ReplaceSelection(units.data(), int32_t(units.size()), userInput);
}

// Removes the characters in [from, to), clamped to the text. An empty or reversed range does
// nothing.
void TextFieldEngine::DeleteRange(int32_t from, int32_t to) {
    from = std::clamp(from, 0, textLength);
    to = std::clamp(to, 0, textLength);
    if (from >= to || LineCount() == 0) return;
    const LinePosition first = PositionToLine(from);
    const LinePosition last = PositionToLine(to);
    if (first.line == last.line) {
        DeleteChars(first.line, first.offset, to - from);
    } else {
        // Across lines, the tail of the first line and the head of the last one go, then the whole
        // lines between them. Character deletions come first because removing lines would shift
        // the index of the last line. The end position may lie on a line past the last, which has
        // no head to delete.
        DeleteChars(first.line, first.offset, Line(first.line).Count() - first.offset);
        if (last.line < LineCount()) DeleteChars(last.line, 0, last.offset);
        RemoveLines(first.line + 1, std::min(last.line, LineCount()) - 1);
    }
    // The selection keeps to the text that is left.
    auto follow = [from, to](int32_t& p) { p = p >= to ? p - (to - from) : std::min(p, from); };
    // With 3 to 7 deleted, an end at 9 moves to 5, one at 5 drops to 3 and one at 2 stays.
    follow(selectionAnchor);
    follow(selectionCaret);
    // Every version flows again from the line before the first one touched: for the
    // oldest versions that gives the same lines as their one-line pass, and more safely.
    Relayout(std::max(first.line - 1, 0), 0);
}

// ---- keys ----------------------------------------------------------------------------

bool TextFieldEngine::IsSeparatorChar(uint16_t code) const {
    return IsParagraphEnd(code) || (code < 256 && (code == kSpace || code == kHyphen));
}

// Besides spaces, hyphens and paragraph ends, a character counts as a separator when a line may
// break after it. From version 6 this needs a following character; below it, the double-byte flag
// of either neighbour selects the break rule.
bool TextFieldEngine::IsWordSeparator(int32_t position) const {
    TextChar c;
    if (!GetCharAt(position, &c)) return false;
    if (IsSeparatorChar(c.code)) return true;
    TextChar next;
    const bool hasNext = GetCharAt(position + 1, &next);
    if (fileVersion >= kFirstUnicodeVersion)
        return hasNext && BreakAllowedLegacy(c.code, next.code, languageCode);
    const bool doubleByte = (charFormats[c.format].flags & TextStyle::kDoubleByte) ||
                            (hasNext && (charFormats[next.format].flags & TextStyle::kDoubleByte));
    return BreakAllowedCodePage(c.code, hasNext ? next.code : 0, doubleByte);
}

// Steps back over separators first, then over the word before them. Where only the spaces
// separate, "one two " from position 8 gives 7 and then 4, the start of "two".
int32_t TextFieldEngine::WordStartBefore(int32_t p) const {
    while (p > 0 && IsWordSeparator(p - 1)) --p;
    while (p > 0 && !IsWordSeparator(p - 1)) --p;
    return p;
}

int32_t TextFieldEngine::WordEndAfter(int32_t p) const {
    while (p < textLength && IsWordSeparator(p)) ++p;
    while (p < textLength && !IsWordSeparator(p)) ++p;
    TextChar c;
    // The scan stops on a separator. A space or hyphen is left in front of the caret, but any
    // other one, such as a character that allows a break after it or a paragraph end, is stepped
    // over.
    if (GetCharAt(p, &c) && c.code != kSpace && c.code != kHyphen) ++p;
    return std::min(p, textLength);
}

// Without control this also scrolls the field by a page, so it is more than a query. With control
// nothing scrolls: the result is the start of the first visible line or the end of the last.
int32_t TextFieldEngine::PagePosition(bool down, bool control) {
    const LinePosition at = PositionToLine(selectionCaret);
    const int32_t visible = CountVisibleLines();
    if (control) {
        if (!down) return LineToPosition(scroll, 0);
        const int32_t lastVisible = std::min(scroll + visible - 1, LineCount() - 1);
        return LineToPosition(lastVisible, Line(lastVisible).Count());
    }
    int32_t lines;
    if (down) {
        lines = visible;
        SetScroll(std::clamp(scroll + visible, 0, GetMaxScroll()));
    } else {
        SetScroll(std::clamp(scroll - visible, 0, GetMaxScroll()));
        // Paging up moves the caret by the number of lines visible after the scroll, paging down
        // by the number visible before it; the counts can differ.
        lines = CountVisibleLines();
    }
    const int32_t target = down ? at.line + lines : at.line - lines;
    if (target < 0) return 0;
    const int32_t last = LineCount() - 1;
    if (target >= last) return LineToPosition(last, at.offset);
    return LineToPosition(target, at.offset);
}

// Finds where a key takes the caret without changing the selection, though the page keys may
// scroll. Up and down keep the character offset in the line, not the horizontal place. Up from the
// first line goes to 0, down from the last to the end of the text.
int32_t TextFieldEngine::MovedPosition(const TextKey& key) {
    const int32_t caret = selectionCaret;
    const LinePosition at = PositionToLine(caret);
    switch (key.code) {
        case TextKeyCode::kLeft: return key.control ? WordStartBefore(caret) : std::max(caret - 1, 0);
        case TextKeyCode::kRight: return key.control ? WordEndAfter(caret) : std::min(caret + 1, textLength);
        case TextKeyCode::kHome: return key.control ? 0 : LineToPosition(at.line, 0);
        case TextKeyCode::kEnd:
            return key.control ? textLength : LineToPosition(at.line, at.line < LineCount() ? Line(at.line).Count() : 0);
        case TextKeyCode::kUp:
            if (key.control) return caret;
            return at.line == 0 ? 0 : LineToPosition(at.line - 1, at.offset);
        case TextKeyCode::kDown:
            if (key.control) return caret;
            return at.line + 1 >= LineCount() ? textLength : LineToPosition(at.line + 1, at.offset);
        case TextKeyCode::kPageUp: return PagePosition(false, key.control);
        case TextKeyCode::kPageDown: return PagePosition(true, key.control);
        default: return caret;
    }
}

void TextFieldEngine::MoveCaret(const TextKey& key) {
    if (!IsSelectable()) return;
    const int32_t low = std::min(selectionAnchor, selectionCaret);
    const int32_t high = std::max(selectionAnchor, selectionCaret);
    const bool horizontal = key.code == TextKeyCode::kLeft || key.code == TextKeyCode::kRight;
    // Left or right without shift collapses a selection to its edge instead of moving: with 3 to 7
    // selected, left gives 3 and right gives 7.
    if (!key.shift && horizontal && low != high) {
        const int32_t to = key.code == TextKeyCode::kLeft ? low : high;
        SetSelection(to, to, false, false, true);
        return;
    }
    const int32_t to = MovedPosition(key);
    // With shift the anchor stays and only the caret end moves, which extends or shrinks the
    // selection.
    SetSelection(key.shift ? selectionAnchor : to, to, false, false, true);
}

void TextFieldEngine::DeleteAndCollapse(int32_t from, int32_t to) {
    if (from >= to) return;
    DeleteRange(from, to);
    selectionAnchor = selectionCaret = from;
    ScrollCaretIntoView();
}

void TextFieldEngine::DeleteKey(bool forward) {
    if (!IsEditable()) return;
    int32_t from = std::min(selectionAnchor, selectionCaret);
    int32_t to = std::max(selectionAnchor, selectionCaret);
    // With nothing selected the range grows by one character in the key's direction. At either end
    // of the text it stays empty and DeleteAndCollapse returns without a change.
    if (from == to) {
        if (forward) to = std::min(from + 1, textLength);
        else from = std::max(from - 1, 0);
    }
    DeleteAndCollapse(from, to);
}

bool TextFieldEngine::TypeCharacter(int32_t code) {
    if (HasFlag(kReadOnly)) return false;
    uint16_t unit = uint16_t(code);
    if (fileVersion < kFirstUnicodeVersion) {
        // Below version 6 a double-byte character arrives as two calls. The lead byte is held and
        // reported as not consumed; the next call joins both, so 0x82 then 0xA0 becomes the unit
        // 0x82A0.
        if (pendingLeadByte < 0 && code >= 0 && code < 256 && EditHost().IsLeadByte(uint8_t(code))) {
            pendingLeadByte = code;
            return false;
        }
        if (pendingLeadByte >= 0) unit = uint16_t(pendingLeadByte << 8 | (code & 0xFF));
    }
    pendingLeadByte = -1;
    if (IsEditable()) ReplaceSelection(&unit, 1, true);
    // The key counts as consumed even if the restriction or length limit let nothing in.
    return true;
}

// Returns whether the field used the key up. Caret movement, copy, select all and insert act on
// the field or its host but still return false.
bool TextFieldEngine::HandleKey(const TextKey& key) {
    bool consumed = false;
    const bool password = HasFlag(kPassword);
    if (!key.special) {
        consumed = TypeCharacter(key.code);
    } else {
        switch (key.code) {
            case TextKeyCode::kLeft:
            case TextKeyCode::kRight:
            case TextKeyCode::kHome:
            case TextKeyCode::kEnd:
            case TextKeyCode::kUp:
            case TextKeyCode::kDown:
            case TextKeyCode::kPageUp:
            case TextKeyCode::kPageDown: MoveCaret(key); break;
            case TextKeyCode::kInsert: EditHost().ToggleInsertionMode(); break;
            case TextKeyCode::kDelete:
            case TextKeyCode::kBackspace:
                DeleteKey(key.code == TextKeyCode::kDelete);
                consumed = true;
                break;
            case TextKeyCode::kClear:
                if (!IsEditable()) break;
                DeleteAndCollapse(std::min(selectionAnchor, selectionCaret), std::max(selectionAnchor, selectionCaret));
                consumed = true;
                break;
            case TextKeyCode::kCut:
                if (password) break;
                Cut();
                consumed = true;
                break;
            case TextKeyCode::kCopy:
                if (!password) Copy();
                break;
            case TextKeyCode::kPaste:
                Paste();
                consumed = true;
                break;
            case TextKeyCode::kSelectAll:
                if (!IsSelectable()) break;
                SetSelection(0, textLength, false, false, true);
                hscroll = 0;
                break;
            case TextKeyCode::kEnter:
                // Enter inserts a line feed only in a multiline field that can be written to;
                // elsewhere it is left unconsumed.
                if (!HasFlag(kMultiline) || HasFlag(kReadOnly)) break;
                consumed = TypeCharacter(kLineFeed);
                break;
            case TextKeyCode::kSpace: consumed = TypeCharacter(kSpace); break;
            default: break;
        }
    }
    ScrollCaretIntoView();
    return consumed;
}

// ---- the clipboard -------------------------------------------------------------------

std::string TextFieldEngine::SelectionClipboardText() const {
    const int32_t low = std::min(selectionAnchor, selectionCaret);
    const int32_t high = std::max(selectionAnchor, selectionCaret);
    std::vector<uint16_t> units;
    for (int32_t p = low; p < high; ++p) {
        TextChar c;
        if (!GetCharAt(p, &c)) break;
        // Each paragraph end leaves as a carriage return and line feed pair, whichever terminator
        // the field holds, so the copied text can be longer than the selection.
        if (IsParagraphEnd(c.code)) {
            units.push_back(kCarriageReturn);
            units.push_back(kLineFeed);
        } else {
            units.push_back(c.code);
        }
    }
    return UnitsToText(units, fileVersion);
}

// An empty selection leaves the clipboard as it was. HandleKey tests kPassword before calling Copy
// or Cut; neither method tests it.
void TextFieldEngine::Copy() {
    if (selectionAnchor == selectionCaret) return;
    EditHost().SetClipboardText(SelectionClipboardText(), fileVersion);
}

void TextFieldEngine::Cut() {
    if (!IsEditable()) return;
    Copy();
    DeleteAndCollapse(std::min(selectionAnchor, selectionCaret), std::max(selectionAnchor, selectionCaret));
}

void TextFieldEngine::Paste() {
    if (!IsEditable() || !EditHost().ClipboardHasText()) return;
    std::string text = EditHost().ClipboardText(fileVersion);
    if (text.empty()) return;
    // A single-line field takes the pasted lines joined into one, with no space put between them.
    // If only line ends were pasted, InsertText receives an empty text.
    if (!HasFlag(kMultiline))
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }), text.end());
    // Pasted text counts as user input, so the restriction, maxChars and overwrite mode apply to
    // it as they do to typing.
    InsertText(text.data(), text.size(), true);
}

uint32_t TextFieldEngine::GetEditMenuFlags() {
    if (!IsSelectable()) return 0;
    const bool selection = selectionAnchor != selectionCaret;
    uint32_t flags = EditMenuFlag::kSelectAll;
    // A password field offers neither copy nor cut, since cut depends on the same test; clear
    // needs only a selection in an editable field.
    const bool copy = selection && !HasFlag(kPassword);
    if (copy) flags |= EditMenuFlag::kCopy;
    if (!IsEditable()) return flags;
    if (copy) flags |= EditMenuFlag::kCut;
    if (selection) flags |= EditMenuFlag::kClear;
    if (EditHost().ClipboardHasText()) flags |= EditMenuFlag::kPaste;
    return flags;
}
