// The field rules: each fault of a table of texts, the order they are looked
// for in, and the quick path against the plain statement on random texts.
#include <gtest/gtest.h>

#include <iconv.h>

#include <random>
#include <string>

#include "records/field_rules.h"
#include "text/typed_text.h"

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
    {"\x07", typed_rules, field_fault::none},  // its characters are judged as it is read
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

std::string converted(const std::string& text, const char* to, const char* from)
{
    iconv_t converter = iconv_open(to, from);
    std::string out(4 * text.size() + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* into = &out[0];
    std::size_t into_left = out.size();
    iconv(converter, &in, &in_left, &into, &into_left);
    iconv_close(converter);
    out.resize(out.size() - into_left);
    return out;
}

std::string gb18030_of(const std::string& utf8)
{
    return converted(utf8, "GB18030", "UTF-8");
}

TEST(field_rules, say_their_limits_from_the_constants)
{
    EXPECT_EQ(typed_too_long_text(), gb18030_of("输入过长,最多19个字节(9个汉字),请重新输入"));
    EXPECT_EQ(table_full_text(), gb18030_of("当前已存学生信息为100个,已满,无法录入!!!"));
    EXPECT_EQ(fault_description(field_fault::too_long), gb18030_of("超过19字节(最多9个汉字或19个字母、数字)"));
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

// What the console takes as typed text is what the character rule lets a
// field hold: judged in GB18030 as typed on a GBK console, and in UTF-8 on a
// UTF-8 one, whose text then reaches the field converted.
TEST(field_rules, the_characters_of_typed_text_are_judged_as_the_rule_judges_them)
{
    const unsigned seed = 20261226;
    std::mt19937 random(seed);
    for (int i = 0; i < 100000; ++i) {
        std::string text = random_text(random);
        typed_text_checker gbk(false);
        for (char byte : text) gbk.feed(static_cast<unsigned char>(byte));
        bool allowed = first_fault(text, rule_characters) == field_fault::none;
        ASSERT_EQ(gbk.acceptable(), allowed) << "seed " << seed << ", text #" << i;
        if (!allowed) continue;
        std::string utf8 = converted(text, "UTF-8", "GB18030");
        typed_text_checker typed_utf8(true);
        for (char byte : utf8) typed_utf8.feed(static_cast<unsigned char>(byte));
        ASSERT_TRUE(typed_utf8.acceptable()) << "seed " << seed << ", text #" << i << " in UTF-8";
    }
}

// Characters refused in UTF-8 are refused after conversion too.
TEST(field_rules, what_a_utf8_console_refuses_the_rule_refuses)
{
    const char* const refused[] = {"\x7F", "\xC2\x80", "\xC2\x9F", "\xE2\x80\x8B", "\xEF\xBB\xBF", "\xE2\x80\xAE",
                                   "\xF3\xA0\x80\x81", "\xE2\x80\xA8"};
    for (const char* utf8 : refused) {
        typed_text_checker checker(true);
        for (const char* byte = utf8; *byte != 0; ++byte) checker.feed(static_cast<unsigned char>(*byte));
        EXPECT_FALSE(checker.acceptable()) << utf8;
        EXPECT_NE(first_fault(converted(utf8, "GB18030", "UTF-8"), rule_characters), field_fault::none) << utf8;
    }
}

}  // namespace
