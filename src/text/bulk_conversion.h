// Text of any length converted between GB18030 and UTF-8.
//
// To UTF-8: in one converter call. ASCII is the same in both encodings, and
// the converter spends about as much on an ASCII byte as on any other, so only
// the runs of other characters go through it: gathered into one piece, each
// ended by a line end (which no run holds), converted at once and put back in
// their places. A run ends where the converter ends a character whatever it
// reads before, so that the result is the whole text's conversion (plain::,
// below), byte for byte, also for bytes that are not text.
//
// To GB18030: a character at a time. UTF-8 is decoded here by its rules
// (text/utf8.h), and each character of the Basic Multilingual Plane is asked
// of the converter once and its form kept: a class list holds a few thousand
// characters many times over. The converter keeps no state between
// characters in this direction, so the result is the whole text's conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class utf8_bridge;

// Pieces of text, none with a line end in it, converted in one converter
// call: each is ended by a line end, which the conversion keeps as it is and
// which then tells where the piece's converted form ends. The room of one
// conversion is kept for the next.
class converted_pieces {
public:
    void clear() { gathered_.clear(); }
    void add(std::string_view piece)
    {
        gathered_ += piece;
        gathered_ += '\n';
    }
    void to_utf8(const utf8_bridge& converter);
    // false when the pieces are not well-formed UTF-8.
    bool to_gb18030(const utf8_bridge& converter);

    // The converted pieces, one a call, in the order they were added.
    std::string_view next();
    // Where they all lie.
    const std::string& converted() const { return converted_; }

private:
    std::string gathered_;
    std::string converted_;
    std::size_t next_ = 0;
};

// Where a run of other characters than ASCII lies in a text.
struct text_run {
    std::size_t start;
    std::size_t end;
};

class bulk_to_gb18030 {
public:
    // Appends the GB18030 form of utf8; false when it is not well-formed UTF-8
    // (or holds a character the converter cannot give in GB18030).
    bool convert(const utf8_bridge& converter, std::string_view utf8, std::string& out);
    // From now on a well-formed character that the converter has no GB18030
    // form for becomes this byte instead of failing the conversion.
    void substitute_unconvertible(char byte)
    {
        substitutes_ = true;
        substitute_ = byte;
    }

private:
    // The character at utf8[at], which is not ASCII, put at to (room grown
    // in out where it needs more); at moves past it.
    bool convert_character(const utf8_bridge& converter, std::string_view utf8, std::size_t& at, char*& to,
                           std::string& out);
    bool substituted(char*& to) const;
    // The form of the character of code point (below U+10000) in bytes, as
    // the converter gives it; 0 when it gives none of two or four bytes.
    std::uint32_t form_of(const utf8_bridge& converter, std::string_view bytes, char32_t code_point);

    struct freed {
        void operator()(std::uint32_t* forms) const { std::free(forms); }
    };
    // A character's GB18030 bytes read as one big-endian number (two bytes
    // below 0x10000, four above), by code point; 0 where not asked yet, 1 for
    // a character the converter gives no such form. Zeroed by the system, a
    // page at a time as it is first used.
    std::unique_ptr<std::uint32_t, freed> forms_;
    std::string asked_;  // the converter's answer for one character
    bool substitutes_ = false;
    char substitute_ = 0;
};

class bulk_to_utf8 {
public:
    // Appends the UTF-8 form of gb18030; a byte that is not GB18030 becomes '?'.
    void convert(const utf8_bridge& converter, std::string_view gb18030, std::string& out);

private:
    std::vector<text_run> runs_;
    converted_pieces pieces_;
};

namespace plain {

// What bulk_to_utf8 and bulk_to_gb18030 do, plainly: the whole text handed
// to the converter in one call. (A substitute for characters without a form
// is no part of the conversion: it only turns such a failure into its byte,
// which tests/text/bulk_conversion_test.cpp checks by itself.)
void bulk_to_utf8(const utf8_bridge& converter, std::string_view gb18030, std::string& out);
bool bulk_to_gb18030(const utf8_bridge& converter, std::string_view utf8, std::string& out);

}  // namespace plain
