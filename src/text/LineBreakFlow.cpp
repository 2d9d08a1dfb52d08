// Re-flow of a word-wrap field: characters move between neighbouring lines until
// every line fits its text area, in the form the field's file version selects.
#include <algorithm>

#include "text/LineBreak.h"
#include "text/TextField.h"

namespace {

constexpr uint16_t kSpace = 32;
constexpr uint16_t kNoBreakSpace = 160;

bool IsSpace(uint16_t c) { return c == kSpace || c == kNoBreakSpace; }

}  // namespace

// Index names the character before the break. The last character is tested against 0, and an index
// outside the line allows no break. The double-byte flag comes from the format of that character,
// not of the one after it.
bool TextFieldEngine::BreakAllowedAt(int32_t line, int32_t index) const {
    const TextLine& l = Line(line);
    if (index < 0 || index >= l.Count()) return false;
    const TextChar& a = l.chars[size_t(index)];
    const uint16_t b = index + 1 < l.Count() ? l.chars[size_t(index + 1)].code : 0;
    const bool doubleByte = (charFormats[a.format].flags & TextStyle::kDoubleByte) != 0;
    return BreakAllowed(BreakRuleForVersion(fileVersion), a.code, b, languageCode, doubleByte);
}

// A starting guess for the reflow, not a limit. 0 stands for no estimate, and the integer division
// can also give it; both reflow forms then start from the far end of the line.
int32_t TextFieldEngine::AverageCharWidth(int32_t line) {
    if (line < 0 || line >= LineCount() || !HasFlag(kWordWrap) || Line(line).chars.empty()) return 0;
    return MeasureLineX(line, 0, Line(line).Count(), true, true) / Line(line).Count();
}

void TextFieldEngine::SplitLine(int32_t line, int32_t at) {
    TextLine& l = Line(line);
    // The tail is copied before DeleteChars removes it from the line. With at equal to the count,
    // the new line is empty.
    std::vector<TextChar> rest(l.chars.begin() + at, l.chars.end());
    DeleteChars(line, at, l.Count() - at);
    InsertLine(line + 1);
    InsertChars(line + 1, 0, rest.data(), static_cast<int32_t>(rest.size()));
}

// Step 2 of both forms, for a line that needs no break: split after an inner
// terminator, end at a final one, else take in the next line. Returns whether the
// same line is to be processed again.
bool TextFieldEngine::JoinOrEnd(int32_t* line) {
    TextLine& l = Line(*line);
    for (int32_t i = 0; i + 1 < l.Count(); ++i) {
        if (IsParagraphEnd(l.chars[size_t(i)].code)) {
            // The terminator stays on the first line. The scan leaves out the last character, as a
            // terminator there needs no split.
            SplitLine(*line, i + 1);
            ++*line;
            return true;
        }
    }
    if (l.EndsParagraph()) {
        // A terminator on the last line opens an empty line after it, which the caller's loop then
        // visits.
        if (*line == LineCount() - 1) InsertLine(*line + 1);
        ++*line;
        return false;
    }
    if (*line + 1 < LineCount()) {
        // Copied first, because RemoveLines drops the line that holds these characters. The line
        // number stays, so the next pass measures the joined line and may split it again.
        std::vector<TextChar> next = Line(*line + 1).chars;
        RemoveLines(*line + 1, *line + 1);
        InsertChars(*line, Line(*line).Count(), next.data(), static_cast<int32_t>(next.size()));
        return true;
    }
    ++*line;
    return false;
}

