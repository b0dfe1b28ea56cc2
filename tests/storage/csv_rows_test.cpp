// The CSV reader takes a row without quotes where it stands and a row with
// quotes a byte at a time: the same rows, once plain and once with every field
// quoted, must give the same records and the same problems on the same lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "storage/csv_import.h"
#include "text/converter.h"

namespace {

using row = std::vector<std::string>;

const std::vector<row> rows = {
    {"学号", "姓名", "年龄", "性别", "出生年月", "地址", "电话号码", "E-mail地址"},
    {"1001", "\xd5\xc5\xc8\xfd", "18", "m", "2000-01", "bj", "13800000000", "a@b.c"},
    {},  // a blank line
    {"1002", "", "18", "m", "2000-01", "bj", "13800000000", "a@b.c"},
    {"1003", "a\rb", "18", "m", "2000-01", "bj", "13800000000", "a@b.c"},
    {"1004", "li", "18", "m", "2000-01", "bj", "1380000000", "a@b.c"},
    {"1005", "li", "18"},
    {"1006", "li", "18", "m", "2000-01", "bj", "13800000000", "a@b.c", "extra"},
    {"1007", "wang", "19", "f", "2001-02", "sh", "13900000000", "b@c.d"},
};

std::string csv_text(bool quoted, const std::string& line_end)
{
    std::string text;
    for (const row& fields : rows) {
        if (fields.empty() && quoted) text += "\"\"";
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f > 0) text += ',';
            text += quoted ? "\"" + fields[f] + "\"" : fields[f];
        }
        text += line_end;
    }
    return text;
}

struct read_back {
    std::string records;
    std::string problems;  // "line: what" for each
};

read_back read_csv(const std::string& text)
{
    char name[] = "/tmp/csv-rows-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(name, std::ios::binary) << text;
    utf8_bridge converter;
    csv_records reader(name, false, converter);
    read_back got;
    EXPECT_TRUE(reader.open());
    std::string_view records;
    while (reader.next(records)) {
        got.records.append(records);
        for (const csv_problem& problem : reader.problems()) {
            got.problems += std::to_string(problem.line) + ": " + problem.what + "\n";
        }
    }
    std::remove(name);
    return got;
}

TEST(csv_rows, read_alike_with_quotes_and_without)
{
    for (const char* line_end : {"\n", "\r\n"}) {
        SCOPED_TRACE(line_end[0] == '\r' ? "CR LF" : "LF");
        read_back plain = read_csv(csv_text(false, line_end));
        read_back quoted = read_csv(csv_text(true, line_end));
        EXPECT_EQ(plain.records, quoted.records);
        EXPECT_EQ(plain.problems, quoted.problems);
        EXPECT_NE(plain.problems.find("7: "), std::string::npos) << plain.problems;
    }
}

}  // namespace
