// UTF-8 as the program decodes it, byte by byte and whole texts at a time,
// held to the plain statement of its rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "random_text.h"
#include "text/text_checkers.h"
#include "text/utf8.h"

namespace {

using form = utf8_character::form;

// The judgements are compared and printed as these words, so a failure reads cut against broken
// instead of showing bare enum values.
const char* name_of(form is)
{
    return is == form::whole ? "whole" : is == form::cut ? "cut" : "broken";
}

struct decoding_case {
    std::string bytes;
    form is;
    char32_t code_point;  // when whole
};

// A start is cut only while some further byte could still complete it: E0 A0 is cut, but E0 9F is
// broken before its third byte comes, as no third byte can mend it. A whole row must hold exactly
// one character, since its size is taken as the expected length. Four tests run over these rows,
// so a new one is tried in each.
const decoding_case hard_cases[] = {
    {"a", form::whole, 'a'},
    {std::string(1, '\0'), form::whole, 0},
    {"\xC2\x80", form::whole, 0x80},
    {"\xDF\xBF", form::whole, 0x7FF},
    {"\xE0\xA0\x80", form::whole, 0x800},
    {"\xED\x9F\xBF", form::whole, 0xD7FF},
    {"\xEE\x80\x80", form::whole, 0xE000},
    {"\xEF\xBF\xBF", form::whole, 0xFFFF},
    {"\xF0\x90\x80\x80", form::whole, 0x10000},
    {"\xF4\x8F\xBF\xBF", form::whole, 0x10FFFF},
    {"\xE4\xB8\xAD", form::whole, 0x4E2D},
    {"\xC0\xAF", form::broken, 0},        // overlong
    {"\xC1\xBF", form::broken, 0},
    {"\xE0\x9F\xBF", form::broken, 0},
    {"\xF0\x8F\xBF\xBF", form::broken, 0},
    {"\xED\xA0\x80", form::broken, 0},    // surrogates
    {"\xED\xBF\xBF", form::broken, 0},
    {"\xF4\x90\x80\x80", form::broken, 0},  // beyond U+10FFFF
    {"\xF5\x80\x80\x80", form::broken, 0},
    {"\xFF", form::broken, 0},
    {"\x80", form::broken, 0},
    {"\xBF", form::broken, 0},
    {"\xC2\x41", form::broken, 0},
    {"\xE4\xB8\x41", form::broken, 0},
    {"\xE4\xC2\x80", form::broken, 0},
    {"\xC2", form::cut, 0},
    {"\xE0", form::cut, 0},
    {"\xE0\xA0", form::cut, 0},
    {"\xE0\x9F", form::broken, 0},
    {"\xED", form::cut, 0},
    {"\xED\x9F", form::cut, 0},
    {"\xED\xA0", form::broken, 0},
    {"\xF0", form::cut, 0},
    {"\xF0\x90", form::cut, 0},
    {"\xF0\x90\x80", form::cut, 0},
    {"\xF0\x8F", form::broken, 0},
    {"\xF4", form::cut, 0},
    {"\xF4\x8F\xBF", form::cut, 0},
    {"\xF4\x90", form::broken, 0},
};

TEST(plain_utf8_decoding, judges_the_hard_cases)
{
    for (const decoding_case& c : hard_cases) {
        utf8_character got = plain::decode_utf8_character(c.bytes);
        EXPECT_STREQ(name_of(got.is), name_of(c.is)) << hex_of(c.bytes);
        // A cut or broken row has no code point to expect, its 0 being mere filler, so length and
        // code point are compared for whole ones alone.
        if (c.is == form::whole) {
            EXPECT_EQ(got.length, c.bytes.size()) << hex_of(c.bytes);
            EXPECT_EQ(got.code_point, c.code_point) << hex_of(c.bytes);
        }
    }
}

// The decoder fed the bytes from text[from] on, one at a time, against the
// plain decoding of the bytes fed so far: inside a character is cut, and the
// step that ends one, or breaks it, says so at the same byte.
void expect_decoder_agrees(const std::string& text, std::size_t from)
{
    // The start may lie inside a character, in which case the very first byte must be judged
    // broken. For E4 B8 AD from 0 the slices are E4, E4 B8 and E4 B8 AD, and the steps must be
    // more, more, whole.
    utf8_decoder decoder;
    for (std::size_t end = from + 1; end <= text.size(); ++end) {
        utf8_decoder::step step = decoder.feed(static_cast<unsigned char>(text[end - 1]));
        utf8_character plainly = plain::decode_utf8_character(std::string_view(text).substr(from, end - from));
        std::string where = hex_of(text.substr(from, end - from));
        switch (step) {
        case utf8_decoder::step::more:
            ASSERT_EQ(plainly.is, form::cut) << where << ": " << name_of(plainly.is);
            ASSERT_TRUE(decoder.in_character()) << where;
            break;
        case utf8_decoder::step::whole:
            ASSERT_EQ(plainly.is, form::whole) << where << ": " << name_of(plainly.is);
            ASSERT_EQ(plainly.length, end - from) << where;
            ASSERT_EQ(decoder.code_point(), plainly.code_point) << where;
            ASSERT_FALSE(decoder.in_character()) << where;
            // The comparison ends here because the decoder would take the next byte as the start
            // of another character, while the plain slice would still begin at from. A text that
            // runs out before this has given nothing but more.
            return;
        case utf8_decoder::step::broken:
            ASSERT_EQ(plainly.is, form::broken) << where << ": " << name_of(plainly.is);
            ASSERT_FALSE(decoder.in_character()) << where;
            return;
        }
    }
}

TEST(utf8_decoder, agrees_with_the_plain_decoding_in_the_hard_cases)
{
    for (const decoding_case& c : hard_cases) expect_decoder_agrees(c.bytes, 0);
}

TEST(utf8_decoder, agrees_with_the_plain_decoding_on_generated_texts)
{
    std::uint64_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    random_text random(seed);
    // A failed ASSERT leaves only the helper it stands in, not this test, so the loop asks
    // HasFailure() itself and stops at the first text that disagrees.
    for (int i = 0; i < generated_texts && !HasFailure(); ++i) {
        std::string text = random.text(1 + random.below(12), i % 2 == 0 ? text_kind::utf8 : random.any_kind());
        // Every byte serves as a start once, which is why the texts are kept to 1 to 12 bytes.
        for (std::size_t from = 0; from < text.size() && !HasFailure(); ++from) expect_decoder_agrees(text, from);
    }
}

void expect_text_decoding_agrees(const std::string& text)
{
    // One place per byte is always enough, as a character takes at least one byte: E4 B8 AD needs
    // one place of its three.
    std::vector<char32_t> fast(text.size()), plainly(text.size());
    std::ptrdiff_t count = decode_utf8(text, fast.data());
    ASSERT_EQ(count, plain::decode_utf8(text, plainly.data())) << hex_of(text);
    // The counts are known to be equal by now, so one bound serves both buffers. A count of zero
    // or less compares no code points.
    for (std::ptrdiff_t i = 0; i < count; ++i) ASSERT_EQ(fast[i], plainly[i]) << hex_of(text) << " at " << i;
}

TEST(utf8_text_decoding, agrees_with_the_plain_decoding)
{
    for (const decoding_case& c : hard_cases) {
        expect_text_decoding_agrees(c.bytes);
        // Here the character no longer starts the text, and a cut one changes its nature: after C2
        // comes E4, which cannot continue it, so the text is broken in the middle instead of
        // unfinished at the end.
        expect_text_decoding_agrees("ab" + c.bytes + "\xE4\xB8\xAD");
    }
    std::uint64_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    random_text random(seed);
    for (int i = 0; i < generated_texts && !HasFailure(); ++i) {
        expect_text_decoding_agrees(random.text(random.short_length(), i % 4 == 0 ? random.any_kind() : text_kind::utf8));
    }
}

TEST(whole_utf8_characters, holds_back_a_character_cut_at_the_end)
{
    // The number is how many bytes come before the unfinished character: a E4 B8 gives 1, leaving
    // two bytes out. Broken bytes are counted in, since no later byte could complete them.
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\xE4\xB8\xAD", 4},
        {"a\xE4\xB8", 1},
        {"a\xE4", 1},
        {"a\xC2", 1},
        {"a\xF0\x90\x80", 1},
        {"a\xF0\x90\x80\x80", 5},
        {"\xE4\xB8", 0},
        {"\x80\x80", 2},              // continuation bytes alone: none is held back
        {"a\x80\x80\x80\x80", 5},
        {"a\xC0", 2},                  // a byte that starts no character is no cut one
        {"a\xFF", 2},
        {"a\xE4\xB8\xAD\xE4", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(whole_utf8_characters(c.first), c.second) << hex_of(c.first);
}

// What the two feeding calls returned and all that is asked of the checker afterwards. The fields
// are filled by position and are all bool, so a changed order would still compile; a new field
// also has to go into the comparison and the printing below.
struct checker_state {
    bool fed;
    bool valid;
    bool in_character;
    bool control;
    bool invisible;
    bool ascii_only;
};

bool operator==(const checker_state& a, const checker_state& b)
{
    return a.fed == b.fed && a.valid == b.valid && a.in_character == b.in_character && a.control == b.control &&
           a.invisible == b.invisible && a.ascii_only == b.ascii_only;
}

// GoogleTest prints a failed comparison through this operator; without it the message would show
// only the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const checker_state& s)
{
    return out << "fed " << s.fed << " valid " << s.valid << " in_character " << s.in_character << " control "
               << s.control << " invisible " << s.invisible << " ascii_only " << s.ascii_only;
}

// The text fed in pieces (a block at a time, as the CSV check reads it), all
// at once or byte by byte.
template <typename feed_all>
checker_state fed_in_pieces(const std::string& text, std::size_t cut, bool form_only, feed_all feed)
{
    utf8_checker checker(form_only);
    bool first = feed(checker, std::string_view(text).substr(0, cut));
    // The second piece is fed even when the first was refused, because both results are taken
    // before they are joined. So the state after feeding on past a fault is compared too.
    bool second = feed(checker, std::string_view(text).substr(cut));
    return {first && second, checker.valid(), checker.in_character(), checker.has_control(), checker.has_invisible(),
            checker.ascii_only()};
}

// Both runs use the same kind of checker and the same cut; only the way the bytes go in differs.
// The cut must not exceed the size of the text, or substr throws.
void expect_checkers_agree(const std::string& text, std::size_t cut, bool form_only)
{
    checker_state fast = fed_in_pieces(text, cut, form_only, [](utf8_checker& c, std::string_view t) {
        return c.feed_all(t);
    });
    checker_state plainly = fed_in_pieces(text, cut, form_only, [](utf8_checker& c, std::string_view t) {
        return plain::feed_all(c, t);
    });
    ASSERT_EQ(fast, plainly) << hex_of(text) << " cut at " << cut << (form_only ? ", form only" : "");
}

TEST(utf8_checker_feed_all, agrees_with_feeding_every_byte)
{
    for (const decoding_case& c : hard_cases) {
        for (bool form_only : {true, false}) {
            expect_checkers_agree(c.bytes, 0, form_only);
            // A cut at 1 falls inside the leading E4 B8 AD, so the second call begins with B8 and
            // must go on from the state the first one left.
            expect_checkers_agree("\xE4\xB8\xAD" + c.bytes + "\xE4\xB8\xAD", 1, form_only);
        }
    }
    std::uint64_t seed = test_seed();
    SCOPED_TRACE(seed_note(seed));
    random_text random(seed);
    for (int i = 0; i < generated_texts && !HasFailure(); ++i) {
        std::string text = random.text(random.short_length(), i % 4 == 0 ? random.any_kind() : text_kind::utf8);
        // The bound is size + 1 so that the cut can also fall at the very end, and an empty text
        // still gets a valid bound of 1. The steps of 4 and 3 share no factor, so both settings of
        // form_only meet both choices of kind.
        expect_checkers_agree(text, random.below(text.size() + 1), i % 3 != 0);
    }
}

}  // namespace
