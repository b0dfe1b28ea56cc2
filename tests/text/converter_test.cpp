// The conversion between the program's GB18030 text and UTF-8 consoles.
#include <gtest/gtest.h>

#include <string>

#include "random_text.h"
#include "text/converter.h"

namespace {

struct conversion_case {
    const char* what;
    std::string gb18030;
    std::string utf8;
};

// Kept in the same namespace as its type, since googletest finds it by argument-dependent lookup;
// the case's name then stands in the output instead of its bytes.
void PrintTo(const conversion_case& c, std::ostream* out)
{
    *out << c.what;
}

class conversion : public testing::TestWithParam<conversion_case> {};

TEST_P(conversion, goes_both_ways)
{
    utf8_bridge bridge;
    // Ends the test here when there is no working converter, so that the comparisons below speak
    // of the conversion alone.
    ASSERT_TRUE(bridge.usable());
    std::string to_utf8, to_gb18030;
    bridge.to_utf8(GetParam().gb18030, to_utf8);
    EXPECT_EQ(to_utf8, GetParam().utf8);
    ASSERT_TRUE(bridge.to_gb18030(GetParam().utf8, to_gb18030));
    EXPECT_EQ(to_gb18030, GetParam().gb18030);
}

// The last argument makes each case's name a part of the test's name, so the names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    texts, conversion,
    testing::Values(conversion_case{"ascii", "abc 123\t\n", "abc 123\t\n"},
                    conversion_case{"gbk", "\xD5\xC5\xC8\xFD", "张三"},
                    conversion_case{"box", "\xA9\xB0\xA9\xA4", "┌─"},
                    // 𠀀 (U+20000) is not in GBK: GB18030 gives it four bytes.
                    conversion_case{"four_bytes", "\x95\x32\x82\x36", "\xF0\xA0\x80\x80"},
                    conversion_case{"euro", "\xA2\xE3", "€"}),
    [](const testing::TestParamInfo<conversion_case>& p) { return p.param.what; });

// A typed field and a long text take different ways through the converter:
// each case is tried alone and after enough ASCII to make it long.
const std::string long_lead(70, 'a');

TEST_P(conversion, goes_the_same_way_in_long_text)
{
    utf8_bridge bridge;
    std::string to_gb18030;
    ASSERT_TRUE(bridge.to_gb18030(long_lead + GetParam().utf8, to_gb18030));
    EXPECT_EQ(to_gb18030, long_lead + GetParam().gb18030);
}

TEST(conversion_to_gb18030, refuses_what_is_not_utf8)
{
    utf8_bridge bridge;
    // Among them are overlong forms (E0 9F BF would be U+07FF, which fits in two bytes),
    // surrogates (ED A0 80 is U+D800), a value past U+10FFFF (F4 90 80 80 is U+110000) and cut
    // characters. The literal with E5 is split because the a after it would be read as one more
    // hex digit.
    const char* broken_texts[] = {
        "\xD5\xC5",         "\xE5\xBC",         "\xC0\xAF",         "\xC1\xBF",         "\xE0\x9F\xBF",
        "\xF0\x8F\xBF\xBF", "\xED\xA0\x80",     "\xED\xBF\xBF",     "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        "\x80",             "a\xFF",            "\xE5" "a\xBC",      "\xF0\xA0\x80",
    };
    for (const char* broken : broken_texts) {
        // The broken bytes stand alone, at the end of a long text and at its start, where ASCII
        // rather than the text's end follows a cut character.
        for (const std::string& text : {std::string(broken), long_lead + broken, broken + long_lead}) {
            std::string out;
            EXPECT_FALSE(bridge.to_gb18030(text, out)) << testing::PrintToString(text);
        }
    }
}

TEST(conversion_to_gb18030, a_refused_text_leaves_the_next_one_whole)
{
    utf8_bridge bridge;
    std::string out;
    // The first two of the three bytes of 张: if they stayed pending in the bridge, they would
    // spoil the next conversion.
    EXPECT_FALSE(bridge.to_gb18030("\xE5\xBC", out));
    out.clear();
    ASSERT_TRUE(bridge.to_gb18030("张三", out));
    EXPECT_EQ(out, "\xD5\xC5\xC8\xFD");
}

TEST(conversion_to_utf8, marks_bytes_that_are_not_gb18030)
{
    utf8_bridge bridge;
    std::string out;
    bridge.to_utf8("a\xFF" "b\xD5", out);
    EXPECT_EQ(out, "a?b?");
}

// Short text takes another way through the converter than the plain one:
// texts of every length up to past that limit, well-formed or not.
void expect_the_ways_agree(const utf8_bridge& bridge, const std::string& text)
{
    // Both start from the same byte, so a way that overwrites its output instead of appending
    // shows up.
    std::string fast = "x", plainly = "x";
    bool converted = bridge.to_gb18030(text, fast);
    ASSERT_EQ(converted, plain::to_gb18030(bridge, text, plainly)) << hex_of(text);
    // After a refusal only the verdicts must agree; what is left in the outputs is not compared.
    if (converted) {
        ASSERT_EQ(fast, plainly) << hex_of(text);
    }
}

TEST(conversion_to_gb18030, the_short_way_agrees_with_the_plain_way)
{
    utf8_bridge bridge;
    ASSERT_TRUE(bridge.usable());
    const std::string chinese_64 = std::string(21 * 3, 'a') + "\xE4\xB8\xAD";  // 66 bytes, also cut
    // Cutting the 66 bytes to 64 or 65 leaves one or two bytes of the last character, both
    // malformed; 62 or 63 letters and C2 80 make whole texts of 64 and 65 bytes.
    const std::string cases[] = {
        "", std::string(1, '\0'), "\xC2\x80", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF", "\xEE\x80\x80",
        "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF", "\xE4\xB8", std::string(64, 'a'), std::string(65, 'a'),
        chinese_64.substr(0, 64), chinese_64.substr(0, 65), chinese_64, std::string(62, 'a') + "\xC2\x80", std::string(63, 'a') + "\xC2\x80",
    };
    for (const std::string& text : cases) {
        expect_the_ways_agree(bridge, text);
        // A fatal failure in the helper returns only from the helper, so the loop has to stop
        // itself.
        if (HasFatalFailure()) return;
    }
    std::uint64_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    random_text random(seed);
    for (int i = 0; i < generated_texts && !HasFailure(); ++i) {
        // Of every four texts two are well-formed UTF-8, one (i = 1, 5, ...) is of the utf8 kind
        // and one (i = 3, 7, ...) of a kind drawn at random.
        text_kind kind = i % 2 == 0 ? text_kind::well_formed_utf8 : i % 4 == 1 ? text_kind::utf8 : random.any_kind();
        expect_the_ways_agree(bridge, random.text(random.short_length(), kind));
    }
}

}  // namespace
