// The field rules: each fault of a table of texts, the order they are looked
// for in, and the quick path against the plain statement on random texts.
#include <gtest/gtest.h>

#include <iconv.h>

#include <random>
#include <string>

#include "records/field_rules.h"

namespace {

struct rule_case {
    const char* text;
    unsigned rules;
    field_fault fault;
};

constexpr unsigned all_rules = imported_rules | rule_phone_length;

// Texts in GB18030, as fields hold them.
const rule_case rule_cases[] = {
    {"1001", imported_rules, field_fault::none},
    {"", imported_rules, field_fault::empty},
    {"", typed_rules, field_fault::none},  // typed text is never empty
    {"a b", imported_rules, field_fault::white_space},
    {"a b", stored_rules, field_fault::none},  // a stored field may hold a space
    {"a\tb", imported_rules, field_fault::white_space},  // white space before control
    {"a\tb", stored_rules, field_fault::control_character},
    {"a\x7F", stored_rules, field_fault::control_character},
    {"\x81\x30\x81\x30", stored_rules, field_fault::control_character},  // U+0080, a C1 control
    {"\xD5\xC5\x81", stored_rules, field_fault::not_gb18030},            // cut
    {"\x80", stored_rules, field_fault::not_gb18030},
    {"\xFF\x40", stored_rules, field_fault::not_gb18030},
    {"\x81\x07", stored_rules, field_fault::control_character},  // a control byte, even as a second byte
    {"\x80\x81\x30\x81\x30", stored_rules, field_fault::not_gb18030},  // a C1 control after the break is not seen
    {"\x81\x36\xA5\x31", stored_rules, field_fault::invisible_character},  // U+200B
    {"\x84\x31\xA4\x39", stored_rules, field_fault::none},                 // U+FFFF, the last of the BMP
    {"\x84\x31\xA5\x30", stored_rules, field_fault::not_gb18030},          // past it, below the other planes
    {"\xD5\xC5\xC8\xFD", imported_rules, field_fault::none},
    {"1234567890123456789", imported_rules, field_fault::none},
    {"12345678901234567890", imported_rules, field_fault::too_long},
    {"12345678901234567890", stored_rules, field_fault::none},
    {"\x07" "2345678901234567890", imported_rules, field_fault::control_character},  // characters before length
    {"1380000000", all_rules, field_fault::wrong_phone_length},
    {"13800000000", all_rules, field_fault::none},
    {"abcdefghijk", all_rules, field_fault::none},  // only the length counts
    {"138000000001", imported_rules, field_fault::none},
};

TEST(field_rules, find_the_first_fault_of_the_rules_asked)
{
    for (const rule_case& c : rule_cases) {
        EXPECT_EQ(first_fault(c.text, c.rules), c.fault) << c.text << " rules " << c.rules;
        EXPECT_EQ(first_fault_quick(c.text, c.rules), c.fault) << c.text << " rules " << c.rules;
    }
}

std::string gb18030_of(const std::string& utf8)
{
    iconv_t converter = iconv_open("GB18030", "UTF-8");
    std::string out(4 * utf8.size() + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* to = &out[0];
    std::size_t to_left = out.size();
    iconv(converter, &in, &in_left, &to, &to_left);
    iconv_close(converter);
    out.resize(out.size() - to_left);
    return out;
}

TEST(field_rules, say_their_limits_from_the_constants)
{
    EXPECT_EQ(typed_too_long_text(), gb18030_of("输入过长,最多19个字节,请重新输入"));
    EXPECT_EQ(table_full_text(), gb18030_of("当前已存学生信息为100个,已满,无法录入!!!"));
    EXPECT_EQ(fault_description(field_fault::too_long), gb18030_of("超过19字节"));
    EXPECT_EQ(fault_description(field_fault::wrong_phone_length), gb18030_of("不是11字节"));
}

// Bytes of every kind a field may hold or break a rule with, drawn so that
// whole characters come often enough for sound texts to be common too.
std::string random_text(std::mt19937& random)
{
    static const char* const pieces[] = {
        "a", "Z", "0", "9", "@", ".", " ", "\t", "\x01", "\x7F", "\x80", "\xFF", "\xD5\xC5", "\xB0\x80",
        "\x81\x40", "\xFE\xFE", "\x81", "\x81\x30", "\x81\x30\x81", "\x81\x30\x81\x30", "\x81\x36\xA5\x31",
        "\x95\x32\x82\x36", "\xE3\x32\x9A\x35", "\xE3\x32\x9A\x36", "\x84\x31\xA5\x30", "\x30", "\x7E",
    };
    constexpr std::size_t piece_count = sizeof pieces / sizeof pieces[0];
    std::uniform_int_distribution<std::size_t> length(0, 12), piece(0, piece_count - 1);
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text += pieces[piece(random)];
    return text;
}

TEST(field_rules, the_quick_path_agrees_with_the_plain_statement)
{
    const unsigned seed = 20261226;
    std::mt19937 random(seed);
    const unsigned rule_sets[] = {typed_rules, stored_rules, imported_rules, all_rules, rule_phone_length, 0};
    for (int i = 0; i < 100000; ++i) {
        std::string text = random_text(random);
        for (unsigned rules : rule_sets) {
            ASSERT_EQ(first_fault_quick(text, rules), first_fault(text, rules))
                << "seed " << seed << ", text #" << i << " of " << text.size() << " bytes, rules " << rules;
        }
    }
}

}  // namespace
