// The judges of text (well-formed, no control, no invisible character) and the
// conversion between the program's GB18030 text and a UTF-8 console.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Control characters: C0 (0x00-0x1F), DEL and C1 (U+0080-U+009F). A typed token
// or a stored field holds none, so no record can ever drive the terminal.
inline bool is_control_byte(unsigned char octet)
{
    return octet < 0x20 || octet == 0x7F;
}

// Invisible characters: Unicode's format characters (class Cf: the soft hyphen,
// zero-width spaces and joiners, direction marks and overrides, the byte order
// mark, tags, ...) and the line and paragraph separators. They show nothing but
// can hide or reorder what stands beside them, so a field holds none either.
// The table is text/invisible_ranges.h, made from Unicode's data by its script.
bool is_invisible_code_point(char32_t code_point);

// The length of text's first run of ASCII bytes.
std::size_t ascii_prefix(std::string_view text);

// The number of bytes at the start of text that are not ASCII.
std::size_t non_ascii_prefix(std::string_view text);

// Whether text is only printable ASCII (from lowest to 0x7E) and two-byte
// GBK characters: what nearly every field holds, and what needs no decoding to
// be judged, for no control and no invisible character has a two-byte form.
// Eight bytes at a time where they are all printable ASCII, or all lead and
// second bytes from 0x81 to 0xFE (four whole characters, for i stands at one's
// start), and one character at a time elsewhere.
inline bool is_plain_gbk(std::string_view text, unsigned char lowest = 0x20)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto has_zero_byte = [](std::uint64_t word) { return ((word - ones) & ~word & highs) != 0; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        while (i + 8 <= text.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, 8);
            bool ascii =
                (word & highs) == 0 && ((word - lowest * ones) & highs) == 0 && !has_zero_byte(word ^ (0x7F * ones));
            bool pairs = (word & highs) == highs && !has_zero_byte(~word) && !has_zero_byte(word ^ highs);
            if (!ascii && !pairs) break;
            i += 8;
        }
        if (i == text.size()) break;
        auto octet = static_cast<unsigned char>(text[i]);
        if (octet >= lowest && octet < 0x7F) continue;
        if (octet < 0x81 || octet == 0xFF || i + 1 == text.size()) return false;
        auto trail = static_cast<unsigned char>(text[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    }
    return true;
}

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
        if (octet >= 0x80 || awaiting_ != 0) {
            feed_other(octet);
            return;
        }
        if (!broken_ && !form_only_) control_ = control_ || is_control_byte(octet);
    }
    bool valid() const { return !broken_ && awaiting_ == 0; }
    bool has_control() const { return control_; }
    bool has_invisible() const { return invisible_; }
    // Whether the bytes fed so far end inside a character.
    bool in_character() const { return !broken_ && awaiting_ > 0; }
    // Whether every byte fed so far was ASCII.
    bool ascii_only() const { return ascii_only_; }

    // Feeds text, skipping the ASCII between characters (so that control and
    // invisible characters among it are not looked for); false once broken.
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
    int awaiting_ = 0;  // continuation bytes still due
    char32_t code_point_ = 0;  // what the bytes of the current character give so far
    unsigned char low_ = 0x80, high_ = 0xBF;  // allowed range of the next one
};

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

// Appends text, with '?' for each byte that is not part of well-formed GB18030
// and for each byte of a control or an invisible character, so that the result
// is always safe to show.
void append_printable_gb18030(std::string_view text, std::string& out);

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
    void* wide_to_gb18030_;  // from wchar_t: unused where the platform converts otherwise
};

// Appends the GB18030 form of UTF-8 text (a file name as the system gives it)
// as append_printable_gb18030 shows it, with '?' for each byte that is not part
// of well-formed UTF-8 and for each character the bridge cannot convert.
void append_printable_from_utf8(std::string_view utf8, const utf8_bridge& bridge, std::string& out);
