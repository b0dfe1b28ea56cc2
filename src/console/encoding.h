// Conversion between the program's GB18030 text and a UTF-8 console.
#pragma once

#include <string>
#include <string_view>

// Checks a byte stream for well-formed UTF-8, one byte at a time, so that a token
// of any length can be judged without keeping it.
class utf8_checker {
public:
    void feed(unsigned char byte);
    bool valid() const { return !broken_ && awaiting_ == 0; }

    // Whether the whole of text is well-formed UTF-8.
    static bool accepts(std::string_view text);

private:
    bool broken_ = false;
    int awaiting_ = 0;  // continuation bytes still due
    unsigned char low_ = 0x80, high_ = 0xBF;  // allowed range of the next one
};

class utf8_bridge {
public:
    utf8_bridge();
    ~utf8_bridge();
    utf8_bridge(const utf8_bridge&) = delete;
    utf8_bridge& operator=(const utf8_bridge&) = delete;

    // False when the platform cannot convert at all.
    bool usable() const;

    // Appends the UTF-8 form of GB18030 text; a byte that is not GB18030 becomes '?'.
    void to_utf8(std::string_view gb18030, std::string& out) const;

    // Appends the GB18030 form of UTF-8 text; false (out unspecified) when the text
    // is not well-formed UTF-8.
    bool to_gb18030(std::string_view utf8, std::string& out) const;

private:
    void* to_utf8_;
    void* to_gb18030_;
};
