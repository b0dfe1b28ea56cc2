// Stored fields in the form a UTF-8 console takes, each converted once and
// found again by its bytes: a listing shows the same names and addresses again
// and again, and a field's text changes only by entry, modification or
// deletion, which gives it new bytes and so a new entry. Bounded: when the few
// slots where a field may go are taken, the one used longest ago is replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/bulk_conversion.h"

class utf8_bridge;

class converted_fields {
public:
    // A stored field's bytes, zero-padded to whole words: the key.
    static constexpr std::size_t key_words = 3;
    using key = std::uint64_t[key_words];

    struct form {
        std::uint8_t size;  // bytes of utf8 in use
        char utf8[35];      // 20 bytes of GB18030 take at most 30 in UTF-8
    };

    // The UTF-8 form of the text that field (its bytes as key) holds before its
    // first zero byte; nullptr when it does not fit a form. Inline for the
    // common case, a field found in its home slot.
    const form* utf8_form(const key& field, const utf8_bridge& converter)
    {
        slot& home = slots_[home_of(field)];
        if (!same_key(home.bytes, field)) return find_or_convert(field, converter);
        home.last_use = ++uses_;
        return &home.converted;
    }

    void clear();

private:
    struct slot {
        key bytes;
        std::uint32_t last_use;  // 0: free
        form converted;
    };

    static bool same_key(const key& a, const key& b)
    {
        return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) == 0;
    }

    static std::uint64_t rotated(std::uint64_t word, unsigned by) { return word << by | word >> (64 - by); }

    // The words folded into one and multiplied, whose top bits then depend on
    // every bit: one multiplication, as this runs for every field shown.
    static std::size_t home_of(const key& field)
    {
        std::uint64_t folded = field[0] ^ rotated(field[1], 21) ^ rotated(field[2], 42);
        return static_cast<std::size_t>((folded * 0x9E3779B97F4A7C15u) >> (64 - size_bits_));
    }

    const form* find_or_convert(const key& field, const utf8_bridge& converter);
    slot& slot_for(std::size_t home);
    slot& move_home(std::size_t home, std::size_t at);
    const form* convert(const key& field, const utf8_bridge& converter, slot& into);

    static constexpr unsigned size_bits_ = 9;  // 512 slots: a table's names and addresses fill some 200
    static constexpr std::size_t mask_ = (std::size_t{1} << size_bits_) - 1;
    static constexpr std::size_t probes_ = 8;
    slot slots_[std::size_t{1} << size_bits_];
    std::uint32_t uses_ = 0;
    std::string converting_;  // kept, so that a conversion allocates nothing
    bulk_to_utf8 bulk_;
};
