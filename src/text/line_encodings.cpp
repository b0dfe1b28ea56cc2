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

}  // namespace

void line_encodings::feed(std::string_view text)
{
    if (mixed_) return;
    // Lines of ASCII alone go with either encoding: a piece of ASCII after
    // ASCII only changes the count of lines.
    if (line_checker_.valid() && line_checker_.ascii_only() && ascii_prefix(text) == text.size()) {
        line_ += line_ends_in(text);
        return;
    }
    // Once a line set UTF-8, only a line that is not UTF-8 breaks it: a piece
    // that is UTF-8 throughout, as nearly every piece of a UTF-8 file is, is
    // judged whole, its lines counted. The checker is then where the last
    // line's bytes left it; whether they were ASCII no longer matters.
    if (set_ == kind::utf8) {
        utf8_checker whole = line_checker_;
        if (whole.feed_all(text)) {
            line_ += line_ends_in(text);
            line_checker_ = whole;
            return;
        }
    }
    feed_lines(text);
}

void line_encodings::feed_lines(std::string_view text)
{
    while (!text.empty() && !mixed_) {
        std::size_t line_end = text.find('\n');
        std::string_view line = text.substr(0, line_end);
        bool broken = !line_checker_.valid() && !line_checker_.in_character();
        if (!broken) line_checker_.feed_all(line);
        if (line_end == std::string_view::npos) return;
        end_line();
        text.remove_prefix(line_end + 1);
    }
}

line_encodings::verdict line_encodings::end()
{
    if (!mixed_) end_line();
    if (mixed_) return mix_;
    return set_ == kind::other ? verdict::gb18030 : verdict::utf8;
}

void line_encodings::end_line()
{
    kind line = !line_checker_.valid()       ? kind::other
                : line_checker_.ascii_only() ? kind::ascii
                                             : kind::utf8;
    line_checker_ = utf8_checker(true);
    if (set_ == kind::ascii) set_ = line;
    if (line != kind::ascii && line != set_) {
        mixed_ = true;
        mix_ = set_ == kind::utf8 ? verdict::not_utf8_after_utf8 : verdict::utf8_after_not_utf8;
        return;
    }
    ++line_;
}
