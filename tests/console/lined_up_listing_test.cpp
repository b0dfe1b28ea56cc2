// The lines of a listing lined up for a terminal, from the records' texts and
// the terminal's width, in both encodings the console writes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/lined_up_listing.h"
#include "text/converter.h"

namespace {

using row = std::vector<std::string>;

// Fails the test through EXPECT_TRUE, not ASSERT, because a function that returns a value cannot
// use ASSERT. The conversion runs inside the check, so with an unusable bridge the result stays
// empty.
std::string as_gb18030(const std::string& utf8)
{
    utf8_bridge bridge;
    std::string gb18030;
    EXPECT_TRUE(bridge.usable() && bridge.to_gb18030(utf8, gb18030)) << utf8;
    return gb18030;
}

// Puts headings and cells into the encoding the listing writes, since the listing appends them as
// given.
row in_encoding(const row& texts, bool utf8)
{
    row shown;
    for (const std::string& text : texts) shown.push_back(utf8 ? text : as_gb18030(text));
    return shown;
}

struct listing_case {
    // Becomes the test's name through the lambda at the end, so it must be unique and hold only
    // letters, digits and underscores.
    const char* what;
    row headings;  // UTF-8, as every text here
    std::vector<row> records;
    // 0 stands for an unknown width, which keeps the row form however wide the rows get.
    std::size_t terminal_columns;
    std::string lines;
    std::vector<row> added_later;  // records that the measuring did not see
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of listing_case.
void PrintTo(const listing_case& c, std::ostream* out)
{
    *out << c.what;
}

// What --list does: every record measured, the form chosen, the header for
// rows, then the records.
std::string lay_out(const listing_case& c, bool utf8)
{
    lined_up_listing listing(in_encoding(c.headings, utf8), utf8);
    for (const row& record : c.records) {
        // Measuring takes GB18030 in both runs, even when the listing writes UTF-8; only the shown
        // cells change encoding.
        for (std::size_t f = 0; f < record.size(); ++f) listing.measure(f, as_gb18030(record[f]));
    }
    // Must follow the last measure and precede as_blocks, as the choice rests on the widest cells.
    listing.fit(c.terminal_columns);
    std::string out;
    // Blocks repeat the headings in each record, so they get no header.
    if (!listing.as_blocks()) listing.append_header(out);
    std::vector<row> listed = c.records;
    listed.insert(listed.end(), c.added_later.begin(), c.added_later.end());
    for (const row& record : listed) {
        row shown = in_encoding(record, utf8);
        // The views point into shown, which must outlive the append. No count is passed with the
        // pointer, so each record needs as many cells as there are headings.
        std::vector<std::string_view> cells(shown.begin(), shown.end());
        listing.append_record(cells.data(), out);
    }
    return out;
}

class lined_up : public testing::TestWithParam<listing_case> {};

TEST_P(lined_up, in_utf8)
{
    EXPECT_EQ(lay_out(GetParam(), true), GetParam().lines);
}

// The same expected lines, converted whole: 王 is three bytes in UTF-8 but two in GB18030, so
// padding counted in bytes could not satisfy both runs.
TEST_P(lined_up, in_gb18030)
{
    EXPECT_EQ(lay_out(GetParam(), false), as_gb18030(GetParam().lines));
}

// 4 and 6 columns wide. In blocks the longer label, "E-mail:", takes 7 columns and one space, so
// values start after 8 and "学号:" gets three spaces.
const row two_headings = {"学号", "E-mail"};

// Columns are as wide as their widest cell or heading, plus two spaces. In the first case 学号 gives
// 4 + 2, so names start after 6 columns; 欧阳娜娜 gives 8 + 2, so ages start after 16. The late 123456
// overruns its 4 columns and still gets two spaces before x.
INSTANTIATE_TEST_SUITE_P(
    listings, lined_up,
    testing::Values(
        listing_case{"rows_padded_to_the_widest_cell_headings_included",
                     {"学号", "姓名", "年龄"},
                     {{"1", "张三", "18"}, {"20", "Alice", "19"}, {"300", "欧阳娜娜", "7"}},
                     200,
                     "学号  姓名      年龄\n"
                     "1     张三      18\n"
                     "20    Alice     19\n"
                     "300   欧阳娜娜  7\n", {}},
        listing_case{"wide_and_rare_characters_take_two_columns",
                     {"a", "b"},
                     {{"王𠀀明", "x"}, {"ＡＢ", "y"}, {"abcdefg", "z"}},
                     0,
                     "a        b\n"
                     "王𠀀明   x\n"
                     "ＡＢ     y\n"
                     "abcdefg  z\n", {}},
        listing_case{"no_spaces_after_the_last_text_of_a_line",
                     {"a", "b", "c"},
                     {{"1", "", ""}, {"", "", "3"}, {"1", "22", ""}},
                     200,
                     "a  b   c\n"
                     "1\n"
                     "       3\n"
                     "1  22\n", {}},
        listing_case{"a_row_as_wide_as_the_terminal_fits",
                     two_headings,
                     {{"1", "a@b.c"}},
                     12,  // 4 + 2 + 6
                     "学号  E-mail\n"
                     "1     a@b.c\n", {}},
        listing_case{"an_unknown_width_gives_rows_however_wide",
                     two_headings,
                     {{"1", std::string(300, 'x')}},
                     0,
                     "学号  E-mail\n"
                     "1     " + std::string(300, 'x') + "\n", {}},
        listing_case{"a_row_wider_than_the_terminal_gives_blocks",
                     two_headings,
                     {{"1", "a@b.c"}, {"欧阳", "zs@example.com"}},
                     11,
                     "学号:   1\n"
                     "E-mail: a@b.c\n"
                     "\n"
                     "学号:   欧阳\n"
                     "E-mail: zs@example.com\n", {}},
        listing_case{"an_empty_value_in_a_block_has_no_spaces_after_its_colon",
                     two_headings,
                     {{"", "a@b.c"}},
                     1,
                     "学号:\n"
                     "E-mail: a@b.c\n", {}},
        listing_case{"no_records_no_lines_but_the_header",
                     two_headings,
                     {},
                     200,
                     "学号  E-mail\n", {}},
        listing_case{"a_record_added_after_the_measuring_pushes_its_row_along",
                     two_headings,
                     {{"1", "a@b.c"}},
                     200,
                     "学号  E-mail\n"
                     "1     a@b.c\n"
                     "123456  x\n",
                     {{"123456", "x"}}}),
    [](const testing::TestParamInfo<listing_case>& c) { return std::string(c.param.what); });

}  // namespace
