// The judges of text, fed a byte at a time.
#include <gtest/gtest.h>

#include <string>

#include "text/text_checkers.h"

namespace {

// Each case gets a new checker, since what it has been fed carries over from byte to byte. The
// verdict is asked for only after the last byte, so E5 BC must fail for ending inside a character,
// though neither byte is wrong in its place.
TEST(utf8_checker, judges_byte_by_byte)
{
    struct verdict {
        std::string bytes;
        bool valid;
    };
    // The broken rows sit just past a limit: C1 BF would be U+007F in two bytes, E0 9F BF U+07FF
    // in three, ED A0 80 the surrogate U+D800, F4 90 80 80 U+110000. In the last row the literal
    // is split because a is a hex digit and would join the escape.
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
    // The length given with a\0 keeps the NUL in the text; without it the string would end before
    // it. C2 80 and C3 80 share their second byte, yet only the first is a control, so neither
    // byte decides alone.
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
    // Between U+0080 and U+009F the four-byte forms run in step with the code points, the last
    // byte counting ten: 81 30 84 31 is 3 * 10 + 1 = 31 past U+0080, so U+009F, and the next one,
    // 84 32, is already U+00A0.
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
        // The control column means something only in valid rows; the false in the others is never
        // compared.
        if (c.valid) {
            EXPECT_EQ(checker.has_control(), c.control) << testing::PrintToString(c.bytes);
        }
    }
}

}  // namespace