bool TextFieldEngine::ReflowCurrent(int32_t* line, int32_t average) {
    const int32_t n = *line;
    const int32_t c = Line(n).Count();
    if (c > 0 && HasFlag(kWordWrap) && !textArea.IsEmpty()) {
        const int32_t start = std::min(textArea.xmin + LeftMarginPart(n), textArea.xmax);
        // Including start keeps the width from going negative when the margins leave no room.
        const int32_t limit = std::max({LineRightLimit(n), textArea.xmin, start});
        int32_t terminator = c - 1;
        for (int32_t i = 0; i < c; ++i)
            if (IsParagraphEnd(Line(n).chars[size_t(i)].code)) {
                terminator = i;
                break;
            }
        int32_t estimate = terminator;
        if (average > 0) {
            // Turns the width into a likely last index: width 100 and average 9 give q = 11 and
            // index 10. A q of 0, or a guess past the end, starts from the terminator instead.
            const int32_t q = (limit - start) / average;
            estimate = q - 1 == 0 ? 1 : q - 1;
            if (q == 0 || estimate >= c) estimate = terminator;
        }
        estimate = std::clamp(estimate, 0, c - 1);
        auto prefixEnd = [&](int32_t k) { return MeasureLineX(n, 0, k + 1, false, true); };
        int32_t k = estimate;
        bool found = false;
        // Looks back from the estimate for a break. With none, k stays at the estimate, inside a
        // word.
        for (int32_t i = estimate; i >= 0; --i)
            if (BreakAllowedAt(n, i)) {
                k = i;
                found = true;
                break;
            }
        int32_t endX = prefixEnd(k);
        bool moved = false;
        // Too wide: steps back break by break, then character by character. It stops at index 0,
        // so a line keeps at least one character and the reflow moves on.
        if (endX > limit) {
            if (found) {
                for (int32_t i = k - 1; i >= 0 && endX > limit; --i)
                    if (BreakAllowedAt(n, i)) {
                        k = i;
                        endX = prefixEnd(k);
                    }
            }
            while (endX > limit && k > 0) endX = prefixEnd(--k);
        } else {
            bool exhausted = true;
            // Room is left: moves forward one break at a time while the next piece still fits.
            // exhausted stays true when no break is left before the terminator, and the rest of
            // the paragraph is then tried as a whole.
            while (endX < limit) {
                int32_t next = -1;
                for (int32_t i = k + 1; i <= terminator; ++i)
                    if (BreakAllowedAt(n, i)) {
                        next = i;
                        break;
                    }
                if (next < 0) break;
                const int32_t nextEnd = prefixEnd(next);
                if (nextEnd > limit) {
                    exhausted = false;
                    break;
                }
                k = next;
                endX = nextEnd;
                moved = true;
            }
            if ((exhausted || endX == limit) && k < terminator && prefixEnd(terminator) < limit) {
                k = terminator;
                moved = true;
            }
        }
        // A word with no usable break is filled up to the limit from version 9. Version 8 cuts it
        // at the estimate.
        if (fileVersion >= 9 && !found && !moved) {
            while (k + 1 <= terminator && prefixEnd(k + 1) < limit) ++k;
        }
        // Spaces after the cut stay on this line even beyond the limit, with one terminator behind
        // them. For "ab", two spaces, a terminator and "cd", k = 1 gives split = 5, so the next
        // line starts at "c".
        int32_t split = k + 1;
        while (split < c && IsSpace(Line(n).chars[size_t(split)].code)) ++split;
        if (split < c && IsParagraphEnd(Line(n).chars[size_t(split)].code)) ++split;
        if (split < c) {
            SplitLine(n, split);
            ++*line;
            return true;
        }
    }
    return JoinOrEnd(line);
}

