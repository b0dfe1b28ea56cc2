// The reading conventions at the console, run over in-memory streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/typed_field.h"

namespace {

// Input handed out in chunks of a given size (1 behaves like a slow typist),
// recording what had been written each time a read had to wait.
class memory_console : public console_input, public console_output {
public:
    explicit memory_console(std::string input, std::size_t chunk = 4096, bool utf8 = false)
        : input_(std::move(input)), chunk_(chunk), utf8_(utf8)
    {
        // The console gets references to this object, so it must outlive the reads and writes made
        // through it; a test therefore declares its console before the first of them.
        console_use(*this, *this);
    }

    bool speaks_utf8() const override { return utf8_; }
    bool is_terminal() const override { return terminal; }
    void wait_for_key() override { ++keys_waited_for; }

    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        // The snapshot is taken before any bytes are handed over, and also on a read that finds
        // nothing left, so the vector's size counts the calls.
        seen_at_reads.push_back(written);
        // The smallest of room, chunk and remainder: with chunk 3, "3 1001\n7\n" first yields "3
        // 1". Once the input is used up the remainder is 0, and returning 0 is what tells the
        // reader the input has ended.
        std::size_t size = std::min({capacity, chunk_, input_.size() - next_});
        std::memcpy(buffer, input_.data() + next_, size);
        next_ += size;
        return size;
    }

    void write_all(const char* bytes, std::size_t size) override { written.append(bytes, size); }

    std::string written;
    std::vector<std::string> seen_at_reads;
    bool terminal = false;
    int keys_waited_for = 0;

private:
    std::string input_;
    std::size_t next_ = 0;
    std::size_t chunk_;
    bool utf8_;
};

std::string read_one_token(const char* prompt = "p")
{
    char field[field_size];
    prompt_field(prompt, field);
    // The string is built up to the first zero byte, so this relies on prompt_field having
    // terminated the field.
    return field;
}

// The parameter is the chunk size, so each test must give the same result however the input is
// split between reads.
class reader : public testing::TestWithParam<std::size_t> {};

TEST_P(reader, discard_after_a_number_takes_the_rest_of_the_line)
{
    // After the 3, " 1001\n" is still unread. A discard that dropped just the bytes already
    // received would, with chunk 1, let the second read return 1001 instead of 7.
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
    // The failed read leaves "abc" where it is; without the discard the next read would meet it
    // again and fail too.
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
    // The line end itself was the character read, so there is no rest of the line to take. Reading
    // on here would swallow "next\n" and the following read would hit the end of input.
    discard_pending_input();
    EXPECT_EQ(read_character(), 'n');
    discard_pending_input();
    EXPECT_THROW(read_character(), end_of_input);
}

TEST_P(reader, a_token_skips_blank_lines_and_keeps_the_rest_of_its_line)
{
    // The second token comes from the same line as the first, so reading a token must not drop
    // what follows it.
    memory_console console("\n\n \t\r\v\f1001 abc\n", GetParam());
    EXPECT_EQ(read_one_token(), "1001");
    EXPECT_EQ(read_one_token(), "abc");
}

TEST_P(reader, bytes_from_0x80_up_are_never_white_space)
{
    // 0x85 and 0xA0 are white space in some locales; in GBK they are parts of characters.
    memory_console console("\xA0\x85\xD5\xC5 x\n", GetParam());
    // A locale-dependent white space test could skip the first two bytes and return just
    // "\xD5\xC5".
    EXPECT_EQ(read_one_token(), "\xA0\x85\xD5\xC5");
}

TEST_P(reader, a_token_of_19_bytes_fits_and_a_longer_one_is_asked_for_again)
{
    // The first token has 22 bytes and is refused together with " rest"; the second has exactly
    // 19, which with its zero byte fills the field's 20.
    memory_console console("1234567890123456789012 rest\n1234567890123456789 more\n", GetParam());
    char field[field_size];
    // Filled with a non-zero byte so that the comparison of all 20 bytes proves the terminating
    // zero was written by prompt_field and was not there by chance.
    std::memset(field, 'x', sizeof field);
    prompt_field("p", field);
    flush_output();
    EXPECT_EQ(std::string(field, sizeof field), std::string("1234567890123456789\0", 20));
    // The prompt came twice: the over-long token and the rest of its line were refused.
    EXPECT_EQ(console.written.find("p\n"), 0u);
    // Searching from index 2 steps over the first prompt, which occupies indexes 0 and 1.
    EXPECT_NE(console.written.find("p\n", 2), std::string::npos);
    EXPECT_EQ(read_one_token(), "more");
}

TEST_P(reader, a_token_holding_a_zero_byte_is_refused)
{
    // The length 9 is given explicitly because a string built from the bare literal would stop at
    // the zero byte, leaving just "ab".
    memory_console console(std::string("ab\0cd\nok\n", 9), GetParam());
    EXPECT_EQ(read_one_token(), "ok");
}

