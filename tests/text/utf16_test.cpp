// UTF-16 decoded to UTF-8 in either byte order, whatever blocks it comes in;
// a surrogate without its partner or an odd last byte is no UTF-16.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/utf16.h"

namespace {

// The bytes of units in that order.
std::string bytes_of(std::u16string_view units, utf16_order order)
{
    std::string bytes;
    for (char16_t unit : units) {
        char high = static_cast<char>(unit >> 8);
        char low = static_cast<char>(unit & 0xFF);
        bytes += order == utf16_order::big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// The text decoded from two pieces cut at cut; whole tells how it ended.
std::string decoded(const std::string& bytes, std::size_t cut, utf16_order order, bool& fine, bool& whole)
{
    utf16_decoder decoder(order);
    std::string utf8;
    fine = decoder.decode(std::string_view(bytes).substr(0, cut), utf8);
    fine = decoder.decode(std::string_view(bytes).substr(cut), utf8) && fine;
    whole = decoder.ended_whole();
    return utf8;
}

const utf16_order orders[] = {utf16_order::little_endian, utf16_order::big_endian};

TEST(utf16, marks_tell_the_order)
{
    EXPECT_EQ(utf16_marked_order("\xFF\xFE" "a"), utf16_order::little_endian);
    EXPECT_EQ(utf16_marked_order("\xFE\xFF"), utf16_order::big_endian);
    EXPECT_EQ(utf16_marked_order("\xEF\xBB\xBF"), utf16_order::none);
    EXPECT_EQ(utf16_marked_order("\xFF"), utf16_order::none);
    EXPECT_EQ(utf16_marked_order(""), utf16_order::none);
    EXPECT_EQ(utf16_marked_order(std::string("a\0", 2)), utf16_order::none);
}

struct text_case {
    std::u16string units;
    std::string utf8;
};

const text_case texts[] = {
    {u"", ""},
    {u"\uFEFF1001\t张三\r\n", "\xEF\xBB\xBF" "1001\t张三\r\n"},
    {u"é\u07FF\u0800\uFFFD\uFFFF", "\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD\xEF\xBF\xBF"},
    {u"\U00020000王\U0010FFFF\U00010000", "\xF0\xA0\x80\x80" "王" "\xF4\x8F\xBF\xBF\xF0\x90\x80\x80"},
    {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
};

TEST(utf16, decodes_to_utf8_cut_anywhere)
{
    for (const text_case& one : texts) {
        for (utf16_order order : orders) {
            std::string bytes = bytes_of(one.units, order);
            for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
                SCOPED_TRACE(one.utf8 + " cut at " + std::to_string(cut));
                bool fine = false;
                bool whole = false;
                EXPECT_EQ(decoded(bytes, cut, order, fine, whole), one.utf8);
                EXPECT_TRUE(fine);
                EXPECT_TRUE(whole);
            }
        }
    }
}

struct broken_case {
    std::u16string units;
    std::string extra;  // bytes after the units
    bool decodes;       // whether decode() still says yes: the fault is only at the end
};

const broken_case broken[] = {
    {u"a\xDC00" "b", "", false},    // a low surrogate first
    {u"a\xD800" "b", "", false},    // a high one followed by no low one
    {u"a\xD800\xD800", "", false},  // nor by another high one
    {u"\xDFFF", "", false},
    {u"ab\xD83D", "", true},  // the text ends after a high one
    {u"ab", "c", true},       // an odd last byte
};

TEST(utf16, a_lone_surrogate_or_an_odd_byte_is_no_utf16)
{
    for (const broken_case& one : broken) {
        for (utf16_order order : orders) {
            std::string bytes = bytes_of(one.units, order) + one.extra;
            for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
                SCOPED_TRACE("case " + std::to_string(&one - broken) + " cut at " + std::to_string(cut));
                bool fine = true;
                bool whole = true;
                decoded(bytes, cut, order, fine, whole);
                EXPECT_EQ(fine, one.decodes);
                EXPECT_FALSE(whole);
            }
        }
    }
}

}  // namespace
