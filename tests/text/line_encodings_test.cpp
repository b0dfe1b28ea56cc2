// The encoding of a text's lines: UTF-8, GB18030, the first line that
// mixes them, or the first that is neither (a zero byte makes a line neither); the same verdict whatever pieces the text comes in, and the
// fast way's verdict that of the plain statement, line by line.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "random_text.h"
#include "text/line_encodings.h"

namespace {

using verdict = line_encodings::verdict;

const std::string utf8_name = "\xE5\xBC\xA0\xE4\xB8\x89";  // 张三
const std::string gbk_name = "\xD5\xC5\xC8\xFD";           // 张三
const std::string bom = "\xEF\xBB\xBF";

struct lines_case {
    std::string text;
    verdict expected;
    unsigned long long line;  // the line that mixes them or is neither, when there is one
};

const std::string zero(1, '\0');

const lines_case cases[] = {
    {"", verdict::utf8, 0},
    {"1001,li\n1002,wang\n", verdict::utf8, 0},
    {"a\n" + utf8_name + "\r\n" + utf8_name, verdict::utf8, 0},
    {bom + "a\r\n", verdict::utf8, 0},
    {gbk_name + "\r\n1001\r\n" + gbk_name, verdict::gb18030, 0},
    {"1001\n" + utf8_name + "\n" + gbk_name + "\n" + utf8_name + "\n", verdict::not_utf8_after_utf8, 3},
    {"1001\n" + gbk_name + "\n\n" + utf8_name + "\n" + gbk_name + "\n", verdict::utf8_after_not_utf8, 4},
    {bom + "1001\r\n" + gbk_name + "\r\n", verdict::not_utf8_after_utf8, 2},
    {utf8_name + "\n" + utf8_name + "\n\xE5\xBC", verdict::not_utf8_after_utf8, 3},  // cut at the end
    {utf8_name + "," + gbk_name + "\n" + gbk_name + "\n", verdict::gb18030, 0},      // a line of both is not UTF-8
    {gbk_name + "\n\xC3\xA9\n", verdict::utf8_after_not_utf8, 2},  // GBK bytes that are UTF-8 as well
    {gbk_name + "\n" + std::string(100000, 'a') + "\n" + utf8_name, verdict::utf8_after_not_utf8, 3},
    {utf8_name + std::string(100000, 'a') + "\xC8\xFD", verdict::gb18030, 0},
    {"\xED\xA0\xBF\xA1\n", verdict::gb18030, 0},  // a surrogate is not UTF-8
    // Neither: bytes that no GB18030 character has, a character cut by the
    // line's end, a four-byte form that maps to nothing, Latin-1, zero bytes.
    {utf8_name + std::string(100000, 'a') + "\xFF", verdict::not_text, 1},
    {"\xED\xA0\x80\n", verdict::not_text, 1},
    {gbk_name + "\n" + gbk_name + "\xD5\n" + gbk_name + "\n", verdict::not_text, 2},
    {gbk_name + "\n\x84\x31\xA5\x30\n", verdict::not_text, 2},
    {"1001,caf\xE9\r\n", verdict::not_text, 1},
    {utf8_name + "\n1001,caf\xE9\n" + gbk_name + "\n", verdict::not_text, 2},
    {"a" + zero + "b" + zero + "\n", verdict::not_text, 1},
    {utf8_name + "\n" + utf8_name + zero + "\n", verdict::not_text, 2},
    {gbk_name + "\n" + gbk_name + "\n" + zero, verdict::not_text, 3},
    {"1001\n" + utf8_name + "\n" + gbk_name + "\n" + zero + "\n", verdict::not_utf8_after_utf8, 3},  // the first told
};

// plain: fed to the plain statement.
verdict judged(const std::string& text, std::size_t piece, unsigned long long& line, bool plain = false)
{
    line_encodings lines;
    for (std::size_t at = 0; at < text.size() && !lines.settled(); at += piece) {
        std::string_view some = std::string_view(text).substr(at, piece);
        if (plain) {
            lines.feed_lines(some);
        } else {
            lines.feed(some);
        }
    }
    verdict found = lines.end();
    line = lines.breaking_line();
    return found;
}

TEST(line_encodings, tell_the_encoding_or_the_line_that_mixes_them)
{
    for (std::size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        const lines_case& one = cases[c];
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{4096},
                                  one.text.size() + 1}) {
            SCOPED_TRACE("case " + std::to_string(c) + ", pieces of " + std::to_string(piece));
            for (bool plain : {false, true}) {
                unsigned long long line = 0;
                EXPECT_EQ(judged(one.text, piece, line, plain), one.expected) << (plain ? "plain" : "fast");
                bool told = one.expected != verdict::utf8 && one.expected != verdict::gb18030;
                if (told) {
                    EXPECT_EQ(line, one.line) << (plain ? "plain" : "fast");
                }
            }
        }
    }
}

