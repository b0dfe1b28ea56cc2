// The columns a terminal gives texts, in UTF-8 and in GB18030.
#include <gtest/gtest.h>

#include <string>

#include "text/converter.h"
#include "text/display_width.h"

namespace {

std::string as_gb18030(const std::string& utf8)
{
    utf8_bridge bridge;
    std::string gb18030;
    EXPECT_TRUE(bridge.usable() && bridge.to_gb18030(utf8, gb18030)) << utf8;
    return gb18030;
}

struct width_case {
    const char* text;  // UTF-8
    std::size_t width;
};

TEST(display_width, counts_two_columns_for_wide_and_full_width_characters_in_both_encodings)
{
    const width_case cases[] = {
        {"", 0},
        {"Alice", 5},
        {"a@b.c 13800000000", 17},
        {"张三", 4},
        {"李小龙", 6},
        {"欧阳娜娜", 8},
        {"ＡＢＣ１２３", 12},     // full-width forms (F)
        {"Ａb", 3},
        {"北京，上海。", 12},     // full-width and CJK punctuation
        {"𠀀", 2},                // U+20000: four bytes in GB18030
        {"王𠀀明", 6},
        {"㐀", 2},                // U+3400, an extension A character: four bytes in GB18030
        {"龘", 2},                // in GBK
        {"𪚥", 2},                // U+2A6A5
        {"한글", 4},              // Hangul
        {"·—é€", 4},             // ambiguous and narrow: one column each
        {"№", 1},
        {"ｶﾞ", 2},               // half-width forms (H): one each
    };
    for (const width_case& c : cases) {
        EXPECT_EQ(utf8_display_width(c.text), c.width) << c.text;
        EXPECT_EQ(gb18030_display_width(as_gb18030(c.text)), c.width) << c.text;
        EXPECT_EQ(display_width(c.text, true), c.width) << c.text;
    }
}

TEST(display_width, takes_four_byte_gb18030_forms_whole)
{
    EXPECT_EQ(gb18030_display_width("\x95\x32\x82\x36"), 2u);          // U+20000
    EXPECT_EQ(gb18030_display_width("\x81\x39\xEE\x39"), 2u);          // U+3400
    EXPECT_EQ(gb18030_display_width("\x81\x30\x81\x30"), 1u);          // U+0080
    EXPECT_EQ(gb18030_display_width("a\x95\x32\x82\x36z"), 4u);
}

TEST(display_width, counts_a_column_for_each_byte_that_starts_no_character)
{
    const struct {
        const char* text;
        std::size_t width;
    } cases[] = {
        {"\x81", 1}, {"\xFF", 1}, {"\x80", 1}, {"\xD5", 1}, {"\x95\x32", 2}, {"\x95\x32\x82", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gb18030_display_width(c.text), c.width) << c.text;
        EXPECT_EQ(utf8_display_width(c.text), c.width) << c.text;
    }
    EXPECT_EQ(utf8_display_width("\xE5\xBC"), 2u);  // 张 cut short
}

// The two tables say the same of every character the converter takes: the
// one by code point and the one by GB18030 form. (glibc's converter, of
// GB18030-2022, takes none of the private-use characters that edition gave
// forms of their own to.)
TEST(display_width, the_tables_agree_on_every_character)
{
    utf8_bridge bridge;
    ASSERT_TRUE(bridge.usable());
    std::string utf8, gb18030;
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        utf8.clear();
        if (cp < 0x800) {
            utf8 += static_cast<char>(0xC0 | cp >> 6);
        } else if (cp < 0x10000) {
            utf8 += static_cast<char>(0xE0 | cp >> 12);
            utf8 += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | cp >> 18);
            utf8 += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            utf8 += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        }
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        gb18030.clear();
        if (!bridge.to_gb18030(utf8, gb18030)) {
            EXPECT_TRUE(cp >= 0xE000 && cp <= 0xF8FF) << std::hex << cp << " not converted";
            continue;
        }
        std::size_t expected = is_wide_code_point(cp) ? 2 : 1;
        ASSERT_EQ(utf8_display_width(utf8), expected) << std::hex << cp;
        ASSERT_EQ(gb18030_display_width(gb18030), expected) << std::hex << cp;
    }
}

}  // namespace
