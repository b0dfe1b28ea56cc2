// The reading conventions at the console: tokens, integers, characters and
// discarding the rest of a line, over in-memory streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/console.h"
#include "memory_console.h"

namespace {

using console_test::memory_console;
using console_test::read_one_token;

class reader : public testing::TestWithParam<std::size_t> {};

TEST_P(reader, discard_after_a_number_takes_the_rest_of_the_line)
{
    memory_console console("3 1001\n7\n", GetParam());
    int value = 0;
    ASSERT_TRUE(read_integer(value));
    EXPECT_EQ(value, 3);
    discard_pending_input();
    ASSERT_TRUE(read_integer(value));
    EXPECT_EQ(value, 7);
}

TEST_P(reader, discard_after_a_read_that_took_nothing_still_takes_the_line)
{
    memory_console console("abc\n5\n", GetParam());
    int value = 0;
    EXPECT_FALSE(read_integer(value));
    discard_pending_input();
    ASSERT_TRUE(read_integer(value));
    EXPECT_EQ(value, 5);
}

TEST_P(reader, discard_after_a_character_that_ended_the_line_waits_for_nothing)
{
    memory_console console("\nnext\n", GetParam());
    EXPECT_EQ(read_character(), '\n');
    discard_pending_input();
    EXPECT_EQ(read_character(), 'n');
    discard_pending_input();
    EXPECT_THROW(read_character(), end_of_input);
}

TEST_P(reader, a_token_skips_blank_lines_and_keeps_the_rest_of_its_line)
{
    memory_console console("\n\n \t\r\v\f1001 abc\n", GetParam());
    EXPECT_EQ(read_one_token(), "1001");
    EXPECT_EQ(read_one_token(), "abc");
}

TEST_P(reader, bytes_from_0x80_up_are_never_white_space)
{
    // 0x85 and 0xA0 are white space in some locales; in GBK they are parts of characters.
    memory_console console("\xA0\x85\xD5\xC5 x\n", GetParam());
    EXPECT_EQ(read_one_token(), "\xA0\x85\xD5\xC5");
}

TEST_P(reader, a_token_of_19_bytes_fits_and_a_longer_one_is_asked_for_again)
{
    memory_console console("1234567890123456789012 rest\n1234567890123456789 more\n", GetParam());
    char field[field_size];
    std::memset(field, 'x', sizeof field);
    prompt_field("p", field);
    flush_output();
    EXPECT_EQ(std::string(field, sizeof field), std::string("1234567890123456789\0", 20));
    // The prompt came twice: the over-long token and the rest of its line were refused.
    EXPECT_EQ(console.written.find("p\n"), 0u);
    EXPECT_NE(console.written.find("p\n", 2), std::string::npos);
    EXPECT_EQ(read_one_token(), "more");
}

TEST_P(reader, a_token_holding_a_zero_byte_is_refused)
{
    memory_console console(std::string("ab\0cd\nok\n", 9), GetParam());
    EXPECT_EQ(read_one_token(), "ok");
}

TEST_P(reader, everything_written_is_out_before_a_read_waits)
{
    memory_console console("5\n", GetParam());
    write_text("prompt:");
    int value = 0;
    read_integer(value);
    ASSERT_FALSE(console.seen_at_reads.empty());
    EXPECT_EQ(console.seen_at_reads.front(), "prompt:");
}

TEST_P(reader, every_read_ends_at_the_end_of_input)
{
    int value = 0;
    {
        memory_console console(" \n\t", GetParam());
        EXPECT_THROW(read_integer(value), end_of_input);
    }
    {
        memory_console console("\n \n", GetParam());
        EXPECT_THROW(read_one_token(), end_of_input);
    }
    {
        memory_console console("", GetParam());
        EXPECT_THROW(read_character(), end_of_input);
    }
    {
        // Once ended, the input stays ended: a terminal's Ctrl-D is not asked twice.
        memory_console console("abc", GetParam());
        EXPECT_FALSE(read_integer(value));
        discard_pending_input();
        std::size_t reads = console.seen_at_reads.size();
        EXPECT_THROW(read_integer(value), end_of_input);
        EXPECT_EQ(console.seen_at_reads.size(), reads);
    }
}

INSTANTIATE_TEST_SUITE_P(chunks, reader, testing::Values(1, 3, 4096));

// On a UTF-8 console the limit counts the GB18030 bytes a token becomes, and a
// token over it is refused whole: never cut, not even at a character boundary.
TEST(utf8_reader, measures_and_stores_the_gb18030_form)
{
    struct token_case {
        const char* typed;
        const char* stored;  // nullptr: refused
    };
    const token_case cases[] = {
        {"a一二三四五六七八九", "a\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5"},
        {"ab一二三四五六七八九", nullptr},
        {"一二三四五六七八九十", nullptr},
        {"\xF0\xA0\x80\x80\xF0\xA0\x80\x80\xF0\xA0\x80\x80\xF0\xA0\x80\x80" "abc",
         "\x95\x32\x82\x36\x95\x32\x82\x36\x95\x32\x82\x36\x95\x32\x82\x36" "abc"},
    };
    for (const token_case& c : cases) {
        memory_console console(std::string(c.typed) + "\nnext\n", 4096, true);
        EXPECT_EQ(read_one_token(), c.stored ? c.stored : "next") << c.typed;
    }
}

struct number_case {
    const char* typed;
    bool is_number;
    int value;
    const char* left;  // what the next token read finds
};

// Names each case by what is typed, in gtest's output and in CTest's names.
void PrintTo(const number_case& c, std::ostream* out)
{
    *out << c.typed;
}

class integer_read : public testing::TestWithParam<number_case> {};

TEST_P(integer_read, reads_a_signed_32_bit_number)
{
    const number_case& c = GetParam();
    memory_console console(std::string(c.typed) + " end\n");
    int value = -99;
    EXPECT_EQ(read_integer(value), c.is_number);
    if (c.is_number) {
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(read_one_token(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    cases, integer_read,
    testing::Values(number_case{"10", true, 10, "end"}, number_case{"+10", true, 10, "end"},
                    number_case{"-5", true, -5, "end"}, number_case{"007", true, 7, "end"},
                    number_case{"3abc", true, 3, "abc"},
                    number_case{"2147483647", true, 2147483647, "end"},
                    number_case{"-2147483648", true, -2147483647 - 1, "end"},
                    number_case{"2147483648", false, 0, "end"},
                    number_case{"-2147483649", false, 0, "end"},
                    number_case{"99999999999999999999999", false, 0, "end"},
                    number_case{"abc", false, 0, "abc"}, number_case{"-x", false, 0, "x"},
                    number_case{"+", false, 0, "end"}));

}  // namespace
