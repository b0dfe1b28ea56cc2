// Long text converted in one call: the runs of other characters than ASCII
// gathered, converted at once and put back where they stood.
#include <gtest/gtest.h>

#include <string>

#include "text/bulk_conversion.h"
#include "text/converter.h"

namespace {

struct bulk_case {
    const char* what;
    std::string gb18030;
    std::string utf8;
};

std::string times(const std::string& text, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

const bulk_case cases[] = {
    {"empty", "", ""},
    {"ascii_only", "a,b\n1\r\n", "a,b\n1\r\n"},
    {"chinese_only", "\xD5\xC5\xC8\xFD", "张三"},
    {"runs_at_both_ends", "\xD5\xC5,1\n\xC8\xFD", "张,1\n三"},
    {"line_ends_beside_runs", "\n\xD5\xC5\n\n\xC8\xFD\n", "\n张\n\n三\n"},
    {"four_byte_characters", "a\x95\x32\x82\x36" "b\x95\x32\x82\x36", "a\xF0\xA0\x80\x80" "b\xF0\xA0\x80\x80"},
    {"many_runs_in_long_text", times("1001,\xD5\xC5\xC8\xFD,18\n", 200), times("1001,张三,18\n", 200)},
    {"one_long_run", times("\xD5\xC5", 300), times("张", 300)},
    // Longer than the parts UTF-8 is converted in, which end at ASCII bytes.
    {"longer_than_a_part", times("1001,\xD5\xC5\xC8\xFD,18\n", 6000), times("1001,张三,18\n", 6000)},
    {"a_run_longer_than_a_part", "a" + times("\xD5\xC5", 30000) + "b", "a" + times("张", 30000) + "b"},
};

class bulk_conversion : public testing::TestWithParam<bulk_case> {};

TEST_P(bulk_conversion, goes_both_ways_after_what_is_there)
{
    utf8_bridge bridge;
    bulk_to_utf8 to_utf8;
    bulk_to_gb18030 to_gb18030;
    // Twice each, so that what a converter keeps from one call cannot leak into the next.
    for (int round = 0; round < 2; ++round) {
        std::string utf8 = "x";
        to_utf8.convert(bridge, GetParam().gb18030, utf8);
        EXPECT_EQ(utf8, "x" + GetParam().utf8);
        std::string gb18030 = "x";
        ASSERT_TRUE(to_gb18030.convert(bridge, GetParam().utf8, gb18030));
        EXPECT_EQ(gb18030, "x" + GetParam().gb18030);
    }
}

INSTANTIATE_TEST_SUITE_P(texts, bulk_conversion, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<bulk_case>& p) { return p.param.what; });

TEST(bulk_conversion_to_gb18030, refuses_text_that_is_not_utf8_and_then_converts_the_next)
{
    utf8_bridge bridge;
    bulk_to_gb18030 converter;
    std::string out;
    EXPECT_FALSE(converter.convert(bridge, "a\xE5\xBC" "b", out));
    out.clear();
    ASSERT_TRUE(converter.convert(bridge, "a张b", out));
    EXPECT_EQ(out, "a\xD5\xC5" "b");
}

TEST(bulk_conversion_to_utf8, marks_bytes_that_are_not_gb18030)
{
    utf8_bridge bridge;
    bulk_to_utf8 converter;
    std::string out;
    converter.convert(bridge, "a\xFF" "b\xD5\xC5", out);
    EXPECT_EQ(out, "a?b张");
}

}  // namespace
