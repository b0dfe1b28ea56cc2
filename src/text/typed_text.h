// What a field may take from the console: well-formed text in the console's
// encoding with no control character (a zero byte would also end the field's
// text early; an escape sequence would drive the terminal when listed) and no
// invisible one (a key that looks like another would find nothing).
#pragma once

#include "text/text_checkers.h"

// What separates typed tokens, and so no field may hold.
inline bool is_white_space(int byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f';
}

class typed_text_checker {
public:
    explicit typed_text_checker(bool utf8) : utf8_(utf8) {}

    void feed(unsigned char byte)
    {
        if (utf8_) {
            as_utf8_.feed(byte);
        } else {
            as_gb18030_.feed(byte);
        }
    }

    // Whether what was fed is ASCII, the same in either encoding (asked of UTF-8 only).
    bool ascii_only() const { return utf8_ && as_utf8_.ascii_only(); }

    bool acceptable() const
    {
        return utf8_ ? as_utf8_.valid() && !as_utf8_.has_control() && !as_utf8_.has_invisible()
                     : as_gb18030_.valid() && !as_gb18030_.has_control() && !as_gb18030_.has_invisible();
    }

private:
    bool utf8_;
    utf8_checker as_utf8_;
    gb18030_checker as_gb18030_;
};
