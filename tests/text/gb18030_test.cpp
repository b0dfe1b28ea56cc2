// What the program knows of GB18030's forms, and is_plain_gbk held to its
// plain statement.
#include <gtest/gtest.h>

#include <string>

#include "random_text.h"
#include "text/gb18030.h"

namespace {

TEST(gb18030_forms, a_characters_length_comes_from_its_first_two_bytes)
{
    struct length_case {
        unsigned char lead;
        unsigned char second;
        std::size_t length;
    };
    // A lead outside 0x81 to 0xFE stands alone whatever follows it. After any other lead, only a
    // second byte of 0x30 to 0x39 makes four. 0x2F and 0x3A, the digits' neighbours, give 2 though
    // neither is a trail byte, so the length does not say that the character is valid.
    const length_case cases[] = {
        {'a', '0', 1},    {0x00, 0x81, 1},  {0x7F, 0x81, 1}, {0x80, 0x40, 1}, {0xFF, 0x30, 1},
        {0x81, 0x40, 2},  {0xFE, 0xFE, 2},  {0xD5, 0xC5, 2}, {0x81, 0x2F, 2}, {0x81, 0x3A, 2},
        {0x81, 0x30, 4},  {0xFE, 0x39, 4},  {0x95, 0x32, 4},
    };
    for (const length_case& c : cases) {
        EXPECT_EQ(gb18030_sequence_length(c.lead, c.second), c.length) << std::hex << +c.lead << ' ' << +c.second;
    }
}

TEST(gb18030_forms, four_byte_forms_map_within_their_two_ranges)
{
    struct index_case {
        const char* form;
        long index;
        bool mapped;
    };
    // The bytes count in bases 126, 10, 126 and 10, from 0x81 and 0x30: 84 31 A4 39 gives ((3 * 10
    // + 1) * 126 + 35) * 10 + 9 = 39419. The mapped ranges are tried at their ends and just
    // outside them.
    const index_case cases[] = {
        {"\x81\x30\x81\x30", 0, true},          // U+0080
        {"\x81\x30\x81\x39", 9, true},
        {"\x81\x30\x82\x30", 10, true},
        {"\x81\x31\x81\x30", 1260, true},
        {"\x82\x30\x81\x30", 12600, true},
        {"\x84\x31\xA4\x39", 39419, true},      // U+FFFF
        {"\x84\x31\xA5\x30", 39420, false},
        {"\x8F\x39\xFE\x39", 189000 - 1, false},
        {"\x90\x30\x81\x30", 189000, true},     // U+10000
        {"\xE3\x32\x9A\x35", 189000 + 0xFFFFF, true},  // U+10FFFF
        {"\xE3\x32\x9A\x36", 189000 + 0x100000, false},
        {"\xFE\x39\xFE\x39", 126L * 10 * 126 * 10 - 1, false},
    };
    for (const index_case& c : cases) {
        auto byte = [&c](int i) { return static_cast<unsigned char>(c.form[i]); };
        long index = gb18030_four_byte_index(byte(0), byte(1), byte(2), byte(3));
        EXPECT_EQ(index, c.index) << hex_of(c.form);
        EXPECT_EQ(is_mapped_four_byte_index(index), c.mapped) << hex_of(c.form);
    }
}

TEST(gb18030_forms, only_separators_and_0xff_never_continue_a_character)
{
    // Wider than a byte, as an unsigned char would wrap from 255 to 0 and the loop would not end.
    for (unsigned octet = 0; octet < 256; ++octet) {
        // Digits are the second and fourth bytes of a four-byte form, the other two ranges the
        // trail bytes of a two-byte one; a third byte, 0x81 to 0xFE, lies within these.
        bool later_byte = (octet >= 0x30 && octet <= 0x39) || (octet >= 0x40 && octet <= 0x7E) ||
                          (octet >= 0x80 && octet <= 0xFE);
        EXPECT_EQ(never_continues_gb18030(static_cast<unsigned char>(octet)), !later_byte) << octet;
    }
}

// The plain statement gives the expected answer, so the cases need list only texts.
void expect_plain_gbk_agrees(const std::string& text, unsigned char lowest)
{
    EXPECT_EQ(is_plain_gbk(text, lowest), plain::is_plain_gbk(text, lowest)) << hex_of(text) << " from " << +lowest;
}

TEST(is_plain_gbk, agrees_with_the_plain_statement_in_the_hard_cases)
{
    // Eight two-byte characters; put after one 'a', each starts at an odd offset.
    const std::string pairs(16, '\xB0');
    const std::string cases[] = {
        "",
        "abcdefgh",
        "abcdefghi",
        "abc\x7F" "efgh",
        "abc\x1F" "efgh",
        "abc efgh",
        " !!!!!!!",
        std::string(8, '\x81'),
        std::string(8, '\xFE'),
        "\x81\x80\x81\x81\x81\x81\x81\x81",  // 0x80 is a trail byte, though no word of pairs holds it
        "\x81\x81\x81\xFF\x81\x81\x81\x81",
        "a" + pairs,                            // the pairs start off a word's start
        "a" + pairs + "\x81",                  // a lead cut at the end
        pairs + "\x81",
        pairs + "\x81\x30\x81\x30",            // a four-byte form is no plain GBK
        "\x81\x40\x81\x7E\x81\x7F",
        std::string("abcdefg\0", 8),
    };
    for (const std::string& text : cases) {
        // The two bounds part on the space, 0x20, which is why some cases hold one.
        for (int lowest : {0x20, 0x21}) expect_plain_gbk_agrees(text, static_cast<unsigned char>(lowest));
    }
}

TEST(is_plain_gbk, agrees_with_the_plain_statement_on_generated_texts)
{
    std::uint64_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    random_text random(seed);
    for (int i = 0; i < generated_texts && !HasFailure(); ++i) {
        // At least every other text is of the plain kind, so that the answer true is tried often
        // as well as false.
        text_kind kind = i % 2 == 0 ? text_kind::plain_gbk : random.any_kind();
        std::string text = random.text(random.short_length(), kind);
        // The program asks from 0x20 and from 0x21; any lowest below 0x80 holds.
        auto lowest = static_cast<unsigned char>(i % 3 == 0 ? random.below(0x80) : 0x20 + random.below(2));
        expect_plain_gbk_agrees(text, lowest);
    }
}

}  // namespace
