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
    std::size_t at = 0;
    if (has_odd_ && !bytes.empty()) {
        has_odd_ = false;
        unsigned char other = static_cast<unsigned char>(bytes[at++]);
        take_unit(static_cast<char16_t>(big_endian_ ? odd_ << 8 | other : other << 8 | odd_), utf8);
    }
    for (; at + 1 < bytes.size() && !broken_; at += 2) {
        auto first = static_cast<unsigned char>(bytes[at]);
        auto second = static_cast<unsigned char>(bytes[at + 1]);
        take_unit(static_cast<char16_t>(big_endian_ ? first << 8 | second : second << 8 | first), utf8);
    }
    if (at < bytes.size() && !broken_) {
        has_odd_ = true;
        odd_ = static_cast<unsigned char>(bytes[at]);
    }
    return !broken_;
}

void utf16_decoder::take_unit(char16_t unit, std::string& utf8)
{
    if (broken_) return;
    if (high_ != 0) {
        broken_ = !is_low_surrogate(unit);
        if (!broken_) append_utf8(0x10000 + ((char32_t{high_} - 0xD800) << 10) + (unit - 0xDC00), utf8);
        high_ = 0;
        return;
    }
    if (is_high_surrogate(unit)) {
        high_ = unit;
        return;
    }
    broken_ = is_low_surrogate(unit);
    if (!broken_) append_utf8(unit, utf8);
}

void append_utf8(char32_t code_point, std::string& utf8)
{
    if (code_point < 0x80) {
        utf8 += static_cast<char>(code_point);
        return;
    }
    if (code_point < 0x800) {
        utf8 += static_cast<char>(0xC0 | code_point >> 6);
    } else if (code_point < 0x10000) {
        utf8 += static_cast<char>(0xE0 | code_point >> 12);
        utf8 += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | code_point >> 18);
        utf8 += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
        utf8 += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    }
    utf8 += static_cast<char>(0x80 | (code_point & 0x3F));
}
