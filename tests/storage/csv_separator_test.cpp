// The separator from the first row: a tab when it holds one outside quotes
// and no comma outside quotes; the same whatever pieces the text comes in.
#include <gtest/gtest.h>

#include <string>

#include "storage/csv_separator.h"

namespace {

struct separator_case {
    std::string text;
    char expected;
};

const separator_case cases[] = {
    {"", ','},
    {"学号,姓名\r\n1\t2\r\n", ','},
    {"学号\t姓名\t年龄\r\n1,2\r\n", '\t'},
    {"\r\n\n\r\n学号\t姓名\n", '\t'},              // blank lines before the first row
    {"学号\t姓名,年龄\n", ','},                     // a comma as well
    {"\"a,b\"\t\"c\"\"d\"\n", '\t'},                // a comma inside quotes is no separator
    {"\"a\tb\",c\n", ','},
    {"\"a\tb\"\n", ','},                            // a tab inside quotes is none either
    {"\"one\nline,\"\tb\n,\n", '\t'},               // a quoted field over a line end
    {"学号\t姓名", '\t'},                           // a first row without its end
    {"a\nb\tc\n", ','},                             // only the first row counts
    {"\xD1\xA7\xBA\xC5\t\xD0\xD5\xC3\xFB\r\n", '\t'},  // GB18030
};

TEST(csv_separator, from_the_first_row_in_any_pieces)
{
    for (const separator_case& one : cases) {
        for (std::size_t piece = 1; piece <= one.text.size() + 1; ++piece) {
            SCOPED_TRACE(one.text + " in pieces of " + std::to_string(piece));
            csv_separator_finder finder;
            for (std::size_t at = 0; at < one.text.size(); at += piece) finder.feed(one.text.substr(at, piece));
            EXPECT_EQ(finder.separator(), one.expected);
        }
    }
}

TEST(csv_separator, found_once_the_first_row_ends)
{
    csv_separator_finder finder;
    finder.feed("\r\n\n");
    EXPECT_FALSE(finder.found());
    finder.feed("a\tb");
    EXPECT_FALSE(finder.found());
    finder.feed("\r\n1,2\n");
    EXPECT_TRUE(finder.found());
    EXPECT_EQ(finder.separator(), '\t');
}

}  // namespace
