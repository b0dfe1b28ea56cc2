// The shown texts of a block of saved records, found in one look at each field:
// a field with a problem shows its safe form ('?' for what cannot be shown),
// and, for a UTF-8 console or file, the texts that are not ASCII are converted
// all in one piece (ASCII is the same in both encodings, and a converter call
// costs much more than what it converts for a short field).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/bulk_conversion.h"

class block_texts {
public:
    // Takes the block's fields, converting to UTF-8 through converter unless it
    // is null; whether any field had a problem.
    bool take(std::string_view records, const utf8_bridge* converter);

    std::size_t fields() const { return texts_.size(); }
    std::string_view text(std::size_t f) const
    {
        const field_text& where = texts_[f];
        const char* base = where.in == source::records ? records_.data()
                           : where.in == source::shown ? shown_.data()
                                                       : pieces_.converted().data();
        return std::string_view(base + where.at, where.length);
    }
    bool comma_or_quote(std::size_t f) const { return texts_[f].comma_or_quote; }
    // The bytes of all the texts together.
    std::size_t total() const { return total_; }

private:
    enum class source : unsigned char { records, shown, converted };
    // Small, for a block has some 50,000 fields: within a block of about 1 MiB
    // every place and length fits 32 bits.
    struct field_text {
        std::uint32_t at;
        std::uint32_t length;
        source in;
        bool ascii;
        bool comma_or_quote;
    };
    void convert(const utf8_bridge& converter);

    std::string_view records_;
    std::vector<field_text> texts_;
    std::string shown_;  // the safe forms of fields with problems
    converted_pieces pieces_;  // the texts that are not ASCII, converted
    std::size_t total_ = 0;
};
