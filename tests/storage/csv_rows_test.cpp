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

// What a reader handed on: each row with its line, and what the checker of
// --import made of the rows.
class taken_rows : public csv_row_sink {
public:
    void take_row(const std::vector<std::string_view>& fields, unsigned long long line) override
    {
        ++rows;
        log += std::to_string(line) + ":";
        for (std::string_view field : fields) log += " " + std::to_string(field.size()) + "=" + std::string(field);
        log += "\n";
        checker.take_row(fields, line);
    }
    // The end of the text, as --import's reader meets it.
    void end(csv_rows& reader)
    {
        if (!reader.end()) checker.take_unclosed_row(reader.row_line());
    }

    csv_row_checker checker;
    std::string log;
    std::size_t rows = 0;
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

enum class cell_text { gb18030, utf8, any };

// CSV text of every kind --import meets: rows of eight sound cells mostly,
// as --csv writes them or quoted throughout; bad cells, rows of other
// lengths, blank lines; commas, quotes, CR and LF inside cells, quoted or
// not; quotes misplaced or never closed; LF, CR LF, a lone CR, a last row
// without its line end. Cells in GB18030, in UTF-8 (then valid, so that a
// file of them converts), or in either with bytes that are not text.
class csv_maker {
public:
    csv_maker(std::uint32_t seed, cell_text kind, std::vector<std::string> headings)
        : random_(seed), kind_(kind), headings_(std::move(headings))
    {
    }

    std::string text(std::size_t row_count)
    {
        std::string out;
        if (below(4) == 0) out += header() + line_end();
        for (std::size_t r = 0; r < row_count; ++r) {
            out += row();
            if (r + 1 < row_count || below(3) != 0) out += line_end();
        }
        return out;
    }

private:
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
    std::uint32_t from(std::uint32_t first, std::uint32_t last) { return first + below(last - first + 1); }

    std::string header()
    {
        bool quoted = below(3) == 0;
        std::size_t columns = below(4) == 0 ? field_count - 1 : field_count;
        std::string out;
        for (std::size_t c = 0; c < columns; ++c) out += (c > 0 ? "," : "") + (quoted ? quote(headings_[c]) : headings_[c]);
        return out;
    }

    // Half the rows of sound cells, written as they should be.
    std::string row()
    {
        sound_row_ = below(2) == 0;
        std::size_t columns = sound_row_ || below(8) != 0 ? field_count : below(13);  // 0: a blank line
        std::string out;
        for (std::size_t c = 0; c < columns; ++c) {
            out += (c > 0 ? "," : "") + (sound_row_ ? written_well(sound_cell(c)) : written(cell(c)));
        }
        return out;
    }

    std::string line_end()
    {
        switch (below(24)) {
        case 0: return "\r";  // no line end: the next row goes on in this one's last cell
        case 1: return "\r\r\n";
        case 2: return "\n\n";
        case 3: return "\r\n\r\n";
        default: return below(2) ? "\n" : "\r\n";
        }
    }

    static std::string quote(const std::string& value)
    {
        std::string out = "\"";
        for (char c : value) out += c == '"' ? "\"\"" : std::string(1, c);
        return out + "\"";
    }

    std::string written_well(const std::string& value)
    {
        bool must = value.find_first_of(",\"\r\n") != std::string::npos;
        return must || below(6) == 0 ? quote(value) : value;
    }

    // A cell as a writer puts it: quoted when it must be (mostly), now and
    // then when it need not be, and now and then wrongly.
    std::string written(const std::string& value)
    {
        switch (below(100)) {
        case 0: return value + "\"x";           // a quote inside a field without quotes
        case 1: return quote(value) + "tail";   // text after the closing quote
        case 2: return quote(value) + "\"";     // a quote after it
        default: break;
        }
        if (below(3000) == 0) return "\"" + value;  // quotes that the next quote closes, if any
        bool must = value.find_first_of(",\"\r\n") != std::string::npos;
        return (must ? below(10) != 0 : below(6) == 0) ? quote(value) : value;
    }

