// The ASCII scans the program runs, held to their plain statements.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "random_text.h"
#include "text/ascii.h"

namespace {

void expect_scans_agree(std::string_view text)
{
    std::string shown = hex_of(std::string(text));
    EXPECT_EQ(ascii_prefix(text), plain::ascii_prefix(text)) << shown;
    EXPECT_EQ(non_ascii_prefix(text), plain::non_ascii_prefix(text)) << shown;
}

TEST(ascii_scans, agree_with_the_plain_scans_in_the_hard_cases)
{
    const std::string cases[] = {
        "",
        "a",
        "\x80",
        "\xFF",
        std::string(7, 'a') + "\xD5",
        std::string(8, 'a') + "\xD5",
        std::string(15, 'a') + "\x80",
        std::string(16, 'a') + "\x80",
        std::string(17, 'a') + "\x80",
        std::string(16, 'a'),
        std::string(31, 'a') + "\xE4",
        std::string(15, '\x81') + "a",
        std::string(16, '\xFF') + "a",
        std::string(17, '\x80'),
        std::string("\x7F\x00", 2) + "\x80",
    };
    for (const std::string& text : cases) expect_scans_agree(text);
}

// A run of one kind of byte, of any length up to a few chunks, then one of the
// other kind and anything after it: the answer falls on every place of a word
// and of a chunk.
TEST(ascii_scans, agree_with_the_plain_scans_on_generated_texts)
{
    std::uint64_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    random_text random(seed);
    for (int i = 0; i < generated_texts && !HasFailure(); ++i) {
        std::string text;
        if (i % 2 == 0) {
            std::size_t ascii = random.below(2) == 0 ? 0 : 0x80;  // the run's kind; the byte after it is of the other
            for (std::size_t run = random.below(50); run > 0; --run) text += static_cast<char>(ascii + random.below(0x80));
            text += static_cast<char>((ascii ^ 0x80) + random.below(0x80));
            text += random.text(random.below(20), random.any_kind());
        } else {
            text = random.text(random.short_length(), random.any_kind());
        }
        std::size_t from = random.below(text.size() + 1);
        expect_scans_agree(std::string_view(text).substr(from));
    }
}

}  // namespace
