// What --import makes of a class list as spreadsheets and teachers write
// it: a header by its names, in any order, with columns of other things;
// padding and empty cells forgiven; every bad cell told, scientific notation
// named; rows equal to known records skipped. Each text is read byte by byte
// and in pieces of several sizes, alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv_reading.h"
#include "records/student.h"
#include "storage/csv_row_checker.h"
#include "storage/csv_rows.h"
#include "storage/record_digests.h"

namespace {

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
    read_csv_text(checker, text, piece);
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

// Between tabs, as spreadsheets save text: a tab is no padding then, the
// spaces around a field still are.
TEST(csv_row_checker, reads_a_header_and_padding_between_tabs)
{
    csv_row_checker checker;
    csv_rows reader(checker);
    reader.set_separator('\t');
    std::string text = gbk("姓名\t学号\t班级\t电话\t年龄\t性别\t生日\t地址\t邮箱\r\n li \t1001\t三班\t13800000000\t18\tm\t2000-01\tbj\ta@b.c\t\t\r\n"
                           "li\t\t\t13800000000\t18\tm\t2000-01\tbj\ta@b.c\r\n");
    reader.take_text(text);
    EXPECT_TRUE(reader.end());
    std::string told;
    for (const csv_problem& one : checker.problems()) told += std::to_string(one.line) + ": " + one.what + "\n";
    EXPECT_EQ(told, gbk("0: 没有导入第3列(班级)\n3: 第2列(学号)为空(每一项都要填写,没有的可以填“无”)\n"));
    ASSERT_EQ(checker.records().size(), sizeof(student));
    EXPECT_EQ(std::string(checker.records().data() + field_size), "li");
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
