// The CSV rows: take_text, which splits a row without quotes where it stands,
// against take_byte, the plain statement, on random CSV text cut into pieces
// anywhere, and --import's reader of a file (blocks, pieces, UTF-8 converted
// a block at a time) against take_byte on the whole file's text; and the same
// rows, once plain and once with every field quoted, read alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "csv_maker.h"
#include "storage/csv_import.h"
#include "storage/csv_rows.h"
#include "test_seed.h"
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
    csv_records reader(name, converter);
    read_back got;
    EXPECT_EQ(reader.open(), open_outcome::opened);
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

// What a reader handed on: each row with its line, its kept fields with
// their marks and the whole of each long one, and what the checker of
// --import made of the rows.
class taken_rows : public csv_row_sink {
public:
    void take_row(const csv_row& taken) override
    {
        ++rows;
        log += std::to_string(taken.line) + ": " + std::to_string(taken.columns) + " fields, " +
               std::to_string(taken.filled) + " filled:";
        for (std::size_t s = 0; s < layout().slots; ++s) {
            const csv_field& field = taken.fields[s];
            log += " " + std::to_string(field.text.size()) + (field.longer ? "+" : "") + (field.stray_quote ? "q" : "") +
                   "=" + std::string(field.text);
            if (field.longer) log += "(whole " + long_fields[s] + ")";
            long_cells += field.longer;
            stray_quotes += field.stray_quote;
        }
        log += "\n";
        for (std::string& whole : long_fields) whole.clear();
        checker.take_row(taken);
    }
    void take_long_field(std::size_t slot, std::string_view piece) override
    {
        long_fields[slot] += piece;
        checker.take_long_field(slot, piece);
    }
    void take_other_field(std::size_t column, const csv_field& field) override
    {
        log += "other " + std::to_string(column) + ": " + std::string(field.text) + (field.longer ? "+" : "") + "\n";
        checker.take_other_field(column, field);
    }
    const csv_layout& layout() const override { return checker.layout(); }
    // The end of the text, as --import's reader meets it.
    void end(csv_rows& reader)
    {
        if (!reader.end()) checker.take_unclosed_row(reader.row_line());
    }

    csv_row_checker checker;
    std::string log;
    std::size_t rows = 0;
    std::size_t long_cells = 0;
    std::size_t stray_quotes = 0;
    std::string long_fields[csv_kept_fields];
};

std::string problems_of(const std::vector<csv_problem>& problems)
{
    std::string text;
    for (const csv_problem& problem : problems) text += std::to_string(problem.line) + ": " + problem.what + "\n";
    return text;
}

// Where two texts part, shown in hex around it; nothing when they are the same.
std::string parting(const std::string& a, const std::string& b)
{
    if (a == b) return {};
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    std::size_t from = at < 48 ? 0 : at - 48;
    return "they part at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " +
           std::to_string(b.size()) + ":\n  " + hex_bytes(a.substr(from, 96)) + "\n  " + hex_bytes(b.substr(from, 96));
}

std::vector<std::string> headings_in(bool utf8, const utf8_bridge& converter)
{
    std::vector<std::string> headings;
    for (const char* heading : field_headings) {
        std::string text;
        if (utf8) {
            text = heading;  // this file's literals are UTF-8
        } else {
            EXPECT_TRUE(converter.to_gb18030(heading, text));
        }
        headings.push_back(text);
    }
    return headings;
}

TEST(csv_rows, split_where_they_stand_as_read_byte_by_byte)
{
    const std::uint32_t seed = test_seed(20261228);
    utf8_bridge converter;
    csv_maker maker(seed, cell_text::any, headings_in(false, converter));
    std::mt19937 cuts(seed);
    std::size_t total_rows = 0, records = 0, problems = 0, long_cells = 0, stray_quotes = 0;
    for (int batch = 0; total_rows < 100000; ++batch) {
        std::string text = maker.text(1 + cuts() % 300);
        taken_rows fast, plain;
        csv_rows fast_reader(fast), plain_reader(plain);
        // Pieces of up to one byte, a few, many, or the whole text.
        const std::size_t longest[] = {1, 5, 80, 5000, text.size()};
        std::size_t most = longest[cuts() % 5];
        for (std::size_t at = 0; at < text.size();) {
            std::size_t piece = std::min<std::size_t>(text.size() - at, 1 + cuts() % most);
            fast_reader.take_text(std::string_view(text).substr(at, piece));
            at += piece;
        }
        for (char byte : text) plain_reader.take_byte(byte);
        fast.end(fast_reader);
        plain.end(plain_reader);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", batch " + std::to_string(batch));
        ASSERT_EQ(parting(fast.log, plain.log), "") << "the rows";
        ASSERT_EQ(fast.checker.records(), plain.checker.records());
        ASSERT_EQ(problems_of(fast.checker.problems()), problems_of(plain.checker.problems()));
        total_rows += plain.rows;
        records += plain.checker.records().size() / sizeof(student);
        problems += plain.checker.problems().size();
        long_cells += plain.long_cells;
        stray_quotes += plain.stray_quotes;
    }
    // Both outcomes came often, and so did cells longer than a row keeps and stray quotes.
    EXPECT_GT(long_cells, total_rows / 50) << "seed " << seed;
    EXPECT_GT(stray_quotes, total_rows / 50) << "seed " << seed;
    EXPECT_GT(records, total_rows / 4) << "seed " << seed;
    EXPECT_GT(problems, total_rows / 10) << "seed " << seed;
}

// --import's reader of a file: blocks, pieces, UTF-8 converted a block at a
// time with a character cut at a block's end kept for the next.
TEST(csv_rows, of_a_file_in_blocks_as_read_byte_by_byte)
{
    const std::uint32_t seed = test_seed(20261229);
    utf8_bridge converter;
    for (bool utf8 : {true, false}) {
        SCOPED_TRACE(std::string(utf8 ? "UTF-8" : "GB18030") + ", seed " + std::to_string(seed));
        csv_maker maker(seed, utf8 ? cell_text::utf8 : cell_text::gb18030, headings_in(utf8, converter));
        std::string text = maker.text(50000);
        char name[] = "/tmp/csv-rows-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        std::ofstream(name, std::ios::binary) << (utf8 ? "\xEF\xBB\xBF" : "") << text;
        csv_records reader(name, converter);
        ASSERT_EQ(reader.open(), open_outcome::opened);
        reader.read_as_utf8(utf8);
        std::string records, problems;
        std::string_view some;
        while (reader.next(some)) {
            records.append(some);
            problems += problems_of(reader.problems());
        }
        std::remove(name);
        EXPECT_FALSE(reader.not_utf8() || reader.read_failed());

        std::string whole = text;
        if (utf8) {
            whole.clear();
            ASSERT_TRUE(converter.to_gb18030(text, whole));
        }
        taken_rows plain;
        csv_rows plain_reader(plain);
        for (char byte : whole) plain_reader.take_byte(byte);
        plain.end(plain_reader);
        EXPECT_GT(records.size() / sizeof(student), plain.rows / 4);  // a good share of rows became records
        EXPECT_EQ(parting(records, std::string(plain.checker.records())), "") << "the records";
        EXPECT_EQ(problems, problems_of(plain.checker.problems()));
    }
}

}  // namespace
