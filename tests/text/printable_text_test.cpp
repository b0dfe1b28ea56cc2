// Text made safe to show.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "text/converter.h"
#include "text/printable_text.h"

namespace {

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