TEST_P(reader, everything_written_is_out_before_a_read_waits)
{
    memory_console console("5\n", GetParam());
    // There is no flush_output here on purpose of the check: read_integer itself has to send the
    // buffered prompt before it asks for input.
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
        // Bytes are present but form no number, so this read returns false rather than throwing;
        // the discard then runs into the end of input.
        EXPECT_FALSE(read_integer(value));
        discard_pending_input();
        std::size_t reads = console.seen_at_reads.size();
        EXPECT_THROW(read_integer(value), end_of_input);
        // An unchanged count shows that the second read threw without calling read_some again.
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
    // The first token is 28 bytes as typed but 1 + 9 * 2 = 19 when stored, so it fits. The next
    // two become 2 + 18 = 20 and 10 * 2 = 20 and are refused. The last is 4 * 4 + 3 = 19. Its
    // "abc" is a separate literal because a, b and c are hex digits and would extend the escape
    // before them.
    const token_case cases[] = {
        {"a一二三四五六七八九", "a\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5"},
        {"ab一二三四五六七八九", nullptr},
        {"一二三四五六七八九十", nullptr},
        {"\xF0\xA0\x80\x80\xF0\xA0\x80\x80\xF0\xA0\x80\x80\xF0\xA0\x80\x80" "abc",
         "\x95\x32\x82\x36\x95\x32\x82\x36\x95\x32\x82\x36\x95\x32\x82\x36" "abc"},
    };
    for (const token_case& c : cases) {
        // The line "next" is what the repeated prompt reads after a refusal, so getting it back
        // shows that no part of the refused token was kept.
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

class integer_read : public testing::TestWithParam<number_case> {};

TEST_P(integer_read, reads_a_signed_32_bit_number)
{
    const number_case& c = GetParam();
    // The added " end" gives the token read something to find when the number took all that was
    // typed.
    memory_console console(std::string(c.typed) + " end\n");
    int value = -99;
    EXPECT_EQ(read_integer(value), c.is_number);
    if (c.is_number) {
        EXPECT_EQ(value, c.value);
    }
    // What is left shows how far the read went: "3abc" stops before "abc", "-x" loses its sign
    // although it fails, and a number out of range is taken with all its digits.
    EXPECT_EQ(read_one_token(), c.left);
}

// Both limits of the range are accepted and their neighbours refused rather than wrapped. The
// lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int before the
// minus applies.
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

// A key typed before the pause came is the key it waits for: exactly its bytes
// are taken, whatever follows stays for the dialogue.
TEST(pause, takes_one_typed_ahead_key_and_leaves_the_rest)
{
    struct key_case {
        const char* what;
        const char* typed_after_the_selection;
        bool utf8;
    };
    const key_case cases[] = {
        {"an ASCII key", "xnext\n", false},
        {"a GBK character", "\xD2\xBBnext\n", false},
        {"a UTF-8 character", "\xE4\xB8\x80next\n", true},
        {"an arrow key's sequence", "\x1B[Anext\n", true},
        {"a function key's sequence", "\x1B[15~next\n", false},
        {"a line end", "\nnext\n", false},
    };
    for (const key_case& c : cases) {
        // The chunk of 4096 delivers the selection and the key in one read, so the key is already
        // buffered when the pause comes.
        memory_console console(std::string("9\n") + c.typed_after_the_selection, 4096, c.utf8);
        console.terminal = true;
        int selection = 0;
        ASSERT_TRUE(read_integer(selection));
        discard_pending_input();
        pause_for_key();
        EXPECT_EQ(console.keys_waited_for, 0) << c.what;
        // A byte too few taken from "\x1B[15~" would leave "~next", a byte too many "ext".
        EXPECT_EQ(read_one_token(), "next") << c.what;
    }
}

TEST(pause, waits_for_a_key_when_none_was_typed_ahead)
{
    // Chunk 2 makes the first read deliver exactly "9\n", so after the discard nothing is buffered
    // and the pause has to wait.
    memory_console console("9\nnext\n", 2);
    console.terminal = true;
    int selection = 0;
    ASSERT_TRUE(read_integer(selection));
    discard_pending_input();
    pause_for_key();
    EXPECT_EQ(console.keys_waited_for, 1);
    // This console's wait_for_key counts the call without consuming input, so "next" must still be
    // whole.
    EXPECT_EQ(read_one_token(), "next");
}

TEST(pause, does_not_wait_when_the_input_is_no_terminal)
{
    // terminal keeps its default of false, as for a pipe or file; the pause must then take no byte
    // of "next" either.
    memory_console console("next\n");
    pause_for_key();
    flush_output();
    EXPECT_EQ(console.keys_waited_for, 0);
    EXPECT_EQ(read_one_token(), "next");
}

// A text longer than the output buffer goes out whole and in its place.
TEST(output, a_write_longer_than_the_buffer_keeps_its_order)
{
    for (bool utf8 : {false, true}) {
        memory_console console("", 4096, utf8);
        // "before " is still buffered when this arrives, so it has to go out first. The final
        // character grows from two bytes to three on the UTF-8 console and must be neither split
        // nor lost.
        std::string long_data(20000, 'a');
        long_data += "\xD5\xC5";  // one GBK character at the very end
        write_text("before ");
        write_data(long_data);
        write_text(" after");
        flush_output();
        std::string expected_tail = utf8 ? "\xE5\xBC\xA0 after" : "\xD5\xC5 after";
        EXPECT_EQ(console.written, "before " + std::string(20000, 'a') + expected_tail) << utf8;
    }
}

}  // namespace
