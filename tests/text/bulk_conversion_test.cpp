// Long text converted in one call: the runs of other characters than ASCII
// gathered, converted at once and put back where they stood.
#include <gtest/gtest.h>

#include <string>

#include "random_text.h"
#include "text/bulk_conversion.h"
#include "text/converter.h"

namespace {

struct bulk_case {
    const char* what;
    std::string gb18030;
    std::string utf8;
};

// The case's name alone: some of its texts run to tens of kilobytes.
void PrintTo(const bulk_case& c, std::ostream* out)
{
    *out << c.what;
}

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

// U+E794, of the private use area, which GB18030 now gives to a character of
// its own and glibc maps no more: with a substitute set, it stands there.
TEST(bulk_conversion_to_gb18030, puts_the_substitute_for_a_character_without_a_form)
{
    utf8_bridge bridge;
    const std::string unconvertible = "\xEE\x9E\x94";
    std::string probe;
    if (bridge.to_gb18030(unconvertible, probe)) GTEST_SKIP() << "this converter has a form for U+E794";
    bulk_to_gb18030 converter;
    std::string out;
    EXPECT_FALSE(converter.convert(bridge, "a" + unconvertible + "b", out));
    converter.substitute_unconvertible('\x1A');
    for (int twice = 0; twice < 2; ++twice) {  // the second time from what was kept
        out.clear();
        ASSERT_TRUE(converter.convert(bridge, "张" + unconvertible + "b", out));
        EXPECT_EQ(out, "\xD5\xC5\x1A" "b");
    }
    out.clear();
    EXPECT_FALSE(converter.convert(bridge, "a\xE5\xBC", out)) << "text that is not UTF-8 still fails";
}

TEST(bulk_conversion_to_utf8, marks_bytes_that_are_not_gb18030)
{
    utf8_bridge bridge;
    bulk_to_utf8 converter;
    std::string out;
    converter.convert(bridge, "a\xFF" "b\xD5\xC5", out);
    EXPECT_EQ(out, "a?b张");
}

// The converters kept from text to text, as the program keeps them, against
// the whole text handed to the converter.
class against_the_whole_text {
public:
    void expect_agreement(const std::string& text)
    {
        std::string fast = "x", plainly = "x";
        to_utf8_.convert(bridge_, text, fast);
        plain::bulk_to_utf8(bridge_, text, plainly);
        ASSERT_EQ(fast, plainly) << "to UTF-8: " << hex_of(text);
        fast = plainly = "x";
        bool converted = to_gb18030_.convert(bridge_, text, fast);
        ASSERT_EQ(converted, plain::bulk_to_gb18030(bridge_, text, plainly)) << "to GB18030: " << hex_of(text);
        if (converted) {
            ASSERT_EQ(fast, plainly) << "to GB18030: " << hex_of(text);
        }
    }

private:
    utf8_bridge bridge_;
    bulk_to_utf8 to_utf8_;
    bulk_to_gb18030 to_gb18030_;
};

TEST(bulk_conversion, agrees_with_converting_the_whole_text_in_the_hard_cases)
{
    const std::string hard_cases[] = {
        "\x81\x30\nab\xD5\xC5",          // a four-byte form broken by a line end
        "\x80\x81\x40",                  // a stray byte before a character whose trail is ASCII
        "\x80\xD5\xC5\x81\x40",
        "\xFF\x35\x81\x30\x81\x30",
        "\x82\x35\x90\x37" "5\x81\x30",  // a form the converter leaves unmapped
        "\xD5",
        "\xD5\xC5" "abc,\xC8\xFD" "1",
        "\xE5\xBC\xA0" "a\xE4",
        "a\xE5\xBC" "b",
    };
    against_the_whole_text converters;
    for (const std::string& text : hard_cases) {
        converters.expect_agreement(text);
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(bulk_conversion, agrees_with_converting_the_whole_text_on_generated_texts)
{
    std::uint64_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    random_text random(seed);
    against_the_whole_text converters;
    for (int i = 0; i < generated_texts && !HasFailure(); ++i) {
        converters.expect_agreement(random.text(random.short_length(), random.any_kind()));
    }
}

// UTF-8 is converted a part of 64 KiB at a time, each ended at an ASCII byte:
// well-formed text up to around a part's end, then anything, runs of Chinese
// standing across it.
TEST(bulk_conversion, agrees_with_converting_the_whole_text_across_a_part)
{
    constexpr std::size_t part_size = 64 * 1024;
    std::uint64_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    random_text random(seed);
    against_the_whole_text converters;
    for (int i = 0; i < 60 && !HasFailure(); ++i) {
        text_kind kind = i % 3 == 0 ? text_kind::well_formed_gb18030 : text_kind::well_formed_utf8;
        std::string stretch = random.text(1000 + random.below(3000), kind);
        std::string text;
        std::size_t filled = part_size - 40 + random.below(80);
        while (text.size() + stretch.size() < filled) text += stretch;
        text += random.text(filled - text.size(), kind);
        text += random.text(random.below(100), i % 2 == 0 ? kind : random.any_kind());
        converters.expect_agreement(text);
    }
}

}  // namespace