bool TextFieldEngine::ReflowLegacy(int32_t* line, int32_t average) {
    const int32_t n = *line;
    const int32_t c = Line(n).Count();
    if (c > 0 && HasFlag(kWordWrap) && !textArea.IsEmpty()) {
        const int32_t start = std::min(textArea.xmin + LeftMarginPart(n), textArea.xmax);
        // Unlike the current form, start is left out here, so the width can be negative; the clamp
        // below then makes the estimate 0.
        const int32_t limit = std::max(LineRightLimit(n), textArea.xmin);
        int32_t estimate = c - 1;
        if (average > 0) {
            const int32_t q = (limit - start) / average;
            estimate = q - 1 == 0 ? 1 : q - 1;
            if (q == 0) estimate = c - 1;
        }
        estimate = std::clamp(estimate, 0, c - 1);
        // Takes an exclusive end, so k is tested as k + 1. Reaching the limit exactly still fits.
        auto fits = [&](int32_t end) { return MeasureLineX(n, 0, end, false, true) <= limit; };
        auto previousBreak = [&](int32_t before) {
            for (int32_t i = before - 1; i >= 0; --i)
                if (BreakAllowedAt(n, i)) return i;
            return -1;
        };
        bool terminatorEarly = false;
        for (int32_t i = 0; i <= estimate; ++i)
            if (IsParagraphEnd(Line(n).chars[size_t(i)].code)) terminatorEarly = true;
        int32_t k = estimate;
        bool found = terminatorEarly;
        if (!terminatorEarly) {
            const int32_t b = previousBreak(estimate);
            if (b >= 0) {
                k = b;
                found = true;
            }
        }
        if (!fits(k + 1)) {
            int32_t end = k + 1;
            bool firstCut = true;
            while (end > 0 && !fits(end)) {
                // The break character becomes the exclusive end, so it is left out of the measured
                // part. In "ab cd efgh" a break at index 5 gives end = 5 and k = 4, and the split
                // below puts the space back on this line.
                const int32_t earlier = found ? previousBreak(end - 1) : -1;
                if (earlier >= 0) {
                    end = earlier;
                } else {
                    found = false;
                    // Without a break the first cut drops two characters and later ones drop one:
                    // 10, 8, 7, 6.
                    end -= firstCut ? 2 : 1;
                    firstCut = false;
                }
                if (end > 0 && fits(end)) k = end - 1;
            }
            if (end <= 0) k = 0;
        } else {
            while (k < c - 1) {
                int32_t next = -1;
                for (int32_t i = k + 1; i < c - 1; ++i)
                    if (IsParagraphEnd(Line(n).chars[size_t(i)].code) || BreakAllowedAt(n, i)) {
                        next = i;
                        break;
                    }
                // With no break ahead the line grows by single characters; a cut left inside a
                // word is moved back below.
                const int32_t candidate = next >= 0 ? next : k + 1;
                if (!fits(candidate + 1)) break;
                k = candidate;
                if (IsParagraphEnd(Line(n).chars[size_t(k)].code)) break;
            }
        }
        int32_t split;
        const uint16_t after = k + 1 < c ? Line(n).chars[size_t(k + 1)].code : 0;
        if (k >= c - 1) {
            // The whole line fits: nothing moves (an earlier break would split a line
            // that needs none).
            split = c;
        } else if (after == kSpace || after == kLineFeed) {
            // Just one space or line feed stays behind, where the current form keeps a whole run
            // of spaces.
            split = std::min(k + 2, c);
        } else if (BreakAllowedAt(n, k) || IsParagraphEnd(Line(n).chars[size_t(k)].code)) {
            split = k + 1;
        } else {
            // The cut fell inside a word: goes back to the last break before it, or cuts here when
            // there is none.
            const int32_t earlier = previousBreak(k);
            split = earlier >= 0 ? earlier + 1 : k + 1;
        }
        if (split < c) {
            SplitLine(n, split);
            ++*line;
            return true;
        }
    }
    return JoinOrEnd(line);
}

void TextFieldEngine::Relayout(int32_t firstLine, int32_t linesToKeep) {
    firstLine = std::clamp(firstLine, 0, std::max(LineCount() - 1, 0));
    // Measured once, before lines change, and reused for all of them, as it just sets where each
    // search starts.
    const int32_t average = AverageCharWidth(firstLine);
    // Every step either moves on or takes in a following line, so this bound is never
    // reached by a sound field; it keeps a broken measurer from looping for ever.
    int64_t budget = 8 * (int64_t(textLength) + LineCount()) + 64;
    int32_t n = firstLine;
    // LineCount is read anew on each pass because splits and joins change it. The last linesToKeep
    // lines are not started on, though a line before them can still take them in.
    while (n < LineCount() - linesToKeep && budget-- > 0) {
        if (fileVersion >= 8) ReflowCurrent(&n, average);
        else ReflowLegacy(&n, average);
    }
    // Sizes found for the old lines no longer hold.
    widestLine = largestHeight = -1;
    autoSizeCurrent = false;
}
