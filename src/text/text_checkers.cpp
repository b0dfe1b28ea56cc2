// Byte-by-byte judges of text: well-formed UTF-8 or GB18030, and control characters.
#include "text/encoding.h"

void utf8_checker::feed(unsigned char byte)
{
    if (broken_) return;
    if (awaiting_ > 0) {
        if (byte < low_ || byte > high_) {
            broken_ = true;
            return;
        }
        control_ = control_ || (after_c2_ && byte <= 0x9F);
        after_c2_ = false;
        --awaiting_;
        low_ = 0x80;
        high_ = 0xBF;
        return;
    }
    if (byte < 0x80) {
        control_ = control_ || is_control_byte(byte);
        return;
    }
    // Lead bytes; the narrowed ranges refuse overlong forms, surrogates and
    // code points beyond U+10FFFF.
    if (byte >= 0xC2 && byte <= 0xDF) {
        awaiting_ = 1;
        after_c2_ = byte == 0xC2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        awaiting_ = 2;
        if (byte == 0xE0) low_ = 0xA0;
        if (byte == 0xED) high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        awaiting_ = 3;
        if (byte == 0xF0) low_ = 0x90;
        if (byte == 0xF4) high_ = 0x8F;
    } else {
        broken_ = true;
    }
}

bool utf8_checker::accepts(std::string_view text)
{
    utf8_checker checker;
    for (char octet : text) checker.feed(static_cast<unsigned char>(octet));
    return checker.valid();
}

void gb18030_checker::feed(unsigned char byte)
{
    if (broken_) return;
    bool lead_or_third = byte >= 0x81 && byte <= 0xFE;
    bool digit = byte >= 0x30 && byte <= 0x39;
    switch (seen_) {
    case 0:
        if (byte < 0x80) {
            control_ = control_ || is_control_byte(byte);
        } else if (lead_or_third) {
            bytes_[seen_++] = byte;
        } else {
            broken_ = true;
        }
        return;
    case 1:
        if (digit) {
            bytes_[seen_++] = byte;
        } else {
            broken_ = !((byte >= 0x40 && byte <= 0x7E) || lead_or_third);
            seen_ = 0;
        }
        return;
    case 2:
        broken_ = !lead_or_third;
        bytes_[seen_++] = byte;
        return;
    default:
        broken_ = !digit;
        if (!broken_) end_four_byte_character(byte);
        seen_ = 0;
        return;
    }
}

void gb18030_checker::end_four_byte_character(unsigned char last)
{
    long index = (((bytes_[0] - 0x81L) * 10 + (bytes_[1] - 0x30)) * 126 + (bytes_[2] - 0x81)) * 10 + (last - 0x30);
    constexpr long bmp_last = 39419;             // 84 31 A4 39: U+FFFF
    constexpr long planes_first = 189000;        // 90 30 81 30: U+10000
    constexpr long planes_last = planes_first + 0xFFFFF;  // E3 32 9A 35: U+10FFFF
    broken_ = index > bmp_last && (index < planes_first || index > planes_last);
    control_ = control_ || index < 0x20;  // the first four-byte codes are U+0080 on
}

void append_printable_gb18030(std::string_view text, std::string& out)
{
    std::size_t at = 0;
    while (at < text.size()) {
        gb18030_checker character;
        std::size_t length = 0;
        do {
            character.feed(static_cast<unsigned char>(text[at + length++]));
        } while (character.in_character() && at + length < text.size());
        if (!character.valid()) {
            out += '?';
            ++at;
            continue;
        }
        if (character.has_control()) {
            out.append(length, '?');
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
}
