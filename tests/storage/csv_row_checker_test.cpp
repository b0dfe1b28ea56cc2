// What --import makes of rows: a cell too long to keep, judged as
// first_fault judges the whole of it; quotes where no quote may stand; rows
// of very many columns; headers by their names; padding, empty cells, every
// bad cell, scientific notation; rows known already. Each text is read byte
// by byte and in pieces of several sizes, alike.
#include <gtest/gtest.h>

#include <random>
#include <vector>
#include <string>

#include "records/field_rules.h"
#include "storage/csv.h"
#include "storage/csv_padding.h"
#include "storage/csv_row_checker.h"
#include "storage/csv_rows.h"
#include "test_seed.h"
#include "text/converter.h"

namespace {

// A text of the program's, as the checker writes it: this file's literals are UTF-8.
std::string gbk(const std::string& utf8)
{
    utf8_bridge converter;
    std::string text;
    EXPECT_TRUE(converter.to_gb18030(utf8, text));
    return text;
}

// piece 0: byte by byte.
std::string problems_read(const std::string& text, std::size_t piece)
{
    csv_row_checker checker;
    csv_rows reader(checker);
    if (piece == 0) {
        for (char byte : text) reader.take_byte(byte);
    } else {
        for (std::size_t at = 0; at < text.size(); at += piece) reader.take_text(std::string_view(text).substr(at, piece));
    }
    if (!reader.end()) checker.take_unclosed_row(reader.row_line());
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

// ---- the header, by its names ------------------------------------------------------

// What the checker made of a text: what it told ("line: what", line 0 for a
// note of no line) and the records, a field each with '|' between them and
// a line end after each record.
struct checked {
    std::string told;
    std::string records;
    unsigned long long bad_rows = 0;
    unsigned long long skipped = 0;
};

// piece 0: byte by byte.
checked check_text(const std::string& text, known_records* known = nullptr, std::size_t piece = 4096)
{
    csv_row_checker checker(known);
    csv_rows reader(checker);
    if (piece == 0) {
        for (char byte : text) reader.take_byte(byte);
    } else {
        for (std::size_t at = 0; at < text.size(); at += piece) reader.take_text(std::string_view(text).substr(at, piece));
    }
    if (!reader.end()) checker.take_unclosed_row(reader.row_line());
    checked got;
    for (const csv_problem& told : checker.problems()) {
        got.told += std::to_string(told.line) + ": " + told.what + (told.problem ? "" : " (note)") + "\n";
    }
    std::string records(checker.records());
    for (std::size_t at = 0; at < records.size(); at += sizeof(student)) {
        for (std::size_t f = 0; f < 8; ++f) {
            got.records += (f > 0 ? "|" : "") + std::string(records.c_str() + at + f * field_size);
        }
        got.records += "\n";
    }
    got.bad_rows = checker.bad_rows();
    got.skipped = checker.skipped();
    return got;
}

// The same, byte by byte and in pieces: the fast and the plain reading lay
// a row out alike.
checked check_text_every_way(const std::string& text)
{
    checked whole = check_text(text);
    for (std::size_t piece : {0, 1, 3, 16, 17}) {
        checked other = check_text(text, nullptr, piece);
        EXPECT_EQ(other.told, whole.told) << "pieces of " << piece;
        EXPECT_EQ(other.records, whole.records) << "pieces of " << piece;
    }
    return whole;
}

struct header_case {
    const char* what;
    std::string text;      // UTF-8
    std::string told;      // UTF-8
    std::string records;   // UTF-8
};

const std::string sound_row = "1001,li,18,m,2000-01,bj,13800000000,a@b.c\n";
const std::string sound_record = "1001|li|18|m|2000-01|bj|13800000000|a@b.c\n";

TEST(csv_row_checker, takes_the_columns_by_the_headers_names)
{
    const header_case cases[] = {
        {"the header --csv writes", "学号,姓名,年龄,性别,出生年月,地址,电话号码,E-mail地址\n" + sound_row, "", sound_record},
        {"a teacher's own", "学号,姓名,年龄,性别,出生日期,地址,电话,邮箱\r\n" + sound_row, "", sound_record},
        {"English in any case, with spaces around", " Student ID ,NAME,\tAge,Gender,Date of Birth,ADDRESS,Mobile,E-Mail\n" + sound_row,
         "", sound_record},
        {"another order and a column of something else",
         "姓名,班级,学号,电话号码,年龄,性别,出生年月,地址,邮箱\nli,三班,1001,13800000000,18,m,2000-01,bj,a@b.c\n",
         "0: 没有导入第2列(班级) (note)\n", sound_record},
        {"an empty heading before a named one, empty ones at the end",
         "学号,,姓名,备注,年龄,性别,出生年月,地址,电话号码,E-mail地址,,\n1001,x,li,y,18,m,2000-01,bj,13800000000,a@b.c\n",
         "0: 没有导入第2列 (note)\n0: 没有导入第4列(备注) (note)\n", sound_record},
        {"the fields past the eighth column",
         "a,b,c,d,e,f,g,h,i,学号,姓名,年龄,性别,出生年月,地址,电话号码,E-mail地址\n1,2,3,4,5,6,7,8,9," + sound_row,
         "0: 没有导入第1列(a) (note)\n0: 没有导入第2列(b) (note)\n0: 没有导入第3列(c) (note)\n0: 没有导入第4列(d) (note)\n"
         "0: 没有导入第5列(e) (note)\n0: 没有导入第6列(f) (note)\n0: 没有导入第7列(g) (note)\n0: 没有导入第8列(h) (note)\n"
         "0: 没有导入第9列(i) (note)\n",
         sound_record},
        {"a long heading shown cut",
         "学号,姓名,年龄,性别,出生年月,地址,电话号码,E-mail地址,家长姓名和联系方式备注\n" + sound_row,
         "0: 没有导入第9列(家长姓名和联系方式备...) (note)\n", sound_record},
        {"fields without a column",
         "学号,姓名,年龄,性别\n1001,li,18,m\n",
         "1: 缺少“出生年月”列\n1: 缺少“地址”列\n1: 缺少“电话号码”列\n1: 缺少“E-mail地址”列\n", ""},
        {"a field with two columns, and one with three",
         "学号,姓名,名字,年龄,性别,出生年月,地址,电话号码,E-mail地址,mail,email\n" + sound_row,
         "1: 第2列和第3列都是“姓名”\n1: 第9列和第10列都是“E-mail地址”\n", ""},
        {"after blank lines", "\n,,,\n \t,\n学号,姓名,名字,年龄,性别,出生年月,地址,电话号码,E-mail地址\n",
         "4: 第2列和第3列都是“姓名”\n", ""},
        {"three names are no header", "学号,姓名,年龄,x,y,z,w,v\n",
         "1: 电话号码不是11字节\n", ""},
        {"a cell past the header's last column, empty ones, too few",
         "学号,姓名,年龄,性别,出生年月,地址,电话号码,E-mail地址,备注\n1001,li,18,m,2000-01,bj,13800000000,a@b.c,x,y\n"
         "1001,li,18,m,2000-01,bj,13800000000,a@b.c,x,,,\n1001,li,18,m,2000-01,bj,13800000000,a@b.c\n"
         "1001,li,18,m,2000-01,bj,13800000000\n",
         "0: 没有导入第9列(备注) (note)\n2: 有10列,应为9列\n5: 有7列,应为9列\n", sound_record + sound_record},
    };
    for (const header_case& one : cases) {
        SCOPED_TRACE(one.what);
        checked got = check_text_every_way(gbk(one.text));
        EXPECT_EQ(got.told, gbk(one.told));
        EXPECT_EQ(got.records, gbk(one.records));
    }
}

// Each name of each field, in the column of the field in record order, the
// others named by their headings.
TEST(csv_row_checker, knows_every_name_of_a_field)
{
    const std::vector<std::vector<std::string>> names = {
        {"学号", "学生学号", "编号", "num", "number", "id", "student id", "ID", "Student Id"},
        {"姓名", "名字", "name", "Name"},
        {"年龄", "age", "AGE"},
        {"性别", "sex", "gender", "Sex"},
        {"出生年月", "出生日期", "生日", "birth", "birthday", "date of birth", "Date Of Birth"},
        {"地址", "住址", "家庭住址", "家庭地址", "address"},
        {"电话号码", "电话", "手机", "手机号", "手机号码", "联系电话", "phone", "mobile", "tel", "Tel"},
        {"E-mail地址", "e-mail地址", "邮箱", "电子邮箱", "电子邮件", "email", "e-mail", "mail", "EMAIL", "E-mail"},
    };
    for (std::size_t field = 0; field < names.size(); ++field) {
        for (const std::string& name : names[field]) {
            SCOPED_TRACE(name);
            std::string header;
            for (std::size_t f = 0; f < 8; ++f) header += (f > 0 ? "," : "") + (f == field ? name : names[f][0]);
            checked got = check_text(gbk(header + "\n" + sound_row));
            EXPECT_EQ(got.told, "");
            EXPECT_EQ(got.records, sound_record);
        }
    }
    // Not names: a letter of a Chinese character's bytes in another case, words around a name.
    for (std::string other : {"学 号", "the name", "names", "电话号", "e mail"}) {
        checked got = check_text(gbk(other + ",姓名,年龄,性别,出生年月,地址,电话号码,E-mail地址\n" + sound_row));
        EXPECT_EQ(got.told, gbk("0: 没有导入第1列(" + other + ") (note)\n1: 缺少“学号”列\n")) << other;
    }
}

// Padding taken off, empty cells past the last column, blank rows of empty
// cells, every bad cell of a row in the order of its columns, and numbers in
// scientific notation.
TEST(csv_row_checker, forgives_what_loses_nothing_and_tells_every_bad_cell)
{
    const header_case cases[] = {
        {"spaces, tabs and ideographic spaces around", " 1001\t,\u3000li\u3000, 18 ,m,2000-01,bj, 13800000000,a@b.c \u3000\n",
         "", sound_record},
        {"a quoted field keeps its spaces", "1001,\" li \",18,m,2000-01,bj,13800000000,a@b.c\n",
         "1: 第2列(姓名)含有空白字符\n", ""},
        {"an ideographic space inside stays", "1001,l\u3000i,18,m,2000-01,bj,13800000000,a@b.c\n", "",
         "1001|l\u3000i|18|m|2000-01|bj|13800000000|a@b.c\n"},
        {"A1 A1 across two characters is no space", "1001,\u554a\u3001,18,m,2000-01,bj,13800000000,a@b.c\n", "",
         "1001|\u554a\u3001|18|m|2000-01|bj|13800000000|a@b.c\n"},
        {"empty cells after the last", "1001,li,18,m,2000-01,bj,13800000000,a@b.c,\n1001,li,18,m,2000-01,bj,13800000000,a@b.c,, ,\t\n",
         "", sound_record + sound_record},
        {"rows of empty cells", ",,,,,,,\n  ,\t, \u3000 ,\n\"\",\n" + sound_row, "", sound_record},
        {"every bad cell", "1001,,18, ,2000-01,一二三四五六七八九十,1380000000,a\"b\n",
         "1: 第2列(姓名)为空(每一项都要填写,没有的可以填“无”)\n1: 第4列(性别)为空(每一项都要填写,没有的可以填“无”)\n"
         "1: 第6列(地址)超过19字节(最多9个汉字或19个字母、数字)\n1: 电话号码不是11字节\n1: 第8列(E-mail地址)中间有引号\n", ""},
        {"every bad cell in the order of the columns",
         "姓名,学号,年龄,性别,出生年月,地址,电话号码,邮箱\n,,18,m,2000-01,bj,13800000000,a@b.c\n",
         "2: 第1列(姓名)为空(每一项都要填写,没有的可以填“无”)\n2: 第2列(学号)为空(每一项都要填写,没有的可以填“无”)\n", ""},
        {"scientific notation", "2.02E+07,li,18,m,2000-01,bj,1.38E+10,a@b.c\n2E5,li,18,m,2000-01,bj,1.3800000000e10,a@b.c\n",
         "1: 第1列(学号)是电子表格改成的科学计数法,请把这一列设为文本后重新保存\n"
         "1: 第7列(电话号码)是电子表格改成的科学计数法,请把这一列设为文本后重新保存\n"
         "2: 第1列(学号)是电子表格改成的科学计数法,请把这一列设为文本后重新保存\n"
         "2: 第7列(电话号码)是电子表格改成的科学计数法,请把这一列设为文本后重新保存\n", ""},
        {"what is no scientific notation", "2.02E+07x,li,2.02E+07,m,2000-01,bj,13800000000,a@b.c\n.5E1,li,18,m,2000-01,bj,13800000000,a@b.c\n"
         "2.E1,li,18,m,2000-01,bj,13800000000,a@b.c\n2e,li,18,m,2000-01,bj,13800000000,a@b.c\n",
         "", "2.02E+07x|li|2.02E+07|m|2000-01|bj|13800000000|a@b.c\n.5E1|li|18|m|2000-01|bj|13800000000|a@b.c\n"
             "2.E1|li|18|m|2000-01|bj|13800000000|a@b.c\n2e|li|18|m|2000-01|bj|13800000000|a@b.c\n"},
    };
    for (const header_case& one : cases) {
        SCOPED_TRACE(one.what);
        checked got = check_text_every_way(gbk(one.text));
        EXPECT_EQ(got.told, gbk(one.told));
        EXPECT_EQ(got.records, gbk(one.records));
    }
    // The count is of rows, not of cells.
    EXPECT_EQ(check_text(gbk("1001,,18, ,2000-01,bj,1380000000,a@b.c\n" + sound_row + ",,\n1,2\n")).bad_rows, 2u);
}

// Rows equal to a record of the data file or to an earlier row are skipped;
// a number the file has with other fields is noted.
TEST(csv_row_checker, skips_the_records_it_has_already)
{
    known_records known;
    char record[sizeof(student)] = {};
    const char* fields[] = {"1001", "li", "18", "m", "2000-01", "bj", "13800000000", "a@b.c"};
    for (std::size_t f = 0; f < 8; ++f) std::string(fields[f]).copy(record + f * field_size, field_size);
    record[field_size + 5] = 'x';  // padding after a terminator, which the file may hold
    known.add_file_record(record);
    known.file_read();
    checked got = check_text(sound_row + " 1001 ,li,18,m,2000-01,bj,13800000000,\"a@b.c\"\n" +
                                 "1001,li,19,m,2000-01,bj,13800000000,a@b.c\n1002,li,18,m,2000-01,bj,13800000000,a@b.c\n"
                                 "1002,li,18,m,2000-01,bj,13800000000,a@b.c\n1001,li,19,m,2000-01,bj,13800000000,a@b.c\n"
                                 "'=1,li,18,m,2000-01,bj,13800000000,a@b.c\n=1,li,18,m,2000-01,bj,13800000000,a@b.c\n",
                             &known);
    EXPECT_EQ(got.told, gbk("3: 学号1001在文件中已有,仍然导入了 (note)\n"));
    EXPECT_EQ(got.records, "1001|li|19|m|2000-01|bj|13800000000|a@b.c\n1002|li|18|m|2000-01|bj|13800000000|a@b.c\n"
                           "=1|li|18|m|2000-01|bj|13800000000|a@b.c\n");
    EXPECT_EQ(got.skipped, 5u);
    // A bad row is no record, known or not.
    got = check_text("1003,,18,m,2000-01,bj,13800000000,a@b.c\n1003,,18,m,2000-01,bj,13800000000,a@b.c\n", &known);
    EXPECT_EQ(got.bad_rows, 2u);
    EXPECT_EQ(got.skipped, 0u);
}

}  // namespace
