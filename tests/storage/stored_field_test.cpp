// What a stored field holds, judged from its 20 bytes: one table of fields, with
// the bytes that matter placed on both sides of the 16th, where the check
// splits a field, and at its very end.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "storage/stored_field.h"

namespace {

struct field_case {
    const char* what;
    std::string bytes;  // the field's bytes; zero bytes fill it up to 20
    field_problem problem;
    std::size_t length;
    bool ascii;
    bool comma_or_quote;
    bool padded = false;
};

void PrintTo(const field_case& c, std::ostream* out)
{
    *out << c.what;
}

std::string field(std::string bytes)
{
    bytes.resize(field_size, '\0');
    return bytes;
}

const field_case cases[] = {
    {"ascii", "1001", field_problem::none, 4, true, false},
    {"nineteen bytes", std::string(19, 'a'), field_problem::none, 19, true, false},
    {"sixteen bytes", std::string(16, 'a'), field_problem::none, 16, true, false},
    {"no terminator", std::string(20, 'a'), field_problem::no_terminator, 20, true, false},
    {"empty", "", field_problem::empty, 0, true, false},
    {"a byte after the terminator, last", std::string(5, 'a') + std::string(14, '\0') + "x", field_problem::none, 5,
     true, false, true},
    {"a byte after the terminator, before the 16th", std::string("ab\0\0\0\0\0\0\0\0\0\0\0\0\0x", 16),
     field_problem::none, 2, true, false, true},
    {"text after the terminator, as a shorter text leaves it", std::string("\xc9\xcf\xba\xa3\0\xba\xa3\xb5\xed", 9),
     field_problem::none, 4, false, false, true},
    {"padding after a control character", std::string("a\x07\0x", 4), field_problem::control_character, 2, true,
     false, true},
    {"padding after no text", std::string("\0abc", 4), field_problem::empty, 0, true, false, true},
    {"a control byte after the 16th", std::string(17, 'a') + "\x1b", field_problem::control_character, 18, true, false},
    {"DEL", std::string("ab\x7f"), field_problem::control_character, 3, true, false},
    {"a control byte first", std::string("\x01z"), field_problem::control_character, 2, true, false},
    {"a comma after the 16th", std::string(18, 'a') + ",", field_problem::none, 19, true, true},
    {"a quote first", "\"a", field_problem::none, 2, true, true},
    {"a comma past the terminator counts for nothing", std::string("ab\0,", 4), field_problem::none, 2, true, false,
     true},
    {"two-byte GBK", "\xd5\xc5\xc8\xfd", field_problem::none, 4, false, false},
    {"GBK after the 16th", std::string(16, 'a') + "\xd5\xc5", field_problem::none, 18, false, false},
    {"a four-byte character", "\x95\x32\x82\x36", field_problem::none, 4, false, false},
    {"a lead byte cut off", std::string(18, 'a') + "\xd5", field_problem::not_gb18030, 19, false, false},
    {"0xFF", "a\xff", field_problem::not_gb18030, 2, false, false},
    {"a control byte beside Chinese", "\xd5\xc5\x07", field_problem::control_character, 3, false, false},
    {"a GBK trail byte that is ASCII", "\x81\x40", field_problem::none, 2, false, false},
    {"a trail byte 0x80", "\x81\x80\xd5\xc5", field_problem::none, 4, false, false},
    {"a lead byte 0x80", "\x80\x81", field_problem::not_gb18030, 2, false, false},
    {"0xFF as a trail byte", "\xd5\xff", field_problem::not_gb18030, 2, false, false},
    {"two-byte characters, odd in number of bytes", "\xd5\xc5\xc8", field_problem::not_gb18030, 3, false, false},
};

class stored_field_check : public testing::TestWithParam<field_case> {};

// By the plain statement, and at each of the eight places of a record, for
// each is found from other bits of the record's, among fields of other kinds.
TEST_P(stored_field_check, judges_the_field)
{
    const field_case& c = GetParam();
    std::string bytes = field(c.bytes);
    EXPECT_EQ(check_stored_field(bytes.data()), c.problem);
    field_shape plain = stored_field_shape(bytes.data());
    EXPECT_EQ(plain.length, c.length);
    EXPECT_EQ(plain.ascii, c.ascii);
    EXPECT_EQ(plain.comma_or_quote, c.comma_or_quote);
    EXPECT_EQ(plain.padded, c.padded);
    for (int place = 0; place < field_count; ++place) {
        std::string record;
        for (int f = 0; f < field_count; ++f) record += f == place ? bytes : field(f % 2 ? "\xd5\xc5," : "a\"");
        field_shape shapes[field_count];
        record_shapes(record.data(), shapes);
        const field_shape& shape = shapes[place];
        SCOPED_TRACE("field " + std::to_string(place));
        EXPECT_EQ(shape.problem, c.problem);
        EXPECT_EQ(shape.length, c.length);
        EXPECT_EQ(shape.ascii, c.ascii);
        EXPECT_EQ(shape.comma_or_quote, c.comma_or_quote);
        EXPECT_EQ(shape.padded, c.padded);
    }
}

// The same among fields that are sound in the common way (text, no comma or
// quote), where the record as a whole is judged at once.
TEST_P(stored_field_check, makes_the_record_unsound_only_with_a_problem)
{
    const field_case& c = GetParam();
    for (int place = 0; place < field_count; ++place) {
        std::string record;
        for (int f = 0; f < field_count; ++f) {
            record += f == place ? field(c.bytes) : field(f % 2 ? "\xd5\xc5" "a1" : "a");
        }
        EXPECT_EQ(record_has_problems(record.data()), c.problem != field_problem::none) << "field " << place;
    }
}

INSTANTIATE_TEST_SUITE_P(fields, stored_field_check, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<field_case>& param) {
                             std::string name;
                             for (const char* c = param.param.what; *c != 0; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

// A record's checks read no byte past it: what follows in the block counts
// for nothing.
TEST(stored_field_check, reads_no_byte_past_the_record)
{
    std::string record;
    for (int f = 0; f + 1 < field_count; ++f) record += field("abc");
    record += field(std::string(field_size - 1, 'a'));
    std::string block = record + std::string(field_size, '\x1b');
    EXPECT_FALSE(record_has_problems(block.data()));
    block[record_size - 1] = 'x';  // the last field's terminator gone
    EXPECT_TRUE(record_has_problems(block.data()));
}

// Records made of the bytes the checks tell apart, in every mixture: the record
// judged at once and its fields judged one by one must agree.
TEST(stored_field_check, a_record_judged_at_once_agrees_with_its_fields)
{
    const std::string pieces[] = {"a", "Z", "7", ",", "\"", "\x01", "\x7f", "\xd5\xc5", "\xb0\xa1",
                                  "\x81", "\xfe", "\x80", "\xff", "\x95\x32\x82\x36", "\x81\x40"};
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    };
    int unsound = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string record;
        for (int f = 0; f < field_count; ++f) {
            std::string text;
            // Mostly the common kind of text; now and then any piece at all.
            bool plain = next(10) != 0;
            for (std::uint32_t n = next(6); n > 0; --n) text += plain ? pieces[next(3) == 0 ? 2 : 7] : pieces[next(15)];
            text = field(text.substr(0, next(40) == 0 ? field_size : field_size - 1));
            if (next(60) == 0) text[next(field_size)] = static_cast<char>(next(256));
            record += text;
        }
        field_shape shapes[field_count];
        record_shapes(record.data(), shapes);
        bool any = false;
        for (const field_shape& shape : shapes) any = any || shape.problem != field_problem::none;
        unsound += any;
        ASSERT_EQ(record_has_problems(record.data()), any) << testing::PrintToString(record);
    }
    // Both verdicts came often.
    EXPECT_GT(unsound, 2000);
    EXPECT_LT(unsound, 18000);
}

}  // namespace
