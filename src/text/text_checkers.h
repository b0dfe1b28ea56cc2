// The judges of text, fed a byte at a time: well-formed UTF-8 or GB18030, and
// whether it holds a control or an invisible character.
#pragma once

#include <string_view>

#include "text/ascii.h"
#include "text/utf8.h"

// Invisible characters: Unicode's format characters (class Cf: the soft hyphen,
// zero-width spaces and joiners, direction marks and overrides, the byte order
// mark, tags, ...) and the line and paragraph separators. They show nothing but
// can hide or reorder what stands beside them, so a field holds none either.
// The table is text/invisible_ranges.h, made from Unicode's data by its script.
bool is_invisible_code_point(char32_t code_point);

// Checks a byte stream for well-formed UTF-8, one byte at a time, so that a token
// of any length can be judged without keeping it. has_control and has_invisible
// tell whether a whole character of that kind was among the bytes fed so far.
class utf8_checker {
public:
    // form_only: only whether the text is well-formed is asked, which spares
    // looking at each character for controls and invisible ones.
    explicit utf8_checker(bool form_only = false) : form_only_(form_only) {}
    // ASCII between characters, most of what is typed, at once: it is never
    // invisible, and a control only as a byte.
    void feed(unsigned char octet)
    {
        if (octet >= 0x80 || decoder_.in_character()) {
            feed_other(octet);
            return;
        }
        if (!broken_ && !form_only_) control_ = control_ || is_control_byte(octet);
    }
    bool valid() const { return !broken_ && !decoder_.in_character(); }
    bool has_control() const { return control_; }
    bool has_invisible() const { return invisible_; }
    // Whether the bytes fed so far end inside a character.
    bool in_character() const { return !broken_ && decoder_.in_character(); }
    // Whether every byte fed so far was ASCII.
    bool ascii_only() const { return ascii_only_; }

    // Feeds every byte of text, as plain::feed_all states it; false once
    // broken. Fast where only the form is judged: the ASCII between
    // characters and runs of Chinese are skipped, not fed.
    bool feed_all(std::string_view text);

    // Whether the whole of text is well-formed UTF-8.
    static bool accepts(std::string_view text);

private:
    void feed_other(unsigned char byte);
    void end_character(char32_t code_point);

    bool form_only_;
    bool ascii_only_ = true;
    bool broken_ = false;
    bool control_ = false;
    bool invisible_ = false;
    utf8_decoder decoder_;
};

namespace plain {

// What utf8_checker::feed_all does: every byte fed; false once broken.
bool feed_all(utf8_checker& checker, std::string_view text);

}  // namespace plain

// The same for GB18030: one byte below 0x80, two bytes (lead 81-FE, trail 40-7E or
// 80-FE), or four (81-FE, 30-39, 81-FE, 30-39) within the ranges that map to
// Unicode (the BMP up to 8431A439, the other planes from 90308130 to E3329A35).
// A stored field is judged with it too: a problem when !valid(), has_control()
// or has_invisible() once all its bytes are fed.
class gb18030_checker {
public:
    void feed(unsigned char byte);
    bool valid() const { return !broken_ && seen_ == 0; }
    bool has_control() const { return control_; }
    bool has_invisible() const { return invisible_; }
    // Whether the bytes fed so far end inside a character.
    bool in_character() const { return !broken_ && seen_ > 0; }

private:
    void end_four_byte_character(unsigned char last);

    bool broken_ = false;
    bool control_ = false;
    bool invisible_ = false;
    int seen_ = 0;  // bytes of the current character taken so far
    unsigned char bytes_[3] = {};
};
