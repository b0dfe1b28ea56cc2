// The record table: a record found by the exact bytes of one field, from a
// slot on; a record removed with the later ones moved down in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/student.h"

namespace {

// A field's bytes as records hold them: the text, then zeros.
struct zero_filled {
    explicit zero_filled(const std::string& text)
    {
        std::memcpy(bytes, text.data(), std::min(text.size(), field_size));
    }
    char bytes[field_size] = {};
};

void set_field(student& record, student_field field, const std::string& text)
{
    std::memcpy(record.*field, zero_filled(text).bytes, field_size);
}

bool same_bytes(const student& a, const student& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool all_zero(const student& record)
{
    return same_bytes(record, student{});
}

// A record whose every field says which it is, so that a record moved whole
// can be told from one moved in part.
student numbered_record(int n)
{
    student record{};
    for (int i = 0; i < field_count; ++i) {
        set_field(record, record_fields[i], std::to_string(i) + "-" + std::to_string(n));
    }
    return record;
}

// The table and count of one test; count is put back after it.
class record_table : public testing::Test {
protected:
    void TearDown() override { count = saved_count_; }

    // Lays out records in the first slots and sets count to their number.
    void lay(const std::vector<student>& records)
    {
        std::copy(records.begin(), records.end(), students);
        count = static_cast<int>(records.size());
    }

    student students[table_capacity] = {};

private:
    int saved_count_ = count;
};

struct find_case {
    const char* what;
    student_field field;
    std::string key;
    int from;
    int found;
};

TEST_F(record_table, finds_the_first_record_from_a_slot_whose_field_holds_exactly_the_key)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"1001", "\xD5\xC5\xC8\xFD"},  // 张三 in GBK
        {"1002", "Li"},
        {"1001", "Wang"},
        {"10011", "li"},
        {"", "Empty"},
        {"12345678901234567890", "Full"},  // 20 bytes: no terminator
        {"7777", "Past the count"},
    };
    std::vector<student> records;
    for (const auto& [num, name] : rows) {
        student record{};
        set_field(record, &student::num, num);
        set_field(record, &student::name, name);
        records.push_back(record);
    }
    lay(records);
    count = 6;  // the last row lies in a slot past the records in use

    const find_case cases[] = {
        {"the first of two", &student::num, "1001", 0, 0},
        {"the next from a later slot", &student::num, "1001", 1, 2},
        {"the slot it starts from counts", &student::num, "1001", 2, 2},
        {"none after the last", &student::num, "1001", 3, -1},
        {"not a field the key begins", &student::num, "100", 0, -1},
        {"not a field that begins the key", &student::num, "100110", 0, -1},
        {"a longer field by its own key", &student::num, "10011", 0, 3},
        {"case counts", &student::name, "li", 0, 3},
        {"case counts the other way", &student::name, "Li", 0, 1},
        {"no trimming", &student::name, "Li ", 0, -1},
        {"GBK bytes", &student::name, "\xD5\xC5\xC8\xFD", 0, 0},
        {"not the first character alone", &student::name, "\xD5\xC5", 0, -1},
        {"an empty field by an empty key", &student::num, "", 0, 4},
        {"a field of 20 bytes by its 20 bytes", &student::num, "12345678901234567890", 0, 5},
        {"not a field of 20 bytes by its first 19", &student::num, "1234567890123456789", 0, -1},
        {"only the field asked for", &student::name, "1002", 0, -1},
        {"nothing past the count", &student::num, "7777", 0, -1},
        {"nothing from the count on", &student::num, "12345678901234567890", count, -1},
    };
    for (const find_case& c : cases) {
        EXPECT_EQ(table_find(students, c.from, c.field, zero_filled(c.key).bytes), c.found) << c.what;
    }
}

TEST_F(record_table, finds_nothing_in_an_empty_table)
{
    lay({numbered_record(0)});
    count = 0;
    EXPECT_EQ(table_find(students, 0, &student::num, students[0].num), -1);
}

struct remove_case {
    int records;
    int index;
};

TEST_F(record_table, removing_moves_the_later_records_down_in_order_and_zeroes_the_freed_slot)
{
    const remove_case cases[] = {{3, 0}, {3, 1}, {3, 2}, {1, 0}, {100, 0}, {100, 50}, {100, 99}};
    for (const remove_case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index) + " of " + std::to_string(c.records));
        std::fill(std::begin(students), std::end(students), student{});
        std::vector<student> records;
        for (int n = 0; n < c.records; ++n) records.push_back(numbered_record(n));
        lay(records);

        table_remove(students, c.index);

        records.erase(records.begin() + c.index);
        ASSERT_EQ(count, c.records - 1);
        for (int slot = 0; slot < count; ++slot) EXPECT_TRUE(same_bytes(students[slot], records[slot])) << slot;
        for (int slot = count; slot < table_capacity; ++slot) EXPECT_TRUE(all_zero(students[slot])) << slot;
    }
}

// From a full table down to none, whichever record goes: count never leaves
// 0 to 100 and the records in use are always the slots before it.
TEST_F(record_table, emptying_a_full_table_keeps_count_within_its_bounds)
{
    std::vector<student> records;
    for (int n = 0; n < table_capacity; ++n) records.push_back(numbered_record(n));
    lay(records);
    for (int step = 0; count > 0; ++step) {
        const int indexes[] = {0, count - 1, count / 2};  // the first, the last, one between
        int index = indexes[step % 3];
        table_remove(students, index);
        records.erase(records.begin() + index);
        ASSERT_GE(count, 0);
        ASSERT_LE(count, table_capacity);
        ASSERT_EQ(count, static_cast<int>(records.size()));
        ASSERT_TRUE(std::equal(records.begin(), records.end(), students, same_bytes)) << "after step " << step;
        ASSERT_TRUE(all_zero(students[count])) << "after step " << step;
    }
    EXPECT_TRUE(std::all_of(std::begin(students), std::end(students), all_zero));
}

}  // namespace