// Texts of many lines, mostly UTF-8, now and then a line of GB18030, a
// character cut at a line's end, a line of ASCII, or one that is neither
// (Latin-1, a zero byte), cut into random pieces:
// the fast way tells what the plain statement tells.
TEST(line_encodings, fast_as_plain_on_random_texts)
{
    const std::uint64_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    std::mt19937_64 random(seed);
    const std::string lines[] = {utf8_name + ",1001", "1001,li", gbk_name, "\xE5\xBC", "",
                                 "a\r", bom + "x", "caf\xE9", "a" + zero + "b"};
    const std::size_t kinds = sizeof lines / sizeof lines[0];
    std::size_t mixed = 0;
    std::size_t neither = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (std::size_t count = 1 + random() % 200; count > 0; --count) {
            std::size_t which = random() % 60;
            text += (which < kinds ? lines[which] : lines[0]) + "\n";
        }
        std::size_t piece = 1 + random() % (random() % 2 ? 16 : 2000);
        unsigned long long fast_line = 0, plain_line = 0;
        verdict fast = judged(text, piece, fast_line);
        verdict plain = judged(text, piece, plain_line, true);
        ASSERT_EQ(fast, plain) << "round " << round;
        ASSERT_EQ(fast_line, plain_line) << "round " << round;
        mixed += fast == verdict::not_utf8_after_utf8 || fast == verdict::utf8_after_not_utf8;
        neither += fast == verdict::not_text;
    }
    EXPECT_GT(mixed, 1000u);  // the texts were often mixed
    EXPECT_GT(neither, 1000u);  // and often neither
}

// The plain statement of a line that is no text: a zero byte, or bytes that
// neither checker takes when fed one at a time.
bool plain_no_text(const std::string& line)
{
    gb18030_checker gb18030;
    for (char byte : line) gb18030.feed(static_cast<unsigned char>(byte));
    return line.find('\0') != std::string::npos || (!utf8_checker::accepts(line) && !gb18030.valid());
}

// Lines of every kind of bytes, each by itself and after a line of GB18030
// or of UTF-8, cut into random pieces: no text exactly when the plain
// statement says so.
TEST(line_encodings, a_line_is_no_text_as_the_checkers_fed_a_byte_at_a_time_say)
{
    const std::uint64_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    random_text generated(seed);
    std::mt19937_64 random(seed);
    std::size_t neither = 0;
    for (int round = 0; round < generated_texts / 10; ++round) {
        std::string line = generated.text(generated.short_length() * (1 + random() % 6), generated.any_kind());
        for (char& byte : line) byte = byte == '\n' ? 'a' : byte;
        bool expected = plain_no_text(line);
        neither += expected;
        for (const std::string& before : {std::string(), gbk_name + "\n", utf8_name + "\n"}) {
            std::size_t piece = 1 + random() % (random() % 2 ? 9 : 100);
            unsigned long long at_line = 0;
            verdict found = judged(before + line, piece, at_line, random() % 2 == 0);
            ASSERT_EQ(found == verdict::not_text, expected) << "round " << round << ": " << hex_of(before + line);
        }
    }
    EXPECT_GT(neither, 1000u);  // often no text, often text
    EXPECT_LT(neither, generated_texts / 10 - 1000u);
}

}  // namespace
