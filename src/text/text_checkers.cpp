// Byte-by-byte judges of text: well-formed UTF-8 or GB18030, control characters
// and invisible ones.
#include "text/text_checkers.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "text/gb18030.h"
#include "text/invisible_ranges.h"
#include "text/range_tables.h"

namespace {

// Whether a GB18030 character, its bytes read as one big-endian number, is invisible.
bool is_invisible_form(std::uint32_t form)
{
    // Outside the table's span at once: every two-byte form, as it stands now.
    const auto* first = std::begin(invisible::gb18030_forms);
    // This is the last entry itself, not one past it, so the bounds check can read it. That needs
    // a table that is ascending and never empty.
    const auto* last = std::end(invisible::gb18030_forms) - 1;
    if (form < *first || form > *last) return false;
    return std::binary_search(first, last + 1, form);
}

}  // namespace

bool is_invisible_code_point(char32_t code_point)
{
    return ranges_hold(invisible::code_point_ranges, code_point);
}

// Takes any byte from 0x80 up, and whatever byte follows inside a character, even an ASCII one
// that breaks it. Once broken_ is set the decoder gets no more bytes, so the checker stays broken.
void utf8_checker::feed_other(unsigned char byte)
{
    ascii_only_ = false;
    if (broken_) return;
    switch (decoder_.feed(byte)) {
    case utf8_decoder::step::more: return;
    case utf8_decoder::step::whole: end_character(decoder_.code_point()); return;
    case utf8_decoder::step::broken: broken_ = true; return;
    }
}

void utf8_checker::end_character(char32_t code_point)
{
    if (form_only_) return;
    // The controls U+0080 to U+009F take two bytes in UTF-8 (U+0085 is C2 85), so the byte test in
    // feed cannot see them.
    bool c1 = code_point >= 0x80 && code_point <= 0x9F;
    control_ = control_ || c1 || (code_point < 0x80 && is_control_byte(static_cast<unsigned char>(code_point)));
    invisible_ = invisible_ || is_invisible_code_point(code_point);
}

// ASCII between characters is always well-formed: only the rest is fed.
bool utf8_checker::accepts(std::string_view text)
{
    utf8_checker checker(true);
    // feed_all is also true for text cut inside a character, such as E4 B8 alone, so valid() has
    // to be asked as well.
    return checker.feed_all(text) && checker.valid();
}

bool utf8_checker::feed_all(std::string_view text)
{
    // Skipped bytes are never looked at for controls or invisible characters, so a checker that
    // records those has to feed every byte.
    if (!form_only_) return plain::feed_all(*this, text);
    std::size_t at = 0;
    while (at < text.size()) {
        // A character cut by the end of the previous piece is finished byte by byte first;
        // skipping starts only between characters.
        if (!decoder_.in_character()) {
            at += ascii_prefix(text.substr(at));
            std::size_t past = past_plain_three_byte(text, at);
            if (past != at) {
                // The skipped run never reaches feed_other, which otherwise clears this flag.
                ascii_only_ = false;
                at = past;
            }
            if (at == text.size()) break;
            if (static_cast<unsigned char>(text[at]) < 0x80) continue;
        }
        feed(static_cast<unsigned char>(text[at++]));
        if (broken_) return false;
    }
    return !broken_;
}

bool plain::feed_all(utf8_checker& checker, std::string_view text)
{
    for (char byte : text) checker.feed(static_cast<unsigned char>(byte));
    // The two together mean "not broken": a piece that ends inside a character still gives true.
    return checker.valid() || checker.in_character();
}

void gb18030_checker::feed(unsigned char byte)
{
    if (broken_) return;
    switch (seen_) {
    case 0:
        if (byte < 0x80) {
            control_ = control_ || is_control_byte(byte);
        } else if (is_gb18030_lead(byte)) {
            bytes_[seen_++] = byte;
        } else {
            broken_ = true;
        }
        return;
    case 1:
        // The second byte tells the two forms apart: after 81, a 30 opens a four-byte form, while
        // D6 D0 ends here as the form 0xD6D0.
        if (gb18030_sequence_length(bytes_[0], byte) == 4) {
            bytes_[seen_++] = byte;
        } else {
            broken_ = !is_gb18030_trail(byte);
            invisible_ = invisible_ || (!broken_ && is_invisible_form(static_cast<std::uint32_t>(bytes_[0] << 8 | byte)));
            seen_ = 0;
        }
        return;
    case 2:
        // A break here leaves seen_ above zero, but valid() and in_character() both test broken_
        // first.
        broken_ = !is_gb18030_lead(byte);
        bytes_[seen_++] = byte;
        return;
    default:
        broken_ = !is_gb18030_digit(byte);
        if (!broken_) end_four_byte_character(byte);
        seen_ = 0;
        return;
    }
}

void gb18030_checker::end_four_byte_character(unsigned char last)
{
    long index = gb18030_four_byte_index(bytes_[0], bytes_[1], bytes_[2], last);
    // Four bytes of the right shape can still map to nothing: 8431A439 is the last of the BMP, so
    // 8431A530 breaks the text.
    broken_ = !is_mapped_four_byte_index(index);
    // Index 0 is 81308130 (U+0080) and index 31 is 81308431 (U+009F), so below 0x20 lie just the
    // C1 controls.
    control_ = control_ || index < 0x20;  // the first four-byte codes are U+0080 on
    std::uint32_t form = std::uint32_t{bytes_[0]} << 24 | std::uint32_t{bytes_[1]} << 16 |
                         std::uint32_t{bytes_[2]} << 8 | last;
    invisible_ = invisible_ || (!broken_ && is_invisible_form(form));
}
