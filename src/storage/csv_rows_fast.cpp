// The rows of CSV text a piece at a time: what take_byte would make of the
// piece, found in fewer steps. Ordinary bytes go to the field a run at a time,
// the others to take_byte; a whole row without quotes is split where it
// stands, not copied. tests/storage/csv_rows_test.cpp holds it to take_byte's
// rows.
#include "storage/csv_rows.h"

#include "storage/csv_padding.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The bytes that end a run of ordinary ones, outside quotes and inside them.
struct special_bytes {
    bool outside[256] = {};
    bool inside[256] = {};
    special_bytes()
    {
        for (char c : {'"', '\n', ',', '\r'}) outside[static_cast<unsigned char>(c)] = true;
        for (char c : {'"', '\n'}) inside[static_cast<unsigned char>(c)] = true;
    }
};

const special_bytes specials;

// Where the commas, quotes and line ends of 16 bytes of text stand, one bit each.
constexpr std::size_t chunk_size = 16;
struct chunk_marks {
    std::uint32_t comma;
    std::uint32_t quote;
    std::uint32_t line_end;
};

#if defined(__SSE2__)

chunk_marks marks_of(const char* bytes)
{
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    auto where = [chunk](char c) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(c))));
    };
    return chunk_marks{where(','), where('"'), where('\n')};
}

#else

chunk_marks marks_of(const char* bytes)
{
    chunk_marks marks{0, 0, 0};
    for (std::size_t i = 0; i < chunk_size; ++i) {
        marks.comma |= std::uint32_t{bytes[i] == ','} << i;
        marks.quote |= std::uint32_t{bytes[i] == '"'} << i;
        marks.line_end |= std::uint32_t{bytes[i] == '\n'} << i;
    }
    return marks;
}

#endif

// The same for the last bytes of a text, fewer than 16: padded with zero
// bytes, which are none of the three.
chunk_marks marks_of_end(const char* bytes, std::size_t size)
{
    char chunk[chunk_size] = {};
    std::copy(bytes, bytes + size, chunk);
    return marks_of(chunk);
}

unsigned first_bit(std::uint32_t bits)
{
    return static_cast<unsigned>(__builtin_ctz(bits));
}

}  // namespace

void csv_rows::take_text(std::string_view text)
{
    if (separator_ != ',') {
        for (char byte : text) take_byte(byte);  // the fast ways know commas only
        return;
    }
    std::size_t at = 0;
    while (at < text.size()) {
        if (at_row_start() && take_plain_row(text, at)) continue;
        const bool* special = quoted_ ? specials.inside : specials.outside;
        std::size_t run = at;
        while (run < text.size() && !special[static_cast<unsigned char>(text[run])]) ++run;
        if (!after_cr_ && run > at) {
            std::string_view bytes = text.substr(at, run - at);
            if (quoted_) {
                add_to_field(bytes);
            } else {
                add_unquoted(bytes);
            }
            at = run;
        }
        if (at < text.size()) take_byte(text[at++]);
    }
}

bool csv_rows::at_row_start() const
{
    return count_ == 0 && !has_content() && !quoted_ && !after_cr_ && lead_ < 0;
}

// The row from text[at] to its line end, when it is all there and has no
// quotes: its fields are the pieces between commas (a CR before the line end
// ends the row with it), without their padding. Found 16 bytes at a time; at
// moves past the row. Not for a row whose other fields the sink asks for, as
// they would be handed on before the row is known to be all there.
bool csv_rows::take_plain_row(std::string_view text, std::size_t& at)
{
    if (layout_->others) return false;
    std::size_t columns = 0;
    std::size_t filled = 0;
    std::size_t kept = 0;  // of the slots in the order of their columns
    const std::size_t* kept_columns = layout_->columns_in_order.data();
    bool longer = false;  // a kept field is: the sink sees its whole once the row is known to be all there
    auto add = [&](std::string_view field) {
        field = csv_trimmed(field, ',');
        filled = field.empty() ? filled : columns + 1;
        if (kept_columns[kept] == columns) {
            std::size_t slot = layout_->slots_by_column[kept++];
            bool cut = field.size() > csv_kept_bytes;
            if (cut) long_fields_[slot] = field;
            longer = longer || cut;
            row_[slot] = csv_field{std::string_view(field.data(), cut ? csv_kept_bytes : field.size()), cut, false};
        }
        ++columns;
    };
    std::size_t field = at;
    for (std::size_t chunk = at; chunk < text.size(); chunk += chunk_size) {
        std::size_t left = text.size() - chunk;
        chunk_marks marks = left >= chunk_size ? marks_of(text.data() + chunk) : marks_of_end(text.data() + chunk, left);
        // The bits before the line end, all when there is none.
        std::uint32_t in_row = marks.line_end != 0 ? (marks.line_end & (0u - marks.line_end)) - 1 : ~0u;
        if ((marks.quote & in_row) != 0) break;
        for (std::uint32_t commas = marks.comma & in_row; commas != 0; commas &= commas - 1) {
            std::size_t comma = chunk + first_bit(commas);
            add(text.substr(field, comma - field));
            field = comma + 1;
        }
        if (marks.line_end == 0) continue;
        std::size_t end = chunk + first_bit(marks.line_end);
        std::string_view last = text.substr(field, end - field);
        if (!last.empty() && last.back() == '\r') last.remove_suffix(1);
        add(last);
        for (std::size_t s = kept; s < layout_->slots; ++s) row_[layout_->slots_by_column[s]] = csv_field{};
        for (std::size_t s = 0; longer && s < layout_->slots; ++s) {
            if (row_[s].longer) pass_long_view(s, long_fields_[s]);
        }
        sink_.take_row(csv_row{row_.data(), columns, filled, row_line_});
        ++line_;
        row_line_ = line_;
        at = end + 1;
        return true;
    }
    return false;  // read again a byte at a time
}

// A long field's bytes to the sink as take_byte passes them: a run of
// padding inside it longer than its room shortened to that room and one
// character of each kind of the rest.
void csv_rows::pass_long_view(std::size_t slot, std::string_view field)
{
    std::size_t from = 0;
    for (std::size_t at = 0; at < field.size();) {
        std::size_t unit = csv_unit_length(field, at);
        if (csv_padding_of(field.substr(at, unit), ',') == 0) {
            at += unit;
            continue;
        }
        std::size_t run = at, kept_end = at;
        unsigned kinds = 0;
        while (at < field.size()) {
            unit = csv_unit_length(field, at);
            unsigned kind = csv_padding_of(field.substr(at, unit), ',');
            if (kind == 0) break;
            if (kinds == 0 && at + unit - run <= csv_padding_room) {
                kept_end = at + unit;
            } else {
                kinds |= kind;
            }
            at += unit;
        }
        if (kinds == 0) continue;
        sink_.take_long_field(slot, field.substr(from, kept_end - from));
        for_each_padding(kinds, [&](std::string_view one) { sink_.take_long_field(slot, one); });
        from = at;
    }
    sink_.take_long_field(slot, field.substr(from));
}
