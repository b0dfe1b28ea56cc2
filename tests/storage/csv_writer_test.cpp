// The CSV writer on records made here: one table of stored fields and the cell
// each becomes, and the header row's exact bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/student.h"
#include "storage/csv.h"
#include "text/converter.h"

namespace {

// A record whose name field holds the given bytes (up to 20) and the rest fixed.
std::string record_with_name(const std::string& name)
{
    student record{};
    std::strcpy(record.num, "1001");
    std::memcpy(record.name, name.data(), std::min(name.size(), field_size));
    std::strcpy(record.age, "18");
    std::strcpy(record.sex, "m");
    std::strcpy(record.birth, "2000-01");
    std::strcpy(record.address, "bj");
    std::strcpy(record.phone, "13800000000");
    std::strcpy(record.email, "a@b.c");
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// The rows of records, as one block.
std::string csv_of(const std::string& records, const utf8_bridge& converter)
{
    csv_writer writer(converter);
    bool problems = false;
    return std::string(writer.rows(records, problems));
}

struct cell_case {
    const char* what;
    std::string stored;  // the name field's bytes, GB18030
    const char* cell;    // its CSV cell, UTF-8
};

TEST(csv_writer, each_stored_field_becomes_its_cell)
{
    const cell_case cases[] = {
        {"plain ASCII", "abc", "abc"},
        {"GBK Chinese", "\xD5\xC5\xC8\xFD", "张三"},
        {"a four-byte GB18030 character", "\x95\x32\x82\x36", "\xF0\xA0\x80\x80"},
        {"a comma is quoted", "a,b", "\"a,b\""},
        {"a quote is doubled and quoted", "a\"b", "\"a\"\"b\""},
        {"an empty field is an empty cell", "", ""},
        {"a control byte is shown as ?", "a\x1B[2J", "a?[2J"},
        {"a byte that is not GB18030", "a\xFF", "a?"},
        {"a lead byte cut off at the end", "ab\xD5", "ab?"},
        {"a field with no terminator: all 20 bytes", "12345678901234567890", "12345678901234567890"},
        {"a formula gets a leading quote", "=1+1", "'=1+1"},
        {"so does one after quotes", "''=A1", "'''=A1"},
        {"and one starting with @", "@SUM(A1)", "'@SUM(A1)"},
        {"+ before more than digits", "+1+2", "'+1+2"},
        {"- before a letter", "-a", "'-a"},
        {"a lone minus", "-", "'-"},
        {"a phone number with + stays", "+8613800000000", "+8613800000000"},
        {"a negative number stays", "-1", "-1"},
        {"a quote before plain text stays", "'abc", "'abc"},
        {"a guarded field that needs quoting", "=a,b", "\"'=a,b\""},
    };
    utf8_bridge converter;
    for (const cell_case& c : cases) {
        EXPECT_EQ(csv_of(record_with_name(c.stored), converter), std::string("1001,") + c.cell + ",18,m,2000-01,bj,13800000000,a@b.c\r\n") << c.what;
    }
}

TEST(csv_writer, the_header_starts_with_a_byte_order_mark)
{
    utf8_bridge converter;
    EXPECT_EQ(csv_writer(converter).header(), "\xEF\xBB\xBF学号,姓名,年龄,性别,出生年月,地址,电话号码,E-mail地址\r\n");
}

TEST(csv_writer, rows_follow_in_record_order_and_a_torn_end_is_left_out)
{
    utf8_bridge converter;
    // Chinese between ASCII, and a damaged field between converted ones: each
    // converted text must come back to its own place.
    std::string records = record_with_name("one") + record_with_name("\xD5\xC5\x1B") + record_with_name("two") +
                          record_with_name("\xC0\xEE") + "torn";
    EXPECT_EQ(csv_of(records, converter), "1001,one,18,m,2000-01,bj,13800000000,a@b.c\r\n"
                                          "1001,张?,18,m,2000-01,bj,13800000000,a@b.c\r\n"
                                          "1001,two,18,m,2000-01,bj,13800000000,a@b.c\r\n"
                                          "1001,李,18,m,2000-01,bj,13800000000,a@b.c\r\n");
}

}  // namespace
