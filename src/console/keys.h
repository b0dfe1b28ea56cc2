// Where the bytes of one key press end, for the pause, which takes exactly one
// key and leaves what was typed after it: a character (a whole UTF-8 or GB18030
// one) or one escape sequence, as arrow and function keys send.
#pragma once

class key_scanner {
public:
    explicit key_scanner(bool utf8) : utf8_(utf8) {}

    // Takes the next byte of the key; false once the key is complete.
    bool wants_more(unsigned char byte);

private:
    enum class part { start, escape, control_sequence, single_shift, character };

    bool utf8_;
    part part_ = part::start;
    unsigned char lead_ = 0;  // the character's first byte
    int awaiting_ = 0;        // bytes of the character still due
    int length_ = 0;
};
