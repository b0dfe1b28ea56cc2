#include "text/line_encodings.h"

#include <algorithm>

#include "text/ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The line ends in text: sixteen bytes at a time, each byte's matches
// summed in a byte of their own for up to 255 rounds.
unsigned long long line_ends_in(std::string_view text)
{
    unsigned long long count = 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i line_end = _mm_set1_epi8('\n');
    while (text.size() - at >= 16) {
        std::size_t rounds = std::min<std::size_t>((text.size() - at) / 16, 255);
        __m128i sums = _mm_setzero_si128();
        for (; rounds > 0; --rounds, at += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(chunk, line_end));
        }
        __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += static_cast<unsigned long long>(_mm_cvtsi128_si32(total) + _mm_extract_epi16(total, 4));
    }
#endif
    for (; at < text.size(); ++at) count += text[at] == '\n';
    return count;
}

// Whether no byte of a run of bytes above ASCII is 0x80 or 0xFF, eight at a
// time: read from a character's start, such a run of even length is whole
// two-byte characters, each lead and trail from 0x81 to 0xFE.
bool pair_bytes_only(std::string_view run)
{
    std::size_t at = 0;
    for (; at + words::size <= run.size(); at += words::size) {
        if (!words::all_pair_bytes(words::load(run.data() + at))) return false;
    }
    for (; at < run.size(); ++at) {
        auto octet = static_cast<unsigned char>(run[at]);
        if (octet == 0x80 || octet == 0xFF) return false;
    }
    return true;
}

// The ASCII and whole two-byte characters at the start of text, found a run
// at a time: what a GB18030 checker between characters would take without
// a change. It stops before any other character: one whose trail is ASCII, a
// four-byte form, a byte that is none.
std::size_t plain_gbk_prefix(std::string_view text)
{
    std::size_t at = 0;
    while (true) {
        at += ascii_prefix(text.substr(at));
        std::size_t run = non_ascii_prefix(text.substr(at));
        std::size_t pairs = run & ~std::size_t{1};
        if (pairs == 0 || !pair_bytes_only(text.substr(at, pairs))) return at;
        at += pairs;
        if (pairs != run) return at;
    }
}

}  // namespace

void line_encodings::feed(std::string_view text)
{
    if (settled()) return;
    // A zero byte makes its line no text: its lines are looked at one by one.
    if (zero_in_line_ || text.find('\0') != std::string_view::npos) {
        feed_lines(text);
        return;
    }
    // Lines of ASCII alone go with either encoding: a piece of ASCII after
    // ASCII only changes the count of lines.
    if (line_checker_.valid() && line_checker_.ascii_only() && ascii_prefix(text) == text.size()) {
        line_ += line_ends_in(text);
        return;
    }
    // Once a line set UTF-8, only a line that is not UTF-8 breaks it: a piece
    // that is UTF-8 throughout, as nearly every piece of a UTF-8 file is, is
    // judged whole, its lines counted. The checker is then where the last
    // line's bytes left it; whether they were ASCII no longer matters. Should
    // that line turn out not to be UTF-8, its GB18030 tells the rest: its
    // bytes so far are judged as GB18030 too.
    if (set_ == kind::utf8) {
        utf8_checker whole = line_checker_;
        if (whole.feed_all(text)) {
            unsigned long long ends = line_ends_in(text);
            line_ += ends;
            line_checker_ = whole;
            if (ends > 0) {
                gb18030_line_ = gb18030_checker();
                text.remove_prefix(text.rfind('\n') + 1);
            }
            feed_gb18030(text);
            return;
        }
    }
    feed_lines(text);
}

void line_encodings::feed_lines(std::string_view text)
{
    while (!text.empty() && !settled()) {
        std::size_t line_end = text.find('\n');
        std::string_view line = text.substr(0, line_end);
        bool broken = !line_checker_.valid() && !line_checker_.in_character();
        if (!broken) line_checker_.feed_all(line);
        // Its GB18030 matters only for a line that is not UTF-8, or that may
        // turn out not to be in the next piece.
        if (line_end == std::string_view::npos || !line_checker_.valid()) feed_gb18030(line);
        zero_in_line_ = zero_in_line_ || line.find('\0') != std::string_view::npos;
        if (line_end == std::string_view::npos) return;
        end_line();
        text.remove_prefix(line_end + 1);
    }
}

// Whole two-byte characters and ASCII, what nearly every GB18030 line holds,
// leave a checker between characters as it was: they are skipped, and the
// checker fed the rest.
void line_encodings::feed_gb18030(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (gb18030_line_.valid() || gb18030_line_.in_character())) {
        if (!gb18030_line_.in_character()) at += plain_gbk_prefix(text.substr(at));
        if (at < text.size()) gb18030_line_.feed(static_cast<unsigned char>(text[at++]));
    }
}

line_encodings::verdict line_encodings::end()
{
    if (!settled()) end_line();
    if (not_text_) return verdict::not_text;
    if (mixed_) return mix_;
    return set_ == kind::other ? verdict::gb18030 : verdict::utf8;
}

void line_encodings::end_line()
{
    bool utf8 = line_checker_.valid() && !zero_in_line_;
    bool gb18030 = gb18030_line_.valid() && !zero_in_line_;
    kind line = !utf8                        ? kind::other
                : line_checker_.ascii_only() ? kind::ascii
                                             : kind::utf8;
    line_checker_ = utf8_checker(true);
    gb18030_line_ = gb18030_checker();
    zero_in_line_ = false;
    if (!utf8 && !gb18030) {
        not_text_ = true;
        return;
    }
    if (set_ == kind::ascii) set_ = line;
    if (line != kind::ascii && line != set_) {
        mixed_ = true;
        mix_ = set_ == kind::utf8 ? verdict::not_utf8_after_utf8 : verdict::utf8_after_not_utf8;
        return;
    }
    ++line_;
}
