/*
 * Turns UTF-16 that comes in blocks into UTF-8 appended to the caller's string. decode pairs bytes
 * into units in the decoder's byte order, and take_unit joins surrogates and hands code points to
 * put_utf8. An odd byte or a high surrogate left at a block's end stays in the decoder, so one
 * decoder must get a text's blocks in order.
 */
#include "text/utf16.h"

namespace {

constexpr bool is_high_surrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool is_low_surrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

utf16_order utf16_marked_order(std::string_view start)
{
    if (start.size() < 2) return utf16_order::none;
    auto first = static_cast<unsigned char>(start[0]);
    auto second = static_cast<unsigned char>(start[1]);
    if (first == 0xFF && second == 0xFE) return utf16_order::little_endian;
    if (first == 0xFE && second == 0xFF) return utf16_order::big_endian;
    return utf16_order::none;
}

bool utf16_decoder::decode(std::string_view bytes, std::string& utf8)
{
    // Written in place: no unit takes more than three bytes of UTF-8, nor
    // a pair more than its four.
    std::size_t start = utf8.size();
    // The two spare units cover what earlier blocks left: one byte that completes a low surrogate
    // writes four bytes, and the room is (0 + 2) * 3 = 6.
    utf8.resize(start + (bytes.size() / 2 + 2) * 3);
    char* out = utf8.data() + start;
    std::size_t at = 0;
    if (has_odd_ && !bytes.empty()) {
        has_odd_ = false;
        auto other = static_cast<unsigned char>(bytes[at++]);
        // The kept byte came first: in little-endian, 41 and then 00 give 0x0041.
        out = take_unit(static_cast<char16_t>(big_endian_ ? odd_ << 8 | other : other << 8 | odd_), out);
    }
    for (; at + 1 < bytes.size() && !broken_; at += 2) {
        auto first = static_cast<unsigned char>(bytes[at]);
        auto second = static_cast<unsigned char>(bytes[at + 1]);
        out = take_unit(static_cast<char16_t>(big_endian_ ? first << 8 | second : second << 8 | first), out);
    }
    if (at < bytes.size() && !broken_) {
        has_odd_ = true;
        odd_ = static_cast<unsigned char>(bytes[at]);
    }
    // Cuts off the unused room; what was decoded before a break stays in the string.
    utf8.resize(static_cast<std::size_t>(out - utf8.data()));
    return !broken_;
}

char* utf16_decoder::take_unit(char16_t unit, char* out)
{
    if (broken_) return out;
    // With a high surrogate waiting, even ASCII must go on to the test below, where it breaks the
    // text.
    if (unit < 0x80 && high_ == 0) {
        *out++ = static_cast<char>(unit);
        return out;
    }
    if (high_ != 0) {
        broken_ = !is_low_surrogate(unit);
        // Each half gives ten bits: D83D DE00 is 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (!broken_) out = put_utf8(0x10000 + ((char32_t{high_} - 0xD800) << 10) + (unit - 0xDC00), out);
        high_ = 0;
        return out;
    }
    if (is_high_surrogate(unit)) {
        high_ = unit;
        return out;
    }
    broken_ = is_low_surrogate(unit);
    return broken_ ? out : put_utf8(unit, out);
}

char* put_utf8(char32_t code_point, char* out)
{
    if (code_point < 0x80) {
        *out++ = static_cast<char>(code_point);
        return out;
    }
    // The branches write all but the last byte, which they share: U+4E2D gives E4 B8 here, then
    // AD.
    if (code_point < 0x800) {
        *out++ = static_cast<char>(0xC0 | code_point >> 6);
    } else if (code_point < 0x10000) {
        *out++ = static_cast<char>(0xE0 | code_point >> 12);
        *out++ = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | code_point >> 18);
        *out++ = static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
    return out;
}
