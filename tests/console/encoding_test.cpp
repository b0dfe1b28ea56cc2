// The conversion between the program's GB18030 text and UTF-8 consoles.
#include <gtest/gtest.h>

#include <string>

#include "console/encoding.h"

namespace {

// what becomes the test's name suffix through the lambda below, so it must be unique and hold only
// letters, digits and underscores.
struct conversion_case {
    const char* what;
    std::string gb18030;
    std::string utf8;
};

class conversion : public testing::TestWithParam<conversion_case> {};

TEST_P(conversion, goes_both_ways)
{
    utf8_bridge bridge;
    ASSERT_TRUE(bridge.usable());
    std::string to_utf8, to_gb18030;
    bridge.to_utf8(GetParam().gb18030, to_utf8);
    EXPECT_EQ(to_utf8, GetParam().utf8);
    // ASSERT, not EXPECT: the text compared next means nothing if the conversion was refused.
    ASSERT_TRUE(bridge.to_gb18030(GetParam().utf8, to_gb18030));
    EXPECT_EQ(to_gb18030, GetParam().gb18030);
}

INSTANTIATE_TEST_SUITE_P(
    texts, conversion,
    testing::Values(conversion_case{"ascii", "abc 123\t\n", "abc 123\t\n"},
                    conversion_case{"gbk", "\xD5\xC5\xC8\xFD", "张三"},
                    conversion_case{"box", "\xA9\xB0\xA9\xA4", "┌─"},
                    // 𠀀 (U+20000) is not in GBK: GB18030 gives it four bytes.
                    conversion_case{"four_bytes", "\x95\x32\x82\x36", "\xF0\xA0\x80\x80"},
                    conversion_case{"euro", "\xA2\xE3", "€"}),
    [](const testing::TestParamInfo<conversion_case>& p) { return p.param.what; });

TEST(conversion_to_gb18030, refuses_what_is_not_utf8)
{
    utf8_bridge bridge;
    // In order: a two-byte lead followed by no continuation byte, a character cut short, an
    // overlong slash, the surrogate U+D800, U+110000 just past the last code point, and a byte
    // that starts nothing.
    for (const char* broken : {"\xD5\xC5", "\xE5\xBC", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xFF"}) {
        std::string out;
        EXPECT_FALSE(bridge.to_gb18030(broken, out)) << broken;
    }
}

TEST(conversion_to_utf8, marks_bytes_that_are_not_gb18030)
{
    utf8_bridge bridge;
    std::string out;
    // The literal is split because \xFF would otherwise take the b as a third hex digit. FF starts
    // no character and D5 lacks its second byte; each gives one question mark.
    bridge.to_utf8("a\xFF" "b\xD5", out);
    EXPECT_EQ(out, "a?b?");
}

TEST(utf8_checker, judges_byte_by_byte)
{
    struct verdict {
        std::string bytes;
        bool valid;
    };
    // C1 BF and E0 9F BF are overlong forms of U+007F and U+07FF. In the last case the a breaks
    // off the character E5 began.
    const verdict cases[] = {
        {"", true},           {"abc", true},         {"张三", true},     {"\xF0\xA0\x80\x80", true},
        {"\xE5\xBC", false},  {"\x80", false},       {"\xC1\xBF", false}, {"\xE0\x9F\xBF", false},
        {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\xF5\x80\x80\x80", false},
        {"\xE5" "a\xBC", false},
    };
    for (const verdict& c : cases) {
        // A new checker for each case, since its state carries over from byte to byte; valid() is
        // asked only after the last one, when a cut character shows.
        utf8_checker checker;
        for (char byte : c.bytes) checker.feed(static_cast<unsigned char>(byte));
        EXPECT_EQ(checker.valid(), c.valid) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
