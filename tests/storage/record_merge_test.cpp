// The merge of an --edit session's table with the data file as another
// program rewrote it: what is kept, in which order, and what is a conflict.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "storage/record_merge.h"

namespace {

// Zeroes the whole field first, so records made from the same text are equal byte for byte. The
// copy checks no length: text must be shorter than field_size, or no terminator is left for
// written_of to stop at.
void set_field(char (&field)[field_size], const std::string& text)
{
    std::memset(field, 0, field_size);
    std::memcpy(field, text.data(), text.size());
}

// A record written number.name.age; its other fields are the same in all.
student record_of(const std::string& written)
{
    // Splitting at each dot gives "1.a.30" the number 1, name a and age 30, so no part may hold a
    // dot itself.
    std::istringstream parts(written);
    std::string number, name, age;
    std::getline(parts, number, '.');
    std::getline(parts, name, '.');
    std::getline(parts, age, '.');
    student record{};
    set_field(record.num, number);
    set_field(record.name, name);
    set_field(record.age, age);
    set_field(record.sex, "m");
    set_field(record.birth, "2000-01");
    set_field(record.address, "bj");
    set_field(record.phone, "13800000000");
    set_field(record.email, "a@b.c");
    return record;
}

// Words are split at white space, keeping order and repeats; an empty text gives no records.
std::vector<student> records_of(const std::string& written)
{
    std::istringstream words(written);
    std::vector<student> records;
    for (std::string word; words >> word;) records.push_back(record_of(word));
    return records;
}

// The reverse of records_of, for comparing results as text. It shows number, name and age only,
// each up to its terminator, so padding and the other fields do not appear.
std::string written_of(const std::vector<student>& records)
{
    std::string written;
    for (const student& record : records) {
        written += (written.empty() ? "" : " ") + std::string(record.num) + "." + record.name + "." + record.age;
    }
    return written;
}

// A view into the vector's own storage, not a copy: the vector must outlive it and not grow
// meanwhile.
std::string_view bytes_of(const std::vector<student>& records)
{
    return std::string_view(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(student));
}

// Three states in the notation of records_of: base is the common start, table this session's side,
// file the other program's.
struct merge_case {
    const char* name;
    const char* base;
    const char* table;
    const char* file;
    const char* merged;  // when there is no conflict
    unsigned long long conflicts;
};

// googletest calls this to show a failing case by its name.
void PrintTo(const merge_case& c, std::ostream* out)
{
    *out << c.name;
}

class merges : public testing::TestWithParam<merge_case> {};

TEST_P(merges, keep_the_file_with_the_changes_of_the_table)
{
    const merge_case& c = GetParam();
    std::vector<student> base = records_of(c.base);
    std::vector<student> table = records_of(c.table);
    std::vector<student> file = records_of(c.file);
    record_merge merge(base, table.data(), static_cast<int>(table.size()));
    merge.take(bytes_of(file));
    merge.finish();
    EXPECT_EQ(merge.conflicts(), c.conflicts);
    // A case with conflicts leaves merged empty, and its records are not compared.
    if (c.conflicts == 0) {
        EXPECT_EQ(written_of(merge.records()), c.merged);
        EXPECT_EQ(merge.size(), merge.records().size());
    }
}

// Repeats of one number and name are paired in order: base ages 18 and 19 became 30 and 31 in the
// table, so the file's 19, 18 becomes 31, 30. In the last case 1 changed on both sides, 2 changed
// here but went there, and 3 went on both sides, which makes three conflicts; 4 changed here only
// and adds none.
const merge_case merge_cases[] = {
    {"nothing_changed_here_the_file_as_it_is", "1.a.18 2.b.18", "1.a.18 2.b.18", "2.b.18 3.c.18", "2.b.18 3.c.18",
     0},
    {"deleted_here_and_still_there", "1.a.18 2.b.18", "2.b.18", "1.a.18 2.b.18 3.c.18", "2.b.18 3.c.18", 0},
    {"changed_here_in_its_place", "1.a.18 2.b.18", "1.a.30 2.b.18", "3.c.18 1.a.18 2.b.18", "3.c.18 1.a.30 2.b.18",
     0},
    {"entered_here_at_the_end", "1.a.18", "1.a.18 9.n.18", "1.a.18 3.c.18", "1.a.18 3.c.18 9.n.18", 0},
    {"entered_on_both_sides_once", "1.a.18", "1.a.18 3.c.18", "3.c.18 1.a.18", "3.c.18 1.a.18", 0},
    {"entered_again_here_deleted_there", "1.a.18 2.b.18", "1.a.18 2.b.18 1.a.18", "2.b.18", "2.b.18", 0},
    {"changed_and_entered_in_the_tables_order", "1.a.18 2.b.18", "1.a.30 2.b.18 9.n.18 8.m.18", "2.b.18 1.a.18",
     "2.b.18 1.a.30 9.n.18 8.m.18", 0},
    {"two_of_one_number_and_name_both_changed", "1.a.18 1.a.19", "1.a.30 1.a.31", "1.a.19 1.a.18",
     "1.a.31 1.a.30", 0},
    {"a_record_the_file_repeats_once", "1.a.18", "1.a.18", "1.a.18 2.b.18 1.a.18", "1.a.18 2.b.18", 0},
    {"changed_there_only_as_there", "1.a.18", "1.a.18", "1.a.19", "1.a.19", 0},
    {"changed_on_both_sides", "1.a.18 2.b.18", "1.a.30 2.b.18", "1.a.31 2.b.18", "", 1},
    {"deleted_here_changed_there", "1.a.18 2.b.18", "2.b.18", "1.a.31 2.b.18", "", 1},
    {"changed_here_deleted_there", "1.a.18 2.b.18", "1.a.30 2.b.18", "2.b.18", "", 1},
    {"deleted_on_both_sides", "1.a.18 2.b.18", "2.b.18", "2.b.18", "", 1},
    {"three_on_both_sides_one_on_this_side_only", "1.a.18 2.b.18 3.c.18 4.d.18", "1.a.30 2.b.30 4.d.30",
     "1.a.31 4.d.18", "", 3},
};

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(records, merges, testing::ValuesIn(merge_cases),
                         [](const testing::TestParamInfo<merge_case>& p) { return p.param.name; });

TEST(record_merge, takes_a_padded_record_of_the_file_for_the_same_record)
{
    std::vector<student> base = records_of("1.a.18 2.b.18");
    std::vector<student> table = records_of("2.b.18");
    std::vector<student> file = records_of("1.a.18 2.b.18");
    // The name "a" ends at index 1, so its text is unchanged though its bytes now differ from
    // base. Taken as a change, this would be a conflict with the deletion in the table.
    file[0].name[3] = 'x';  // after the terminator: padding
    record_merge merge(base, table.data(), static_cast<int>(table.size()));
    merge.take(bytes_of(file));
    merge.finish();
    EXPECT_EQ(merge.conflicts(), 0U);
    EXPECT_EQ(written_of(merge.records()), "2.b.18");
}

// Past the table's capacity a record is only counted, as the load counts a
// file's: once when it is one of those kept, every time when it is not.
TEST(record_merge, counts_what_is_past_the_table_s_capacity_as_the_load_does)
{
    std::vector<student> file;
    for (int i = 0; i < table_capacity; ++i) file.push_back(record_of(std::to_string(1000 + i) + ".s.18"));
    // Repeats a kept record, so it adds nothing to the size.
    file.push_back(file[0]);
    file.push_back(record_of("9.n.18"));
    file.push_back(record_of("9.n.18"));
    std::vector<student> none;
    std::vector<student> table = records_of("8.m.18");
    record_merge merge(none, table.data(), static_cast<int>(table.size()));
    merge.take(bytes_of(file));
    merge.finish();
    EXPECT_EQ(merge.records().size(), static_cast<std::size_t>(table_capacity));
    // The three beyond capacity are 9.n twice, as it is not among those kept, and 8.m, which is
    // new in the table because the base is empty.
    EXPECT_EQ(merge.size(), static_cast<unsigned long long>(table_capacity) + 3);
}

}  // namespace
