// The ASCII scans the program uses: sixteen bytes at a time where SSE2 is
// there, a word at a time, then byte by byte. ascii.cpp states their rules.
#include "text/ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::size_t ascii_prefix(std::string_view text)
{
    std::size_t at = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time; the mask of high bits tells where the first is.
    for (; at + 16 <= text.size(); at += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
        if (high != 0) return at + static_cast<std::size_t>(__builtin_ctz(high));
    }
#endif
    for (; at + words::size <= text.size(); at += words::size) {
        if (!words::all_ascii(words::load(text.data() + at))) break;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    return at;
}

std::size_t non_ascii_prefix(std::string_view text)
{
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + 16 <= text.size(); at += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        auto ascii = ~static_cast<unsigned>(_mm_movemask_epi8(chunk)) & 0xFFFFu;
        if (ascii != 0) return at + static_cast<std::size_t>(__builtin_ctz(ascii));
    }
#endif
    while (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80) ++at;
    return at;
}
