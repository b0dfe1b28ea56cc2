// What --import makes of single rows: a cell too long to keep, judged as
// first_fault judges the whole of it; quotes where no quote may stand; rows
// of very many columns. Each text is read byte by byte and in pieces of
// several sizes, alike. (csv_header_test.cpp: headers, padding, every bad
// cell, rows known already.)
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "csv_reading.h"
#include "records/field_rules.h"
#include "storage/csv.h"
#include "storage/csv_padding.h"
#include "storage/csv_row_checker.h"
#include "test_seed.h"

namespace {

// piece 0: byte by byte.
std::string problems_read(const std::string& text, std::size_t piece)
{
    csv_row_checker checker;
    read_csv_text(checker, text, piece);
    std::string problems;
    for (const csv_problem& problem : checker.problems()) problems += std::to_string(problem.line) + ": " + problem.what + "\n";
    return problems;
}

// The problems of text, "line: what" each; the same in every way of reading it.
std::string problems_of(const std::string& text)
{
    std::string plain = problems_read(text, 0);
    for (std::size_t piece : {1, 3, 16, 17, 4096}) EXPECT_EQ(problems_read(text, piece), plain) << "pieces of " << piece;
    return plain;
}

// A row of sound cells with cell in column (0 to 7), then a line end.
std::string row_with(std::size_t column, const std::string& cell)
{
    const char* sound[] = {"1001", "li", "18", "m", "2000-01", "bj", "13800000000", "a@b.c"};
    std::string row;
    for (std::size_t c = 0; c < 8; ++c) row += (c > 0 ? "," : "") + (c == column ? cell : std::string(sound[c]));
    return row + "\r\n";
}

std::string problem_in(std::size_t column, field_fault fault)
{
    if (fault == field_fault::none) return "";
    if (fault == field_fault::wrong_phone_length) return "1: " + gbk(field_headings[column]) + fault_description(fault) + "\n";
    return "1: " + gbk("第" + std::to_string(column + 1) + "列(") + gbk(field_headings[column]) + ")" +
           fault_description(fault) + "\n";
}

// The fault of an unquoted cell, the padding around it taken off (by whole
// characters, as csv_rows_test holds both ways of reading to).
field_fault plain_fault(std::size_t column, std::string_view cell)
{
    cell = csv_trimmed(cell, ',');
    if (!cell.empty() && cell[0] == '\'' && looks_like_formula(cell)) cell.remove_prefix(1);
    return first_fault(cell, imported_rules | (column == 6 ? unsigned{rule_phone_length} : 0u));
}

struct long_cell {
    std::string text;  // GB18030
    field_fault fault;
};

// Cells longer than a row keeps, and what is wrong with them: a flaw past the
// kept bytes comes before the length, as when the whole cell was judged.
TEST(csv_row_checker, judges_a_long_cell_by_all_its_bytes)
{
    const std::string a19(19, 'a');
    const long_cell cells[] = {
        {a19 + "aa", field_fault::too_long},
        {a19 + "a ", field_fault::too_long},  // the space after it taken off
        {a19 + "a b", field_fault::white_space},
        {a19 + "aaaaaa\tb", field_fault::white_space},
        {a19 + "a" + std::string(1000, ' ') + "b", field_fault::white_space},
        {a19 + "a" + std::string(1000, '\t') + "\x01", field_fault::white_space},
        {std::string(25, 'a') + "\x01", field_fault::control_character},
        {std::string(30, 'a') + "\xFF", field_fault::not_gb18030},
        {a19 + "\xD5\xC5", field_fault::too_long},  // a character across the kept bytes' end
        {a19 + "\xD5", field_fault::not_gb18030},   // cut short at the cell's end
        {std::string(18, 'a') + "\x95\x32\x82\x36", field_fault::too_long},
        {std::string(30, 'a') + "\x81\x36\xA5\x31", field_fault::invisible_character},  // U+200B
        {std::string(30, 'a') + "\x81\x30\x81\x30", field_fault::control_character},    // U+0080
        {gbk("一二三四五六七八九十一"), field_fault::too_long},
        {"'=" + a19, field_fault::too_long},  // 20 bytes once its guard is off
        {"'=" + std::string(18, 'a'), field_fault::none},
        {std::string(1 << 20, 'a') + " ", field_fault::too_long},
        {"a" + std::string(1 << 20, ' '), field_fault::none},
        {std::string(1 << 20, ' ') + "a", field_fault::none},
        {"\t a" + std::string(1 << 20, '\t') + "b", field_fault::white_space},
        {"\"" + std::string(1000, 'a') + " \"", field_fault::white_space},  // quoted
    };
    for (const long_cell& cell : cells) {
        for (std::size_t column : {1, 6}) {
            SCOPED_TRACE("column " + std::to_string(column) + ", a cell of " + std::to_string(cell.text.size()) + " bytes");
            // The one cell that fits is no phone number.
            field_fault fault = column == 6 && cell.fault == field_fault::none ? field_fault::wrong_phone_length
                                                                               : cell.fault;
            bool quoted = cell.text[0] == '"';
            if (!quoted && cell.text.size() < 100000) {
                EXPECT_EQ(plain_fault(column, cell.text), fault);
            }
            EXPECT_EQ(problems_of(row_with(column, cell.text)), problem_in(column, fault));
        }
    }
}

// Random long cells of pieces that make every fault, against first_fault on the whole cell.
TEST(csv_row_checker, judges_long_cells_as_first_fault_judges_them_whole)
{
    const std::uint32_t seed = test_seed(20270104);
    std::mt19937 random(seed);
    const char* pieces[] = {"a", "7", "'", "=", "-", " ", "\x01", "\x7F", "\xD5\xC5", "\xD5", "\x80", "\xFF",
                            "\x81\x36\xA5\x31", "\x95\x32\x82\x36", "\x81\x30\x81\x30", "\x84\x31\xA5\x30"};
    for (int round = 0; round < 20000; ++round) {
        std::string cell;
        std::size_t length = 15 + random() % 50;
        while (cell.size() < length) {
            // Mostly letters, so that most cells have no flaw before their length.
            std::size_t which = random() % 4 != 0 ? 0 : random() % (sizeof pieces / sizeof pieces[0]);
            cell += pieces[which];
        }
        std::size_t column = random() % 8;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        ASSERT_EQ(problems_read(row_with(column, cell), 0), problem_in(column, plain_fault(column, cell)));
        ASSERT_EQ(problems_read(row_with(column, cell), 1 + random() % 20), problem_in(column, plain_fault(column, cell)));
    }
}

struct quoted_cell {
    std::string cell;
    bool stray;
};

// A quote inside a field without quotes, or text between a closing quote and
// the separator: the row is refused, and the column named. Quotes where they
// belong are not.
TEST(csv_row_checker, refuses_quotes_in_the_middle_of_a_field)
{
    const quoted_cell cells[] = {
        {"x\"y", true},      {"x\"", true},         {"\"x\"y", true},       {"\"x\" ", false},
        {"\"x\" y", true},   {" \"x\"", false},
        {"\"x\"\ry", true},  {"\"x\"\r", true},     {"\"x\"\"\"y", true},   {"\"x\"\"y\"", false},
        {"\"x\"", false},    {"\"\"\"\"", false},   {"\"x,y\"", false},     {"'\"=x", true},
    };
    for (const quoted_cell& quoted : cells) {
        for (std::size_t column : {1, 7}) {
            SCOPED_TRACE("column " + std::to_string(column) + ": " + quoted.cell);
            std::string problems = problems_of(row_with(column, quoted.cell));
            if (quoted.stray) {
                EXPECT_EQ(problems, "1: " + gbk("第" + std::to_string(column + 1) + "列(") + gbk(field_headings[column]) +
                                        gbk(")中间有引号") + "\n");
            } else {
                EXPECT_EQ(problems, "");
            }
        }
    }
    // The columns are counted first; then every column with a problem is told.
    EXPECT_EQ(problems_of("1001,li,x\"y,m,2000-01,bj,13800000000,a@b.c,x\"y\n"), "1: " + gbk("有9列,应为8列") + "\n");
    EXPECT_EQ(problems_of("1001,,x\"y,m,2000-01,bj,13800000000,a@b.c\n"),
              problem_in(1, field_fault::empty) + "1: " + gbk("第3列(年龄)中间有引号") + "\n");
}

// A row of very many columns keeps eight and counts the rest.
TEST(csv_row_checker, counts_the_columns_of_a_very_wide_row)
{
    EXPECT_EQ(problems_of(std::string(100000, ',') + "x\n1001,li,18,m,2000-01,bj,13800000000,a@b.c,x\n"),
              "1: " + gbk("有100001列,应为8列") + "\n2: " + gbk("有9列,应为8列") + "\n");
    EXPECT_EQ(problems_of("\"" + std::string(100000, ',') + "\n"), "1: " + gbk("引号没有结束") + "\n");
}

}  // namespace
