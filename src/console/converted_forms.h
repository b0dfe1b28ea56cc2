// What a UTF-8 console shows and types, each converted once and kept in a
// bounded_cache, for the same texts come again and again:
// - the program's own texts, found by where they lie: they are its literals,
//   which stay where they are, unchanged, while it runs (comparing the text
//   itself would read the whole menu box each time it is shown);
// - stored fields, found by their bytes: a listing shows the same names and
//   addresses again and again, and a field's text changes only by entry,
//   modification or deletion, which gives it new bytes and so a new key;
// - typed text, found by its bytes: the same answers come again and again (a
//   sex, a name typed to find or change a record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/bounded_cache.h"
#include "text/bulk_conversion.h"

class utf8_bridge;

class converted_texts {
public:
    // The UTF-8 form of text, a string ending in its zero byte. Inline for the
    // common case, a text found at its home.
    const std::string& utf8_form(const char* text, const utf8_bridge& converter)
    {
        if (const std::string* kept = kept_.find(key_of(text))) return *kept;
        return convert(text, converter);
    }

    void clear() { kept_.clear(); }

private:
    static cache_key<1> key_of(const char* text) { return {reinterpret_cast<std::uintptr_t>(text)}; }
    const std::string& convert(const char* text, const utf8_bridge& converter);

    bounded_cache<std::string, 1, 7> kept_;  // 128 slots: the program has some 80 texts
};

class converted_fields {
public:
    // A stored field's bytes, zero-padded to whole words.
    using key = cache_key<3>;

    struct form {
        std::uint8_t size;  // bytes of utf8 in use
        char utf8[35];      // 20 bytes of GB18030 take at most 30 in UTF-8
    };

    // The UTF-8 form of the text that field (its bytes as key) holds before its
    // first zero byte; nullptr when it does not fit a form. Inline for the
    // common case, a field found at its home.
    const form* utf8_form(const key& field, const utf8_bridge& converter)
    {
        if (const form* kept = kept_.find(field)) return kept;
        return convert(field, converter);
    }

    void clear() { kept_.clear(); }

private:
    const form* convert(const key& field, const utf8_bridge& converter);

    bounded_cache<form, 3, 9> kept_;  // 512 slots: a table's names and addresses fill some 200
    std::string converting_;  // kept, so that a conversion allocates nothing
    bulk_to_utf8 bulk_;
};

class converted_typed {
public:
    // The GB18030 form of well-formed UTF-8 text, into form, which stays valid
    // until the next call; false when the converter refuses the text.
    bool to_gb18030(std::string_view utf8, const utf8_bridge& converter, std::string_view& form);
    void clear() { kept_.clear(); }

private:
    // A character's GB18030 form is at least two thirds as long as its UTF-8
    // form, so text that fits a field has at most 28 bytes of UTF-8: the key
    // holds them and, in its last byte, their number.
    static constexpr std::size_t text_bytes = 28;
    using key = cache_key<4>;
    struct gb18030_form {
        std::uint8_t size;
        char bytes[32];
    };
    static key key_of(std::string_view utf8);

    bounded_cache<gb18030_form, 4, 8> kept_;  // 256 slots
    std::string converting_;  // kept, so that a conversion allocates nothing
};