    bool utf8_now() { return kind_ == cell_text::utf8 || (kind_ == cell_text::any && !sound_row_ && below(2) == 0); }

    std::string word(std::uint32_t shortest, std::uint32_t longest)
    {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@.-_";
        std::string out;
        for (std::uint32_t n = from(shortest, longest); n > 0; --n) out += letters[below(sizeof letters - 1)];
        return out;
    }

    std::string chinese(std::uint32_t characters)
    {
        std::string out;
        for (; characters > 0; --characters) {
            if (utf8_now()) {
                std::uint32_t code = from(0x4E00, 0x9FA5);
                out += static_cast<char>(0xE0 | code >> 12);
                out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(from(0xB0, 0xF7));
                out += static_cast<char>(from(0xA1, 0xFE));
            }
        }
        return out;
    }

    std::string phone()
    {
        std::uint32_t digits = below(10) == 0 ? from(10, 12) : 11;
        std::string out;
        for (; digits > 0; --digits) out += static_cast<char>('0' + below(10));
        return out;
    }

    std::string cell(std::size_t column)
    {
        const char* formulas[] = {"=1+2", "'=1+2", "@x", "'@x", "+5", "-5", "'-5", "''=x", "-a", "'"};
        switch (below(48)) {
        case 0: return "";
        case 1: return word(1, 5) + (below(2) ? " " : "\t") + word(0, 5);
        case 2: return std::string(1, below(2) ? '\x01' : '\x7f') + word(0, 3);
        case 3: return word(20, 30);
        case 4: return chinese(10);  // 20 bytes in GB18030
        case 5: return (utf8_now() ? "\xE2\x80\x8B" : "\x81\x36\xA5\x31") + word(0, 3);  // U+200B
        case 6: return word(0, 3) + "," + word(0, 3);
        case 7: return word(0, 3) + "\"" + word(0, 3);
        case 8: return word(0, 3) + (below(2) ? "\r\n" : "\n") + word(0, 3);
        case 9: return word(0, 3) + "\r" + word(0, 3);
        case 10: return formulas[below(sizeof formulas / sizeof formulas[0])];
        case 11: return (utf8_now() ? "\xF0\xA0\x80\x80" : "\x95\x32\x82\x36") + chinese(below(3));  // U+20000
        case 12:
            if (kind_ == cell_text::utf8) return "\xC2\x85" + word(0, 3);  // U+0085, a C1 control
            return word(0, 3) + (below(3) == 0 ? "\x80" : below(2) ? "\xFF" : "\xD5");
        case 13: return "\"";
        default: return sound_cell(column);
        }
    }

    // Text that breaks no rule of import, with what a CSV writer must quote.
    std::string sound_cell(std::size_t column)
    {
        const char* guarded[] = {"'=1+2", "'@x", "'-a", "'+a", "''=x"};
        if (column == phone_column) return phone();
        switch (below(24)) {
        case 0: return word(1, 5) + "," + word(1, 5);
        case 1: return word(1, 5) + "\"" + word(0, 5);
        case 2: return guarded[below(sizeof guarded / sizeof guarded[0])];
        case 3: return (utf8_now() ? "\xF0\xA0\x80\x80" : "\x95\x32\x82\x36") + chinese(from(0, 3));  // U+20000
        default: return below(2) ? word(1, 19) : chinese(from(1, 9));
        }
    }

    static constexpr std::size_t phone_column = 6;

    std::mt19937 random_;
    cell_text kind_;
    std::vector<std::string> headings_;
    bool sound_row_ = false;
};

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
    std::size_t total_rows = 0, records = 0, problems = 0;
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
    }
    // Both outcomes came often.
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
        csv_records reader(name, utf8, converter);
        ASSERT_TRUE(reader.open());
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
        EXPECT_EQ(parting(records, plain.checker.records()), "") << "the records";
        EXPECT_EQ(problems, problems_of(plain.checker.problems()));
    }
}

}  // namespace
