// The conversion between the program's GB18030 text and UTF-8 consoles.
#include <gtest/gtest.h>

#include <string>

#include "text/converter.h"
#include "text/printable_text.h"
#include "text/text_checkers.h"

namespace {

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
    const char* broken_texts[] = {
        "\xD5\xC5",         "\xE5\xBC",         "\xC0\xAF",         "\xC1\xBF",         "\xE0\x9F\xBF",
        "\xF0\x8F\xBF\xBF", "\xED\xA0\x80",     "\xED\xBF\xBF",     "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        "\x80",             "a\xFF",            "\xE5" "a\xBC",      "\xF0\xA0\x80",
    };
    for (const char* broken : broken_texts) {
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

TEST(utf8_checker, judges_byte_by_byte)
{
    struct verdict {
        std::string bytes;
        bool valid;
    };
    const verdict cases[] = {
        {"", true},           {"abc", true},         {"张三", true},     {"\xF0\xA0\x80\x80", true},
        {"\xE5\xBC", false},  {"\x80", false},       {"\xC1\xBF", false}, {"\xE0\x9F\xBF", false},
        {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\xF5\x80\x80\x80", false},
        {"\xE5" "a\xBC", false},
    };
    for (const verdict& c : cases) {
        utf8_checker checker;
        for (char byte : c.bytes) checker.feed(static_cast<unsigned char>(byte));
        EXPECT_EQ(checker.valid(), c.valid) << testing::PrintToString(c.bytes);
    }
}

// Well-formed text, and whether it holds a control character (C0, DEL, C1).
struct text_verdict {
    std::string bytes;
    bool valid;
    bool control;
};

TEST(utf8_checker, finds_control_characters)
{
    const text_verdict cases[] = {
        {"a\x1b[D", true, true}, {"\x7F", true, true},     {std::string("a\0", 2), true, true},
        {"\xC2\x80", true, true}, {"\xC2\x9F", true, true}, {"\xC2\xA0", true, false},
        {"\xC3\x80", true, false}, {"张三", true, false},
    };
    for (const text_verdict& c : cases) {
        utf8_checker checker;
        for (char byte : c.bytes) checker.feed(static_cast<unsigned char>(byte));
        EXPECT_EQ(checker.valid(), c.valid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(checker.has_control(), c.control) << testing::PrintToString(c.bytes);
    }
}

TEST(gb18030_checker, judges_byte_by_byte)
{
    const text_verdict cases[] = {
        {"", true, false},
        {"abc", true, false},
        {"\xD5\xC5\xC8\xFD", true, false},          // 张三
        {"\x81\x40\xFE\xFE\xA1\x7E", true, false},  // the corners of the two-byte area
        {"\xB0\x80\xA8\x80", true, false},          // 皜 and █: 80 is a trail byte too
        {"\x95\x32\x82\x36", true, false},          // U+20000
        {"\x84\x31\xA4\x39", true, false},          // U+FFFF
        {"\x90\x30\x81\x30", true, false},          // U+10000
        {"\xE3\x32\x9A\x35", true, false},          // U+10FFFF
        {"\x81\x30\x84\x32", true, false},          // U+00A0
        {"\x81\x30\x81\x30", true, true},           // U+0080, a C1 control
        {"\x81\x30\x84\x31", true, true},           // U+009F
        {"a\x1b", true, true},
        {"\x7F", true, true},
        {"\xD5", false, false},
        {"\x80", false, false},
        {"\xFF", false, false},
        {"\xD5\x7F", false, false},
        {"\xD5\xFF", false, false},
        {"\xD5 ", false, false},
        {"\x81\x30\x81", false, false},
        {"\x81\x30\x20\x30", false, false},
        {"\x84\x31\xA5\x30", false, false},         // past U+FFFF, before the other planes
        {"\x8F\x39\xFE\x39", false, false},
        {"\xE3\x32\x9A\x36", false, false},         // past U+10FFFF
    };
    for (const text_verdict& c : cases) {
        gb18030_checker checker;
        for (char byte : c.bytes) checker.feed(static_cast<unsigned char>(byte));
        EXPECT_EQ(checker.valid(), c.valid) << testing::PrintToString(c.bytes);
        if (c.valid) {
            EXPECT_EQ(checker.has_control(), c.control) << testing::PrintToString(c.bytes);
        }
    }
}

TEST(printable_gb18030, marks_each_unsafe_byte)
{
    const std::pair<std::string, std::string> cases[] = {
        {"\xD5\xC5\xC8\xFD", "\xD5\xC5\xC8\xFD"},
        {"a\x1b[2Jb", "a?[2Jb"},
        {"\x07\x7F", "??"},
        {"\xD5", "?"},
        {"\xD5\x7F", "??"},
        {"\x80\xFF\xD5\xC5", "??\xD5\xC5"},
        {"\x81\x30\x81\x30x", "????x"},
        {"\x81\x30\x81", "?0?"},
        {"\x95\x32\x82\x36", "\x95\x32\x82\x36"},
        {"\xD5\xC5\x81\x36\xA4\x37\xC8\xFD", "\xD5\xC5????\xC8\xFD"},  // U+200B inside 张三
        {"\x84\x31\x95\x33\x84\x31\x95", "?????1?"},              // U+FEFF, then a cut one
    };
    for (const auto& c : cases) {
        std::string out;
        append_printable_gb18030(c.first, out);
        EXPECT_EQ(out, c.second) << testing::PrintToString(c.first);
    }
}

// A name as the system gives it, in UTF-8, shown in GB18030: '?' for each byte
// that is not UTF-8, and for each GB18030 byte of a control or invisible character.
TEST(printable_from_utf8, converts_and_marks_what_is_unsafe)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"ok.bin", "ok.bin"},
        {"\xE5\x90\x8D\xE5\x8D\x95.txt", "\xC3\xFB\xB5\xA5.txt"},  // 名单.txt
        {"\xF0\xA0\x80\x80", "\x95\x32\x82\x36"},                   // U+20000
        {"ok.bin\nother.bin", "ok.bin?other.bin"},
        {"a\x1b[2Jb\x7F", "a?[2Jb?"},
        {"a\xC2\x85z", "a????z"},          // U+0085, a C1 control: 81 30 81 35
        {"a\xE2\x80\x8Bz", "a????z"},     // U+200B: 81 36 A4 37
        {"a\xE2\x80\xAEz", "a????z"},     // U+202E
        {"a\xFFz", "a?z"},
        {"\xD5\xC5", "??"},                // GBK bytes are not UTF-8
        {"a\xE5\xBC", "a??"},              // a cut character
        {"\xC0\xAF", "??"},                // an overlong form
        {"\xED\xA0\x80", "???"},          // a surrogate
        {"\xE5\xBC" "a", "??a"},
    };
    utf8_bridge bridge;
    ASSERT_TRUE(bridge.usable());
    for (const auto& c : cases) {
        std::string out;
        append_printable_from_utf8(c.first, bridge, out);
        EXPECT_EQ(out, c.second) << testing::PrintToString(c.first);
    }
}

}  // namespace
