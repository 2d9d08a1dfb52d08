// Styles as text formats: each property's readings and what it leaves undefined.
#include "text/StyleFormat.h"

#include <gtest/gtest.h>

namespace {

using R = TextFormatRecord;

// Each row becomes a style of one property, and the whole mask is compared, so a row also proves
// that no other property was marked as defined. Values that can't be read leave the mask at 0. The
// display rows are the exception: they set their field without any bit in the mask.
TEST(StyleFormat, EachPropertyAndItsReadings) {
    struct Case {
        const char* name;
        const char* value;
        uint32_t defined;  // the mask it leaves
        // A pointer to member lets the table name the field to compare. For example, marginLeft
        // "-8" marks kLeftMargin and reads leftMargin as 0, while textIndent "-4" keeps its sign.
        int32_t R::*field;  // the value it sets, or none
        int32_t expected;
    } cases[] = {
        {"color", "#FF0080", R::kColor, &R::color, 0xFF0080},
        {"color", " #00ff00 ", R::kColor, &R::color, 0x00FF00},  // values keep their spaces
        {"color", "red", 0, nullptr, 0},
        {"color", "#FF00", 0, nullptr, 0},
        {"fontSize", "12px", R::kSize, &R::size, 12},
        {"fontSize", "20", R::kSize, &R::size, 20},
        {"fontSize", "0", 0, nullptr, 0},
        {"fontSize", "big", 0, nullptr, 0},
        {"fontStyle", "italic", R::kItalic, &R::italic, 1},
        {"fontStyle", "Normal", R::kItalic, &R::italic, 0},
        {"fontStyle", "oblique", 0, nullptr, 0},
        {"fontWeight", "BOLD", R::kBold, &R::bold, 1},
        {"fontWeight", "normal", R::kBold, &R::bold, 0},
        {"fontWeight", "700", 0, nullptr, 0},
        {"textDecoration", "underline", R::kUnderline, &R::underline, 1},
        {"textDecoration", "none", R::kUnderline, &R::underline, 0},
        {"textAlign", "Center", R::kAlign, &R::alignment, ParagraphStyle::kCenter},
        {"textAlign", "justify", R::kAlign, &R::alignment, ParagraphStyle::kJustify},
        {"textAlign", "middle", 0, nullptr, 0},
        {"marginLeft", "8px", R::kLeftMargin, &R::leftMargin, 8},
        {"marginLeft", "-8", R::kLeftMargin, &R::leftMargin, 0},  // margins are never negative
        {"marginRight", "3", R::kRightMargin, &R::rightMargin, 3},
        {"textIndent", "-4", R::kIndent, &R::indent, -4},
        {"leading", "2", R::kLeading, &R::leading, 2},
        {"kerning", "true", R::kKerning, &R::kerning, 1},
        {"kerning", "false", R::kKerning, &R::kerning, 0},
        {"kerning", "2", R::kKerning, &R::kerning, 1},
        {"kerning", "yes", 0, nullptr, 0},
        {"display", "inline", 0, &R::display, R::kDisplayInline},
        {"display", "none", 0, &R::display, R::kDisplayNone},
        {"display", "list-item", 0, &R::display, R::kDisplayBlock},
        {"font-size", "12", 0, nullptr, 0},  // only the script forms of the names
        {"width", "12", 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        const R r = TextFormatOfStyle({{c.name, c.value}});
        EXPECT_EQ(r.defined, c.defined) << c.name << ": " << c.value;
        if (c.field) EXPECT_EQ(r.*c.field, c.expected) << c.name << ": " << c.value;
    }
}

TEST(StyleFormat, FamiliesSpacingAndLaterProperties) {
    // Two properties in one style join their bits in the mask. The family list loses its quotes
    // and the space after the comma, and its generic name becomes _sans.
    R r = TextFormatOfStyle({{"fontFamily", "sans-serif, \"Times New Roman\""}, {"letterSpacing", "1.5px"}});
    EXPECT_EQ(r.defined, R::kFont | R::kLetterSpacing);
    EXPECT_EQ(r.font, "_sans,Times New Roman");
    EXPECT_DOUBLE_EQ(r.letterSpacing, 1.5);
    r = TextFormatOfStyle({{"letterSpacing", "wide"}});
    EXPECT_EQ(r.defined, 0u);
    // The sizes apply in order: 10, then 14 over it, then "none", which reads as no size and so
    // leaves 14.
    r = TextFormatOfStyle({{"fontSize", "10"}, {"fontSize", "14"}, {"fontSize", "none"}});
    EXPECT_EQ(r.size, 14) << "a later value that reads nothing keeps the earlier one";
}

TEST(StyleFormat, SelectorKeysFoldAsciiOnly) {
    EXPECT_EQ(StyleSelectorKey("A:Link"), "a:link");
    EXPECT_EQ(StyleSelectorKey(".Big"), ".big");
    // The bytes C3 89 are a capital E with an acute accent in UTF-8, and they come back unchanged.
    // The letter t after \x89 isn't a hex digit, so it ends the escape.
    EXPECT_EQ(StyleSelectorKey("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");
}

}  // namespace
