// UTF-16, what spreadsheets save as "Unicode text": two-byte units in the
// order its byte order mark gives (FF FE little-endian, FE FF big-endian),
// a character beyond the BMP as a pair of surrogates, high then low. Decoded
// to UTF-8 a block at a time: a unit or a pair cut by a block's end waits
// for the next one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class utf16_order { none, little_endian, big_endian };

// The order that a text's first bytes mark; none when they mark no order.
utf16_order utf16_marked_order(std::string_view start);

class utf16_decoder {
public:
    explicit utf16_decoder(utf16_order order) : big_endian_(order == utf16_order::big_endian) {}

    // Appends the UTF-8 of bytes, the mark decoded as U+FEFF like any other
    // character; false once the bytes are not UTF-16 (a surrogate without its
    // partner), and then nothing more is decoded.
    bool decode(std::string_view bytes, std::string& utf8);
    // Whether the bytes decoded so far end whole: no odd byte, no high
    // surrogate waiting for its low one, nothing broken.
    bool ended_whole() const { return !broken_ && !has_odd_ && high_ == 0; }

private:
    char* take_unit(char16_t unit, char* out);

    bool big_endian_;
    bool broken_ = false;
    bool has_odd_ = false;
    unsigned char odd_ = 0;  // the first byte of a unit cut by the block's end
    char16_t high_ = 0;      // a high surrogate whose low one has not come yet
};

// Writes the UTF-8 bytes of a code point, which is no surrogate and at most
// U+10FFFF, at out (room for four); where they end.
char* put_utf8(char32_t code_point, char* out);
