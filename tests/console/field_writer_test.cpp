// The field writer: stored fields written as listing rows, what reaches a
// UTF-8 console and a console that takes the program's encoding, with the
// converted forms kept from row to row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "text/converter.h"
#include "writing_console.h"

namespace {

void write_one(const field& f, std::string_view separator = "\t")
{
    const char* fields[] = {f.bytes};
    write_fields(fields, &separator, 1);
}

// The UTF-8 form of GB18030 text, as the program's converter gives it.
std::string utf8_of(std::string_view gb18030)
{
    utf8_bridge converter;
    std::string out;
    converter.to_utf8(gb18030, out);
    return out;
}

// 王伟 and 北京海淀区 in GBK, and U+20000 in GB18030's four bytes.
const std::string wang_wei = "\xCD\xF5\xCE\xB0";
const std::string beijing_haidian = "\xB1\xB1\xBE\xA9\xBA\xA3\xB5\xED\xC7\xF8";
const std::string plane_two = "\x95\x32\x82\x36";

TEST(stored_fields, reach_a_utf8_console_converted)
{
    memory_console console(true);
    write_one(field(wang_wei));
    EXPECT_EQ(console.take(), "\xE7\x8E\x8B\xE4\xBC\x9F\t");
    write_one(field(plane_two + "ab"));
    EXPECT_EQ(console.take(), "\xF0\xA0\x80\x80" "ab\t");
}

TEST(stored_fields, show_their_new_text_once_changed)
{
    memory_console console(true);
    field name(wang_wei);
    write_one(name);
    EXPECT_EQ(console.take(), utf8_of(wang_wei) + "\t");
    name.set(beijing_haidian);
    write_one(name);
    EXPECT_EQ(console.take(), utf8_of(beijing_haidian) + "\t");
    name.set(wang_wei.substr(0, 2));  // a shorter text over the longer one's bytes
    write_one(name);
    EXPECT_EQ(console.take(), utf8_of(wang_wei.substr(0, 2)) + "\t");
}

TEST(stored_fields, show_their_new_text_when_only_the_end_changed)
{
    memory_console console(true);
    std::string long_name = beijing_haidian + beijing_haidian.substr(0, 8);  // 18 bytes
    field name(long_name);
    write_one(name);
    EXPECT_EQ(console.take(), utf8_of(long_name) + "\t");
    long_name += 'x';
    name.set(long_name);
    write_one(name);
    EXPECT_EQ(console.take(), utf8_of(long_name) + "\t");
    long_name.replace(8, 2, wang_wei.substr(0, 2));
    name.set(long_name);
    write_one(name);
    EXPECT_EQ(console.take(), utf8_of(long_name) + "\t");
}

TEST(stored_fields, stop_at_the_first_zero_byte_or_take_all_twenty)
{
    for (bool utf8 : {false, true}) {
        memory_console console(utf8);
        for (std::size_t length = 0; length <= stored_field_size; ++length) {
            field f;
            std::memset(f.bytes, 'x', length);
            if (length + 2 < stored_field_size) std::memcpy(f.bytes + length + 1, "cd", 2);  // after the end
            write_one(f);
            EXPECT_EQ(console.take(), std::string(length, 'x') + "\t") << "length " << length;
        }
    }
}

TEST(stored_fields, pass_unchanged_where_the_console_takes_gb18030)
{
    memory_console console(false);
    write_one(field(beijing_haidian), "\t\n");
    EXPECT_EQ(console.take(), beijing_haidian + "\t\n");
}

// Bytes that are not GB18030 come out as the bulk conversion of data makes them.
TEST(stored_fields, that_are_not_gb18030_read_as_data_does)
{
    const std::string broken[] = {"\xFF\x81" "A", "\x81\x30" "x", "ab\x81", "\x80\xFF", wang_wei + "\x81"};
    for (const std::string& text : broken) {
        memory_console console(true);
        write_data(text);
        write_data("\t");
        std::string as_data = console.take();
        write_one(field(text));
        EXPECT_EQ(console.take(), as_data) << "for the bytes of " << testing::PrintToString(text);
    }
}

TEST(stored_fields, take_separators_of_any_length)
{
    for (bool utf8 : {false, true}) {
        memory_console console(utf8);
        field a("a"), b(wang_wei), c("c");
        const char* fields[] = {a.bytes, b.bytes, c.bytes};
        const std::string_view separators[] = {"", ", ", "<end>\n"};
        write_fields(fields, separators, 3);
        EXPECT_EQ(console.take(), "a" + (utf8 ? utf8_of(wang_wei) : wang_wei) + ", c<end>\n");
    }
}

// The i-th of many names of 19 bytes that differ only in the two GBK
// characters that start at byte at (0, 8 or 16: in one word of the key).
std::string numbered_name(int i, std::size_t at)
{
    std::string name = beijing_haidian + beijing_haidian.substr(0, 8) + "x";
    for (std::size_t c = 0; c < 2; ++c, i /= 94) {
        name[at + 2 * c] = '\xB0';
        name[at + 2 * c + 1] = static_cast<char>(0xA1 + i % 94);
    }
    return name;
}

// More names than the cache keeps, alike but for a few bytes, written over
// and over in turns: each row shows its own name, whatever was replaced.
TEST(stored_fields, stay_right_when_more_than_the_cache_holds)
{
    memory_console console(true);
    constexpr int names = 2000;
    for (std::size_t at : {0, 8, 16}) {
        std::vector<field> fields;
        for (int i = 0; i < names; ++i) fields.emplace_back(numbered_name(i, at));
        for (int round = 0; round < 3; ++round) {
            for (int i = round; i < names; i += 1 + round) {
                write_one(fields[static_cast<std::size_t>(i)]);
                ASSERT_EQ(console.take(), utf8_of(numbered_name(i, at)) + "\t")
                    << "name " << i << " differing at " << at << ", round " << round;
            }
        }
    }
}

// Rows that run past the output buffer without a flush between: nothing is
// lost or doubled where the buffer goes out.
TEST(stored_fields, fill_the_output_buffer_whole)
{
    for (bool utf8 : {false, true}) {
        memory_console console(utf8);
        field a("2026001"), b(beijing_haidian), c("s2026001@school.cn");
        const char* fields[] = {a.bytes, b.bytes, c.bytes};
        const std::string_view separators[] = {"\t", "\t\t", "\t\n"};
        std::string row = "2026001\t" + (utf8 ? utf8_of(beijing_haidian) : beijing_haidian) + "\t\ts2026001@school.cn\t\n";
        std::string expected;
        for (int i = 0; i < 1000; ++i) {
            write_fields(fields, separators, 3);
            expected += row;
        }
        EXPECT_EQ(console.take(), expected);
    }
}

// Data written before a row goes out before it, in order.
TEST(stored_fields, follow_data_written_before)
{
    memory_console console(true);
    write_data(beijing_haidian + ": ");
    write_one(field(wang_wei), "\n");
    EXPECT_EQ(console.take(), utf8_of(beijing_haidian) + ": " + utf8_of(wang_wei) + "\n");
}

}  // namespace
