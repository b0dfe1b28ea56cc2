// Invisible characters (Unicode's Cf, Zl and Zp) in UTF-8 and in GB18030: found
// by both checkers, refused as typed text, shown as '?'.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "text/converter.h"
#include "text/printable_text.h"
#include "text/text_checkers.h"
#include "text/invisible_ranges.h"
#include "text/typed_text.h"

namespace {

std::string utf8_of(char32_t code_point)
{
    auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (code_point < 0x80) return std::string(1, byte(code_point));
    if (code_point < 0x800) return {byte(0xC0 | code_point >> 6), byte(0x80 | (code_point & 0x3F))};
    if (code_point < 0x10000) {
        return {byte(0xE0 | code_point >> 12), byte(0x80 | (code_point >> 6 & 0x3F)), byte(0x80 | (code_point & 0x3F))};
    }
    return {byte(0xF0 | code_point >> 18), byte(0x80 | (code_point >> 12 & 0x3F)),
            byte(0x80 | (code_point >> 6 & 0x3F)), byte(0x80 | (code_point & 0x3F))};
}

// The GB18030 form, as the platform's converter gives it.
std::string gb18030_of(char32_t code_point)
{
    utf8_bridge bridge;
    std::string out;
    EXPECT_TRUE(bridge.to_gb18030(utf8_of(code_point), out)) << std::hex << code_point;
    return out;
}

template <typename checker>
checker fed(const std::string& bytes)
{
    checker judge;
    for (char byte : bytes) judge.feed(static_cast<unsigned char>(byte));
    return judge;
}

std::string name_of(char32_t code_point)
{
    char name[16];
    std::snprintf(name, sizeof name, "U%04X", static_cast<unsigned>(code_point));
    return name;
}

struct character_case {
    char32_t code_point;
    bool invisible;
};

void PrintTo(const character_case& c, std::ostream* out)
{
    *out << name_of(c.code_point) << (c.invisible ? " invisible" : " visible");
}

class character : public testing::TestWithParam<character_case> {};

// Written from Unicode's data by hand, not from the generated table.
INSTANTIATE_TEST_SUITE_P(
    unicode, character,
    testing::Values(
        // Format characters, class Cf.
        character_case{0x00AD, true}, character_case{0x0600, true}, character_case{0x0605, true},
        character_case{0x061C, true}, character_case{0x06DD, true}, character_case{0x070F, true},
        character_case{0x180E, true}, character_case{0x200B, true}, character_case{0x200F, true},
        character_case{0x202A, true}, character_case{0x202E, true}, character_case{0x2060, true},
        character_case{0x2064, true}, character_case{0x2066, true}, character_case{0x206F, true},
        character_case{0xFEFF, true}, character_case{0xFFF9, true}, character_case{0xFFFB, true},
        character_case{0x110BD, true}, character_case{0x1D173, true}, character_case{0xE0001, true},
        character_case{0xE0020, true}, character_case{0xE007F, true},
        // The line and paragraph separators, Zl and Zp.
        character_case{0x2028, true}, character_case{0x2029, true},
        // Their neighbours and other characters that show, or take room.
        character_case{'a', false}, character_case{0x00A0, false}, character_case{0x00AC, false},
        character_case{0x00AE, false}, character_case{0x0606, false}, character_case{0x200A, false},
        character_case{0x2010, false}, character_case{0x2027, false}, character_case{0x202F, false},
        character_case{0x2065, false}, character_case{0x3000, false}, character_case{0x5F20, false},
        character_case{0xFEFE, false}, character_case{0xFFFC, false}, character_case{0xFFFD, false},
        character_case{0x20000, false}, character_case{0xE0000, false}, character_case{0xE0080, false},
        character_case{0x10FFFF, false}),
    [](const testing::TestParamInfo<character_case>& p) { return name_of(p.param.code_point); });

TEST_P(character, is_judged_alike_in_utf8_and_gb18030)
{
    const character_case& c = GetParam();
    EXPECT_EQ(is_invisible_code_point(c.code_point), c.invisible);
    // Between other characters, so that where a character ends is judged too.
    auto utf8 = fed<utf8_checker>("a" + utf8_of(c.code_point) + "\xE5\xBC\xA0");
    EXPECT_TRUE(utf8.valid());
    EXPECT_EQ(utf8.has_invisible(), c.invisible);
    EXPECT_FALSE(utf8.has_control());
    auto gb18030 = fed<gb18030_checker>("a" + gb18030_of(c.code_point) + "\xD5\xC5");
    EXPECT_TRUE(gb18030.valid());
    EXPECT_EQ(gb18030.has_invisible(), c.invisible);
    EXPECT_FALSE(gb18030.has_control());
}

TEST_P(character, is_refused_as_typed_text_when_invisible)
{
    const character_case& c = GetParam();
    for (bool utf8 : {true, false}) {
        typed_text_checker typed(utf8);
        for (char byte : utf8 ? utf8_of(c.code_point) : gb18030_of(c.code_point)) {
            typed.feed(static_cast<unsigned char>(byte));
        }
        EXPECT_EQ(typed.acceptable(), !c.invisible) << (utf8 ? "UTF-8" : "GB18030");
    }
}

// One '?' for each of its bytes, as a control character gets.
TEST_P(character, is_shown_as_one_mark_a_byte_when_invisible)
{
    const character_case& c = GetParam();
    std::string form = gb18030_of(c.code_point);
    std::string shown;
    append_printable_gb18030("x" + form + "y", shown);
    EXPECT_EQ(shown, "x" + (c.invisible ? std::string(form.size(), '?') : form) + "y");
}

// Binary search needs the tables in order; a range that touches the next one
// would mean the generator missed a merge.
TEST(invisible_tables, are_ascending_and_apart)
{
    const auto& ranges = invisible::code_point_ranges;
    for (std::size_t i = 0; i < std::size(ranges); ++i) {
        EXPECT_LE(ranges[i].first, ranges[i].last) << i;
        if (i > 0) {
            EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << i;
        }
    }
    const auto& forms = invisible::gb18030_forms;
    EXPECT_TRUE(std::adjacent_find(std::begin(forms), std::end(forms),
                                   [](std::uint32_t a, std::uint32_t b) { return a >= b; }) == std::end(forms));
}

// Every code point, through the platform's converter: the GB18030 checker,
// with its table of forms, says what the UTF-8 checker, with its ranges, says.
// (A few private-use code points have no GB18030 form in the converter.)
TEST(invisible_tables, agree_with_the_converter_on_every_code_point)
{
    utf8_bridge bridge;
    std::string gb18030;
    int disagreements = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // surrogates are no characters
        std::string utf8 = utf8_of(cp);
        gb18030.clear();
        if (!bridge.to_gb18030(utf8, gb18030)) continue;
        auto from_utf8 = fed<utf8_checker>(utf8);
        auto from_gb18030 = fed<gb18030_checker>(gb18030);
        ASSERT_TRUE(from_gb18030.valid()) << name_of(cp);
        bool agree = from_utf8.has_invisible() == from_gb18030.has_invisible() &&
                     from_utf8.has_control() == from_gb18030.has_control();
        if (!agree && ++disagreements <= 10) ADD_FAILURE() << name_of(cp);
    }
}

TEST(typed_text_checker, refuses_an_invisible_character_inside_a_token)
{
    const std::pair<bool, std::string> tokens[] = {
        {true, "\xE5\xBC\xA0\xE2\x80\x8B\xE4\xB8\x89"},  // 张, U+200B, 三
        {true, "abc\xEF\xBB\xBF"},                       // U+FEFF at the end
        {true, "\xE2\x80\xAE" "cba"},                    // U+202E, a right-to-left override
        {false, "\xD5\xC5\x81\x36\xA4\x37\xC8\xFD"},     // 张, U+200B, 三
        {false, "abc\x84\x31\x95\x33"},                  // U+FEFF
        {false, "\xE3\x32\x9A\x35\x81\x36\xA7\x31"},     // U+10FFFF, U+202E
    };
    for (const auto& [utf8, token] : tokens) {
        typed_text_checker typed(utf8);
        for (char byte : token) typed.feed(static_cast<unsigned char>(byte));
        EXPECT_FALSE(typed.acceptable()) << testing::PrintToString(token);
    }
}

}  // namespace
